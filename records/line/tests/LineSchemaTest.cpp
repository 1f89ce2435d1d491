// The line's schema and a station user's rights: a station adds runs, only under its own file ids, never
// changes one, reads no more of other stations' runs than their keys, and without the right to create the
// schema it waits for the owner's.
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

#include <filesystem>
#include <memory>
#include <string>

#include "LineSchemaText.h"
#include "LineTestFixture.h"
#include "RecordsFixture.h"
#include "LineOpen.h"
#include "qrv_test/line_schema_owner.h"
#include "qrv_test/postgres_session.h"
#include "qrv_test/station_records_file.h"
#include "qrv_test/wait.h"
#include "records/LineConnInfo.h"
#include "records/LineSchema.h"

namespace qrv::test {
namespace {

constexpr const char* kStation = "qrv_station";

TEST_F(LineTest, StationUserWithoutCreateRightWaitsForTheOwnersSchemaThenOnlyAdds) {
  ASSERT_TRUE(m_server.Exec(std::string("CREATE ROLE ") + kStation + " LOGIN")) << m_server.Error();
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(10, 2)) << file.Error().toStdString();
  LogLines log;
  const auto forwarder = Forwarder(file.Path(), kStation, &log);

  ASSERT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) {
    return !s.connected && s.waiting == 10 && s.lastError.contains("owner creates it once");
  }));
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM pg_tables WHERE tablename IN ('runs', 'schema_version')"), 0);

  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(m_server, &error)) << error.toStdString();
  ASSERT_TRUE(m_server.Exec(StationGrants(kStation))) << m_server.Error();
  ASSERT_TRUE(m_server.Exec(GiveMachine(kStation, kFileMachine))) << m_server.Error();
  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(file.FileId()); }, 10LL));
  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) { return s.connected && s.waiting == 0; }));
  // The station may try between the owner's steps, and say a right it still lacks then: each cause once.
  EXPECT_TRUE(WaitUntil([&] { return log.Lines(); },
                        [](const QStringList& l) { return l.size() >= 2 && l.back().contains("takes runs again"); }));
  const QStringList lines = log.Lines();
  EXPECT_EQ(QStringList(lines).removeDuplicates(), 0) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains(kStation) && lines[0].contains("owner creates it once")) << lines[0].toStdString();

  // Nothing a station sends can change or remove what is there.
  const char* const refused[] = {
      "UPDATE runs SET lot = 'X'",
      "DELETE FROM run_items",
      "DELETE FROM runs",
      "TRUNCATE runs CASCADE",
      "INSERT INTO runs(file_id, run_no, lot) VALUES ('x', 1, 'X') ON CONFLICT (file_id, run_no) DO UPDATE SET lot = 'X'",
      "UPDATE schema_version SET version = 9",
      "DROP TABLE run_items",
      "ALTER TABLE runs ADD COLUMN x INTEGER",
      "UPDATE run_digests SET digest = 'x'",
      "DELETE FROM run_digests",
      // The machine names it may send under are the owner's to give.
      "INSERT INTO station_machines VALUES ('qrv_station', 'M2')",
      "UPDATE station_machines SET machine_name = 'M2'",
      "DELETE FROM station_machines",
      // Another station's runs are kept from it: no column but the keys.
      "SELECT * FROM runs",
      "SELECT lot FROM runs",
      "SELECT count(barcode) FROM runs",
      "SELECT message FROM runs WHERE file_id <> ''",
      "SELECT * FROM run_items",
      "SELECT item FROM run_items",
  };
  for (const char* statement : refused) {
    EXPECT_FALSE(m_server.Exec(statement, kStation)) << statement;
    EXPECT_TRUE(m_server.Error().find("permission denied") != std::string::npos ||
                m_server.Error().find("must be owner") != std::string::npos)
        << statement << ": " << m_server.Error();
  }
  EXPECT_EQ(ServerRuns(file.FileId()), 10);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE lot = 'LOT-1'"), 10);
  EXPECT_EQ(ServerItems(file.FileId()), 20);
  EXPECT_EQ(m_server.Number("SELECT count(run_no) FROM runs WHERE file_id = '" + file.FileId().toStdString() + "'",
                            kStation),
            10);
}

// Every statement a station's role may send that would put a row under another station's file id, or change who
// holds an id, as one station might try against another's next runs.
TEST_F(LineTest, NoStationAddsUnderAnotherStationsFileIdSoNoneStopsAnothersSending) {
  ASSERT_TRUE(MakeStationRole("station_07") && MakeStationRole("station_08"));
  StationRecordsFile eight(File("eight"));
  ASSERT_TRUE(eight.AddRuns(4, 1)) << eight.Error().toStdString();
  const std::string id = eight.FileId().toStdString();
  LogLines log;
  const auto forwarder = Forwarder(eight.Path(), "station_08", &log);
  ASSERT_TRUE(WaitUntilEq([&] { return eight.Mark(); }, qint64{4}));

  const std::string refused[] = {
      "INSERT INTO runs(file_id, run_no, lot) VALUES ('" + id + "', 5, 'X')",
      "INSERT INTO run_items(file_id, run_no, idx, item) VALUES ('" + id + "', 5, 0, 'X')",
      "INSERT INTO run_digests VALUES ('" + id + "', 5, 'x')",
      "INSERT INTO file_owners(file_id, owner_role) VALUES ('next', 'station_08')",
      "INSERT INTO file_owners(file_id) VALUES ('" + id + "')",
      "UPDATE file_owners SET owner_role = 'station_07'",
      "DELETE FROM file_owners",
      "TRUNCATE file_owners",
  };
  for (const std::string& statement : refused) {
    EXPECT_FALSE(m_server.Exec(statement, "station_07")) << statement;
    const std::string& why = m_server.Error();
    EXPECT_TRUE(why.find("row-level security") != std::string::npos ||
                why.find("permission denied") != std::string::npos || why.find("duplicate key") != std::string::npos)
        << statement << ": " << why;
  }
  EXPECT_EQ(m_server.Text("SELECT string_agg(owner_role, ',') FROM file_owners"), "station_08");

  ASSERT_TRUE(eight.AddRuns(4, 1)) << eight.Error().toStdString();
  EXPECT_TRUE(WaitUntilEq([&] { return eight.Mark(); }, qint64{8}));
  EXPECT_EQ(ServerRuns(eight.FileId()), 8);
  EXPECT_EQ(ServerItems(eight.FileId()), 8);
  EXPECT_EQ(forwarder->Counters().fileIdsTaken, 0);
  EXPECT_EQ(forwarder->Counters().failures, 0);
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join('\n').toStdString();
}

// Two stations on one line: each role reads its own claims of file ids and the digests of its own runs, and nothing of
// the other's (which files it sends under, and a check of a run it could guess); the line's owner reads them all.
TEST_F(LineTest, AStationReadsOnlyItsOwnClaimsAndDigests) {
  ASSERT_TRUE(MakeStationRole("station_07") && MakeStationRole("station_08"));
  StationRecordsFile seven(File("seven")), eight(File("eight"));
  ASSERT_TRUE(seven.AddRuns(3, 1) && eight.AddRuns(5, 1)) << seven.Error().toStdString() << eight.Error().toStdString();
  const auto sevenForwarder = Forwarder(seven.Path(), "station_07");
  const auto eightForwarder = Forwarder(eight.Path(), "station_08");
  ASSERT_TRUE(WaitUntilEq([&] { return seven.Mark(); }, qint64{3}));
  ASSERT_TRUE(WaitUntilEq([&] { return eight.Mark(); }, qint64{5}));
  struct Read {
    std::string role;
    std::string claims, digests;
  };
  const std::string seven_ = seven.FileId().toStdString(), eight_ = eight.FileId().toStdString();
  const Read reads[] = {
      {"station_07", seven_, seven_ + ":3"},
      {"station_08", eight_, eight_ + ":5"},
      {PostgresServer::kOwner, std::min(seven_, eight_) + "," + std::max(seven_, eight_),
       std::min(seven_ + ":3", eight_ + ":5") + "," + std::max(seven_ + ":3", eight_ + ":5")},
  };
  for (const Read& read : reads) {
    EXPECT_EQ(m_server.Text("SELECT COALESCE(string_agg(file_id, ',' ORDER BY file_id), '') FROM file_owners",
                            read.role),
              read.claims)
        << read.role << " " << m_server.Error();
    EXPECT_EQ(m_server.Text("SELECT COALESCE(string_agg(file_id || ':' || n, ',' ORDER BY file_id), '') FROM "
                            "(SELECT file_id, count(*) AS n FROM run_digests GROUP BY file_id) d",
                            read.role),
              read.digests)
        << read.role << " " << m_server.Error();
  }
}

