#pragma once
// The boards' [HW_INIT] open flags, which the handler's status inquiry reads.
#include <string>

#include "port/ini.h"

namespace hw_test {

// Each board's open flag as the model's Sensor.ini holds it, board 0 first ("-" for a missing key).
inline std::string OpenFlags(const std::string& sensorPath) {
  std::string flags;
  for (int board = 0; board < 4; ++board) {
    const std::string key = "OPEN_DEVICE_INIT_FLAG_" + std::to_string(board);
    flags += port::ini::ReadString(sensorPath, "HW_INIT", key, "-");
  }
  return flags;
}

}  // namespace hw_test
