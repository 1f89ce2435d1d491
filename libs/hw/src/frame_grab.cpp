// Frame grab, link check and the per-line CRC check of grabbed frames.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <vector>

#include "hardware_controller.h"
#include "line_crc.h"
#include "port/clock.h"
#include "port/text.h"

namespace hw {
namespace {

// Each try waits up to 2 s for the link; past this many a module does not link at all.
constexpr float kLinkTryMs = 2000.0f;
constexpr int kMaxLinkRetries = 100;

// Process-wide counts of CRC grabs, never reset while the library is loaded.
std::atomic<int> capturedFrames{0};
std::atomic<int> failedFrames{0};
std::atomic<int> hwFailFrames{0};
std::atomic<int> swFailFrames{0};

}  // namespace

// Formats the text once and sends it to the dialog log, the site log, or both. It returns before
// formatting when neither is wanted, which lets callers pass siteLog and dialogLog straight
// through.
void HardwareController::RunLog(int site, bool siteLog, bool dialogLog, const char* format, ...) {
  if (!siteLog && !dialogLog) return;
  va_list args;
  va_start(args, format);
  const std::string text = port::FormatV(format, args);
  va_end(args);
  if (dialogLog) state_->Log("%s", text.c_str());
  if (siteLog) SiteLog(site, "%s", text.c_str());
}

int HardwareController::GrabFrame(int board, unsigned char* buffer, int size) {
  // One mutex per board keeps grabs on that board from overlapping across threads, while different
  // boards grab in parallel. The board index is not checked here, so callers must pass a valid
  // board.
  const std::lock_guard lock(grabMutex_[static_cast<std::size_t>(board)]);
  // frameSize goes to the board call by pointer; whatever it holds afterwards is ignored, and only
  // a return of 1 counts as a frame.
  int32_t frameSize = size;
  return BoardCall(table_->LVDS_GetFrame, board, &frameSize, buffer);
}

// Polls every 3 ms until a grab returns 1, the board's timeOut setting in ms has passed, or the
// stop fires. The time check follows a failed try, so at least one grab is attempted even when
// timeOut is 0.
int HardwareController::GetImage(int board, unsigned char* buffer, int size, const StopCheck& stop) {
  if (!IsValidBoard(board) || !table_ || !buffer) return 0;
  const int timeOut = state_->Settings(board)->timeOut;
  const auto start = port::clock::Now();
  for (;;) {
    // A frame of no bytes never reaches the board: it fails like a frame that never came, after the time-out,
    // so a live grab of an empty size waits between its failed grabs as for a missing stream.
    if (size > 0 && GrabFrame(board, buffer, size) == 1) return 1;
    DelayMs(3);
    if (port::clock::ElapsedMs(start) > timeOut || Stopped(stop)) return 0;
  }
}

int HardwareController::Startverify(int board, int site, int laneSelect, int width, int height, bool dialogLog,
                                    const StopCheck& stop) {
  if (!IsValidBoard(board) || !table_) return 0;
  const RecordIni sensorIni(record_, record_ ? record_->GetSensorPath() : std::string());
  // The retry count comes from the sensor file, with 5 as the default and kMaxLinkRetries as the
  // bound.
  const int linkRetry = sensorIni.Count("SENSOR_SET", "LinkRetry", 5, kMaxLinkRetries);
  const int sizeOffset = sensorIni.Int("SENSOR_SET", "QRV_SENSOR_SIZE_OFFSET", 0);
  // The stop is asked between the tries: a link that stays down would otherwise hold it for minutes.
  for (int i = 0; i < linkRetry; ++i) {
    if (Stopped(stop)) return Halted(site, "[Startverify]");
    if (BoardCall(table_->DP_LinkDone, board, static_cast<std::uint16_t>(laneSelect), kLinkTryMs) == 1) {
      SiteLog(site, "PCI_LVDS_DP_LinkDone");
      break;
    }
    if (!DelayUnlessStopped(50, stop)) return Halted(site, "[Startverify]");
  }
  static constexpr const char* kOrdinal[] = {"1st", "2nd", "3rd"};
  // When every link try fails, the loop above simply ends, and the resolution is still read up to
  // three times. The first read that matches returns 1, and each mismatch is logged with its
  // ordinal.
  for (int check = 0; check < 3; ++check) {
    int32_t readWidth = 0;
    int32_t readHeight = 0;
    const int result = BoardCall(table_->LVDS_GetResolution, board, &readWidth, &readHeight);
    RunLog(site, true, dialogLog, "GetDPXY:%d,%d", readWidth, readHeight);
    if (check == 0) SiteLog(site, "GetSizeOffset:%d", sizeOffset);
    // The height is compared in 64 bits, so height plus offset cannot overflow. With height 1080
    // and offset 4, the board must report exactly 1084; the width must match exactly.
    if (result == 1 && readWidth == width && std::int64_t{readHeight} == std::int64_t{height} + sizeOffset) return 1;
    RunLog(site, true, dialogLog, "Fail : %s Resolution Mismatch, %d*%d", kOrdinal[check], readWidth, readHeight);
  }
  return 0;
}

// Line k starts at k*stride. A CRC-16 is computed over its payload bytes. In the trailer after the
// payload, byte 3 non-zero means the hardware flagged the line, and the software comparison is
// then skipped. Otherwise the received CRC is byte 2 (high) then byte 1 (low): 0x12 and 0xab give
// "0x12ab", which is compared as text with the computed "0x%04x" value.
int HardwareController::CheckLineCrc(int site, const unsigned char* frame, int width, int lines, int crcType,
                                     int* hwFailFrameCount, int* swFailFrameCount, bool siteLog, bool dialogLog) {
  const int payload = CrcPayloadLength(crcType, width);
  const int stride = CrcLineStride(crcType, width);
  int hwFailLines = 0;
  int swFailLines = 0;
  for (int k = 0; k < lines; ++k) {
    const unsigned char* line = frame + static_cast<std::size_t>(k) * stride;
    const unsigned char* trailer = line + payload;
    const std::string computed = port::Format("0x%04x", LineCrc16(line, static_cast<std::size_t>(payload)));
    const std::string received = port::Format("0x%02x%02x", trailer[2], trailer[1]);
    if (trailer[3] != 0) {
      RunLog(site, siteLog, dialogLog, "%04d_Line HW CRC Fail :: HW CRC RESULT: 0x%02x, (SW CRC : %s, HW CRC : %s)",
             k, trailer[3], computed.c_str(), received.c_str());
      ++hwFailLines;
    } else if (computed != received) {
      RunLog(site, siteLog, dialogLog, "%04d_Line SW CRC Fail :: SW CRC : %s, HW CRC : %s, HW CRC RESULT : 0x%02x",
             k, computed.c_str(), received.c_str(), trailer[3]);
      ++swFailLines;
    }
  }
  // A frame counts once, as a hardware failure if any line has one, else as a software failure.
  if (hwFailLines > 0) {
    ++hwFailFrames;
  } else if (swFailLines > 0) {
    ++swFailFrames;
  }
  RunLog(site, siteLog, dialogLog, "1 FRAME(%dLine) HW CRC FAIL COUNT: %d, SW CRC FAIL COUNT: %d", lines,
         hwFailLines, swFailLines);
  // The out-parameters receive the process-wide frame totals, not this frame's line counts.
  if (hwFailFrameCount) *hwFailFrameCount = hwFailFrames.load();
  if (swFailFrameCount) *swFailFrameCount = swFailFrames.load();
  return hwFailLines == 0 && swFailLines == 0 ? 1 : 0;
}

namespace {

// Sums of frames, per sample: bytes for 8-bit and packed types, little-endian 16-bit words otherwise,
// so that averaging never loses the carry between the bytes of one sample.
class FrameAverage {
 public:
  // Types outside 1..3 sum 16-bit words. A size of 0 leaves sums_ empty, so Add and Store then do
  // nothing.
  FrameAverage(int crcType, int size) : wide_(crcType < 1 || crcType > 3), sums_(static_cast<std::size_t>(size)) {}

