#include "jpeg_end.h"

#include <algorithm>
#include <cstring>

namespace qrv::jpeg {
namespace {

constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;

// Markers without a length: the restart markers, the image's start and the temporary marker.
bool StandsAlone(unsigned char code) { return (code >= 0xD0 && code <= 0xD8) || code == 0x01; }

}  // namespace

std::size_t JpegEndFinder::Find(const unsigned char* bytes, std::size_t size) {
  while (at_ < size) {
    const auto* mark = static_cast<const unsigned char*>(std::memchr(bytes + at_, 0xFF, size - at_));
    if (!mark) {
      at_ = size;
      return 0;
    }
    const auto ff = static_cast<std::size_t>(mark - bytes);
    std::size_t code = ff + 1;
    while (code < size && bytes[code] == 0xFF) ++code;  // fill bytes before a marker
    if (code >= size) {
      at_ = ff;
      return 0;
    }
    if (bytes[code] == 0x00 || StandsAlone(bytes[code])) {
      at_ = code + 1;
      continue;
    }
    if (bytes[code] == kEndOfImage) return code + 1;
    if (code + 2 >= size) {
      at_ = ff;
      return 0;
    }
    // The length counts its own two bytes; a shorter one, as the decoder reads it, skips nothing more.
    const std::size_t length = std::max<std::size_t>(2, std::size_t{bytes[code + 1]} << 8 | bytes[code + 2]);
    at_ = code + 1 + length;
    if (bytes[code] == kStartOfScan && firstScan_ == 0) firstScan_ = at_;
  }
  return 0;
}

}  // namespace qrv::jpeg
