#include "records/Recorder.h"

#include <QDir>
#include <QStringList>

#include <map>
#include <utility>

#include "CheckRegistry.h"
#include "FileCheck.h"
#include "WaitingRuns.h"
#include "records/FileIdentity.h"
#include "records/Store.h"

namespace records {
namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::chrono::steady_clock::time_point TimeOf(std::int64_t ms) {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
}

UnrecordedRun UnrecordedOf(const RunRecord& run) {
  return UnrecordedRun{run.site, run.startUtcMs, run.siteLetter, run.lot, run.machineName};
}

}  // namespace

Recorder::Recorder(QString folder, Report report, std::int64_t retryMs, Opened opened)
    : m_folder(std::move(folder)),
      m_report(std::move(report)),
      m_retryMs(retryMs),
      m_opened(std::move(opened)),
      m_notes(std::make_unique<WaitingRuns>(m_folder)) {
  // Read before any run is handed over: every note there is of a station of an earlier build that ended while
  // runs waited.
  for (const UnrecordedRun& run : m_notes->Read()) m_unrecorded.push_back(Unrecorded{run});
  m_thread = std::thread([this] { Loop(); });
  RegisterWriter(this, m_folder, [this] {
    const std::lock_guard lock(m_lock);
    m_checkAsked = true;
    m_wake.notify_one();
  });
}

