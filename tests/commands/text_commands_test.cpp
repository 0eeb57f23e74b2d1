// The text, function, random, serial-number, date-time and INI steps, on the
// simulated desktop under a player.
#include "commands/data/text_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "commands/data/ini_command.h"
#include "document/macro_file.h"
#include "document/step_record.h"
#include "input/input_commands.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/trace.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/player_kit.h"
#include "text/cp932.h"

namespace kx {
namespace {
using testing::PlayerKit;

namespace fs = std::filesystem;
using document::ListKind;
using Rows = std::vector<std::string>;

std::string C(const std::string& utf8) {
  return text::ToCp932(utf8);
}
std::string U(const std::string& cp932) {
  return text::ToUtf8(cp932);
}
std::vector<std::string> CFields(const std::string& utf8) {
  return text::Split(C(utf8), ',');
}

Rows URows(const std::vector<std::string>& rows) {
  Rows out;
  for (const auto& r : rows) out.push_back(U(r));
  return out;
}

struct TempFolder {
  fs::path path;
  TempFolder() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("kx-text-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// ---------------------------------------------------------------------------
// Text transformations

TEST(TextTransform, QuoteAndEnclose) {
  struct Case {
    const char* fields;
    const char* selection;
    const char* result;
  } cases[] = {
      {"引用,> ,,,,,,API,", "a\r\nb", "> a\r\n> b"},
      {"引用,> ,,,,,,API,", "a\r\nb\r\n", "> a\r\n> b\r\n"},  // whole lines keep their last break
      {"引用,> ,,,,,,API,", "a\nb\n", "> a\n> b\n"},          // LF text stays LF text
      {"引用,｜,,,,,,API,", "ソ\r\n\r\nx", "｜ソ\r\n｜\r\n｜x"},
      {"挟む,「,」,,,,,API,", "abc", "「abc」"},
      {"挟む,「,」,,,,,API,", "", "「」"},
      {"挟む,「,」,,,,,API,", "a\rb", "「a\rb」"},  // the selection as it is, line breaks too
      {"挟む,「,」,,,,,API,", "a\r\nb\nc", "「a\r\nb\nc」"},
      {"引用,> ,,,,,,API,", "", ""},  // no selection, no lines
      {"整形,10,,,,,> ,API,", "", ""},
      {"並べる,x,,,,,,API,", "abc", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(U(data::TransformSelection(CFields(c.fields), C(c.selection))), c.result)
        << c.fields << " / " << c.selection;
}

TEST(TextTransform, JoinLines) {
  struct Case {
    const char* text;
    bool keep;
    const char* before;
    const char* after;
    const char* result;
  } cases[] = {
      {"ab\r\ncd\r\nef", false, "", "", "abcdef"},
      {"a\r\n\r\nb", true, "", "", "a\r\n\r\nb"},
      {"a\r\n\r\nb", false, "", "", "ab"},
      {"a\r\n\r\n\r\nb", true, "", "", "a\r\n\r\nb"},            // pairs are kept, the odd break goes
      {"a\r\n\r\n\r\n（b", true, "（", "", "a\r\n\r\n\r\n（b"},  // ... unless a set keeps it
      {"a\r\n（b\r\n「c", false, "（「", "", "a\r\n（b\r\n「c"},
      {"a。\r\nb.\r\nc\r\nd", false, "", "。.", "a。\r\nb.\r\ncd"},
      // A character taken by the first set does not also keep the break after it.
      {"a\r\n（\r\nb", false, "（", "（", "a\r\n（b"},
      // Sets are read by characters: the trail byte of "ア" (83 41) is no "A".
      {"ア\r\nb", false, "", "A", "アb"},
      // Marker-like text is text.
      {"x%1%y\r\nz%.%", true, "", ".", "x%1%yz%.%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(U(data::JoinLines(C(c.text), c.keep, C(c.before), C(c.after))), c.result) << c.text;
}

TEST(TextTransform, WrapRules) {
  struct Case {
    const char* text;
    int width;
    Rows rows;
  } cases[] = {
      {"abcdef ghij", 8, {"abcdef ", "ghij"}},          // a word moves whole; the blank hangs
      {"ab cdefghijkl", 5, {"ab ", "cdefg", "hijkl"}},  // a word longer than a row is cut
      {"あいうえお", 4, {"あい", "うえ", "お"}},
      {"あいうえお", 5, {"あい", "うえ", "お"}},      // never half a character
      {"あいう。えお", 6, {"あいう。", "えお"}},      // hanging punctuation
      {"あいう。。え", 6, {"あい", "う。。", "え"}},  // hangs once, then pushes out
      {"あいうーえ", 6, {"あい", "うーえ"}},          // a no-begin character pushes out
      {"あい「う」", 6, {"あい", "「う」"}},          // a no-end character moves on
      {"ｱｲｳｴｯｵ", 4, {"ｱｲｳ", "ｴｯｵ"}},                  // half-width katakana are one byte
      {"ab\r\n\r\ncd", 68, {"ab", "", "cd"}},         // breaks end rows, empty lines stay
      {"ーーーーーー", 4, {"ーーー", "ーーー"}},      // no place to break: one stays, then the rule yields
      {"x", 1, {"x"}},                                // widths below 2 count as 2
      {"あい", 1, {"あ", "い"}},
  };
  for (const auto& c : cases) EXPECT_EQ(URows(data::WrapRows(C(c.text), c.width)), c.rows) << c.text << " @" << c.width;
}

TEST(TextTransform, ReflowFields) {
  static const std::string kSeventyText(70, 'a');
  const char* kSeventy = kSeventyText.c_str();
  struct Case {
    const char* fields;
    const char* selection;
    const char* result;
  } cases[] = {
      {"整形,4,,,,,,API,", "abcdef", "abcd\r\nef"},
      {"整形,4,,,,,> ,API,", "ab\r\ncdef", "> ab\r\n> cdef"},
      {"整形,4,True,False,,,,API,", "ab\r\ncd", "abcd"},
      {"整形,6,True,True,,,#,API,", "ab\r\ncd\r\n\r\nefghijk\r\n", "#abcd\r\n#\r\n#efghij\r\n#k\r\n"},
      {"整形,x,,,,,,API,", kSeventy, ""},         // not a number: 68
      {"整形,-3,,,,,,API,", "あい", "あ\r\nい"},  // small numbers: 2
  };
  for (const auto& c : cases) {
    std::string want = c.result;
    if (want.empty()) want = std::string(68, 'a') + "\r\naa";
    EXPECT_EQ(U(data::TransformSelection(CFields(c.fields), C(c.selection))), want) << c.fields;
  }
}

// Random texts of the bytes that matter (lead and trail bytes, breaks,
// blanks, marks, words): wrapping loses and splits nothing and ends.
TEST(TextTransform, WrapKeepsEveryByte) {
  const std::string pieces[] = {"a",     "bc1",   " ", "\r\n", "\r\n", C("あ"), C("ソ"), C("。"), C("ー"),
                                C("「"), C("」"), "(", ".",    C("ｯ"), "\x83",  "%1%",   ",",     "$"};
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    const int n = static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
    const int width = static_cast<int>(rng() % 12) - 1;
    std::string joined = data::JoinLines(s, rng() % 2, C("「("), C("。."));
    for (const std::string& text : {s, joined}) {
      std::string body;
      for (char c : text)
        if (c != '\r' && c != '\n') body += c;
      std::string rows;
      for (const std::string& r : data::WrapRows(text, width)) {
        // A row never ends inside a double-byte character.
        size_t i = 0;
        while (i < r.size()) i += text::IsLeadByte(static_cast<unsigned char>(r[i])) && i + 1 < r.size() ? 2 : 1;
        EXPECT_EQ(i, r.size());
        rows += r;
      }
      EXPECT_EQ(rows, body) << text;
    }
    const auto f = CFields("整形,7,True,True,「,。,> ,API,");
    (void)data::TransformSelection(f, s + "\n\r" + s);
  }
}

// ---------------------------------------------------------------------------
// Serial numbers

TEST(Serial, TextsAndRunningOut) {
  struct Case {
    const char* fields;
    Rows texts;  // repetitions 0, 1, 2, ...; "END" = run out, "-" = no text
  } cases[] = {
      {"1,3,1,u,$n$", {"001", "002", "003"}},
      {"5,1,2,d,$n$", {"5", "3", "1", "END"}},
      {"FF,4,16,u,!CLIP!", {"00FF", "0100", "0101"}},
      {"ff,1,16,D,", {"FF", "FE"}},
      {"2,2,16,d,", {"02", "01", "00", "END"}},
      {"", {"1", "2", "3"}},           // every field absent
      {"10,,,,", {"10", "11"}},        // empty fields take the defaults
      {"7,3,x,u", {"007", "008"}},     // a step that is not a number counts 1
      {"zz,2,16,u", {"01", "02"}},     // a start that is not hexadecimal is 1
      {"-5,4,1,u", {"00-5", "00-4"}},  // the zeros go in front of the sign
      {"-4,3,1,u", {"0-4", "0-3"}},
      {"0,1,1,d", {"0", "END"}},
      {"9223372036854775807,1,1,u", {"9223372036854775807", "-"}},
      {"1,0,1000000000000,u", {"1", "1000000000001"}},
  };
  for (const auto& c : cases) {
    for (size_t n = 0; n < c.texts.size(); ++n) {
      std::string out;
      auto r = data::SerialText(CFields(c.fields), static_cast<int>(n), out);
      std::string got = r == data::SerialResult::RunOut ? "END" : r == data::SerialResult::Invalid ? "-" : out;
      EXPECT_EQ(got, c.texts[n]) << c.fields << " n=" << n;
    }
  }
  std::string wide;
  ASSERT_EQ(data::SerialText(CFields("1,99999999,1,u"), 0, wide), data::SerialResult::Text);
  EXPECT_EQ(wide.size(), 255u);
}

// ---------------------------------------------------------------------------
// The player on the simulated desktop, with a text field that answers the
// copy, cut and paste keys and the paste message.

class FakeEditor : public platform::Input {
 public:
  FakeEditor(sim::SimDesktop& desktop) : d_(desktop) {}

  // text = before + selection + after; the selection is what copy sees.
  std::string before, selection, after;
  std::vector<std::string> commands;  // "copy", "cut", "paste", "paste-message"

  std::string Text() const { return before + selection + after; }

  void KeyEvent(int vk, int scan, uint32_t flags) override {
    d_.KeyEvent(vk, scan, flags);
    if (flags & platform::kKeyUp) return;
    if (!d_.KeyDown(platform::kVkControl)) return;
    if (vk == 'C' || vk == 'X') {
      commands.push_back(vk == 'C' ? "copy" : "cut");
      if (!selection.empty()) d_.SetText(selection);  // nothing selected: the clipboard stays
      if (vk == 'X') selection.clear();
    } else if (vk == 'V') {
      commands.push_back("paste");
      Paste();
    }
  }
  void PasteAtCaret() override {
    d_.PasteAtCaret();
    commands.push_back("paste-message");
    Paste();
  }

  int16_t KeyState(int vk) override { return d_.KeyState(vk); }
  int16_t VkKeyScan(unsigned char ch) override { return d_.VkKeyScan(ch); }
  unsigned MapVirtualKey(unsigned code, unsigned mapType) override { return d_.MapVirtualKey(code, mapType); }
  void PostChar(const std::string& ch) override { d_.PostChar(ch); }
  bool SetImeOpen(bool open) override { return d_.SetImeOpen(open); }
  void SetCursorPos(int x, int y) override { d_.SetCursorPos(x, y); }
  platform::Point CursorPos() override { return d_.CursorPos(); }
  void MouseEvent(uint32_t flags, int dx, int dy, int data) override { d_.MouseEvent(flags, dx, dy, data); }
  int DoubleClickTime() override { return d_.DoubleClickTime(); }
  platform::Point ScreenToClientAt(int x, int y) override { return d_.ScreenToClientAt(x, y); }
  void SendMessageToFocus(uint32_t msg, uint32_t wparam, uint32_t lparam) override {
    d_.SendMessageToFocus(msg, wparam, lparam);
  }
  bool WindowTextAt(int x, int y, std::string& t) override { return d_.WindowTextAt(x, y, t); }

 private:
  void Paste() {
    std::string clip;
    if (!d_.GetText(clip)) return;
    before += clip;
    selection.clear();
  }
  sim::SimDesktop& d_;
};

// A Saturday, ten minutes before midnight.
constexpr platform::WallTime kStart{2026, 12, 12, 23, 50, 0, 0, 6};

struct Rig : ::testing::Test {
  TempFolder dir;
  sim::SimClock clock{kStart};
  sim::Trace trace{[this] { return clock.NowMs(); }};
  sim::SimDesktop desktop{sim::SimConfig{}, trace};
  FakeEditor editor{desktop};
  player::Logger logger{clock, dir.path};
  document::MacroDocument doc;
  player::HeadlessHost host;
  std::unique_ptr<PlayerKit> engine;
  std::unique_ptr<input::InputCommands> inputCommands;
  std::unique_ptr<data::TextCommands> text;
  std::unique_ptr<data::IniCommand> iniCommand;
  std::vector<std::pair<std::string, std::string>> sets;  // UTF-8 variable changes

  void SetUp() override {
    engine = std::make_unique<PlayerKit>(doc, clock, editor, &desktop, nullptr, host, logger);
    inputCommands = std::make_unique<input::InputCommands>(engine->Player(), editor, desktop, clock, nullptr);
    inputCommands->Attach(engine->Player());
    engine->Player().SeedRandom(3);
    engine->Variables().onSet = [this](const std::string& n, const std::string& v) { sets.emplace_back(U(n), U(v)); };
    text = std::make_unique<data::TextCommands>(engine->Player(), engine->Variables(), inputCommands->Keys(), &desktop);
    text->Attach(engine->Player());
    iniCommand = std::make_unique<data::IniCommand>(engine->Variables(), &desktop);
    iniCommand->Attach(engine->Player());
    clock.SetDeadline(3'600'000);
  }

  player::Variables& Vars() { return engine->Variables(); }
  std::string Var(const std::string& name) {
    for (const auto& e : Vars().List())
      if (U(e.name) == name) return U(e.value);
    return "<unset>";
  }
  std::string Clip() {
    std::string t;
    return desktop.GetText(t) ? U(t) : "<none>";
  }
  void SetClip(const std::string& utf8) { desktop.SetText(C(utf8)); }

  static std::string Step(const std::string& tag, const std::string& param, ListKind list) {
    document::StepValues v;
    v.tag = C(tag);
    v.param = C(param);
    return document::ComposeStep(v, list);
  }
  void Play(const std::vector<std::string>& begin, const std::vector<std::string>& repeat,
            const std::vector<std::string>& end, int count) {
    doc.content.List(ListKind::Begin) = begin;
    doc.content.List(ListKind::Repeat) = repeat;
    doc.content.List(ListKind::End) = end;
    doc.content.countText = std::to_string(count);
    engine->Player().Start();
    clock.Run();
    ASSERT_FALSE(clock.DeadlinePassed());
  }
  // Trace ops "key" as "+vk"/"-vk" and "clipboard".
  std::vector<std::string> KeysAndClips() const {
    std::vector<std::string> out;
    for (const auto& l : trace.Lines()) {
      if (l["op"] == "key") out.push_back((l["up"].get<bool>() ? "-" : "+") + std::to_string(l["vk"].get<int>()));
      if (l["op"] == "clipboard") out.push_back("clip " + l["text"].get<std::string>());
      if (l["op"] == "message") out.push_back("msg " + std::to_string(l["msg"].get<int>()));
    }
    return out;
  }
};

TEST_F(Rig, TextStepReplacesTheSelection) {
  struct Case {
    const char* param;
    const char* selection;
    const char* text;  // the editor's text afterwards: "[" + result + "]"
    std::vector<std::string> commands;
  } cases[] = {
      {"引用,> ,,,,,,API,", "a\r\nb", "[> a\r\n> b]", {"copy", "paste-message"}},
      {"挟む,「,」,,,,,KEY,", "abc", "[「abc」]", {"cut", "paste"}},
      {"挟む,<!COMMA!,!COMMA!>,,,,,key,", "x", "[<,x,>]", {"cut", "paste"}},
      {"整形,4,True,False,,,,API,", "ab\ncd\nef\n", "[abcd\nef\n]", {"copy", "paste-message"}},
      {"挟む,(,),,,,,API,", "", "[()]", {"copy", "paste-message"}},  // nothing selected
      {"ほか,(,),,,,,API,", "abc", "[abc]", {}},                     // unknown: untouched
  };
  for (const auto& c : cases) {
    editor.before = "[";
    editor.selection = C(c.selection);
    editor.after = "]";
    editor.commands.clear();
    SetClip("old");
    const int64_t t0 = clock.NowMs();
    text->RunTextStep(C(c.param));
    EXPECT_EQ(U(editor.Text()), c.text) << c.param;
    EXPECT_EQ(editor.commands, c.commands) << c.param;
    // An empty selection is waited for, a present one is not.
    EXPECT_EQ(clock.NowMs() - t0 >= data::TextCommands::kCopyWaitMs,
              std::string(c.selection).empty() && !c.commands.empty())
        << c.param;
  }
}

TEST_F(Rig, TextStepInPlayback) {
  editor.before = "<";
  editor.selection = C("行");
  editor.after = ">";
  Play({Step("Ｔ処理", "挟む,【,】,,,,,API,", ListKind::Begin)}, {}, {}, 1);
  EXPECT_EQ(U(editor.Text()), "<【行】>");
  EXPECT_EQ(Clip(), "【行】");  // the result stays on the clipboard
}

TEST_F(Rig, FunctionStep) {
  struct Case {
    const char* param;
    const char* x;
    const char* code;
  } cases[] = {
      {"1+2;$x$", "3", "SUCCESS_KANSU"},
      {"1+;$x$", "<unset>", "ERROR_KANSU_NOTYPE"},
      {"", "<unset>", "ERROR_KANSU_EMPTY"},
      {"1+2", "<unset>", "ERROR_KANSU_ELEMENTS"},
      {"1.0/4;$x$", "0.25", "SUCCESS_KANSU"},
      {"1/4;$x$", "<unset>", "<unset>"},  // reads, but fails as an integer: nothing
      {"3>2;$x$", "True", "SUCCESS_KANSU"},
      {"'a' + 'b';$x$", "ab", "SUCCESS_KANSU"},
      {"EncodeDate(2026, 1, 2);$x$", "2026/01/02", "SUCCESS_KANSU"},
      {"Line('a\r\nb\r\nc', 2);$x$", "b", "SUCCESS_KANSU"},
      {"'';$x$", "<unset>", "<unset>"},  // an empty result stores nothing
      {"Copy('abc', 2, 5);$x$;ignored", "bc", "SUCCESS_KANSU"},
  };
  for (const auto& c : cases) {
    Vars().SetVariable("$x$", "!NULL!");
    Vars().SetVariable("!ERROR_CODE!", "!NULL!");
    text->RunFunctionStep(C(c.param));
    EXPECT_EQ(Var("$x$"), c.x) << c.param;
    EXPECT_EQ(Var("!ERROR_CODE!"), c.code) << c.param;
  }
  // The destination field follows the destination rule; "!CLIP!" is the clipboard.
  Vars().SetVariable("$name$", "r");
  text->RunFunctionStep(C("6*7;$$name$$"));
  EXPECT_EQ(Var("$r$"), "42");
  text->RunFunctionStep(C("Length('abc') = 3;!CLIP!"));
  EXPECT_EQ(Clip(), "True");
  // A failing evaluation after a good type query changes nothing.
  Vars().SetVariable("!ERROR_CODE!", "before");
  text->RunFunctionStep(C("StrToInt('x');$x$"));
  EXPECT_EQ(Var("!ERROR_CODE!"), "before");
}

TEST_F(Rig, FunctionStepInPlayback) {
  // Played, the step's own fields are expanded and the result is visible.
  Vars().SetVariable("$a$", "20");
  Play({Step("関　数", "$a$ + 1;$x$", ListKind::Begin)}, {}, {}, 1);
  EXPECT_EQ(Var("$x$"), "21");
  EXPECT_EQ(Var("!ERROR_CODE!"), "SUCCESS_KANSU");
}

TEST_F(Rig, RandomStep) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    text->RunRandomStep(C("-1,1,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ"));
    seen.insert(Clip());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"-1", "0", "1"}));
  text->RunRandomStep(C("5,5,x"));
  EXPECT_EQ(Clip(), "5");
  text->RunRandomStep(C("9,7,x"));  // reversed bounds: still inside them
  const int v = std::stoi(Clip());
  EXPECT_TRUE(v >= 7 && v <= 9) << v;
  text->RunRandomStep(C("-99999999999,99999999999,x"));  // beyond the dialog's limits: clamped
  EXPECT_LE(std::abs(std::stoll(Clip())), 999999999LL);

  SetClip("kept");
  for (const char* bad : {"1,2", "a,2,x", "1,,x", ""}) text->RunRandomStep(C(bad));
  EXPECT_EQ(Clip(), "kept");

  // Paste and type modes.
  trace.Clear();
  text->RunRandomStep(C("4,4,ﾍﾟｰｽﾄ"));
  auto events = KeysAndClips();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "clip 4");
  EXPECT_NE(std::find(events.begin(), events.end(), "+86"), events.end());  // Ctrl+V (paste method 1)
  trace.Clear();
  text->RunRandomStep(C("7,7,ｾﾝﾄﾞｷｰ"));
  EXPECT_EQ(KeysAndClips(), (std::vector<std::string>{"+55", "-55"}));
}

TEST_F(Rig, SerialStepCountsDownAndEndsTheRepeatList) {
  // 5,1,2,d with a Count of 10: 5, 3, 1, then the serial step of the fourth
  // repetition ends the Repeat list; the rest of that repetition is not played.
  Play({Step("連　番", "1,1,1,u,$b$", ListKind::Begin)},
       {Step("連　番", "5,1,2,d,$n$", ListKind::Repeat), Step("関　数", "'$n$';$after$", ListKind::Repeat)},
       {Step("変　数", "1,1,1,u,$e$", ListKind::End), Step("定　義", "$end$,yes", ListKind::End)}, 10);
  std::vector<std::string> ns, afters;
  for (const auto& [n, v] : sets) {
    if (n == "$n$") ns.push_back(v);
    if (n == "$after$") afters.push_back(v);
  }
  EXPECT_EQ(ns, (std::vector<std::string>{"5", "3", "1"}));
  EXPECT_EQ(afters, (std::vector<std::string>{"5", "3", "1"}));
  EXPECT_EQ(Var("$end$"), "yes");
  EXPECT_EQ(Var("$b$"), "<unset>");  // Begin and End lists: no action
  EXPECT_EQ(Var("$e$"), "<unset>");
  EXPECT_FALSE(engine->Player().Playing());
}

TEST_F(Rig, SerialStepOutputs) {
  Play({}, {Step("連　番", "FF,4,16,u,!CLIP!", ListKind::Repeat), Step("関　数", "'!CLIP!';$c$", ListKind::Repeat)}, {},
       3);
  std::vector<std::string> cs;
  for (const auto& [n, v] : sets)
    if (n == "$c$") cs.push_back(v);
  EXPECT_EQ(cs, (std::vector<std::string>{"00FF", "0100", "0101"}));

  // No destination: typed at the cursor.
  trace.Clear();
  engine->Player().State().repetition = 0;
  text->RunSerialStep(C("12,1,1,u,"), ListKind::Repeat, true);
  EXPECT_EQ(KeysAndClips(), (std::vector<std::string>{"+49", "-49", "+50", "-50"}));
  // Run out in a step run: nothing, and playback is not touched.
  trace.Clear();
  engine->Player().State().repetition = 3;
  text->RunSerialStep(C("1,1,1,d,$z$"), ListKind::Repeat, true);
  EXPECT_EQ(Var("$z$"), "<unset>");
  EXPECT_TRUE(KeysAndClips().empty());
}

TEST_F(Rig, DateTimeStep) {
  struct Case {
    const char* param;
    const char* result;  // in $d$
  } cases[] = {
      {",0,$d$", "26/12/12"},
      {"  ,,$d$", "26/12/12"},
      {"yyyy/mm/dd,0,$d$", "2026/12/12"},
      {"yyyy/m/d,0,$d$", "2026/12/12"},
      {"yyyy/m/d(aaa),0,$d$", "2026/12/12(土)"},
      {"yyyy/mm/dd hh:nn:ss,0,$d$", "2026/12/12 23:50:00"},
      {"AM/PMh:nn,0,$d$", "PM11:50"},
      {"yyyy\"年\"mm\"月\"dd\"日\",0,$d$", "2026年12月12日"},
      {"yyyy/mm/dd,30,$d$", "2026/12/13"},
      {"yyyy/mm/dd hh:nn,x,$d$", "2026/12/12 23:50"},
      {"yyyy/m/d hh:nn,-60,$d$,2024/3/1 0:30", "2024/2/29 23:30"},
      {"yyyy/m/d(aaa) AM/PMh:nn,0,$d$,2027/01/04 12:05", "2027/1/4(月) PM12:05"},
      {"AM/PMhh:nn,0,$d$,2027/01/04 0:05", "AM12:05"},
      {"yyyy/mm/dd,0,$d$,not a date", "2026/12/12"},
      {"yyyy/mm/dd,1440,$d$,12/31", "2027/01/01"},  // a date without a year is this year's
      {"yyyy,99999999999,$d$", "<unset>"},          // beyond the year 9999: nothing
      {"yyyy!COMMA!mm,0,$d$", "2026,12"},
  };
  for (const auto& c : cases) {
    Vars().SetVariable("$d$", "!NULL!");
    text->RunDateTimeStep(C(c.param));
    EXPECT_EQ(Var("$d$"), c.result) << c.param;
  }
  text->RunDateTimeStep(C("hh:nn,0,!CLIP!"));
  EXPECT_EQ(Clip(), "23:50");
  // Anything else is pasted with the paste method.
  trace.Clear();
  editor.before.clear();
  text->RunDateTimeStep(C("yy,0,x"));
  EXPECT_EQ(Clip(), "26");
  EXPECT_EQ(U(editor.Text()), "26");
  // The clock moves with virtual time.
  clock.Sleep(11 * 60 * 1000);
  text->RunDateTimeStep(C("yyyy/mm/dd hh:nn,0,$d$"));
  EXPECT_EQ(Var("$d$"), "2026/12/13 00:01");
}

// ---------------------------------------------------------------------------
// INI step

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << s;
}

struct IniRig : Rig {
  std::unique_ptr<data::IniCommand> ini;
  fs::path file;
  void SetUp() override {
    Rig::SetUp();
    ini = std::make_unique<data::IniCommand>(Vars(), &desktop);
    file = dir.path / "a.ini";
  }
  void RunIni(const std::string& utf8) { ini->RunIniStep(C(utf8)); }
};

TEST_F(IniRig, Read) {
  WriteFile(file, C("; note\r\n[APP]\r\nname=abc\r\nKey = v\r\n[app]\r\nname=second\r\n[日本]\r\n名前=値\r\n"));
  struct Case {
    const char* fields;  // after the file name
    const char* v;
  } cases[] = {
      {",App,Name,def,$v$", "abc"},  // names ignore case
      {",App,Key,def,$v$", "def"},   // the blank belongs to the key
      {",Other,name,def,$v$", "def"},     {",日本,名前,,$v$", "値"},
      {",app,name,def", "<unset>"},        // five fields: nothing set
      {",app,name,def,$v$,x", "<unset>"},  // seven: no destination either
  };
  for (const auto& c : cases) {
    Vars().SetVariable("$v$", "!NULL!");
    RunIni("read," + file.string() + c.fields);
    EXPECT_EQ(Var("$v$"), c.v) << c.fields;
  }
  RunIni("READ," + file.string() + ",APP,NAME,def,!CLIP!");
  EXPECT_EQ(Clip(), "abc");
  // A missing file, a folder, a file that cannot be read (/proc/self/mem
  // fails with an input/output error, even for root) and too few fields
  // leave the variable alone.
  Vars().SetVariable("$v$", "old");
  for (std::string p :
       {"read," + (dir.path / "none.ini").string() + ",App,name,def,$v$",
        "read," + dir.path.string() + ",App,name,def,$v$", std::string("read,/proc/self/mem,App,name,def,$v$"),
        "read," + file.string() + ",App,name", std::string(), std::string(",,,,,")})
    RunIni(p);
  EXPECT_EQ(Var("$v$"), "old");
  EXPECT_EQ(U(ReadFile(file)).substr(0, 6), "; note");  // reading never rewrites
}

TEST_F(IniRig, WriteAndDelete) {
  WriteFile(file, C("; note\r\n[App]\r\nname=abc\r\n[APP]\r\nx=1\r\n[Other]\r\nk=v\r\n"));
  RunIni("write," + file.string() + ",app,Name,new!COMMA!value");
  EXPECT_EQ(ReadFile(file), "[App]\r\nName=new,value\r\n\r\n[Other]\r\nk=v\r\n\r\n");
  RunIni("Write," + file.string() + ",Neu,日本,語");
  EXPECT_EQ(U(ReadFile(file)), "[App]\r\nName=new,value\r\n\r\n[Other]\r\nk=v\r\n\r\n[Neu]\r\n日本=語\r\n\r\n");

  // An unchanged value does not rewrite the file.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(file, old);
  RunIni("write," + file.string() + ",App,Name,new!COMMA!value");
  EXPECT_EQ(fs::last_write_time(file), old);

  // An empty key deletes the section.
  RunIni("write," + file.string() + ",other,,x");
  EXPECT_EQ(U(ReadFile(file)), "[App]\r\nName=new,value\r\n\r\n[Neu]\r\n日本=語\r\n\r\n");

  // A write never creates the file.
  RunIni("write," + (dir.path / "new.ini").string() + ",s,k,v");
  EXPECT_FALSE(fs::exists(dir.path / "new.ini"));
}

TEST_F(IniRig, InPlayback) {
  WriteFile(file, "[s]\r\nk=7\r\n");
  Vars().SetVariable("$f$", file.string());
  Play(
      {Step("Ini   ", "read,$f$,s,k,0,$v$", ListKind::Begin), Step("Ini   ", "write,$f$,s,k2,$v$$v$", ListKind::Begin)},
      {}, {}, 1);
  EXPECT_EQ(Var("$v$"), "7");
  EXPECT_EQ(ReadFile(file), "[s]\r\nk=7\r\nk2=77\r\n\r\n");
}

}  // namespace
}  // namespace kx
