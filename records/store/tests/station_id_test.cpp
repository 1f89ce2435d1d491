// A station id is the machine's that made it: a station folder copied to a PC that runs under another machine name
// is another station, with an id of its own; the same station moved, or renamed where it is, keeps its id.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "RecordsFixture.h"
#include "StationId.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/wait.h"
#include "records/Recorder.h"
#include "records/Store.h"

namespace records {
namespace {

// One case of what happens to a station folder after its first runs, and whether the store must
// then take a new station id.
struct Move {
  const char* name;
  // The copy goes to a sibling folder "b" in the same temporary directory; otherwise the store
  // reopens folder "a" itself.
  bool copied;             // the folder copied elsewhere, else left where it was made
  // Machine name written on every run made after the move; the runs before it are always written
  // under MACHINE_2.
  const char* machineAfter;
  // True only when the store must take a new id and report it through TakeStationIdTaken on the
  // first open.
  bool newId;
};

::testing::AssertionResult WriteUnder(Store& store, const QString& machine, qint64 start) {
  // One run at site 0, lot "L", with the given start; on failure the store's error text goes into
  // the assertion message.
  RunRecord run = test::MakeRun(0, "L", start);
  run.machineName = machine;
  if (store.Write({&run})) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << store.Error().toStdString();
}

TEST(RecordsStationId, ACopyUnderAnotherMachineNameTakesAStationIdOfItsOwnOnce) {
  // Only a copy that then runs under a different machine name takes a new id; a copy under the
  // same name, or the folder left in place under any name, keeps the old one.
  const Move moves[] = {
      {"copied to a PC named otherwise", true, "MACHINE_15", true},
      {"copied under the same name: the station moved", true, "MACHINE_2", false},
      {"renamed where it was made", false, "MACHINE_15", false},
      {"another model of the same machine", false, "MACHINE_2", false},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    // A fresh temporary directory per case, so no case opens files another case left behind.
    const qrv::test::TempDir dir;
    const QString original = QString::fromStdString(dir.File("a"));
    QString oldId;
    {
      // This store writes two runs under MACHINE_2 and is destroyed at the end of the block, so
      // the files are closed before they are copied.
      Store store;
      ASSERT_EQ(store.Open(original), Store::OpenResult::Ok) << store.Error().toStdString();
      oldId = store.StationId();
      ASSERT_TRUE(WriteUnder(store, QStringLiteral("MACHINE_2"), 1));
      ASSERT_TRUE(WriteUnder(store, QStringLiteral("MACHINE_2"), 2));
      // Making its first runs in its own folder takes no new id.
      EXPECT_FALSE(store.TakeStationIdTaken());
    }
    if (move.copied)
      std::filesystem::copy(dir.File("a"), dir.File("b"), std::filesystem::copy_options::recursive);
    const QString folder = move.copied ? QString::fromStdString(dir.File("b")) : original;
    const QString machine = QString::fromLatin1(move.machineAfter);
    QString newId;
    // Two opens: the first may take a new id; the second checks that the id persisted and that
    // nothing is reported again.
    for (int life = 0; life < 2; ++life) {
      Store store;
      ASSERT_EQ(store.Open(folder), Store::OpenResult::Ok) << store.Error().toStdString();
      // Starts 10 and 11 come after the original's 1 and 2, so the four runs keep that order by
      // run number.
      ASSERT_TRUE(WriteUnder(store, machine, 10 + life));
      if (life == 0) newId = store.StationId();
      EXPECT_EQ(store.StationId(), newId) << "the id it took holds from then on";
      const std::optional<StationIdTaken> taken = store.TakeStationIdTaken();
      EXPECT_EQ(taken.has_value(), move.newId && life == 0);
      if (taken) {
        EXPECT_EQ(taken->oldId, oldId);
        EXPECT_EQ(taken->newId, newId);
        EXPECT_EQ(taken->oldMachine, QStringLiteral("MACHINE_2"));
        EXPECT_EQ(taken->newMachine, machine);
      }
      // A second call right after must find nothing, because the notice is given only once.
      EXPECT_FALSE(store.TakeStationIdTaken()) << "said once";
      // The id read from the folder without the open store must agree with the store's own.
      EXPECT_EQ(ReadStationId(folder), newId);
    }
    EXPECT_EQ(newId != oldId, move.newId);
    test::Connection c(QDir(folder).filePath("records.sqlite"));
    // Each run as machine:flag, with flag 1 when its station_id equals oldId. For example, a copy
    // under MACHINE_15 expects "MACHINE_2:1,MACHINE_2:1,MACHINE_15:0,MACHINE_15:0".
    EXPECT_EQ(c.One("SELECT group_concat(machine_name || ':' || (station_id = '" + oldId + "'), ',') FROM "
                    "(SELECT * FROM runs ORDER BY run_no)"),
              QStringLiteral("MACHINE_2:1,MACHINE_2:1,%1:%2,%1:%2").arg(machine).arg(move.newId ? 0 : 1).toStdString())
        << "the runs before keep the id they were made under";
  }
}

// The original goes on under its own id beside its copy, and a copy that never ran names no machine to keep.
TEST(RecordsStationId, TheOriginalKeepsItsIdAndAnUnusedCopyTakesItsOwn) {
  const qrv::test::TempDir dir;
  const QString original = QString::fromStdString(dir.File("a"));
  QString oldId;
  {
    Store store;
    ASSERT_EQ(store.Open(original), Store::OpenResult::Ok) << store.Error().toStdString();
    // The original only opens and never writes a run, so no machine name is recorded for the copy
    // to report.
    oldId = store.StationId();
  }
  std::filesystem::copy(dir.File("a"), dir.File("b"), std::filesystem::copy_options::recursive);
  Store copy;
  ASSERT_EQ(copy.Open(QString::fromStdString(dir.File("b"))), Store::OpenResult::Ok) << copy.Error().toStdString();
  ASSERT_TRUE(WriteUnder(copy, QStringLiteral("MACHINE_15"), 1));
  EXPECT_NE(copy.StationId(), oldId);
  const std::optional<StationIdTaken> taken = copy.TakeStationIdTaken();
  ASSERT_TRUE(taken);
  // The old machine is empty because the original never wrote a run.
  EXPECT_EQ(taken->oldMachine, QString());
  Store store;
  ASSERT_EQ(store.Open(original), Store::OpenResult::Ok) << store.Error().toStdString();
  // The original, reopened after its copy took a new id, writes under its old id and reports
  // nothing.
  ASSERT_TRUE(WriteUnder(store, QStringLiteral("MACHINE_2"), 2));
  EXPECT_EQ(store.StationId(), oldId);
  EXPECT_FALSE(store.TakeStationIdTaken());
}

// The station says it in the platform error log once, at the run that took the id, and not again.
TEST(RecordsStationId, TheRecorderSaysTheIdItTookOnce) {
  const qrv::test::TempDir dir;
  QString oldId;
  {
    Store store;
    ASSERT_EQ(store.Open(QString::fromStdString(dir.File("a"))), Store::OpenResult::Ok) << store.Error().toStdString();
    oldId = store.StationId();
    ASSERT_TRUE(WriteUnder(store, QStringLiteral("MACHINE_2"), 1));
  }
  std::filesystem::copy(dir.File("a"), dir.File("b"), std::filesystem::copy_options::recursive);
  // The log callback appends under this mutex, and the lines are read below under the same mutex.
  std::mutex lock;
  std::vector<std::string> lines;
  QString newId;
  {
    Recorder recorder(QString::fromStdString(dir.File("b")), [&](const QString& line) {
      const std::lock_guard guard(lock);
      lines.push_back(line.toStdString());
    });
    for (qint64 start = 10; start < 13; ++start) {
      RunRecord run = test::MakeRun(0, "L", start);
      run.machineName = QStringLiteral("MACHINE_15");
      // Record's result goes to WaitUntil with a predicate that accepts only true, so each of the
      // three runs must end up stored.
      EXPECT_TRUE(qrv::test::WaitUntil([&] { return recorder.Record(run); }, [](bool stored) { return stored; }));
    }
    // The id is read while the recorder still exists, before the block destroys it.
    newId = recorder.StationId();
  }
  ASSERT_NE(newId, oldId);
  const std::lock_guard guard(lock);
  // Three runs under the new machine name give exactly one log line.
  ASSERT_EQ(lines.size(), 1u);
  // That one line names both machines and both ids.
  for (const QString& part : {QStringLiteral("MACHINE_2"), QStringLiteral("MACHINE_15"), oldId, newId})
    EXPECT_NE(lines[0].find(part.toStdString()), std::string::npos) << part.toStdString() << " in " << lines[0];
}

}  // namespace
}  // namespace records
