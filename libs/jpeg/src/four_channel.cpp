/*
 * Decodes a four-channel JPEG with libjpeg asking for CMYK output, checks its size against the
 * caller's, and turns each scanline into three premultiplied bytes. It writes them top-down or
 * bottom-up into the caller's buffer. DecodeFourChannel checks the arguments and owns the one-row
 * scratch buffer. Run does the libjpeg work under the setjmp, so only C data is alive when an
 * error jumps.
 */
#include "four_channel.h"

#include <vector>

#include "libjpeg_decoder.h"

namespace qrv::jpeg {
namespace {

// Four bytes (b0, b1, b2, a) a pixel become (b2 a, b1 a, b0 a) scaled by 1/256: the first and third byte swap
// places while being multiplied by the fourth, which is then dropped.
void PremultiplyRow(const unsigned char* four, unsigned char* bgr, int width) {
  for (int x = 0; x < width; ++x, four += 4, bgr += 3) {
    const unsigned a = four[3];
    // For example, a third byte of 200 with a fourth of 128 gives (25600 + 1) >> 8 = 100 as the
    // blue byte.
    bgr[0] = static_cast<unsigned char>((four[2] * a + 1) >> 8);
    bgr[1] = static_cast<unsigned char>((four[1] * a + 1) >> 8);
    bgr[2] = static_cast<unsigned char>((four[0] * a + 1) >> 8);
  }
}

bool Run(LibjpegDecoder& decoder, const unsigned char* jpeg, std::size_t size, int width, int height, RowOrder order,
         unsigned char* row, unsigned char* bgr) {
  jpeg_decompress_struct& info = decoder.info;
  UseJumpingErrors(decoder);
  if (setjmp(decoder.failed)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // The output colour space must be chosen between reading the header and starting the decompress;
  // this asks libjpeg for all four channels rather than a conversion.
  info.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&info);
  // A picture of another size or channel count is refused before any row is written, so the
  // caller's width x height x 3 bytes cannot be overrun.
  if (info.output_width != static_cast<JDIMENSION>(width) || info.output_height != static_cast<JDIMENSION>(height) ||
      info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  while (info.output_scanline < info.output_height) {
    const JDIMENSION y = info.output_scanline;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    const std::size_t target = order == RowOrder::BottomUp ? static_cast<std::size_t>(height) - 1 - y : y;
    PremultiplyRow(row, bgr + target * stride, width);
  }
  // A short read leaves output_scanline below the height; finish is called only for a whole
  // picture, and the result is then false.
  const bool whole = info.output_scanline == info.output_height;
  if (whole) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return whole;
}

}  // namespace

bool DecodeFourChannel(const unsigned char* jpeg, std::size_t size, int width, int height, RowOrder order,
                       unsigned char* bgr) {
  // Null or empty input and sizes that are not positive are refused before any allocation.
  if (!jpeg || size == 0 || !bgr || width <= 0 || height <= 0) return false;
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
  LibjpegDecoder decoder;
  return Run(decoder, jpeg, size, width, height, order, row.data(), bgr);
}

}  // namespace qrv::jpeg
