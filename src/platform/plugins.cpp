#include "platform/plugins.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace kx::platform {
namespace {

struct Loaded {
  void* entry = nullptr;
  std::string error;
};

// The first candidate that loads and has `entry`; the others stay closed.
Loaded Load(const std::string& file, const char* entry) {
  Loaded result;
  std::string why;
  for (const auto& candidate : PluginCandidates(file)) {
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* e = ::dlerror();
      why += (why.empty() ? "" : "; ") + (e ? std::string(e) : candidate.string() + ": cannot be loaded");
      continue;
    }
    ::dlerror();
    if (void* symbol = ::dlsym(handle, entry)) {
      result.entry = symbol;
      return result;
    }
    const char* e = ::dlerror();
    why += (why.empty() ? "" : "; ") + (e ? std::string(e) : candidate.string() + ": no " + entry);
    ::dlclose(handle);
  }
  result.error = file + " does not load: " + why;
  return result;
}

// True when the folder `inner` is `tree` or lies inside it.
bool InTree(const std::filesystem::path& inner, const std::filesystem::path& tree) {
  std::error_code ec;
  const std::filesystem::path t = std::filesystem::weakly_canonical(tree, ec);
  if (ec || t.empty()) return false;
  auto i = inner.begin();
  for (const std::filesystem::path& part : t) {
    if (part.empty()) continue;  // a trailing "/"
    if (i == inner.end() || *i != part) return false;
    ++i;
  }
  return true;
}

}  // namespace

std::vector<std::filesystem::path> PluginCandidates(const std::string& file) {
  namespace fs = std::filesystem;
  std::vector<fs::path> c;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) c.push_back(exe.parent_path() / file);
  // The build tree's programs folder serves only programs of the build tree
  // (test programs live beside it); an installed program never looks there.
  const fs::path built(KX_BUILT_PROGRAM_FOLDER);
  if (!ec && InTree(exe.parent_path(), built.parent_path().parent_path())) {
    const fs::path path = built / file;
    if (c.front() != path) c.push_back(path);  // not tried twice
  }
  c.push_back(fs::path(KX_INSTALLED_PROGRAM_FOLDER) / file);
  return c;
}

void* PluginEntry(const std::string& file, const char* entry, const char* consequence, std::string& error) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, Loaded> loaded;
  std::lock_guard lock(mutex);
  auto key = std::make_pair(file, std::string(entry));
  auto it = loaded.find(key);
  if (it == loaded.end()) {
    it = loaded.emplace(std::move(key), Load(file, entry)).first;
    if (!it->second.entry) std::fprintf(stderr, "kestrix: %s: %s\n", consequence, it->second.error.c_str());
  }
  if (!it->second.entry) error = it->second.error;
  return it->second.entry;
}

}  // namespace kx::platform
