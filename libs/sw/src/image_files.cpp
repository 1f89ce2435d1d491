/*
 * Saves frames as BMP, PNG, JPEG or raw bytes, and loads pictures into bottom-up BGR frames.
 * Frames here are bottom-up with rows of 3W bytes, so the PNG, JPEG and Qt paths reverse the row
 * order where they hand rows to Qt or the encoder. Each save normalises its path with FilePath and
 * creates the parent folder before writing. Each load resolves its path with
 * port::ResolvePathCase, then picks a decoder from the file's first two bytes.
 */
#include "image_files.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "QRV_PictureLimit.h"
#include "jpeg_codec.h"
#include "jpeg_file.h"
#include "port/clock.h"
#include "port/path.h"
#include "software_library.h"

namespace qrv::sw {
namespace {

bool WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // The stream keeps failbit after a failed write, so the result of flush reports the write as
  // well.
  return static_cast<bool>(file.flush());
}

// Up to `count` more bytes of the file at the end of `data`; false when the file fails.
bool ReadMore(std::ifstream& file, std::int64_t count, std::vector<std::uint8_t>& data) {
  const std::size_t at = data.size();
  data.resize(at + static_cast<std::size_t>(count));
  file.read(reinterpret_cast<char*>(data.data() + at), static_cast<std::streamsize>(count));
  // Shrinks back to what was actually read: reaching the end sets eofbit and failbit but not
  // badbit, so a short file is not a failure.
  data.resize(at + static_cast<std::size_t>(file.gcount()));
  return !file.bad();
}

// A BMP file's header, and its pixel rows only when the header gives a picture that the decoder takes: never
// what follows them. False when the file does not open.
bool ReadBmp(const std::string& path, std::vector<std::uint8_t>& data) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  data.clear();
  if (!file) return false;
  const std::int64_t fileBytes = file.tellg();
  // Opening with ate puts the position at the end, so tellg gives the file's size; a file shorter
  // than 54 bytes is read whole.
  if (fileBytes < 0 || !file.seekg(0) || !ReadMore(file, std::min<std::int64_t>(fileBytes, kBmpHeaderSize), data))
    return false;
  // BmpBytesNeeded gives 0 for a refused header, so needed ≤ held and only the header is kept.
  // Example: a 1000-byte file whose header needs 86 bytes gets 32 more read.
  const std::int64_t needed = std::min(fileBytes, BmpBytesNeeded(data.data(), data.size()));
  const auto held = static_cast<std::int64_t>(data.size());
  return needed <= held || ReadMore(file, needed - held, data);
}

// The file's first two bytes, which tell its format; empty when it does not open.
std::vector<std::uint8_t> Signature(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes;
  if (!file || !ReadMore(file, 2, bytes)) return {};
  return bytes;
}

std::string Extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool ValidFrame(const void* pixels, int width, int height) {
  return pixels && width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// Qt's readers for the formats we do not decode ourselves; 8-bit and palette pictures become grey or colour.
// The size comes from the header, before the picture is read.
bool LoadWithQt(const std::string& path, BmpImage& out) {
  QImageReader reader(QString::fromStdString(path));
  const QSize size = reader.size();
  // Each side is capped at kMaxImageSide and the area must pass QrvPictureFits; a decoded picture
  // whose size differs from the header's is refused too.
  if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide ||
      !QrvPictureFits(size.width(), size.height()))
    return false;
  QImage image = reader.read();
  if (image.isNull() || image.size() != size) return false;
  image = image.convertToFormat(QImage::Format_BGR888);
  out.width = image.width();
  out.height = image.height();
  const std::size_t row = 3 * static_cast<std::size_t>(out.width);
  out.bgr.resize(row * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y)
    std::copy_n(image.constScanLine(out.height - 1 - y), row, out.bgr.data() + static_cast<std::size_t>(y) * row);
  return true;
}

int SavePngFile(const std::string& path, const std::uint8_t* bgr, int width, int height) {
  QImage image(width, height, QImage::Format_BGR888);
  const std::size_t row = 3 * static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y)
    std::copy_n(bgr + static_cast<std::size_t>(height - 1 - y) * row, row, image.scanLine(y));
  return image.save(QString::fromStdString(path), "PNG") ? 1 : 0;
}

}  // namespace

std::string FilePath(const char* stored) { return port::NormalizePath(stored ? stored : ""); }

