// A station's records file damaged among the runs the line does not have yet, found by the station's check:
// the forwarder leaves the damaged file for the new one, sends the runs that still read under their own keys and
// the runs that come after, and the runs lost with the damage are said, on the line too. A file whose head (its
// ids, its mark) was damaged after every run was sent has its runs offered again under a new key: the line keeps
// each of them once, and the runs a damage cost before it once.
#include <QDir>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <string>

#include "LineTestFixture.h"
#include "RecordsFixture.h"
#include "qrv_test/station_records_file.h"
#include "qrv_test/wait.h"
#include "records/Query.h"
#include "records/Recorder.h"

namespace qrv::test {
namespace {

constexpr qint64 kSent = 200;
constexpr qint64 kUnsent = 400;

// A station's own role, with the rights the README gives it and the machine name of the runs the station makes,
// and its records file with kSent runs, every one of them on the line.
class SentStationTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    ASSERT_TRUE(MakeStationRole("station_a"));
    ASSERT_TRUE(m_server.Exec(GiveMachine("station_a", "ST-1"))) << m_server.Error();
    StationRecordsFile file(m_folder);
    ASSERT_TRUE(file.AddRuns(kSent, 2, 50)) << file.Error().toStdString();
    m_sentId = file.FileId();
    const auto forwarder = Forwarder(m_path, "station_a");
    ASSERT_TRUE(WaitUntilEq([&] { return file.Mark(); }, kSent));
  }

  const QString m_folder = File("station");
  const QString m_path = QDir(m_folder).filePath("records.sqlite");
  QString m_sentId;  // the file id the runs went to the line under
};

TEST_F(SentStationTest, DamagedFileIsLeftForTheNewOneAndItsReadableUnsentRunsAreSent) {
  const QString& folder = m_folder;
  const QString& path = m_path;
  const QString oldId = m_sentId;
  {
    StationRecordsFile file(folder, kSent);
    ASSERT_TRUE(file.AddRuns(kUnsent, 2, 50)) << file.Error().toStdString();
  }
  // The middle of 600 runs' pages: among the runs the line has not.
  qint64 lost = 0;
  ASSERT_TRUE(records::test::DamageMiddleLeaf(path, QStringLiteral("runs"), &lost));

  LogLines forwarderLog;
  const auto forwarder = Forwarder(path, "station_a", &forwarderLog);
  ASSERT_TRUE(WaitUntil([&] { return forwarder->State(); },
                        [](const records::LineState& s) { return s.lastError.contains("malformed"); }));

  LogLines said;
  records::Recorder recorder(folder, said.Sink());
  ASSERT_TRUE(WaitUntil([&] { return said.Lines(); }, [](const QStringList& l) { return !l.isEmpty(); }));
  EXPECT_EQ(said.Lines().size(), 1) << said.Lines().join('\n').toStdString();
  const QString moved = said.Lines().front();
  EXPECT_TRUE(moved.contains(QStringLiteral("%1 runs could not be read, %1 of them not on the line").arg(lost)))
      << moved.toStdString();
  constexpr int kNew = 8;
  for (int i = 0; i < kNew; ++i) recorder.Record(records::test::MakeRun(i, QStringLiteral("LOT-2"), 1800000000000 + i));

  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(oldId); }, kSent + kUnsent - lost));
  records::test::Connection fresh(path);
  const QString newId =
      QString::fromStdString(fresh.One("SELECT file_id FROM station ORDER BY first_run_no DESC LIMIT 1"));
  ASSERT_NE(newId, oldId);
  EXPECT_TRUE(WaitUntilEq([&] { return ServerRuns(newId); }, kNew));
  EXPECT_TRUE(
      WaitUntil([&] { return forwarder->State(); },
                [](const records::LineState& s) { return s.connected && s.lastError.isEmpty() && s.waiting == 0; }));
  EXPECT_EQ(ServerItems(oldId), 2 * (kSent + kUnsent - lost));
  // The carried runs are the same runs: the line holds none of their keys with other content, so no new id.
  EXPECT_EQ(forwarder->Counters().fileIdsTaken, 0);
  // The line says what the damage cost it, as the station's file does.
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM lost_runs WHERE file_id = '" + oldId.toStdString() + "'"), lost);
  EXPECT_EQ(LineGap(m_server.ConnInfo()), "lost:" + std::to_string(lost) + " ");
}

