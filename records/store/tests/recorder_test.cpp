// The writer thread never stops the line: a file it cannot write is said once, the runs wait for it, and
// recording comes back by itself when the file can be written again; what could not wait is kept as runs
// without record.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "RecordsFixture.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/wait.h"
#include "WaitingRuns.h"
#include "records/CountsCatchUp.h"
#include "records/Query.h"
#include "records/Recorder.h"
#include "records/Schema.h"
#include "records/Store.h"

namespace records {
namespace {

constexpr std::int64_t kRetryMs = 100;

class Reports {
 public:
  Recorder::Report Sink() {
    return [this](const QString& line) {
      const std::lock_guard lock(m_lock);
      m_lines.push_back(line.toStdString());
    };
  }
  std::vector<std::string> Lines() const {
    const std::lock_guard lock(m_lock);
    return m_lines;
  }

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// Runs are handed over until one is recorded; each hand-over must come back.
::testing::AssertionResult RecordsAgain(Recorder& recorder, qint64& start) {
  return qrv::test::WaitUntil([&] { return recorder.Record(test::MakeRun(0, "L", start++)); },
                              [](bool stored) { return stored; });
}

std::string Count(const QString& folder, const QString& table) {
  test::Connection c(QDir(folder).filePath("records.sqlite"));
  return c.One("SELECT COUNT(*) FROM " + table);
}

// A hand-over that returns true has its run committed; one that does not may still commit it later.
::testing::AssertionResult HasRuns(const QString& folder, int runs) {
  return qrv::test::WaitUntilEq([&] { return Count(folder, "runs"); }, std::to_string(runs));
}

::testing::AssertionResult Said(const Reports& reports, std::vector<std::string> wanted) {
  return qrv::test::WaitUntil(
      [&] { return reports.Lines(); },
      [&](const std::vector<std::string>& lines) {
        if (lines.size() != wanted.size()) return false;
        for (std::size_t i = 0; i < lines.size(); ++i)
          if (lines[i].find(wanted[i]) == std::string::npos) return false;
        return true;
      });
}

TEST(RecordsRecorder, RunsHandedOverWhileTheFileIsLockedWaitAndAreWrittenInOrder) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  Reports reports;
  Recorder recorder(folder, reports.Sink(), kRetryMs);
  if (recorder.Record(test::MakeRun(0, "L", 1))) {
    EXPECT_EQ(Count(folder, "runs"), "1") << "a run is committed when its hand-over returns true";
  }
  ASSERT_TRUE(HasRuns(folder, 1));
  test::WriteLock other(folder);
  ASSERT_TRUE(other.Take());
  // Each hand-over comes back, within kSiteWait, the run not committed.
  qint64 start = 1;
  const auto next = [&] {
    ++start;
    return test::MakeRun(static_cast<int>(start % 8), "L", start);
  };
  // Runs are handed over until the writer meets the lock and says so.
  const qrv::test::WaitOptions handingOver{qrv::test::kWaitLimit, [&] { EXPECT_FALSE(recorder.Record(next())); }};
  ASSERT_TRUE(qrv::test::WaitUntil([&] { return recorder.Problem().toStdString(); },
                                   [](const std::string& problem) { return !problem.empty(); }, handingOver));
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(recorder.Record(next()));
  ASSERT_TRUE(other.Release());
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return Count(folder, "runs"); }, std::to_string(start)));
  EXPECT_TRUE(Said(reports, {"runs wait for the records file", "recording again"}));
  EXPECT_TRUE(recorder.Problem().isEmpty());
  test::Connection c(QDir(folder).filePath("records.sqlite"));
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM runs a JOIN runs b ON b.run_no = a.run_no + 1"
                  " WHERE b.start_utc_ms <= a.start_utc_ms"),
            "0")
      << "the runs that waited went in as they were handed over";
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM unrecorded"), "0");
}

