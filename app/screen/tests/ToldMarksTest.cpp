// A site marks its run just before the result goes to the handler and the mark leaves once the run's count is
// stored: a station that ends at any step of a run has the run counted once at its next start, and recorded or
// kept as a run without record, and says so; a start of a copied station or model folder leaves the marks it
// carries to the station that wrote them.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CountsLife.h"
#include "ProgramFolder.h"
#include "port/ini.h"
#include "qrv_test/file_text.h"
#include "qrv_test/station_folder.h"

namespace {

using namespace counts_life;
namespace fs = std::filesystem;

constexpr char kMarkA[] = "Ref/M/RunTold_0.json";
constexpr char kAdded[] = "Counts: 1 runs whose result may have reached the handler had no count when the station "
                          "ended (site A 1)";
constexpr char kNotHere[] = "not this one: not counted here, removed";

QJsonObject MarkOf(const std::string& path) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(qrv::test::ReadFile(path))).object();
}

int KeptSaid(const std::vector<std::string>& lines) {
  int said = 0;
  for (const std::string& line : lines) said += Occurrences(line, std::string("1") + kKept);
  return said;
}

enum class Step { Marked, Recorded, Counted };

struct EndCase {
  const char* name;
  Step last;  // the last step the run took before the station ended
  bool pass = true;
  bool markOutlivesCount = false;  // the station ended between the count's write and its mark's leaving
  bool markRefused = false;
  Figures after;
  int added = 0;  // runs the start adds to the counts by their mark, and says
  int kept = 0;   // runs the records keep without record, and say
};

// Each step of one run, with what must hold of its mark at that step.
void RunUntil(Life& life, const EndCase& c, const qrv::test::StationFolder& station) {
  const Life::SiteRun run{0, c.pass, c.markRefused};
  const qint64 start = life.Begin(run);
  const std::string mark = station.Path(kMarkA);
  if (c.markRefused) {
    EXPECT_FALSE(fs::exists(mark)) << "a mark the disk refused is no mark";
  } else {
    const QJsonObject written = MarkOf(mark);
    EXPECT_EQ(written.value("site").toInt(-1), 0);
    EXPECT_EQ(written.value("start_utc_ms").toInteger(), start) << "the mark names the run by its start";
    EXPECT_EQ(written.value("pass").toBool(!c.pass), c.pass) << "the mark says what its count takes";
  }
  if (c.last == Step::Marked) return;
  life.Record(run);
  if (c.last == Step::Recorded) return;
  const std::string before = fs::exists(mark) ? qrv::test::ReadFile(mark) : std::string();
  EXPECT_TRUE(life.Count(run));
  EXPECT_FALSE(fs::exists(mark)) << "the mark leaves once the count is stored";
  EXPECT_EQ(port::ini::ReadString(station.Path(kConfig), "LOT_COUNT_0", "LAST_COUNTED_START_MS", ""),
            std::to_string(start))
      << "the count's write names the run it took";
  if (c.markOutlivesCount) qrv::test::WriteFile(mark, before);
}

TEST(ToldMarksTest, ARunTheStationEndedAtAnyStepIsCountedOnceAndRecordedOrKeptWithoutRecord) {
  const EndCase cases[] = {
      {"marked, then the station ended", Step::Marked, true, false, false, {1, 0, 1}, 1, 1},
      {"a failing run marked, then the station ended", Step::Marked, false, false, false, {1, 0, 1}, 1, 1},
      {"marked and recorded, then the station ended", Step::Recorded, true, false, false, {1, 1, 0}, 1, 0},
      {"counted, the station ended before its mark left", Step::Counted, true, true, false, {1, 1, 0}, 0, 0},
      {"a whole run", Step::Counted, true, false, false, {1, 1, 0}, 0, 0},
      {"its mark refused, recorded, then the station ended", Step::Recorded, true, false, true, {1, 1, 0}, 0, 0},
      {"its mark refused, a whole run", Step::Counted, true, false, true, {1, 1, 0}, 0, 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const qrv::test::StationFolder station;
    {
      Life life(RecordsFolder(station));
      ASSERT_TRUE(life.Started());
      ASSERT_NO_FATAL_FAILURE(RunUntil(life, c, station));
      life.End();
    }
    // A second start finds nothing more to count: the records' catch-up knows the run the mark counted.
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start) + " after the end");
      const std::vector<std::string> said = Restart(station);
      EXPECT_EQ(Seen(station), c.after);
      EXPECT_EQ(Count(station, 0, "PASS"), c.pass ? c.after.total : 0);
      EXPECT_EQ(Count(station, 0, "FAIL"), c.pass ? 0 : c.after.total);
      EXPECT_EQ(Occurrences(ErrorLog(station), kAdded), c.added) << ErrorLog(station);
      EXPECT_EQ(KeptSaid(said), start == 1 ? c.kept : 0) << ::testing::PrintToString(said);
      EXPECT_FALSE(station.Exists(kMarkA)) << "the mark leaves with its run's count";
    }
  }
}

