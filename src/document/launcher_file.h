// The tray launcher's menu file ("Launch.txt" in the program folder): one
// menu entry per line, nested by leading tabs, each line a display name
// optionally followed by ";" and the path of a macro file. CP932 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx::document {

struct LauncherEntry {
  std::string caption;  // the text before the first ";"
  std::string file;     // the text after it; empty when there is none
  std::vector<LauncherEntry> children;

  bool operator==(const LauncherEntry&) const = default;
};

// The entry's line text without its tabs: the caption, or caption + ";" +
// file when there is a file.
std::string LauncherLineText(const LauncherEntry& e);
// Splits a line text (tabs already removed) at its first ";".
LauncherEntry LauncherEntryFromText(std::string_view text);

// Builds the menu tree the way the launcher menu is built. A recursive
// builder gets a parent and a depth d (first the root and 0) and looks at
// each line's count of leading tabs t: t = d adds an entry to the parent,
// t > d goes one call deeper with the entry this call added last and depth
// t, t < d returns to the caller. So a line two tabs deep right after one
// with none becomes a child of that line. Lines deeper than the first line
// of the file, before any entry exists, have no entry to nest under and
// are added to the root. Lines end with CR LF, CR or LF; a line end at the
// end of the file does not start another line. (Each level deeper needs a
// line with more tabs than the one before, so the depth of the tree grows
// only with the square root of the file's size.)
std::vector<LauncherEntry> ParseLauncherFile(std::string_view bytes);

// The file's bytes: one line per entry in tree order, one tab per level,
// every line ending with CR LF.
std::string ComposeLauncherFile(const std::vector<LauncherEntry>& entries);

}  // namespace kx::document
