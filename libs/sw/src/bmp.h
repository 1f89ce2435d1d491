#pragma once
// 24-bit BMP files: written with standard rows padded to 4 bytes; read from padded files and from the
// unpadded files that earlier versions wrote.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qrv::sw {

inline constexpr int kBmpHeaderSize = 54;
inline constexpr int kMaxImageSide = 32767;
// Where a file's pixel rows may start at the latest: room for the largest header, a palette and a colour profile.
inline constexpr std::uint32_t kMaxBmpPixelOffset = std::uint32_t{1} << 20;

std::size_t BmpRowStride(int width);

// The file bytes for a bottom-up BGR frame.
std::vector<std::uint8_t> EncodeBmp(const std::uint8_t* bgr, int width, int height);

struct BmpImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;  // bottom-up, rows of exactly 3W bytes
};

// False for anything but an uncompressed 24-bit picture within the picture limit whose pixels lie wholly inside
// the data.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, BmpImage& out);

// How many of a file's first bytes DecodeBmp reads, from its first kBmpHeaderSize bytes: the header and the
// padded pixel rows. 0 when the header gives no picture that DecodeBmp takes: its rows are never needed.
std::int64_t BmpBytesNeeded(const std::uint8_t* header, std::size_t size);

}  // namespace qrv::sw
