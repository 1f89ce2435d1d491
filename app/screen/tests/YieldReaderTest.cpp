// The Yield window's reader follows the station's records file: a read that meets damage has the station
// check its file, which moves it aside, and the window then shows the new file's runs without being opened
// again, the runs that still read and those that come after.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QObject>
#include <optional>

#include "RecordsFixture.h"
#include "YieldReader.h"
#include "YieldWindow.h"
#include "qrv_test/screenshot.h"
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

constexpr const char* kCarrySaid = "A damaged records file is being carried: 1,000 of about 3,000 runs so far";

// Another program's SQLite file where the station's would be.
void PutOtherProgramsFile(const QString& path) {
  records::test::Connection other(path, {}, records::test::Connection::Missing::Make);
  ASSERT_EQ(other.One("CREATE TABLE parts(name TEXT) STRICT"), "<no row>");
}

// Without the station's file to read the window says why: nothing recorded yet, or a damaged file's runs being
// carried and how far the carry got, whatever lies at the path meanwhile.
TEST(YieldReader, SaysWhyThereIsNoFileToRead) {
  qrv::test::TestApplication();
  struct Case {
    const char* name;
    int carriedRanges;  // -1: no carry
    bool otherAtPath;   // another program's file lies where the station's would be
    std::string says;   // after the path's "error: "; empty: "No records yet: <path>"
  };
  for (const Case& c : {Case{"nothing recorded", -1, false, ""},
                        Case{"a carry stopped after one range", 1, false, kCarrySaid},
                        Case{"a carry with another program's file at the path", 1, true, kCarrySaid}}) {
    SCOPED_TRACE(c.name);
    const qrv::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString path = QDir(folder).filePath("records.sqlite");
    QString error;
    if (c.carriedRanges >= 0) {
      ASSERT_TRUE(records::test::StopCarry(folder, 3000, c.carriedRanges, &error)) << error.toStdString();
    }
    ASSERT_FALSE(QFile::exists(path));
    if (c.otherAtPath) {
      ASSERT_NO_FATAL_FAILURE(PutOtherProgramsFile(path));
    }
    const std::string expected = "error: " + (c.says.empty() ? "No records yet: " + path.toStdString() : c.says);

    QObject receiver;
    std::optional<YieldRead> shown;
    YieldReader reader(path, &receiver, {[&](const YieldRead& read) { shown = read; }, [](const QStringList&) {}});
    reader.Start();
    EXPECT_TRUE(qrv::test::ProcessEventsUntil([&] { return Shown(shown) == expected; })) << Shown(shown);
    EXPECT_EQ(QFile::exists(path), c.otherAtPath) << "the reader made the station's file";
  }
}

// The window itself over a carry with another program's file at the path: its status line says the carry, and
// no figure is read from that file.
TEST(YieldWindow, SaysTheCarryUnderWayOverAnotherProgramsFile) {
#if defined(__SANITIZE_THREAD__)
  // A shown window paints through Qt's own pooled threads and event notifier, which the sanitizer cannot follow
  // as Qt is not built with it; the reader's own cases above run here, the window under the other sanitizer.
  GTEST_SKIP() << "a shown window's painting runs in Qt's uninstrumented threads";
#endif
  qrv::test::TestApplication();
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  const QString path = QDir(folder).filePath("records.sqlite");
  QString error;
  ASSERT_TRUE(records::test::StopCarry(folder, 3000, 1, &error)) << error.toStdString();
  ASSERT_NO_FATAL_FAILURE(PutOtherProgramsFile(path));

  YieldWindow window(path, [] { return QString(); });
  window.resize(1200, 800);
  window.show();
  const auto* status = window.findChild<QLabel*>(QStringLiteral("status"));
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(qrv::test::ProcessEventsUntil([&] { return status->text() == QLatin1String(kCarrySaid); }))
      << status->text().toStdString();
  EXPECT_EQ(window.ReadsShown(), 0);
  EXPECT_FALSE(qrv::test::SaveScreenshot(window, "yield_carry_over_another_file").empty());
}

}  // namespace
