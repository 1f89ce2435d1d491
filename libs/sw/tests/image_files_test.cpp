// Image files: BMP written and read by our own code, JPEG through the codec, raw data, shared mappings.
#include <QImage>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bmp.h"
#include "jpeg_codec.h"
#include "jpeg_test_pictures.h"
#include "library_fixture.h"
#include "port/clock.h"
#include "qrv_test/bytes_read.h"

namespace qrv::sw::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened yields an empty vector, since the stream's iterator range is empty.
Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The bytes run 1, 14, 27, … modulo 256, so neighbouring channels and pixels differ and a swap or
// shift shows.
Bytes Frame(int w, int h) {
  Bytes f(3 * w * h);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return f;
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  // The top byte is widened before the shift by 24, so it never shifts into the sign bit of int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

using ImageFiles = LibraryTest;

TEST_F(ImageFiles, BmpHeaderAndPaddedRows) {
  Load();
  const Bytes f = Frame(4, 2);
  const std::string path = PathOf("new/folder/a.bmp");
  ASSERT_EQ(OnSaveImage_BMP(path.c_str(), f.data(), 4, 2), 1);
  const Bytes file = ReadFile(path);
  // 4 x 2 pixels at 12 bytes a row need no padding: a 54-byte header plus 24 bytes gives 78. The
  // checks that follow read the size field at 2, the bit count at 28 and the pixel offset at 10.
  ASSERT_EQ(file.size(), 78u);
  EXPECT_EQ(Le32(file, 2), 78u);
  EXPECT_EQ(file[28], 24);
  EXPECT_EQ(Le32(file, 10), 54u);

  // 3 x 1: 9 pixel bytes and 3 bytes of padding, as every viewer expects.
  ASSERT_EQ(OnSaveImage_BMP(path.c_str(), f.data(), 3, 1), 1);
  const Bytes odd = ReadFile(path);
  // 9 pixel bytes are padded to 12, giving 54 + 12 = 66.
  ASSERT_EQ(odd.size(), 54u + 12u);
  EXPECT_EQ(Bytes(odd.begin() + 54, odd.begin() + 63), Bytes(f.begin(), f.begin() + 9));
  // Frame bytes 6, 7 and 8 are blue, green and red of pixel 2, so QImage's RGB is f[8] << 16 |
  // f[7] << 8 | f[6]; the mask drops alpha.
  EXPECT_EQ(QImage(QString::fromStdString(path)).pixel(2, 0) & 0xFFFFFF,
            static_cast<unsigned>(f[8] << 16 | f[7] << 8 | f[6]));
}

TEST_F(ImageFiles, BmpRoundTripOfOddWidths) {
  port::clock::VirtualTimeScope instant;
  Load();
  for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{5, 3}, std::pair{7, 1}, std::pair{4, 4}}) {
    const Bytes f = Frame(w, h);
    const std::string path = PathOf("round.bmp");
    ASSERT_EQ(OnSaveImage_BMP(path.c_str(), f.data(), w, h), 1);
    // Worked case: 3 x 2 has a row stride of 12, so 24 bytes are padded. The loader returns 18
    // packed bytes followed by 6 zeros, replacing the 0xAA fill.
    const std::size_t padded = BmpRowStride(w) * h;
    Bytes back(padded, 0xAA);
    // Loading reports success as 0, while saving reports it as 1.
    ASSERT_EQ(OnLoadImage_BMP(path.c_str(), back.data()), 0);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + f.size()), f) << w << "x" << h;
    EXPECT_EQ(Bytes(back.begin() + f.size(), back.end()), Bytes(padded - f.size(), 0));
  }
}

// Files written earlier without row padding are still read.
TEST_F(ImageFiles, UnpaddedLegacyBmpIsRead) {
  const Bytes f = Frame(3, 2);
  Bytes file = EncodeBmp(f.data(), 3, 2);
  // Only the 54 header bytes are kept, followed by the 18 unpadded pixel bytes, which is shorter
  // than the header's padded rows.
  Bytes legacy(file.begin(), file.begin() + 54);
  legacy.insert(legacy.end(), f.begin(), f.end());
  BmpImage image;
  ASSERT_TRUE(DecodeBmp(legacy.data(), legacy.size(), image));
  EXPECT_EQ(image.bgr, f);
}

