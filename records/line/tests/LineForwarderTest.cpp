// The forwarder against a real server of the test's own: every run arrives exactly once through outages,
// kills, restarts, a lock held on the server, several stations, a copied, a cloned and a restored station; a
// server that never answers holds up no stop.
#include <QSqlQuery>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "LineTestFixture.h"
#include "RecordsFixture.h"
#include "qrv_test/postgres_session.h"
#include "qrv_test/silent_server.h"
#include "qrv_test/station_records_file.h"
#include "qrv_test/wait.h"

namespace qrv::test {
namespace {

bool Connected(const records::LineState& state) { return state.connected && state.lastError.isEmpty(); }

TEST_F(LineTest, EveryRunArrivesOnceWithItsFieldsIntact) {
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.Ready() && file.AddRuns(23, 3)) << file.Error().toStdString();
  LogLines log;
  records::LineForwarderOptions options;
  options.recordsFile = file.Path();
  options.conninfo = QString::fromStdString(m_server.ConnInfo(PostgresServer::kOwner)) + " password=hunter2";
  options.log = log.Sink();
  options.batchRuns = 10;
  options.poll = std::chrono::milliseconds(20);
  records::LineForwarder forwarder(std::move(options));
  QString error;
  ASSERT_TRUE(forwarder.Start(&error)) << error.toStdString();

  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(file.FileId()); }, 23LL));
  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{23}));
  EXPECT_TRUE(WaitUntil([&] { return forwarder.State(); }, [](const auto& s) { return Connected(s) && s.waiting == 0; }));
  EXPECT_EQ(ServerItems(file.FileId()), 69);
  const records::LineCounters counters = forwarder.Counters();
  EXPECT_EQ(counters.offered, 23);
  EXPECT_EQ(counters.inserted, 23);

  // Run 5 failed: bytes with a zero, quotes, a ';', a backslash and nulls pass through unchanged.
  const std::pair<const char*, std::string> fields[] = {
      {"barcode", "\\x00ff1035"},
      {"message", "Fail 'quoted' ; text"},
      {"start_fields", "{\"BCD\":\"it's \\\\ 5\"}"},
      {"result_code", "-3"},
      {"passed", "0"},
      {"site_letter", "F"},
      {"station_id", file.StationId().toStdString()},
      {"port", "7701"},
      {"start_utc_ms", "1700000005000"},
      {"dual_pair", "(null)"},
      {"line_name", "(null)"},
  };
  for (const auto& [column, expected] : fields) {
    const auto seen = m_server.Text(std::string("SELECT ") + column + "::text FROM runs WHERE run_no = 5");
    EXPECT_EQ(seen.value_or(m_server.Error()), expected) << column;
  }
  EXPECT_EQ(m_server.Text("SELECT string_agg(item || '/' || time_ms, ',' ORDER BY idx) FROM run_items WHERE run_no = 5"),
            "Item0/10,Item1/11,Item2/12");

  // The password in the key is dropped and said so, and never written.
  const QStringList lines = log.Lines();
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains("password")) << lines[0].toStdString();
  EXPECT_FALSE(lines.join('\n').contains("hunter2"));
}

TEST_F(LineTest, ServerDownAtStartIsSaidOnceAndEveryRunArrivesWhenItComes) {
  m_server.Stop();
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.Ready() && file.AddRuns(20, 2)) << file.Error().toStdString();
  LogLines log;
  const auto forwarder = Forwarder(file.Path(), PostgresServer::kOwner, &log, 7);

  ASSERT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) {
    return !s.connected && s.waiting == 20 && s.lastError.contains("cannot reach") && s.errorSinceUtcMs > 0;
  }));
  const qint64 since = forwarder->State().errorSinceUtcMs;
  // Several tries fail, and the outage is said once, with its time kept from the first.
  ASSERT_TRUE(WaitUntil([&] { return forwarder->Counters().failures; }, [](qint64 n) { return n >= 3; }));
  EXPECT_EQ(forwarder->State().errorSinceUtcMs, since);
  EXPECT_EQ(log.Lines().size(), 1) << log.Lines().join('\n').toStdString();

  ASSERT_TRUE(m_server.Start()) << m_server.Error();
  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(file.FileId()); }, 20LL));
  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) { return Connected(s) && s.waiting == 0; }));
  EXPECT_EQ(ServerItems(file.FileId()), 40);
  EXPECT_EQ(forwarder->Counters().inserted, 20);
  // A server still starting up when tried is a cause of its own, said once as well.
  EXPECT_TRUE(WaitUntil([&] { return log.Lines(); },
                        [](const QStringList& l) { return l.size() >= 2 && l.back().contains("takes runs again"); }));
  const QStringList lines = log.Lines();
  EXPECT_EQ(QStringList(lines).removeDuplicates(), 0) << lines.join('\n').toStdString();
  for (qsizetype line = 0; line + 1 < lines.size(); ++line)
    EXPECT_TRUE(lines[line].contains("cannot reach")) << lines[line].toStdString();
}

