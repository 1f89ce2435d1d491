// A station's records file damaged among the runs the line does not have yet, found by the station's check:
// the forwarder leaves the damaged file for the new one, sends the runs that still read under their own keys and
// the runs that come after, and the runs lost with the damage are said, on the line too.
#include <QDir>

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

// What the line's readers are given of its counted runs without record: "site:runs" or "lost:runs".
std::string LineGap(const std::string& conninfo) {
  return AskLine(conninfo, [](const records::Query& query) {
    const auto gap = query.UnrecordedBySite({});
    if (!gap) return "<" + query.Error().toStdString() + ">";
    std::string said;
    for (const records::Unrecorded& row : *gap)
      said += (row.lostWithDamage ? std::string("lost") : row.siteLetter.toStdString()) + ":" +
              std::to_string(row.runs) + " ";
    return said;
  });
}

TEST_F(LineTest, DamagedFileIsLeftForTheNewOneAndItsReadableUnsentRunsAreSent) {
  // A station's own role, with the rights the README gives it and the machine name of the runs the station makes.
  ASSERT_TRUE(MakeStationRole("station_a"));
  ASSERT_TRUE(m_server.Exec(GiveMachine("station_a", "ST-1"))) << m_server.Error();
  const QString folder = File("station");
  const QString path = QDir(folder).filePath("records.sqlite");
  QString oldId;
  {
    StationRecordsFile file(folder);
    ASSERT_TRUE(file.AddRuns(kSent, 2, 50)) << file.Error().toStdString();
    oldId = file.FileId();
    const auto forwarder = Forwarder(path, "station_a");
    ASSERT_TRUE(WaitUntilEq([&] { return file.Mark(); }, kSent));
  }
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

}  // namespace
}  // namespace qrv::test
