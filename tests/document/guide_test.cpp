// The user guide in docs/guide/ explains every command tag and every
// condition code of the tables, and its relative links lead somewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "document/commands.h"
#include "document/conditions.h"

namespace kx::document {
namespace {

namespace fs = std::filesystem;

const fs::path kGuide = fs::path(KX_SOURCE_DIR) / "docs" / "guide";

// Every page of the guide by file name.
std::map<std::string, std::string> GuidePages() {
  std::map<std::string, std::string> pages;
  for (const auto& entry : fs::directory_iterator(kGuide)) {
    if (entry.path().extension() != ".md") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    pages[entry.path().filename().string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return pages;
}

TEST(Guide, ExplainsEveryCommandTag) {
  const auto pages = GuidePages();
  ASSERT_FALSE(pages.empty()) << kGuide;
  for (const CommandInfo& c : AllCommands()) {
    // A tag is explained under a heading of its own or in the first column of a
    // table row, written as code so that padding spaces count ("Ini   ").
    const std::string code = "`" + std::string(c.utf8) + "`";
    bool found = false;
    for (const auto& [name, text] : pages) {
      if (text.find("### " + code) != std::string::npos || text.find("\n| " + code + " |") != std::string::npos)
        found = true;
    }
    EXPECT_TRUE(found) << "no guide entry for " << code;
  }
}

TEST(Guide, ListsEveryConditionWithItsText) {
  const auto pages = GuidePages();
  ASSERT_TRUE(pages.count("conditions.md"));
  const std::string& text = pages.at("conditions.md");
  for (const ConditionInfo& c : AllConditions()) {
    const std::string row = "\n| `" + std::string(1, c.code) + "` | " + std::string(c.utf8) + " |";
    EXPECT_NE(text.find(row), std::string::npos) << "conditions.md lacks the row" << row;
  }
}

// Markdown links and images to relative paths: [text](target) and ![alt](target).
TEST(Guide, RelativeLinksLeadToFiles) {
  for (const auto& [name, text] : GuidePages()) {
    for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
      const size_t end = text.find(')', at);
      ASSERT_NE(end, std::string::npos) << name;
      std::string target = text.substr(at + 2, end - at - 2);
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      if (const size_t hash = target.find('#'); hash != std::string::npos) target.resize(hash);
      if (target.empty()) continue;
      EXPECT_TRUE(fs::exists(kGuide / target)) << name << " links to missing " << target;
    }
  }
}

}  // namespace
}  // namespace kx::document