// A station's role under a file id of its own, adding rows as another machine or as none: the line's figures
// of a machine hold its own station's runs only. A role reads only its own rows of the owner's table.
TEST_F(LineTest, NoStationAddsRunsUnderAMachineNameItWasNotGiven) {
  ASSERT_TRUE(MakeStationRole("station_07") && MakeStationRole("station_08"));
  ASSERT_TRUE(m_server.Exec(GiveMachine("station_08", "M8"))) << m_server.Error();
  StationRecordsFile seven(File("seven"));
  ASSERT_TRUE(seven.AddRuns(4, 1)) << seven.Error().toStdString();
  const auto forwarder = Forwarder(seven.Path(), "station_07");
  ASSERT_TRUE(WaitUntilEq([&] { return seven.Mark(); }, qint64{4}));
  ASSERT_TRUE(m_server.Exec("INSERT INTO file_owners(file_id) VALUES ('own')", "station_08")) << m_server.Error();

  struct Insert {
    const char* rows;
    bool added;
  };
  const Insert inserts[] = {
      {"('own', 1, 'M9', 0)", false},
      {"('own', 2, NULL, 0)", false},
      {"('own', 3, '', 0)", false},
      {"('own', 4, 'm8', 0)", false},
      {"('own', 5, 'M8', 0), ('own', 6, 'M9', 0)", false},
      {"('own', 7, 'M8', 0)", true},
  };
  for (const Insert& insert : inserts) {
    const std::string statement =
        std::string("INSERT INTO runs(file_id, run_no, machine_name, passed) VALUES ") + insert.rows;
    EXPECT_EQ(m_server.Exec(statement, "station_08"), insert.added) << statement << ": " << m_server.Error();
    if (!insert.added) {
      EXPECT_NE(m_server.Error().find("row-level security policy"), std::string::npos) << m_server.Error();
    }
  }
  EXPECT_EQ(m_server.Text("SELECT string_agg(machine_name || ':' || run_no, ',') FROM runs WHERE file_id = 'own'"),
            "M8:7");
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE machine_name = 'M1' AND file_id = '" +
                            seven.FileId().toStdString() + "'"),
            4);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE machine_name = 'M1'"), 4);
  EXPECT_EQ(m_server.Text("SELECT string_agg(machine_name, ',' ORDER BY machine_name) FROM station_machines",
                          "station_08"),
            "M1,M8");
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM station_machines WHERE role_name <> current_user", "station_08"), 0);
}

// A role given MACHINE_2 only, adding rows that a reader selecting MACHINE_1's station would count: another
// machine's name as the station id, MACHINE_1's own station id (known to it, claimed in vain), a lost run with no
// machine name. Neither the yield nor the runs without record of MACHINE_1 move, selected by its name or its id;
// the role's own runs and lost runs, under the station id it claimed first, still go in.
TEST_F(LineTest, NoStationAddsRowsThatAnotherMachinesFiguresWouldCount) {
  ASSERT_TRUE(MakeStationRole("station_01"));
  ASSERT_TRUE(m_server.Exec(GiveMachine("station_01", "MACHINE_1"))) << m_server.Error();
  ASSERT_TRUE(m_server.Exec("CREATE ROLE station_02 LOGIN") && m_server.Exec(StationGrants("station_02")) &&
              m_server.Exec(GiveMachine("station_02", "MACHINE_2")))
      << m_server.Error();
  StationRecordsFile one(File("one"));
  one.SetMachineName("MACHINE_1");
  ASSERT_TRUE(one.AddRuns(20, 1)) << one.Error().toStdString();
  const auto forwarder = Forwarder(one.Path(), "station_01");
  ASSERT_TRUE(WaitUntilEq([&] { return one.Mark(); }, qint64{20}));
  const QString oneId = one.StationId();
  ASSERT_EQ(Figures("MACHINE_1"), "16/20, 0 without record");
  ASSERT_EQ(Figures(oneId), "16/20, 0 without record");
  const std::string own = "'6f1c2a3e-8b4d-4e5f-9a0b-1c2d3e4f5a6b'";
  const std::string others = "'" + oneId.toStdString() + "'";
  ASSERT_TRUE(m_server.Exec("INSERT INTO file_owners(file_id) VALUES ('two'); INSERT INTO station_owners(station_id) "
                            "VALUES (" + own + "), (" + others + ") ON CONFLICT DO NOTHING",
                            "station_02"))
      << m_server.Error();
  EXPECT_EQ(m_server.Text("SELECT string_agg(station_id, ',') FROM station_owners", "station_02"),
            own.substr(1, own.size() - 2));

  struct Insert {
    std::string statement;
    bool added;
  };
  const auto runs = [](const std::string& first, const std::string& machine, const std::string& stationId) {
    return "INSERT INTO runs(file_id, run_no, machine_name, station_id, passed, stopped) SELECT 'two', n, " + machine +
           ", " + stationId + ", 0, 0 FROM generate_series(" + first + ", " + first + " + 49) n";
  };
  const auto lost = [](const std::string& first, const std::string& machine, const std::string& stationId) {
    return "INSERT INTO lost_runs(file_id, run_no, machine_name, station_id) SELECT 'two', n, " + machine + ", " +
           stationId + " FROM generate_series(" + first + ", " + first + " + 99) n";
  };
  const Insert inserts[] = {
      {runs("1", "'MACHINE_2'", "'MACHINE_1'"), false},
      {runs("1", "'MACHINE_2'", "'machine_1'"), false},
      {runs("1", "'MACHINE_2'", "''"), false},
      {runs("1", "'MACHINE_2'", others), false},
      {runs("1", "'MACHINE_2'", own), true},
      {runs("51", "'MACHINE_2'", "NULL"), true},
      {lost("1001", "NULL", "'MACHINE_1'"), false},
      {lost("1001", "NULL", own), false},
      {lost("1001", "NULL", "NULL"), false},
      {lost("1001", "'MACHINE_2'", "'MACHINE_1'"), false},
      {lost("1001", "'MACHINE_2'", others), false},
      {lost("1001", "'MACHINE_1'", own), false},
      {lost("1001", "'MACHINE_2'", own), true},
  };
  for (const Insert& insert : inserts) {
    EXPECT_EQ(m_server.Exec(insert.statement, "station_02"), insert.added)
        << insert.statement << ": " << m_server.Error();
    if (!insert.added) {
      EXPECT_NE(m_server.Error().find("row-level security policy"), std::string::npos) << m_server.Error();
    }
  }
  EXPECT_EQ(Figures("MACHINE_1"), "16/20, 0 without record");
  EXPECT_EQ(Figures(oneId), "16/20, 0 without record");
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE file_id = 'two'"), 100);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM lost_runs WHERE file_id = 'two' AND machine_name = 'MACHINE_2'"), 100);

  ASSERT_TRUE(one.AddRuns(5, 1)) << one.Error().toStdString();
  EXPECT_TRUE(WaitUntilEq([&] { return one.Mark(); }, qint64{25}));
  EXPECT_EQ(Figures("MACHINE_1"), "20/25, 0 without record");
  EXPECT_EQ(Figures(oneId), "20/25, 0 without record");
}