TEST_F(LineTest, ServerKilledWhileRunsFlowLosesAndRepeatsNothing) {
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.Ready()) << file.Error().toStdString();
  const auto forwarder = Forwarder(file.Path(), PostgresServer::kOwner, nullptr, 5);
  constexpr int kRuns = 300;
  std::atomic<int> written{0};
  QString writerError;
  std::thread writer([&] {
    StationRecordsFile station(File("station"));
    for (int i = 0; i < kRuns && station.AddRuns(1, 2); ++i) ++written;
    writerError = station.Error();
  });
  ASSERT_TRUE(WaitUntil([&] { return ServerRuns(file.FileId()); }, [](long long n) { return n > 0; }));
  m_server.Kill();
  const bool sawOutage = WaitUntil([&] { return forwarder->State(); }, [](const auto& s) { return !s.connected; });
  const int writtenAtKill = written;
  ASSERT_TRUE(m_server.Start()) << m_server.Error();
  writer.join();
  ASSERT_EQ(written, kRuns) << writerError.toStdString();
  EXPECT_TRUE(sawOutage);

  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(file.FileId()); }, static_cast<long long>(kRuns)));
  EXPECT_EQ(ServerItems(file.FileId()), 2 * kRuns);
  EXPECT_EQ(m_server.Number("SELECT count(DISTINCT run_no) FROM runs"), kRuns);
  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{kRuns}));
  EXPECT_EQ(forwarder->Counters().inserted, kRuns);
  std::cout << "runs written when the server was killed: " << writtenAtKill << " of " << kRuns << "\n";
}

// Another client holds the runs table locked while runs come: the station says it waits for the server and how
// many runs wait, gives each statement up at its bound and sends it again, and once the lock goes every run
// arrives once.
TEST_F(LineTest, TableLockedOnTheServerIsSaidAsWaitingForItAndEveryRunArrivesAfter) {
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(4, 1)) << file.Error().toStdString();
  m_statementTimeout = std::chrono::milliseconds(700);
  LogLines log;
  const auto forwarder = Forwarder(file.Path(), PostgresServer::kOwner, &log, 5);
  ASSERT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) { return Connected(s) && s.waiting == 0; }));

  PostgresSession locker(m_server);
  ASSERT_TRUE(locker.Exec("BEGIN; LOCK TABLE runs IN ACCESS EXCLUSIVE MODE")) << locker.Error();
  for (int run = 1; run <= 16; ++run) {
    ASSERT_TRUE(file.AddRuns(1, 1)) << file.Error().toStdString();
    // Counted as they come, while a statement waits on the lock.
    EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [&](const auto& s) { return s.waiting == run; }));
  }
  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) {
    return s.waitingForServer && s.waiting == 16 && s.errorSinceUtcMs > 0;
  }));
  // Given up at the bound and sent again, twice, still waiting for the server with every run counted.
  const qint64 failures = forwarder->Counters().failures;
  ASSERT_TRUE(WaitUntil([&] { return forwarder->Counters().failures; }, [&](qint64 n) { return n >= failures + 2; }));
  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) {
    return s.waitingForServer && s.waiting == 16 && s.lastError.contains("statement timeout");
  }));
  // Each statement given up ended on the server: at most the one sent last waits for the lock there.
  EXPECT_LE(locker.Number("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'").value_or(99), 1);
  EXPECT_EQ(locker.Number("SELECT count(*) FROM runs"), 4);

  ASSERT_TRUE(locker.Exec("COMMIT")) << locker.Error();
  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(file.FileId()); }, 20LL));
  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) {
    return Connected(s) && s.waiting == 0 && !s.waitingForServer && s.errorSinceUtcMs == 0;
  }));
  EXPECT_EQ(ServerItems(file.FileId()), 20);
  EXPECT_EQ(forwarder->Counters().inserted, 20);
  // The end of the outage is logged just after the state says so.
  ASSERT_TRUE(WaitUntil([&] { return log.Lines(); }, [](const QStringList& l) { return l.size() == 2; }));
  const QStringList lines = log.Lines();
  EXPECT_TRUE(lines[0].contains("statement timeout")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("takes runs again")) << lines[1].toStdString();
}