Recorder::~Recorder() {
  UnregisterWriter(this);
  {
    const std::lock_guard lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

bool Recorder::Record(RunRecord run, CommitFlag* committed) {
  auto pending = std::make_shared<Pending>();
  pending->run = std::move(run);
  if (committed) *committed = pending->committed;
  {
    std::unique_lock lock(m_lock);
    if (m_stop) return false;
    if (m_queue.size() < kWaitingRunLimit) {
      m_queue.push_back(pending);
      m_wake.notify_one();
      // A file known to fail holds no site: the run waits on its own.
      return m_problem.isEmpty() && !m_movingAside &&
             m_doneCv.wait_for(lock, kSiteWait, [&] { return pending->committed->load(); });
    }
    // Its row without record commits under the run's own flag: the site keeps the run's start until then.
    if (m_unrecorded.size() < kUnrecordedLimit)
      m_unrecorded.push_back(Unrecorded{UnrecordedOf(pending->run), pending->committed, false});
    if (std::exchange(m_overflowSaid, true)) return false;
  }
  Say(QStringLiteral("Records: %1 runs wait for the records file; the runs after them are counted without "
                     "their record")
          .arg(kWaitingRunLimit));
  return false;
}

std::vector<CommitFlag> Recorder::Keep(const std::vector<UnrecordedRun>& runs) {
  std::vector<CommitFlag> flags;
  const std::lock_guard lock(m_lock);
  for (const UnrecordedRun& run : runs) {
    // One beyond the bound gets no flag: its site keeps it for the start after.
    if (m_unrecorded.size() >= kUnrecordedLimit) {
      flags.emplace_back();
      continue;
    }
    m_unrecorded.push_back(Unrecorded{run});
    flags.push_back(m_unrecorded.back().committed);
  }
  m_wake.notify_one();
  return flags;
}

QString Recorder::Problem() const {
  const std::lock_guard lock(m_lock);
  return m_problem;
}

QString Recorder::StationId() const {
  const std::lock_guard lock(m_lock);
  return m_stationId;
}

bool Recorder::HasWork() const { return !m_queue.empty() || !m_unrecorded.empty(); }

bool Recorder::HasCheckWork() const { return m_checkAsked || m_damage.has_value(); }

void Recorder::Loop() {
  m_store = std::make_unique<Store>();
  // A carry ends with the station: what it had carried stays for the next start, which goes on from there.
  m_store->SetCarryHooks(
      [this] {
        const std::lock_guard lock(m_lock);
        return m_stop;
      },
      [this](bool carrying) {
        const std::lock_guard lock(m_lock);
        m_movingAside = carrying;
      });
  m_check = std::make_unique<FileCheck>([this](quint64 identity, const QString& finding) {
    const std::lock_guard lock(m_lock);
    m_damage = Damage{identity, finding};
    m_wake.notify_one();
  });
  EnsureOpen();
  for (;;) {
    {
      std::unique_lock lock(m_lock);
      m_wake.wait(lock, [&] { return m_stop || HasWork() || HasCheckWork(); });
      // After a failure the file is left alone for a while, unless the station ends or its check has news.
      m_wake.wait_until(lock, TimeOf(m_nextTryMs), [&] { return m_stop || HasCheckWork(); });
      if (m_stop) break;
    }
    CheckWork();
    WriteWaiting();
  }
  // One last try: what still waits after it is kept with its site's counts, for the next start.
  WriteWaiting();
  m_check.reset();
  m_store.reset();
}

void Recorder::CheckWork() {
  bool asked = false;
  std::optional<Damage> damage;
  {
    const std::lock_guard lock(m_lock);
    asked = std::exchange(m_checkAsked, false);
    damage = std::exchange(m_damage, std::nullopt);
  }
  if (damage) {
    MoveDamagedAside(*damage);
  } else if (asked && m_store->IsOpen()) {
    m_check->Start(m_store->Path());
  }
}

// Only the file the check found damaged goes aside: one a write already replaced is left alone.
void Recorder::MoveDamagedAside(const Damage& damage) {
  if (!m_store->IsOpen() || FileIdentity(m_store->Path()) != damage.identity) return;
  const Store::OpenResult result = m_store->StartAnew();
  if (result == Store::OpenResult::Ok) {
    const std::lock_guard lock(m_lock);
    m_stationId = m_store->StationId();
  }
  if (result == Store::OpenResult::Stopped) return SayMovedAside(damage.finding);
  if (result != Store::OpenResult::Ok) {
    Say(QStringLiteral("Records: the damaged file was moved aside to %1 (%2); no new one could be started")
            .arg(m_store->MovedAside(), damage.finding));
    SayFoundAside();
    Failed(m_store->Error());
    m_store->Close();
    return;
  }
  SayMovedAside(damage.finding);
  SayFoundAside();
  SayOpened();
}

// Every run that waits goes in one transaction with the runs that have no record: each still commits before
// its site counts it, unless the file held it past kSiteWait.
void Recorder::WriteWaiting() {
  std::vector<std::shared_ptr<Pending>> batch;
  std::vector<Unrecorded> unrecorded;
  {
    const std::lock_guard lock(m_lock);
    if (!HasWork()) return;
    batch.assign(m_queue.begin(), m_queue.end());
    unrecorded = m_unrecorded;
  }
  if (!EnsureOpen()) return;
  std::vector<const RunRecord*> runs;
  runs.reserve(batch.size());
  for (const auto& pending : batch) runs.push_back(&pending->run);
  std::vector<UnrecordedRun> rows;
  rows.reserve(unrecorded.size());
  for (const Unrecorded& row : unrecorded) rows.push_back(row.run);
  const QString movedBefore = m_store->MovedAside();
  std::vector<bool> added;
  const bool stored = m_store->Write(runs, rows, &added);
  SayStationIdTaken();
  if (m_store->MovedAside() != movedBefore) SayMovedAside();
  SayFoundAside();
  if (!stored) {
    Failed(m_store->Error());
    m_store->Close();
    return;
  }
  if (m_store->MovedAside() != movedBefore) SayOpened();
  Committed(batch.size(), unrecorded.size());
  SayKept(unrecorded, added);
}

// Only the writer takes runs off the queue: the first `runs` are the ones just committed.
void Recorder::Committed(std::size_t runs, std::size_t unrecorded) {
  bool wasFailing = false;
  {
    const std::lock_guard lock(m_lock);
    for (std::size_t i = 0; i < runs; ++i) {
      m_queue.front()->committed->store(true);
      m_queue.pop_front();
    }
    for (std::size_t i = 0; i < unrecorded; ++i) m_unrecorded[i].committed->store(true);
    m_unrecorded.erase(m_unrecorded.begin(), m_unrecorded.begin() + static_cast<std::ptrdiff_t>(unrecorded));
    wasFailing = !m_problem.isEmpty();
    m_problem.clear();
    m_overflowSaid = false;
    m_stationId = m_store->StationId();
  }
  m_doneCv.notify_all();
  m_notes->ClearIf([this] {
    const std::lock_guard lock(m_lock);
    return !HasWork();
  });
  if (wasFailing) Say(QStringLiteral("Records: recording again in %1").arg(m_store->Path()));
}

// Only rows really added: a run whose record or row the file already had is no news.
void Recorder::SayKept(const std::vector<Unrecorded>& written, const std::vector<bool>& added) const {
  std::map<int, std::pair<QString, int>> bySite;
  int total = 0;
  for (std::size_t i = 0; i < written.size() && i < added.size(); ++i) {
    if (!written[i].counted || !added[i]) continue;
    auto& [letter, runs] = bySite[written[i].run.site];
    letter = written[i].run.siteLetter;
    ++runs;
    ++total;
  }
  if (total == 0) return;
  QStringList sites;
  for (const auto& [site, counted] : bySite) sites << QStringLiteral("site %1 %2").arg(counted.first).arg(counted.second);
  Say(QStringLiteral("Records: %1 runs counted before their record was written have no record (%2): kept as runs "
                     "without record")
          .arg(total)
          .arg(sites.join(QStringLiteral(", "))));
}

bool Recorder::EnsureOpen() {
  if (m_store->IsOpen()) return true;
  const Store::OpenResult result = m_store->Open(m_folder);
  SayMovedAside();
  SayFoundAside();
  // Damage that no statement of the open met is found by the check, off the sites' path: once a file, not at
  // every reopen while a lock or a full disk keeps writes failing.
  if (result == Store::OpenResult::Ok) {
    const quint64 identity = FileIdentity(m_store->Path());
    if (identity != m_checkedIdentity) m_check->Start(m_store->Path());
    m_checkedIdentity = identity;
  }
  if (result == Store::OpenResult::TooNew) {
    Failed(QStringLiteral("%1; this program does not write to it").arg(m_store->Error()));
    return false;
  }
  if (result != Store::OpenResult::Ok) {
    Failed(m_store->Error());
    return false;
  }
  {
    const std::lock_guard lock(m_lock);
    m_stationId = m_store->StationId();
  }
  SayOpened();
  return true;
}

void Recorder::Say(const QString& line) const {
  if (m_report) m_report(line);
}

void Recorder::SayOpened() const {
  if (m_opened) m_opened();
}

void Recorder::SayMovedAside(const QString& finding) {
  if (m_store->MovedAside().isEmpty()) return;
  const CarryCount& carried = m_store->Carried();
  QString line = QStringLiteral("Records: the damaged file was moved aside to %1").arg(m_store->MovedAside());
  if (!finding.isEmpty()) line += QStringLiteral(" (%1)").arg(finding);
  if (!carried.done) {
    // A carry that keeps failing is said once, as the runs that wait for it are.
    if (!carried.error.isEmpty() && !Problem().isEmpty()) return;
    line += carried.error.isEmpty()
                ? QStringLiteral("; the station closed while its runs were carried into a new file, which the next "
                                 "start finishes")
                : QStringLiteral("; carrying its runs into a new file failed (%1), and goes on at the next try")
                      .arg(carried.error);
    return Say(line);
  }
  line += QStringLiteral("; a new one was started with the %1 runs of it that still read").arg(carried.carried);
  if (carried.withoutItems > 0)
    line += QStringLiteral(" (%1 of them without their items, which did not read)").arg(carried.withoutItems);
  if (carried.lost > 0) line += QStringLiteral("; %1 runs could not be read").arg(carried.lost);
  if (carried.lostUnsent > 0) line += QStringLiteral(", %1 of them not on the line").arg(carried.lostUnsent);
  if (carried.lost > 0) line += QStringLiteral("; they are counted as runs without record");
  if (!carried.error.isEmpty()) line += QStringLiteral("; carrying its runs failed: %1").arg(carried.error);
  Say(line);
}

void Recorder::SayFoundAside() {
  const Store::FoundAside found = m_store->TakeFoundAside();
  if (found.path.isEmpty()) return;
  // A file another program holds locked cannot be read: it may hold runs, and is kept as if it did.
  const QString held = found.unread ? QStringLiteral("could not be read") : QStringLiteral("held runs");
  const QString why = found.unread ? QStringLiteral(" (another program may hold it locked) and may hold runs") : QString();
  Say(QStringLiteral("Records: %1 %4 when the carried file %2 was to take its place%5; both are kept, that file as "
                     "%3 and the carried runs as %1, where recording goes on")
          .arg(m_store->Path(), QDir(m_folder).filePath(QLatin1String(kCarryFileName)), found.path, held, why));
}

void Recorder::SayStationIdTaken() {
  const std::optional<StationIdTaken> taken = m_store->TakeStationIdTaken();
  if (!taken) return;
  const QString before = taken->oldMachine.isEmpty()
                             ? QStringLiteral("on another PC or in another folder, where it had no run")
                             : QStringLiteral("under the machine name %1 on another PC or in another folder")
                                   .arg(taken->oldMachine);
  Say(QStringLiteral("Records: %1 was made %2; as %3 this station takes a station id of its own, %4, for the runs "
                     "it makes from now on; the runs before keep %5")
          .arg(m_store->Path(), before, taken->newMachine, taken->newId, taken->oldId));
}

// Said once for a failure that lasts: the runs wait and the writer tries again later. The station's close is no
// failure: what waits then is kept with its site's counts for the next start.
void Recorder::Failed(const QString& problem) {
  m_nextTryMs = NowMs() + m_retryMs;
  bool first = false;
  {
    const std::lock_guard lock(m_lock);
    if (m_stop) return;
    first = m_problem.isEmpty();
    m_problem = problem;
  }
  if (first)
    Say(QStringLiteral("Records: runs wait for the records file (%1); the station tests on").arg(problem));
}

}  // namespace records
