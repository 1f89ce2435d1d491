// The leak check at a test process's exit must survive a thread whose dynamic TLS block starts 16 bytes into
// a page. The sanitizer runtime of GCC 12 (and LLVM before 17) takes such a block for one with the header of
// an old glibc, reads a start and a size from the allocator's bytes in front of it, and its leak checker then
// scans that range and dies ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal error"):
// a test that passed turns red at random, about once a suite run. The tests' LSAN_OPTIONS switch that
// guess off (intercept_tls_get_addr=0); this program makes the case happen every run and exits with 0.
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

constexpr int kMaxThreads = 20000;
constexpr std::uintptr_t kMisreadOffset = 16;  // two words: where the old header would end
std::atomic<bool> g_found{false};

#ifdef __SANITIZE_ADDRESS__
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace

int main() {
  void* library = dlopen(THREAD_BLOCK_LIBRARY, RTLD_NOW);
  const auto block = library != nullptr ? reinterpret_cast<char* (*)()>(dlsym(library, "ThreadBlock")) : nullptr;
  if (block == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", THREAD_BLOCK_LIBRARY, dlerror());
    return 2;
  }
  // Threads come and go until one's block lands where the runtime misreads it; that one stays, parked,
  // while the process exits and the leak checker stops and scans every thread.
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
  if (!kUnderAddressSanitizer) {
    std::printf("no block at offset %ju in %d threads; without AddressSanitizer there is nothing to check\n",
                static_cast<std::uintmax_t>(kMisreadOffset), kMaxThreads);
    return 0;
  }
  std::fprintf(stderr, "no thread's block landed at offset %ju in %d threads: the block's size no longer fits "
               "the allocator's size classes\n", static_cast<std::uintmax_t>(kMisreadOffset), kMaxThreads);
  return 3;
}