TEST_F(LineTest, TwoStationsStartingTogetherOnAnEmptyServerFillItOnce) {
  StationRecordsFile first(File("a"));
  StationRecordsFile second(File("b"));
  ASSERT_TRUE(first.AddRuns(40, 2) && second.AddRuns(35, 4)) << first.Error().toStdString() << second.Error().toStdString();
  // Both find no schema and race to make it: one makes it, the other waits for it.
  const auto a = Forwarder(first.Path(), PostgresServer::kOwner, nullptr, 9);
  const auto b = Forwarder(second.Path(), PostgresServer::kOwner, nullptr, 9);

  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(first.FileId()); }, 40LL));
  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(second.FileId()); }, 35LL));
  EXPECT_EQ(ServerItems(first.FileId()), 80);
  EXPECT_EQ(ServerItems(second.FileId()), 140);
  EXPECT_EQ(m_server.Number("SELECT count(DISTINCT station_id) FROM runs"), 2);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM schema_version"), 1);
  EXPECT_EQ(a->Counters().inserted + b->Counters().inserted, 75);
}

TEST_F(LineTest, ForwarderEndedBetweenCommitAndMarkResumesWithoutStoringTwice) {
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(30, 1)) << file.Error().toStdString();
  std::atomic<qint64> endedAt{-1};
  {
    const auto ended = Forwarder(file.Path(), PostgresServer::kOwner, nullptr, 10, [&](qint64 upto) {
      endedAt = upto;
      return false;
    });
    ASSERT_TRUE(WaitUntilEq([&] { return endedAt.load(); }, qint64{10}));
  }
  EXPECT_EQ(ServerRuns(file.FileId()), 10);
  EXPECT_EQ(file.Mark(), 0) << "the mark was written after all";

  const auto resumed = Forwarder(file.Path(), PostgresServer::kOwner, nullptr, 10);
  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(file.FileId()); }, 30LL));
  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{30}));
  // The runs after the mark went again, and the server kept its own.
  const records::LineCounters counters = resumed->Counters();
  EXPECT_EQ(counters.offered, 30);
  EXPECT_EQ(counters.inserted, 20);
  EXPECT_EQ(counters.fileIdsTaken, 0);
  EXPECT_EQ(ServerItems(file.FileId()), 30);
}

TEST_F(LineTest, FileStartedAnewUnderARunningForwarderIsSentUnderItsOwnId) {
  // Started before the store made its file: it waits for it without a word.
  LogLines log;
  const auto forwarder = Forwarder(File("station/records.sqlite"), PostgresServer::kOwner, &log);
  QString oldId;
  {
    StationRecordsFile old(File("station"));
    ASSERT_TRUE(old.AddRuns(12, 1)) << old.Error().toStdString();
    oldId = old.FileId();
    ASSERT_TRUE(WaitUntilEq([&] { return ServerRuns(oldId); }, 12LL));
  }
  // Moved aside with its journal files as the store does with a damaged file (the forwarder still has the old
  // one open): the new file numbers its runs from 1 again under an
  // id of its own, for the same station, its runs made after the old file's.
  for (const char* part : {"", "-wal", "-shm"}) {
    const std::string from = m_dir.File(std::string("station/records.sqlite") + part);
    if (!std::filesystem::exists(from)) continue;
    ASSERT_EQ(std::rename(from.c_str(), m_dir.File(std::string("station/aside.sqlite") + part).c_str()), 0) << from;
  }
  StationRecordsFile anew(File("station"), 12);
  ASSERT_TRUE(anew.AddRuns(5, 1)) << anew.Error().toStdString();
  ASSERT_NE(anew.FileId(), oldId);

  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(anew.FileId()); }, 5LL));
  EXPECT_EQ(ServerRuns(oldId), 12);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE run_no <= 5"), 10);
  EXPECT_EQ(m_server.Number("SELECT count(DISTINCT station_id) FROM runs"), 1);
  EXPECT_TRUE(WaitUntilEq([&] { return anew.Mark(); }, qint64{5}));
  EXPECT_EQ(forwarder->Counters().inserted, 17);
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join('\n').toStdString();
}

