/*
 * Reads a JPEG file into memory in two steps, so a damaged file cannot make it take more than its
 * headers justify. The first step reads at most kJpegMarkerBytes from the start. A longer file
 * then has its remainder read only if the headers in that prefix give a picture within the decode
 * limit, and the file's length is no more than MaxJpegFileBytes for that picture.
 */
#include "jpeg_file.h"

#include <algorithm>
#include <fstream>

namespace qrv::jpeg {
namespace {

// Appends `count` bytes to `bytes` and reports whether all of them arrived; on a short read the
// vector keeps its grown size, and the caller then discards it.
bool ReadMore(std::ifstream& in, std::vector<unsigned char>& bytes, std::int64_t count) {
  const std::size_t at = bytes.size();
  bytes.resize(at + static_cast<std::size_t>(count));
  in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(count));
  return in.gcount() == count;
}

bool HeadersVouchFor(const std::vector<unsigned char>& head, std::int64_t fileBytes) {
  JpegSize size;
  return ReadJpegSize(head.data(), head.size(), size) && WithinDecodeLimit(size) &&
         fileBytes <= MaxJpegFileBytes(size);
}

}  // namespace

std::int64_t MaxJpegFileBytes(const JpegSize& size) {
  // Rounds a side up to whole 32-pixel units: 1000 gives 1024, while 1024 stays 1024.
  const auto units = [](int pixels) { return (std::int64_t{pixels} + 31) / 32 * 32; };
  // A 1024 x 1024 grey picture gives 1024 * 1024 * 1 * 80 = 83,886,080 bytes plus the 16 MiB of
  // marker bytes.
  return kJpegMarkerBytes + units(size.width) * units(size.height) * size.channels * kMaxCodedBytesPerSample;
}

std::vector<unsigned char> ReadJpegFile(const char* fileName) {
  std::ifstream in(fileName, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::int64_t fileBytes = in.tellg();
  if (fileBytes <= 0 || !in.seekg(0)) return {};
  std::vector<unsigned char> bytes;
  // A file no longer than kJpegMarkerBytes is read whole in this one step, and its headers are not
  // checked here.
  if (!ReadMore(in, bytes, std::min(fileBytes, kJpegMarkerBytes))) return {};
  if (fileBytes > kJpegMarkerBytes &&
      (!HeadersVouchFor(bytes, fileBytes) || !ReadMore(in, bytes, fileBytes - kJpegMarkerBytes))) {
    return {};
  }
  return bytes;
}

}  // namespace qrv::jpeg
