#include "platform/picture_reader.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace kx::platform {
namespace {

std::vector<std::filesystem::path> PluginCandidates() {
  std::vector<std::filesystem::path> c;
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) c.push_back(exe.parent_path() / kPictureReaderFile);
  // Test programs run from the build tree use the reader built with them.
  c.push_back(KX_PICTURE_READER_BUILT);
  c.push_back(std::filesystem::path(KX_INSTALLED_PROGRAM_FOLDER) / kPictureReaderFile);
  return c;
}

// The entry point of the first candidate that loads; nullptr (after saying
// why on stderr) when none does.
PictureReaderEntry LoadPlugin() {
  std::string why;
  for (const auto& file : PluginCandidates()) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* e = ::dlerror();
      why += "\n  " + (e ? std::string(e) : file.string() + ": cannot be loaded");
      continue;
    }
    if (void* entry = ::dlsym(handle, kPictureReaderEntry)) return reinterpret_cast<PictureReaderEntry>(entry);
    const char* e = ::dlerror();
    why += "\n  " + (e ? std::string(e) : file.string() + ": no " + kPictureReaderEntry);
    ::dlclose(handle);
  }
  std::fprintf(stderr, "kestrix: no picture file can be read, the picture reader does not load:%s\n", why.c_str());
  return nullptr;
}

}  // namespace

cv::Mat ReadPictureFile(const std::filesystem::path& file, int imreadFlags) {
  static const PictureReaderEntry read = LoadPlugin();
  cv::Mat m;
  if (!read || !read(file.c_str(), imreadFlags, &m)) return cv::Mat();
  return m;
}

}  // namespace kx::platform
