// Helpers shared by the fuzz targets.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace kx::fuzz {

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return size ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
}

// The input cut at NUL bytes into `n` parts (missing parts are empty; the
// last part keeps any further NULs).
inline std::vector<std::string> Parts(std::string_view in, size_t n) {
  std::vector<std::string> out;
  while (out.size() + 1 < n) {
    size_t nul = in.find('\0');
    if (nul == std::string_view::npos) break;
    out.emplace_back(in.substr(0, nul));
    in.remove_prefix(nul + 1);
  }
  out.emplace_back(in);
  out.resize(n);
  return out;
}

// A folder of this process under the temporary folder, created once and
// made the home of the program (its settings, logs and stores), so that
// nothing a target runs reaches the user's own files.
inline const std::filesystem::path& Sandbox() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d =
        std::filesystem::temp_directory_path() / ("kx-fuzz-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(d / "home");
    setenv("HOME", (d / "home").c_str(), 1);
    setenv("KESTRIX_HOME", (d / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (d / "home" / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (d / "home" / ".local").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Sandbox(), ec);
    });
    return d;
  }();
  return dir;
}

inline void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kx::fuzz
