/*
 * Wraps TurboJPEG compression and decompression, with each handle and output buffer owned by a
 * unique_ptr so that every return path releases it. Decoding refuses a picture on its header
 * before any pixel memory is taken, and yields bottom-up BGR rows of exactly 3W bytes.
 */
#include "jpeg_codec.h"

#include <turbojpeg.h>

#include <memory>

#include "scan_buffers.h"

namespace qrv::sw {
namespace {

struct TjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

struct TjBufferDeleter {
  void operator()(unsigned char* p) const { tjFree(p); }
};

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* pixels, int width, int height, std::size_t pitch,
                                     PixelLayout layout, int quality) {
  if (!pixels || width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return {};
  const TjHandle tj(tjInitCompress());
  if (!tj) return {};
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  const int format = layout == PixelLayout::Bgr ? TJPF_BGR : TJPF_BGRX;
  // Uses 4:2:0 chroma subsampling with the accurate DCT; pitch is the caller's byte distance
  // between rows.
  const int rc = tjCompress2(tj.get(), pixels, width, static_cast<int>(pitch), height, format, &raw, &size,
                             TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
  // Ownership is taken before rc is checked, so a buffer the library allocated is freed on failure
  // too; the bytes are copied out before tjFree runs.
  const std::unique_ptr<unsigned char, TjBufferDeleter> owned(raw);
  if (rc != 0 || !raw) return {};
  return std::vector<std::uint8_t>(raw, raw + size);
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, BmpImage& out) {
  if (!data || size == 0) return false;
  const TjHandle tj(tjInitDecompress());
  if (!tj) return false;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), data, static_cast<unsigned long>(size), &width, &height, &subsampling,
                          &colorspace) != 0)
    return false;
  // Sides and area are checked from the header alone: 32767 × 32767 passes the side test but is
  // still refused unless kMaxJpegPixels allows that many pixels.
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
      static_cast<std::int64_t>(width) * height > kMaxJpegPixels)
    return false;
  // A progressive or multi-scan file keeps its coefficients beside the frame until its last scan.
  if (!qrv::jpeg::WithinPictureBudget(std::int64_t{width} * height, qrv::jpeg::WholePictureCoefficientBytes(data, size)))
    return false;
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  // Bottom-up rows, as every frame between the libraries.
  if (tjDecompress2(tj.get(), data, static_cast<unsigned long>(size), bgr.data(), width, 0, height, TJPF_BGR,
                    TJFLAG_BOTTOMUP | TJFLAG_ACCURATEDCT) != 0)
    return false;
  out.width = width;
  out.height = height;
  out.bgr = std::move(bgr);
  return true;
}

}  // namespace qrv::sw
