#pragma once
// How many bytes this process has read so far through read calls (files, pipes, sockets alike): the difference
// across a call tells how much of a file it read, whatever it kept.
#include <cstdio>

namespace qrv::test {

// -1 when the count cannot be had.
inline long long BytesReadSoFar() {
  long long bytes = -1;
  if (std::FILE* io = std::fopen("/proc/self/io", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, io))
      if (std::sscanf(line, "rchar: %lld", &bytes) == 1) break;
    std::fclose(io);
  }
  return bytes;
}

}  // namespace qrv::test
