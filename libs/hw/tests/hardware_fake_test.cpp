// The hardware library over a recording fake board library: the table, the boards in use, the power
// sequences and the register scripts, checked by the board calls they make.
#include <gtest/gtest.h>

#include "../../encap/tests/fake_board_control.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>

#include "HardwareBoardLease.h"
#include "open_flags.h"
#include "port/clock.h"
#include "port/run_stop.h"
#include "qrv_test/wait.h"
#include "qrv_test/test_station.h"

namespace {

using namespace hw_test;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::vector<std::string> CallsStartingWith(const std::string& calls, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(calls)) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

class HardwareFake : public ::testing::Test {
 protected:
  void Start(int para, const std::string& sensor, const std::string& registers = "") {
    station_ = std::make_unique<TestStation>(
        ::testing::UnitTest::GetInstance()->current_test_info()->name(), QRV_FAKE_BOARD_FILE);
    WriteFile(station_->ModelFile("Sensor.ini"), sensor);
    if (!registers.empty()) WriteFile(station_->ModelFile("Register.ini"), registers);
    record_ = std::make_unique<TestRecord>(station_->Root(), para);
    TakeSiteLines();
    hardware_ = std::make_unique<LoadedHardware>(*station_, record_->get());
    ASSERT_NE(hardware_->table(), nullptr);
    board_ = std::make_unique<encap_test::FakeBoardControl>(station_->BoardFile());
    ASSERT_TRUE(board_->Loaded());
  }
  void TearDown() override {
    board_.reset();
    hardware_.reset();
    station_.reset();
  }
  HardwareFunctionTable& T() { return *hardware_->table(); }