TEST(RecordsRecorder, RunsBeyondTheWaitingBoundAreKeptAsRunsWithoutRecord) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  Reports reports;
  Recorder recorder(folder, reports.Sink(), kRetryMs);
  recorder.Record(test::MakeRun(0, "L", 1));
  ASSERT_TRUE(HasRuns(folder, 1));
  test::WriteLock other(folder);
  ASSERT_TRUE(other.Take());
  qint64 start = 2;
  for (std::size_t i = 0; i < kWaitingRunLimit; ++i) recorder.Record(test::MakeRun(0, "L", start++));
  for (const auto& [site, lot] : std::vector<std::pair<int, QString>>{{5, "L"}, {5, "L"}, {2, "M"}})
    EXPECT_FALSE(recorder.Record(test::MakeRun(site, lot, start++)));
  ASSERT_TRUE(other.Release());
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return Count(folder, "unrecorded"); }, std::string("3")));
  EXPECT_EQ(Count(folder, "runs"), std::to_string(kWaitingRunLimit + 1));
  test::Connection c(QDir(folder).filePath("records.sqlite"));
  Span span;
  span.lot = QStringLiteral("L");
  const auto bySite = Query(c.db()).UnrecordedBySite(span);
  ASSERT_TRUE(bySite);
  ASSERT_EQ(bySite->size(), 1u);
  EXPECT_EQ(bySite->front().siteLetter, "F");
  EXPECT_EQ(bySite->front().runs, 2);
  EXPECT_TRUE(Said(reports, {"runs wait for the records file", "runs wait for the records file; the runs after",
                             "recording again"}));
}

// A station of an earlier build that ended while runs waited left their notes beside the file: of the runs not
// written, of one written just before the end, and one cut short by the end.
TEST(RecordsRecorder, NotesAnEarlierBuildLeftAreKeptAsRunsWithoutRecordAtTheNextStart) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  const QString notes = QDir(folder).filePath(kWaitingFileName);
  {
    Recorder recorder(folder, {}, kRetryMs);
    recorder.Record(test::MakeRun(0, "L", 1));
    ASSERT_TRUE(HasRuns(folder, 1));
  }
  {
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const qint64 start : {2, 3, 4, 5})
      file.write(R"({"site":1,"start":)" + QByteArray::number(start) + R"(,"letter":"B","lot":"L","machine":"ST-1"})" "\n");
    file.write(R"({"site":0,"start":1,"letter":"A","lot":"L","machine":"ST-1"})" "\n");
    file.write("{\"site\":3,\"sta");
  }
  Reports reports;
  Recorder again(folder, reports.Sink(), kRetryMs);
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return Count(folder, "unrecorded"); }, std::string("4")));
  EXPECT_TRUE(qrv::test::WaitUntil([&] { return QFile::exists(notes); }, [](bool there) { return !there; }));
  EXPECT_EQ(Count(folder, "runs"), "1");
  test::Connection c(QDir(folder).filePath("records.sqlite"));
  EXPECT_EQ(c.One("SELECT group_concat(site_letter || lot || start_utc_ms || machine_name, ',') FROM"
                  " (SELECT * FROM unrecorded ORDER BY start_utc_ms)"),
            "BL2ST-1,BL3ST-1,BL4ST-1,BL5ST-1");
  EXPECT_TRUE(Said(reports, {"Records: 4 runs counted before their record was written have no record (site B 4): "
                             "kept as runs without record"}));
}

