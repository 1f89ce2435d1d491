#include <array>
#include <cstddef>
#include <functional>
#include <thread>

#include "board_fixture.h"
#include "port/thread_site.h"
#include "qrv_test/side_by_side.h"

using ThreadsTest = BoardApi;

namespace {

constexpr int kRounds = 40;

}  // namespace

TEST_F(ThreadsTest, TwoThreadsOnTwoBoards) {
  PowerUp(0);
  PowerUp(1);
  int failures[2] = {};
  const auto work = [&failures](int board) {
    return [&failures, board](int round) {
      int& failed = failures[board];
      const uint8_t value = static_cast<uint8_t>(round);
      uint8_t back = 0;
      if (VKL_I2C_SYS_Write(board, 0x34, 2, 0x3000, 1, &value) != 1) ++failed;
      if (VKL_I2C_SYS_Read(board, 0x34, 2, 0x3000, 1, &back) != 1 || back != value) ++failed;
      if (VKL_GPIOWrite(board, round % 4, round & 1) != 1) ++failed;
      float current = 0;
      if (VKL_DynamicMeasure(board, 0, 12, 1, &current) != 1) ++failed;
    };
  };
  EXPECT_TRUE(qrv::test::RunSideBySide({work(0), work(1)}, kRounds));
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
}

// Each thread toggles two pins of the one latch; a write that lost the other thread's pins shows in the latch
// at the end, which must hold the last value each thread wrote to each of its pins.
TEST_F(ThreadsTest, TwoThreadsSharingOneBoardNeverLoseAPin) {
  int failures[2] = {};
  std::array<unsigned, 4> lastWritten{};
  const auto toggle = [&](int first) {
    return [&, first](int round) {
      for (int pin = first; pin < first + 2; ++pin) {
        const unsigned level = static_cast<unsigned>(round + pin) & 1u;
        if (VKL_GPIOWrite_Current(0, pin, static_cast<int>(level)) != 1) ++failures[first / 2];
        lastWritten[static_cast<std::size_t>(pin)] = level;
      }
    };
  };
  EXPECT_TRUE(qrv::test::RunSideBySide({toggle(0), toggle(2)}, kRounds));
  EXPECT_EQ(failures[0] + failures[1], 0);
  unsigned expected = 0;
  for (std::size_t pin = 0; pin < lastWritten.size(); ++pin) expected |= lastWritten[pin] << pin;
  EXPECT_EQ(VelkaraSim_DioLatch(0, 2) & 0xF, expected);
}

// Sites sharing a board each test the module on their own channel: one site powering its module down or
// ending its open/short test leaves the other's sensor bus open and its test running.
TEST_F(ThreadsTest, ASiteEndingItsModuleLeavesTheOtherSiteOfItsBoardWorking) {
  auto asSite = [](int site, const std::function<void()>& fn) {
    std::thread([&] {
      const port::ThreadSiteScope scope(site);
      fn();
    }).join();
  };
  const uint8_t value = 0x5A;
  for (const int site : {0, 4}) asSite(site, [] { PowerUp(0); });
  asSite(0, [&] {
    EXPECT_EQ(VKL_IOlevel_Set(0, 0.0f), 1);
    EXPECT_NE(VKL_I2C_SYS_Write(0, 0x34, 2, 0x3000, 1, &value), 1) << "site 0's bus closes with its IO level";
  });
  asSite(4, [&] {
    uint8_t back = 0;
    EXPECT_EQ(VKL_I2C_SYS_Write(0, 0x34, 2, 0x3000, 1, &value), 1);
    EXPECT_EQ(VKL_I2C_SYS_Read(0, 0x34, 2, 0x3000, 1, &back), 1);
    EXPECT_EQ(back, value);
  });

  for (const int site : {0, 4}) asSite(site, [] { ASSERT_EQ(VKL_OSTest_StartM(0, 1, 1, 0), 1); });
  asSite(0, [] { EXPECT_EQ(VKL_OSTest_End(0), 1); });
  asSite(4, [] {
    float volts = 0;
    EXPECT_EQ(VKL_OSTest_UnitPinM(0, 1, 1.0f, 3, &volts, 1), 1);
    EXPECT_EQ(VKL_OSTest_End(0), 1);
    VKL_Program_PowerOffAll(0);
  });
}
