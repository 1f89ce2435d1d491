// Damaged JPEGs whose headers claim huge pictures, decoded in child processes limited to 2 GB of address
// space: each call must give 0 (an exception reaching the caller aborts the child) and must not have taken
// the memory the header asked for (the child's peak resident size stays small). A picture at the pixel limit
// costs its B, G, R bytes and no more, whatever its channel count and however many scans it has.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "QRV_JpegLib.h"
#include "jpeg_codec.h"
#include "jpeg_file.h"
#include "jpeg_test_pictures.h"
#include "qrv_test/bytes_read.h"
#include "scan_buffers.h"
#include "turbo_codec.h"

namespace {

using qrv::jpeg::test::JpegClaiming;

constexpr rlim_t kAddressSpace = rlim_t{2} << 30;
constexpr long kMaxPeakKiB = 96 * 1024;
// What the header promises for a picture at the pixel limit: its three bytes a pixel.
constexpr long kLimitPictureKiB = static_cast<long>(kQrvJpegMaxPixels * 3 / 1024);

struct ChildRun {
  bool exited = false;
  int status = -1;
  long peakKiB = 0;
};

// Runs `call` in a child under the address-space limit; the child's exit status is the call's result. As in
// a C caller, an exception that leaves the call ends the child (std::terminate).
ChildRun RunLimited(const std::function<int()>& call) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{kAddressSpace, kAddressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
    _exit([&]() noexcept { return call(); }());
  }
  ChildRun run;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
  run.peakKiB = usage.ru_maxrss;
  return run;
}

