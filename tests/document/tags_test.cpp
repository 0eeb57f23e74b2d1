/*
 * Checks the tag table from AllTags: each tag's six-byte CP932 form, the mouse tags coming first,
 * which tags need or type a parameter, the exact lookup of FindTag, what IsMouseTag and TypesParam
 * give for unlisted tags, and the named tag constants.
 */
#include "document/tags.h"

#include <gtest/gtest.h>

#include <set>

#include "text/cp932.h"

namespace kx::document {
namespace {

TEST(Tags, EveryTagIsSixUniqueCp932Bytes) {
  const auto& tags = AllTags();
  // The table holds 88 tags, so the index 23 below splits it into 23 mouse tags and 65 others.
  ASSERT_EQ(tags.size(), 88u);
  std::set<std::string> seen;
  for (size_t i = 0; i < tags.size(); ++i) {
    const TagInfo& t = tags[i];
    EXPECT_EQ(t.tag.size(), 6u) << t.utf8;
    // Each stored tag is the CP932 conversion of its UTF-8 spelling, so lookups must use the
    // converted bytes.
    EXPECT_EQ(t.tag, text::ToCp932(t.utf8));
    EXPECT_EQ(t.tag.find('?'), std::string::npos) << t.utf8;
    EXPECT_TRUE(seen.insert(t.tag).second) << "duplicate " << t.utf8;
    // The 23 mouse tags come first; each of them types its parameter.
    EXPECT_EQ(t.kind == TagKind::Mouse, i < 23) << t.utf8;
    if (t.kind == TagKind::Mouse) {
      EXPECT_TRUE(t.typesParam) << t.utf8;
    }
    EXPECT_NE(t.meaning, nullptr);
  }
}

TEST(Tags, ParameterFacts) {
  std::set<std::string> typing, needing;
  for (const TagInfo& t : AllTags()) {
    if (t.kind == TagKind::Command && t.typesParam) typing.insert(t.utf8);
    if (t.needsParam) needing.insert(t.utf8);
  }
  // Besides the mouse tags, only one command tag types its parameter.
  EXPECT_EQ(typing, std::set<std::string>{"ｷｰOnly"});
  const std::set<std::string> expected = {"Ｆｺﾋﾟｰ", "Ｆ移動", "Ｆ削除", "Ｆ読込", "Ｆﾘﾈｰﾑ", "Ｆ作成",
                                          "Ｆ新規", "Ｆ書込", "Ｆ行数", "ﾌｧｲﾙ数", "ＵＲＬ", "ｱｸﾃｨﾌﾞ",
                                          "閉じる", "音　声", "音　量", "MWheel", "調　整"};
  EXPECT_EQ(needing, expected);
}

TEST(Tags, FindComparesSixExactBytes) {
  ASSERT_NE(FindTag("Ini   "), nullptr);
  EXPECT_EQ(FindTag("Ini   ")->utf8, "Ini   ");
  // A match needs all six bytes, so a tag without its padding spaces, with other letter case or
  // shifted by a space is not found.
  EXPECT_EQ(FindTag("Ini"), nullptr);
  EXPECT_EQ(FindTag("ini   "), nullptr);
  EXPECT_EQ(FindTag(" Ini  "), nullptr);
  // A seventh byte after a listed tag is enough to miss.
  EXPECT_EQ(FindTag(KS("左ｸﾘｯｸ") + " "), nullptr);
  // The UTF-8 spelling is not the stored tag.
  EXPECT_EQ(FindTag("ｷｰOnly"), nullptr);

  // Unlisted tags play as mouse tags and type their parameter.
  EXPECT_TRUE(IsMouseTag("ABCDEF"));
  // A tag missing from the table is treated as a mouse tag, so it also types its parameter.
  EXPECT_TRUE(TypesParam("ABCDEF"));
  EXPECT_TRUE(IsMouseTag(KS("右ｸﾘｯｸ")));
  EXPECT_TRUE(TypesParam(KS("右ｸﾘｯｸ")));
  EXPECT_FALSE(IsMouseTag(KS("ｷｰOnly")));
  EXPECT_TRUE(TypesParam(KS("ｷｰOnly")));
  // Command tags other than the one typing tag give false for both checks.
  EXPECT_FALSE(IsMouseTag(KS("相　対")));
  EXPECT_FALSE(TypesParam(KS("相　対")));
  EXPECT_FALSE(TypesParam(KS("複合化")));
}

TEST(Tags, NamedConstants) {
  const std::pair<const std::string&, const char*> cases[] = {
      {tag::LeftClick(), "左ｸﾘｯｸ"}, {tag::KeyOnly(), "ｷｰOnly"},   {tag::Label(), "ﾗﾍﾞﾙ  "},
      {tag::Jump(), "ｼﾞｬﾝﾌﾟ"},      {tag::LinkA(), "連携Ａ"},     {tag::LinkB(), "連携Ｂ"},
      {tag::LinkC(), "連携Ｃ"},     {tag::Relative(), "相　対"},  {tag::Define(), "定　義"},
      {tag::Serial(), "連　番"},    {tag::Variable(), "変　数"},  {tag::ReadData(), "読込み"},
      {tag::Csv(), "CSV   "},       {tag::Column(), "Column"},    {tag::ImageRecog(), "画認識"},
      {tag::ColorSearch(), "ｶﾗｰｻｰﾁ"},
  };
  for (const auto& [value, utf8] : cases) {
    // Each named constant is the CP932 form of its spelling and is itself a listed tag.
    EXPECT_EQ(value, text::ToCp932(utf8)) << utf8;
    EXPECT_NE(FindTag(value), nullptr) << utf8;
  }
}

}  // namespace
}  // namespace kx::document