// What a site learns of a run it went on without: the flag turns once the run, or its row without record, is in
// the file, and never for one the station ended with. Runs handed back at a start are said only when the file
// had neither their run nor their row.
TEST(RecordsRecorder, ACommitFlagTurnsOnceTheRunOrItsRowIsInTheFile) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  const auto committed = [](const CommitFlag& flag) { return flag && flag->load(); };
  const auto turns = [&](const CommitFlag& flag) {
    return qrv::test::WaitUntil([&] { return committed(flag); }, [](bool set) { return set; });
  };
  CommitFlag endedWith;
  {
    std::optional<test::WriteLock> other;  // ended after the recorder: its last try meets the lock too
    Recorder recorder(folder, {}, kRetryMs);
    CommitFlag first;
    if (recorder.Record(test::MakeRun(0, "L", 1), &first)) {
      EXPECT_TRUE(committed(first)) << "a hand-over that returns true has its run committed";
    }
    EXPECT_TRUE(turns(first));
    other.emplace(folder);
    ASSERT_TRUE(other->Take());
    CommitFlag waiting;
    EXPECT_FALSE(recorder.Record(test::MakeRun(0, "L", 2), &waiting));
    EXPECT_FALSE(committed(waiting)) << "the lock holds it";
    ASSERT_TRUE(other->Release());
    EXPECT_TRUE(turns(waiting));
    EXPECT_EQ(Count(folder, "runs"), "2");
    ASSERT_TRUE(other->Take());
    EXPECT_FALSE(recorder.Record(test::MakeRun(2, "L", 3), &endedWith));
  }
  EXPECT_FALSE(committed(endedWith));
  ASSERT_EQ(Count(folder, "runs"), "2");

  Reports reports;
  Recorder again(folder, reports.Sink(), kRetryMs);
  // Run 2 is in the file; runs 3, 9 and 7 are not.
  const std::vector<CommitFlag> flags = again.Keep({UnrecordedRun{0, 2, "A", "L", "ST"}, UnrecordedRun{2, 3, "C", "L", "ST"},
                                                    UnrecordedRun{4, 9, "E", "L", "ST"}, UnrecordedRun{2, 7, "C", "L", "ST"}});
  ASSERT_EQ(flags.size(), 4u);
  for (const CommitFlag& flag : flags) EXPECT_TRUE(turns(flag));
  EXPECT_EQ(Count(folder, "unrecorded"), "3");
  EXPECT_EQ(Count(folder, "runs"), "2");
  // Handed back again (a start whose counts could not be stored since): its row is there already.
  EXPECT_TRUE(turns(again.Keep({UnrecordedRun{2, 3, "C", "L", "ST"}}).front()));
  EXPECT_EQ(Count(folder, "unrecorded"), "3");
  EXPECT_TRUE(Said(reports, {"Records: 3 runs counted before their record was written have no record (site C 2, "
                             "site E 1): kept as runs without record"}))
      << "a row already in the file is not said again";
}

// The runs' table and its indexes damaged, the rest of the file whole: it opens, and the first write finds the
// damage.
TEST(RecordsRecorder, DamageAWriteMeetsMovesTheFileAsideOnceWithNoFalseRecovery) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  {
    Recorder recorder(folder, {}, kRetryMs);
    for (qint64 start = 1; start <= 200; ++start) recorder.Record(test::MakeRun(0, "L", start, {0, 0}));
  }
  ASSERT_EQ(Count(folder, "runs"), "200");
  ASSERT_TRUE(test::DamageRunPages(QDir(folder).filePath("records.sqlite")));
  Reports reports;
  Recorder recorder(folder, reports.Sink(), kRetryMs);
  recorder.Record(test::MakeRun(0, "L", 1000));
  EXPECT_TRUE(HasRuns(folder, 1));
  EXPECT_EQ(QDir(folder).entryList({"records-corrupt-*.sqlite"}).size(), 1);
  recorder.Record(test::MakeRun(0, "L", 1001));
  EXPECT_TRUE(HasRuns(folder, 2));
  EXPECT_TRUE(Said(reports, {"moved aside"}));
}

