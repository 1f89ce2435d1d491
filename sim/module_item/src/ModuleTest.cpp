/*
 * Runs one module through its site's board channel in a fixed order: power up and register set,
 * start the stream, grab and CRC-check frames, measure supply currents, test open/short pins,
 * power down. Each step returns a result code. The first code that is not kPass skips the steps
 * after it, but power down still runs once the board functions were found. The last frame grabbed
 * is reduced to 8 bits per sample, converted to a colour picture and drawn in the site's view.
 */
#include "ModuleTest.h"

#include <algorithm>
#include <cstddef>

#include "EncapsulationTable.h"
#include "HardwareFunctionTable.h"
#include "LineCrc.h"
#include "QRV_InterFace_SW.h"
#include "QRV_PictureLimit.h"
#include "QRV_PlatformMemory.h"
#include "ResultCodes.h"
#include "port/text.h"

namespace module_item {
namespace {

constexpr int kDynamicRange = 0;
constexpr int kOsPolarityPositive = 1;
constexpr int kOsSourceDac = 1;
constexpr int kOsReleaseEach = 1;
constexpr int kOsSamples = 4;
constexpr int kOsSettleMs = 1;
constexpr int kBytesPerPixel = 3;

// Other bit depths fail the stream start.
bool IsStreamFormat(int bits) { return bits == 8 || bits == 10 || bits == 12 || bits == 16; }

// 16-bit little-endian samples to their top eight bits.
void TopBytes(const std::uint8_t* words, std::size_t samples, std::uint8_t* raw8) {
  // Byte 2i+1 is the high byte of little-endian word i: bytes 0x34 0x12 give 0x12.
  for (std::size_t i = 0; i < samples; ++i) raw8[i] = words[2 * i + 1];
}

}  // namespace

ModuleTest::ModuleTest(const Platform& platform, const ModuleSettings& settings, int board, int site)
    : platform_(platform), settings_(settings), board_(board), site_(site) {}

void ModuleTest::Log(const std::string& text) const {
  // Logging is skipped when the record has no log function.
  if (platform_.record->SetLog != nullptr) platform_.record->SetLog(site_, "%s", text.c_str());
}

int ModuleTest::Run() {
  Log(port::Format("[ModuleTest] site %c on board %d", 'A' + site_, board_));
  // Every step after this uses board_api_ without checking it again.
  board_api_ = platform_.hardware->GetPCI();
  if (board_api_ == nullptr) {
    Log("[ModuleTest] Fail : no board functions");
    return kNoPlatform;
  }
  const int powered = PowerUp();
  if (powered != kPass) {
    PowerDown();  // a half-powered module is switched off before the next one is loaded
    return powered;
  }
  int result = StartStream();
  if (result == kPass) result = GrabFrames();
  if (result == kPass) result = MeasureCurrents();
  if (result == kPass) result = TestOpenShort();
  const int down = PowerDown();
  // A step's failure wins over a power-down failure; kPowerDownFail is reported only when every
  // step passed.
  return result != kPass ? result : down;
}

int ModuleTest::PowerUp() {
  HardwareFunctionTable& hw = *platform_.hardware;
  if (hw.PowerUpSequence(board_, site_, settings_.clockSelect) != 1) {
    Log("[ModuleTest] Fail : Power up");
    return kPowerUpFail;
  }
  if (hw.RegisterSet(board_, site_, settings_.registerKey) != 1) {
    Log("[ModuleTest] Fail : Register set " + settings_.registerKey);
    return kRegisterFail;
  }
  return kPass;
}

int ModuleTest::StartStream() {
  HardwareFunctionTable& hw = *platform_.hardware;
  width_ = hw.GetImageWidth();
  height_ = hw.GetImageHeight();
  bits_ = hw.GetDataFormat();
  // Within the picture limit a line's bytes fit an int.
  if (!QrvPictureFits(width_, height_) || !IsStreamFormat(bits_)) {
    Log(port::Format("[ModuleTest] Fail : sensor size %d x %d, %d bits", width_, height_, bits_));
    return kStreamFail;
  }
  // One line's packed bytes for this width and depth; it sizes the frame buffer and guides the CRC
  // check.
  payload_ = PackedLineBytes(width_, bits_);
  if (board_api_->LVDS_SetResolution(board_, width_, height_) != 1 || board_api_->LVDS_Start(board_) != 1) {
    Log("[ModuleTest] Fail : stream start");
    return kStreamFail;
  }
  return kPass;
}

int ModuleTest::GrabOneFrame(std::vector<std::uint8_t>& frame) {
  if (platform_.hardware->GetImage(board_, frame.data(), static_cast<int>(frame.size())) != 1) {
    Log("[ModuleTest] Fail : no frame");
    return kGrabFail;
  }
  const std::vector<int> failing = FailingLines(frame.data(), height_, payload_);
  if (failing.empty()) return kPass;
  // Not one line ending in its CRC is no corrupted line: the sensor sends none.
  if (failing.size() == static_cast<std::size_t>(height_)) {
    Log(port::Format("[ModuleTest] Fail : the stream carries no line CRC trailer, none of its %d lines ends in its CRC",
                     height_));
    return kCrcFail;
  }
  // Otherwise every failing line number is listed in one log line.
  std::string lines;
  for (const int line : failing) lines += port::Format(" %d", line);
  Log(port::Format("[ModuleTest] Fail : CRC of %zu lines:", failing.size()) + lines);
  return kCrcFail;
}

int ModuleTest::GrabFrames() {
  // A stored line is its payload plus CRC trailer, so the buffer holds stride × height bytes.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(CrcLineStride(payload_)) *
                                  static_cast<std::size_t>(height_));
  // A FrameCount of 0 or less still grabs one frame, so there is always a frame to draw.
  for (int n = 0; n < std::max(settings_.frames, 1); ++n) {
    const int result = GrabOneFrame(frame);
    if (result != kPass) return result;
  }
  Log(port::Format("[ModuleTest] %d frames, every line's CRC good", std::max(settings_.frames, 1)));
  // The buffer is reused for each grab, so only the last frame is drawn.
  DrawFrame(frame);
  return kPass;
}

