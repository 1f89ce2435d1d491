/*
 * A byte buffer whose every method takes the same mutex, so a copy in or out never overlaps a
 * Create or Delete.
 */
#include "capture_buffer.h"

#include <algorithm>
#include <cstring>

namespace qrv::sw {

void CaptureBuffer::Create(std::size_t bytes) {
  const std::lock_guard lock(mutex_);
  // At least one byte is allocated, so Data is non-null even for size 0; make_unique
  // value-initialises the array to zeros.
  data_ = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(bytes, 1));
  size_ = bytes;
}

void CaptureBuffer::Delete() {
  const std::lock_guard lock(mutex_);
  data_.reset();
  size_ = 0;
}

std::uint8_t* CaptureBuffer::Data() const {
  const std::lock_guard lock(mutex_);
  return data_.get();
}

std::size_t CaptureBuffer::Size() const {
  const std::lock_guard lock(mutex_);
  return size_;
}

void CaptureBuffer::CopyFrom(const std::uint8_t* src, std::size_t bytes) {
  const std::lock_guard lock(mutex_);
  if (!data_ || !src) return;
  std::memcpy(data_.get(), src, std::min(bytes, size_));
}

std::int64_t CaptureBuffer::CopyTo(std::uint8_t* out, std::size_t bytes) const {
  const std::lock_guard lock(mutex_);
  if (!data_) return -1;
  // Nothing is copied when out is null or more bytes are asked for than the buffer holds, yet the
  // size is still returned.
  if (out && bytes <= size_) std::memcpy(out, data_.get(), bytes);
  return static_cast<std::int64_t>(size_);
}

}  // namespace qrv::sw
