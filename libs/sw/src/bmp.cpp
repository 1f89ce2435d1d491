/*
 * Reads and writes uncompressed 24-bit BMP files, with every multi-byte field in little-endian
 * order. ReadLayout is the one check for incoming headers: BmpBytesNeeded and DecodeBmp both go
 * through it, so a header that BmpBytesNeeded sizes at 0 is one that DecodeBmp refuses. EncodeBmp
 * writes bottom-up rows padded to 4 bytes. DecodeBmp takes padded rows, or unpadded ones when the
 * data is too short for padding, and always hands back rows of exactly 3W bytes.
 */
#include "bmp.h"

#include <cstring>

#include "QRV_PictureLimit.h"

namespace qrv::sw {
namespace {

void Put16(std::uint8_t* p, unsigned v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

unsigned Get16(const std::uint8_t* p) { return p[0] | static_cast<unsigned>(p[1]) << 8; }

struct BmpLayout {
  std::uint32_t offset = 0;
  int width = 0;
  std::int32_t rawHeight = 0;  // negative: the top row first
  int Height() const { return rawHeight < 0 ? -rawHeight : rawHeight; }
};

// The header's fields of an uncompressed 24-bit picture within the limits; false for any other header.
bool ReadLayout(const std::uint8_t* data, std::size_t size, BmpLayout& out) {
  // The 54 bytes checked here hold the file header and the 40-byte info header whose fields are
  // read below.
  if (!data || size < kBmpHeaderSize || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t infoSize = Get32(data + 14);
  const auto width = static_cast<std::int32_t>(Get32(data + 18));
  const auto rawHeight = static_cast<std::int32_t>(Get32(data + 22));
  // Planes at offset 26 must be 1, bits per pixel at 28 must be 24 and compression at 30 must be
  // 0; an info header larger than 40 bytes is accepted, and its extra fields are not read.
  if (infoSize < 40 || Get16(data + 26) != 1 || Get16(data + 28) != 24 || Get32(data + 30) != 0) return false;
  if (width < 1 || width > kMaxImageSide || rawHeight == 0 || rawHeight < -kMaxImageSide ||
      rawHeight > kMaxImageSide)
    return false;
  out = BmpLayout{Get32(data + 10), width, rawHeight};
  // Pixel rows may not start inside the 54-byte header or beyond kMaxBmpPixelOffset; the offset is
  // not compared with the data's size here.
  return out.offset >= kBmpHeaderSize && out.offset <= kMaxBmpPixelOffset && QrvPictureFits(width, out.Height());
}

}  // namespace

// Rounds 3W up to a multiple of 4: width 5 gives 15 + 3 = 18, masked to 16; width 4 gives 15,
// masked to 12.
std::size_t BmpRowStride(int width) { return (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3}; }

std::vector<std::uint8_t> EncodeBmp(const std::uint8_t* bgr, int width, int height) {
  const std::size_t row = 3 * static_cast<std::size_t>(width);
  const std::size_t stride = BmpRowStride(width);
  const std::size_t pixels = stride * static_cast<std::size_t>(height);
  // Compression at 30, image size at 34 and each row's padding all stay 0 from the zero fill; the
  // positive height written below marks the rows as bottom-up.
  std::vector<std::uint8_t> file(kBmpHeaderSize + pixels, 0);
  std::uint8_t* h = file.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<std::uint32_t>(file.size()));
  Put32(h + 10, kBmpHeaderSize);
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<std::uint32_t>(width));
  Put32(h + 22, static_cast<std::uint32_t>(height));
  Put16(h + 26, 1);
  Put16(h + 28, 24);
  for (int y = 0; y < height; ++y)
    std::memcpy(h + kBmpHeaderSize + static_cast<std::size_t>(y) * stride, bgr + static_cast<std::size_t>(y) * row, row);
  return file;
}

std::int64_t BmpBytesNeeded(const std::uint8_t* header, std::size_t size) {
  BmpLayout layout;
  if (!ReadLayout(header, size, layout)) return 0;
  // Example: a 5×2 picture at offset 54 needs 54 + 16 × 2 = 86 bytes.
  return std::int64_t{layout.offset} + static_cast<std::int64_t>(BmpRowStride(layout.width)) * layout.Height();
}

bool DecodeBmp(const std::uint8_t* data, std::size_t size, BmpImage& out) {
  BmpLayout layout;
  if (!ReadLayout(data, size, layout) || layout.offset > size) return false;
  const int width = layout.width;
  const int height = layout.Height();
  const std::size_t row = 3 * static_cast<std::size_t>(width);
  const std::size_t available = size - layout.offset;
  const std::size_t padded = BmpRowStride(width) * static_cast<std::size_t>(height);
  // Files of earlier versions carry rows without padding; anything shorter is cut off.
  std::size_t stride = BmpRowStride(width);
  // Example: width 5 and height 2 need 32 padded bytes but only 30 unpadded; with 31 bytes
  // available, the rows are read 15 bytes apart.
  if (available < padded) {
    if (available < row * static_cast<std::size_t>(height)) return false;
    stride = row;
  }
  out.width = width;
  out.height = height;
  out.bgr.assign(row * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    // A negative height stores the top row first.
    const int from = layout.rawHeight < 0 ? height - 1 - y : y;
    std::memcpy(out.bgr.data() + static_cast<std::size_t>(y) * row,
                data + layout.offset + static_cast<std::size_t>(from) * stride, row);
  }
  return true;
}

}  // namespace qrv::sw
