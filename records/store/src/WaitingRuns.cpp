/*
 * Reads the notes file in the given folder into UnrecordedRun values and removes it once a
 * caller's check allows. Read takes at most kWaitingFileLimit bytes, splits them at newlines and
 * keeps each line that RunOf accepts, up to kWaitingNoteLimit runs. ClearIf asks its predicate
 * only when the file exists.
 */
#include "WaitingRuns.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace records {
namespace {

// A line that is not a JSON object, such as an empty one or one cut short at the read limit, gives
// an empty object, so `site` and `start` are not numbers and the line is skipped.
std::optional<UnrecordedRun> RunOf(const QByteArray& line) {
  const QJsonDocument document = QJsonDocument::fromJson(line);
  const QJsonObject note = document.object();
  const QJsonValue site = note.value(QStringLiteral("site")), start = note.value(QStringLiteral("start"));
  if (!site.isDouble() || !start.isDouble()) return std::nullopt;
  UnrecordedRun run;
  run.site = site.toInt(-1);
  run.startUtcMs = start.toInteger(-1);
  // toInt and toInteger return -1 for a fractional or out-of-range number, so this rejects those
  // along with negative ones; the text fields may be absent and then stay empty.
  if (run.site < 0 || run.startUtcMs < 0) return std::nullopt;
  run.siteLetter = note.value(QStringLiteral("letter")).toString();
  run.lot = note.value(QStringLiteral("lot")).toString();
  run.machineName = note.value(QStringLiteral("machine")).toString();
  return run;
}

}  // namespace

WaitingRuns::WaitingRuns(const QString& folder) : m_path(QDir(folder).filePath(QLatin1String(kWaitingFileName))) {}

std::vector<UnrecordedRun> WaitingRuns::Read() {
  QByteArray text;
  // A missing or unreadable file leaves `text` empty, which yields no runs.
  if (QFile file(m_path); file.open(QIODevice::ReadOnly)) text = file.read(kWaitingFileLimit);
  std::vector<UnrecordedRun> runs;
  for (const QByteArray& line : text.split('\n')) {
    // Only accepted notes count toward the limit; skipped lines do not.
    if (static_cast<qint64>(runs.size()) >= kWaitingNoteLimit) break;
    if (const std::optional<UnrecordedRun> run = RunOf(line)) runs.push_back(*run);
  }
  return runs;
}

void WaitingRuns::ClearIf(const std::function<bool()>& nothingWaits) {
  if (!QFile::exists(m_path) || !nothingWaits()) return;
  QFile::remove(m_path);
}

}  // namespace records
