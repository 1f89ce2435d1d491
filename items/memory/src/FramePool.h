#pragma once
// The frames this item shares under "USER_MEMORY". Users read the published record's first 16 pointer-sized
// words as the frames, so FramePool keeps exactly that layout; FramePoolStorage owns what it points to.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr int kFramePoolFrames = 16;
// The most the pool may hold, 3 GiB: sixteen BGR frames of a 64-megapixel sensor. The picture limit alone would
// let sixteen frames take 6 GiB, more than a station has beside its runs.
inline constexpr std::int64_t kFramePoolMaxBytes = std::int64_t{3} << 30;

// Whether sixteen frames of frameBytes each stay within the pool's bound; in 64 bits, so no size can overflow it.
constexpr bool FramePoolFits(std::int64_t frameBytes) {
  return frameBytes >= 0 && frameBytes <= kFramePoolMaxBytes / kFramePoolFrames;
}

static_assert(FramePoolFits(std::int64_t{9248} * 6944 * 3) && !FramePoolFits(std::int64_t{16384} * 8192 * 3));

struct FramePool {
  unsigned char* frames[kFramePoolFrames];
  int imageSize;  // bytes of one raw frame of the sensor
};
static_assert(offsetof(FramePool, frames) == 0);
static_assert(offsetof(FramePool, imageSize) == kFramePoolFrames * sizeof(void*));

class FramePoolStorage {
 public:
  // Sixteen zero-filled frames of frameBytes each; throws std::bad_alloc and then keeps nothing.
  FramePoolStorage(std::size_t frameBytes, int imageSize);
  FramePoolStorage(const FramePoolStorage&) = delete;
  FramePoolStorage& operator=(const FramePoolStorage&) = delete;

  FramePool* Pool() { return &m_pool; }
  std::size_t FrameBytes() const { return m_nFrameBytes; }

 private:
  FramePool m_pool{};
  std::size_t m_nFrameBytes;
  std::array<std::unique_ptr<unsigned char[]>, kFramePoolFrames> m_frames;
};