// A station folder copied, or a model's folder copied as another model, while a mark was left in it: the copy
// counts none of it and says so; the station that wrote it still counts its run.
TEST(ToldMarksTest, AMarkCarriedByACopyIsLeftToTheStationThatWroteIt) {
  for (const bool wholeStation : {true, false}) {
    SCOPED_TRACE(wholeStation ? "the station's folder copied" : "the model's folder copied as model N");
    const qrv::test::StationFolder station;
    {
      Life life(RecordsFolder(station));
      ASSERT_TRUE(life.Started());
      life.Begin({});
      life.End();
    }
    if (wholeStation) {
      const qrv::test::StationFolder copy;
      fs::copy(station.Root(), copy.Root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      Restart(copy);
      EXPECT_EQ(Seen(copy), (Figures{0, 0, 0}));
      EXPECT_EQ(Occurrences(ErrorLog(copy), kNotHere), 1) << ErrorLog(copy);
      EXPECT_FALSE(copy.Exists(kMarkA));
    } else {
      fs::copy(station.Path("Ref/M"), station.Path("Ref/N"), fs::copy_options::recursive);
      ASSERT_TRUE(port::ini::WriteString(station.Path("Config/QRV_Config.ini"), "QRV_Equip", "Model_Name", "N"));
      Restart(station);
      EXPECT_EQ(port::ini::ReadString(station.Path("Ref/N/Config.ini"), "LOT_COUNT_0", "TOTAL", "0"), "0");
      EXPECT_EQ(Occurrences(ErrorLog(station), kNotHere), 1) << ErrorLog(station);
      EXPECT_FALSE(station.Exists("Ref/N/RunTold_0.json"));
      ASSERT_TRUE(port::ini::WriteString(station.Path("Config/QRV_Config.ini"), "QRV_Equip", "Model_Name", "M"));
    }
    ProgramFolder::SetRoot(station.Root());
    Restart(station);
    EXPECT_EQ(Seen(station), (Figures{1, 0, 1})) << "the station that wrote the mark counts its run";
    EXPECT_EQ(Occurrences(ErrorLog(station), kAdded), 1) << ErrorLog(station);
  }
}

// Each site has a mark of its own, and a write that stores a site's count takes that site's mark alone, and only
// the mark of the run it counted: a site's run under way keeps its mark whatever write comes meanwhile.
TEST(ToldMarksTest, AWriteOfTheCountsTakesTheMarksOfTheRunsItCountedAlone) {
  const qrv::test::StationFolder station;
  constexpr char kMarkB[] = "Ref/M/RunTold_1.json";
  {
    Life life(RecordsFolder(station), kLot, 2);
    ASSERT_TRUE(life.Started());
    const Life::SiteRun a{0}, b{1};
    const auto countRefused = [&] {
      life.Begin(b);
      life.Record(b);
      EXPECT_FALSE(life.Count(b, true)) << "the disk refuses site B's count";
      EXPECT_TRUE(station.Exists(kMarkB)) << "a run whose count is not stored keeps its mark";
    };
    const auto wholeRunOfA = [&] {
      life.Begin(a);
      life.Record(a);
      EXPECT_TRUE(life.Count(a));
      EXPECT_FALSE(station.Exists(kMarkA));
    };
    countRefused();
    wholeRunOfA();
    EXPECT_FALSE(station.Exists(kMarkB)) << "site A's write stored site B's count too, and took its mark";
    countRefused();
    life.Begin(b);
    wholeRunOfA();
    EXPECT_TRUE(station.Exists(kMarkB)) << "site A's write stored site B's earlier run, not the one under way";
    life.End();
  }
  Restart(station, kLot, 2);
  EXPECT_EQ(Seen(station, 0), (Figures{2, 2, 0}));
  EXPECT_EQ(Seen(station, 1), (Figures{3, 2, 1}));
  EXPECT_EQ(Occurrences(ErrorLog(station), "Counts: 1 runs whose result may have reached the handler had no count "
                                           "when the station ended (site B 1)"),
            1)
      << ErrorLog(station);
}

}  // namespace
