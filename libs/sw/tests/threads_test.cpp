// Two threads publishing and looking up user memory while a third draws frames into the views.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "bayer.h"
#include "fake_record.h"
#include "port/surface.h"
#include "qrv_test/side_by_side.h"
#include "raw_unpack.h"
#include "sw_exports.h"

namespace qrv::sw::test {
namespace {

TEST(LibraryThreads, RegistryAndDrawingRunSideBySide) {
  FakeRecord record;
  port::Surface window(64, 32, port::Surface::Format::Rgb32);
  // View 0 is a 64 x 32 RGB32 surface that the drawer thread paints into.
  record->m_hViewDC[0] = &window;
  record->m_rcView[0] = QrvRect{0, 0, 64, 32};
  Load_OnCreate(record.get());

  std::vector<int> blocks(64);
  const auto publisher = [&blocks](int first) {
    // Publishers 0 and 1 take even and odd blocks, both under names block0 to block7, so the two
    // threads keep replacing each other's entries and looking them up.
    return [&blocks, first](int) {
      for (int i = first; i < 64; i += 2) {
        const std::string name = "block" + std::to_string(i % 8);
        SetUserMemory(&blocks[i], name.c_str());
        void* found = GetUserMemory(name.c_str());
        (void)found;
        GetUserMemory("OutDrawImage");
      }
    };
  };
  // The frame is sized for 96 x 48, so both widths the drawer alternates between fit.
  std::vector<std::uint8_t> frame(3 * 96 * 48, 77);
  const auto drawer = [&frame](int round) {
    InDrawImage(0, frame.data(), round % 2 ? 96 : 48, 48);
    OutDrawImage(0);
    SetDrawPos(0, 1, 1);
  };
  // Three callables run with a count of 200; the drawer uses the int it receives to pick its
  // width.
  EXPECT_TRUE(qrv::test::RunSideBySide({publisher(0), publisher(1), drawer}, 200));

  // After the run, every one of the 8 names still maps to some block.
  for (int k = 0; k < 8; ++k) EXPECT_NE(GetUserMemory(("block" + std::to_string(k)).c_str()), nullptr);
  Load_OnDelete(record.get());
  // The view pointer is cleared before the local surface is destroyed.
  record->m_hViewDC[0] = nullptr;
}

// Sites converting large frames at once: they share the row helper, the pool of 8-bit frames and the
// Sensor.ini sizes, and each must still get exactly its own picture.
TEST(LibraryThreads, SitesConvertLargeFramesAtOnce) {
  FakeRecord record;
  FakeRecord::SetSensor("SENSOR_SET", "QRV_SENSOR_SIZE_FRAME_X", 1024);
  FakeRecord::SetSensor("SENSOR_SET", "QRV_SENSOR_SIZE_FRAME_Y", 512);
  Load_OnCreate(record.get());
  const int w = 1024, h = 512;
  // MipiRaw10Stride(1024) is 1280, so the frame is 1280 x 512 bytes.
  std::vector<std::uint8_t> raw10(qrv::sw::MipiRaw10Stride(w) * h);
  // The (i >> 9) term keeps rows from repeating the same byte pattern.
  for (std::size_t i = 0; i < raw10.size(); ++i) raw10[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  std::vector<std::uint8_t> raw8(static_cast<std::size_t>(w) * h), expected(3 * raw8.size());
  Convert_MIPIRaw10_To_Raw8(raw10.data(), raw8.data(), w, h);
  // The expected picture is made once on this thread, reduced to 8-bit and then demosaiced over
  // rows 0 to h.
  qrv::bayer::DemosaicRows(raw8.data(), expected.data(), w, h, 1, 0, h);

  std::atomic<int> wrong{0};
  const auto site = [&](int index) {
    // Each site owns its own copies of the source and output buffers, so any mismatch comes from
    // shared state inside the library.
    return [&, index, src = raw10, out = std::vector<std::uint8_t>(expected.size()),
            pixels = std::vector<std::uint8_t>(expected.size())](int frame) mutable {
      // The RAW10 conversion must equal the single-threaded result, and the 8-bit pass of the
      // expected picture must return it unchanged.
      Convert_Image(2, 1, 10, src.data(), out.data(), w, h);
      wrong.fetch_add(out != expected);
      Convert_Image(8, 0, 8, expected.data(), pixels.data(), w, h);  // a copy at the Sensor.ini size
      wrong.fetch_add(pixels != expected);
      // Site 0 keeps rewriting the buffer-size key to 0 to 3 while the others convert, and all
      // outputs are still expected to match.
      if (index == 0) FakeRecord::SetSensor("SENSOR_SET", "QRV_SENSOR_BUFFER_SIZE_X", frame % 4);
    };
  };
  EXPECT_TRUE(qrv::test::RunSideBySide({site(0), site(1), site(2), site(3)}, 4));
  // Across all four sites and frames, no conversion may differ from the expected picture.
  EXPECT_EQ(wrong.load(), 0);
  Load_OnDelete(record.get());
}

}  // namespace
}  // namespace qrv::sw::test
