// The whole board stack on simulated boards: hardware library, facade, board library, driver interface and
// the simulator, loaded from a copy of the built station with the shipped model.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "EncapsulationTable.h"
#include "HardwareBoardLease.h"
#include "VelkaraSim.h"
#include "port/clock.h"
#include "port/run_stop.h"
#include "qrv_test/side_by_side.h"
#include "qrv_test/scoped_env.h"
#include "qrv_test/temp_dir.h"
#include "qrv_test/test_station.h"
#include "qrv_test/wait.h"

namespace {

using namespace hw_test;

class Sim {
 public:
  explicit Sim(const std::string& path) : module_(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
  ~Sim() {
    if (module_) dlclose(module_);
  }
  template <typename Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(module_, name));
  }
  bool Loaded() const { return module_ != nullptr; }

 private:
  void* module_;
};

#define SIM(name) sim_->Get<decltype(&name)>(#name)

class HardwareSim : public ::testing::Test {
 protected:
  void Start(int para, const std::string& extraSensor = "") {
    ::setenv("QRV_SIM_BOARDS", "2", 1);
    station_ = std::make_unique<TestStation>(::testing::UnitTest::GetInstance()->current_test_info()->name(), "");
    const std::string model = std::string(QRV_SOURCE_DIR) + "/app/station/Ref/Init_Model/";
    std::filesystem::copy_file(model + "Sensor.ini", station_->ModelFile("Sensor.ini"));
    std::filesystem::copy_file(model + "Register.ini", station_->ModelFile("Register.ini"));
    if (!extraSensor.empty()) {
      std::ofstream(station_->ModelFile("Sensor.ini"), std::ios::app) << extraSensor;
    }
    record_ = std::make_unique<TestRecord>(station_->Root(), para);
    TakeSiteLines();
    ResetLoadedSimBoards();
    hardware_ = std::make_unique<LoadedHardware>(*station_, record_->get());
    ASSERT_NE(hardware_->table(), nullptr);
    // By its soname: the boards stay loaded for the process, from whichever test's station loaded them first.
    sim_ = std::make_unique<Sim>("VelkaraSim.so");
    ASSERT_TRUE(sim_->Loaded());
  }
  void TearDown() override {
    if (sim_ && sim_->Loaded()) SIM(VelkaraSim_SetFaults)("");
    sim_.reset();
    hardware_.reset();
    station_.reset();
  }
  HardwareFunctionTable& T() { return *hardware_->table(); }
  EncapsulationTable& Board() { return *T().GetPCI(); }

  // Power-up, register script and stream start of one module.
  void BringUp(int board, int site) {
    ASSERT_EQ(T().PowerUpSequence(board, site, 1), 1);
    ASSERT_EQ(T().RegisterSet(board, site, "[REGISTER]"), 1);
    ASSERT_EQ(Board().LVDS_SetResolution(board, 640, 480), 1);
    ASSERT_EQ(Board().LVDS_Start(board), 1);
  }

  void ExpectPattern(const std::vector<unsigned char>& frame) {
    const auto sample = SIM(VelkaraSim_PatternSample);
    for (int y = 0; y < 480; y += 37) {
      for (int x = 0; x < 640; x += 13) {
        const std::size_t i = (static_cast<std::size_t>(y) * 640 + x) * 2;
        ASSERT_EQ(frame[i] | (frame[i + 1] << 8), static_cast<int>(sample(x, y, 10))) << x << "," << y;
      }
    }
  }

  std::optional<port::clock::VirtualTimeScope> virtualTime_{std::in_place};
  std::unique_ptr<TestStation> station_;
  std::unique_ptr<TestRecord> record_;
  std::unique_ptr<LoadedHardware> hardware_;
  std::unique_ptr<Sim> sim_;
};

