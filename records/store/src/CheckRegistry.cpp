/*
 * Holds, under one lock, the writers that answer check requests, each with its folder and
 * callback. AskCheck calls the callback of every writer whose folder, after FolderName, equals the
 * named file's folder. A writer registered twice is kept twice; unregistering removes every entry
 * for it.
 */
#include "CheckRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>
#include <vector>

#include "records/CheckRequest.h"

namespace records {
namespace {

struct Writer {
  const void* writer;
  QString folder;
  std::function<void()> ask;
};

std::mutex g_lock;
std::vector<Writer> g_writers;  // under g_lock

// One name for one folder, however it was written (relative, with "..", through a link).
QString FolderName(const QString& folder) {
  const QFileInfo info(folder);
  const QString canonical = info.canonicalFilePath();
  // canonicalFilePath is empty for a path that does not exist, so such a folder falls back to its
  // cleaned absolute path.
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

void RegisterWriter(const void* writer, const QString& folder, std::function<void()> ask) {
  const std::lock_guard lock(g_lock);
  g_writers.push_back(Writer{writer, folder, std::move(ask)});
}

void UnregisterWriter(const void* writer) {
  const std::lock_guard lock(g_lock);
  std::erase_if(g_writers, [writer](const Writer& w) { return w.writer == writer; });
}

void AskCheck(const QString& file) {
  const QString folder = FolderName(QFileInfo(file).absolutePath());
  const std::lock_guard lock(g_lock);
  for (const Writer& w : g_writers)
    if (FolderName(w.folder) == folder) w.ask();
}

}  // namespace records
