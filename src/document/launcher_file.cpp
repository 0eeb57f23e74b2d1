#include "document/launcher_file.h"

#include "text/cp932.h"
#include "text/lines.h"

namespace kx::document {
namespace {

size_t Tabs(std::string_view line) {
  size_t t = 0;
  while (t < line.size() && line[t] == '\t') ++t;
  return t;
}

class Builder {
 public:
  explicit Builder(const std::vector<std::string_view>& lines) : lines_(lines) {}

  void Build(std::vector<LauncherEntry>& parent, size_t depth) {
    LauncherEntry* last = nullptr;
    while (next_ < lines_.size()) {
      const std::string_view line = lines_[next_];
      const size_t t = Tabs(line);
      if (t == depth) {
        parent.push_back(LauncherEntryFromText(line.substr(t)));
        // Only this call appends to `parent`, and a deeper call only fills
        // the children of `last`, so the pointer stays valid until the next
        // append here.
        last = &parent.back();
        ++next_;
      } else if (t > depth) {
        Build(last ? last->children : parent, t);
      } else {
        return;
      }
    }
  }

 private:
  const std::vector<std::string_view>& lines_;
  size_t next_ = 0;
};

void Compose(const std::vector<LauncherEntry>& entries, size_t depth, std::string& out) {
  for (const LauncherEntry& e : entries) {
    out.append(depth, '\t');
    out += LauncherLineText(e);
    out += "\r\n";
    Compose(e.children, depth + 1, out);
  }
}

}  // namespace

std::string LauncherLineText(const LauncherEntry& e) {
  return e.file.empty() ? e.caption : e.caption + ";" + e.file;
}

LauncherEntry LauncherEntryFromText(std::string_view text) {
  LauncherEntry e;
  const size_t semi = text::FindChar(text, ';');
  if (semi == std::string_view::npos) {
    e.caption = std::string(text);
  } else {
    e.caption = std::string(text.substr(0, semi));
    e.file = std::string(text.substr(semi + 1));
  }
  return e;
}

std::vector<LauncherEntry> ParseLauncherFile(std::string_view bytes) {
  const std::vector<std::string_view> lines = text::SplitLines(bytes);
  std::vector<LauncherEntry> root;
  Builder(lines).Build(root, 0);
  return root;
}

std::string ComposeLauncherFile(const std::vector<LauncherEntry>& entries) {
  std::string out;
  Compose(entries, 0, out);
  return out;
}

}  // namespace kx::document