// A station's runs under a machine name its role was not given wait on the station, said once however often
// it tries, and go once the owner gives it; a role given none sends nothing.
TEST_F(LineTest, RunsUnderAMachineNameTheRoleWasNotGivenWaitAndAreSaidOnce) {
  ASSERT_TRUE(MakeStationRole("station_08"));
  ASSERT_TRUE(m_server.Exec("CREATE ROLE station_09 LOGIN") && m_server.Exec(StationGrants("station_09")))
      << m_server.Error();
  StationRecordsFile eight(File("eight"));
  ASSERT_TRUE(eight.AddRuns(3, 1)) << eight.Error().toStdString();
  eight.SetMachineName("MACHINE_7");
  ASSERT_TRUE(eight.AddRuns(4, 1)) << eight.Error().toStdString();
  StationRecordsFile nine(File("nine"));
  ASSERT_TRUE(nine.AddRuns(2, 1)) << nine.Error().toStdString();
  LogLines eightLog, nineLog;
  // A batch goes whole or not at all: the runs of the machine it holds make a batch of their own.
  const auto eightForwarder = Forwarder(eight.Path(), "station_08", &eightLog, 3);
  const auto nineForwarder = Forwarder(nine.Path(), "station_09", &nineLog);

  const auto refused = [](const char* says) {
    return [says](const records::LineState& s) { return s.refused && !s.connected && s.lastError.contains(says); };
  };
  EXPECT_TRUE(WaitUntil([&] { return eightForwarder->State(); },
                        refused("refuses runs of the machine name 'MACHINE_7' from its user station_08")));
  EXPECT_TRUE(WaitUntil([&] { return nineForwarder->State(); },
                        refused("refuses runs of the machine name 'M1' from its user station_09")));
  EXPECT_TRUE(WaitUntil([&] { return eightForwarder->Counters().failures; }, [](qint64 n) { return n >= 3; }));
  EXPECT_EQ(eight.Mark(), 3);
  EXPECT_EQ(ServerRuns(eight.FileId()), 3);
  EXPECT_EQ(ServerRuns(nine.FileId()), 0);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE machine_name = 'MACHINE_7'"), 0);
  const QStringList said = eightLog.Lines();
  ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
  EXPECT_TRUE(said[0].contains("station_machines") && said[0].contains("sent later")) << said[0].toStdString();

  ASSERT_TRUE(m_server.Exec(GiveMachine("station_08", "MACHINE_7"))) << m_server.Error();
  EXPECT_TRUE(WaitUntilEq([&] { return eight.Mark(); }, qint64{7}));
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE machine_name = 'MACHINE_7'"), 4);
  EXPECT_TRUE(WaitUntil([&] { return eightLog.Lines(); }, [](const QStringList& lines) {
    return lines.size() >= 2 && lines.back().contains("takes runs again");
  }));
  // A try refused just before the grant and asked why just after says the server's own reason: once, as any cause.
  EXPECT_EQ(QStringList(eightLog.Lines()).removeDuplicates(), 0) << eightLog.Lines().join('\n').toStdString();
  // A refusal is said after the state shows it: tries after the first have said whatever it did.
  EXPECT_TRUE(WaitUntil([&] { return nineForwarder->Counters().failures; }, [](qint64 n) { return n >= 3; }));
  EXPECT_EQ(nineLog.Lines().size(), 1) << nineLog.Lines().join('\n').toStdString();
}

// The line brought from version 3 to this one by its owner, who gave the machine name but has not run the grants
// again: the station's wait is said by each of its causes once however often it tries (the schema it waited for,
// then the right it lacks, shown as a refusal), and its end once the grants are run.
TEST_F(LineTest, EachNewCauseOfTheWaitIsSaidOnce) {
  std::string three;
  for (int version = 1; version <= 3; ++version) three += std::string(records::kLineSchemaSql[version - 1]) + ";\n";
  ASSERT_TRUE(m_server.Exec(three + "INSERT INTO schema_version VALUES (3)")) << m_server.Error();
  // The grants as they were at version 3: no table of a later version.
  QStringList grants = QString::fromStdString(StationGrants(kStation)).split(QLatin1Char('\n'));
  grants.removeIf([](const QString& line) {
    return line.contains("station_machines") || line.contains("lost_runs") || line.contains("run_identities") ||
           line.contains("station_owners") || line.contains("station_id_machines") || line.contains("unrecorded");
  });
  ASSERT_TRUE(m_server.Exec(std::string("CREATE ROLE ") + kStation + " LOGIN") &&
              m_server.Exec(grants.join(QLatin1Char('\n')).toStdString()))
      << m_server.Error();
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(6, 1)) << file.Error().toStdString();
  LogLines log;
  const auto forwarder = Forwarder(file.Path(), kStation, &log);
  // A cause is said, and three more tries fail after it.
  const auto saidThenTried = [&](qsizetype lines) {
    const auto said = WaitUntil([&] { return log.Lines(); }, [&](const QStringList& l) { return l.size() >= lines; });
    if (!said) return said;
    const qint64 failures = forwarder->Counters().failures;
    return WaitUntil([&] { return forwarder->Counters().failures; }, [&](qint64 n) { return n >= failures + 3; });
  };

  ASSERT_TRUE(saidThenTried(1));
  const records::LineState waiting = forwarder->State();
  EXPECT_TRUE(waiting.lastError.contains("schema version 3") && !waiting.refused) << ::testing::PrintToString(waiting);
  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(m_server, &error)) << error.toStdString();
  ASSERT_TRUE(m_server.Exec(GiveMachine(kStation, kFileMachine))) << m_server.Error();
  ASSERT_TRUE(saidThenTried(2));
  const records::LineState refused = forwarder->State();
  EXPECT_TRUE(refused.refused && !refused.connected && refused.lastError.contains("permission denied for table"))
      << ::testing::PrintToString(refused);
  EXPECT_EQ(ServerRuns(file.FileId()), 0);

  ASSERT_TRUE(m_server.Exec(StationGrants(kStation))) << m_server.Error();
  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{6}));
  EXPECT_TRUE(WaitUntil([&] { return log.Lines(); }, [](const QStringList& l) { return l.size() >= 3; }));
  const QStringList lines = log.Lines();
  ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains("schema version 3")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("permission denied for table") && lines[1].contains("still wait"))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[2].contains("takes runs again")) << lines[2].toStdString();
  EXPECT_FALSE(forwarder->State().refused);
}

// Lost runs of a damaged file none of whose runs still read carry no machine name, which the line refuses: they
// wait, said as refused, until the station counts its next run, and go with it under that run's machine.
TEST_F(LineTest, LostRunsWithoutAMachineNameGoUnderTheNextRunsMachine) {
  ASSERT_TRUE(MakeStationRole(kStation));
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(2, 1)) << file.Error().toStdString();
  {
    records::test::Connection c(file.Path());
    QSqlQuery query(c.db());
    ASSERT_TRUE(query.exec("INSERT INTO lost_runs(run_no, file_id, damaged_file, found_utc_ms) SELECT column1, '" +
                           file.FileId() + "', 'records-corrupt.sqlite', 0 FROM (VALUES (3), (4), (5))"))
        << query.lastError().text().toStdString();
    ASSERT_TRUE(query.exec("UPDATE sqlite_sequence SET seq = 5 WHERE name = 'runs'"))
        << query.lastError().text().toStdString();
  }
  LogLines log;
  const auto forwarder = Forwarder(file.Path(), kStation, &log);
  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const records::LineState& s) {
    return s.refused && s.lastError.contains("machine name none");
  }));
  EXPECT_EQ(file.Mark(), 0);

  ASSERT_TRUE(file.AddRuns(1, 1)) << file.Error().toStdString();
  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{6}));
  EXPECT_EQ(ServerRuns(file.FileId()), 3);
  EXPECT_EQ(m_server.Text("SELECT string_agg(run_no || ':' || machine_name, ',' ORDER BY run_no) FROM lost_runs"),
            "3:M1,4:M1,5:M1");
  // The recovery is said after the mark is written, and after every line of the outage.
  ASSERT_TRUE(WaitUntil([&] { return log.Lines(); },
                        [](const QStringList& l) { return !l.isEmpty() && l.back().contains("takes runs again"); }));
  EXPECT_EQ(log.Lines().size(), 2) << log.Lines().join('\n').toStdString();
}

// An id no user holds yet (one of runs sent before the line held ids, which any station reads among the keys)
// taken by another station with a run under it: the station's runs go on under an id of its own.
TEST_F(LineTest, FileIdAnotherStationTookFirstIsLeftForANewOne) {
  ASSERT_TRUE(MakeStationRole("station_07") && MakeStationRole("station_08"));
  StationRecordsFile eight(File("eight"));
  ASSERT_TRUE(eight.AddRuns(5, 2)) << eight.Error().toStdString();
  const std::string taken = eight.FileId().toStdString();
  ASSERT_TRUE(m_server.Exec("INSERT INTO file_owners(file_id) VALUES ('" + taken + "'); INSERT INTO runs(file_id, "
                            "run_no, lot, machine_name) VALUES ('" + taken + "', 1, 'X', 'M1')",
                            "station_07"))
      << m_server.Error();
  LogLines log;
  const auto forwarder = Forwarder(eight.Path(), "station_08", &log);

  EXPECT_TRUE(WaitUntilEq([&] { return eight.Mark(); }, qint64{5}));
  const std::string own = "(SELECT file_id FROM file_owners WHERE owner_role = 'station_08')";
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE file_id = " + own), 5);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM run_items WHERE file_id = " + own), 10);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE file_id = '" + taken + "'"), 1);
  EXPECT_EQ(forwarder->Counters().fileIdsTaken, 1);
  const QStringList lines = log.Lines();
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains("another database user's") && lines[0].contains("from 1 on"))
      << lines[0].toStdString();
}

