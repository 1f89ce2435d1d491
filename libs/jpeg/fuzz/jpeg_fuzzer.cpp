// The JPEG readers of the wrapper and of the image library on arbitrary bytes: they must refuse or decode,
// never read or write outside their memory, and never take memory beyond their picture limits (the run's
// allocation limit catches that). Pictures past the limits are refused from their headers; pictures within
// them are decoded up to a small size. The end the file reader finds, a piece at a time, is where one look at the
// whole finds it, and a picture that decodes needs nothing after it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QRV_JpegLib.h"
#include "jpeg_end.h"
#include "turbo_codec.h"
#include "jpeg_codec.h"

namespace {

// A picture the readers take is decoded here only up to this size. At the limit every run would fill hundreds
// of MiB before the data is even read, and the fuzzer would spend its time there rather than on the inputs;
// the memory test decodes at the limit itself.
constexpr std::int64_t kFuzzMaxPixels = std::int64_t{1} << 20;

std::size_t EndOfWhole(const std::uint8_t* data, std::size_t size) {
  return qrv::jpeg::JpegEndFinder().Find(data, size);
}

std::size_t EndInTwoPieces(const std::uint8_t* data, std::size_t size) {
  qrv::jpeg::JpegEndFinder finder;
  const std::size_t end = finder.Find(data, size / 2);
  return end != 0 ? end : finder.Find(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The buffer decoder writes exactly the block its caller sized: the header and 3 x W x H bytes behind it.
  qrv::jpeg::JpegSize claimed;
  const bool sized = qrv::jpeg::ReadJpegSize(data, size, claimed) && qrv::jpeg::WithinDecodeLimit(claimed);
  if (sized && std::int64_t{claimed.width} * claimed.height > kFuzzMaxPixels) return 0;

  const std::size_t end = EndOfWhole(data, size);
  if (end > size || EndInTwoPieces(data, size) != end) __builtin_trap();
  qrv::jpeg::BgrPicture picture;
  if (qrv::jpeg::DecodeBgr(data, size, qrv::jpeg::RowOrder::BottomUp, picture)) {
    const auto pixels = static_cast<std::int64_t>(picture.width) * picture.height;
    if (pixels > kQrvJpegMaxPixels || picture.bgr.size() != static_cast<std::size_t>(pixels) * 3) __builtin_trap();
    qrv::jpeg::BgrPicture toTheEnd;
    if (end != 0 && !qrv::jpeg::DecodeBgr(data, end, qrv::jpeg::RowOrder::BottomUp, toTheEnd)) __builtin_trap();
  }
  const int width = sized ? claimed.width : 8;
  const int height = sized ? claimed.height : 8;
  std::vector<unsigned char> block(sizeof(QrvBitmapInfoHeader) + static_cast<std::size_t>(width) * height * 3);
  auto* header = reinterpret_cast<QrvBitmapInfoHeader*>(block.data());
  const int loaded = QRV_LoadjpegBuffer_NEW(data, header, static_cast<int>(size), width, height);
  if (loaded != 0 && loaded != 1) __builtin_trap();

  qrv::sw::BmpImage frame;
  if (qrv::sw::DecodeJpeg(data, size, frame) &&
      (static_cast<std::int64_t>(frame.width) * frame.height > qrv::sw::kMaxJpegPixels ||
       frame.bgr.size() != 3 * static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height)))
    __builtin_trap();
  return 0;
}