TEST_F(ImageFiles, TruncatedOrLyingBmpIsRefused) {
  const Bytes f = Frame(5, 3);
  const Bytes good = EncodeBmp(f.data(), 5, 3);
  BmpImage image;
  ASSERT_TRUE(DecodeBmp(good.data(), good.size(), image));
  // Each case is the good file with one 4-byte little-endian field overwritten at the given
  // offset.
  auto with = [&](std::size_t at, std::uint32_t value) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
  };
  const Bytes cases[] = {
      Bytes(good.begin(), good.begin() + 53),                        // header cut short
      Bytes(good.begin(), good.end() - 4),                           // pixels cut short
      with(18, 5000),                                                // width larger than the data
      with(22, 0x7FFFFFFF),                                          // absurd height
      with(10, 0xFFFFFFF0),                                          // pixel offset past the end
      with(18, 0),                                                   // no width
      with(28, 8),                                                   // not 24 bits
      with(30, 1),                                                   // compressed
  };
  for (const Bytes& bad : cases) EXPECT_FALSE(DecodeBmp(bad.data(), bad.size(), image));

  Load();
  const std::string path = PathOf("bad.bmp");
  WriteFile(path, cases[2]);
  port::clock::VirtualTimeScope instant;
  Bytes dst(BmpRowStride(5) * 3);
  // A file that opens but does not decode gives -2, unlike -1 for a file that is never opened.
  EXPECT_EQ(OnLoadImage_BMP(path.c_str(), dst.data()), -2);
}

TEST_F(ImageFiles, MissingBmpGivesUpAfterEighteenOpens) {
  Load();
  port::clock::VirtualTimeScope instant;
  const auto start = port::clock::Now();
  Bytes dst(16);
  EXPECT_EQ(OnLoadImage_BMP(PathOf("missing.bmp").c_str(), dst.data()), -1);
  // -1 marks the missing file, and the virtual clock pins the total wait of the repeated opens at
  // exactly 900 ms.
  EXPECT_EQ(port::clock::ElapsedMs(start), 900);
}

TEST_F(ImageFiles, JpegRoundTripWithinError) {
  Load();
  // Neither dimension is a multiple of the 8-pixel JPEG block, so the partial blocks at the edges
  // are covered.
  const int w = 33, h = 17;
  Bytes f(3 * w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &f[3 * (y * w + x)];
      // Smooth ramps up to 128 and a constant third channel keep the lossy error small enough for
      // the mean bound below.
      p[0] = static_cast<std::uint8_t>(4 * x);
      p[1] = static_cast<std::uint8_t>(8 * y);
      p[2] = 128;
    }
  const std::string path = PathOf("pic.jpg");
  ASSERT_EQ(OnSaveImage_JPG(path.c_str(), f.data(), w, h), 1);
  int lw = 0, lh = 0;
  // The pixels come back in a new[] buffer that the caller frees with delete[], with the size
  // through the two pointers.
  unsigned char* back = OnLoadImage_JPG_Ex(path.c_str(), &lw, &lh);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(lw, w);
  ASSERT_EQ(lh, h);
  double error = 0;
  for (std::size_t i = 0; i < f.size(); ++i) error += std::abs(int(f[i]) - int(back[i]));
  delete[] back;
  EXPECT_LT(error / f.size(), 4.0);  // mean absolute error per byte
}

