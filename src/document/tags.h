// The command tag table: every tag a step may carry, with the facts the
// player, the step editor and the docs need. Tags are compared as 6 exact
// CP932 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx::document {

enum class TagKind {
  Mouse,    // the pointer moves to X, Y, the button action is made, Param is typed
  Command,  // a non-mouse tag with an action of its own
};

struct TagInfo {
  std::string tag;         // 6 CP932 bytes
  std::string utf8;        // the same tag in UTF-8 (docs, traces)
  TagKind kind;
  bool typesParam;         // Param is typed as a key string after the action
  bool needsParam;         // the action runs only with a non-empty Param
  const char* meaning;     // English description for docs and the editor
};

// All tags, mouse tags first, in the order of the tables.
const std::vector<TagInfo>& AllTags();
// nullptr for a tag not in the table (such a tag is played like a mouse tag).
const TagInfo* FindTag(std::string_view tag6);
// True when the player makes a mouse action for this tag (mouse tags and tags
// the table does not list).
bool IsMouseTag(std::string_view tag6);
// True when Param is typed after the action (mouse tags, "ｷｰOnly", unlisted).
bool TypesParam(std::string_view tag6);

// Tag constants in CP932, for code that tests a specific tag.
namespace tag {
const std::string& LeftClick();   // 左ｸﾘｯｸ
const std::string& KeyOnly();     // ｷｰOnly
const std::string& Label();       // ﾗﾍﾞﾙ  
const std::string& Jump();        // ｼﾞｬﾝﾌﾟ
const std::string& LinkA();       // 連携Ａ
const std::string& LinkB();       // 連携Ｂ
const std::string& LinkC();       // 連携Ｃ
const std::string& Relative();    // 相　対
const std::string& Define();      // 定　義
const std::string& Serial();      // 連　番
const std::string& Variable();    // 変　数
const std::string& ReadData();    // 読込み
const std::string& Csv();         // CSV   
const std::string& Column();      // Column
const std::string& ImageRecog();  // 画認識
const std::string& ColorSearch(); // ｶﾗｰｻｰﾁ
}  // namespace tag

}  // namespace kx::document