TEST_F(LineTest, TwoForwardersOfOneFileRaceAndEachRunAndItemLandsOnce) {
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(60, 4)) << file.Error().toStdString();
  // Both begin before either has committed, so their batches meet on the server.
  const auto a = Forwarder(file.Path(), PostgresServer::kOwner, nullptr, 7);
  const auto b = Forwarder(file.Path(), PostgresServer::kOwner, nullptr, 7);

  EXPECT_TRUE(WaitUntilEq([&] { return a->Counters().inserted + b->Counters().inserted; }, qint64{60}));
  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{60}));
  EXPECT_EQ(ServerRuns(file.FileId()), 60);
  EXPECT_EQ(ServerItems(file.FileId()), 240);
  std::cout << "runs offered " << a->Counters().offered + b->Counters().offered << ", new on the server 60\n";
}

// The station's records folder copied as it is, both copies then going on beside each other.
void CopyFolder(const std::string& from, const std::string& to) {
  using std::filesystem::copy_options;
  std::filesystem::copy(from, to, copy_options::recursive | copy_options::overwrite_existing);
}

TEST_F(LineTest, CopiedStationSendsTheRunsItMakesUnderAnIdOfItsOwn) {
  QString carriedId;
  {
    StationRecordsFile original(File("original"));
    ASSERT_TRUE(original.AddRuns(12, 1)) << original.Error().toStdString();
    carriedId = original.FileId();
    // All twelve reached the server before the copy, and the mark the copy carries says six.
    const auto forwarder =
        Forwarder(original.Path(), PostgresServer::kOwner, nullptr, 6, [](qint64 upto) { return upto <= 6; });
    ASSERT_TRUE(WaitUntilEq([&] { return forwarder->Counters().offered; }, qint64{12}));
  }
  CopyFolder(m_dir.File("original"), m_dir.File("copy"));
  // Each makes runs of its own after the twelve: the copy's are not the original's.
  StationRecordsFile original(File("original"), 12);
  StationRecordsFile copy(File("copy"), 100);
  ASSERT_TRUE(original.AddRuns(8, 2) && copy.AddRuns(8, 3))
      << original.Error().toStdString() << copy.Error().toStdString();
  EXPECT_EQ(original.FileId(), carriedId);
  ASSERT_NE(copy.FileId(), carriedId);
  LogLines log;
  const auto a = Forwarder(original.Path(), PostgresServer::kOwner, &log, 5);
  const auto b = Forwarder(copy.Path(), PostgresServer::kOwner, &log, 5);

  // The original's 20 under the id they were made under, the copy's own 8 under its new id.
  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(carriedId); }, 20LL));
  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(copy.FileId()); }, 8LL));
  EXPECT_TRUE(WaitUntilEq([&] { return original.Mark(); }, qint64{20}));
  EXPECT_TRUE(WaitUntilEq([&] { return copy.Mark(); }, qint64{20}));
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs"), 28);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM run_digests"), 28);
  EXPECT_EQ(m_server.Number("SELECT min(run_no) FROM runs WHERE file_id = '" + copy.FileId().toStdString() + "'"), 13);
  EXPECT_EQ(ServerItems(carriedId), 12 + 16);
  EXPECT_EQ(ServerItems(copy.FileId()), 24);
  // The carried runs both offered again (7 to 12) were the original's, kept once and found the same.
  EXPECT_EQ(a->Counters().fileIdsTaken + b->Counters().fileIdsTaken, 0);
  EXPECT_EQ(a->Counters().inserted + b->Counters().inserted, 16);
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join('\n').toStdString();
}

// The ids on the server other than `known`, comma-separated.
std::string OtherIds(PostgresServer& server, const QString& known) {
  return server
      .Text("SELECT string_agg(DISTINCT file_id, ',') FROM runs WHERE file_id <> '" + known.toStdString() + "'")
      .value_or(server.Error());
}