TEST_F(ImageFiles, GreyPictureLoadsAsGrey) {
  Load();
  QImage grey(4, 2, QImage::Format_Grayscale8);
  grey.fill(90);
  grey.setPixel(0, 0, qRgb(200, 200, 200));
  for (const char* name : {"grey.jpg", "grey.png"}) {
    const std::string path = PathOf(name);
    ASSERT_TRUE(grey.save(QString::fromStdString(path), nullptr, 100));
    // The buffer holds 4 x 2 pixels at 3 bytes each.
    Bytes dst(24, 0);
    int w = 0, h = 0;
    ASSERT_EQ(OnLoadImage_JPG(path.c_str(), dst.data(), &w, &h), 1);
    // Each of the 8 pixels must have three equal channels.
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(dst[3 * i], dst[3 * i + 1]) << name;
      EXPECT_EQ(dst[3 * i + 2], dst[3 * i + 1]) << name;
    }
    EXPECT_GT(dst[3 * 4 + 1], 150) << name;  // the top-left pixel lands in the last (top) row
  }
}

TEST_F(ImageFiles, ExtensionChoosesTheFormat) {
  Load();
  const Bytes f = Frame(4, 2);
  // A .png name writes a PNG that QImage reads back, and a .bmp name writes the same 78-byte BMP
  // as the first test.
  EXPECT_EQ(OnSaveImage_JPG(PathOf("a.png").c_str(), f.data(), 4, 2), 1);
  EXPECT_EQ(QImage(QString::fromStdString(PathOf("a.png")), "PNG").width(), 4);
  EXPECT_EQ(OnSaveImage_JPG(PathOf("a.bmp").c_str(), f.data(), 4, 2), 1);
  EXPECT_EQ(ReadFile(PathOf("a.bmp")).size(), 78u);
  // The folder is made before the extension is looked at; without pixels nothing is done at all.
  EXPECT_EQ(OnSaveImage_JPG(PathOf("made/a.xyz").c_str(), f.data(), 4, 2), 0);
  EXPECT_TRUE(std::filesystem::is_directory(PathOf("made")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("made/a.xyz")));
  EXPECT_EQ(OnSaveImage_JPG(PathOf("not_made/b.jpg").c_str(), nullptr, 4, 2), 0);
  EXPECT_FALSE(std::filesystem::exists(PathOf("not_made")));
  int w = 0, h = 0;
  Bytes dst(24);
  // A missing JPEG gives 0 from the copying loader and nullptr from the allocating one.
  EXPECT_EQ(OnLoadImage_JPG(PathOf("none.jpg").c_str(), dst.data(), &w, &h), 0);
  EXPECT_EQ(OnLoadImage_JPG_Ex(PathOf("none.jpg").c_str(), &w, &h), nullptr);
}

// Each picture padded with zeros to 1 GiB (a sparse file) and loaded as any picture. Headers that claim a
// picture beyond the limit refuse the file after its first bytes; a picture within the limit still loads, and
// nothing after its data is read.
TEST_F(ImageFiles, PicturesAreReadNoFurtherThanTheirHeadersVouchFor) {
  Load();
  const Bytes frame = Frame(8, 4);
  Bytes wideBmp = EncodeBmp(frame.data(), 8, 4);
  // The BMP header now claims 16384 x 8193 while its data holds only 8 x 4 pixels.
  for (const auto& [at, value] : {std::pair{18, 16384}, std::pair{22, 8193}})
    for (int i = 0; i < 4; ++i) wideBmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  // This is a JPEG whose header claims 20000 x 15000.
  const std::vector<unsigned char> wideJpeg = qrv::jpeg::test::JpegClaiming(20000, 15000);
  const struct {
    const char* name;
    Bytes bytes;
    bool loads;
  } cases[] = {
      {"claims_20000x15000.jpg", Bytes(wideJpeg.begin(), wideJpeg.end()), false},
      {"claims_16384x8193.bmp", wideBmp, false},
      {"picture.jpg", EncodeJpeg(frame.data(), 8, 4, 24, PixelLayout::Bgr), true},
      {"picture.bmp", EncodeBmp(frame.data(), 8, 4), true},
  };
  constexpr long long kGiB = 1LL << 30;
  // The readers take a file a megabyte at a time at most, and a stream's buffer besides.
  constexpr long long kMostRead = (1LL << 20) + (64LL << 10);
  for (const auto& c : cases) {
    const std::string path = PathOf(c.name);
    WriteFile(path, c.bytes);
    // Resizing pads the file to 1 GiB with zeros after its real bytes.
    std::filesystem::resize_file(path, kGiB);
    int w = 0, h = 0;
    // The difference of the counter around the load is the number of bytes the load read.
    const long long before = qrv::test::BytesReadSoFar();
    unsigned char* picture = OnLoadImage_JPG_Ex(path.c_str(), &w, &h);
    const long long read = qrv::test::BytesReadSoFar() - before;
    delete[] picture;
    EXPECT_EQ(picture != nullptr, c.loads) << c.name;
    if (c.loads) {
      EXPECT_EQ(std::pair(w, h), std::pair(8, 4)) << c.name;
    }
    // At least 2 bytes shows the file was actually read. Staying below 1114112 bytes shows the
    // zero padding was not read through.
    EXPECT_GE(read, 2) << c.name;
    EXPECT_LT(read, kMostRead) << c.name;
    std::filesystem::remove(path);
  }
}