TEST_F(HardwareSim, OpensBothBoardsPowersUpInOrderAndGrabsThePattern) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  EXPECT_EQ(hardware_->Find<GetDeviecInit_Fn>("GetDeviecInit")(), 1);
  for (const char* key : {"OPEN_DEVICE_INIT_FLAG_0", "OPEN_DEVICE_INIT_FLAG_1"}) {
    EXPECT_EQ(port::ini::ReadString(record_->SensorPath(), "HW_INIT", key, ""), "1") << key;
  }
  SIM(VelkaraSim_ClearEvents)();
  BringUp(1, 1);
  std::vector<std::pair<int, std::int64_t>> supplies;
  VelkaraSimEvent e{};
  for (int i = 0; i < SIM(VelkaraSim_EventCount)(); ++i) {
    SIM(VelkaraSim_GetEvent)(i, &e);
    if (e.kind == kSimEventSupply && e.board == 1 && e.value > 0) supplies.emplace_back(e.channel, e.timeNs);
  }
  ASSERT_EQ(supplies.size(), 3u);
  EXPECT_EQ(supplies[0].first, 2);
  EXPECT_EQ(supplies[1].first, 0);
  EXPECT_EQ(supplies[2].first, 1);
  EXPECT_GE(supplies[1].second - supplies[0].second, 5'000'000);
  EXPECT_GE(supplies[2].second - supplies[1].second, 2'000'000);
  EXPECT_EQ(SIM(VelkaraSim_SensorRegister)(1, 0x0340), 0x01);
  EXPECT_EQ(SIM(VelkaraSim_SensorStreaming)(1), 1);

  std::vector<unsigned char> frame(static_cast<std::size_t>(T().GetImageSize(10, 640, 480)));
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(T().GetImage(1, frame.data(), static_cast<int>(frame.size())), 1) << i;
    ExpectPattern(frame);
  }
  EXPECT_EQ(T().PowerDownSequence(1, 1), 1);
}

