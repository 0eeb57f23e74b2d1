// Reading picture files (BMP, PNG, JPEG and every other format OpenCV's
// codecs know) without linking the codec library into the programs: it
// drags in some eighty shared libraries of its own, which cost start-up
// time and memory in every run, also the runs that never read a picture.
// The codecs live in a plugin, kestrix-picture-reader.so, loaded on the
// first read.
#pragma once

#include <filesystem>
#include <opencv2/core/mat.hpp>
#include <opencv2/imgcodecs.hpp>  // the cv::IMREAD_* flags only

namespace kx::platform {

// The picture in `file` as cv::imread(file, imreadFlags) reads it: an empty
// Mat when the file is not a picture, or when the plugin cannot be loaded
// (then the reason is printed once to stderr).
//
// The plugin is looked for as platform/plugins.h tells. Thread-safe; the
// plugin stays loaded.
//
// Only regular files are read (a named pipe is not waited on). A picture is
// refused when its file is larger than kMaxPictureFileBytes or its header
// declares more than kMaxPicturePixels (a small compressed file can declare
// a picture that takes gigabytes).
cv::Mat ReadPictureFile(const std::filesystem::path& file, int imreadFlags);

inline constexpr unsigned long long kMaxPictureFileBytes = 1ULL << 29;
inline constexpr unsigned long long kMaxPicturePixels = 1ULL << 26;  // 8192 x 8192

// Sets the codecs' own bound on the pixels of a picture to
// kMaxPicturePixels, unless the environment sets it
// (OPENCV_IO_MAX_IMAGE_PIXELS). The codecs read it once, when the plugin is
// loaded; ReadPictureFile calls this first. The programs call it at the
// start of main, before any thread runs, since changing the environment is
// not safe beside other threads.
void LimitPictureSize();

// The plugin's one entry point, looked up by name: reads `path` with
// cv::imread into `out`; false when it throws.
using PictureReaderEntry = bool (*)(const char* path, int imreadFlags, cv::Mat* out);
inline constexpr char kPictureReaderEntry[] = "kx_read_picture_file";
inline constexpr char kPictureReaderFile[] = "plugins/kestrix-picture-reader.so";

}  // namespace kx::platform
