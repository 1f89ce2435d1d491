/*
 * Routes libjpeg's error exit and its warnings to a longjmp on the decoder's own `failed` buffer,
 * reached through client_data, and keeps libjpeg from printing messages.
 */
#include "libjpeg_decoder.h"

namespace qrv::jpeg {
namespace {

[[noreturn]] void Fail(j_common_ptr common) {
  std::longjmp(static_cast<LibjpegDecoder*>(common->client_data)->failed, 1);
}

void OnMessage(j_common_ptr common, int level) {
  // Negative levels are warnings and end the decode; trace levels pass silently.
  if (level < 0) Fail(common);
}

void NoText(j_common_ptr) {}

}  // namespace

void UseJumpingErrors(LibjpegDecoder& decoder) {
  decoder.info.err = jpeg_std_error(&decoder.errors);
  decoder.errors.error_exit = Fail;
  decoder.errors.emit_message = OnMessage;
  decoder.errors.output_message = NoText;
  decoder.info.client_data = &decoder;
}

}  // namespace qrv::jpeg
