// The picture reader's bounds, in a program that does not link OpenCV's
// codecs itself (they read their bound once, when they are loaded, as in
// the programs).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/picture_reader.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

void Chunk(std::string& png, const char* type, const std::string& data) {
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((v >> s) & 0xFF);
  };
  put32(static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  put32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A black 8-bit grey PNG of the given size: a few kilobytes for any size,
// since its rows compress to almost nothing.
void WriteBlackPng(const fs::path& file, uint32_t width, uint32_t height) {
  std::string header;
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) header += static_cast<char>((v >> s) & 0xFF);
  header += std::string("\x08\x00\x00\x00\x00", 5);
  z_stream z{};
  deflateInit(&z, 9);
  const std::string row(width + 1, '\0');
  std::string idat;
  char buf[1 << 16];
  for (uint32_t y = 0; y <= height; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
    const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      idat.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", idat);
  Chunk(png, "IEND", "");
  std::ofstream(file, std::ios::binary) << png;
}

TEST(PictureLimits, APictureDeclaringTooManyPixelsIsNotDecoded) {
  const fs::path dir = fs::temp_directory_path() / ("kx-picture-limits-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // 8192 x 8192 is the largest picture read; one row more is refused
  // before anything is decoded.
  WriteBlackPng(dir / "largest.png", 8192, 8192);
  WriteBlackPng(dir / "larger.png", 8192, 8193);
  EXPECT_LT(fs::file_size(dir / "larger.png"), 1u << 20);
  const cv::Mat largest = platform::ReadPictureFile(dir / "largest.png", cv::IMREAD_GRAYSCALE);
  EXPECT_EQ(largest.size(), cv::Size(8192, 8192));
  EXPECT_TRUE(platform::ReadPictureFile(dir / "larger.png", cv::IMREAD_GRAYSCALE).empty());
  EXPECT_TRUE(platform::ReadPictureFile(dir / "larger.png", cv::IMREAD_COLOR).empty());

  // A named pipe or a folder is not a picture, and is not waited on.
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  EXPECT_TRUE(platform::ReadPictureFile(dir / "pipe.png", cv::IMREAD_COLOR).empty());
  EXPECT_TRUE(platform::ReadPictureFile(dir, cv::IMREAD_COLOR).empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kx
