// kestrix-picture-reader.so: the one place that links OpenCV's codecs.
// The programs load it on their first picture read (picture_reader.cpp).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <opencv2/imgcodecs.hpp>
#include <type_traits>
#include <vector>

#include "platform/picture_reader.h"

namespace {

// The bytes of a regular file. Opening does not wait (a named pipe is
// refused, not waited on); a file past kMaxPictureFileBytes is refused.
bool ReadRegularFile(const char* path, std::vector<uchar>& bytes) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            static_cast<unsigned long long>(st.st_size) <= kx::platform::kMaxPictureFileBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    ok = done > 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool kx_read_picture_file(const char* path, int imreadFlags,
                                                                            cv::Mat* out) {
  try {
    std::vector<uchar> bytes;
    *out = ReadRegularFile(path, bytes) ? cv::imdecode(bytes, imreadFlags) : cv::Mat();
    return true;
  } catch (...) {
    return false;
  }
}

static_assert(std::is_same_v<decltype(&kx_read_picture_file), kx::platform::PictureReaderEntry>);