// A station id another role claimed first (a role that knew the id, and sent under it): the station's runs wait,
// said once as a refusal that names the id and the user, and go at the first try after the line's owner gave the id
// to the station's role. What the other role sent under the id is set apart from it: the id's figures are the
// station's alone, and those rows count under the machine name they came with.
TEST_F(LineTest, RunsUnderAStationIdAnotherRoleHoldsWaitUntilTheOwnerGivesIt) {
  ASSERT_TRUE(MakeStationRole("station_07") && MakeStationRole("station_08"));
  ASSERT_TRUE(m_server.Exec(GiveMachine("station_07", "MACHINE_7"))) << m_server.Error();
  StationRecordsFile eight(File("eight"));
  ASSERT_TRUE(eight.AddRuns(5, 2)) << eight.Error().toStdString();
  const QString id = eight.StationId();
  // The role that took the id sends failing runs and a lost run under it, as its own machine.
  const std::string taken = "'" + id.toStdString() + "'";
  ASSERT_TRUE(m_server.Exec("INSERT INTO station_owners(station_id) VALUES (" + taken + "); INSERT INTO "
                            "file_owners(file_id) VALUES ('seven'); INSERT INTO runs(file_id, run_no, machine_name, "
                            "station_id, passed, stopped) SELECT 'seven', n, 'MACHINE_7', " + taken + ", 0, 0 FROM "
                            "generate_series(1, 20) n; INSERT INTO lost_runs(file_id, run_no, machine_name, station_id) "
                            "VALUES ('seven', 21, 'MACHINE_7', " + taken + ")",
                            "station_07"))
      << m_server.Error();
  LogLines log;
  const auto forwarder = Forwarder(eight.Path(), "station_08", &log);

  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [&](const records::LineState& s) {
    return s.refused && !s.connected && s.lastError.contains("holds the station id " + id) &&
           s.lastError.contains("from its user station_08");
  }));
  EXPECT_TRUE(WaitUntil([&] { return forwarder->Counters().failures; }, [](qint64 n) { return n >= 3; }));
  EXPECT_EQ(eight.Mark(), 0);
  EXPECT_EQ(ServerRuns(eight.FileId()), 0);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM station_owners", "station_08"), 0);
  const QStringList said = log.Lines();
  ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
  EXPECT_TRUE(said[0].contains("station_owners") && said[0].contains("sent later")) << said[0].toStdString();

  ASSERT_TRUE(m_server.Exec(GiveStationId("station_08", id))) << m_server.Error();
  EXPECT_TRUE(WaitUntilEq([&] { return eight.Mark(); }, qint64{5}));
  EXPECT_EQ(ServerRuns(eight.FileId()), 5);
  // The id reads the station's runs alone; what the other role sent stays its machine's.
  EXPECT_EQ(Figures(id), "4/5, 0 without record");
  EXPECT_EQ(Figures(QStringLiteral("MACHINE_7")), "0/20, 1 without record");
  EXPECT_EQ(Figures(QStringLiteral("M1")), "4/5, 0 without record");
  EXPECT_TRUE(WaitUntil([&] { return log.Lines(); }, [](const QStringList& lines) {
    return lines.size() == 2 && lines.back().contains("takes runs again");
  }));
}

// A station whose runs are on the line under one role, moved to another (its machine name given to the other): by the
// README's move of the station, or by giving the name and then, once the station says that its id is another role's,
// the id. Either way the station sends on, and its id and its machine name read every run it made.
class MovedToAnotherRoleTest : public LineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MovedToAnotherRoleTest, StationKeepsItsHistory) {
  const bool readmesMove = GetParam();
  ASSERT_TRUE(MakeStationRole("station_d") && MakeStationRole("station_c"));
  ASSERT_TRUE(m_server.Exec(GiveMachine("station_d", "MACHINE_D"))) << m_server.Error();
  StationRecordsFile file(File("d"));
  file.SetMachineName(QStringLiteral("MACHINE_D"));
  ASSERT_TRUE(file.AddRuns(32, 1)) << file.Error().toStdString();
  {
    const auto forwarder = Forwarder(file.Path(), "station_d");
    ASSERT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{32}));
  }
  const QString id = file.StationId();
  ASSERT_TRUE(file.AddRuns(8, 1)) << file.Error().toStdString();
  LogLines log;
  if (readmesMove) {
    ASSERT_TRUE(m_server.Exec(MoveStation("station_d", "station_c", "MACHINE_D"))) << m_server.Error();
  } else {
    ASSERT_TRUE(m_server.Exec("DELETE FROM station_machines WHERE machine_name = 'MACHINE_D'; " +
                              GiveMachine("station_c", "MACHINE_D")))
        << m_server.Error();
  }
  const auto forwarder = Forwarder(file.Path(), "station_c", &log);
  if (!readmesMove) {
    EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [&](const records::LineState& s) {
      return s.refused && s.lastError.contains("holds the station id " + id);
    }));
    ASSERT_TRUE(m_server.Exec(GiveStationId("station_c", id))) << m_server.Error();
  }

  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{40}));
  // Runs 5, 10, ... 40 fail.
  EXPECT_EQ(Figures(id), "32/40, 0 without record");
  EXPECT_EQ(Figures(QStringLiteral("MACHINE_D")), "32/40, 0 without record");
  if (readmesMove) {
    EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join('\n').toStdString();
    EXPECT_EQ(ServerRuns(file.FileId()), 40);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, MovedToAnotherRoleTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "TheReadmesMove" : "MachineGivenThenTheIdGivenOver");
});

// A station folder closed and copied to another PC, whose role and machine name are its own: the copy sends under a
// station id of its own from its first run there, neither station is refused, and each id reads its station alone.
TEST_F(LineTest, TwoStationsFromOneCopiedFolderEachSendUnderTheirOwnId) {
  ASSERT_TRUE(MakeStationRole("station_b") && MakeStationRole("station_c"));
  ASSERT_TRUE(m_server.Exec(GiveMachine("station_b", "MACHINE_2") + "; " + GiveMachine("station_c", "MACHINE_15")))
      << m_server.Error();
  QString originalId;
  {
    StationRecordsFile original(File("a"));
    original.SetMachineName(QStringLiteral("MACHINE_2"));
    ASSERT_TRUE(original.AddRuns(10, 1)) << original.Error().toStdString();
    originalId = original.StationId();
    const auto forwarder = Forwarder(original.Path(), "station_b");
    ASSERT_TRUE(WaitUntilEq([&] { return original.Mark(); }, qint64{10}));
  }
  std::filesystem::copy(File("a").toStdString(), File("b").toStdString(), std::filesystem::copy_options::recursive);
  StationRecordsFile copy(File("b"), 10);
  copy.SetMachineName(QStringLiteral("MACHINE_15"));
  ASSERT_TRUE(copy.AddRuns(6, 1)) << copy.Error().toStdString();
  StationRecordsFile original(File("a"), 16);
  original.SetMachineName(QStringLiteral("MACHINE_2"));
  ASSERT_TRUE(original.AddRuns(4, 1)) << original.Error().toStdString();
  ASSERT_NE(copy.StationId(), originalId);
  ASSERT_EQ(original.StationId(), originalId);
  LogLines copyLog, originalLog;
  const auto copyForwarder = Forwarder(copy.Path(), "station_c", &copyLog);
  const auto originalForwarder = Forwarder(original.Path(), "station_b", &originalLog);

  EXPECT_TRUE(WaitUntilEq([&] { return copy.Mark(); }, qint64{16}));
  EXPECT_TRUE(WaitUntilEq([&] { return original.Mark(); }, qint64{14}));
  EXPECT_TRUE(copyLog.Lines().isEmpty()) << copyLog.Lines().join('\n').toStdString();
  EXPECT_TRUE(originalLog.Lines().isEmpty()) << originalLog.Lines().join('\n').toStdString();
  // Runs 5, 10, 15 and 20 fail; the copy's are 11 to 16.
  EXPECT_EQ(Figures(originalId), "11/14, 0 without record");
  EXPECT_EQ(Figures(QStringLiteral("MACHINE_2")), "11/14, 0 without record");
  EXPECT_EQ(Figures(copy.StationId()), "5/6, 0 without record");
  EXPECT_EQ(Figures(QStringLiteral("MACHINE_15")), "5/6, 0 without record");
}