  std::unique_ptr<TestStation> station_;
  std::unique_ptr<TestRecord> record_;
  std::unique_ptr<LoadedHardware> hardware_;
  std::unique_ptr<encap_test::FakeBoardControl> board_;
};

constexpr const char* kBasicSensor =
    "[SENSOR_SET]\nQRV_SENSOR_DPSPEED=2.7\nQRV_SENSOR_DPLANE=2\nQRV_SENSOR_SLAVEADDR=0x36\n"
    "[QRV_HW]\nHW_USB_ID=2\n";

TEST_F(HardwareFake, TableSlotsAreTheNamedExports) {
  Start(2, kBasicSensor);
  EXPECT_EQ(T().m_hModule, hardware_->module());
#define CHECK_SLOT(name, result, params) \
  EXPECT_EQ(reinterpret_cast<void*>(T().name), dlsym(hardware_->module(), #name)) << #name;
  QRV_HARDWARE_FUNCTIONS(CHECK_SLOT)
#undef CHECK_SLOT
  EXPECT_NE(T().GetPCI(), nullptr);
  EXPECT_EQ(T().GetPCI(), hardware_->Find<EncapsulationTable* (*)()>("GetUSB")());
}

TEST_F(HardwareFake, BoardsInUseFollowParaAndUsbId) {
  struct Case {
    int para;
    std::vector<std::string> inits;
  };
  for (const Case& c : {Case{1, {"VKL_LVDS_Init(2)"}}, Case{3, {"VKL_LVDS_Init(0)", "VKL_LVDS_Init(1)", "VKL_LVDS_Init(2)"}},
                        Case{6, {"VKL_LVDS_Init(0)", "VKL_LVDS_Init(1)", "VKL_LVDS_Init(2)", "VKL_LVDS_Init(3)"}}}) {
    Start(c.para, kBasicSensor);
    EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_LVDS_Init"), c.inits) << "para " << c.para;
    for (int b = 0; b < 4; ++b) {
      const bool used = b < static_cast<int>(c.inits.size()) ? true : false;
      const std::string expected = c.para == 1 ? (b == 2 ? "1" : "0") : (used ? "1" : "0");
      EXPECT_EQ(port::ini::ReadString(record_->SensorPath(), "HW_INIT", "OPEN_DEVICE_INIT_FLAG_" + std::to_string(b), ""),
                expected)
          << "para " << c.para << " board " << b;
    }
    EXPECT_EQ(hardware_->Find<GetDeviecInit_Fn>("GetDeviecInit")(), 1);
    const int usbId = hardware_->Find<GetUSBID_Fn>("GetUSBID")();
    EXPECT_EQ(usbId, c.para == 1 ? 2 : -1);
    board_->Clear();
    const std::string path = station_->BoardFile();
    hardware_.reset();
    const encap_test::FakeBoardControl after(path);
    const auto closes = Lines(after.Calls());
    ASSERT_FALSE(closes.empty());
    EXPECT_EQ(closes.back(), "VKL_CloseDevice()");
    EXPECT_EQ(CallsStartingWith(after.Calls(), "VKL_LVDS_Close").size(), c.inits.size());
    board_.reset();
    station_.reset();
  }
}

TEST_F(HardwareFake, NoBoardFoundLeavesDevicesClosed) {
  // The fake answers OpenDevice with 1 unless told otherwise; a fresh load after the result is set sees 0.
  Start(2, kBasicSensor);
  board_->SetResult("VKL_OpenDevice", 0);
  hardware_.reset();
  hardware_ = std::make_unique<LoadedHardware>(*station_, record_->get());
  EXPECT_EQ(hardware_->Find<GetDeviecInit_Fn>("GetDeviecInit")(), 0);
  EXPECT_NE(T().GetPCI(), nullptr);
}

// The handler's status inquiry answers "Platform Ready" for a board whose flag is 1. An open writes every board's
// flag, so a 1 that an earlier start wrote never outlives an open that did not bring that board up.
TEST_F(HardwareFake, AnOpenClearsTheFlagOfEveryBoardItDidNotBringUp) {
  const std::string everyBoardOpened = std::string(kBasicSensor) +
                                       "[HW_INIT]\nOPEN_DEVICE_INIT_FLAG_0=1\nOPEN_DEVICE_INIT_FLAG_1=1\n"
                                       "OPEN_DEVICE_INIT_FLAG_2=1\nOPEN_DEVICE_INIT_FLAG_3=1\n";
  struct Case {
    const char* what;
    int para;
    const char* failing;  // the board call that fails at the open, or none
    const char* flags;
  };
  const Case cases[] = {
      {"para 0 names no board", 0, nullptr, "0000"},
      {"para -1 names no board", -1, nullptr, "0000"},
      {"no board found", 4, "VKL_OpenDevice", "0000"},
      {"no link came up", 4, "VKL_LVDS_Init", "0000"},
      {"two boards: those past the count", 2, nullptr, "1100"},
      {"one board, HW_USB_ID 2", 1, nullptr, "0010"},
      {"more boards named than there are", 6, nullptr, "1111"},
  };
  for (const Case& c : cases) {
    Start(c.para, kBasicSensor);
    WriteFile(record_->SensorPath(), everyBoardOpened);
    board_->Clear();
    if (c.failing) board_->SetResult(c.failing, 0);
    hardware_.reset();
    hardware_ = std::make_unique<LoadedHardware>(*station_, record_->get());
    EXPECT_EQ(OpenFlags(record_->SensorPath()), c.flags) << c.what;
    TearDown();
  }
}

TEST_F(HardwareFake, SettingGettersAndDpFallbacks) {
  Start(2, "[SENSOR_SET]\nQRV_SENSOR_DPLANE=4\nQRV_SENSOR_DPLANE2=1\nQRV_SENSOR_DPSPEED=5.4\n"
           "QRV_SENSOR_SIZE_X=640\nQRV_SENSOR_SLAVEADDR=0x36\nQRV_SENSOR_LANE_SELECT=0x0011\n");
  EXPECT_EQ(T().GetDpLane(1), 1);
  EXPECT_EQ(T().GetDpLane(2), 4);
  EXPECT_EQ(T().GetDpLane(6), 4);
  EXPECT_FLOAT_EQ(T().GetDpSpeed(3), 5.4f);
  EXPECT_EQ(T().GetImageWidth(), 640);
  EXPECT_EQ(T().GetSlaveAddr(0), 0x36);
  EXPECT_EQ(T().GetSlaveAddr(9), 0);
  EXPECT_EQ(T().GetLANESELECT(), 0x11);
  EXPECT_EQ(T().GetLANEFORMAT(), 0x3210);
  EXPECT_EQ(T().GetImageSize(10, 640, 480), 614400);
  EXPECT_EQ(T().GetImageSize(8, 640, 480), 307200);
  EXPECT_EQ(T().GetCRCImageSize(0, 10, 3), 2 * 3 * 12);
  T().SetCRC_Mode();
  EXPECT_EQ(T().GetCRC_Mode(), 0);
  EXPECT_EQ(T().GetMipiType(), 9);
  EXPECT_EQ(T().GetOscType(), 1);
}

TEST_F(HardwareFake, PowerUpWalksTheChannelOrderWithCappedDelays) {
  testing::internal::CaptureStderr();
  Start(2, std::string(kBasicSensor) +
               "HW_PowerOrder1=7\nHW_PowerOrder2=6\nHW_PowerOrder3=5\nHW_PowerOrder4=4\nHW_PowerOrder5=3\n"
               "HW_PowerOrder6=2\nHW_PowerOrder7=1\nHW_PowerOrder8=0\nHW_PowerPin7_On=1\nHW_PowerPin8_On=1\n"
               "HW_PowerPin4_On=0\nHW_PowerPin8_Volt=1.2\nHW_PowerDelay8=25000\nHW_PowerDelay1=5\n");
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("[QRV_HW] HW_PowerDelay8=25000 is more than 10000: 10000 is used."), std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("HW_PowerDelay1="), std::string::npos) << errors;
  board_->Clear();
  port::clock::VirtualTimeScope virtualTime;
  const auto start = port::clock::Now();
  EXPECT_EQ(T().PowerUpSequence(1, 0, 1), 1);
  const auto elapsed = port::clock::ElapsedMs(start);
  EXPECT_GE(elapsed, 10005);
  EXPECT_LT(elapsed, 10200);
  EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_Program_PowerSetM"),
            (std::vector<std::string>{"VKL_Program_PowerSetM(1,7,1.2)", "VKL_Program_PowerSetM(1,6,2.8)",
                                      "VKL_Program_PowerSetM(1,5,2.8)", "VKL_Program_PowerSetM(1,4,2.8)",
                                      "VKL_Program_PowerSetM(1,2,2.8)", "VKL_Program_PowerSetM(1,1,2.8)",
                                      "VKL_Program_PowerSetM(1,0,2.8)"}));
  const auto calls = Lines(board_->Calls());
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), "VKL_DP_Init(1,2.7,2,0,12816)");
  EXPECT_EQ(calls.back(), "VKL_I2C_RPT_Write(1,48,1,13,1," + calls.back().substr(calls.back().rfind(',') + 1));
  EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_I2C_RPT_Write").size(), 8u);
  board_->Clear();
  EXPECT_EQ(T().PowerDownSequence(1, 0), 1);
  EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_Program_PowerSetM").front(), "VKL_Program_PowerSetM(1,7,0)");
  EXPECT_EQ(Lines(board_->Calls()).back(), "VKL_SEN_ExtPower(1,0)");
}

