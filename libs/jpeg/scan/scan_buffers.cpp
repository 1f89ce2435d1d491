/*
 * Reads a JPEG's headers up to its first scan with libjpeg, giving the frame size, the component
 * count and, for progressive or multi-scan files, the bytes of the coefficient arrays the codec
 * keeps. No pixel data is decoded. Each read uses a fresh decompressor with jumping errors,
 * destroyed on the jump path and on the normal path alike.
 */
#include "scan_buffers.h"

#include "libjpeg_decoder.h"

namespace qrv::jpeg {
namespace {

std::int64_t RoundUp(std::int64_t value, std::int64_t step) { return (value + step - 1) / step * step; }

// As the codec sizes them: each component's blocks, rounded up to whole sampling units, 64 coefficients each.
std::int64_t CoefficientBytes(const jpeg_decompress_struct& info) {
  std::int64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    // For example, 3 x 5 blocks with sampling factors 2 and 1 round to 4 x 5 blocks, each
    // sizeof(JBLOCK) bytes of 64 coefficients.
    bytes += RoundUp(component.width_in_blocks, component.h_samp_factor) *
             RoundUp(component.height_in_blocks, component.v_samp_factor) * std::int64_t{sizeof(JBLOCK)};
  }
  return bytes;
}

bool Read(LibjpegDecoder& decoder, const unsigned char* jpeg, std::size_t size, JpegSize& out) {
  jpeg_decompress_struct& info = decoder.info;
  UseJumpingErrors(decoder);
  // setjmp returns nonzero only after Fail's longjmp; the decompressor is then destroyed and the
  // read reported as failed.
  if (setjmp(decoder.failed)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg, static_cast<unsigned long>(size));
  const bool read = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
  if (read) {
    // A single-scan file is decoded a band at a time and keeps no whole-picture coefficients, so
    // it records 0.
    out = JpegSize{static_cast<int>(info.image_width), static_cast<int>(info.image_height), info.num_components,
                   jpeg_has_multiple_scans(&info) ? CoefficientBytes(info) : 0};
  }
  jpeg_destroy_decompress(&info);
  return read;
}

}  // namespace

bool ReadJpegFrame(const unsigned char* jpeg, std::size_t size, JpegSize& out) {
  if (!jpeg || size == 0) return false;
  LibjpegDecoder decoder;
  return Read(decoder, jpeg, size, out);
}

std::int64_t WholePictureCoefficientBytes(const unsigned char* jpeg, std::size_t size) {
  JpegSize frame;
  // The -1 separates unreadable headers from a readable single-scan file, which gives 0.
  return ReadJpegFrame(jpeg, size, frame) ? frame.coefficientBytes : -1;
}

}  // namespace qrv::jpeg
