/*
 * Writes, reads and removes each site's mark file. Mark writes the JSON through QSaveFile and then
 * syncs the folder, noting the path and start in the site's slot under that site's own lock.
 * Unmark deletes the file only while the slot still names the given start, Keep points a slot at a
 * mark that Read found, and Remove deletes whatever is there. Read checks the format, site, start
 * and result, and compares the mark's home with the folder's, which HomeOf caches.
 */
#include "ToldMarks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "port/path.h"
#include "port/text.h"
#include "records/FileHome.h"

namespace {

// The mark's layout; a reader takes no other.
constexpr int kFormat = 1;
// A mark takes well under a kilobyte: more is no mark of ours.
constexpr qint64 kReadLimit = 64 * 1024;
// The name cannot match RunTold_%d.json for any site, so the probe never overwrites a mark.
constexpr char kProbeName[] = "RunTold_probe.json";

// The file's entry in its folder reaches the disk too, not only its bytes: a power cut then keeps the mark.
bool SyncFolder(const std::string& folder, std::string* error) {
  // O_DIRECTORY makes open fail on a path that is not a folder, so only a real folder is synced.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  // errno is read before close, so the message is the failure of open or fsync, not of close.
  if (!synced) *error = "its folder could not be synced: " + std::system_category().message(errno);
  if (fd >= 0) ::close(fd);
  return synced;
}

// Unbuffered: a buffered write the disk refuses is left out of the commit's answer, which then links an empty file.
bool WriteWhole(const std::string& path, const QByteArray& bytes, std::string* error) {
  // QSaveFile writes a temporary file and renames it over the mark only on commit, so a reader
  // sees the old whole mark or the new one.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    *error = file.errorString().toStdString();
    return false;
  }
  // A short write reports errno's text, since the write gave no other reason.
  if (file.write(bytes) != bytes.size()) {
    *error = std::system_category().message(errno);
    return false;
  }
  if (file.commit()) return true;
  *error = file.errorString().toStdString();
  return false;
}

ToldMarks::Found Unread(std::string why) {
  ToldMarks::Found found;
  found.kind = ToldMarks::Found::Kind::Unread;
  found.detail = std::move(why);
  return found;
}

ToldMarks::Found FoundIn(const QJsonObject& mark, int site, const QString& home) {
  // A missing or non-number field reads as -1, which is never kFormat.
  if (mark.value("format").toInt(-1) != kFormat) return Unread("not a mark of format " + std::to_string(kFormat));
  if (mark.value("site").toInt(-1) != site) return Unread("the mark of another site");
  const QJsonValue start = mark.value("start_utc_ms"), pass = mark.value("pass");
  // The start must be a JSON number above 0 and pass must be a JSON bool; a pass written as the
  // string "true" makes the mark unread.
  if (!start.isDouble() || start.toInteger(0) <= 0 || !pass.isBool()) return Unread("no run's start and result");
  ToldMarks::Found found;
  found.run = {start.toInteger(), pass.toBool()};
  const QString place = mark.value("home").toString();
  // Here only when the texts match exactly; a mark with no home reads as an empty place and so
  // counts as Elsewhere unless this folder's home is empty too.
  found.kind = place == home ? ToldMarks::Found::Kind::Here : ToldMarks::Found::Kind::Elsewhere;
  found.detail = place.toStdString();
  return found;
}

}  // namespace

// Site 3 gives <folder>/RunTold_3.json.
std::string ToldMarks::PathOf(const std::string& folder, int site) {
  return port::JoinPath(folder, port::Format("RunTold_%d.json", site));
}

bool ToldMarks::Mark(const std::string& folder, int site, const ToldRun& run, std::string* error) {
  // An invalid site writes nothing and still reports success.
  if (!IsValidSite(site)) return true;
  const QJsonObject mark{{"format", kFormat},
                         {"site", site},
                         {"start_utc_ms", static_cast<qint64>(run.startUtcMs)},
                         {"pass", run.pass},
                         {"home", HomeOf(folder)}};
  Site& state = m_sites[static_cast<std::size_t>(site)];
  const std::lock_guard lock(state.lock);
  const std::string path = PathOf(folder, site);
  if (!WriteWhole(path, QJsonDocument(mark).toJson(QJsonDocument::Compact), error)) return false;
  // The slot is set once the file is in place and before the folder sync, so Unmark can still
  // remove a mark whose folder sync failed.
  state.path = path;
  state.startUtcMs = run.startUtcMs;
  return SyncFolder(folder, error);
}

void ToldMarks::Unmark(int site, std::int64_t startUtcMs) {
  if (!IsValidSite(site) || startUtcMs == 0) return;
  Site& state = m_sites[static_cast<std::size_t>(site)];
  const std::lock_guard lock(state.lock);
  // Only the run still noted in the slot is unmarked. A start of 0 never gets this far, and the
  // slot falls back to 0 once its mark goes.
  if (state.startUtcMs != startUtcMs) return;
  QFile::remove(QString::fromStdString(state.path));
  state.startUtcMs = 0;
}

// Reads without the site's lock. A missing file gives Kind::None; a file larger than the limit is
// cut short and so fails to parse.
ToldMarks::Found ToldMarks::Read(const std::string& folder, int site) {
  QFile file(QString::fromStdString(PathOf(folder, site)));
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) return Unread(file.errorString().toStdString());
  QJsonParseError parsed{};
  const QJsonDocument document = QJsonDocument::fromJson(file.read(kReadLimit), &parsed);
  if (parsed.error != QJsonParseError::NoError || !document.isObject())
    return Unread("not a mark: " + parsed.errorString().toStdString());
  return FoundIn(document.object(), site, HomeOf(folder));
}

// Writes nothing: it only adopts the mark Read found, so a later Unmark with that start removes
// it.
void ToldMarks::Keep(const std::string& folder, int site, std::int64_t startUtcMs) {
  if (!IsValidSite(site)) return;
  Site& state = m_sites[static_cast<std::size_t>(site)];
  const std::lock_guard lock(state.lock);
  state.path = PathOf(folder, site);
  state.startUtcMs = startUtcMs;
}

// Deletes the file whether or not the slot names it.
void ToldMarks::Remove(const std::string& folder, int site) {
  if (!IsValidSite(site)) return;
  Site& state = m_sites[static_cast<std::size_t>(site)];
  const std::lock_guard lock(state.lock);
  QFile::remove(QString::fromStdString(PathOf(folder, site)));
  state.startUtcMs = 0;
}

bool ToldMarks::FolderTakesWrites(const std::string& folder) {
  const std::string probe = port::JoinPath(folder, kProbeName);
  std::string error;
  // The probe is written the same way as a mark, so it fails where a mark would.
  if (!WriteWhole(probe, QByteArrayLiteral("{}"), &error)) return false;
  QFile::remove(QString::fromStdString(probe));
  return true;
}

QString ToldMarks::HomeOf(const std::string& folder) {
  const std::lock_guard lock(m_homeLock);
  // Read again when the folder changes or the cached place is empty, so an empty place is asked
  // for on every call.
  if (folder != m_homeFolder || m_home.isEmpty()) {
    m_home = records::FileHome(QString::fromStdString(folder));
    m_homeFolder = folder;
  }
  return m_home;
}
