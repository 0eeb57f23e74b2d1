// kestrix-picture-reader.so: the one place that links OpenCV's codecs.
// The programs load it on their first picture read (picture_reader.cpp).

#include <opencv2/imgcodecs.hpp>
#include <type_traits>

#include "platform/picture_reader.h"

extern "C" __attribute__((visibility("default"))) bool kx_read_picture_file(const char* path, int imreadFlags,
                                                                            cv::Mat* out) {
  try {
    *out = cv::imread(path, imreadFlags);
    return true;
  } catch (...) {
    return false;
  }
}

static_assert(std::is_same_v<decltype(&kx_read_picture_file), kx::platform::PictureReaderEntry>);