  void Add(const unsigned char* frame) {
    if (wide_) {
      for (std::size_t i = 0; i + 1 < sums_.size(); i += 2) sums_[i] += frame[i] | (frame[i + 1] << 8);
    } else {
      for (std::size_t i = 0; i < sums_.size(); ++i) sums_[i] += frame[i];
    }
  }

  void Store(unsigned char* frame, int count) const {
    if (wide_) {
      for (std::size_t i = 0; i + 1 < sums_.size(); i += 2) {
        // Example: the samples 0x0100, 0x00FF and 0x0101 sum to 768, and 768 / 3 = 256, stored as
        // bytes 0x00 and 0x01. Averaging each byte separately would instead give 0x0055.
        const std::uint32_t value = sums_[i] / static_cast<std::uint32_t>(count);
        frame[i] = static_cast<unsigned char>(value & 0xFF);
        frame[i + 1] = static_cast<unsigned char>(value >> 8);
      }
    } else {
      for (std::size_t i = 0; i < sums_.size(); ++i) frame[i] = static_cast<unsigned char>(sums_[i] / count);
    }
  }

 private:
  bool wide_;
  std::vector<std::uint32_t> sums_;
};

// One frame or fewer gets 5000 ms; more frames get 2000 ms each, so 5 frames get 10000 ms.
std::int64_t PhaseLimitMs(int frames) { return frames <= 1 ? 5000 : static_cast<std::int64_t>(frames) * 2000; }

}  // namespace

// Each dummy frame gets up to 30 tries, 10 ms apart, and moves on even if none succeeded. The
// phase limit is checked after each frame, so one slow frame can overrun it before the call
// returns 0.
int HardwareController::GrabDummyFrames(int board, int site, unsigned char* grab, int grabSize, int dummyFrames,
                                        bool siteLog, bool dialogLog, const StopCheck& stop) {
  const auto start = port::clock::Now();
  for (int i = 0; i < dummyFrames; ++i) {
    for (int attempt = 0; attempt < 30; ++attempt) {
      if (GrabFrame(board, grab, grabSize) == 1) {
        RunLog(site, siteLog, dialogLog, "Image Capture success");
        break;
      }
      // A module that sends nothing keeps each frame here for 30 tries: a stop must not wait for them.
      if (Stopped(stop)) return 0;
      DelayMs(10);
    }
    RunLog(site, siteLog, dialogLog, "Dummy Image Capture(%d / %d)", i, dummyFrames);
    if (port::clock::ElapsedMs(start) > PhaseLimitMs(dummyFrames)) return 0;
    DelayMs(1);
  }
  return 1;
}

int HardwareController::GetCRCImage(int board, int site, unsigned char* image, unsigned char* grab, int grabSize,
                                    int width, int lines, int crcType, int dummyFrames, int averageFrames,
                                    int* crcFail, int* secondFlag, bool siteLog, bool dialogLog,
                                    const StopCheck& stop) {
  // Both flags are cleared first, so every early return leaves them at 0.
  if (secondFlag) *secondFlag = 0;
  if (crcFail) *crcFail = 0;
  if (!IsValidBoard(board) || !table_ || !image || !grab || width <= 0 || lines <= 0) return 0;
  const int copyLength = CrcCopyLength(crcType, width);
  const int stride = CrcLineStride(crcType, width);
  // The product is taken in 64 bits. The buffer must hold every line, trailer included, or nothing
  // is grabbed.
  if (static_cast<std::int64_t>(stride) * lines > grabSize) {
    RunLog(site, true, dialogLog, "CRC grab buffer too small: %d lines of %d bytes need more than %d", lines, stride,
           grabSize);
    return 0;
  }
  // 0 means a single frame, and anything above 20 is cut to 20.
  const int average = averageFrames == 0 ? 1 : (averageFrames > 20 ? 20 : averageFrames);
  if (dummyFrames > 0 && GrabDummyFrames(board, site, grab, grabSize, dummyFrames, siteLog, dialogLog, stop) != 1)
    return 0;

  // Sums are allocated only when frames are averaged.
  FrameAverage sums(crcType, average > 1 ? grabSize : 0);
  int added = 0;
  const auto start = port::clock::Now();
  for (;;) {
    // Failed frames count against the same limit. A timeout or stop clears crcFail and returns 0.
    if (port::clock::ElapsedMs(start) > PhaseLimitMs(average) || Stopped(stop)) {
      if (crcFail) *crcFail = 0;
      return 0;
    }
    if (GrabFrame(board, grab, grabSize) != 1) {
      DelayMs(1);
      continue;
    }
    ++capturedFrames;
    const auto checkStart = port::clock::Now();
    int hwFrames = 0;
    int swFrames = 0;
    const int passed = CheckLineCrc(site, grab, width, lines, crcType, &hwFrames, &swFrames, siteLog, dialogLog);
    RunLog(site, siteLog, dialogLog, "CRC time : %d", static_cast<int>(port::clock::ElapsedMs(checkStart)));
    RunLog(site, siteLog, dialogLog, "CRC_Result : %d", passed);
    // crcFail stays 1 even when a later frame passes and the call returns 1, so a failed frame
    // seen along the way still reaches the caller.
    if (!passed) {
      if (crcFail) *crcFail = 1;
      ++failedFrames;
    }
    RunLog(site, siteLog, dialogLog,
           "Capture Count : %d, CRC Fail count : %d (HW CRC Fail count : %d, SW CRC Fail count : %d",
           capturedFrames.load(), failedFrames.load(), hwFrames, swFrames);
    if (!passed) {
      DelayMs(1);
      continue;
    }
    // Only frames that pass the CRC check are averaged. With one frame, grab already holds the
    // result.
    if (average == 1) break;
    sums.Add(grab);
    if (++added == average) {
      // The average is written back into grab, so the copy below reads it from there.
      sums.Store(grab, average);
      break;
    }
    RunLog(site, siteLog, dialogLog, "Capture Frame: %d ", added);
  }
  // Drops each line's trailer by copying only copyLength bytes from every stride-long line, packed
  // back to back. image must hold lines*copyLength bytes.
  for (int k = 0; k < lines; ++k) {
    std::copy_n(grab + static_cast<std::size_t>(k) * stride, copyLength, image + static_cast<std::size_t>(k) * copyLength);
  }
  return 1;
}

}  // namespace hw