// Damage no statement of the open meets: one page in the middle of a tree, the header and the schema whole.
// The check after the open finds it; the runs that still read go on in the new file under their numbers and
// ids, and the new file's own runs are numbered after them.
TEST(RecordsRecorder, DamageInsideTheFileIsFoundAtTheStartAndItsReadableRunsAreCarried) {
  struct Case {
    const char* tree;
    bool runsLost;  // the page held runs (else only an index's entries, which the new file builds again)
  };
  // The index of the runs' items: every item row still reads without it.
  for (const Case c : {Case{"runs", true}, Case{"runs_lot_start", false}, Case{"sqlite_autoindex_run_items_1", false}}) {
    SCOPED_TRACE(c.tree);
    constexpr qint64 kRuns = 2000;
    const qrv::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString path = QDir(folder).filePath("records.sqlite");
    QString oldId;
    {
      Store store;
      ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << store.Error().toStdString();
      oldId = store.FileId();
      std::vector<RunRecord> runs;
      for (qint64 i = 1; i <= kRuns; ++i)
        runs.push_back(test::MakeRun(0, QStringLiteral("LOT%1").arg(i % 7), i, {0, 0}));
      std::vector<const RunRecord*> pointers;
      for (const RunRecord& run : runs) pointers.push_back(&run);
      ASSERT_TRUE(store.Write(pointers)) << store.Error().toStdString();
    }
    qint64 rows = 0;
    ASSERT_TRUE(test::DamageMiddleLeaf(path, c.tree, &rows));
    const qint64 lost = c.runsLost ? rows : 0;
    ASSERT_GT(rows, 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray damaged = file.readAll();
    file.close();

    Reports reports;
    {
      Recorder recorder(folder, reports.Sink(), kRetryMs);
      ASSERT_TRUE(Said(reports, {"moved aside"}));
      const std::string line = reports.Lines().front();
      EXPECT_NE(line.find("with the " + std::to_string(kRuns - lost) + " runs of it that still read"),
                std::string::npos) << line;
      EXPECT_EQ(line.find("could not be read") != std::string::npos, c.runsLost) << line;
      if (c.runsLost) {
        EXPECT_NE(line.find(std::to_string(lost) + " runs could not be read"), std::string::npos) << line;
      }
      qint64 start = 100000;
      EXPECT_TRUE(RecordsAgain(recorder, start));
    }
    EXPECT_EQ(reports.Lines().size(), 1u) << ::testing::PrintToString(reports.Lines());
    const QStringList aside = QDir(folder).entryList({"records-corrupt-*.sqlite"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(folder).filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged) << "the damaged file is kept as it was found";

    test::Connection fresh(path);
    EXPECT_EQ(fresh.One("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(fresh.One("SELECT COUNT(*) || '/' || MAX(run_no) FROM runs WHERE run_no <= 2000"),
              std::to_string(kRuns - lost) + "/" + std::to_string(kRuns));
    EXPECT_EQ(fresh.One("SELECT COUNT(*) FROM run_items WHERE run_no <= 2000"), std::to_string(2 * (kRuns - lost)));
    EXPECT_EQ(fresh.One("SELECT COUNT(*) FROM run_items WHERE run_no NOT IN (SELECT run_no FROM runs)"), "0");
    EXPECT_EQ(fresh.One("SELECT COUNT(*) FROM lost_runs"), std::to_string(lost));
    // The carried runs keep their key on the line; the new file's runs come after them under an id of its own.
    EXPECT_EQ(fresh.One("SELECT group_concat(first_run_no || ':' || (file_id = '" + oldId + "'), ',') FROM "
                        "(SELECT * FROM station ORDER BY first_run_no)"),
              "1:1,2001:0");
    EXPECT_EQ(fresh.One("SELECT MIN(run_no) FROM runs WHERE start_utc_ms >= 100000"), "2001");
  }
}

// The station closes while a damaged file's runs are carried: the close does not wait for the carry, which
// leaves no live file half carried, and the next start finishes it and says what it carried, whole.
TEST(RecordsRecorder, ACloseDuringACarryLeavesItToTheNextStart) {
  constexpr qint64 kRuns = 50000;
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  const QString path = QDir(folder).filePath("records.sqlite");
  {
    Store store;
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << store.Error().toStdString();
    std::vector<RunRecord> runs;
    for (qint64 i = 1; i <= kRuns; ++i) runs.push_back(test::MakeRun(0, "L", i));
    std::vector<const RunRecord*> pointers;
    for (const RunRecord& run : runs) pointers.push_back(&run);
    ASSERT_TRUE(store.Write(pointers)) << store.Error().toStdString();
  }
  qint64 lost = 0;
  ASSERT_TRUE(test::DamageMiddleLeaf(path, QStringLiteral("runs"), &lost));
  const QString carry = QDir(folder).filePath(kCarryFileName);
  {
    Reports reports;
    Recorder recorder(folder, reports.Sink(), kRetryMs);
    ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return QFile::exists(carry); }, true));
  }
  EXPECT_TRUE(QFile::exists(carry)) << "the close waited for the carry";
  EXPECT_FALSE(QFile::exists(path));
  Reports reports;
  Recorder recorder(folder, reports.Sink(), kRetryMs);
  ASSERT_TRUE(Said(reports, {"moved aside"}));
  const std::string line = reports.Lines().front();
  EXPECT_NE(line.find("with the " + std::to_string(kRuns - lost) + " runs of it that still read; " +
                      std::to_string(lost) + " runs could not be read"),
            std::string::npos)
      << line;
  qint64 start = kRuns + 1;
  EXPECT_TRUE(RecordsAgain(recorder, start));
  test::Connection fresh(path);
  EXPECT_EQ(fresh.One(QStringLiteral("SELECT COUNT(*) FROM runs WHERE run_no <= %1").arg(kRuns)),
            std::to_string(kRuns - lost));
}