// The pages of a file's head that a damage overwrote, after every run was on the line.
struct HeadDamage {
  const char* name;
  QStringList tables;
};

void PrintTo(const HeadDamage& damage, std::ostream* out) { *out << damage.name; }

class LineDamagedHeadTest : public SentStationTest, public ::testing::WithParamInterface<HeadDamage> {
 protected:
  // Every run of the line as machine:site:start, in one order on both sides.
  std::string LineRuns() {
    return m_server.Text("SELECT string_agg(k, ',' ORDER BY k COLLATE \"C\") FROM (SELECT machine_name || ':' || "
                         "site || ':' || start_utc_ms AS k FROM runs) r")
        .value_or("<" + m_server.Error() + ">");
  }

  static constexpr int kNew = 8;

  // The head's pages of the closed file damaged, the station started on what its carry made of it with kNew runs
  // recorded after run `last`, and every run forwarded: what the forwarder counted.
  void DamageHeadAndForward(qint64 last, records::LineCounters* counters) {
    ASSERT_GT(records::test::DamageTables(m_path, GetParam().tables), 0);
    LogLines said;
    records::Recorder recorder(m_folder, said.Sink());
    ASSERT_TRUE(WaitUntil([&] { return said.Lines(); }, [](const QStringList& l) { return !l.isEmpty(); }));
    for (int i = 0; i < kNew; ++i)
      recorder.Record(records::test::MakeRun(i, QStringLiteral("LOT-2"), 1800000000000 + i));
    const auto forwarder = Forwarder(m_path, "station_a");
    records::test::Connection fresh(m_path);
    const auto mark = [&] { return fresh.One("SELECT MAX(forwarded_upto) FROM line_mark"); };
    ASSERT_TRUE(WaitUntilEq(mark, std::to_string(last + kNew)));
    ASSERT_TRUE(
        WaitUntil([&] { return forwarder->State(); },
                  [](const records::LineState& s) { return s.connected && s.lastError.isEmpty() && s.waiting == 0; }));
    *counters = forwarder->Counters();
  }

  // The station started on its damaged file, until it says what it found: its carry is done.
  void CarryDamagedFile() {
    LogLines said;
    records::Recorder recorder(m_folder, said.Sink());
    ASSERT_TRUE(WaitUntil([&] { return said.Lines(); }, [](const QStringList& l) { return !l.isEmpty(); }));
  }
};

std::string StationRuns(records::test::Connection& file) {
  return file.One("SELECT group_concat(k, ',') FROM (SELECT machine_name || ':' || site || ':' || start_utc_ms AS k "
                  "FROM runs ORDER BY k)");
}

// The runs a reader's figures count; the error in <>.
std::string RunsCounted(const records::Query& query) {
  const std::optional<records::Totals> total = query.Total({});
  return total ? std::to_string(total->runs) : "<" + query.Error().toStdString() + ">";
}

TEST_P(LineDamagedHeadTest, RunsTheLineHoldsAreOnItOnceWhateverTheHeadLost) {
  const QString oldId = m_sentId;
  records::LineCounters counters;
  ASSERT_NO_FATAL_FAILURE(DamageHeadAndForward(kSent, &counters));
  records::test::Connection fresh(m_path);

  // The file lost the ids its runs were sent under: they are under the new file's id now, and were offered again
  // where the mark was lost too, yet the line took only the new runs and saw no other content under its keys.
  EXPECT_NE(fresh.One("SELECT file_id FROM station ORDER BY first_run_no LIMIT 1"), oldId.toStdString());
  EXPECT_EQ(counters.inserted, kNew);
  EXPECT_EQ(counters.fileIdsTaken, 0);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM runs"), kSent + kNew);
  EXPECT_EQ(ServerRuns(oldId), kSent);
  EXPECT_EQ(m_server.Number("SELECT count(*) FROM run_items"), 2 * kSent + kNew);
  const std::string station = StationRuns(fresh);
  EXPECT_EQ(LineRuns(), station);
  EXPECT_EQ(std::count(station.begin(), station.end(), ','), kSent + kNew - 1);
  // The station's own figures and the line's readers count each run once.
  EXPECT_EQ(RunsCounted(records::Query(fresh.db())), std::to_string(kSent + kNew));
  EXPECT_EQ(AskLine(m_server.ConnInfo(), RunsCounted), std::to_string(kSent + kNew));
}