// Channels 1 to 3 on, each with the longest settling delay.
constexpr const char* kSlowSupplies =
    "[SENSOR_SET]\nQRV_SENSOR_DPSPEED=2.7\nQRV_SENSOR_DPLANE=2\n[QRV_HW]\nHW_PowerPin4_On=0\nHW_PowerPin5_On=0\n"
    "HW_PowerPin6_On=0\nHW_PowerDelay1=10000\nHW_PowerDelay2=10000\nHW_PowerDelay3=10000\n";

// Under the station's stop a power-down still takes every channel down in order, and waits after each one that
// may have been on; a channel that an earlier power-down took down, or that was never raised, costs no wait.
// Without the stop every wait is served.
TEST_F(HardwareFake, AStopSparesOnlyTheWaitsOfSuppliesAlreadyOff) {
  Start(2, kSlowSupplies);
  port::clock::VirtualTimeScope virtualTime;
  CQRV_LoadMemory& record = *record_->get();
  const auto timed = [](auto sequence) {
    const auto start = port::clock::Now();
    const int result = sequence();
    return std::make_pair(result, port::clock::ElapsedMs(start) / 1000);
  };
  const std::vector<std::string> lowered = {"VKL_Program_PowerSetM(0,0,0)", "VKL_Program_PowerSetM(0,1,0)",
                                            "VKL_Program_PowerSetM(0,2,0)"};
  struct Step {
    const char* what;
    bool stop;
    bool powerUp;
    int result;
    long long seconds;
  };
  const Step steps[] = {
      {"a power-down before any power-up: the supplies may be on", true, false, 1, 30},
      {"the power-down again: all three are off", true, false, 1, 0},
      {"a power-up", false, true, 1, 30},
      {"its power-down under the stop: all three were on", true, false, 1, 30},
      {"a power-up under the stop raises nothing", true, true, 0, 0},
      {"a power-down without the stop serves every wait", false, false, 1, 30},
  };
  for (const Step& step : steps) {
    // Each step serves a run of its own, stopped after its start or not at all.
    const port::RunStopScope run(port::RunStopCount());
    if (step.stop) record.SetStopButtonFlag(1);
    board_->Clear();
    TakeSiteLines();
    const auto [result, seconds] =
        timed([&] { return step.powerUp ? T().PowerUpSequence(0, 0, 1) : T().PowerDownSequence(0, 0); });
    EXPECT_EQ(result, step.result) << step.what;
    EXPECT_EQ(seconds, step.seconds) << step.what;
    if (!step.powerUp) {
      EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_Program_PowerSetM"), lowered) << step.what;
    }
  }
  const port::RunStopScope run(port::RunStopCount());
  record.SetStopButtonFlag(1);
  TakeSiteLines();
  EXPECT_EQ(T().PowerUpSequence(0, 0, 1), 0);
  EXPECT_EQ(TakeSiteLines().back(), "A:[PowerUpSequence] - stopped");
}

// A stop belongs to the runs under way when it comes. The station's flag stays raised after it until the next
// run starts, and a power-up made meanwhile (a reload's Init cycle, a settings window, the next run) serves each
// of its waits whole: the flag alone cuts nothing.
TEST_F(HardwareFake, AStopLeftFromAnEarlierRunCutsNoLaterPowerUp) {
  Start(2, kSlowSupplies);
  port::clock::VirtualTimeScope virtualTime;
  CQRV_LoadMemory& record = *record_->get();
  record.SetStopButtonFlag(1);
  struct Case {
    const char* what;
    bool inARun;
  };
  for (const Case c : {Case{"outside any run", false}, Case{"in a run that started after the stop", true}}) {
    std::optional<port::RunStopScope> run;
    if (c.inARun) run.emplace(port::RunStopCount());
    TakeSiteLines();
    const auto start = port::clock::Now();
    EXPECT_EQ(T().PowerUpSequence(0, 0, 1), 1) << c.what;
    EXPECT_EQ(port::clock::ElapsedMs(start) / 1000, 30) << c.what << ": every settling delay is served";
    const std::vector<std::string> lines = TakeSiteLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "A:[PowerUpSequence] - stopped"), 0) << c.what;
  }
  record.SetStopButtonFlag(0);
}