// The counts' catch-up at a start that finds a damaged file's carry under way: it cannot read the runs then, and
// adds them once the carried file has taken its place, before the writer commits anything; a run of its own
// start (counted as it ends) is not among them, and a later try adds nothing.
TEST(RecordsRecorder, ACatchUpACarryHeldOffAddsTheRunsOnceTheCarryHasEnded) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  const QString path = QDir(folder).filePath("records.sqlite");
  QString error;
  // Runs i = 0..2999 of site i % 8, ending at i + 401; the damaged leaf is in the middle, far from the ends.
  ASSERT_TRUE(test::StopCarry(folder, 3000, 1, &error)) << error.toStdString();
  std::mutex lock;
  std::vector<std::string> added;
  constexpr qint64 kStartMs = 3400;
  CountsCatchUp catchUp(path, {QStringLiteral("Sim_Model"), QStringLiteral("L"), kStartMs}, {2800, 2990}, {},
                        [&](int site, const RecordedRuns& runs) {
                          const std::lock_guard guard(lock);
                          added.push_back(QStringLiteral("site %1: %2 runs, %3 passed, last %4")
                                              .arg(site)
                                              .arg(runs.runs)
                                              .arg(runs.passed)
                                              .arg(runs.lastEndUtcMs)
                                              .toStdString());
                        });
  const auto Added = [&] {
    const std::lock_guard guard(lock);
    return added;
  };
  ASSERT_EQ(catchUp.Try(&error), CountsCatchUp::Tried::Waits);
  EXPECT_NE(error.indexOf(QLatin1String("being carried")), -1) << error.toStdString();
  EXPECT_TRUE(Added().empty());

  Reports reports;
  Recorder recorder(folder, reports.Sink(), kRetryMs, [&] {
    QString late;
    catchUp.Try(&late);
  });
  recorder.Record(test::MakeRun(0, "L", 3500));
  ASSERT_TRUE(
      qrv::test::WaitUntilEq([&] { return Count(folder, "runs WHERE start_utc_ms = 3500"); }, std::string("1")));
  // Site 0's runs after 2800 start at 2400, 2408, ..., 2992; site 1's after 2990 at 2593, ..., 2993.
  const std::vector<std::string> expected = {"site 0: 75 runs, 75 passed, last 3393",
                                             "site 1: 51 runs, 51 passed, last 3394"};
  EXPECT_EQ(Added(), expected);
  EXPECT_EQ(catchUp.Try(&error), CountsCatchUp::Tried::Done);
  EXPECT_EQ(Added(), expected);
}

// A file holding runs that another program put at the live file's place while a carry was broken off: the next
// start keeps it beside the carried file and says so once, naming both, and records on into the carried runs.
TEST(RecordsRecorder, AFileWithRunsFoundWhereACarryGoesIsKeptAndSaidOnce) {
  constexpr qint64 kRuns = 3000;
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.File("station"));
  const QString scratch = QString::fromStdString(dir.File("scratch"));
  const QString path = QDir(folder).filePath("records.sqlite");
  for (const auto& [where, runs] : {std::pair{folder, kRuns}, std::pair{scratch, qint64{7}}}) {
    Store store;
    ASSERT_EQ(store.Open(where), Store::OpenResult::Ok) << store.Error().toStdString();
    std::vector<RunRecord> records;
    for (qint64 i = 1; i <= runs; ++i) records.push_back(test::MakeRun(0, "L", i));
    std::vector<const RunRecord*> pointers;
    for (const RunRecord& run : records) pointers.push_back(&run);
    ASSERT_TRUE(store.Write(pointers)) << store.Error().toStdString();
  }
  qint64 lost = 0;
  ASSERT_TRUE(test::DamageMiddleLeaf(path, QStringLiteral("runs"), &lost));
  {
    Store store;
    store.SetCarryHooks([asked = 0]() mutable { return asked++ == 1; }, {});
    ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << store.Error().toStdString();
    ASSERT_EQ(store.StartAnew(), Store::OpenResult::Stopped) << store.Error().toStdString();
  }
  ASSERT_TRUE(QFile::copy(QDir(scratch).filePath("records.sqlite"), path));

  Reports reports;
  Recorder recorder(folder, reports.Sink(), kRetryMs);
  ASSERT_TRUE(Said(reports, {"moved aside", "held runs"}));
  const QStringList kept = QDir(folder).entryList({"records-found-*.sqlite"});
  ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
  const std::string line = reports.Lines().back();
  for (const QString& named : {path, QDir(folder).filePath(kCarryFileName), QDir(folder).filePath(kept.front())})
    EXPECT_NE(line.find(named.toStdString()), std::string::npos) << line;
  qint64 start = kRuns + 1;
  EXPECT_TRUE(RecordsAgain(recorder, start));
  EXPECT_EQ(reports.Lines().size(), 2u) << ::testing::PrintToString(reports.Lines());
  test::Connection found(QDir(folder).filePath(kept.front()), QStringLiteral("QSQLITE_OPEN_READONLY"));
  EXPECT_EQ(found.One("SELECT COUNT(*) FROM runs"), "7");
  test::Connection live(path);
  EXPECT_EQ(live.One(QStringLiteral("SELECT COUNT(*) FROM runs WHERE run_no <= %1").arg(kRuns)),
            std::to_string(kRuns - lost));
}

