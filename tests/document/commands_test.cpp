/*
 * Checks the command table returned by AllCommands against fixed facts: its size and row order,
 * each tag's six CP932 bytes, which tags type, need or are exempt from parameter handling, the
 * editor box order and layout data, and the shortcut mapping. It also checks that the generated
 * reference page matches the file on disk. Utf8Where collects the UTF-8 names of the rows a
 * predicate picks, so most checks compare whole sets rather than single rows. KS gives the stored
 * CP932 form of a UTF-8 literal, which is what the lookups by tag expect.
 */
#include "document/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "text/cp932.h"

namespace kx::document {
namespace {

// Returns a set, so these comparisons ignore table order and a repeated name would collapse into
// one entry; order and uniqueness are checked separately by EveryTagIsSixUniqueCp932Bytes and
// EditorBoxOrder.
std::set<std::string> Utf8Where(bool (*pick)(const CommandInfo&)) {
  std::set<std::string> out;
  for (const CommandInfo& c : AllCommands())
    if (pick(c)) out.insert(std::string(c.utf8));
  return out;
}

TEST(Commands, EveryTagIsSixUniqueCp932Bytes) {
  // The count is pinned at 88, so adding or removing a row fails here first, before the set
  // comparisons below report a longer difference.
  ASSERT_EQ(AllCommands().size(), 88u);
  std::set<std::string> seen;
  for (size_t i = 0; i < AllCommands().size(); ++i) {
    const CommandInfo& c = AllCommands()[i];
    // A row's id must equal its index, which ties each CommandId to one fixed position in the
    // table; for example, the row at index 5 must carry the id whose value is 5.
    EXPECT_EQ(static_cast<size_t>(c.id), i) << c.name;
    // Six bytes are counted in CP932, not UTF-8: half-width katakana take one byte, full-width
    // characters two, and short names are padded with spaces, as in "Ini   ".
    EXPECT_EQ(c.tag.size(), 6u) << c.utf8;
    EXPECT_EQ(c.tag, text::ToCp932(c.utf8));
    // set::insert reports false in .second when the tag is already present, so the second row of
    // any duplicate pair is the one named.
    EXPECT_TRUE(seen.insert(c.tag).second) << "duplicate " << c.utf8;
    // Every mouse-kind row must also type its parameter and use the MouseMove position rule.
    if (c.kind == CommandKind::Mouse) {
      EXPECT_TRUE(c.typesParam) << c.utf8;
      EXPECT_EQ(c.position, PositionRule::MouseMove) << c.utf8;
    }
    EXPECT_FALSE(c.meaning.empty()) << c.name;
  }
  // 23 of the 88 rows are of mouse kind.
  EXPECT_EQ(Utf8Where([](const CommandInfo& c) { return c.kind == CommandKind::Mouse; }).size(), 23u);
}

TEST(Commands, ParameterFacts) {
  // Among rows of Command kind, only the key-only tag types its parameter.
  EXPECT_EQ(Utf8Where([](const CommandInfo& c) { return c.kind == CommandKind::Command && c.typesParam; }),
            std::set<std::string>{"ｷｰOnly"});
  const std::set<std::string> needing = {"Ｆｺﾋﾟｰ", "Ｆ移動", "Ｆ削除", "Ｆ読込", "Ｆﾘﾈｰﾑ", "Ｆ作成",
                                         "Ｆ新規", "Ｆ書込", "Ｆ行数", "ﾌｧｲﾙ数", "ＵＲＬ", "ｱｸﾃｨﾌﾞ",
                                         "閉じる", "音　声", "音　量", "MWheel", "調　整"};
  // needsParam and exempt are independent flags: several tags are in both sets, while the
  // activation tag needs a parameter without being exempt.
  EXPECT_EQ(Utf8Where([](const CommandInfo& c) { return c.needsParam; }), needing);
  // The tags whose actions expand their own fields: the parse-time pass
  // leaves their parameter alone.
  const std::set<std::string> exempt = {"起　動", "閉じる", "調　整", "MsgBox", "ｷｬﾌﾟﾁｬ", "ｶﾗｰｻｰﾁ", "画認識", "Ｔ処理",
                                        "ｽﾋﾟｰﾁ ", "日　時", "ｼﾞｬﾝﾌﾟ", "ﾌｧｲﾙ数", "壁　紙", "定　義", "高　度", "Ｆ読込",
                                        "Ｆ書込", "Ｆｺﾋﾟｰ", "Ｆ移動", "Ｆ削除", "Ｆﾘﾈｰﾑ", "Ｆ新規", "Ｆ作成", "ＵＲＬ",
                                        "FORM  ", "連携Ａ", "連携Ｂ", "連携Ｃ", "ｽﾀﾝﾊﾞｲ", "休　止", "読込み", "乱　数",
                                        "連　番", "CSV   ", "Column", "開　く", "関　数", "Ｆ行数", "Excel ", "Uninst",
                                        "色取得", "Ｆ列挙", "Ini   ", "Reg   ", "吸出し"};
  EXPECT_EQ(Utf8Where([](const CommandInfo& c) { return c.exempt; }), exempt);
  // IsExemptTag works on CP932 bytes, hence KS; an unknown six-byte string is not exempt.
  EXPECT_TRUE(IsExemptTag(KS("画認識")));
  EXPECT_FALSE(IsExemptTag(KS("ｱｸﾃｨﾌﾞ")));
  EXPECT_FALSE(IsExemptTag("ABCDEF"));
}

TEST(Commands, FindComparesSixExactBytes) {
  // Asserted first so that the dereference on the next line never touches a null pointer.
  ASSERT_NE(FindCommand("Ini   "), nullptr);
  EXPECT_EQ(FindCommand("Ini   ")->id, CommandId::Ini);
  // Lookup compares exactly six bytes: a short string, other letter case, shifted padding or the
  // UTF-8 spelling all miss.
  for (const char* notATag : {"Ini", "ini   ", " Ini  ", "ｷｰOnly" /* UTF-8 is not the stored form */})
    EXPECT_EQ(FindCommand(notATag), nullptr) << notATag;
  // Seven bytes miss even when the first six are a valid tag.
  EXPECT_EQ(FindCommand(KS("左ｸﾘｯｸ") + " "), nullptr);
  EXPECT_TRUE(Is(KS("連携Ｃ"), CommandId::LinkC));
  EXPECT_EQ(Tag(CommandId::Serial), KS("連　番"));

  // Unlisted tags play as mouse tags and type their parameter.
  EXPECT_TRUE(IsMouseTag("ABCDEF"));
  EXPECT_TRUE(TypesParam("ABCDEF"));
  // Both the right-click tag and the key-only tag type their parameter, but only the former counts
  // as a mouse tag.
  EXPECT_TRUE(IsMouseTag(KS("右ｸﾘｯｸ")));
  EXPECT_FALSE(IsMouseTag(KS("ｷｰOnly")));
  EXPECT_TRUE(TypesParam(KS("ｷｰOnly")));
  // TypesParam is false for listed tags that are neither of mouse kind nor the key-only tag.
  EXPECT_FALSE(IsMouseTag(KS("相　対")));
  EXPECT_FALSE(TypesParam(KS("相　対")));
  EXPECT_FALSE(TypesParam(KS("複合化")));
}

TEST(Commands, ShortcutTableHasOneCommandPerInsertItem) {
  // Index 0, index 2 and kShortcutCount itself return null instead of reading outside the table.
  EXPECT_EQ(CommandOfShortcut(0), nullptr);
  EXPECT_EQ(CommandOfShortcut(2), nullptr);
  EXPECT_EQ(CommandOfShortcut(kShortcutCount), nullptr);
  const std::pair<int, const char*> cases[] = {
      {3, "文字列"}, {12, "ﾘﾓｰﾄ  "}, {20, "連携Ａ"}, {36, "ｼﾞｬﾝﾌﾟ"}, {58, "Ｄ接続"}, {63, "MWheel"}, {64, "画認識"},
  };
  for (const auto& [index, tag] : cases) {
    ASSERT_NE(CommandOfShortcut(index), nullptr) << index;
    EXPECT_EQ(CommandOfShortcut(index)->utf8, tag) << index;
  }
  EXPECT_EQ(CommandOfShortcut(3)->caption, "文字列の貼り付け...");
  EXPECT_EQ(CommandOfShortcut(64)->caption, "画像認識...");
  // A shortcut may point at a row whose menu group is Hidden.
  EXPECT_EQ(CommandOfShortcut(12)->group, MenuGroup::Hidden);
  // From kRecordShortcutItems up to, but not including, kShortcutCount, every index maps to a row
  // with a caption.
  for (int i = kRecordShortcutItems; i < kShortcutCount; ++i) {
    const CommandInfo* c = CommandOfShortcut(i);
    ASSERT_NE(c, nullptr) << i;
    EXPECT_FALSE(c->caption.empty()) << i;
  }
}

TEST(Commands, EditorBoxOrder) {
  std::vector<std::string> box, repeatOnly;
  for (const CommandInfo& c : AllCommands()) {
    // repeatBoxOnly is tested first, so a row with both flags goes only to the repeat-only list.
    if (c.repeatBoxOnly)
      repeatOnly.emplace_back(c.utf8);
    else if (c.inBox)
      box.emplace_back(c.utf8);
  }
  const std::vector<std::string> expected = {
      "左ｸﾘｯｸ", "右ｸﾘｯｸ", "Ｗｸﾘｯｸ", "RWｸﾘｯｸ", "ﾄﾞﾗｯｸﾞ", "ﾄﾞﾛｯﾌﾟ", "右Drag", "右Drop", "ﾉﾝｸﾘｯｸ", "ｷｰOnly", "S+ｸﾘｯｸ",
      "S+Drag", "S+Drop", "S+ﾉﾝｸﾘ", "C+ｸﾘｯｸ", "C+Drag", "C+Drop", "C+ﾉﾝｸﾘ", "中ｸﾘｯｸ", "MWｸﾘｯｸ", "中Drag", "中Drop",
      "戻ｸﾘｯｸ", "進ｸﾘｯｸ", "相　対", "文字列", "起　動", "開　く", "閉じる", "ｱｸﾃｨﾌﾞ", "調　整", "MsgBox", "入　力",
      "MWheel", "日　時", "音　声", "音　量", "解像度", "吸出し", "ｷｬﾌﾟﾁｬ", "画認識", "ｶﾗｰｻｰﾁ", "色取得", "Ｔ処理",
      "ｽﾋﾟｰﾁ ", "壁　紙", "Uninst", "定　義", "高　度", "関　数", "Ini   ", "Reg   ", "Ｆ新規", "Ｆ読込", "Ｆ書込",
      "Ｆ行数", "Ｆｺﾋﾟｰ", "Ｆ移動", "Ｆ削除", "Ｆﾘﾈｰﾑ", "Ｆ作成", "Ｆ列挙", "ﾌｧｲﾙ数", "ＵＲＬ", "URL2  ", "FORM  ",
      "Ｄ接続", "Ｄ切断", "ｼﾞｬﾝﾌﾟ", "ﾗﾍﾞﾙ  ", "連携Ａ", "連携Ｂ", "連携Ｃ", "ｸｲｯｸＲ", "ｽﾀﾝﾊﾞｲ", "休　止", "再起動",
      "終　了", "強　制", "読込み", "Excel ", "乱　数"};
  // Both lists follow table order, so moving a row in the table changes the editor box order and
  // fails here.
  EXPECT_EQ(box, expected);
  EXPECT_EQ(repeatOnly, (std::vector<std::string>{"連　番", "CSV   ", "Column"}));
  // The tags the box never offers keep their place after it.
  EXPECT_FALSE(Info(CommandId::Variable).inBox);
  EXPECT_FALSE(Info(CommandId::Remote).inBox);
  EXPECT_FALSE(Info(CommandId::Reserved).inBox);
}

TEST(Commands, EditorLayoutFacts) {
  // Besides the MouseMove rule of mouse tags, single commands set KeysOnly, On or Off.
  EXPECT_EQ(Info(CommandId::KeyOnly).position, PositionRule::KeysOnly);
  EXPECT_EQ(Info(CommandId::Relative).position, PositionRule::On);
  EXPECT_EQ(Info(CommandId::Wheel).position, PositionRule::On);
  EXPECT_EQ(Info(CommandId::Adjust).position, PositionRule::Off);
  // These commands have their parameter disabled in the editor; the label tag keeps it enabled.
  for (CommandId id : {CommandId::Reboot, CommandId::Shutdown, CommandId::HangUp, CommandId::ForceLogoff,
                       CommandId::QuickReboot, CommandId::GrabText})
    EXPECT_TRUE(Info(id).paramDisabled) << Info(id).name;
  EXPECT_FALSE(Info(CommandId::Label).paramDisabled);
  EXPECT_EQ(Info(CommandId::Close).assistant, Assistant::WindowList);
  // Hints are compared byte for byte, including the trailing bar.
  EXPECT_EQ(Info(CommandId::Close).hint, "ﾀｲﾄﾙ一覧を表示|");
  EXPECT_EQ(Info(CommandId::LinkB).assistant, Assistant::MacroFile);
  EXPECT_EQ(Info(CommandId::Csv).assistant, Assistant::TextFile);
  EXPECT_EQ(Info(CommandId::Sound).assistant, Assistant::SoundFile);
  EXPECT_EQ(Info(CommandId::Serial).hint, "");
  // Ini and Registry share one guidance text.
  EXPECT_EQ(Info(CommandId::Ini).guidance, Info(CommandId::Registry).guidance);
  EXPECT_EQ(Info(CommandId::Volume).guidance, "設定したい音量を\"0(MIN)～20(MAX)\"の間でこの欄に指定してください。");
}

// docs/commands.md is generated from the table. KX_WRITE_DOCS=1 rewrites it.
TEST(Commands, ReferencePageIsCurrent) {
  // KX_SOURCE_DIR must be defined by the build; the page is read from the source tree.
  const std::string path = std::string(KX_SOURCE_DIR) + "/docs/commands.md";
  const std::string generated = CommandsMarkdown();
  // Only the exact value "1" rewrites the page; any other value or an unset variable leaves it
  // alone and only compares.
  if (const char* w = std::getenv("KX_WRITE_DOCS"); w && std::string(w) == "1") {
    // Binary mode keeps line ends byte for byte, so the comparison below is exact.
    std::ofstream(path, std::ios::binary) << generated;
  }
  std::ifstream in(path, std::ios::binary);
  // A missing page reads as an empty string and fails with the hint below.
  const std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(onDisk, generated) << "docs/commands.md is out of date: run the test with KX_WRITE_DOCS=1";
}

}  // namespace
}  // namespace kx::document