// A module's End cycle and an engineer's single-item test serve work that no stop cuts: a power-up made for them
// serves each of its waits through a stop, and only the close ends them early.
TEST_F(HardwareFake, WorkThatOnlyTheCloseCutsServesItsWaitsThroughAStop) {
  Start(2, kSlowSupplies);
  port::clock::VirtualTimeScope virtualTime;
  CQRV_LoadMemory& record = *record_->get();
  std::atomic<bool> closing{false};
  const port::RunStopScope untilClose(closing);
  record.SetStopButtonFlag(1);
  TakeSiteLines();
  auto start = port::clock::Now();
  EXPECT_EQ(T().PowerUpSequence(0, 0, 1), 1);
  EXPECT_EQ(port::clock::ElapsedMs(start) / 1000, 30) << "every settling delay is served";

  closing = true;
  start = port::clock::Now();
  EXPECT_EQ(T().PowerUpSequence(0, 0, 1), 0);
  EXPECT_EQ(port::clock::ElapsedMs(start) / 1000, 0) << "no settling delay is served";
  EXPECT_EQ(TakeSiteLines().back(), "A:[PowerUpSequence] - stopped");
  record.SetStopButtonFlag(0);
}

// The sites that share a board share its supplies (four boards, eight sites: A and E on board 0). A power-down
// under a stop serves the wait after every supply any of the board's sites raised, not only its own site's.
TEST_F(HardwareFake, AStopServesTheWaitsOfSuppliesTheBoardsOtherSiteRaised) {
  Start(4, kSlowSupplies);
  port::clock::VirtualTimeScope virtualTime;
  CQRV_LoadMemory& record = *record_->get();
  constexpr int kSiteA = 0;
  constexpr int kSiteE = 4;
  struct Step {
    const char* what;
    int site;
    bool stop;
    bool powerUp;
    long long seconds;
  };
  const Step steps[] = {
      {"E's power-down takes the supplies down", kSiteE, true, false, 30},
      {"A raises the board's supplies", kSiteA, false, true, 30},
      {"E's power-down under the stop: A's supplies were on", kSiteE, true, false, 30},
      {"A's power-down under the stop: E took them down", kSiteA, true, false, 0},
  };
  for (const Step& step : steps) {
    const port::RunStopScope run(port::RunStopCount());
    if (step.stop) record.SetStopButtonFlag(1);
    const auto start = port::clock::Now();
    const int result = step.powerUp ? T().PowerUpSequence(0, step.site, 1) : T().PowerDownSequence(0, step.site);
    EXPECT_EQ(result, 1) << step.what;
    EXPECT_EQ(port::clock::ElapsedMs(start) / 1000, step.seconds) << step.what;
  }
}

// A stop during a supply's settling delay ends the power-up there: the next supplies are not raised and the
// delay is not waited out.
TEST_F(HardwareFake, AStopCutsThePowerUpDelayItComesIn) {
  Start(2, kSlowSupplies);
  CQRV_LoadMemory& record = *record_->get();
  const auto start = std::chrono::steady_clock::now();
  std::future<int> powerUp = std::async(std::launch::async, [this] {
    const port::RunStopScope run(port::RunStopCount());
    return T().PowerUpSequence(0, 0, 1);
  });
  ASSERT_TRUE(qrv::test::WaitUntil([&] { return CallsStartingWith(board_->Calls(), "VKL_Program_PowerSetM"); },
                                   [](const std::vector<std::string>& calls) { return !calls.empty(); }));
  record.SetStopButtonFlag(1);
  EXPECT_EQ(powerUp.get(), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::milliseconds(10000)) << "the first supply's delay was waited out";
  EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_Program_PowerSetM"),
            std::vector<std::string>{"VKL_Program_PowerSetM(0,0,2.8)"});
  EXPECT_EQ(TakeSiteLines().back(), "A:[PowerUpSequence] - stopped");
}

// The power-down's regulator script ([PLDO_PWR_OFF]) takes the module's own regulators down, which the board's
// supplies feed: under the station's stop it serves its pauses and polls while a supply may be on, as the
// supplies' settling is served, and spares them once an earlier power-down took the supplies down. Its writes run
// whatever the stop.
TEST_F(HardwareFake, AStopServesTheRegulatorScriptsWaitsWhileASupplyMayBeOn) {
  Start(2, std::string(kBasicSensor) + "HW_PowerPin_PLDO_On=1\n",
        "[PLDO_PWR_OFF]\n0x0100 0x00\nSLEEP 4000\nRDCH 0x0005=0x00 10\nSLEEP 6000\n0x0103 0x00\n[END]\n");
  port::clock::VirtualTimeScope virtualTime;
  CQRV_LoadMemory& record = *record_->get();
  struct Step {
    const char* what;
    bool stop;
    long long seconds;
    std::size_t reads;  // the poll's
  };
  const Step steps[] = {
      {"a power-down before any power-up: the supplies may be on", true, 10, 1},
      {"the power-down again: the supplies are off", true, 0, 0},
      {"a power-down without the stop serves every wait", false, 10, 1},
  };
  for (const Step& step : steps) {
    const port::RunStopScope run(port::RunStopCount());
    if (step.stop) record.SetStopButtonFlag(1);
    board_->Clear();
    const auto start = port::clock::Now();
    EXPECT_EQ(T().PowerDownSequence(0, 0), 1) << step.what;
    EXPECT_EQ(port::clock::ElapsedMs(start) / 1000, step.seconds) << step.what;
    EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_I2C_SYS_Read").size(), step.reads) << step.what;
    EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_I2C_SYS_Write").size(), 2u) << step.what;
    EXPECT_EQ(Lines(board_->Calls()).back(), "VKL_SEN_ExtPower(0,0)") << step.what;
  }
  record.SetStopButtonFlag(0);
}

