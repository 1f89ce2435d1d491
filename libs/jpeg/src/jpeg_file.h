#pragma once
// Reading a JPEG file whose first bytes vouch for its size, so that a damaged file cannot make the wrapper
// hold more than the picture it claims could ever take.
#include <cstdint>
#include <vector>

#include "turbo_codec.h"

namespace qrv::jpeg {

// What a file may hold besides its coded samples: tables, scan headers and application segments such as a
// colour profile or a thumbnail. Its headers up to the first scan lie within this many bytes of its start.
inline constexpr std::int64_t kJpegMarkerBytes = std::int64_t{16} << 20;
// The most one sample costs in any coding, with room to spare: a baseline coefficient takes at most 27 bits, a
// progressive one some 35 bytes over all its passes, and byte stuffing can double either.
inline constexpr std::int64_t kMaxCodedBytesPerSample = 80;

// The largest file a JPEG of that picture can be: every component at full size in whole sampling units of up
// to 32 x 32 pixels, each sample at its most, and the marker segments.
std::int64_t MaxJpegFileBytes(const JpegSize& size);

// The file's bytes; empty when it cannot be read whole. A file longer than kJpegMarkerBytes is read whole only
// when the headers in those first bytes give a picture within the decode limit and the file is no larger than
// MaxJpegFileBytes of it.
std::vector<unsigned char> ReadJpegFile(const char* fileName);

}  // namespace qrv::jpeg
