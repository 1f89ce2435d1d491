#pragma once
// A libjpeg decompressor whose errors do not return: they jump back to the caller's setjmp on `failed`. A
// warning means damaged or short data and ends the decode as an error does, as the other readers stop on one.
// Only C data may live between the setjmp and the jump, so the jump skips no destructor.
#include <csetjmp>
#include <cstddef>
// jpeglib.h needs FILE declared first.
#include <cstdio>
#include <jpeglib.h>

namespace qrv::jpeg {

struct LibjpegDecoder {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  std::jmp_buf failed{};
};

// Points the decoder's error handling at `failed`; call before the setjmp, then jpeg_create_decompress.
void UseJumpingErrors(LibjpegDecoder& decoder);

}  // namespace qrv::jpeg