// A station run before the line's server existed, closed and its folder copied, each under a machine name and a role
// of its own. The copy's file starts with the original's runs, none of them on the line: they are the original's to
// send, and the copy sends its own alone, under a station id of its own, whichever of the two sends first.
class CopyBeforeTheLineTest : public LineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CopyBeforeTheLineTest, EachStationSendsItsOwnRunsOnceUnderItsOwnId) {
  const bool copyWaitsFirst = GetParam();
  ASSERT_TRUE(MakeStationRole("station_b") && MakeStationRole("station_c"));
  ASSERT_TRUE(m_server.Exec(GiveMachine("station_b", "MACHINE_2") + "; " + GiveMachine("station_c", "MACHINE_15")))
      << m_server.Error();
  QString originalId;
  {
    StationRecordsFile original(File("a"));
    original.SetMachineName(QStringLiteral("MACHINE_2"));
    ASSERT_TRUE(original.AddRuns(10, 1)) << original.Error().toStdString();
    ASSERT_TRUE(original.AddUnrecorded({1600000000000})) << original.Error().toStdString();
    originalId = original.StationId();
  }
  std::filesystem::copy(File("a").toStdString(), File("b").toStdString(), std::filesystem::copy_options::recursive);
  StationRecordsFile copy(File("b"), 10);
  copy.SetMachineName(QStringLiteral("MACHINE_15"));
  StationRecordsFile original(File("a"), 16);
  original.SetMachineName(QStringLiteral("MACHINE_2"));
  LogLines copyLog, originalLog;
  std::unique_ptr<records::LineForwarder> copyForwarder, originalForwarder;
  if (copyWaitsFirst) {
    // Before its first run the copy cannot tell whose the ten are: they wait, and the original sends them meanwhile.
    copyForwarder = Forwarder(copy.Path(), "station_c", &copyLog);
    EXPECT_TRUE(WaitUntil([&] { return copyLog.Lines(); }, [](const QStringList& lines) {
      return lines.size() == 1 && lines[0].contains("from 1 on") && lines[0].contains("after this station's first run");
    }));
    EXPECT_TRUE(WaitUntil([&] { return copyForwarder->State(); },
                          [](const records::LineState& s) { return s.connected && s.waiting == 10; }));
    originalForwarder = Forwarder(original.Path(), "station_b", &originalLog);
    EXPECT_TRUE(WaitUntilEq([&] { return original.Mark(); }, qint64{10}));
    EXPECT_EQ(copy.Mark(), 0);
    ASSERT_TRUE(copy.AddRuns(6, 1)) << copy.Error().toStdString();
  } else {
    ASSERT_TRUE(copy.AddRuns(6, 1)) << copy.Error().toStdString();
    copyForwarder = Forwarder(copy.Path(), "station_c", &copyLog);
    EXPECT_TRUE(WaitUntilEq([&] { return copy.Mark(); }, qint64{16}));
    originalForwarder = Forwarder(original.Path(), "station_b", &originalLog);
  }
  ASSERT_TRUE(original.AddRuns(4, 1)) << original.Error().toStdString();

  EXPECT_TRUE(WaitUntilEq([&] { return copy.Mark(); }, qint64{16}));
  EXPECT_TRUE(WaitUntilEq([&] { return original.Mark(); }, qint64{14}));
  EXPECT_NE(copy.StationId(), originalId);
  // The original's run without record too: the line has it from the original alone.
  EXPECT_TRUE(WaitUntilEq([&] { return copyForwarder->Counters().passedOver; }, qint64{11}));
  EXPECT_TRUE(WaitUntilEq([&] { return originalForwarder->Counters().unrecordedOffered; }, qint64{1}));
  EXPECT_EQ(m_server.Text("SELECT machine_name || ' ' || station_id FROM unrecorded"),
            "MACHINE_2 " + originalId.toStdString());
  EXPECT_EQ(copyForwarder->Counters().fileIdsTaken + originalForwarder->Counters().fileIdsTaken, 0);
  const QStringList said = copyLog.Lines();
  EXPECT_EQ(said.filter("runs 1 to 10").filter(originalId).size(), 1) << said.join('\n').toStdString();
  EXPECT_EQ(said.filter("1 runs without record").size(), 1) << said.join('\n').toStdString();
  EXPECT_TRUE(originalLog.Lines().isEmpty()) << originalLog.Lines().join('\n').toStdString();
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs"), 20);
  // Runs 5, 10, 15 and 20 fail; the copy's are 11 to 16.
  EXPECT_EQ(Figures(originalId), "11/14, 1 without record");
  EXPECT_EQ(Figures(QStringLiteral("MACHINE_2")), "11/14, 1 without record");
  EXPECT_EQ(Figures(copy.StationId()), "5/6, 0 without record");
  EXPECT_EQ(Figures(QStringLiteral("MACHINE_15")), "5/6, 0 without record");
}

INSTANTIATE_TEST_SUITE_P(Orders, CopyBeforeTheLineTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "CopyWaitsFromBeforeItsFirstRun" : "CopyRunsFirst");
});

// The same station moved to another PC before its runs reached the line: under its own machine name and role it
// keeps its station id, and sends what it made before the move once its first run there says it is that station.
TEST_F(LineTest, StationMovedBeforeItsRunsReachedTheLineSendsThemAfterItsFirstRunThere) {
  ASSERT_TRUE(MakeStationRole("station_b"));
  ASSERT_TRUE(m_server.Exec(GiveMachine("station_b", "MACHINE_2"))) << m_server.Error();
  {
    StationRecordsFile before(File("a"));
    before.SetMachineName(QStringLiteral("MACHINE_2"));
    ASSERT_TRUE(before.AddRuns(10, 1)) << before.Error().toStdString();
  }
  std::filesystem::rename(File("a").toStdString(), File("b").toStdString());
  StationRecordsFile moved(File("b"), 10);
  moved.SetMachineName(QStringLiteral("MACHINE_2"));
  LogLines log;
  const auto forwarder = Forwarder(moved.Path(), "station_b", &log);
  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); },
                        [](const records::LineState& s) { return s.connected && s.waiting == 10; }));
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs"), 0);

  ASSERT_TRUE(moved.AddRuns(2, 1)) << moved.Error().toStdString();
  EXPECT_TRUE(WaitUntilEq([&] { return moved.Mark(); }, qint64{12}));
  EXPECT_EQ(forwarder->Counters().passedOver, 0);
  EXPECT_EQ(Figures(moved.StationId()), "10/12, 0 without record");
  const QStringList said = log.Lines();
  ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
  EXPECT_TRUE(said[0].contains("from 1 on")) << said[0].toStdString();
}

// What a reader of the line is told of station ids with runs of more than one machine name: "id: A, B; ...".
std::string SharedIds(const std::string& conninfo) {
  return AskLine(conninfo, [](const records::Query& query) {
    const auto shared = query.SharedStationIds({});
    if (!shared) return "<" + query.Error().toStdString() + ">";
    std::string said;
    for (const records::SharedStationId& id : *shared)
      said += id.stationId.toStdString() + ": " + id.machineNames.join(", ").toStdString() + "; ";
    return said;
  });
}

// A PC cloned with a station's folder and its LINE_DB, started once under the original's machine name, then given its
// own (which the owner gave the role too): it keeps the original's station id and its runs merge with the original's.
// Both stations and the line's readers say so; once the clone's records are moved aside and the owner has set its
// runs apart as the README says, the id reads the original's runs alone and nothing is said.
TEST_F(LineTest, CloneStartedUnderTheOriginalsNameIsSaidUntilItsRunsArePartedFromTheStations) {
  ASSERT_TRUE(MakeStationRole("station_b"));
  ASSERT_TRUE(m_server.Exec(GiveMachine("station_b", "MACHINE_2") + "; " + GiveMachine("station_b", "MACHINE_2B")))
      << m_server.Error();
  StationRecordsFile original(File("a"));
  original.SetMachineName(QStringLiteral("MACHINE_2"));
  ASSERT_TRUE(original.AddRuns(10, 1)) << original.Error().toStdString();
  const QString id = original.StationId();
  LogLines originalLog;
  const auto originalForwarder = Forwarder(original.Path(), "station_b", &originalLog);
  ASSERT_TRUE(WaitUntilEq([&] { return original.Mark(); }, qint64{10}));
  std::filesystem::copy(File("a").toStdString(), File("b").toStdString(), std::filesystem::copy_options::recursive);
  const std::string said = id.toStdString() + ": 'MACHINE_2', 'MACHINE_2B'";
  {
    StationRecordsFile clone(File("b"), 100);
    clone.SetMachineName(QStringLiteral("MACHINE_2"));
    ASSERT_TRUE(clone.AddRuns(1, 1)) << clone.Error().toStdString();
    clone.SetMachineName(QStringLiteral("MACHINE_2B"));
    ASSERT_TRUE(clone.AddRuns(3, 1)) << clone.Error().toStdString();
    ASSERT_EQ(clone.StationId(), id);
    LogLines cloneLog;
    const auto cloneForwarder = Forwarder(clone.Path(), "station_b", &cloneLog);
    EXPECT_TRUE(WaitUntilEq([&] { return clone.Mark(); }, qint64{14}));
    EXPECT_TRUE(WaitUntil([&] { return cloneForwarder->State(); },
                          [&](const records::LineState& s) { return s.notice.contains(QString::fromStdString(said)); }));
    ASSERT_TRUE(original.AddRuns(1, 1)) << original.Error().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return originalForwarder->State(); },
                          [&](const records::LineState& s) { return s.notice.contains(QString::fromStdString(said)); }));
    for (const LogLines* log : {&cloneLog, &originalLog}) {
      const QStringList lines = log->Lines();
      EXPECT_EQ(lines.filter("more than one machine name").size(), 1) << lines.join('\n').toStdString();
      EXPECT_EQ(lines.filter(QString::fromStdString(said)).size(), 1) << lines.join('\n').toStdString();
    }
    EXPECT_EQ(SharedIds(m_server.ConnInfo()), id.toStdString() + ": MACHINE_2, MACHINE_2B; ");
    EXPECT_EQ(Figures(id), "13/15, 0 without record");
  }
  // The clone's records aside, its next start takes a station id of its own; the owner sets its runs apart.
  std::filesystem::rename(File("b").toStdString(), File("b-aside").toStdString());
  StationRecordsFile parted(File("b"), 200);
  parted.SetMachineName(QStringLiteral("MACHINE_2B"));
  ASSERT_TRUE(parted.AddRuns(1, 1)) << parted.Error().toStdString();
  EXPECT_NE(parted.StationId(), id);
  const auto partedForwarder = Forwarder(parted.Path(), "station_b");
  EXPECT_TRUE(WaitUntilEq([&] { return parted.Mark(); }, qint64{1}));
  ASSERT_TRUE(m_server.Exec(PartClone(id, "MACHINE_2B"))) << m_server.Error();

  ASSERT_TRUE(original.AddRuns(1, 1)) << original.Error().toStdString();
  EXPECT_TRUE(WaitUntil([&] { return originalForwarder->State(); },
                        [](const records::LineState& s) { return s.connected && s.notice.isEmpty(); }));
  EXPECT_EQ(SharedIds(m_server.ConnInfo()), "");
  // Runs 5 and 10 of the original fail; the clone's four count under their machine names alone.
  EXPECT_EQ(Figures(id), "10/12, 0 without record");
  EXPECT_EQ(Figures(QStringLiteral("MACHINE_2B")), "4/4, 0 without record");
  EXPECT_EQ(Figures(parted.StationId()), "1/1, 0 without record");
}

