// The whole-file check runs on a thread of its own: a reader that meets damage asks for it while the check that
// followed the open may still be reading, past the page the damage was written to.
#include <gtest/gtest.h>

#include <QDir>
#include <mutex>
#include <optional>
#include <vector>

#include "FileCheck.h"
#include "RecordsFixture.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/wait.h"
#include "records/FileIdentity.h"
#include "records/Store.h"

namespace records {
namespace {

// A closed records file of `runs` passing runs in `folder`.
QString WrittenFile(const QString& folder, qint64 runs) {
  Store store;
  if (store.Open(folder) != Store::OpenResult::Ok) return {};
  std::vector<RunRecord> records;
  for (qint64 i = 1; i <= runs; ++i) records.push_back(test::MakeRun(0, "LOT1", i, {0, 0}));
  std::vector<const RunRecord*> batch;
  for (const RunRecord& run : records) batch.push_back(&run);
  return store.Write(batch) ? store.Path() : QString();
}

TEST(FileCheck, AskedWhileACheckIsUnderWayItChecksAgainAndFindsTheDamage) {
  const qrv::test::TempDir whole;
  const qrv::test::TempDir damaged;
  const QString wholeFile = WrittenFile(QString::fromStdString(whole.path()), 20000);
  const QString damagedFile = WrittenFile(QString::fromStdString(damaged.path()), 2000);
  ASSERT_FALSE(wholeFile.isEmpty());
  ASSERT_FALSE(damagedFile.isEmpty());
  qint64 lost = 0;
  ASSERT_TRUE(test::DamageMiddleLeaf(damagedFile, QStringLiteral("runs"), &lost));

  std::mutex lock;
  std::optional<quint64> found;
  {
    FileCheck check([&](quint64 identity, const QString&) {
      const std::lock_guard guard(lock);
      found = identity;
    });
    check.Start(wholeFile);
    check.Start(damagedFile);
    EXPECT_TRUE(qrv::test::WaitUntilEq(
        [&] {
          const std::lock_guard guard(lock);
          return found.value_or(0);
        },
        FileIdentity(damagedFile)));
  }
}

}  // namespace
}  // namespace records
