/*
 * Runs two boards' handle queries and sweeps side by side for 10 rounds, counting failures per
 * board. Each board's simulated controller answers with a handle of 0x10 plus the board number,
 * and each board has a different busy time, so answers routed to the wrong board show up as wrong
 * values.
 */
#include <algorithm>
#include <vector>

#include "mcu_fixture.h"
#include "qrv_test/side_by_side.h"

using McuThreads = BoardApi;

// Each board's controller answers with its own handle and sweep: any cross-talk between the two
// boards' transactions shows as a wrong value.
TEST_F(McuThreads, TwoBoardsRunTransactionsAtOnce) {
  for (int board : {0, 1}) {
    ASSERT_EQ(VKL_MCU_PWR_On_Off(board, 1), 1);
    const uint8_t handle[4] = {static_cast<uint8_t>(0x10 + board), 0, 0, 0};
    VelkaraSim_SetMcuReply(board, 0x10, 0x0A, handle, 4);
    VelkaraSim_SetMcuBusyMs(board, 1 + board);
  }
  int failures[2] = {};
  const auto work = [&failures](int board) {
    return [&failures, board](int) {
      int& failed = failures[board];
      int32_t handle = 0;
      if (VKL_Get_System_Handle(board, &handle) != 1 || handle != 0x10 + board) ++failed;
      std::vector<uint8_t> records(12 * 150);
      std::vector<int16_t> values(150);
      int32_t status = -1;
      // Kind 7 has 12-byte records, so 150 points are read as two chunks of 75.
      if (VKL_MCU_CL_Sweep_Config(board, &status, 0, records.data(), values.data(), 0, 7, 0, 150, 150, 200) != 1) ++failed;
      uint8_t expected[14] = {};
      VelkaraSim_McuSweepPoint(149, 7, expected);
      // Point 149 is the last of the second chunk; only its 12 record bytes are compared.
      if (!std::equal(expected, expected + 12, records.begin() + 12 * 149)) ++failed;
    };
  };
  EXPECT_TRUE(qrv::test::RunSideBySide({work(0), work(1)}, 10));
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
}
