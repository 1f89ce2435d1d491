#pragma once
// A query's time as the benchmarks give it: the median of several timed calls, so that one slow call on a busy
// machine does not decide the figure.
#include <algorithm>
#include <chrono>
#include <vector>

namespace records_bench {

// The median of `rounds` timings of call, in ms; call returns false on error, which clears *ok.
template <typename Call>
double MedianMs(int rounds, Call&& call, bool* ok) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto began = std::chrono::steady_clock::now();
    if (!call()) *ok = false;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace records_bench
