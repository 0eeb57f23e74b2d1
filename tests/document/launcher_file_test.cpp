#include "document/launcher_file.h"

#include <gtest/gtest.h>

#include "text/cp932.h"

namespace kx::document {
namespace {

// The tree as one line per entry: depth in dots, caption, "|" file.
void Outline(const std::vector<LauncherEntry>& entries, int depth, std::string& out) {
  for (const LauncherEntry& e : entries) {
    out += std::string(static_cast<size_t>(depth), '.') + e.caption;
    if (!e.file.empty()) out += "|" + e.file;
    out += "\n";
    Outline(e.children, depth + 1, out);
  }
}
std::string Outline(const std::vector<LauncherEntry>& entries) {
  std::string out;
  Outline(entries, 0, out);
  return out;
}

TEST(LauncherFileTest, NestingFollowsTheRecursiveBuilder) {
  struct Case {
    const char* name;
    std::string_view bytes;
    const char* outline;
  } cases[] = {
      {"flat, caption and file split at the first ;", "A;/m/a.ksx\r\nB\r\nC;/m/x;y.ksx\r\n",
       "A|/m/a.ksx\nB\nC|/m/x;y.ksx\n"},
      {"submenus and a return two levels up", "Tools\r\n\tEdit;/e.ksx\r\n\tSub\r\n\t\tDeep\r\nTop\r\n",
       "Tools\n.Edit|/e.ksx\n.Sub\n..Deep\nTop\n"},
      // Two tabs right after none: the deeper line nests under the previous
      // entry, and a following one-tab line joins it there.
      {"skipped level nests under the previous entry", "A\n\t\tB\n\t\tC\n\tD\nE", "A\n.B\n.C\n.D\nE\n"},
      {"deeper first lines have no entry to nest under", "\t\tX\r\n\tY\r\nZ\r\n\tW\r\n", "X\nY\nZ\n.W\n"},
      {"CR and LF line ends, an empty line is an entry", "A\rB\n\nC", "A\nB\n\nC\n"},
      {"a ; with nothing after it has no file", "Name;\r\n", "Name\n"},
      {"an empty file", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Outline(ParseLauncherFile(c.bytes)), c.outline) << c.name;
}

TEST(LauncherFileTest, WritesOneLinePerEntryWithOneTabPerLevel) {
  // CP932 captions and paths, with "ソ" (83 5C) in both.
  const std::string bytes =
      KS("ソフト;/マクロ/ソ.ksx") + "\r\n\t" + KS("表;/t.ksx") + "\r\n\t\t" + KS("深い") + "\r\n\tB\r\nC\r\n";
  const std::vector<LauncherEntry> tree = ParseLauncherFile(bytes);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].caption, KS("ソフト"));
  EXPECT_EQ(tree[0].file, KS("/マクロ/ソ.ksx"));
  EXPECT_EQ(ComposeLauncherFile(tree), bytes);
  // A file written by hand is normalised: levels as the tree has them.
  EXPECT_EQ(ComposeLauncherFile(ParseLauncherFile("A\n\t\t\tB;/b.ksx\nC;\n")), "A\r\n\tB;/b.ksx\r\nC\r\n");
  EXPECT_EQ(LauncherLineText(LauncherEntryFromText(KS("名前;/a;b.ksx"))), KS("名前;/a;b.ksx"));
}

}  // namespace
}  // namespace kx::document
