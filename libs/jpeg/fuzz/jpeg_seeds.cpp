// Writes the JPEG fuzzer's seeds into the folder given: tiny pictures of each kind the wrapper decodes
// (colour, grey, four-channel, progressive), and a four-channel and a progressive one whose frame headers claim
// the largest picture the wrapper takes, made here so no sample file is needed.
#include <turbojpeg.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "jpeg_test_pictures.h"

namespace {

// Opens folder/name, truncating any old file, and judges success by the stream's state after the
// write; a failure is reported with the seed's name.
bool WriteBytes(const std::string& folder, const char* name, const std::vector<unsigned char>& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const bool written = static_cast<bool>(out);
  if (!written) std::fprintf(stderr, "cannot write seed %s\n", name);
  return written;
}

bool WriteSeed(const std::string& folder, const char* name, int width, int height, int format, int subsampling,
               int flags) {
  // tjPixelSize gives the bytes per pixel of the format: 3 for BGR and RGB, 1 for grey, 4 for
  // CMYK.
  const int channels = tjPixelSize[format];
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels);
  // A fixed pattern keeps the seeds the same on every run; the cast wraps each value modulo 256.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 + i / 7);
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means rows packed at width x channels; turbojpeg allocates `jpeg` itself at
  // quality 75, so it is freed with tjFree, not delete.
  const int rc = tjCompress2(handle, pixels.data(), width, 0, height, format, &jpeg, &size, subsampling, 75, flags);
  tjDestroy(handle);
  // The bytes are copied into a vector before tjFree releases turbojpeg's buffer.
  const bool written = rc == 0 && WriteBytes(folder, name, std::vector<unsigned char>(jpeg, jpeg + size));
  tjFree(jpeg);
  if (rc != 0) std::fprintf(stderr, "cannot make seed %s: %s\n", name, tjGetErrorStr());
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // The && chain stops at the first seed that fails, so later seeds are not written.
  const bool ok = WriteSeed(folder, "colour_420_9x7.jpg", 9, 7, TJPF_BGR, TJSAMP_420, 0) &&
                  WriteSeed(folder, "grey_8x3.jpg", 8, 3, TJPF_GRAY, TJSAMP_GRAY, 0) &&
                  WriteSeed(folder, "cmyk_5x4.jpg", 5, 4, TJPF_CMYK, TJSAMP_444, 0) &&
                  WriteSeed(folder, "progressive_16x16.jpg", 16, 16, TJPF_RGB, TJSAMP_422, TJFLAG_PROGRESSIVE);
  // JpegClaiming may throw; that exit and a failed write both give exit code 1, and a wrong
  // argument count gives 2.
  try {
    return ok &&
                   WriteBytes(folder, "cmyk_claiming_16384x8192.jpg",
                              qrv::jpeg::test::JpegClaiming(16384, 8192, TJPF_CMYK)) &&
                   WriteBytes(folder, "progressive_claiming_16384x8192.jpg",
                              qrv::jpeg::test::JpegClaiming(16384, 8192, TJPF_RGB, TJFLAG_PROGRESSIVE))
               ? 0
               : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cannot make the four-channel seed: %s\n", error.what());
    return 1;
  }
}