// A damage among the runs the line had not cost some of them, which the line says; then the head is damaged too,
// and the lost runs are offered again under the new file's id where the mark was lost: the line holds each once
// and says what the station's file says.
TEST_P(LineDamagedHeadTest, LostRunsAreOnTheLineOnceWhateverTheHeadLost) {
  const QString oldId = m_sentId;
  {
    StationRecordsFile file(m_folder, kSent);
    ASSERT_TRUE(file.AddRuns(kUnsent, 2, 50)) << file.Error().toStdString();
  }
  qint64 lost = 0;
  ASSERT_TRUE(records::test::DamageMiddleLeaf(m_path, QStringLiteral("runs"), &lost));
  ASSERT_GT(lost, 0);
  const std::string linesLost = "SELECT count(*) FROM lost_runs";
  {
    ASSERT_NO_FATAL_FAILURE(CarryDamagedFile());
    const auto forwarder = Forwarder(m_path, "station_a");
    ASSERT_TRUE(WaitUntilEq([&] { return ServerRuns(oldId); }, kSent + kUnsent - lost));
    ASSERT_TRUE(WaitUntilEq([&] { return m_server.Number(linesLost); }, lost));
  }
  records::LineCounters counters;
  ASSERT_NO_FATAL_FAILURE(DamageHeadAndForward(kSent + kUnsent, &counters));

  records::test::Connection fresh(m_path);
  EXPECT_NE(fresh.One("SELECT file_id FROM station ORDER BY first_run_no LIMIT 1"), oldId.toStdString());
  EXPECT_EQ(counters.inserted, kNew);
  EXPECT_EQ(fresh.One("SELECT COUNT(*) FROM lost_runs"), std::to_string(lost));
  EXPECT_EQ(m_server.Number(linesLost), lost);
  EXPECT_EQ(m_server.Number(linesLost + " WHERE file_id = '" + oldId.toStdString() + "'"), lost);
  EXPECT_EQ(LineGap(m_server.ConnInfo()), "lost:" + std::to_string(lost) + " ");
  EXPECT_EQ(Gap(records::Query(fresh.db())), "lost:" + std::to_string(lost) + " ");
}

// A damage among the runs the line had cost some of them, and the head was damaged before the station sent them:
// they go under the new file's id, and the line, which holds them as runs under the id they were counted under,
// misses none of them.
TEST_P(LineDamagedHeadTest, LostRunsTheLineHoldsAsRunsAreNoGapWhateverTheHeadLost) {
  qint64 lost = 0;
  ASSERT_TRUE(records::test::DamageMiddleLeaf(m_path, QStringLiteral("runs"), &lost));
  ASSERT_GT(lost, 0);
  ASSERT_NO_FATAL_FAILURE(CarryDamagedFile());
  records::LineCounters counters;
  ASSERT_NO_FATAL_FAILURE(DamageHeadAndForward(kSent, &counters));

  records::test::Connection fresh(m_path);
  EXPECT_EQ(counters.inserted, kNew);
  EXPECT_EQ(fresh.One("SELECT COUNT(*) FROM lost_runs"), std::to_string(lost));
  EXPECT_EQ(ServerRuns(m_sentId), kSent);
  EXPECT_EQ(LineGap(m_server.ConnInfo()), "");
}

INSTANTIATE_TEST_SUITE_P(
    HeadPages, LineDamagedHeadTest,
    ::testing::Values(HeadDamage{"ids", {QStringLiteral("station")}},
                      HeadDamage{"ids_and_mark", {QStringLiteral("station"), QStringLiteral("line_mark")}}),
    [](const ::testing::TestParamInfo<HeadDamage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qrv::test
