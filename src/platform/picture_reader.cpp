/*
 * Reads pictures through the plugin's entry point, which is looked up once after the codecs' pixel
 * limit is set; a plugin that did not load, or a read that threw, gives an empty Mat.
 */
#include "platform/picture_reader.h"

#include <cstdlib>
#include <string>

#include "platform/plugins.h"

namespace kx::platform {

void LimitPictureSize() {
  ::setenv("OPENCV_IO_MAX_IMAGE_PIXELS", std::to_string(kMaxPicturePixels).c_str(), 0);
}

cv::Mat ReadPictureFile(const std::filesystem::path& file, int imreadFlags) {
  // The static initialiser runs once, so a failed lookup is never retried.
  static const auto read = [] {
    LimitPictureSize();
    std::string error;
    return reinterpret_cast<PictureReaderEntry>(
        PluginEntry(kPictureReaderFile, kPictureReaderEntry, "no picture file can be read", error));
  }();
  cv::Mat m;
  if (!read || !read(file.c_str(), imreadFlags, &m)) return cv::Mat();
  return m;
}

}  // namespace kx::platform