TEST_F(HardwareSim, CrcGrabCountsExactlyTheCorruptedLines) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  SIM(VelkaraSim_SetStream)(0, 2, 1);
  BringUp(0, 0);
  // A small frame: the faulty grab retries until its time limit.
  ASSERT_EQ(Board().LVDS_SetResolution(0, 64, 48), 1);
  const int grabSize = T().GetCRCImageSize(2, 64, 48);
  std::vector<unsigned char> grab(static_cast<std::size_t>(grabSize));
  std::vector<unsigned char> image(static_cast<std::size_t>(64 * 5 / 4 * 48));
  int crcFail = -1;
  int second = -1;
  const int bad[] = {3, 7, 30};
  SIM(VelkaraSim_SetBadCrcLines)(0, bad, 3);
  TakeSiteLines();
  EXPECT_EQ(T().GetCRCImage(0, 0, image.data(), grab.data(), grabSize, 64, 48, 2, 0, 0, &crcFail, &second, 1), 0);
  std::set<std::string> failedLines;
  for (const std::string& line : TakeSiteLines()) {
    if (line.find("_Line ") != std::string::npos) failedLines.insert(line.substr(2, 4));
    if (line.rfind("A:1 FRAME(", 0) == 0) {
      EXPECT_NE(line.find("COUNT: 3"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(failedLines, (std::set<std::string>{"0003", "0007", "0030"}));

  SIM(VelkaraSim_SetBadCrcLines)(0, nullptr, 0);
  EXPECT_EQ(T().GetCRCImage(0, 0, image.data(), grab.data(), grabSize, 64, 48, 2, 1, 0, &crcFail, &second, 0), 1);
  EXPECT_EQ(crcFail, 0);
  EXPECT_EQ(second, 0);
  // Packed RAW10: four samples' high bits, then their low bits.
  const auto sample = SIM(VelkaraSim_PatternSample);
  EXPECT_EQ(image[0], sample(0, 0, 10) >> 2);
  EXPECT_EQ(image[80 * 5 + 4] & 0x03, sample(0, 5, 10) & 0x03);
}

TEST_F(HardwareSim, FailuresGiveTheirResultsInVirtualTime) {
  ASSERT_NO_FATAL_FAILURE(Start(2));
  TakeSiteLines();
  SIM(VelkaraSim_SetFault)(0, "sensor_nak", 1);
  ASSERT_EQ(T().PowerUpSequence(0, 0, 1), 1);
  EXPECT_EQ(T().RegisterSet(0, 0, "[REGISTER]"), 0);
  EXPECT_EQ(TakeSiteLines().back(), "A:I2C Fail:103,1");
  SIM(VelkaraSim_SetFaults)("");

  SIM(VelkaraSim_SetFault)(1, "dead_board", 1);
  const auto start = port::clock::Now();
  EXPECT_EQ(T().PowerUpSequence(1, 1, 1), 0);
  EXPECT_EQ(TakeSiteLines().back(), "B:DP_Init Fail");
  std::vector<unsigned char> frame(640 * 480 * 2);
  EXPECT_EQ(T().GetImage(1, frame.data(), static_cast<int>(frame.size())), 0);
  SIM(VelkaraSim_SetFaults)("");

  SIM(VelkaraSim_SetFault)(1, "mailbox_timeout", 1);
  EXPECT_EQ(T().PowerUpSequence(1, 1, 1), 0);
  EXPECT_EQ(TakeSiteLines().back(), "B:DP_Init Fail");
  SIM(VelkaraSim_SetFaults)("");
  EXPECT_LT(port::clock::ElapsedMs(start), 60 * 60 * 1000);
}

// Two sites grab at once: each from its own board, or both from board 0 when one board serves all.
TEST_F(HardwareSim, TwoSitesGrabAtOnce) {
  for (const int para : {2, 1}) {
    ASSERT_NO_FATAL_FAILURE(Start(para));
    BringUp(0, 0);
    if (para == 2) BringUp(1, 1);
    int failed[2] = {};
    const auto site = [&](int index, int board) {
      return [&, index, board](int) {
        std::vector<unsigned char> frame(640 * 480 * 2);
        if (T().GetImage(board, frame.data(), static_cast<int>(frame.size())) != 1) ++failed[index];
      };
    };
    EXPECT_TRUE(qrv::test::RunSideBySide({site(0, 0), site(1, para == 2 ? 1 : 0)}, 5)) << "para " << para;
    EXPECT_EQ(failed[0] + failed[1], 0) << "para " << para;
    TearDown();
  }
}

// A site's start takes only a board whose link came up: on a model of four boards with two simulated, boards
// 2 and 3 never opened, and no index outside 0 to 3 is a board.
TEST_F(HardwareSim, SitesTakeOnlyTheBoardsThatOpened) {
  ASSERT_NO_FATAL_FAILURE(Start(4));
  const auto acquire = hardware_->Find<hwtable::AcquireBoard_Fn>("AcquireBoard");
  const auto release = hardware_->Find<hwtable::ReleaseBoard_Fn>("ReleaseBoard");
  ASSERT_NE(acquire, nullptr);
  ASSERT_NE(release, nullptr);
  const std::pair<int, int> cases[] = {{0, hwtable::kAcquireTaken}, {1, hwtable::kAcquireTaken},
                                       {2, hwtable::kAcquireNoBoard}, {3, hwtable::kAcquireNoBoard},
                                       {4, hwtable::kAcquireNoBoard}, {-1, hwtable::kAcquireNoBoard}};
  for (const auto& [board, answer] : cases) {
    EXPECT_EQ(acquire(board, 0, 0), answer) << "board " << board;
    if (answer == hwtable::kAcquireTaken) release(board);
  }
}

// The handler's standby-offset request: both measurements of each channel land in the machine-wide file.
TEST_F(HardwareSim, StandbyAndDynamicOffsetsAreStoredUnderTheRequestsPara) {
  const qrv::test::TempDir drives;
  const qrv::test::ScopedEnv root("QRV_DRIVE_ROOT", drives.path());
  ASSERT_NO_FATAL_FAILURE(Start(2));
  using Offset = int (*)(int, int, int);
  const auto measure = hardware_->Find<Offset>("OnStandbyDynamicOffset");
  ASSERT_NE(measure, nullptr);
  TakeSiteLines();
  EXPECT_EQ(measure(1, 1, 2), 1);
  const std::string file = drives.path() + "/d/TEST/Machine/Tester_MachineSpec.ini";
  for (int c = 0; c < 8; ++c) {
    for (const char* word : {"Standby", "Dynamic"}) {
      const std::string key = "2_Current_" + std::string(word) + "_Measure_offset_" + std::to_string(c);
      EXPECT_NE(port::ini::ReadString(file, "CURRENT_TEST", key.c_str(), "none"), "none") << key;
    }
  }
  const std::vector<std::string> lines = TakeSiteLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "B:Standby Offset measure...");
  EXPECT_EQ(lines.back().rfind("B:OffSet Ch : 7, Stanby Offset Result : ", 0), 0u) << lines.back();

  // A drive that cannot take the file fails the request instead of answering success.
  std::filesystem::remove_all(drives.path() + "/d");
  std::ofstream(drives.path() + "/d") << "a file where the drive folder should be";
  EXPECT_EQ(measure(0, 0, 2), 0);
  EXPECT_EQ(TakeSiteLines().back().rfind("A:Fail : Offset Write [", 0), 0u);

  SIM(VelkaraSim_SetFault)(0, "dead_board", 1);
  EXPECT_EQ(measure(0, 0, 2), 0);
  EXPECT_EQ(TakeSiteLines().back().rfind("A:Something wrong, Check Hardware!! Error code:", 0), 0u);
}

// Board 0's link stays down and the model asks for the most tries, 100 of 2 s each. A try under way runs to its
// time-out on the board; the stop or the close then ends the check, where the tries would hold it over 200 s.
constexpr auto kCloseBound = std::chrono::seconds(10);

// Who ends a piece of site work: the run's stop, or the close for work that no stop cuts (a module's End cycle, a
// single-item test).
struct Cutter {
  const char* what;
  bool onlyTheCloseCuts;
};
constexpr Cutter kCutters[] = {{"a run's stop", false}, {"the close of an End cycle", true}};

struct CutWork {
  int result = -1;
  std::uint32_t cuts = 0;
};

// Runs `work` on a thread of its own under the cutter's scope, cuts it once `underWay` holds, and gives its result
// and the cuts its scope counted; nullopt, with the failure recorded, when it did not end within the close's bound.
template <typename Work, typename UnderWay>
std::optional<CutWork> CutOnceUnderWay(const Cutter& cutter, Work work, UnderWay underWay) {
  std::atomic<bool> closing{false};
  std::future<CutWork> done = std::async(std::launch::async, [&] {
    std::optional<port::RunStopScope> scope;
    if (cutter.onlyTheCloseCuts) {
      scope.emplace(closing);
    } else {
      scope.emplace(port::RunStopCount());
    }
    const int result = work();
    return CutWork{result, port::RunCuts()};
  });
  const ::testing::AssertionResult started = qrv::test::WaitUntil(underWay, [](bool seen) { return seen; });
  if (cutter.onlyTheCloseCuts) {
    closing = true;
  } else {
    port::RaiseRunStop();
  }
  EXPECT_TRUE(started) << cutter.what << ": the work never got under way";
  const bool ended = done.wait_for(kCloseBound) == std::future_status::ready;
  EXPECT_TRUE(ended) << cutter.what << ": the work went on";
  if (!ended) return std::nullopt;
  return done.get();
}

class HardwareSimLinkDown : public HardwareSim {
 protected:
  void StartLinkDown() {
    // The tries wait on the board's time-out in real time, as they do when the station closes.
    virtualTime_.reset();
    ASSERT_NO_FATAL_FAILURE(Start(2));
    port::ini::WriteString(record_->SensorPath(), "SENSOR_SET", "LinkRetry", "100");
    SIM(VelkaraSim_SetFault)(0, "link_down", 1);
    qrv::test::ClearCapturedSetLog();
  }
  static bool SiteLogHas(int site, const std::string& line) {
    const std::vector<std::string> lines = qrv::test::CapturedSetLog(site);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// The station's close while the setup dialog's play checks the link: the check ends, and the power-down that
// follows takes the module's supplies down.
TEST_F(HardwareSimLinkDown, TheCloseEndsAPlayRunsLinkCheck) {
  ASSERT_NO_FATAL_FAILURE(StartLinkDown());
  // A script without a pause: once its key is logged, the cycle is in its link check or a moment before it.
  WriteFile(record_->RegisterPath(), "[REGISTER]\n[END]\n");
  ASSERT_EQ(hardware_->Find<OnPlay_Fn>("OnPlay")(0, 0), 1);
  ASSERT_TRUE(qrv::test::WaitUntil([] { return SiteLogHas(0, "Register Set Key :: [REGISTER]"); },
                                   [](bool seen) { return seen; }));
  std::future<void> closed = std::async(std::launch::async, [this] { hardware_.reset(); });
  ASSERT_EQ(closed.wait_for(kCloseBound), std::future_status::ready) << "the close waited out the link's tries";
  EXPECT_TRUE(SiteLogHas(0, "[Startverify] - stopped")) << testing::PrintToString(qrv::test::CapturedSetLog(0));
  for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(SIM(VelkaraSim_SupplyVolts)(0, channel), 0.0) << channel;
}

// A site item's link check serves the site's run: the run's stop ends it, and so does the close for work that no
// stop cuts (a module's End cycle, a single-item test). The step counts as cut, so it fails no module.
TEST_F(HardwareSimLinkDown, TheRunsStopOrTheCloseEndsAnItemsLinkCheck) {
  ASSERT_NO_FATAL_FAILURE(StartLinkDown());
  for (const Cutter& cutter : kCutters) {
    qrv::test::ClearCapturedSetLog();
    std::atomic<bool> serving{false};
    const int commands = SIM(VelkaraSim_CommandCount)(0);
    const std::optional<CutWork> cut = CutOnceUnderWay(
        cutter,
        [&] {
          serving = true;
          return T().Startverify(0, 0, 0, 0x0011, 640, 480, 0);
        },
        // The scope is in place and the board answers the first try.
        [&] { return serving && SIM(VelkaraSim_CommandCount)(0) > commands; });
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->result, 0) << cutter.what;
    EXPECT_EQ(cut->cuts, 1u) << cutter.what;
    EXPECT_EQ(qrv::test::CapturedSetLog(0), std::vector<std::string>{"[Startverify] - stopped"}) << cutter.what;
  }
}

// A sensor script's poll of a register that never holds the value it waits for (a mistyped value or count of
// tries) holds the site for every try, 30000 of a millisecond and a read each here. The run's stop ends the poll
// between two tries, and so does the close for work that no stop cuts; the script ends there, and the step
// counts as cut, so it fails no module.
TEST_F(HardwareSim, TheRunsStopOrTheCloseEndsAScriptsRegisterPoll) {
  // The tries wait in real time, as they do when the stop comes.
  virtualTime_.reset();
  ASSERT_NO_FATAL_FAILURE(Start(2));
  WriteFile(record_->RegisterPath(), "[REGISTER]\nRDCH 0x0005=0xAB 30000\n0x0F00 0x5A\n[END]\n");
  // The sensor answers only a powered module.
  ASSERT_EQ(T().PowerUpSequence(0, 0, 1), 1);
  const std::string aTry = "0 Check Addr:5, Data: 0";
  const auto tries = [&] {
    const std::vector<std::string> lines = qrv::test::CapturedSetLog(0);
    return std::count(lines.begin(), lines.end(), aTry);
  };
  for (const Cutter& cutter : kCutters) {
    qrv::test::ClearCapturedSetLog();
    const std::optional<CutWork> cut =
        CutOnceUnderWay(cutter, [&] { return T().RegisterSet(0, 0, "[REGISTER]"); }, [&] { return tries() >= 2; });
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->result, 0) << cutter.what;
    EXPECT_EQ(cut->cuts, 1u) << cutter.what;
    EXPECT_EQ(qrv::test::CapturedSetLog(0).back(), "Register Set stopped :: [REGISTER]") << cutter.what;
    EXPECT_LT(tries(), 30000) << cutter.what;
    EXPECT_EQ(SIM(VelkaraSim_SensorRegister)(0, 0x0F00), -1) << cutter.what << ": the script went on past the poll";
  }
}

}  // namespace
