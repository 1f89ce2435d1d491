#pragma once
// What a JPEG costs beyond its pixels. A file of one interleaved scan is decoded a row band at a time; a
// progressive or multi-scan file makes the codec keep the coefficients of the whole picture until its last
// scan: two bytes a sample of every component, more than the picture's own B, G, R bytes at 4:4:4.
#include <cstddef>
#include <cstdint>

#include "QRV_PictureLimit.h"

namespace qrv::jpeg {

struct JpegSize {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 grey, 3 colour, 4 four-channel (CMYK or YCCK)
  std::int64_t coefficientBytes = 0;  // kept for the whole picture by a progressive or multi-scan file
};

// The frame header's size and component count and the coefficients the file keeps, read from the headers up to
// the first scan; false when they cannot be read.
bool ReadJpegFrame(const unsigned char* jpeg, std::size_t size, JpegSize& out);

// The bytes of the whole-picture coefficient arrays the codec takes for these JPEG bytes, read from the
// headers up to the first scan: 0 for a file of one interleaved scan, -1 when the headers cannot be read.
std::int64_t WholePictureCoefficientBytes(const unsigned char* jpeg, std::size_t size);

// Whether a decode of `pixels` B, G, R pixels that also keeps `coefficientBytes` stays within what one picture
// may take. Both are at most the picture limit's size here, so the sum cannot overflow.
constexpr bool WithinPictureBudget(std::int64_t pixels, std::int64_t coefficientBytes) {
  return pixels >= 1 && pixels <= kQrvMaxPicturePixels && coefficientBytes >= 0 &&
         coefficientBytes <= kQrvMaxPictureBytes && pixels * 3 + coefficientBytes <= kQrvMaxPictureBytes;
}

}  // namespace qrv::jpeg
