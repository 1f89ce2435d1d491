#pragma once
// A records file with a lot whose figures the tests know: runs on four sites over three hours, failures at two
// items with their codes, a stopped run, and a second lot beside it.
#include <QString>

#include "qrv_test/temp_dir.h"

namespace records::charts::test {

inline constexpr char kLot[] = "LOT-A";
inline constexpr char kOtherLot[] = "LOT-B";
inline constexpr qint64 kLotStartUtcMs = 1'765'526'400'000;  // 2025-12-12 08:00 UTC

// Writes the file through the station's store into `dir`; the path of the file, empty on failure (with a
// test failure saying why).
QString WriteFixtureRecords(const qrv::test::TempDir& dir);

// A lot over two evenings, from 21:00 on 11 December 2025 to 22:00 on the next day, ten runs an hour at
// kTwoDayHours: the evening hours come twice, and 20 hours without runs lie between. Hour h fails h + 1 of its
// runs. Written as above.
inline constexpr qint64 kTwoDayStartUtcMs = 1'765'411'200'000;  // 2025-12-11 00:00 UTC
inline constexpr qint64 kTwoDayHours[] = {21, 22, 23, 24 + 20, 24 + 21, 24 + 22};
QString WriteTwoDayRecords(const qrv::test::TempDir& dir);

}  // namespace records::charts::test