// A clone that kept the station's id also sends its runs without record under it: the owner's step that parts the
// clone's runs from the station's takes those along, so the id counts none of them as the station's.
TEST_F(LineTest, PartingACloneTakesItsRunsWithoutRecordFromTheStationsId) {
  ASSERT_TRUE(MakeStationRole("station_b"));
  ASSERT_TRUE(m_server.Exec(GiveMachine("station_b", "MACHINE_2") + "; " + GiveMachine("station_b", "MACHINE_2B")))
      << m_server.Error();
  StationRecordsFile original(File("a"));
  original.SetMachineName(QStringLiteral("MACHINE_2"));
  ASSERT_TRUE(original.AddRuns(3, 1)) << original.Error().toStdString();
  const QString id = original.StationId();
  {
    const auto originalForwarder = Forwarder(original.Path(), "station_b");
    ASSERT_TRUE(WaitUntilEq([&] { return original.Mark(); }, qint64{3}));
  }
  std::filesystem::copy(File("a").toStdString(), File("b").toStdString(), std::filesystem::copy_options::recursive);
  {
    StationRecordsFile clone(File("b"), 100);
    clone.SetMachineName(QStringLiteral("MACHINE_2"));
    ASSERT_TRUE(clone.AddRuns(1, 1)) << clone.Error().toStdString();
    clone.SetMachineName(QStringLiteral("MACHINE_2B"));
    ASSERT_TRUE(clone.AddRuns(2, 1)) << clone.Error().toStdString();
    ASSERT_TRUE(clone.AddUnrecorded({1600000000000, 1600000001000})) << clone.Error().toStdString();
    ASSERT_EQ(clone.StationId(), id);
    const auto cloneForwarder = Forwarder(clone.Path(), "station_b");
    EXPECT_TRUE(WaitUntilEq([&] { return clone.Mark(); }, qint64{6}));
    EXPECT_TRUE(WaitUntilEq([&] { return cloneForwarder->Counters().unrecordedOffered; }, qint64{2}));
  }
  EXPECT_EQ(Figures(id), "6/6, 2 without record");
  ASSERT_TRUE(m_server.Exec(PartClone(id, "MACHINE_2B"))) << m_server.Error();
  EXPECT_EQ(Figures(id), "3/3, 0 without record");
  EXPECT_EQ(Figures(QStringLiteral("MACHINE_2B")), "2/2, 2 without record");
}

// The runs a station counted and could not record reach the line beside the runs it lost with a damaged file, each
// once however often they are offered, and the line's readers count them as the station's file does; a row whose run
// the line holds after all is no gap.
TEST_F(LineTest, RunsWithoutRecordReachTheLineOnceAndItsReadersSayThem) {
  ASSERT_TRUE(MakeStationRole("station_07"));
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(5, 1)) << file.Error().toStdString();
  ASSERT_TRUE(file.AddUnrecorded({1600000000000, 1600000001000})) << file.Error().toStdString();
  ASSERT_TRUE(file.AddRuns(2, 1)) << file.Error().toStdString();
  const std::string fileGap = Gap(records::Query(records::test::Connection(file.Path()).db()));
  ASSERT_EQ(fileGap, "B:2 ");
  {
    const auto forwarder = Forwarder(file.Path(), "station_07");
    EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{7}));
    EXPECT_TRUE(WaitUntilEq([&] { return forwarder->Counters().unrecordedOffered; }, qint64{2}));
  }
  EXPECT_EQ(LineGap(m_server.ConnInfo()), fileGap);
  // Run 5 fails.
  EXPECT_EQ(Figures(QStringLiteral("M1")), "6/7, 2 without record");
  EXPECT_EQ(Figures(file.StationId()), "6/7, 2 without record");

  // Offered again after a restart (a mark a power cut lost): still two.
  ASSERT_TRUE(file.SetUnrecordedMark(0));
  ASSERT_TRUE(file.AddRuns(1, 1)) << file.Error().toStdString();
  const auto forwarder = Forwarder(file.Path(), "station_07");
  EXPECT_TRUE(WaitUntilEq([&] { return forwarder->Counters().unrecordedOffered; }, qint64{2}));
  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{8}));
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM unrecorded"), 2);
  // A row of a run the line holds: the run is counted, the row is not.
  ASSERT_TRUE(m_server.Exec("INSERT INTO unrecorded SELECT machine_name, site, start_utc_ms, site_letter, lot, "
                            "station_id, file_id FROM runs WHERE run_no = 1"))
      << m_server.Error();
  EXPECT_EQ(Figures(QStringLiteral("M1")), "7/8, 2 without record");
}

// A line of version 7, before station ids were held to their users, on which two roles sent under one station id
// (the second knew the first's), and each under one of its own: the upgrade gives each id to the role whose file
// under it was claimed first, and from then on the second role adds nothing under the first's id while both go on
// under their own.
TEST_F(LineTest, StationIdsOnTheLineBeforeTheUpgradeGoToTheRoleThatSentUnderThemFirst) {
  ASSERT_TRUE(MakeStationRole("station_07") && MakeStationRole("station_08"));
  const std::string first = "'11111111-1111-4111-8111-111111111111'";
  const std::string second = "'22222222-2222-4222-8222-222222222222'";
  ASSERT_TRUE(m_server.Exec(
      "DROP TABLE station_owners CASCADE; UPDATE schema_version SET version = 7; INSERT INTO file_owners VALUES ('seven', 'station_07', now() - interval '2 days'), "
      "('eight', 'station_08', now() - interval '1 day'); "
      "INSERT INTO runs(file_id, run_no, machine_name, station_id) VALUES ('seven', 1, 'M1', " + first + "), "
      "('eight', 1, 'M1', " + first + "), ('eight', 2, 'M1', " + second + "), ('eight', 3, 'M1', 'M2'); "
      "INSERT INTO lost_runs(file_id, run_no, machine_name, station_id) VALUES ('eight', 9, 'M1', " + first + ")"))
      << m_server.Error();
  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(m_server, &error)) << error.toStdString();
  ASSERT_TRUE(m_server.Exec(StationGrants("station_07") + ";\n" + StationGrants("station_08"))) << m_server.Error();

  EXPECT_EQ(m_server.Number("SELECT version FROM schema_version"), records::kLineSchemaVersion);
  EXPECT_EQ(m_server.Text("SELECT string_agg(owner_role || ':' || station_id, ',' ORDER BY station_id) "
                          "FROM station_owners"),
            "station_07:" + first.substr(1, first.size() - 2) + ",station_08:" + second.substr(1, second.size() - 2));
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM station_owners", "station_08"), 1);
  struct Insert {
    std::string role, statement;
    bool added;
  };
  const auto run = [](const char* file, const std::string& stationId) {
    return "INSERT INTO runs(file_id, run_no, machine_name, station_id) VALUES ('" + std::string(file) + "', 100, "
           "'M1', " + stationId + ")";
  };
  const Insert inserts[] = {
      {"station_08", run("eight", first), false},
      {"station_08", "INSERT INTO lost_runs(file_id, run_no, machine_name, station_id) VALUES ('eight', 101, 'M1', " +
                         first + ")", false},
      {"station_08", run("eight", second), true},
      {"station_07", run("seven", first), true},
      {"station_07", run("seven", second), false},
  };
  for (const Insert& insert : inserts) {
    EXPECT_EQ(m_server.Exec(insert.statement, insert.role), insert.added)
        << insert.role << ": " << insert.statement << ": " << m_server.Error();
  }
}

