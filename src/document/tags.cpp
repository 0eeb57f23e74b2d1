/*
 * Holds the fixed catalogue of step tags, built once into a table of CP932 tags kept with their
 * UTF-8 spelling, kind and Param rules. Lookups compare the raw 6-byte tag column of a step line
 * against that table. A tag not in the table is handled as a mouse tag that types its Param. The
 * accessors in namespace tag each resolve one catalogue entry by its UTF-8 text on first use and
 * then return the cached CP932 bytes.
 */
#include "document/tags.h"

#include <cassert>
#include <iterator>
#include <utility>

#include "document/step_record.h"
#include "text/cp932.h"

namespace kx::document {
namespace {

// One catalogue entry in UTF-8 source form; BuildTable converts `utf8` to the CP932 bytes stored
// in step lines.
struct TagSource {
  const char* utf8;
  // Mouse or Command; IsMouseTag reads it.
  TagKind kind;
  // Read by TypesParam.
  bool typesParam;
  bool needsParam;
  const char* meaning;
};

// Every tag a step may carry: the mouse tags first, then the command tags.
// `typesParam`: Param is typed as a key string after the action.
// `needsParam`: the action runs only when Param is not empty.
constexpr TagSource kTagSources[] = {
      {"左ｸﾘｯｸ", TagKind::Mouse, true, false, "Left click."},
      {"右ｸﾘｯｸ", TagKind::Mouse, true, false, "Right click."},
      {"Ｗｸﾘｯｸ", TagKind::Mouse, true, false, "Left double click."},
      {"RWｸﾘｯｸ", TagKind::Mouse, true, false, "Right double click."},
      {"ﾄﾞﾗｯｸﾞ", TagKind::Mouse, true, false, "Left button down."},
      {"ﾄﾞﾛｯﾌﾟ", TagKind::Mouse, true, false, "Left button up."},
      {"右Drag", TagKind::Mouse, true, false, "Right button down."},
      {"右Drop", TagKind::Mouse, true, false, "Right button up."},
      {"ﾉﾝｸﾘｯｸ", TagKind::Mouse, true, false, "Move only, no button."},
      {"S+ｸﾘｯｸ", TagKind::Mouse, true, false, "Left click with Shift held."},
      {"S+Drag", TagKind::Mouse, true, false, "Shift down, then left button down."},
      {"S+Drop", TagKind::Mouse, true, false, "Left button up, then Shift up."},
      {"S+ﾉﾝｸﾘ", TagKind::Mouse, true, false, "Shift down and move, no button (the move inside a Shift drag)."},
      {"C+ｸﾘｯｸ", TagKind::Mouse, true, false, "Left click with Ctrl held."},
      {"C+Drag", TagKind::Mouse, true, false, "Ctrl down, then left button down."},
      {"C+Drop", TagKind::Mouse, true, false, "Left button up, then Ctrl up."},
      {"C+ﾉﾝｸﾘ", TagKind::Mouse, true, false, "Ctrl down and move, no button (the move inside a Ctrl drag)."},
      {"中ｸﾘｯｸ", TagKind::Mouse, true, false, "Middle click."},
      {"MWｸﾘｯｸ", TagKind::Mouse, true, false, "Middle double click."},
      {"中Drag", TagKind::Mouse, true, false, "Middle button down."},
      {"中Drop", TagKind::Mouse, true, false, "Middle button up."},
      {"戻ｸﾘｯｸ", TagKind::Mouse, true, false, "Extra button \"back\" click."},
      {"進ｸﾘｯｸ", TagKind::Mouse, true, false, "Extra button \"forward\" click."},
      {"相　対", TagKind::Command, false, false, "Move the cursor by X, Y relative to where it is; Param is not typed."},
      {"MWheel", TagKind::Command, false, true, "Turn the mouse wheel at X, Y by the amount in Param (positive = up, e.g. 120)."},
      {"ｷｰOnly", TagKind::Command, true, false, "Keyboard only: no mouse action; types Param."},
      {"文字列", TagKind::Command, false, false, "Paste the text in Param."},
      {"吸出し", TagKind::Command, false, false, "Take the text under the cursor."},
      {"ｱｸﾃｨﾌﾞ", TagKind::Command, false, true, "Activate the window named in Param."},
      {"閉じる", TagKind::Command, false, true, "Close the application whose window is named in Param."},
      {"調　整", TagKind::Command, false, true, "Set a window's position and size."},
      {"高　度", TagKind::Command, false, false, "Advanced control and menu operation."},
      {"画認識", TagKind::Command, false, false, "Image recognition on the screen."},
      {"ｶﾗｰｻｰﾁ", TagKind::Command, false, false, "Colour search on the screen."},
      {"色取得", TagKind::Command, false, false, "Read the RGB value at a coordinate."},
      {"ｷｬﾌﾟﾁｬ", TagKind::Command, false, false, "Screen capture."},
      {"Ｆｺﾋﾟｰ", TagKind::Command, false, true, "Copy a file."},
      {"Ｆ移動", TagKind::Command, false, true, "Move a file."},
      {"Ｆ削除", TagKind::Command, false, true, "Delete a file."},
      {"Ｆﾘﾈｰﾑ", TagKind::Command, false, true, "Rename a file."},
      {"Ｆ作成", TagKind::Command, false, true, "Create a folder."},
      {"Ｆ新規", TagKind::Command, false, true, "Create a new file."},
      {"Ｆ書込", TagKind::Command, false, true, "Write to a file."},
      {"Ｆ読込", TagKind::Command, false, true, "Read a file."},
      {"Ｆ行数", TagKind::Command, false, true, "Get a file's line count."},
      {"Ｆ列挙", TagKind::Command, false, false, "Enumerate file names."},
      {"ﾌｧｲﾙ数", TagKind::Command, false, true, "Count files."},
      {"Ini   ", TagKind::Command, false, false, "INI file operation."},
      {"Reg   ", TagKind::Command, false, false, "Registry operation."},
      {"Ｔ処理", TagKind::Command, false, false, "Text processing."},
      {"関　数", TagKind::Command, false, false, "Function (expression) evaluation."},
      {"乱　数", TagKind::Command, false, false, "Random number."},
      {"連　番", TagKind::Command, false, false, "Insert a serial number."},
      {"変　数", TagKind::Command, false, false, "Second tag for serial numbers; played exactly like the serial-number tag."},
      {"日　時", TagKind::Command, false, false, "Paste the current date and time."},
      {"MsgBox", TagKind::Command, false, false, "Show a message box."},
      {"入　力", TagKind::Command, false, false, "Show an input box."},
      {"CSV   ", TagKind::Command, false, false, "Read a CSV file row and paste fields."},
      {"Column", TagKind::Command, false, false, "Paste a column of the current CSV row."},
      {"読込み", TagKind::Command, false, false, "Read a data file line and paste it."},
      {"Excel ", TagKind::Command, false, false, "Excel operation."},
      {"起　動", TagKind::Command, false, false, "Launch an application."},
      {"開　く", TagKind::Command, false, false, "Open a file or folder."},
      {"Uninst", TagKind::Command, false, false, "Add/remove programs operation."},
      {"終　了", TagKind::Command, false, false, "Shut Windows down."},
      {"再起動", TagKind::Command, false, false, "Restart Windows."},
      {"強　制", TagKind::Command, false, false, "Force Windows to shut down."},
      {"ｸｲｯｸＲ", TagKind::Command, false, false, "Quick restart."},
      {"ｽﾀﾝﾊﾞｲ", TagKind::Command, false, false, "Standby."},
      {"休　止", TagKind::Command, false, false, "Hibernate."},
      {"音　声", TagKind::Command, false, true, "Play a sound file."},
      {"音　量", TagKind::Command, false, true, "Set the volume, Param 0-20."},
      {"解像度", TagKind::Command, false, false, "Change the screen resolution."},
      {"壁　紙", TagKind::Command, false, false, "Change the wallpaper."},
      {"ｽﾋﾟｰﾁ ", TagKind::Command, false, false, "Speak text."},
      {"ＵＲＬ", TagKind::Command, false, true, "Open a URL (for URL conditions)."},
      {"URL2  ", TagKind::Command, false, false, "Open a URL (for web-form operation)."},
      {"FORM  ", TagKind::Command, false, false, "Operate a web form."},
      {"Ｄ接続", TagKind::Command, false, false, "Dial-up connect."},
      {"Ｄ切断", TagKind::Command, false, false, "Dial-up disconnect."},
      {"ﾘﾓｰﾄ  ", TagKind::Command, false, false, "Remote options; playback performs no action for it."},
      {"定　義", TagKind::Command, false, false, "Define user variables."},
      {"ｼﾞｬﾝﾌﾟ", TagKind::Command, false, false, "Jump to a line or label."},
      {"ﾗﾍﾞﾙ  ", TagKind::Command, false, false, "Label (jump target); no action."},
      {"連携Ａ", TagKind::Command, false, false, "Load another macro file."},
      {"連携Ｂ", TagKind::Command, false, false, "Load another macro file and start it."},
      {"連携Ｃ", TagKind::Command, false, false, "Load another macro file, start it and return afterwards."},
      {"複合化", TagKind::Command, false, false, "Reserved; playback performs no action and does not type Param."},
};

// Entries keep the order of kTagSources. The assert holds each tag at exactly kTagWidth CP932
// bytes, the width of the tag column. E.g. "左ｸﾘｯｸ" gives 2 bytes for the full-width character plus
// 4 half-width katakana bytes, 6 in all.
std::vector<TagInfo> BuildTable() {
  std::vector<TagInfo> table;
  table.reserve(std::size(kTagSources));
  for (const TagSource& s : kTagSources) {
    TagInfo info{text::ToCp932(s.utf8), s.utf8, s.kind, s.typesParam, s.needsParam, s.meaning};
    assert(info.tag.size() == kTagWidth);
    table.push_back(std::move(info));
  }
  return table;
}

// A linear search on the UTF-8 spelling. If nothing matches, the assert fires in debug builds;
// otherwise the first table entry is returned.
const TagInfo& ByUtf8(std::string_view utf8) {
  for (const TagInfo& t : AllTags())
    if (t.utf8 == utf8) return t;
  assert(false && "tag constant missing from the table");
  return AllTags().front();
}

}  // namespace

// Built on the first call, and C++ makes that initialization happen once even with concurrent
// callers. The table is never changed afterwards, so references and pointers into it stay valid.
const std::vector<TagInfo>& AllTags() {
  static const std::vector<TagInfo> table = BuildTable();
  return table;
}

// Any length other than 6 bytes is rejected before comparing, so the short tag column of a
// truncated line gives null. Matching is byte-exact, so the trailing spaces in tags such as "Ini
// " are part of the key.
const TagInfo* FindTag(std::string_view tag6) {
  if (tag6.size() != kTagWidth) return nullptr;
  for (const TagInfo& t : AllTags())
    if (t.tag == tag6) return &t;
  return nullptr;
}

// A tag missing from the table counts as a mouse tag.
bool IsMouseTag(std::string_view tag6) {
  const TagInfo* t = FindTag(tag6);
  return t == nullptr || t->kind == TagKind::Mouse;
}

// A tag missing from the table is treated as typing its Param.
bool TypesParam(std::string_view tag6) {
  const TagInfo* t = FindTag(tag6);
  return t == nullptr || t->typesParam;
}

namespace tag {
// Each accessor holds a reference to the table entry's CP932 tag in a function-local static, so
// ByUtf8 runs once per accessor, and the reference stays valid because the table is never changed.
#define KX_TAG_CONST(fn, utf8)                                   \
  const std::string& fn() {                                      \
    static const std::string& value = ByUtf8(utf8).tag;          \
    return value;                                                \
  }
// Each text here must match a kTagSources entry exactly, including full-width spaces and trailing
// spaces, or ByUtf8 asserts.
KX_TAG_CONST(LeftClick, "左ｸﾘｯｸ")
KX_TAG_CONST(KeyOnly, "ｷｰOnly")
KX_TAG_CONST(Label, "ﾗﾍﾞﾙ  ")
KX_TAG_CONST(Jump, "ｼﾞｬﾝﾌﾟ")
KX_TAG_CONST(LinkA, "連携Ａ")
KX_TAG_CONST(LinkB, "連携Ｂ")
KX_TAG_CONST(LinkC, "連携Ｃ")
KX_TAG_CONST(Relative, "相　対")
KX_TAG_CONST(Define, "定　義")
KX_TAG_CONST(Serial, "連　番")
KX_TAG_CONST(Variable, "変　数")
KX_TAG_CONST(ReadData, "読込み")
KX_TAG_CONST(Csv, "CSV   ")
KX_TAG_CONST(Column, "Column")
KX_TAG_CONST(ImageRecog, "画認識")
KX_TAG_CONST(ColorSearch, "ｶﾗｰｻｰﾁ")
#undef KX_TAG_CONST
}  // namespace tag

}  // namespace kx::document
