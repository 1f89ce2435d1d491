#pragma once
// Reading a JPEG file as far as its picture needs: its headers first, and only when they vouch for a picture
// within the limit its coded data, up to the end of its last scan. A damaged or padded file cannot make a reader
// hold more than that picture could ever take.
#include <cstdint>
#include <string>
#include <vector>

#include "scan_buffers.h"

namespace qrv::jpeg {

// What a file may hold besides its coded samples: tables, scan headers and application segments such as a
// colour profile or a thumbnail. Its headers up to the first scan lie within this many bytes of its start.
inline constexpr std::int64_t kJpegMarkerBytes = std::int64_t{16} << 20;
// The most one sample costs in any coding, with room to spare: a baseline coefficient takes at most 27 bits, a
// progressive one some 35 bytes over all its passes, and byte stuffing can double either.
inline constexpr std::int64_t kMaxCodedBytesPerSample = 80;

// The most bytes a JPEG of that picture can take up to its end: every component at full size in whole sampling
// units of up to 32 x 32 pixels, each sample at its most, and the marker segments.
std::int64_t MaxJpegFileBytes(const JpegSize& size);

// The file's bytes up to and with the end of its last scan; what follows is not read. Empty when the file does
// not open or does not start a JPEG, when its headers (within its first kJpegMarkerBytes) give no picture within
// the picture budget, or when its data runs past MaxJpegFileBytes of that picture without an end. A file that
// ends without an end marker is given whole, for the decoder to judge.
std::vector<unsigned char> ReadJpegFile(const std::string& path);

}  // namespace qrv::jpeg
