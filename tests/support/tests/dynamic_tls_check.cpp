// The sanitizer runtimes of GCC 12 (and LLVM before 17) take a dynamic TLS block that starts 16 bytes into a
// page for one with the header of an old glibc, and read its start and size from the two words in front of
// it: under AddressSanitizer the allocator's own header, under ThreadSanitizer the end of the neighbouring
// block. With those numbers the leak checker scans a range that is not there and dies at the process's exit
// ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal error"), and ThreadSanitizer resets the
// shadow of a range of many terabytes and dies ("ThreadSanitizer failed to allocate ..."): a test that
// passed turns red at random. The tests' sanitizer options switch that guess off (intercept_tls_get_addr=0);
// this program makes the case happen every run, with neighbours whose last words read as such a range, and
// exits with 0.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxThreads = 20000;
constexpr int kNeighbours = 20000;
constexpr std::uintptr_t kMisreadOffset = 16;  // two words: where the old header would end
// The library's TLS block is 48 bytes, so glibc takes it from the allocator's 48-byte blocks.
constexpr std::size_t kBlockSize = 48;
// Read as {size, start}: from the low application memory to the high one, as a pointer and a small count
// in a neighbour would give.
constexpr std::array<std::uintptr_t, 2> kMisreadHeader = {0x7f0000000000, 0x10000};
std::atomic<bool> g_found{false};

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#elif defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Blocks of the TLS block's size whose last two words read as the misread header; every other one is freed,
// so that the threads' TLS blocks land between them.
class Neighbours {
 public:
  Neighbours() {
    std::vector<void*> made;
    for (int i = 0; i < kNeighbours; ++i) {
      auto* words = static_cast<std::uintptr_t*>(std::malloc(kBlockSize));
      words[kBlockSize / sizeof *words - 2] = kMisreadHeader[0];
      words[kBlockSize / sizeof *words - 1] = kMisreadHeader[1];
      made.push_back(words);
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (i % 2 == 1) {
        std::free(made[i]);
      } else {
        m_kept.push_back(made[i]);
      }
    }
  }
  ~Neighbours() {
    for (void* block : m_kept) std::free(block);
  }
  Neighbours(const Neighbours&) = delete;
  Neighbours& operator=(const Neighbours&) = delete;

 private:
  std::vector<void*> m_kept;
};

}  // namespace

int main() {
  void* library = dlopen(THREAD_BLOCK_LIBRARY, RTLD_NOW);
  const auto block = library != nullptr ? reinterpret_cast<char* (*)()>(dlsym(library, "ThreadBlock")) : nullptr;
  if (block == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", THREAD_BLOCK_LIBRARY, dlerror());
    return 2;
  }
  const Neighbours neighbours;
  // Threads come and go until one's block lands where the runtime misreads it (ThreadSanitizer dies there at
  // once); that one stays, parked, while the process exits and the leak checker scans every thread.
  for (int tries = 1; tries <= kMaxThreads; ++tries) {
    std::atomic<bool> looked{false};
    std::thread thread([&] {
      const bool misread = reinterpret_cast<std::uintptr_t>(block()) % 4096 == kMisreadOffset;
      if (misread) g_found = true;
      looked = true;
      while (misread) ::pause();
    });
    while (!looked) std::this_thread::yield();
    if (g_found) {
      std::printf("thread %d holds a dynamic TLS block at offset %ju of its page; exiting with it\n", tries,
                  static_cast<std::uintmax_t>(kMisreadOffset));
      thread.detach();
      return 0;
    }
    thread.join();
  }
  if (!kSanitized) {
    std::printf("no block at offset %ju in %d threads; without a sanitizer there is nothing to check\n",
                static_cast<std::uintmax_t>(kMisreadOffset), kMaxThreads);
    return 0;
  }
  std::fprintf(stderr, "no thread's block landed at offset %ju in %d threads: the block's size no longer fits "
               "the allocator's size classes\n", static_cast<std::uintmax_t>(kMisreadOffset), kMaxThreads);
  return 3;
}
