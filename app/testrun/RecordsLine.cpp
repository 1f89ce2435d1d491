#include "RecordsLine.h"

#include <memory>
#include <mutex>

#include "PlatformErrorLog.h"
#include "Util.h"
#include "records/LineForwarder.h"

namespace records_line {
namespace {

// Not through ReadIniString: its 260-byte buffer would cut a long connection string.
constexpr const char* kSettingsFile = "Config/QRV_Config.ini";

std::mutex g_mutex;
std::unique_ptr<records::LineForwarder> g_forwarder;  // under g_mutex

void Log(const QString& line) { LogPlatformError("%s", line.toUtf8().constData()); }

}  // namespace

void Start(const std::string& recordsFile) {
  const std::string conninfo = port::ini::ReadString(ProgramFilePath(kSettingsFile), kSection, kKey, "");
  if (QString::fromStdString(conninfo).trimmed().isEmpty()) return;
  records::LineForwarderOptions options;
  options.recordsFile = QString::fromStdString(recordsFile);
  options.conninfo = QString::fromStdString(conninfo);
  options.log = Log;
  auto forwarder = std::make_unique<records::LineForwarder>(std::move(options));
  QString error;
  if (!forwarder->Start(&error)) {
    Log(error);
    return;
  }
  const std::lock_guard lock(g_mutex);
  g_forwarder = std::move(forwarder);
}

void Stop() {
  std::unique_ptr<records::LineForwarder> forwarder;
  {
    const std::lock_guard lock(g_mutex);
    forwarder = std::move(g_forwarder);
  }
  // Joined outside the lock: a window asking for the state meanwhile sees no line rather than waiting.
  if (forwarder) forwarder->Stop();
}

std::optional<records::LineState> State() {
  const std::lock_guard lock(g_mutex);
  if (!g_forwarder) return std::nullopt;
  return g_forwarder->State();
}

}  // namespace records_line