// As the line's owner, and as a station's own role held to its own ids.
class RestoredFileTest : public LineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RestoredFileTest, RunsUnderNumbersTheLineHoldsGoUnderANewIdAndTheLineCountsThemAll) {
  const std::string user = GetParam();
  if (user != PostgresServer::kOwner) {
    ASSERT_TRUE(MakeStationRole(user));
  }
  {
    StationRecordsFile file(File("station"));
    ASSERT_TRUE(file.AddRuns(6, 1)) << file.Error().toStdString();
    const auto forwarder = Forwarder(file.Path(), user);
    ASSERT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{6}));
  }
  CopyFolder(m_dir.File("station"), m_dir.File("backup"));
  QString fileId;
  {
    StationRecordsFile file(File("station"), 6);
    ASSERT_TRUE(file.AddRuns(4, 1)) << file.Error().toStdString();
    fileId = file.FileId();
    const auto forwarder = Forwarder(file.Path(), user);
    ASSERT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{10}));
  }
  // The backup put back where it was made numbers its next runs 7 to 10 again, with other content; its mark says
  // less than the server has, so runs 4 to 6 go again as well, the same as the server's.
  std::filesystem::remove_all(m_dir.File("station"));
  CopyFolder(m_dir.File("backup"), m_dir.File("station"));
  StationRecordsFile restored(File("station"), 100);
  ASSERT_TRUE(restored.AddRuns(4, 1) && restored.SetMark(3)) << restored.Error().toStdString();
  ASSERT_EQ(restored.FileId(), fileId);
  LogLines log;
  const auto forwarder = Forwarder(restored.Path(), user, &log, 2);

  EXPECT_TRUE(WaitUntilEq([&] { return restored.Mark(); }, qint64{10}));
  // Every run the station counted is on the line once: 6 before the backup, 4 lost with it, 4 after.
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs"), 14);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM run_items"), 14);
  EXPECT_EQ(ServerRuns(fileId), 10);
  const std::string newId = OtherIds(m_server, fileId);
  EXPECT_EQ(m_server.Text("SELECT min(run_no) || '-' || max(run_no) FROM runs WHERE file_id = '" + newId + "'"),
            "7-10");
  const records::LineCounters counters = forwarder->Counters();
  EXPECT_EQ(counters.fileIdsTaken, 1);
  EXPECT_EQ(counters.inserted, 4);
  EXPECT_EQ(counters.offered, 7);
  const QStringList lines = log.Lines();
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains("already holds run 7 of the file id " + fileId) &&
              lines[0].contains("from 7 on go to the line under the new file id " + QString::fromStdString(newId)))
      << lines[0].toStdString();

  // The store opened again keeps the id, and the runs it makes follow under it without another word.
  StationRecordsFile reopened(File("station"), 200);
  EXPECT_EQ(reopened.FileId().toStdString(), newId);
  ASSERT_TRUE(reopened.AddRuns(3, 1)) << reopened.Error().toStdString();
  EXPECT_TRUE(WaitUntilEq([&] { return reopened.Mark(); }, qint64{13}));
  EXPECT_EQ(ServerRuns(QString::fromStdString(newId)), 7);
  EXPECT_EQ(forwarder->Counters().fileIdsTaken, 1);
  EXPECT_EQ(log.Lines().size(), 1) << log.Lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Users, RestoredFileTest, ::testing::Values(PostgresServer::kOwner, "station_07"));

// A cloned PC that kept its host name, machine id and folder: its file keeps the original's id, and both send
// runs under the same numbers at once. Whichever the line holds first keeps the id; the other takes a new one.
TEST_F(LineTest, ClonedStationSendingBesideTheOriginalUnderTheSameIdLosesNoRun) {
  StationRecordsFile original(File("original"));
  ASSERT_TRUE(original.AddRuns(12, 1)) << original.Error().toStdString();
  const QString id = original.FileId();
  {
    const auto forwarder = Forwarder(original.Path(), PostgresServer::kOwner);
    ASSERT_TRUE(WaitUntilEq([&] { return original.Mark(); }, qint64{12}));
  }
  CopyFolder(m_dir.File("original"), m_dir.File("clone"));
  StationRecordsFile clone(File("clone"), 100);
  ASSERT_TRUE(clone.Ready()) << clone.Error().toStdString();
  {
    // Where the clone's place is the original's, its store finds the original's newest id its own.
    records::test::Connection c(clone.Path());
    ASSERT_TRUE(QSqlQuery(c.db()).exec("UPDATE station SET file_id = '" + id + "'"));
  }
  LogLines log;
  const auto a = Forwarder(original.Path(), PostgresServer::kOwner, &log, 3);
  const auto b = Forwarder(clone.Path(), PostgresServer::kOwner, &log, 3);
  for (int run = 0; run < 8; ++run)
    ASSERT_TRUE(original.AddRuns(1, 2) && clone.AddRuns(1, 2))
        << original.Error().toStdString() << clone.Error().toStdString();

  EXPECT_TRUE(WaitUntilEq([&] { return original.Mark(); }, qint64{20}));
  EXPECT_TRUE(WaitUntilEq([&] { return clone.Mark(); }, qint64{20}));
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs"), 28);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM run_items"), 12 + 32);
  EXPECT_EQ(m_server.Number("SELECT count(DISTINCT file_id) FROM runs"), 2);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE start_utc_ms < 1700000100000 AND run_no > 12"), 8);
  EXPECT_EQ(a->Counters().fileIdsTaken + b->Counters().fileIdsTaken, 1);
  EXPECT_EQ(log.Lines().size(), 1) << log.Lines().join('\n').toStdString();
}