// The station's close waits for a run's end as long as its power-down may take under a stop: the settles after the
// supplies it turns on, and the regulators' script's pauses when the model runs that script (each pause cut to the
// longest a script serves).
TEST_F(HardwareFake, ThePowerDownsLongestWaitUnderAStopFollowsTheModel) {
  Start(2, kBasicSensor);
  const auto stopMs = hardware_->Find<std::int64_t (*)()>("PowerDownStopMs");
  ASSERT_NE(stopMs, nullptr);
  const struct {
    const char* what;
    const char* supplies;  // [QRV_HW] lines
    const char* script;    // [PLDO_PWR_OFF] lines
    std::int64_t ms;
  } cases[] = {
      {"no delays", "", "", 0},
      {"the supplies it turns on", "HW_PowerDelay1=1000\nHW_PowerDelay2=2000\nHW_PowerDelay7=7000\n", "", 3000},
      {"a seventh supply turned on", "HW_PowerDelay1=1000\nHW_PowerDelay7=7000\nHW_PowerPin7_On=1\n", "", 8000},
      {"the regulators' pauses", "HW_PowerDelay1=1000\nHW_PowerPin_PLDO_On=1\n", "SLEEP 4000\n0x0100 0x00\nSLEEP 99999\n",
       15000},
      {"a script the model does not run", "HW_PowerDelay1=1000\n", "SLEEP 4000\n", 1000},
  };
  for (const auto& c : cases) {
    WriteFile(station_->ModelFile("Sensor.ini"), std::string(kBasicSensor) + c.supplies);
    WriteFile(station_->ModelFile("Register.ini"), std::string("[PLDO_PWR_OFF]\n") + c.script + "[END]\n");
    hardware_->Find<void (*)()>("OnReadSpec")();
    EXPECT_EQ(stopMs(), c.ms) << c.what;
  }
}

// Channels 1 to 3 on, each settling for five seconds, and a picture size, so that a play run powers the module up.
constexpr const char* kPlaySupplies =
    "[SENSOR_SET]\nQRV_SENSOR_DPSPEED=2.7\nQRV_SENSOR_DPLANE=2\nQRV_SENSOR_SIZE_X=64\nQRV_SENSOR_SIZE_Y=48\n"
    "[QRV_HW]\nHW_PowerPin4_On=0\nHW_PowerPin5_On=0\nHW_PowerPin6_On=0\nHW_PowerDelay1=5000\nHW_PowerDelay2=5000\n"
    "HW_PowerDelay3=5000\n";
constexpr auto kPlaySettlingDelay = std::chrono::milliseconds(5000);

// The station's close while the setup dialog's play waits in its power-up: the close cuts the wait as it cuts a
// site's run, takes every supply down in its order, and waits out no settling delay on the way.
TEST_F(HardwareFake, TheCloseCutsAPlayRunsPowerUpAndTakesItsSuppliesDownInOrder) {
  Start(2, kPlaySupplies);
  ASSERT_EQ(hardware_->Find<OnPlay_Fn>("OnPlay")(0, 0), 1);
  ASSERT_TRUE(qrv::test::WaitUntil([&] { return CallsStartingWith(board_->Calls(), "VKL_Program_PowerSetM"); },
                                   [](const std::vector<std::string>& calls) { return !calls.empty(); }));
  board_->Clear();
  std::future<void> closed = std::async(std::launch::async, [this] { hardware_.reset(); });
  ASSERT_EQ(closed.wait_for(kPlaySettlingDelay), std::future_status::ready) << "the close waited out a settling delay";
  EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_Program_PowerSetM"),
            (std::vector<std::string>{"VKL_Program_PowerSetM(0,0,0)", "VKL_Program_PowerSetM(0,1,0)",
                                      "VKL_Program_PowerSetM(0,2,0)"}))
      << board_->Calls();
  EXPECT_EQ(Lines(board_->Calls()).back(), "VKL_CloseDevice()") << "the boards close after the play has ended";
}