// A server of the version before, with runs, brought to this version by its owner: the runs stay, every table
// a station adds to holds it to its own ids and machine names, and a station's role sends under its id.
TEST_F(LineTest, ServerOfTheVersionBeforeIsUpgradedInPlace) {
  std::string before;
  for (int version = 1; version < records::kLineSchemaVersion; ++version)
    before += std::string(records::kLineSchemaSql[version - 1]) + ";\n";
  before += "INSERT INTO schema_version VALUES (" + std::to_string(records::kLineSchemaVersion - 1) +
            ");\n"
            "INSERT INTO runs(file_id, run_no, lot) SELECT 'earlier', n, 'LOT-0' FROM generate_series(1, 3) n;\n"
            "INSERT INTO run_digests SELECT file_id, run_no, run_digest(to_jsonb(runs)) FROM runs";
  ASSERT_TRUE(m_server.Exec(before)) << m_server.Error();
  ASSERT_TRUE(MakeStationRole(kStation));

  EXPECT_EQ(m_server.Number("SELECT version FROM schema_version"), records::kLineSchemaVersion);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs JOIN run_digests USING (file_id, run_no)"), 3);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM pg_class WHERE relrowsecurity AND relname IN ('runs', "
                            "'run_items', 'run_digests', 'file_owners', 'station_machines', 'station_owners', 'lost_run_identities')"),
            7);
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(6, 2)) << file.Error().toStdString();
  const auto forwarder = Forwarder(file.Path(), kStation);
  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{6}));
  EXPECT_EQ(ServerRuns(file.FileId()), 6);
  EXPECT_EQ(ServerItems(file.FileId()), 12);
  EXPECT_EQ(m_server.Text("SELECT owner_role FROM file_owners WHERE file_id = '" + file.FileId().toStdString() + "'"),
            kStation);
  // Another machine's name as the station id, and a lost run without a machine name, are refused as on a new line.
  ASSERT_TRUE(m_server.Exec("INSERT INTO file_owners(file_id) VALUES ('forged')", kStation)) << m_server.Error();
  for (const char* forged : {"INSERT INTO runs(file_id, run_no, machine_name, station_id) VALUES ('forged', 1, 'M1', 'M2')",
                             "INSERT INTO lost_runs(file_id, run_no, station_id) VALUES ('forged', 1, NULL)"}) {
    EXPECT_FALSE(m_server.Exec(forged, kStation)) << forged;
    EXPECT_NE(m_server.Error().find("row-level security policy"), std::string::npos) << m_server.Error();
  }
}

// A line of version 6, the one before the line knew a run by what names it, that holds every run of a station twice
// (its file's head was damaged and the runs went again under a new id), and another machine's run: the upgrade
// keeps every row and knows each run once, the station reads the identities of its own machine only, and its runs
// offered under yet another id go in no more.
TEST_F(LineTest, RunsHeldTwiceBeforeTheUpgradeStopItNotAndGoInNoMore) {
  ASSERT_TRUE(MakeStationRole(kStation));
  constexpr qint64 kRuns = 6;
  const QString folder = File("station");
  {
    StationRecordsFile file(folder);
    ASSERT_TRUE(file.AddRuns(kRuns, 2)) << file.Error().toStdString();
    const auto forwarder = Forwarder(file.Path(), kStation);
    ASSERT_TRUE(WaitUntilEq([&] { return file.Mark(); }, kRuns));
  }
  ASSERT_TRUE(m_server.Exec(
      "DROP TABLE run_identities; UPDATE schema_version SET version = 6; INSERT INTO runs SELECT (jsonb_populate_record(NULL::runs, to_jsonb(r) || '{\"file_id\": \"twice\"}')).* "
      "FROM runs r; INSERT INTO run_digests SELECT 'twice', run_no, digest FROM run_digests; "
      "INSERT INTO runs(file_id, run_no, machine_name, site, start_utc_ms) VALUES ('other', 1, 'M2', 0, 1)"))
      << m_server.Error();
  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(m_server, &error)) << error.toStdString();
  ASSERT_TRUE(m_server.Exec(StationGrants(kStation))) << m_server.Error();

  EXPECT_EQ(m_server.Number("SELECT version FROM schema_version"), records::kLineSchemaVersion);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs"), 2 * kRuns + 1);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM run_identities"), kRuns + 1);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM run_identities", kStation), kRuns);

  const QString path = QDir(folder).filePath("records.sqlite");
  {
    records::test::Connection file(path);
    ASSERT_EQ(file.One("UPDATE station SET file_id = 'third' RETURNING 0"), "0");
    ASSERT_EQ(file.One("UPDATE line_mark SET forwarded_upto = 0 RETURNING 0"), "0");
  }
  const auto forwarder = Forwarder(path, kStation);
  records::test::Connection file(path);
  EXPECT_TRUE(WaitUntilEq([&] { return file.One("SELECT forwarded_upto FROM line_mark"); }, std::to_string(kRuns)));
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs"), 2 * kRuns + 1);
  EXPECT_EQ(ServerRuns(QStringLiteral("third")), 0);
  EXPECT_EQ(forwarder->Counters().fileIdsTaken, 0);
}

// A line of version 8, the one before the line knew a lost run by what names it, holding a station's lost runs: the
// upgrade knows each of them, and the same lost runs offered again under another id (the file's head damaged and
// its mark lost) go in no more, nor do its runs.
TEST_F(LineTest, LostRunsOnTheLineBeforeTheUpgradeGoInNoMoreUnderAnotherId) {
  ASSERT_TRUE(MakeStationRole(kStation));
  const QString folder = File("station");
  std::string sentId;
  {
    StationRecordsFile file(folder);
    ASSERT_TRUE(file.AddRuns(2, 1)) << file.Error().toStdString();
    sentId = file.FileId().toStdString();
    {
      records::test::Connection c(file.Path());
      ASSERT_EQ(c.One("INSERT INTO lost_runs(run_no, file_id, machine_name, damaged_file, found_utc_ms) SELECT "
                      "column1, '" + file.FileId() + "', 'M1', 'records-corrupt.sqlite', 0 FROM (VALUES (3), (4), "
                      "(5)) RETURNING 0"),
                "0");
      ASSERT_EQ(c.One("UPDATE sqlite_sequence SET seq = 5 WHERE name = 'runs' RETURNING 0"), "0");
    }
    ASSERT_TRUE(file.AddRuns(1, 1)) << file.Error().toStdString();
    const auto forwarder = Forwarder(file.Path(), kStation);
    ASSERT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{6}));
  }
  ASSERT_TRUE(m_server.Exec("DROP TABLE lost_run_identities; ALTER TABLE lost_runs DROP COLUMN counted_file_id; "
                            "UPDATE schema_version SET version = 8"))
      << m_server.Error();
  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(m_server, &error)) << error.toStdString();
  ASSERT_TRUE(m_server.Exec(StationGrants(kStation))) << m_server.Error();
  EXPECT_EQ(m_server.Number("SELECT version FROM schema_version"), records::kLineSchemaVersion);
  EXPECT_EQ(m_server.Text("SELECT string_agg(counted_file_id || ':' || run_no, ',' ORDER BY run_no) FROM "
                          "lost_run_identities", kStation),
            sentId + ":3," + sentId + ":4," + sentId + ":5");

  const QString path = QDir(folder).filePath("records.sqlite");
  {
    records::test::Connection file(path);
    ASSERT_EQ(file.One("UPDATE station SET file_id = 'again' RETURNING 0"), "0");
    ASSERT_EQ(file.One("UPDATE line_mark SET forwarded_upto = 0 RETURNING 0"), "0");
  }
  const auto forwarder = Forwarder(path, kStation);
  records::test::Connection file(path);
  EXPECT_TRUE(WaitUntilEq([&] { return file.One("SELECT forwarded_upto FROM line_mark"); }, std::string("6")));
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM lost_runs"), 3);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM lost_runs WHERE file_id = 'again'"), 0);
  EXPECT_EQ(ServerRuns(QStringLiteral("again")), 0);
  EXPECT_EQ(forwarder->Counters().fileIdsTaken, 0);
}

