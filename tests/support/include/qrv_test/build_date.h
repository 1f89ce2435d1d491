#pragma once
// The date a library stamps into its version text when it is compiled: the compiler's __DATE__, "Mmm dd yyyy"
// with the day padded by a space. A test compiled on another day than the library (a build that spans midnight,
// an object taken from the compiler cache) must look for the stamp's shape, never for its own date.
namespace qrv::test {

inline constexpr char kBuildDatePattern[] = "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] [0-9]{4}";

}  // namespace qrv::test