// A play whose power-up fails on its own after its supplies came up (here the clock) leaves the module as the
// sequence left it: the supplies stay up and no board call follows the failed one.
TEST_F(HardwareFake, APlayWhosePowerUpFailsLeavesItsSuppliesUp) {
  Start(2, "[SENSOR_SET]\nQRV_SENSOR_DPSPEED=2.7\nQRV_SENSOR_DPLANE=2\nQRV_SENSOR_SIZE_X=64\nQRV_SENSOR_SIZE_Y=48\n"
           "[QRV_HW]\nHW_PowerPin4_On=0\nHW_PowerPin5_On=0\nHW_PowerPin6_On=0\n");
  board_->Clear();
  board_->SetResult("VKL_CLK_Select", 0);
  ASSERT_EQ(hardware_->Find<OnPlay_Fn>("OnPlay")(0, 0), 1);
  // The play holds its board until it has ended.
  constexpr int kPlayEndsWithinMs = 30000;
  ASSERT_EQ(hardware_->Find<hwtable::AcquireBoard_Fn>("AcquireBoard")(0, 0, kPlayEndsWithinMs), hwtable::kAcquireTaken);
  hardware_->Find<hwtable::ReleaseBoard_Fn>("ReleaseBoard")(0);
  const std::vector<std::string> calls = Lines(board_->Calls());
  const auto failed = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& call) { return call.rfind("VKL_CLK_Select", 0) == 0; });
  ASSERT_NE(failed, calls.end()) << board_->Calls();
  EXPECT_EQ(std::vector<std::string>(failed + 1, calls.end()), std::vector<std::string>{}) << board_->Calls();
  const std::vector<std::string> supplies = CallsStartingWith(board_->Calls(), "VKL_Program_PowerSetM");
  ASSERT_EQ(supplies.size(), 3u) << board_->Calls();
  for (const std::string& supply : supplies) EXPECT_EQ(supply.find(",0)"), std::string::npos) << supply;
}

TEST_F(HardwareFake, FailuresEndThePowerUpWithTheirLines) {
  struct Case {
    const char* failing;
    long long result;
    std::vector<std::string> lastLines;
  };
  const std::vector<Case> cases = {
      {"VKL_DP_Init", -1, {"A:DP_Init Fail"}},
      {"VKL_Program_PowerSetM", 0, {"A:[PowerUpSequence] - channel:1, Power fail"}},
      {"VKL_IOlevel_Set", 0, {"A:[PowerUpSequence] - I/O Set Fail"}},
      {"VKL_CLK_Select", 0, {"A:Clock Set Fail"}},
      {"VKL_SEN_EnablePin", 0, {"A:Enb and Reset Set Fail"}},
      {"VKL_I2C_SYS_Set_Clock", 0, {"A:I2c Speed Set Fail"}},
      {"VKL_I2C_RPT_Write", 0, {"A:Fail : I2C Ext RPT Write", "A:INDP Set Fail"}},
  };
  Start(2, kBasicSensor);
  for (const Case& c : cases) {
    board_->Clear();
    board_->SetResult(c.failing, c.result);
    TakeSiteLines();
    EXPECT_EQ(T().PowerUpSequence(0, 0, 1), 0) << c.failing;
    const auto lines = TakeSiteLines();
    ASSERT_GE(lines.size(), c.lastLines.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.lastLines.size()), lines.end()), c.lastLines)
        << c.failing;
  }
}

TEST_F(HardwareFake, AFailedBusResetStillSetsTheBusSpeed) {
  Start(2, kBasicSensor);
  board_->Clear();
  board_->SetResult("VKL_I2C_SYS_Reset", 0);
  TakeSiteLines();
  EXPECT_EQ(T().PowerUpSequence(0, 0, 1), 0);
  EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_I2C_SYS_Set_Clock").size(), 1u);
  EXPECT_EQ(TakeSiteLines().back(), "A:I2c Speed Set Fail");
}

TEST_F(HardwareFake, ClockBranches) {
  Start(2, std::string(kBasicSensor) + "HW_PGMFREQ=0\n");
  board_->Clear();
  T().PowerUpSequence(0, 0, 1);
  EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_CLK_"),
            (std::vector<std::string>{"VKL_CLK_Off(0,0)", "VKL_CLK_Select(0,2)"}));
  WriteFile(station_->ModelFile("Sensor.ini"), std::string(kBasicSensor) + "HW_PGMFREQ=24.0\n");
  hardware_->Find<OnReadSpec_Fn>("OnReadSpec")();
  board_->Clear();
  T().PowerUpSequence(0, 0, 0);
  EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_CLK_"), (std::vector<std::string>{"VKL_CLK_Select(0,0)"}));
  board_->Clear();
  T().PowerUpSequence(0, 0, 1);
  EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_CLK_"),
            (std::vector<std::string>{"VKL_CLK_Set(0,24)", "VKL_CLK_Select(0,1)"}));
}

TEST_F(HardwareFake, BoardOutsideZeroToThreeIsRefusedWithoutBoardCalls) {
  Start(2, kBasicSensor);
  board_->Clear();
  int value = 0;
  unsigned char buffer[16] = {};
  EXPECT_EQ(T().PowerUpSequence(4, 0, 1), 0);
  EXPECT_EQ(T().PowerDownSequence(-1, 0), 0);
  EXPECT_EQ(T().IIC_Write(7, 1, 1), 0);
  EXPECT_EQ(T().IIC_Read(4, 1, &value), 0);
  EXPECT_EQ(T().GetImage(4, buffer, sizeof buffer), 0);
  EXPECT_EQ(T().RegisterSet(5, 0, "[REGISTER]"), 0);
  EXPECT_EQ(board_->Calls(), "");
}

