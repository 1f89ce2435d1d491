// Power-up and power-down of the module: supplies in the configured channel order with their settling
// delays, interface level, clock, sensor pins, sensor bus and the retimer.
#include <algorithm>
#include "hardware_controller.h"

#include "port/run_stop.h"

namespace hw {
namespace {

// One byte written to one retimer register: the register's address and its value.
struct RetimerWrite {
  std::uint8_t reg;
  std::uint8_t value;
};

// The bus address that every write of the retimer table goes to.
constexpr std::uint8_t kRetimerBus = 0x30;
// The step name handed to Halted when a stop cuts the power-up short.
constexpr const char* kPowerUpStep = "[PowerUpSequence]";

}  // namespace

// Writes the eight pairs in the listed order, one byte each, and ends at the first write whose
// call does not return 1. It returns 1 when every write lands and -4 otherwise, so callers that
// test for != 1 see both outcomes the same way. Register 0x03 is written twice, first with value3a
// and then with value3b, so the order of the list matters.
int HardwareController::WriteIndpTable(int board, int site, int value4, int value3a, int value3b) {
  const RetimerWrite writes[] = {
      {0xFF, 0x03}, {0xFC, 0x01}, {0x00, 0x04}, {0x04, static_cast<std::uint8_t>(value4)},
      {0x03, static_cast<std::uint8_t>(value3a)}, {0x03, static_cast<std::uint8_t>(value3b)},
      {0x06, 0xC0}, {0x0D, 0x40}};
  for (const RetimerWrite& w : writes) {
    const std::uint8_t data = w.value;
    if (BoardCall(table_->I2C_RPT_Write, board, kRetimerBus, 1, static_cast<std::uint32_t>(w.reg), 1, &data) != 1) {
      SiteLog(site, "Fail : I2C Ext RPT Write");
      return -4;
    }
  }
  return 1;
}

// The same table, with the caller-supplied bytes fixed at the values used for every power-up.
int HardwareController::SetupIndpRetimer(int board, int site) { return WriteIndpTable(board, site, 0x16, 0xC2, 0xD2); }

// Drives the enable pin and then the reset pin, each followed by 3 ms even when its call failed.
// Any nonzero level drives 1; for example, an enableLevel of 5 drives 1. Reset is not touched when
// enable fails, and the result is 1 only when both calls return 1.
int HardwareController::SetSensorPins(int board) {
  const auto settings = state_->Settings(board);
  const int enable = BoardCall(table_->SEN_EnablePin, board, settings->enableLevel != 0 ? 1 : 0);
  DelayMs(3);
  if (enable != 1) return 0;
  const int reset = BoardCall(table_->SEN_ResetPin, board, settings->resetLevel != 0 ? 1 : 0);
  DelayMs(3);
  return reset == 1 ? 1 : 0;
}

// Walks powerOrder, logging each entry; entries outside 0..kChannelCount-1 and channels that are
// switched off are skipped. A stop is checked before each raise. The settling delay runs before
// the raise's result is checked, so a failing channel still waits its delay unless a stop cuts it.
// Channels raised before a failure or a stop are not lowered here.
int HardwareController::RaiseSupplies(int board, int site, const HwSettings& s, bool dialogLog,
                                      const StopCheck& stop) {
  for (int k = 0; k < kChannelCount; ++k) {
    const int c = s.powerOrder[k];
    if (c < 0 || c >= kChannelCount) {
      SiteLog(site, "[PowerUpSequence] ORDER: %d is not a channel", c);
      continue;
    }
    SiteLog(site, "[PowerUpSequence] ORDER: %d -> Power On %d", c, s.powerOn[c]);
    if (!s.powerOn[c]) continue;
    if (Stopped(stop)) return Halted(site, kPowerUpStep);
    const int result =
        supplies_.Raise(board, c, [&] { return BoardCall(table_->Program_PowerSetM, board, c, s.powerVolt[c]); });
    if (!DelayUnlessStopped(s.powerDelay[c], stop)) return Halted(site, kPowerUpStep);
    if (result != 1) {
      if (dialogLog) state_->Log("[PowerUpSequence] - channel:%d, power fail", c + 1);
      SiteLog(site, "[PowerUpSequence] - channel:%d, Power fail", c + 1);
      return 0;
    }
  }
  // The interface level is set only after every configured supply is up.
  if (BoardCall(table_->IOlevel_Set, board, s.ioVolt) != 1) {
    if (dialogLog) state_->Log("[PowerUpSequence] - I/O Set Fail");
    SiteLog(site, "[PowerUpSequence] - I/O Set Fail");
    return 0;
  }
  return 1;
}

// With pgmFreq > 0, the frequency is programmed only when clockSelect is nonzero, and then
// clockSelect is selected. Otherwise the clock is switched off and source 2 is selected. Only the
// select call's result decides whether the clock step fails.
int HardwareController::StartClockAndSensor(int board, int site, const HwSettings& s, int clockSelect) {
  int selected;
  if (s.pgmFreq > 0) {
    if (clockSelect != 0) BoardCall(table_->CLK_Set, board, static_cast<double>(s.pgmFreq));
    selected = BoardCall(table_->CLK_Select, board, clockSelect);
  } else {
    BoardCall(table_->CLK_Off, board, 0);
    selected = BoardCall(table_->CLK_Select, board, 2);
  }
  if (selected != 1) {
    SiteLog(site, "Clock Set Fail");
    return 0;
  }
  // 10 ms pass before the sensor pins are driven.
  DelayMs(10);
  if (SetSensorPins(board) != 1) {
    SiteLog(site, "Enb and Reset Set Fail");
    return 0;
  }
  // Both the bus reset and the bus speed are attempted before either result is checked.
  const int reset = BoardCall(table_->I2C_SYS_Reset, board);
  const int clock = BoardCall(table_->I2C_SYS_Set_Clock, board, s.i2cSpeed);
  if (reset != 1 || clock != 1) {
    SiteLog(site, "I2c Speed Set Fail");
    return 0;
  }
  return 1;
}

// Runs in this order: external 5V with 100 ms of settling, when ext5VOn is exactly 1; DP_Init with
// the site's speed and lanes; supplies and interface level; the PLDO_PWR_ON script when pldoOn is
// set; clock and pins; then the retimer. The first step that does not return 1 ends the sequence
// with 0, and nothing already powered is taken down here.
int HardwareController::PowerUpSequence(int board, int site, int clockSelect, bool dialogLog, const StopCheck& stop) {
  if (!IsValidBoard(board) || !table_) {
    SiteLog(site, "[PowerUpSequence] - board %d is not in use", board);
    return 0;
  }
  const auto s = state_->Settings(board);
  if (dialogLog) state_->Log("[PowerUpSequence]");
  SiteLog(site, "[PowerUpSequence]");
  if (s->ext5VOn == 1) {
    BoardCall(table_->SEN_ExtPower, board, 1);
    DelayMs(100);
  }
  if (BoardCall(table_->DP_Init, board, s->DpSpeed(site), s->DpLane(site), s->dataBit, s->laneFormat) != 1) {
    SiteLog(site, "DP_Init Fail");
    state_->Log("DP_Init Fail");
    return 0;
  }
  SiteLog(site, "DP_Init Ok");
  if (RaiseSupplies(board, site, *s, dialogLog, stop) != 1) return 0;
  if (s->pldoOn != 0 && RegisterSet(board, site, "[PLDO_PWR_ON]", stop) != 1) {
    SiteLog(site, "Fail : RegisterSet [PLDO_PWR_ON]");
    return 0;
  }
  if (StartClockAndSensor(board, site, *s, clockSelect) != 1) return 0;
  if (SetupIndpRetimer(board, site) != 1) {
    SiteLog(site, "INDP Set Fail");
    return 0;
  }
  return 1;
}

// Follows the same supply and clock path as PowerUpSequence, but the link parameters come from the
// caller. It has no external 5V, no PLDO script, no retimer and no dialog line.
int HardwareController::PowerUpSequence_DPSpeed(int board, int site, int clockSelect, float dpSpeed, int dpLanes,
                                                 int dataBits, std::uint16_t laneFormat, const StopCheck& stop) {
  if (!IsValidBoard(board) || !table_) {
    SiteLog(site, "[PowerUpSequence_DPSpeed] - board %d is not in use", board);
    return 0;
  }
  const auto s = state_->Settings(board);
  SiteLog(site, "[PowerUpSequence_DPSpeed]");
  if (BoardCall(table_->DP_Init, board, dpSpeed, dpLanes, dataBits, laneFormat) != 1) {
    SiteLog(site, "DP_Init Fail");
    state_->Log("DP_Init Fail");
    return 0;
  }
  SiteLog(site, "DP_Init Ok");
  if (RaiseSupplies(board, site, *s, false, stop) != 1) return 0;
  return StartClockAndSensor(board, site, *s, clockSelect);
}

// Sums the delays of channels whose powerOn is exactly 1, counting a negative delay as 0, plus the
// PLDO_PWR_OFF script's pauses when pldoOn is set. For example, channels with 50 and 20 ms and no
// PLDO give 70. It reads the default settings, not a particular board's.
std::int64_t HardwareController::PowerDownStopMs() {
  const auto s = state_->Settings();
  std::int64_t wait = 0;
  for (int c = 0; c < kChannelCount; ++c)
    if (s->powerOn[c] == 1) wait += std::max(s->powerDelay[c], 0);
  if (s->pldoOn != 0) wait += ScriptPausesMs("[PLDO_PWR_OFF]");
  return wait;
}

// The module's own regulators hang on the board's supplies, so their script's waits follow the supplies' settling:
// its writes always run, and its pauses and polls end at the close, and under a stop once no supply may be on any
// more (an earlier power-down took them down), when the regulators have nothing left to fall.
int HardwareController::LowerRegulators(int board, int site, const HwSettings& s, const StopCheck& stop,
                                        const StopCheck& closing) {
  // Waits end at once only when a stop is already requested and no supply may still be on;
  // otherwise only `closing` ends them.
  const bool unpowered = Stopped(stop) && !supplies_.AnyMayBeOn(board, s.powerOn);
  const StopCheck waitsEnd = unpowered ? StopCheck([] { return true; }) : closing;
  return RegisterSet(board, site, "[PLDO_PWR_OFF]", waitsEnd, ScriptStop::EndsWaits);
}

// Lowers the regulators, stops LVDS (a failure is only logged), then lowers the supplies in the
// same powerOrder used for power-up, not reversed. It then sets the interface level to 0, switches
// the clock off, drives the pins low and turns external power off.
int HardwareController::PowerDownSequence(int board, int site, bool dialogLog, const StopCheck& stop,
                                          const StopCheck& closing) {
  if (!IsValidBoard(board) || !table_) {
    SiteLog(site, "[PowerDownSequence] - board %d is not in use", board);
    return 0;
  }
  const auto s = state_->Settings(board);
  if (dialogLog) state_->Log("[PowerDownSequence].");
  SiteLog(site, "[PowerDownSequence]");
  if (s->pldoOn != 0 && LowerRegulators(board, site, *s, stop, closing) != 1) {
    SiteLog(site, "Fail : RegisterSet [PLDO_PWR_OFF]");
    return 0;
  }
  if (BoardCall(table_->LVDS_Stop, board) != 1) SiteLog(site, "LVDS STOP Fail");
  for (int k = 0; k < kChannelCount; ++k) {
    const int c = s->powerOrder[k];
    if (c < 0 || c >= kChannelCount) continue;
    SiteLog(site, "[PowerDownSequence] ORDER: %d -> Power Off %d", c, 0);
    if (s->powerOn[c] != 1) continue;
    bool wasOn = true;
    const int result =
        supplies_.Lower(board, c, [&] { return BoardCall(table_->Program_PowerSetM, board, c, 0.0f); }, wasOn);
    // The settings cut a delay to its limit when they are read.
    if ((wasOn || !Stopped(stop)) && s->powerDelay[c] > 0) DelayUnlessStopped(s->powerDelay[c], closing);
    if (result != 1) {
      if (dialogLog) state_->Log("[PowerDownSequence] - channel:%d, power fail", c + 1);
      SiteLog(site, "[PowerDownSequence] - channel:%d, Power fail", c + 1);
      return 0;
    }
  }
  if (BoardCall(table_->IOlevel_Set, board, 0.0f) != 1) {
    if (dialogLog) state_->Log("[PowerDownSequence] - I/O Set Fail");
    SiteLog(site, "[PowerDownSequence] - I/O Set Fail");
    return 0;
  }
  BoardCall(table_->CLK_Off, board, 0);
  if (BoardCall(table_->CLK_Select, board, 2) != 1) SiteLog(site, "Clock Set Fail");
  if (BoardCall(table_->SEN_EnablePin, board, 0) != 1) SiteLog(site, "Enable Fail");
  const int reset = BoardCall(table_->SEN_ResetPin, board, 0);
  if (reset != 1) SiteLog(site, "Reset Fail");
  BoardCall(table_->SEN_ExtPower, board, 0);
  // The result is the reset pin's alone, so failures of the clock, enable or external power calls
  // do not change it.
  return reset;
}

}  // namespace hw