void ModuleTest::DrawFrame(const std::vector<std::uint8_t>& frame) {
  CInterFace_SW& sw = *platform_.binder;
  const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(payload_) * static_cast<std::size_t>(height_));
  // Trailers are removed first, so the converters see plain packed lines.
  StripTrailers(frame.data(), height_, payload_, packed.data());
  std::vector<std::uint8_t> raw8;
  const std::uint8_t* samples = packed.data();
  // 8-bit samples are used as they are. 10 and 12 bits go through the MIPI converters, 16 through
  // TopBytes, each giving one byte per pixel.
  if (bits_ != 8) {
    raw8.resize(pixels);
    if (bits_ == 10)
      sw.Convert_MIPIRaw10_To_Raw8(packed.data(), raw8.data(), width_, height_);
    else if (bits_ == 12)
      sw.Convert_MIPIRaw12_To_Raw8(packed.data(), raw8.data(), width_, height_);
    else
      TopBytes(packed.data(), pixels, raw8.data());
    samples = raw8.data();
  }
  std::vector<std::uint8_t> bgr(pixels * kBytesPerPixel);
  sw.Convert_Raw8_To_Bmp(samples, bgr.data(), width_, height_, settings_.bayerOrder);
  sw.InDrawImage(site_, bgr.data(), width_, height_);
  sw.OutDrawImage(site_);
  if (!settings_.viewImageFolder.empty()) {
    const std::string file = settings_.viewImageFolder + port::Format("/Site_%c.jpg", 'A' + site_);
    // A failed save is only logged and leaves the result unchanged.
    if (sw.OnSaveImageDC(file.c_str(), site_) != 1) Log("[ModuleTest] View not saved to " + file);
  }
}

int ModuleTest::MeasureCurrents() {
  if (board_api_->CurrentMeasure_Start(board_, kDynamicRange) != 1) {
    Log("[ModuleTest] Fail : current range");
    return kCurrentMeasureFail;
  }
  int result = kPass;
  // A supply that cannot be measured stops the loop at once. A reading outside its limits is
  // logged, and the next supplies are still measured.
  for (int channel = 0; channel < kSupplies && result != kCurrentMeasureFail; ++channel) {
    const CurrentLimit& limit = settings_.currents[static_cast<std::size_t>(channel)];
    if (!limit.on) continue;
    float ma = 0;
    if (board_api_->DynamicMeasure(board_, channel, 0, settings_.currentSamples, &ma) != 1) {
      Log(port::Format("[ModuleTest] Fail : current of supply %d not measured", channel + 1));
      result = kCurrentMeasureFail;
      break;
    }
    // Limits are inclusive: 120.0 mA with limits 0 ~ 120 passes.
    const bool inside = ma >= limit.minMa && ma <= limit.maxMa;
    Log(port::Format(inside ? "[ModuleTest] Supply %d : %.2f mA (%.2f ~ %.2f)"
                            : "[ModuleTest] Fail : supply %d draws %.2f mA, outside %.2f ~ %.2f",
                     channel + 1, ma, limit.minMa, limit.maxMa));
    if (!inside) result = kCurrentOutOfLimit;
  }
  // Once started, measuring is always ended, whether or not a supply failed.
  board_api_->CurrentMeasure_End(board_);
  return result;
}

int ModuleTest::TestOpenShort() {
  // An OsPinCount of 0 or less skips the test.
  if (settings_.osPins <= 0) return kPass;
  if (board_api_->OSTest_StartM(board_, kOsPolarityPositive, kOsSourceDac, kOsReleaseEach) != 1) {
    Log("[ModuleTest] Fail : open/short start");
    return kOpenShortMeasureFail;
  }
  int result = kPass;
  for (int pin = 1; pin <= settings_.osPins; ++pin) {
    float volts = 0;
    if (board_api_->OSTest_UnitPinM(board_, pin, settings_.osSourceVolts, kOsSamples, &volts, kOsSettleMs) != 1) {
      Log(port::Format("[ModuleTest] Fail : pin %d not measured", pin));
      result = kOpenShortMeasureFail;
      break;
    }
    // With thresholds 0.9 and 0.1, a 0.5 V pin passes, 0.95 V is open and 0.05 V is short. The
    // first bad pin sets the result, and later pins are still measured and logged.
    if (volts >= settings_.osOpenVolts) {
      Log(port::Format("[ModuleTest] Fail : pin %d open, %.3f V", pin, volts));
      if (result == kPass) result = kOpenPin;
    } else if (volts <= settings_.osShortVolts) {
      Log(port::Format("[ModuleTest] Fail : pin %d short, %.3f V", pin, volts));
      if (result == kPass) result = kShortPin;
    }
  }
  // The test is also ended after a pin that could not be measured.
  board_api_->OSTest_End(board_);
  return result;
}

int ModuleTest::PowerDown() {
  // LVDS_Stop is called only when the board provides it; the power-down sequence runs either way.
  if (board_api_->LVDS_Stop != nullptr) board_api_->LVDS_Stop(board_);
  if (platform_.hardware->PowerDownSequence(board_, site_) != 1) {
    Log("[ModuleTest] Fail : Power down");
    return kPowerDownFail;
  }
  return kPass;
}

}  // namespace module_item
