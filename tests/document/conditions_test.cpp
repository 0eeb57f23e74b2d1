/*
 * Checks the condition table: its 38 rows, the text, kind and editor presentation of sample codes,
 * the mapping from texts back to codes, and the order in which the editor offers the codes.
 */
#include "document/conditions.h"

#include <gtest/gtest.h>

#include <string>

#include "text/cp932.h"

namespace kx::document {
namespace {

TEST(ConditionTable, EveryCodeHasItsTextKindAndPresentation) {
  ASSERT_EQ(AllConditions().size(), 38u);
  EXPECT_EQ(ConditionTextOf('0'), KS("次のｳｨﾝﾄﾞｳが表示されるまで待機"));
  EXPECT_EQ(ConditionTextOf('#'), KS("次の画像が認識されなくなるまで待機"));
  // A code that has no row yields the text "0".
  EXPECT_EQ(ConditionTextOf('z'), "0");
  EXPECT_EQ(FindCondition('2')->kind, CondKind::SkipIf);
  EXPECT_EQ(FindCondition('Z')->kind, CondKind::SkipIf);
  EXPECT_EQ(FindCondition('V')->kind, CondKind::Wait);
  EXPECT_EQ(FindCondition('M')->kind, CondKind::ExecuteIf);
  // Texts map back to codes; an unknown text is stored as code 0.
  EXPECT_EQ(ConditionCodeOfText(KS("次のﾌｧｲﾙが指定サイズより大きければ実行")), 'M');
  EXPECT_EQ(ConditionCodeOfText(KS("次の画像が認識されなくなるまで待機")), '#');
  EXPECT_EQ(ConditionCodeOfText("nonsense"), '0');
}

TEST(ConditionTable, EditorOrderAndPresentation) {
  std::string offered, repeatOnly;
  for (const ConditionInfo& c : AllConditions()) {
    if (!c.offered) continue;
    (c.repeatOnly ? repeatOnly : offered) += c.code;
  }
  EXPECT_EQ(offered, "0123!YZ56OPVQRWX789LMNBCDEFGHSTUIJK4");
  EXPECT_EQ(repeatOnly, "A");
  // A few rows of the presentation table.
  EXPECT_TRUE(FindCondition('0')->maxWait);
  EXPECT_FALSE(FindCondition('2')->maxWait);
  EXPECT_EQ(FindCondition('2')->assistant, CondAssistant::WindowList);
  EXPECT_TRUE(FindCondition('I')->paramDisabled);
  EXPECT_TRUE(FindCondition('I')->maxWait);
  EXPECT_FALSE(FindCondition('J')->maxWait);
  EXPECT_EQ(FindCondition('M')->label, "名/ｻｲｽﾞ");
  EXPECT_EQ(FindCondition('M')->assistant, CondAssistant::FileSizeDialog);
  EXPECT_EQ(FindCondition('W')->label, "$変数名$：");
  EXPECT_EQ(FindCondition('#')->assistant, CondAssistant::ImageDialog);
  std::string exempt;
  for (const ConditionInfo& c : AllConditions())
    if (c.exempt) exempt += c.code;
  // Collected in table order over all rows, which includes # even though it is not among the
  // offered codes.
  EXPECT_EQ(exempt, "0123!QRWXMNBCEFGHSTU#");
}

}  // namespace
}  // namespace kx::document