class TempFile {
 public:
  explicit TempFile(const std::vector<unsigned char>& bytes = {})
      : path_(std::filesystem::temp_directory_path() / ("qrv_jpeg_limit_" + std::to_string(getpid()) + ".jpg")) {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

struct FileCase {
  const char* what;
  int width;
  int height;
};

class HugeHeaderFile : public testing::TestWithParam<FileCase> {};

// 65000 x 65000 asks for 12.7 GB and cannot be had at all; 20000 x 15000 (900 MB) could be had and would be
// filled, but lies beyond the picture limit.
TEST_P(HugeHeaderFile, IsRefusedWithoutTakingItsMemory) {
  const TempFile file(JpegClaiming(GetParam().width, GetParam().height));
  const ChildRun run = RunLimited([&] {
    std::vector<unsigned char> destination(16 * 16 * 3);
    int width = 0;
    int height = 0;
    return QRV_LoadjpegFile_NEW(file.Path().c_str(), destination.data(), &width, &height);
  });
  ASSERT_TRUE(run.exited) << GetParam().what << ": the child died of signal " << -run.status;
  EXPECT_EQ(run.status, 0) << GetParam().what;
  EXPECT_LT(run.peakKiB, kMaxPeakKiB) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Headers, HugeHeaderFile,
                         testing::Values(FileCase{"65000 x 65000", 65000, 65000},
                                         FileCase{"20000 x 15000", 20000, 15000}),
                         [](const auto& info) { return std::to_string(info.param.width) + "x" +
                                                       std::to_string(info.param.height); });

// A header within the limit (12000 x 10000, 360 MB) that differs from the caller's size is refused before the
// picture is decoded.
TEST(HugeHeaderBuffer, DifferentFromTheCallersSizeIsRefusedBeforeDecoding) {
  const std::vector<unsigned char> jpeg = JpegClaiming(12000, 10000);
  const ChildRun run = RunLimited([&] {
    std::vector<unsigned char> block(sizeof(QrvBitmapInfoHeader) + 16 * 16 * 3);
    auto* header = reinterpret_cast<QrvBitmapInfoHeader*>(block.data());
    return QRV_LoadjpegBuffer_NEW(jpeg.data(), header, static_cast<int>(jpeg.size()), 16, 16);
  });
  ASSERT_TRUE(run.exited) << "the child died of signal " << -run.status;
  EXPECT_EQ(run.status, 0);
  EXPECT_LT(run.peakKiB, kMaxPeakKiB);
}

// The limit leaves ordinary pictures alone.
TEST(HugeHeaderFile, AnOrdinaryPictureStillDecodesUnderTheLimit) {
  const TempFile file(qrv::jpeg::test::MakeJpeg(std::vector<unsigned char>(64 * 48 * 3, 90), 64, 48, TJPF_BGR,
                                                TJSAMP_420));
  const ChildRun run = RunLimited([&] {
    std::vector<unsigned char> destination(64 * 48 * 3);
    int width = 0;
    int height = 0;
    const int loaded = QRV_LoadjpegFile_NEW(file.Path().c_str(), destination.data(), &width, &height);
    return loaded == 1 && width == 64 && height == 48 ? 1 : 0;
  });
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
}

// A 1024 x 1024 grey picture and zeros after it up to a length, each case in a child that reports how much of
// the file it read. Past its end marker the file is never read, however long it is; data that runs on without
// an end is read no further than the most a JPEG of that picture can take.
class PaddedPictureFile : public testing::Test {
 protected:
  static constexpr int kSide = 1024;
  // The child's exit codes.
  enum Outcome { kRefused = 0, kDecoded = 1, kReadTooMuch = 2 };
  static std::int64_t Bound() { return qrv::jpeg::MaxJpegFileBytes({kSide, kSide, 1, 0}); }
  static std::vector<unsigned char> Picture(int flags = 0) {
    return qrv::jpeg::test::MakeJpeg(std::vector<unsigned char>(std::size_t{kSide} * kSide, 90), kSide, kSide,
                                     TJPF_GRAY, TJSAMP_GRAY, flags);
  }
  // The picture with a small picture of its own in an application segment, as a camera's thumbnail.
  static std::vector<unsigned char> WithThumbnail(const std::vector<unsigned char>& jpeg) {
    const std::vector<unsigned char> thumbnail = JpegClaiming(16, 16);
    const std::size_t length = 2 + 6 + thumbnail.size();
    const unsigned char head[] = {0xFF, 0xE1, static_cast<unsigned char>(length >> 8),
                                  static_cast<unsigned char>(length), 'E', 'x', 'i', 'f', 0, 0};
    // Built front to back: GCC 12 sees a false bound in a vector's insert into its middle.
    std::vector<unsigned char> out;
    out.reserve(jpeg.size() + sizeof head + thumbnail.size());
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), std::begin(head), std::end(head));
    out.insert(out.end(), thumbnail.begin(), thumbnail.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
  }
  // Writes `bytes` and pads the file with zeros to `length` without writing them (a sparse file).
  void Write(const std::vector<unsigned char>& bytes, std::int64_t length) const {
    std::ofstream(file_.Path(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(truncate(file_.Path().c_str(), static_cast<off_t>(length)), 0);
  }
  // The load's outcome, kReadTooMuch when it read more than `mostRead` bytes of the file (and the few bytes the
  // count itself reads).
  ChildRun Load(std::int64_t mostRead) const {
    constexpr std::int64_t kCountsOwnReads = 4096;
    return RunLimited([&] {
      std::vector<unsigned char> destination(std::size_t{kSide} * kSide * 3);
      int width = 0;
      int height = 0;
      const long long before = qrv::test::BytesReadSoFar();
      const int loaded = QRV_LoadjpegFile_NEW(file_.Path().c_str(), destination.data(), &width, &height);
      if (qrv::test::BytesReadSoFar() - before > mostRead + kCountsOwnReads) return int{kReadTooMuch};
      return loaded == 1 && width == kSide && height == kSide ? int{kDecoded} : int{kRefused};
    });
  }

  const TempFile file_;
};

// A baseline picture, a progressive one (a scan for each pass) and one whose thumbnail ends before the picture
// begins, each padded to lengths up to 2.5 GiB.
TEST_F(PaddedPictureFile, IsReadOnlyToItsEndMarkerHoweverLong) {
  const std::pair<const char*, std::vector<unsigned char>> pictures[] = {
      {"baseline", Picture()},
      {"progressive", Picture(TJFLAG_PROGRESSIVE)},
      {"with a thumbnail", WithThumbnail(Picture())},
  };
  for (const auto& [kind, jpeg] : pictures) {
    // What the reader may take in one step past the picture's end.
    const auto mostRead = static_cast<std::int64_t>(jpeg.size()) + (std::int64_t{1} << 20);
    const std::pair<const char*, std::int64_t> lengths[] = {
        {"the picture alone", static_cast<std::int64_t>(jpeg.size())},
        {"the most a JPEG of it can take", Bound()},
        {"one byte more", Bound() + 1},
        {"2.5 GiB", std::int64_t{5} << 29},
    };
    for (const auto& [what, length] : lengths) {
      ASSERT_NO_FATAL_FAILURE(Write(jpeg, length));
      const ChildRun run = Load(mostRead);
      ASSERT_TRUE(run.exited) << kind << ", " << what << ": the child died of signal " << -run.status;
      EXPECT_EQ(run.status, kDecoded) << kind << ", " << what << " (2: read more than the picture)";
      EXPECT_LT(run.peakKiB, Bound() / 1024 / 2) << kind << ", " << what;
    }
  }
}

// The picture's end marker taken away: the zeros after its data read as more coded data, and a file whose data
// runs on past the most its picture can take is refused once that much is read.
TEST_F(PaddedPictureFile, DataWithoutAnEndIsRefusedAtTheMostItsPictureCanTake) {
  std::vector<unsigned char> jpeg = Picture();
  ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  ASSERT_EQ(jpeg.back(), 0xD9);
  jpeg.resize(jpeg.size() - 2);
  ASSERT_NO_FATAL_FAILURE(Write(jpeg, std::int64_t{5} << 29));
  const ChildRun run = Load(Bound());
  ASSERT_TRUE(run.exited) << "the child died of signal " << -run.status;
  EXPECT_EQ(run.status, kRefused) << "1: decoded, 2: read more than the bound";
}

// Headers that claim a picture beyond the limit refuse the file after its first read, 2.5 GiB long or not.
TEST_F(PaddedPictureFile, HeadersBeyondTheLimitRefuseTheFileAfterItsFirstBytes) {
  ASSERT_NO_FATAL_FAILURE(Write(JpegClaiming(20000, 15000), std::int64_t{5} << 29));
  const ChildRun run = Load(std::int64_t{1} << 20);
  ASSERT_TRUE(run.exited) << "the child died of signal " << -run.status;
  EXPECT_EQ(run.status, kRefused) << "2: read more than its first megabyte";
  EXPECT_LT(run.peakKiB, kMaxPeakKiB);
}

// The fuzzer's case: a few bytes of four-channel data whose header claims the largest picture allowed.
TEST(FourChannelAtThePixelLimit, ShortDataIsRefusedWithinTheStatedCost) {
  const TempFile file(JpegClaiming(16384, 8192, TJPF_CMYK));
  const ChildRun run = RunLimited([&] {
    std::vector<unsigned char> destination(16 * 16 * 3);
    int width = 0;
    int height = 0;
    return QRV_LoadjpegFile_NEW(file.Path().c_str(), destination.data(), &width, &height);
  });
  ASSERT_TRUE(run.exited) << "the child died of signal " << -run.status;
  EXPECT_EQ(run.status, 0);
  EXPECT_LT(run.peakKiB, kLimitPictureKiB + kMaxPeakKiB);
}

// A whole four-channel picture at the limit, its top half one colour and its bottom half another, decodes
// bottom row first.
TEST(FourChannelAtThePixelLimit, WholePictureDecodesWithinTheStatedCost) {
  constexpr int kWidth = 16384;
  constexpr int kHeight = 8192;
  const TempFile file;
  // Its 512 MiB of source pixels are made in a child of their own: a forked child starts from its parent's peak.
  const ChildRun made = RunLimited([&] {
    std::vector<unsigned char> cmyk(static_cast<std::size_t>(kWidth) * kHeight * 4);
    const auto paint = [&](std::size_t from, std::size_t to, unsigned bytes) {
      for (std::size_t at = from; at < to; at += 4) {
        cmyk[at] = static_cast<unsigned char>(bytes >> 16);
        cmyk[at + 1] = static_cast<unsigned char>(bytes >> 8);
        cmyk[at + 2] = static_cast<unsigned char>(bytes);
        cmyk[at + 3] = 255;
      }
    };
    paint(0, cmyk.size() / 2, 0x32C8FF);
    paint(cmyk.size() / 2, cmyk.size(), 0xC85032);
    const std::vector<unsigned char> jpeg = qrv::jpeg::test::MakeJpeg(cmyk, kWidth, kHeight, TJPF_CMYK, TJSAMP_444);
    std::ofstream(file.Path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    return 1;
  });
  ASSERT_EQ(made.status, 1) << "the picture could not be made";

  const ChildRun run = RunLimited([&] {
    std::ifstream in(file.Path(), std::ios::binary);
    const std::vector<unsigned char> jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    qrv::jpeg::BgrPicture picture;
    if (!qrv::jpeg::DecodeBgr(jpeg.data(), jpeg.size(), qrv::jpeg::RowOrder::BottomUp, picture)) return 2;
    if (picture.width != kWidth || picture.height != kHeight) return 3;
    // Premultiplied by an opaque alpha, (b0, b1, b2) comes as B, G, R = (b2, b1, b0) less one.
    const auto near = [](const unsigned char* bgr, unsigned b, unsigned g, unsigned r) {
      return std::abs(bgr[0] - static_cast<int>(b)) <= 3 && std::abs(bgr[1] - static_cast<int>(g)) <= 3 &&
             std::abs(bgr[2] - static_cast<int>(r)) <= 3;
    };
    const unsigned char* first = picture.bgr.data();
    const unsigned char* last = picture.bgr.data() + picture.bgr.size() - 3;
    return near(first, 0x31, 0x4F, 0xC7) && near(last, 0xFE, 0xC7, 0x31) ? 1 : 4;
  });
  ASSERT_TRUE(run.exited) << "the child died of signal " << -run.status;
  EXPECT_EQ(run.status, 1) << "2: not decoded, 3: another size, 4: other pixels or rows in another order";
  EXPECT_LT(run.peakKiB, kLimitPictureKiB + kMaxPeakKiB);
}

struct ScanCase {
  const char* what;
  int width;
  int height;
  int format;
  int subsampling;
  int flags;
  std::int64_t coefficientBytes;  // what the codec keeps for the whole picture
  bool decodable;
};
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.what; }

constexpr std::int64_t kMiB = 1 << 20;

class ScanBudget : public testing::TestWithParam<ScanCase> {};

// A progressive or multi-scan file's coefficients count against what one picture may take: two bytes a sample
// of each component, whole blocks. A progressive 4:2:0 picture of 8192 x 8192 takes exactly the budget, 192 MiB
// of pixels and 192 MiB of coefficients.
TEST_P(ScanBudget, CountsTheWholePictureCoefficients) {
  const ScanCase& c = GetParam();
  const std::vector<unsigned char> jpeg = JpegClaiming(c.width, c.height, c.format, c.flags, c.subsampling);
  qrv::jpeg::JpegSize size;
  ASSERT_TRUE(qrv::jpeg::ReadJpegSize(jpeg.data(), jpeg.size(), size));
  EXPECT_EQ(size.coefficientBytes, c.coefficientBytes);
  EXPECT_EQ(qrv::jpeg::WithinDecodeLimit(size), c.decodable);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScanBudget,
    testing::Values(
        ScanCase{"BaselineAtTheLimit", 16384, 8192, TJPF_RGB, TJSAMP_444, 0, 0, true},
        ScanCase{"Progressive420FillingTheBudget", 8192, 8192, TJPF_RGB, TJSAMP_420, TJFLAG_PROGRESSIVE, 192 * kMiB,
                 true},
        // Sixteen lines more: two rows of luma blocks and one of each chroma, 384 KiB, and as many pixel bytes.
        ScanCase{"Progressive420SixteenLinesPast", 8192, 8208, TJPF_RGB, TJSAMP_420, TJFLAG_PROGRESSIVE,
                 192 * kMiB + 384 * 1024, false},
        ScanCase{"Progressive444AtTheLimit", 16384, 8192, TJPF_RGB, TJSAMP_444, TJFLAG_PROGRESSIVE, 768 * kMiB, false},
        ScanCase{"ProgressiveCmykAtTheLimit", 16384, 8192, TJPF_CMYK, TJSAMP_444, TJFLAG_PROGRESSIVE, 1024 * kMiB,
                 false},
        ScanCase{"ProgressiveGreyAtTheLimit", 16384, 8192, TJPF_GRAY, TJSAMP_GRAY, TJFLAG_PROGRESSIVE, 256 * kMiB,
                 false}),
    [](const auto& info) { return std::string(info.param.what); });

class ProgressiveAtThePixelLimit : public testing::TestWithParam<ScanCase> {};

// A few bytes of a progressive file whose header claims the largest picture allowed: refused before the
// picture's or the coefficients' memory is taken, by the wrapper and by the image library's reader alike.
TEST_P(ProgressiveAtThePixelLimit, IsRefusedBeforeTakingItsMemory) {
  const ScanCase& c = GetParam();
  const std::vector<unsigned char> jpeg = JpegClaiming(c.width, c.height, c.format, c.flags, c.subsampling);
  const TempFile file(jpeg);
  const ChildRun wrapper = RunLimited([&] {
    std::vector<unsigned char> destination(16 * 16 * 3);
    int width = 0;
    int height = 0;
    return QRV_LoadjpegFile_NEW(file.Path().c_str(), destination.data(), &width, &height);
  });
  ASSERT_TRUE(wrapper.exited) << "the child died of signal " << -wrapper.status;
  EXPECT_EQ(wrapper.status, 0);
  EXPECT_LT(wrapper.peakKiB, kMaxPeakKiB);

  const ChildRun library = RunLimited([&] {
    qrv::sw::BmpImage frame;
    return qrv::sw::DecodeJpeg(jpeg.data(), jpeg.size(), frame) ? 1 : 0;
  });
  ASSERT_TRUE(library.exited) << "the child died of signal " << -library.status;
  EXPECT_EQ(library.status, 0);
  EXPECT_LT(library.peakKiB, kMaxPeakKiB);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgressiveAtThePixelLimit,
    testing::Values(ScanCase{"Rgb444", 16384, 8192, TJPF_RGB, TJSAMP_444, TJFLAG_PROGRESSIVE, 0, false},
                    ScanCase{"Rgb420", 16384, 8192, TJPF_RGB, TJSAMP_420, TJFLAG_PROGRESSIVE, 0, false},
                    ScanCase{"Cmyk", 16384, 8192, TJPF_CMYK, TJSAMP_444, TJFLAG_PROGRESSIVE, 0, false}),
    [](const auto& info) { return std::string(info.param.what); });

// A whole progressive picture that fills the budget decodes, bottom row first, within it: what the budget
// counts is what the codec takes.
TEST(ProgressiveFillingTheBudget, DecodesWithinTheStatedCost) {
  constexpr int kSide = 8192;
  const TempFile file;
  const ChildRun made = RunLimited([&] {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kSide) * kSide * 3);
    for (std::size_t at = 0; at < rgb.size(); at += 3) {
      const bool top = at < rgb.size() / 2;
      rgb[at] = top ? 0xC8 : 0x32;
      rgb[at + 1] = 0x64;
      rgb[at + 2] = top ? 0x32 : 0xC8;
    }
    const std::vector<unsigned char> jpeg =
        qrv::jpeg::test::MakeJpeg(rgb, kSide, kSide, TJPF_RGB, TJSAMP_420, TJFLAG_PROGRESSIVE);
    std::ofstream(file.Path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    return 1;
  });
  ASSERT_EQ(made.status, 1) << "the picture could not be made";

  const ChildRun run = RunLimited([&] {
    std::vector<unsigned char> destination(static_cast<std::size_t>(kSide) * kSide * 3);
    int width = 0;
    int height = 0;
    if (QRV_LoadjpegFile_NEW(file.Path().c_str(), destination.data(), &width, &height) != 1) return 2;
    if (width != kSide || height != kSide) return 3;
    const auto near = [](const unsigned char* bgr, int b, int g, int r) {
      return std::abs(bgr[0] - b) <= 3 && std::abs(bgr[1] - g) <= 3 && std::abs(bgr[2] - r) <= 3;
    };
    const unsigned char* bottom = destination.data();
    const unsigned char* top = destination.data() + destination.size() - 3;
    return near(bottom, 0xC8, 0x64, 0x32) && near(top, 0x32, 0x64, 0xC8) ? 1 : 4;
  });
  ASSERT_TRUE(run.exited) << "the child died of signal " << -run.status;
  EXPECT_EQ(run.status, 1) << "2: not decoded, 3: another size, 4: other pixels or rows in another order";
  // The caller's destination besides the decode's own picture and coefficients.
  EXPECT_LT(run.peakKiB, static_cast<long>(kSide) * kSide * 3 / 1024 + kLimitPictureKiB + kMaxPeakKiB);
}

}  // namespace