// An empty file another program holds locked at the live file's place when a broken-off carry goes on: it cannot
// be read, so it is kept beside the carried file as one that may hold runs, and said to be unread, never to have
// held runs.
TEST(RecordsRecorder, ALockedFileFoundWhereACarryGoesIsSaidUnreadNotToHoldRuns) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.File("station"));
  const QString path = QDir(folder).filePath("records.sqlite");
  QString error;
  ASSERT_TRUE(test::StopCarry(folder, 3000, 1, &error)) << error.toStdString();
  {
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  }
  test::Connection locker(path);
  ASSERT_EQ(locker.One("BEGIN EXCLUSIVE"), "<no row>");
  Reports reports;
  Recorder recorder(folder, reports.Sink(), kRetryMs);
  ASSERT_TRUE(Said(reports, {"moved aside", "could not be read"})) << ::testing::PrintToString(reports.Lines());
  const std::string line = reports.Lines().back();
  EXPECT_EQ(line.find("held runs"), std::string::npos) << line;
  EXPECT_NE(line.find("may hold runs"), std::string::npos) << line;
  const QStringList kept = QDir(folder).entryList({"records-found-*.sqlite"});
  ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
  EXPECT_NE(line.find(QDir(folder).filePath(kept.front()).toStdString()), std::string::npos) << line;
  qint64 start = 100000;
  EXPECT_TRUE(RecordsAgain(recorder, start));
}

