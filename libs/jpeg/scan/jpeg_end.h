#pragma once
// Where a JPEG's data ends: the end-of-image marker after its last scan. The decoder stops there, so whatever a
// file holds after it (padding, a second picture) is never needed. Marker segments are stepped over by their
// lengths, so a thumbnail inside an application segment does not end the picture; in the scans a 0xFF byte is
// followed by 0x00 (a stuffed byte) or by a marker.
#include <cstddef>
#include <cstdint>

namespace qrv::jpeg {

class JpegEndFinder {
 public:
  // Looks further into `bytes`, the file's first `size` bytes (each call with at least as many as the last).
  // The count of bytes up to and with the end marker, or 0 while these bytes hold no end.
  std::size_t Find(const unsigned char* bytes, std::size_t size);
  // The count of bytes up to the first scan's coded data, which ends the headers that size the picture; 0 until
  // the first scan's header has been read.
  std::size_t FirstScanStart() const { return firstScan_; }

 private:
  std::size_t at_ = 2;  // past the start-of-image marker
  std::size_t firstScan_ = 0;
};

}  // namespace qrv::jpeg
