#include "jpeg_file.h"

#include <algorithm>
#include <fstream>

#include "jpeg_end.h"

namespace qrv::jpeg {
namespace {

// The file is read this much at a time, so that a refusal comes after a few reads whatever its length.
constexpr std::int64_t kReadStep = std::int64_t{1} << 20;

bool ReadMore(std::ifstream& in, std::vector<unsigned char>& bytes, std::int64_t count) {
  const std::size_t at = bytes.size();
  bytes.resize(at + static_cast<std::size_t>(count));
  in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(count));
  return in.gcount() == count;
}

bool StartsJpeg(const std::vector<unsigned char>& bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

// The most bytes the file may take, once its headers are in: -1 when they give no picture within the budget.
std::int64_t VouchedBytes(const std::vector<unsigned char>& bytes, std::size_t headerBytes) {
  JpegSize size;
  if (!ReadJpegFrame(bytes.data(), headerBytes, size) || size.width < 1 || size.height < 1 ||
      !WithinPictureBudget(std::int64_t{size.width} * size.height, size.coefficientBytes)) {
    return -1;
  }
  return MaxJpegFileBytes(size);
}

std::vector<unsigned char> ReadToEnd(std::ifstream& in, std::int64_t fileBytes) {
  std::vector<unsigned char> bytes;
  JpegEndFinder finder;
  // Until the headers are in, they may lie only within the marker bytes.
  std::int64_t limit = std::min(fileBytes, kJpegMarkerBytes);
  bool vouched = false;
  while (static_cast<std::int64_t>(bytes.size()) < limit) {
    const std::int64_t step = std::min(kReadStep, limit - static_cast<std::int64_t>(bytes.size()));
    if (!ReadMore(in, bytes, step) || !StartsJpeg(bytes)) return {};
    const std::size_t end = finder.Find(bytes.data(), bytes.size());
    const std::size_t headers = finder.FirstScanStart();
    if (!vouched && headers != 0 && headers <= bytes.size()) {
      const std::int64_t most = VouchedBytes(bytes, headers);
      if (most < 0) return {};
      limit = std::min(fileBytes, most);
      vouched = true;
    }
    if (end != 0) {
      bytes.resize(end);
      return bytes;
    }
  }
  // The whole file without an end is the decoder's to judge; a longer one is more than its picture can take.
  if (static_cast<std::int64_t>(bytes.size()) == fileBytes) return bytes;
  return {};
}

}  // namespace

std::int64_t MaxJpegFileBytes(const JpegSize& size) {
  const auto units = [](int pixels) { return (std::int64_t{pixels} + 31) / 32 * 32; };
  return kJpegMarkerBytes + units(size.width) * units(size.height) * size.channels * kMaxCodedBytesPerSample;
}

std::vector<unsigned char> ReadJpegFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::int64_t fileBytes = in.tellg();
  if (fileBytes <= 0 || !in.seekg(0)) return {};
  return ReadToEnd(in, fileBytes);
}

}  // namespace qrv::jpeg