TEST_F(LineTest, RunWithoutAFileIdIsSaidNotLeftWaiting) {
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(3, 1)) << file.Error().toStdString();
  {
    records::test::Connection c(file.Path());
    ASSERT_TRUE(QSqlQuery(c.db()).exec("UPDATE station SET first_run_no = 2"));
  }
  LogLines log;
  const auto forwarder = Forwarder(file.Path(), PostgresServer::kOwner, &log);
  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) {
    return s.waiting == 3 && s.lastError.contains("run 1 of the station's records file has no file id");
  }));
  EXPECT_EQ(ServerRuns(file.FileId()), 0);
  // Said after the state shows it: tries after the first have said whatever it did.
  EXPECT_TRUE(WaitUntil([&] { return forwarder->Counters().failures; }, [](qint64 n) { return n >= 3; }));
  EXPECT_EQ(log.Lines().size(), 1) << log.Lines().join('\n').toStdString();
}

// A station's file the forwarder cannot read is said once, in one sentence: the part named once, the database's
// own words without Qt's driver text glued on.
TEST_F(LineTest, AStationFileThatCannotBeReadIsSaidInOneSentence) {
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(3, 1)) << file.Error().toStdString();
  {
    records::test::Connection c(file.Path());
    ASSERT_TRUE(QSqlQuery(c.db()).exec("DROP TABLE line_mark"));
  }
  LogLines log;
  const auto forwarder = Forwarder(file.Path(), PostgresServer::kOwner, &log);
  const QString said = QStringLiteral("[RECORDS] station's records file: reading the mark: no such table: line_mark");
  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [&](const auto& s) { return s.lastError == said; }));
  EXPECT_TRUE(WaitUntil([&] { return log.Lines(); },
                        [&](const QStringList& lines) { return lines.size() == 1 && lines[0].startsWith(said); }));
}

// A server that takes the connection and never says a word: the station's close does not wait for it.
TEST_F(LineTest, StopNeverWaitsOnASilentServer) {
  SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(3, 1)) << file.Error().toStdString();
  // Its connect time-out outlasts the test's every wait: a stop that waited on the server would fail it.
  records::LineForwarderOptions options;
  options.recordsFile = file.Path();
  options.conninfo = QStringLiteral("host=127.0.0.1 port=%1 dbname=line connect_timeout=600").arg(silent.Port());
  LogLines log;
  options.log = log.Sink();
  records::LineForwarder forwarder(std::move(options));
  QString error;
  ASSERT_TRUE(forwarder.Start(&error)) << error.toStdString();
  // The station's first words (TLS request or startup) arrive: it now waits for an answer that never comes.
  ASSERT_TRUE(silent.WaitForClientsWords(kWaitLimit)) << "the forwarder never spoke to the server";

  std::atomic<bool> stopped{false};
  std::thread closing([&] {
    forwarder.Stop();
    stopped = true;
  });
  EXPECT_TRUE(WaitUntilEq([&] { return stopped.load(); }, true));
  closing.join();
  // The station hung up on a server that had said nothing, and its close told nobody of an outage.
  EXPECT_TRUE(silent.WaitForClientToHangUp(kWaitLimit));
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join('\n').toStdString();
}

}  // namespace
}  // namespace qrv::test