TEST_F(ImageFiles, RawFileHoldsOneBytePerPixel) {
  Load();
  // Every case's w x h fits within these 307200 source bytes.
  const Bytes data(640 * 480, 7);
  // Sizes past 16 bits are written whole; an empty size is refused and leaves no file.
  const struct {
    int w, h, result;
    std::size_t bytes;
    bool exists;
  } cases[] = {{640, 480, 1, 307200, true}, {70000, 2, 1, 140000, true}, {40000, 1, 1, 40000, true},
               {2, 65536, 1, 131072, true}, {0, 480, 0, 0, false},   {640, -1, 0, 0, false}};
  for (const auto& c : cases) {
    const std::string path = PathOf("raw/" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".raw");
    EXPECT_EQ(SaveImageToRawFile(path.c_str(), data.data(), c.w, c.h), c.result) << c.w << " x " << c.h;
    EXPECT_EQ(std::filesystem::exists(path), c.exists) << c.w << " x " << c.h;
    if (c.exists) {
      EXPECT_EQ(ReadFile(path).size(), c.bytes) << c.w << " x " << c.h;
    }
  }
  // A path that names a directory is refused with 0.
  EXPECT_EQ(SaveImageToRawFile(folder_.string().c_str(), data.data(), 640, 480), 0);
}

// The objects go with the library, so none is left in /dev/shm after a run; the views stay usable.
TEST_F(ImageFiles, MappingsOfOneNameShareMemoryAndTheirNamesGoWithTheLibrary) {
  Load();
  // The process id keeps concurrent runs from sharing objects.
  const std::string name = "qrv_sw_test_" + std::to_string(::getpid());
  unsigned char* a = CreateMapping_BYTE(name.c_str(), nullptr, 4096);
  unsigned char* b = CreateMapping_BYTE(name.c_str(), nullptr, 4096);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // One name mapped twice gives two addresses over the same memory, so a write through a is seen
  // through b.
  EXPECT_NE(a, b);
  a[100] = 42;
  EXPECT_EQ(b[100], 42);
  double* d = CreateMapping_Double((name + "_d").c_str(), nullptr, 64);
  ASSERT_NE(d, nullptr);
  d[7] = 1.5;
  // A size of 0 gives no mapping.
  EXPECT_EQ(CreateMapping_BYTE(name.c_str(), nullptr, 0), nullptr);
  // The object is expected under /dev/shm with a Global prefix and a single backslash before the
  // name.
  const std::string object = "/dev/shm/Global\\" + name;
  EXPECT_TRUE(std::filesystem::exists(object));
  EXPECT_TRUE(std::filesystem::exists(object + "_d"));
  // Deleting the library removes both names, while the mappings already handed out keep their
  // contents, as the last two checks show.
  Load_OnDelete(record_.get());
  EXPECT_FALSE(std::filesystem::exists(object));
  EXPECT_FALSE(std::filesystem::exists(object + "_d"));
  EXPECT_EQ(b[100], 42);
  EXPECT_EQ(d[7], 1.5);
}

}  // namespace
}  // namespace qrv::sw::test
