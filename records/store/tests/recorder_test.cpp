// The writer thread never stops the line: a file it cannot write is said once, the runs go on, and recording
// comes back by itself when the file can be written again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <mutex>
#include <thread>
#include <vector>

#include "RecordsFixture.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/wait.h"
#include "records/Schema.h"
#include "records/Recorder.h"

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

TEST(RecordsRecorder, LockedFileIsSaidOnceAndRecordingResumes) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  Reports reports;
  Recorder recorder(folder, reports.Sink(), kRetryMs);
  qint64 start = 1;
  ASSERT_TRUE(recorder.Record(test::MakeRun(0, "L", start++)));
  test::Connection other(QDir(folder).filePath("records.sqlite"));
  EXPECT_EQ(other.One("SELECT COUNT(*) FROM runs"), "1") << "a run is committed when its hand-over returns";
  QSqlQuery lock(other.db());
  ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(recorder.Record(test::MakeRun(0, "L", start++)));
  EXPECT_FALSE(recorder.Problem().isEmpty());
  ASSERT_TRUE(lock.exec("COMMIT"));
  ASSERT_TRUE(RecordsAgain(recorder, start));
  EXPECT_TRUE(recorder.Problem().isEmpty());
  const auto lines = reports.Lines();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("not recording"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("recording again"), std::string::npos) << lines[1];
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
  ASSERT_EQ(reports.Lines().size(), 1u) << ::testing::PrintToString(reports.Lines());
  ASSERT_TRUE(QFile::remove(blocker));
  ASSERT_TRUE(RecordsAgain(recorder, start));
  const auto lines = reports.Lines();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[1].find("recording again"), std::string::npos) << lines[1];
}

TEST(RecordsRecorder, NewerFileIsRefusedWithOneLine) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  {
    test::Connection c(QDir(folder).filePath("records.sqlite"));
    QSqlQuery q(c.db());
    ASSERT_TRUE(q.exec("CREATE TABLE schema_version(version INTEGER NOT NULL)"));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO schema_version VALUES(%1)").arg(kSchemaVersion + 1)));
  }
  Reports reports;
  Recorder recorder(folder, reports.Sink(), kRetryMs);
  qint64 start = 1;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(recorder.Record(test::MakeRun(0, "L", start++)));
  const auto lines = reports.Lines();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("version " + std::to_string(kSchemaVersion + 1)), std::string::npos) << lines[0];
}

TEST(RecordsRecorder, EightSitesAtOnceEachGetTheirCommit) {
  const qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  Reports reports;
  constexpr int kSites = 8, kRuns = 40;
  {
    Recorder recorder(folder, reports.Sink(), kRetryMs);
    std::vector<std::thread> sites;
    std::atomic<int> stored{0};
    for (int site = 0; site < kSites; ++site)
      sites.emplace_back([&, site] {
        for (int n = 0; n < kRuns; ++n)
          if (recorder.Record(test::MakeRun(site, "L", n, {0, 0}))) ++stored;
      });
    for (std::thread& site : sites) site.join();
    EXPECT_EQ(stored.load(), kSites * kRuns);
  }
  test::Connection c(QDir(folder).filePath("records.sqlite"));
  EXPECT_EQ(c.One("SELECT COUNT(*) || '/' || COUNT(DISTINCT site) FROM runs"), std::to_string(kSites * kRuns) + "/" + std::to_string(kSites));
  EXPECT_EQ(c.One("SELECT COUNT(*) FROM run_items"), std::to_string(kSites * kRuns * 2));
  EXPECT_TRUE(reports.Lines().empty()) << ::testing::PrintToString(reports.Lines());
}

}  // namespace
}  // namespace records
