/*
 * Fills ModuleSettings from the current model's sensor file through the record's INI readers. Each
 * read starts from the struct's defaults, so a missing key keeps its default. Counts go through
 * ReadCount and its limits. Each supply's on flag comes from the hardware section and its current
 * limits from [MODULE_TEST], with keys numbered from 1.
 */
#include "ModuleSettings.h"

#include <string>

#include "QRV_PlatformMemory.h"
#include "port/text.h"
#include "util/CountRule.h"

namespace module_item {
namespace {

constexpr char kSection[] = "MODULE_TEST";
constexpr char kHardwareSection[] = "QRV_HW";
constexpr char kSensorSection[] = "SENSOR_SET";

int ReadCount(const CQRV_LoadMemory& record, const char* path, const char* key, int defaultValue, int limit) {
  // The default is passed as text, so a missing key yields the default, which BoundCount then
  // checks against limit.
  const std::string text = record.IniRead_String(kSection, key, std::to_string(defaultValue).c_str(), path);
  return util::ini::BoundCount(text, limit, path, kSection, key);
}

}  // namespace

ModuleSettings ReadModuleSettings(const CQRV_LoadMemory& record) {
  ModuleSettings s;
  const std::string file = record.GetSensorPath();
  const char* path = file.c_str();
  s.registerKey = record.IniRead_String(kSection, "RegisterKey", s.registerKey.c_str(), path);
  s.clockSelect = record.IniRead_Int(kHardwareSection, "HW_OSC_TYPE", s.clockSelect, path);
  s.bayerOrder = record.IniRead_Int(kSensorSection, "QRV_SENSOR_OUT_MODE", s.bayerOrder, path);
  s.frames = ReadCount(record, path, "FrameCount", s.frames, kMaxFrames);
  s.currentSamples = ReadCount(record, path, "CurrentSamples", s.currentSamples, kMaxCurrentSamples);
  for (int n = 0; n < kSupplies; ++n) {
    CurrentLimit& limit = s.currents[static_cast<std::size_t>(n)];
    // A supply is on only for the exact value 1; index 0 reads HW_PowerPin1_On, Current1_Min and
    // Current1_Max.
    limit.on = record.IniRead_Int(kHardwareSection, port::Format("HW_PowerPin%d_On", n + 1).c_str(), 0, path) == 1;
    limit.minMa = record.IniRead_Float(kSection, port::Format("Current%d_Min", n + 1).c_str(), 0.0f, path);
    limit.maxMa = record.IniRead_Float(kSection, port::Format("Current%d_Max", n + 1).c_str(), 1000.0f, path);
  }
  s.osPins = ReadCount(record, path, "OsPinCount", s.osPins, kMaxOsPins);
  s.osSourceVolts = record.IniRead_Float(kSection, "OsSourceVolt", s.osSourceVolts, path);
  s.osOpenVolts = record.IniRead_Float(kSection, "OsOpenVolt", s.osOpenVolts, path);
  s.osShortVolts = record.IniRead_Float(kSection, "OsShortVolt", s.osShortVolts, path);
  // Only the value 1 sets the folder; otherwise it stays empty and no view is saved.
  if (record.IniRead_Int(kSection, "SaveViewImage", 0, path) == 1)
    s.viewImageFolder = record.GetRoot() + "/Image capture/" + record.GetModelName();
  return s;
}

}  // namespace module_item
