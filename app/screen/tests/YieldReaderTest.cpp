// The Yield window's reader follows the station's records file: a read that meets damage has the station
// check its file, which moves it aside, and the window then shows the new file's runs without being opened
// again, the runs that still read and those that come after.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <optional>

#include "RecordsFixture.h"
#include "YieldReader.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/test_application.h"
#include "records/Recorder.h"
#include "records/Store.h"

namespace {

constexpr qint64 kRuns = 2000;

std::string Shown(const std::optional<YieldRead>& read) {
  if (!read) return "nothing";
  if (!read->ok) return "error: " + read->error.toStdString();
  return std::to_string(read->figures.totals.runs) + " runs";
}

TEST(YieldReader, FollowsTheNewFileAfterADamagedOneIsMovedAside) {
  qrv::test::TestApplication();
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  const QString path = QDir(folder).filePath("records.sqlite");
  {
    records::Store store;
    ASSERT_EQ(store.Open(folder), records::Store::OpenResult::Ok) << store.Error().toStdString();
    std::vector<records::RunRecord> runs;
    for (qint64 i = 1; i <= kRuns; ++i) runs.push_back(records::test::MakeRun(0, "LOT1", i, {0, 0}));
    std::vector<const records::RunRecord*> pointers;
    for (const records::RunRecord& run : runs) pointers.push_back(&run);
    ASSERT_TRUE(store.Write(pointers)) << store.Error().toStdString();
  }
  // The station runs on a whole file, which is damaged under it.
  records::Recorder recorder(folder, {});
  ASSERT_TRUE(recorder.Record(records::test::MakeRun(0, "LOT1", kRuns + 1)));
  qint64 lost = 0;
  ASSERT_TRUE(records::test::DamageMiddleLeaf(path, QStringLiteral("runs"), &lost));

  QObject receiver;
  std::optional<YieldRead> shown;
  YieldReader reader(path, &receiver, {[&](const YieldRead& read) { shown = read; }, [](const QStringList&) {}});
  YieldPick pick;
  pick.lot = YieldPick::Lot::All;
  reader.SetPick(pick);
  reader.Start();
  const std::string carried = std::to_string(kRuns + 1 - lost) + " runs";
  EXPECT_TRUE(qrv::test::ProcessEventsUntil([&] { return Shown(shown) == carried; })) << Shown(shown);
  EXPECT_EQ(QDir(folder).entryList({"records-corrupt-*.sqlite"}).size(), 1);

  constexpr int kNew = 8;
  for (int i = 0; i < kNew; ++i) ASSERT_TRUE(recorder.Record(records::test::MakeRun(1, "LOT1", 100000 + i)));
  const std::string all = std::to_string(kRuns + 1 - lost + kNew) + " runs";
  EXPECT_TRUE(qrv::test::ProcessEventsUntil([&] { return Shown(shown) == all; })) << Shown(shown);
}

// Without a file to read the window says why: nothing recorded yet, or a damaged file's runs being carried and
// how far the carry got.
TEST(YieldReader, SaysWhyThereIsNoFileToRead) {
  qrv::test::TestApplication();
  struct Case {
    const char* name;
    int carriedRanges;  // -1: no carry
    std::string says;   // after the path's "error: "; empty: "No records yet: <path>"
  };
  for (const Case& c : {Case{"nothing recorded", -1, ""},
                        Case{"a carry stopped after one range", 1,
                             "A damaged records file is being carried: 1,000 of about 3,000 runs so far"}}) {
    SCOPED_TRACE(c.name);
    const qrv::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString path = QDir(folder).filePath("records.sqlite");
    QString error;
    if (c.carriedRanges >= 0) {
      ASSERT_TRUE(records::test::StopCarry(folder, 3000, c.carriedRanges, &error)) << error.toStdString();
    }
    const std::string expected = "error: " + (c.says.empty() ? "No records yet: " + path.toStdString() : c.says);

    QObject receiver;
    std::optional<YieldRead> shown;
    YieldReader reader(path, &receiver, {[&](const YieldRead& read) { shown = read; }, [](const QStringList&) {}});
    reader.Start();
    EXPECT_TRUE(qrv::test::ProcessEventsUntil([&] { return Shown(shown) == expected; })) << Shown(shown);
    EXPECT_FALSE(QFile::exists(path)) << "the reader made the station's file";
  }
}

}  // namespace
