#include "WaitingRuns.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace records {
namespace {

QByteArray LineOf(const UnrecordedRun& run) {
  const QJsonObject note{{QStringLiteral("site"), run.site},
                         {QStringLiteral("start"), run.startUtcMs},
                         {QStringLiteral("letter"), run.siteLetter},
                         {QStringLiteral("lot"), run.lot},
                         {QStringLiteral("machine"), run.machineName}};
  return QJsonDocument(note).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<UnrecordedRun> RunOf(const QByteArray& line) {
  const QJsonDocument document = QJsonDocument::fromJson(line);
  const QJsonObject note = document.object();
  const QJsonValue site = note.value(QStringLiteral("site")), start = note.value(QStringLiteral("start"));
  if (!site.isDouble() || !start.isDouble()) return std::nullopt;
  UnrecordedRun run;
  run.site = site.toInt(-1);
  run.startUtcMs = start.toInteger(-1);
  if (run.site < 0 || run.startUtcMs < 0) return std::nullopt;
  run.siteLetter = note.value(QStringLiteral("letter")).toString();
  run.lot = note.value(QStringLiteral("lot")).toString();
  run.machineName = note.value(QStringLiteral("machine")).toString();
  return run;
}

}  // namespace

WaitingRuns::WaitingRuns(const QString& folder) : m_path(QDir(folder).filePath(QLatin1String(kWaitingFileName))) {}

QByteArray WaitingRuns::Text() const {
  QFile file(m_path);
  return file.open(QIODevice::ReadOnly) ? file.read(kWaitingFileLimit) : QByteArray();
}

WaitingRuns::Noted WaitingRuns::Note(const UnrecordedRun& run) {
  const QByteArray line = LineOf(run);
  const std::lock_guard lock(m_lock);
  if (!m_notes) m_notes = Text().count('\n');
  if (*m_notes >= kWaitingNoteLimit) return std::exchange(m_refused, true) ? Noted::Full : Noted::FirstRefused;
  QFile file(m_path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size()) ++*m_notes;
  return Noted::Yes;
}

std::vector<UnrecordedRun> WaitingRuns::Read() {
  QByteArray text;
  {
    const std::lock_guard lock(m_lock);
    text = Text();
    m_notes = text.count('\n');
  }
  std::vector<UnrecordedRun> runs;
  for (const QByteArray& line : text.split('\n')) {
    if (static_cast<qint64>(runs.size()) >= kWaitingNoteLimit) break;
    if (const std::optional<UnrecordedRun> run = RunOf(line)) runs.push_back(*run);
  }
  return runs;
}

void WaitingRuns::ClearIf(const std::function<bool()>& nothingWaits) {
  const std::lock_guard lock(m_lock);
  if (!QFile::exists(m_path) || !nothingWaits()) return;
  QFile::remove(m_path);
  m_notes.reset();  // counted again at the next note: none, unless the file stayed
  m_refused = false;
}

}  // namespace records
