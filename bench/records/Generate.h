#pragma once
// A station's records file of any size with a line's mix: eight sites on four boards, lots of a fixed size,
// eight items a run, a few failures at varying items, a few stopped runs, and some modules tested again.
#include <QString>

#include <cstdint>

namespace records::bench {

struct GenerateOptions {
  std::int64_t runs = 10000;
  int items = 8;
  std::int64_t runsPerLot = 10000;
  std::int64_t firstStartUtcMs = 1796000000000;  // December 2026
  int stations = 3;
  std::uint32_t seed = 1;
};

inline constexpr std::int64_t kMaxGeneratedRuns = 100000000;
inline constexpr int kMaxGeneratedItems = 256;

// The lot of the n-th run ("LOT000001" onwards) and the barcode of its module.
QString LotOf(std::int64_t run, const GenerateOptions& options);
QByteArray BarcodeOf(std::int64_t run);

// Writes the runs into <folder>/records.sqlite (made or appended to); false with error set when it cannot.
bool Generate(const QString& folder, const GenerateOptions& options, QString* error);

}  // namespace records::bench