// A grab of no bytes never reaches the board; it fails as a frame that never came, after the time-out.
TEST_F(HardwareFake, GrabOfNoBytesFailsAfterTheTimeOutWithoutBoardCalls) {
  Start(2, kBasicSensor);  // the time-out of 300 ms
  const port::clock::VirtualTimeScope virtualTime;
  unsigned char buffer[16] = {};
  for (const int size : {0, -1}) {
    board_->Clear();
    const auto start = port::clock::Now();
    EXPECT_EQ(T().GetImage(0, buffer, size), 0) << size;
    const auto elapsed = port::clock::ElapsedMs(start);
    EXPECT_GT(elapsed, 300) << size;
    EXPECT_LT(elapsed, 400) << size;
    EXPECT_EQ(board_->Calls(), "") << size;
  }
}

TEST_F(HardwareFake, RegisterScriptCommands) {
  struct Case {
    const char* line;
    int result;
    std::vector<std::string> calls;  // board calls other than the I2C reads and pointer arguments
  };
  const std::vector<Case> cases = {
      {"DS160 0x12 0x34", 1, {"VKL_I2C_ExRPT_Reset(0)", "VKL_I2C_ExRPT_Write(0,48,0,18,2,"}},
      {"ext_5v 1", 1, {}},
      {"EXT_5V 1", 1, {"VKL_SEN_ExtPower(0,1)"}},
      {"enb 1", 1, {"VKL_SEN_EnablePin(0,1)"}},
      {"gpio2 1", 1, {"VKL_GPIOWrite(0,2,1)"}},
      {"GPIO5 1", 1, {}},
      {"GPIO-1 1", 1, {}},
      {"MCLK 19.2", 1, {"VKL_CLK_Set(0,19.2)", "VKL_CLK_Select(0,1)"}},
      {"MCLK 0", 1, {"VKL_CLK_Off(0,0)"}},
      {"RESET 0", 1, {"VKL_SEN_ResetPin(0,0)"}},
      {"  0x3000 0x01", 1, {}},
      {"; comment", 1, {}},
      {"INDP 0x10 0x20 0x30", 1, {}},
  };
  Start(2, kBasicSensor);
  for (const Case& c : cases) {
    WriteFile(record_->RegisterPath(), std::string("[REGISTER]\r\n") + c.line + "\r\n[END]\r\nRESET 1\r\n");
    board_->Clear();
    EXPECT_EQ(T().RegisterSet(0, 0, "[REGISTER]"), c.result) << c.line;
    const auto calls = Lines(board_->Calls());
    if (std::string(c.line).rfind("INDP", 0) == 0) {
      EXPECT_EQ(calls.size(), 8u);
      continue;
    }
    ASSERT_EQ(calls.size(), c.calls.size()) << c.line << "\n" << board_->Calls();
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].rfind(c.calls[i], 0), 0u) << calls[i];
  }
}

TEST_F(HardwareFake, RegisterScriptSectionsAndFailures) {
  Start(2, kBasicSensor);
  WriteFile(record_->RegisterPath(),
            "[REGISTER_KEY]\nCOUNT=1\n[REGISTER]\n0x0100 0x01\n[END]\n[REGISTER2]\n0x0200 0x02\n0x0201 0x03\n");
  board_->Clear();
  EXPECT_EQ(T().RegisterSet(0, 0, "[REGISTER]"), 1);
  EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_I2C_SYS_Write").size(), 1u);
  board_->Clear();
  EXPECT_EQ(T().RegisterSet(0, 0, "[REGISTER2]"), 1);
  EXPECT_EQ(CallsStartingWith(board_->Calls(), "VKL_I2C_SYS_Write").size(), 2u);
  EXPECT_EQ(T().RegisterSet(0, 0, "[MISSING]"), 1);

  board_->SetResult("VKL_I2C_SYS_Write", 0);
  TakeSiteLines();
  EXPECT_EQ(T().RegisterSet(0, 0, "[REGISTER]"), 0);
  EXPECT_EQ(TakeSiteLines().back(), "A:I2C Fail:100,1");
  board_->SetResult("VKL_I2C_RPT_Write", 0);
  WriteFile(record_->RegisterPath(), "[REGISTER]\nINDP 1 2 3\n");
  EXPECT_EQ(T().RegisterSet(0, 0, "[REGISTER]"), -4);
  WriteFile(record_->RegisterPath(), "[REGISTER]\nRDCH 0x0005=0x01 0\n");
  EXPECT_EQ(T().RegisterSet(0, 0, "[REGISTER]"), 0);
  std::filesystem::remove(record_->RegisterPath());
  EXPECT_EQ(T().RegisterSet(0, 0, "[REGISTER]"), 0);
}