void CreateParentFolder(const std::string& filePath) {
  const std::string folder = std::filesystem::path(filePath).parent_path().string();
  if (folder.empty()) return;
  const SoftwareLibrary* library = SoftwareLibrary::Instance();
  const CQRV_LoadMemory* record = library ? library->Record() : nullptr;
  // The library's record may supply its own folder creation; without a library or that callback,
  // create_directories is used and its error is ignored.
  if (record && record->DirectoryCreate) {
    record->DirectoryCreate(folder.c_str());
    return;
  }
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

int SaveBmpFile(const char* path, const std::uint8_t* bgr, int width, int height) {
  if (!path || !ValidFrame(bgr, width, height)) return 0;
  const std::string file = FilePath(path);
  CreateParentFolder(file);
  const std::vector<std::uint8_t> bytes = EncodeBmp(bgr, width, height);
  return WriteWhole(file, bytes.data(), bytes.size()) ? 1 : 0;
}

int SaveJpegFile(const std::string& path, const std::uint8_t* pixels, int width, int height, std::size_t pitch,
                 bool fourBytes) {
  const std::vector<std::uint8_t> jpeg =
      EncodeJpeg(pixels, width, height, pitch, fourBytes ? PixelLayout::Bgrx : PixelLayout::Bgr);
  return !jpeg.empty() && WriteWhole(path, jpeg.data(), jpeg.size()) ? 1 : 0;
}

int SavePictureFile(const char* path, const std::uint8_t* bgr, int width, int height) {
  if (!path || !bgr) return 0;
  const std::string file = FilePath(path);
  CreateParentFolder(file);
  const std::string ext = Extension(file);
  // The extension is compared in lower case, so .JPG and .Jpeg are accepted; any other extension,
  // or an invalid frame, returns 0.
  if (!ValidFrame(bgr, width, height) || (ext != ".jpg" && ext != ".jpeg" && ext != ".bmp" && ext != ".png"))
    return 0;
  // The BMP path passes the caller's original path, which SaveBmpFile normalises again.
  if (ext == ".bmp") return SaveBmpFile(path, bgr, width, height);
  if (ext == ".png") return SavePngFile(file, bgr, width, height);
  // The encoder reads top-down rows: start at the frame's last row and step backwards.
  const std::size_t row = 3 * static_cast<std::size_t>(width);
  std::vector<std::uint8_t> upright(row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    std::copy_n(bgr + static_cast<std::size_t>(height - 1 - y) * row, row, upright.data() + static_cast<std::size_t>(y) * row);
  return SaveJpegFile(file, upright.data(), width, height, row, false);
}

// The whole width and height count: a size cut to 16 bits wrote a short or empty file and reported success.
int SaveRawFile(const char* path, const std::uint8_t* bytes, int width, int height) {
  if (!path || !bytes || width <= 0 || height <= 0) return 0;
  const std::string file = FilePath(path);
  CreateParentFolder(file);
  // One byte per pixel, with the count taken in size_t: 65536 × 65536 gives 4294967296 bytes
  // instead of overflowing an int.
  return WriteWhole(file, bytes, static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) ? 1 : 0;
}

int LoadBmpFile(const char* path, BmpImage& out) {
  // Returns -1 for a null path or a file that never opens, -2 for one that opens but does not
  // decode, and 0 on success.
  if (!path) return -1;
  const std::string file = port::ResolvePathCase(FilePath(path));
  port::clock::SleepMs(100);
  std::vector<std::uint8_t> data;
  bool opened = false;
  // After the 100 ms sleep there are up to 18 tries to open the file: the first two back to back,
  // each later one after 50 ms, so at most about 900 ms of sleeping in all.
  for (int attempt = 0; attempt < 18 && !opened; ++attempt) {
    if (attempt > 1) port::clock::SleepMs(50);
    opened = ReadBmp(file, data);
  }
  if (!opened) return -1;
  return DecodeBmp(data.data(), data.size(), out) ? 0 : -2;
}

bool LoadPictureFile(const char* path, BmpImage& out) {
  if (!path) return false;
  const std::string file = port::ResolvePathCase(FilePath(path));
  const std::vector<std::uint8_t> signature = Signature(file);
  if (signature.size() < 2) return false;
  // FF D8 marks a JPEG, which goes only to the JPEG decoder. A BM file that the decoder here
  // refuses, such as one with a palette, falls through to Qt, as does any other signature.
  if (signature[0] == 0xFF && signature[1] == 0xD8) {
    const std::vector<std::uint8_t> jpeg = qrv::jpeg::ReadJpegFile(file);
    return !jpeg.empty() && DecodeJpeg(jpeg.data(), jpeg.size(), out);
  }
  std::vector<std::uint8_t> bmp;
  if (signature[0] == 'B' && signature[1] == 'M' && ReadBmp(file, bmp) && DecodeBmp(bmp.data(), bmp.size(), out))
    return true;
  return LoadWithQt(file, out);
}

}  // namespace qrv::sw