// A line of version 8 that holds a lost run twice, offered again under another file id by a file whose head was
// damaged after the damage that cost it: the README's query lists the second copy alone, beside a lost run of the
// same number that another damaged file cost and one another machine lost.
TEST_F(LineTest, TheOwnersQueryListsTheLostRunsHeldTwiceBeforeTheUpgrade) {
  std::string eight;
  for (int version = 1; version <= 8; ++version) eight += std::string(records::kLineSchemaSql[version - 1]) + ";\n";
  ASSERT_TRUE(m_server.Exec(eight + "INSERT INTO schema_version VALUES (8)")) << m_server.Error();
  ASSERT_TRUE(m_server.Exec("INSERT INTO lost_runs(file_id, run_no, machine_name, damaged_file) VALUES "
                            "('f1', 3, 'M1', 'records-corrupt-a.sqlite'), ('f2', 3, 'M1', 'records-corrupt-a.sqlite'), "
                            "('f4', 3, 'M2', 'records-corrupt-a.sqlite'), ('f1', 4, 'M1', 'records-corrupt-a.sqlite'), "
                            "('f3', 4, 'M1', 'records-corrupt-b.sqlite')"))
      << m_server.Error();
  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(m_server, &error)) << error.toStdString();
  EXPECT_EQ(m_server.Text(std::string("SELECT string_agg(file_id || ':' || run_no || ':' || machine_name, ',') FROM (") +
                          kLostRunsHeldTwice + ") d"),
            "f2:3:M1");
}

// A line of version 9, the one before the line knew which runs a station carried without their items, holding such a
// run of a carried file (sent with its result, its mark dropped there): the upgrade reads it as a run with its
// items, which is all the line knew of it, and the runs offered again under another id (the file's head damaged
// and its mark lost), the mark with them now, go in no more. A run carried without its items after the upgrade is
// said.
TEST_F(LineTest, RunsOnTheLineBeforeItKnewOfUnreadItemsReadAsWholeAndGoInNoMore) {
  ASSERT_TRUE(MakeStationRole(kStation));
  constexpr qint64 kRuns = 6;
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(kRuns, 2)) << file.Error().toStdString();
  ASSERT_TRUE(file.CarryWithoutItems({5}));
  {
    const auto forwarder = Forwarder(file.Path(), kStation);
    ASSERT_TRUE(WaitUntilEq([&] { return file.Mark(); }, kRuns));
  }
  // The digest as versions 2 to 9 made it, of runs without the column, and the digests the line keeps as it made
  // them.
  const std::string digestOf = "run_digest(to_jsonb(r)) FROM runs r WHERE (r.file_id, r.run_no) = ";
  ASSERT_TRUE(m_server.Exec("DROP INDEX runs_items_unread; ALTER TABLE runs DROP COLUMN items_unread; " +
                            std::string(records::kLineSchemaSql[1]) + "; UPDATE run_digests d SET digest = " +
                            digestOf + "(d.file_id, d.run_no); UPDATE run_identities i SET digest = " + digestOf +
                            "(i.file_id, i.run_no); UPDATE schema_version SET version = 9"))
      << m_server.Error();
  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(m_server, &error)) << error.toStdString();
  ASSERT_TRUE(m_server.Exec(StationGrants(kStation))) << m_server.Error();
  EXPECT_EQ(m_server.Number("SELECT version FROM schema_version"), records::kLineSchemaVersion);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs WHERE items_unread IS NULL"), kRuns);
  EXPECT_EQ(LineGap(m_server.ConnInfo()), "");

  {
    records::test::Connection c(file.Path());
    ASSERT_EQ(c.One("UPDATE station SET file_id = 'again' RETURNING 0"), "0");
  }
  ASSERT_TRUE(file.SetMark(0));
  {
    const auto forwarder = Forwarder(file.Path(), kStation);
    EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, kRuns));
    EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs"), kRuns);
    EXPECT_EQ(ServerRuns(QStringLiteral("again")), 0);
    EXPECT_EQ(forwarder->Counters().fileIdsTaken, 0);
    EXPECT_EQ(LineGap(m_server.ConnInfo()), "");
  }

  ASSERT_TRUE(file.AddRuns(2, 2)) << file.Error().toStdString();
  ASSERT_TRUE(file.CarryWithoutItems({kRuns + 1}));
  const auto forwarder = Forwarder(file.Path(), kStation);
  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, kRuns + 2));
  EXPECT_EQ(ServerRuns(QStringLiteral("again")), 2);
  EXPECT_EQ(ServerItems(QStringLiteral("again")), 2);
  EXPECT_EQ(LineGap(m_server.ConnInfo()), "items:1 ");
}

// The README's steps for a line of version 6 whose owner is a role of its own, with a station updated to this
// version whose runs wait for the schema: the owner's step and grants leave no id held by the owner's role and
// say no warning, and the station's runs go under its own role at its next try, under the ids it had.
TEST_F(LineTest, TheReadmesUpgradeByTheOwnersRoleLeavesEveryStationSending) {
  constexpr const char* kOwnerRole = "line_owner";
  const std::string before = "CREATE ROLE line_owner LOGIN; GRANT CREATE ON SCHEMA public TO line_owner; "
                       "CREATE ROLE station_07 LOGIN; GRANT USAGE ON SCHEMA public TO station_07";
  ASSERT_TRUE(m_server.Exec(before)) << m_server.Error();
  std::string schemaSix;
  for (int version = 1; version <= 6; ++version) schemaSix += std::string(records::kLineSchemaSql[version - 1]) + ";\n";
  ASSERT_TRUE(m_server.Exec(schemaSix + "INSERT INTO schema_version VALUES (6)", kOwnerRole)) << m_server.Error();
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(5, 2)) << file.Error().toStdString();
  const auto forwarder = Forwarder(file.Path(), "station_07");
  ASSERT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) {
    return s.waiting == 5 && s.lastError.contains("owner creates it once");
  }));

  QString said;
  QString error;
  records::cli::LineOpening opening;
  ASSERT_EQ(records::cli::UpgradeLineSchema(QString::fromStdString(m_server.ConnInfo(kOwnerRole)), &said, &error,
                                            &opening),
            0)
      << error.toStdString();
  EXPECT_TRUE(said.contains("brought from schema version 6 to " + QString::number(records::kLineSchemaVersion)))
      << said.toStdString();
  PostgresSession owner(m_server, kOwnerRole);
  ASSERT_TRUE(owner.Exec(StationGrants("station_07") + ";\n" + GiveMachine("station_07", kFileMachine)))
      << owner.Error();
  EXPECT_TRUE(owner.Notices().empty()) << owner.Notices().front();

  EXPECT_TRUE(WaitUntilEq([&] { return file.Mark(); }, qint64{5}));
  EXPECT_EQ(ServerRuns(file.FileId()), 5);
  EXPECT_EQ(forwarder->Counters().fileIdsTaken, 0);
  EXPECT_EQ(m_server.Text("SELECT string_agg(owner_role, ',') FROM file_owners"), "station_07");
  EXPECT_EQ(m_server.Text("SELECT string_agg(owner_role || ':' || station_id, ',') FROM station_owners"),
            "station_07:" + file.StationId().toStdString());
}

TEST_F(LineTest, NewerSchemaOnTheServerStopsTheStationSending) {
  QString error;
  ASSERT_TRUE(OwnerPreparesLineSchema(m_server, &error)) << error.toStdString();
  ASSERT_TRUE(m_server.Exec("UPDATE schema_version SET version = " + std::to_string(records::kLineSchemaVersion + 1)));
  StationRecordsFile file(File("station"));
  ASSERT_TRUE(file.AddRuns(4, 1)) << file.Error().toStdString();
  const auto forwarder = Forwarder(file.Path(), PostgresServer::kOwner);

  EXPECT_TRUE(WaitUntil([&] { return forwarder->State(); }, [](const auto& s) {
    return !s.connected && s.waiting == 4 && s.lastError.contains("newer than this station's");
  }));
  EXPECT_EQ(ServerRuns(file.FileId()), 0);
  EXPECT_EQ(m_server.Number("SELECT version FROM schema_version"), records::kLineSchemaVersion + 1);
}

}  // namespace
}  // namespace qrv::test