// A script's SLEEP and RDCH hold the board from the sites' tests: a mistyped SLEEP is cut to the longest pause,
// with the platform error log's line naming the file's section, and the run's stop ends any pause, in the sensor
// script as in the repeater script, and any poll of a register, which the fake board reads as 0. The stop is
// raised after the run started, as the station's stop comes.
TEST_F(HardwareFake, AScriptsWaitsEndAtTheStopAndASleepIsCutToItsLimit) {
  Start(2, kBasicSensor);
  port::clock::VirtualTimeScope virtualTime;
  CQRV_LoadMemory& record = *record_->get();
  const std::string rptPath = station_->Root() + "/Ref/RPT_Setting.ini";
  struct Case {
    const char* what;
    bool rpt;
    const char* line;
    bool stop;
    int result;
    long long seconds;
    const char* reported;  // the error log's line, or none
  };
  const Case cases[] = {
      {"a pause within the limit", false, "SLEEP 2500", false, 1, 2, nullptr},
      {"an hour's pause", false, "SLEEP 3600000", false, 1, 10,
       "[REGISTER] SLEEP=3600000 is more than 10000: 10000 is used."},
      {"an hour's pause under the stop", false, "SLEEP 3600001", true, 0, 0,
       "[REGISTER] SLEEP=3600001 is more than 10000: 10000 is used."},
      {"a repeater script's hour", true, "SLEEP 3600002", false, 1, 10,
       "[A] SLEEP=3600002 is more than 10000: 10000 is used."},
      {"a repeater script's pause under the stop", true, "SLEEP 2500", true, 0, 0, nullptr},
      {"a poll of a register that never holds the value, a try a millisecond", false, "RDCH 0x0005=0xAB 5000",
       false, 0, 5, nullptr},
      {"that poll under the stop", false, "RDCH 0x0005=0xAB 5000", true, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    const std::string section = std::string(c.line) + "\n";
    WriteFile(record_->RegisterPath(), "[REGISTER]\n" + section + "[END]\n");
    WriteFile(rptPath, "[A]\n" + section + "[END]\n");
    const port::RunStopScope run(port::RunStopCount());
    record.SetStopButtonFlag(c.stop ? 1 : 0);
    TakeSiteLines();
    testing::internal::CaptureStderr();
    const auto start = port::clock::Now();
    const int result = c.rpt ? T().RegisterSet_RPT(0, 0, "[A]") : T().RegisterSet(0, 0, "[REGISTER]");
    const auto seconds = port::clock::ElapsedMs(start) / 1000;
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(seconds, c.seconds) << c.what;
    if (c.reported) {
      EXPECT_NE(errors.find(c.reported), std::string::npos) << c.what << ": " << errors;
    } else {
      EXPECT_EQ(errors.find("SLEEP="), std::string::npos) << c.what << ": " << errors;
    }
    if (c.stop) {
      const std::string stopped = c.rpt ? "A:RPT-Register Set stopped :: [A]" : "A:Register Set stopped :: [REGISTER]";
      EXPECT_EQ(TakeSiteLines().back(), stopped) << c.what;
    }
  }
  record.SetStopButtonFlag(0);
}

TEST_F(HardwareFake, RptScriptKeepsTheRepeaterAddressAndReturnsOne) {
  Start(2, kBasicSensor);
  WriteFile(station_->Root() + "/Ref/RPT_Setting.ini", "[A]\nSLAV 0x40\nRWR 0x10 0x20\n[END]\n[B]\nRWR 0x11 0x21\n");
  board_->Clear();
  EXPECT_EQ(T().RegisterSet_RPT(0, 0, "[A]"), 1);
  EXPECT_EQ(T().RegisterSet_RPT(0, 0, "[B]"), 1);
  const auto writes = CallsStartingWith(board_->Calls(), "VKL_I2C_RPT_Write");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].rfind("VKL_I2C_RPT_Write(0,128,1,16,1,", 0), 0u);
  EXPECT_EQ(writes[1].rfind("VKL_I2C_RPT_Write(0,128,1,17,1,", 0), 0u);
  board_->SetResult("VKL_I2C_RPT_Write", -3);
  TakeSiteLines();
  EXPECT_EQ(T().RegisterSet_RPT(0, 0, "[B]"), 1);
  EXPECT_EQ(TakeSiteLines().back(), "A:RPT Write fail: Addr(0x11) Data(0x21)");
  // A board outside 0..3 fails without a board call, and without blaming the file it opened.
  board_->Clear();
  EXPECT_EQ(T().RegisterSet_RPT(4, 0, "[B]"), 0);
  EXPECT_EQ(TakeSiteLines(), std::vector<std::string>{"A:RPT-Register Set Key :: [B]"});
  EXPECT_EQ(board_->Calls(), "");
  const std::string path = station_->Root() + "/Ref/RPT_Setting.ini";
  std::filesystem::remove(path);
  EXPECT_EQ(T().RegisterSet_RPT(0, 0, "[B]"), 0);
  EXPECT_EQ(TakeSiteLines().back(), "A:RTP-Open fail: " + path);
}

}  // namespace
