#include "input/key_string.h"

#include <gtest/gtest.h>

#include "input_rig.h"
#include "player/player_state.h"

namespace kx::testing {
namespace {

using V = std::vector<std::string>;

// Virtual keys of the layout used below: A 65, B 66, C 67, V 86, "2" 50,
// "9" 57, "," 188, "]" 221, "[" 219, Shift 16, Ctrl 17, Alt 18.

struct KeyCase {
  const char* keys;  // UTF-8
  int itemDelay;
  int keyPressLength;
  V want;
  long long endMs;
};

// `raw`: the keys are CP932 bytes as they stand (for malformed text).
void RunCases(const std::vector<KeyCase>& cases, bool raw = false) {
  for (const KeyCase& c : cases) {
    InputRig rig;
    rig.settings.keyPressLength = c.keyPressLength;
    rig.keys.SendKeyString(raw ? std::string(c.keys) : text::ToCp932(c.keys), c.itemDelay);
    EXPECT_EQ(rig.Events(), c.want) << "keys: " << c.keys;
    EXPECT_EQ(rig.clock.NowMs(), c.endMs) << "keys: " << c.keys;
  }
}

TEST(KeyString, PlainCharactersDelaysAndHoldTime) {
  RunCases({
      // The delay follows every item, the last one included.
      {"abc", 300, 0, {"0 +65", "0 -65", "300 +66", "300 -66", "600 +67", "600 -67"}, 900},
      // The press length holds plain characters.
      {"ab", 0, 2, {"0 +65", "200 -65", "200 +66", "400 -66"}, 400},
      // Shifted characters press Shift around the key.
      {"A!", 0, 0, {"0 +16", "0 +65", "0 -65", "0 -16", "0 +16", "0 +49", "0 -49", "0 -16"}, 0},
      // Stray closers are ordinary characters.
      {")}", 0, 0, {"0 +16", "0 +57", "0 -57", "0 -16", "0 +16", "0 +221", "0 -221", "0 -16"}, 0},
      {"~", 0, 2, {"0 +13", "0 -13"}, 0},
  });
}

TEST(KeyString, CommasAreTypedThroughBraceGroups) {
  const V comma = {"0 +65", "0 -65", "0 +188", "0 -188", "0 +66", "0 -66"};
  RunCases({
      {"a,b", 0, 0, comma, 0},
      {"a{,}b", 0, 0, comma, 0},
      // A comma makes three items, each followed by the delay.
      {"a,", 100, 0, {"0 +65", "0 -65", "100 +188", "100 -188"}, 200},
  });
  EXPECT_EQ(input::RewriteCommas("a{,}b,c"), "a{,}b{,}c");
  EXPECT_EQ(input::RewriteCommas("{,}"), "{,}");
  // A trail byte 7B is not an opening brace.
  EXPECT_EQ(input::RewriteCommas("\x83\x7B,}"), "\x83\x7B{,}}");
  EXPECT_EQ(input::RewriteCommas("{TAB}"), "{TAB}");
}

TEST(KeyString, ModifierPrefixesAndGroups) {
  RunCases({
      {"+a", 0, 0, {"0 +16", "0 +65", "0 -65", "0 -16"}, 0},
      {"+ab", 0, 0, {"0 +16", "0 +65", "0 -65", "0 -16", "0 +66", "0 -66"}, 0},
      {"+^a", 0, 0, {"0 +16", "0 +17", "0 +65", "0 -65", "0 -17", "0 -16"}, 0},
      {"+(ab)c", 0, 0, {"0 +16", "0 +65", "0 -65", "0 +66", "0 -66", "0 -16", "0 +67", "0 -67"}, 0},
      {"^%{DEL}", 0, 0, {"0 +17", "0 +18", "0 +46", "0 -46", "0 -18", "0 -17"}, 0},
      {"`r", 0, 0, {"0 +91", "0 +82", "0 -82", "0 -91"}, 0},
      // A group is one top-level item: one delay after it.
      {"(ab)c", 100, 0, {"0 +65", "0 -65", "0 +66", "0 -66", "100 +67", "100 -67"}, 200},
      // A group without ")" runs to the end; a prefix at the end holds nothing.
      {"^(ab", 0, 0, {"0 +17", "0 +65", "0 -65", "0 +66", "0 -66", "0 -17"}, 0},
      {"+", 0, 0, {"0 +16", "0 -16"}, 0},
      {"+()", 0, 0, {"0 +16", "0 -16"}, 0},
      {"((a)b)", 0, 0, {"0 +65", "0 -65", "0 +66", "0 -66"}, 0},
  });
}

TEST(KeyString, BraceGroupsKeysAndCounts) {
  RunCases({
      {"{TAB 3}", 0, 2, {"0 +9", "0 -9", "0 +9", "0 -9", "0 +9", "0 -9"}, 0},
      {"{TAB x}", 0, 0, {}, 0},
      {"{TAB 0}", 0, 0, {}, 0},
      {"{TAB -5}", 0, 0, {}, 0},
      {"{TAB 1 2}", 0, 0, {}, 0},
      {"{TAB +2}", 0, 0, {"0 +9", "0 -9", "0 +9", "0 -9"}, 0},
      {"{enter}", 0, 0, {"0 +13", "0 -13"}, 0},
      {"{Esc}{bksp}{PgDn}", 0, 0, {"0 +27", "0 -27", "0 +8", "0 -8", "0 +34", "0 -34"}, 0},
      {"{F16}{F17}{F1}", 0, 0, {"0 +127", "0 -127", "0 +112", "0 -112"}, 0},
      {"{num*}{Num/}{NUM0}", 0, 0, {"0 +106", "0 -106", "0 +111", "0 -111", "0 +96", "0 -96"}, 0},
      {"{SCROLLOCK}{SCROLLLOCK}", 0, 0, {"0 +145", "0 -145"}, 0},
      {"{HIRA}{HENKAN}", 0, 0, {"0 +242", "0 -242", "0 +28", "0 -28"}, 0},
      {"{ALT}", 0, 3, {"0 +18", "0 -18"}, 0},
      // One-byte names type that character, Shift included.
      {"{a}{A 2}", 0, 0, {"0 +65", "0 -65", "0 +16", "0 +65", "0 -65", "0 +65", "0 -65", "0 -16"}, 0},
      {"{}}", 0, 0, {"0 +16", "0 +221", "0 -221", "0 -16"}, 0},
      {"{} 2}", 0, 0, {"0 +16", "0 +221", "0 -221", "0 +221", "0 -221", "0 -16"}, 0},
      {"{{}", 0, 0, {"0 +16", "0 +219", "0 -219", "0 -16"}, 0},
      {"{+}{~}", 0, 0, {"0 +16", "0 +187", "0 -187", "0 -16", "0 +16", "0 +222", "0 -222", "0 -16"}, 0},
      // Unknown names type nothing and leave the rest alone.
      {"{NOPE}a", 0, 0, {"0 +65", "0 -65"}, 0},
      // After "{}" the name runs on to the next "}": "{}b}" types one "}".
      {"{}b}", 0, 0, {"0 +16", "0 +221", "0 -221", "0 -16"}, 0},
      {"{ 3}a", 0, 0, {"0 +65", "0 -65"}, 0},
  });
}

TEST(KeyString, UnterminatedGroupsEndTheString) {
  RunCases({
      {"{ENTER", 0, 0, {}, 0},
      {"x{ENTER 3", 0, 0, {"0 +88", "0 -88"}, 0},
      {"x{", 100, 0, {"0 +88", "0 -88"}, 200},
      {"{}", 0, 0, {}, 0},
      {"{} 2", 0, 0, {}, 0},
      {"{CLEAR", 0, 0, {}, 0},     // the keyword does not run either
      {"{WAIT 3", 0, 0, {}, 100},  // the name is complete: the keyword runs, nothing is pressed
  });
}

TEST(KeyString, KeywordsAndTheKeyLookupThatFollows) {
  RunCases({
      {"{WAIT}", 0, 0, {}, 100},
      {"{WAIT 3}", 0, 0, {}, 100},
      {"{wait}", 0, 0, {}, 0},  // keywords are case-sensitive
      // The keyword press holds; the table press that follows does not.
      {"{CTRL}", 0, 2, {"0 +17", "200 -17", "200 +17", "200 -17"}, 200},
      {"{SHIFT 2}", 0, 0, {"0 +16", "0 -16", "0 +16", "0 -16", "0 +16", "0 -16"}, 0},
      {"{RCTRL}", 0, 1, {"0 +17 x", "100 -17 x"}, 100},
      {"{RSHIFT}", 0, 0, {"0 +16 x s54", "0 -16 x s54"}, 0},
      {"{CTRLDOWN}c{CTRLUP}", 0, 0, {"0 +17 s0", "0 +67", "0 -67", "0 -17 s0"}, 0},
      {"{RCTRLDOWN}{RALTUP}{RWINDOWN}", 0, 1, {"0 +17 x s0", "100 -18 x s0", "200 +92 x s0"}, 300},
      {"{SHIFTDOWN}{ALTDOWN}{WINDOWN}{ENDDOWN}{ENDUP}",
       0,
       0,
       {"0 +16 s0", "0 +18 s0", "0 +91 s0", "0 +35 s0", "0 -35 s0"},
       0},
      {"{IMEON}{IMEOFF}", 0, 0, {"0 ime on", "0 ime off"}, 0},
      {"{CLEAR}", 0, 0, {"0 clip ", "0 +12", "0 -12"}, 0},
      {"{NAME}", 0, 0, {"0 clip kestrix-sim"}, 0},
  });
}

TEST(KeyString, LockKeywordsDependOnTheKeyState) {
  InputRig rig;
  rig.settings.keyPressLength = 1;
  rig.keys.SendKeyString("{NUMLOCKON}{NUMLOCKON}{CAPSLOCKOFF}{CAPSLOCKON}{CAPSLOCKON}{NUMLOCKOFF}", 0);
  EXPECT_EQ(rig.Events(), (V{"0 +144 s0", "100 -144 s0",       // NumLock was off
                             "100 +20 s0", "200 -20 s0",       // CapsLock was off
                             "200 +144 s0", "300 -144 s0"}));  // NumLock off again
  EXPECT_EQ(rig.desktop.KeyState(144), 0);
  EXPECT_EQ(rig.desktop.KeyState(20), 1);
}

TEST(KeyString, DoubleByteAndUnproducibleCharacters) {
  RunCases({
      {"aあb", 100, 2, {"0 +65", "200 -65", "300 char あ", "400 +66", "600 -66"}, 700},
      // Half-width katakana has no key on the simulated layout: it is
      // delivered as a character.
      {"ｱｲ", 0, 2, {"0 char ｱ", "0 char ｲ"}, 0},
      {"{ｱ 2}", 0, 0, {"0 char ｱ", "0 char ｱ"}, 0},
      // A brace name whose trail byte is "}" is one name: "マ" (83 7D).
      {"{マ}x", 0, 0, {"0 +88", "0 -88"}, 0},
      {"+あ", 0, 0, {"0 +16", "0 char あ", "0 -16"}, 0},
  });
  // The extension rows (lead bytes 0xF0 to 0xFC) are characters too.
  RunCases({{"\xFA\x40\xFC\x4B"
             "a",
             0,
             0,
             {"0 char ⅰ", "0 char 黑", "0 +65", "0 -65"},
             0}},
           true);
  // A lone lead byte at the end is dropped.
  RunCases({{"a\x82", 0, 0, {"0 +65", "0 -65"}, 0}}, true);
  // Bytes that are no character at all are dropped.
  InputRig rig;
  rig.keys.SendKeyString(std::string("a\x01\x7f\xa0"
                                     "b",
                                     5),
                         0);
  EXPECT_EQ(rig.Events(), (V{"0 +65", "0 -65", "0 +8", "0 -8", "0 +66", "0 -66"}));  // 7F is Ctrl+Backspace
}

TEST(KeyString, MalformedInputNeverHangsOrCrashes) {
  // Huge and junk counts: bounded at kMaxRepeatCount presses.
  for (const char* keys : {"{a 99999999999}", "{a 2147483648}", "{a 99999999999999999999999999}"}) {
    InputRig rig;
    int presses = 0;
    rig.keys.SendKeyString(keys, 0);
    for (const auto& l : rig.trace.Lines())
      if (l["op"] == "key" && l["vk"] == 65 && l["up"] == false) ++presses;
    EXPECT_EQ(presses, input::kMaxRepeatCount) << keys;
  }
  EXPECT_EQ(input::ParseRepeatCount(" 12 "), 12);
  EXPECT_EQ(input::ParseRepeatCount("-5"), 0);
  EXPECT_EQ(input::ParseRepeatCount("1e3"), 0);
  EXPECT_EQ(input::ParseRepeatCount(""), 0);
  EXPECT_EQ(input::ParseRepeatCount("+"), 0);

  // Deep nesting runs on an explicit stack.
  {
    InputRig rig;
    rig.trace.SetKeep(false);
    rig.keys.SendKeyString(std::string(200000, '+') + "a", 0);
    EXPECT_FALSE(rig.desktop.KeyDown(16));
    rig.keys.SendKeyString(std::string(200000, '(') + "a" + std::string(100, ')'), 0);
    rig.keys.SendKeyString(std::string(100000, '{'), 0);
  }
  // Assorted junk types only what it says.
  RunCases(
      {
          {"(", 0, 0, {}, 0},
          {"{", 0, 0, {}, 0},
          {"\x82", 0, 0, {}, 0},
          {"{\x82", 0, 0, {}, 0},
          {"{\x82}", 0, 0, {}, 0},
          {"{a 5", 0, 0, {}, 0},
          // The lead byte takes "{" as its trail byte; "ENTER}" are then characters.
          {"\x82{ENT}",
           0,
           0,
           {"0 char ?", "0 +16", "0 +69", "0 -69", "0 -16", "0 +16", "0 +78", "0 -78", "0 -16", "0 +16", "0 +84",
            "0 -84", "0 -16", "0 +16", "0 +221", "0 -221", "0 -16"},
           0},
      },
      true);
}

TEST(KeyString, ClipboardKeywords) {
  struct Case {
    const char* clip;  // nullptr: no text on the clipboard
    const char* keys;
    V want;
    long long endMs;
  };
  const Case cases[] = {
      // The clipboard is read as a key string with the key interval (3).
      {"1+2", "{CLIP}", {"0 +49", "0 -49", "300 +16", "300 +50", "300 -50", "300 -16"}, 600},
      {"a,b", "{CLIP}", {"0 +65", "0 -65", "300 +188", "300 -188", "600 +66", "600 -66"}, 900},
      // A "{CLIP}" inside the clipboard text is not expanded again.
      {"{CLIP}x", "{CLIP}", {"300 +88", "300 -88"}, 600},
      {nullptr, "{CLIP}", {}, 0},
      {"", "{CLIP}", {}, 0},
      {"zz", "{CLIP2}", {"0 +17", "0 +86", "0 -86", "0 -17"}, 300},
      {nullptr, "{CLIP2}", {}, 0},
  };
  for (const Case& c : cases) {
    InputRig rig;
    if (c.clip) rig.SetClipboard(c.clip);
    rig.keys.SendKeyString(c.keys, 0);
    EXPECT_EQ(rig.Events(), c.want) << c.keys << " with " << (c.clip ? c.clip : "(none)");
    EXPECT_EQ(rig.clock.NowMs(), c.endMs) << c.keys;
  }
}

TEST(KeyString, NameIsAtMostFifteenBytes) {
  sim::SimConfig config;
  config.computer = "workstation-0123456789";
  InputRig rig(config);
  rig.keys.SendKeyString("{NAME}", 0);
  EXPECT_EQ(rig.Events(), (V{"0 clip workstation-012"}));
}

TEST(PasteText, ThreeMethodsAndClipboardOnly) {
  struct Case {
    int method;
    bool onlyToClipboard;
    V want;
    long long endMs;
  };
  const Case cases[] = {
      {1, false, {"0 clip 日本", "1 +17", "1 +86", "1 -86", "1 -17"}, 101},
      {0, false, {"0 clip 日本", "1 +16", "1 +45", "1 -45", "1 -16"}, 101},
      {7, false, {"0 clip 日本", "1 +16", "1 +45", "1 -45", "1 -16"}, 101},
      {2, false, {"0 clip 日本", "1 msg 770 0 0"}, 1},
      {1, true, {"0 clip 日本"}, 0},
  };
  for (const Case& c : cases) {
    InputRig rig;
    rig.settings.pasteMethod = c.method;
    rig.keys.PasteText(KS("日本"), 100, c.onlyToClipboard);
    EXPECT_EQ(rig.Events(), c.want) << c.method;
    EXPECT_EQ(rig.clock.NowMs(), c.endMs) << c.method;
  }
}

TEST(PasteText, TextStep) {
  struct Case {
    const char* param;
    V want;
  };
  const V paste = {"1 +17", "1 +86", "1 -86", "1 -17"};
  auto with = [&](const std::string& clip) {
    V v{"0 clip " + clip};
    v.insert(v.end(), paste.begin(), paste.end());
    return v;
  };
  const Case cases[] = {
      {"abc", with("abc")},    {"abc,s", {"0 clip abc"}}, {"abc,S", {"0 clip abc"}},
      {"a,s,b", {"0 clip a"}}, {"abc,x", with("abc,x")},  {"abc,s ", with("abc,s ")},
      {"", with("")},
  };
  for (const Case& c : cases) {
    InputRig rig;
    rig.keys.PasteStep(c.param);
    EXPECT_EQ(rig.Events(), c.want) << c.param;
  }
}

TEST(TypeStepParam, RepeatKeysEnterMessageAndTagsThatDoNotType) {
  struct Case {
    const char* tag;
    const char* param;
    char repeatKeys;
    document::ListKind list;
    int repetition;
    V want;
  };
  using document::ListKind;
  const Case cases[] = {
      {"ｷｰOnly", "a", 'R', ListKind::Repeat, 2, {"0 +65", "0 -65", "300 +65", "300 -65", "600 +65", "600 -65"}},
      {"ｷｰOnly", "a", ',', ListKind::Repeat, 2, {"0 +65", "0 -65"}},
      {"左ｸﾘｯｸ", "a", 'R', ListKind::Begin, 2, {"0 +65", "0 -65"}},
      {"XYZ   ", "a", ',', ListKind::End, 0, {"0 +65", "0 -65"}},
      {"ｷｰOnly", "{ENTER!}", 'R', ListKind::Repeat, 1, {"0 msg 256 13 16777216", "0 msg 256 13 16777216"}},
      {"ﾗﾍﾞﾙ  ", "a", ',', ListKind::Begin, 0, {}},
      {"文字列", "a", ',', ListKind::Begin, 0, {}},
      {"ｷｰOnly", "", 'R', ListKind::Repeat, 3, {}},
  };
  for (const Case& c : cases) {
    InputRig rig;
    player::CurrentStep step;
    step.tag = text::ToCp932(c.tag);
    step.param = text::ToCp932(c.param);
    step.repeatKeys = c.repeatKeys;
    rig.keys.TypeStepParam(step, c.list, c.repetition);
    EXPECT_EQ(rig.Events(), c.want) << c.tag << " " << c.param;
  }
}

TEST(KeyNameTable, HasSixtyNineNamesInOrder) {
  EXPECT_EQ(input::KeyNameTable.size(), 69u);
  EXPECT_STREQ(input::KeyNameTable.front().name, "CAPSLOCK");
  EXPECT_STREQ(input::KeyNameTable.back().name, "CTRL");
  EXPECT_EQ(input::LookupKeyName("bKsP"), 8);
  EXPECT_EQ(input::LookupKeyName("F17"), -1);
  EXPECT_EQ(input::LookupKeyName(""), -1);
}

}  // namespace
}  // namespace kx::testing