TEST(RecordsRecorder, FolderThatCannotBeMadeIsSaidOnceAndRecordingResumes) {
  const qrv::test::TempDir dir;
  const QString blocker = QString::fromStdString(dir.File("Log"));
  {
    QFile file(blocker);  // a file where the folder should be: even root cannot make the folder below it
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  Reports reports;
  Recorder recorder(blocker + "/Records", reports.Sink(), kRetryMs);
  qint64 start = 1;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(recorder.Record(test::MakeRun(0, "L", start++)));
  // The writer says the failure after it lets the runs go: a hand-over can come back before the line is said.
  ASSERT_TRUE(Said(reports, {"runs wait for the records file"}));
  ASSERT_TRUE(QFile::remove(blocker));
  ASSERT_TRUE(RecordsAgain(recorder, start));
  // Said by one writer in order: a failure said again would stand before the recovery.
  EXPECT_TRUE(Said(reports, {"runs wait for the records file", "recording again"}));
}

// A records file of the next schema version, which this program does not write.
::testing::AssertionResult WriteNewerFile(const QString& folder) {
  test::Connection c(QDir(folder).filePath("records.sqlite"), {}, test::Connection::Missing::Make);
  QSqlQuery q(c.db());
  if (q.exec("CREATE TABLE schema_version(version INTEGER NOT NULL)") &&
      q.exec(QStringLiteral("INSERT INTO schema_version VALUES(%1)").arg(kSchemaVersion + 1)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << q.lastError().text().toStdString();
}

TEST(RecordsRecorder, NewerFileIsRefusedWithOneLine) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  ASSERT_TRUE(WriteNewerFile(folder));
  Reports reports;
  Recorder recorder(folder, reports.Sink(), kRetryMs);
  qint64 start = 1;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(recorder.Record(test::MakeRun(0, "L", start++)));
  EXPECT_TRUE(Said(reports, {"version " + std::to_string(kSchemaVersion + 1)}));
}

// Every run waits for a file the station does not write: the runs kept to be counted without record, an earlier
// build's notes among them, stop at their limit, and the queue's overflow is said once; recording resumes once the
// file is gone. A run beyond the limit never turns its flag: its site keeps it for the next start.
TEST(RecordsRecorder, RunsWaitingForANewerFileAreKeptUpToTheirLimitSaidOnce) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  ASSERT_TRUE(WriteNewerFile(folder));
  constexpr qint64 kOldNotes = static_cast<qint64>(kUnrecordedLimit) - 2;
  {
    QFile notes(QDir(folder).filePath(kWaitingFileName));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    QByteArray text;
    for (qint64 start = 1; start <= kOldNotes; ++start)
      text += R"({"site":7,"start":)" + QByteArray::number(start) + R"(,"letter":"H","lot":"OLD","machine":"ST"})" "\n";
    ASSERT_EQ(notes.write(text), text.size());
  }
  Reports reports;
  Recorder recorder(folder, reports.Sink(), kRetryMs);
  ASSERT_TRUE(qrv::test::WaitUntil([&] { return recorder.Problem().toStdString(); },
                                   [](const std::string& problem) { return !problem.empty(); }));
  qint64 start = 1'000'000;
  for (std::size_t i = 0; i < kWaitingRunLimit; ++i) EXPECT_FALSE(recorder.Record(test::MakeRun(0, "L", start++)));
  std::vector<CommitFlag> overflow(5);
  for (CommitFlag& flag : overflow) EXPECT_FALSE(recorder.Record(test::MakeRun(0, "L", start++), &flag));
  EXPECT_TRUE(Said(reports, {"this program does not write to it", "runs wait for the records file; the runs after"}));
  ASSERT_TRUE(QFile::remove(QDir(folder).filePath("records.sqlite")));
  ASSERT_TRUE(qrv::test::WaitUntil([&] { return recorder.Problem().toStdString(); },
                                   [](const std::string& problem) { return problem.empty(); }));
  // The write that cleared the problem may have taken its rows before the last ones came: they go in the next.
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return overflow[1] && overflow[1]->load(); }, true));
  EXPECT_EQ(Count(folder, "runs"), std::to_string(kWaitingRunLimit));
  EXPECT_EQ(Count(folder, "unrecorded"), std::to_string(kUnrecordedLimit)) << "the old notes and the runs beyond the queue";
  for (std::size_t i = 0; i < overflow.size(); ++i)
    EXPECT_EQ(overflow[i] && overflow[i]->load(), i < 2) << "overflow run " << i;
  // The notes go after the problem is cleared, outside the writer's lock.
  EXPECT_TRUE(qrv::test::WaitUntilEq([&] { return QFile::exists(QDir(folder).filePath(kWaitingFileName)); }, false));
  EXPECT_TRUE(Said(reports, {"this program does not write to it", "runs wait for the records file; the runs after",
                             "recording again",
                             "Records: 99998 runs counted before their record was written have no record (site H "
                             "99998)"}));
}

TEST(RecordsRecorder, EightSitesAtOnceEachGetTheirCommit) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  Reports reports;
  constexpr int kSites = 8, kRuns = 40;
  {
    Recorder recorder(folder, reports.Sink(), kRetryMs);
    std::vector<std::thread> sites;
    for (int site = 0; site < kSites; ++site)
      sites.emplace_back([&, site] {
        for (int n = 0; n < kRuns; ++n) recorder.Record(test::MakeRun(site, "L", n, {0, 0}));
      });
    for (std::thread& site : sites) site.join();
  }
  test::Connection c(QDir(folder).filePath("records.sqlite"));
  EXPECT_EQ(c.One("SELECT COUNT(*) || '/' || COUNT(DISTINCT site) FROM runs"), std::to_string(kSites * kRuns) + "/" + std::to_string(kSites));
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM run_items"), std::to_string(kSites * kRuns * 2));
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM unrecorded"), "0");
  EXPECT_TRUE(reports.Lines().empty()) << ::testing::PrintToString(reports.Lines());
}

}  // namespace
}  // namespace records
