/*
 * Covers the macro document layer: the 425-character settings string built and applied field by
 * field, the macro text with its magic header and Begin, Repeat, End and Count markers, saving
 * with backup and failure handling, and MacroDocument's load, save, new and caption.
 * BuildSettingsString and ApplySettingsString are exercised as a pair, and ComposeMacroText must
 * reproduce a golden file byte for byte after LoadMacroFile. TempDir gives each file test a fresh
 * directory. Custom supplies settings that differ from the defaults in every field, so a round
 * trip exposes any field that is dropped.
 */
#include "document/macro_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "text/cp932.h"

namespace kx::document {
namespace {

namespace fs = std::filesystem;

// Makes a unique directory under the system temp path with mkdtemp and removes it, with everything
// inside, on destruction.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kx_doc_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    // Owner rights are added back first because one test makes the directory read-only, which
    // would stop remove_all from deleting its entries.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Reads the whole file in binary; an unopenable file yields an empty string because nothing is
// copied from the unopened buffer.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes the bytes unchanged, so a file can be planted with exact line ends.
void WriteFile(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Settings that differ from the defaults in every field.
MacroSettings Custom() {
  MacroSettings s;
  s.clickLength = 4;
  s.speedPercent = 250;
  s.keyPressLength = 12;
  s.askCount = true;
  s.pasteMethod = 2;
  s.tenths = true;
  s.randomWait = true;
  s.randomWaitMin = 3;
  s.randomWaitMax = 120;
  s.randomPos = true;
  s.randomXMin = 1;
  s.randomXMax = 9999;
  s.randomYMin = 2;
  s.randomYMax = 30;
  s.startInTray = true;
  s.startTimer = true;
  s.startHour = 8;
  s.startMinute = 5;
  s.stopTimer = true;
  s.stopHour = 23;
  s.stopMinute = 59;
  s.stopAll = false;
  s.stopPlaysEnd = true;
  s.startOnLaunch = true;
  s.closeAtEnd = true;
  s.noMinimize = true;
  s.keyInterval = 7;
  s.postStepPause = 25;
  s.moveClickInterval = 99;
  s.mouseOpInterval = 0;
  s.startStopHotkey = "Ctrl+F5";
  s.pauseHotkey = "Ctrl+Shift+F6";
  s.alertOn = true;
  s.alertPosition = 4;
  s.alertOnTop = true;
  // A CP932 text with a full-width space, so the round trip covers double-byte characters.
  s.alertText = KS("再生中　触らないで");
  s.condPollMs = 250;
  return s;
}

// Joins a header and a body written with \n, turning each \n into eol so one body can be tried
// with CR LF, LF or CR; eol always follows the header. Example: Macro("H", "A\nB\n", "\r") gives
// "H\rA\rB\r".
std::string Macro(std::string_view header, std::string_view body, std::string_view eol = "\r\n") {
  std::string out(header);
  out += eol;
  for (char c : body) {
    if (c == '\n')
      out += eol;
    else
      out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Settings string

TEST(SettingsString, LayoutOfTheDefaults) {
  std::string s = BuildSettingsString(MacroSettings{});
  // The string always has 425 characters; fixed pieces are pinned at offsets 0, 37, 61, 161 and
  // 422, so a shifted field shows up here.
  ASSERT_EQ(s.size(), 425u);
  EXPECT_EQ(s.substr(0, 37), "0 1000001000000000000000000000000000 ");
  EXPECT_EQ(s.substr(37, 24), ")00000000001000003105010");
  // Two 50-character hotkey fields start at offsets 61 and 111; empty hotkeys leave all 100
  // characters blank.
  EXPECT_EQ(s.substr(61, 100), std::string(100, ' '));
  EXPECT_EQ(s.substr(161, 5), "000  ");
  // The last three characters hold the condition polling interval, here the default of 10 ms
  // written as 001.
  EXPECT_EQ(s.substr(422), "001");
}

TEST(SettingsString, CustomValuesRoundTrip) {
  const MacroSettings custom = Custom();
  std::string s = BuildSettingsString(custom);
  ASSERT_EQ(s.size(), 425u);
  // "4 250121211" is traced as follows: click length 4 at position 1, a space, speed 250 at
  // positions 3 to 5, and key press length 12 at positions 6 and 7; then askCount 1, paste method
  // 2, tenths 1 and random wait 1.
  EXPECT_EQ(s.substr(0, 11), "4 250121211");
  // Offsets 39 to 60 carry start hour 08, start minute 05, stop timer 1, stop time 23:59, stop-all
  // 0, four flags of 1, then key interval 07, post-step pause 25, move-click interval 99 and mouse
  // interval 00, two digits each.
  EXPECT_EQ(s.substr(37, 24), "-10805123590111107259900");
  EXPECT_EQ(s.substr(61, 8), "Ctrl+F5 ");
  EXPECT_EQ(s.substr(111, 14), "Ctrl+Shift+F6 ");
  // Offset 161 starts the alert group: alertOn 1, then position 4 at offset 162, then on-top 1.
  EXPECT_EQ(s.substr(161, 5), "141  ");
  // A condPollMs of 250 is written as 025: the field counts tens of milliseconds, as "020" reading
  // back as 200 in LenientPieces also shows.
  EXPECT_EQ(s.substr(422), "025");

  MacroSettings back;
  // Applying the built string must restore every field, and since it sets hotkeys and startInTray,
  // both effects are reported.
  ApplyEffects eff = ApplySettingsString(s, back);
  EXPECT_EQ(back, custom);
  EXPECT_TRUE(eff.reRegisterHotkeys);
  EXPECT_TRUE(eff.hideToTray);
}

TEST(SettingsString, OverlongTextsAreCutSoLaterPiecesStayInPlace) {
  MacroSettings s = Custom();
  s.startStopHotkey = std::string(60, 'H');
  s.alertText = std::string(255, 'a') + KS("あ") + "\r\nmore";
  std::string str = BuildSettingsString(s);
  ASSERT_EQ(str.size(), 425u);
  MacroSettings back;
  ApplySettingsString(str, back);
  // A 60-character hotkey keeps its first 50 characters, so the pause hotkey in the next field
  // still reads whole.
  EXPECT_EQ(back.startStopHotkey, std::string(50, 'H'));
  EXPECT_EQ(back.pauseHotkey, "Ctrl+Shift+F6");
  // Only the first 255 bytes of the alert text survive; the double-byte character and the line
  // break after them are dropped, and the polling value at the end stays intact.
  EXPECT_EQ(back.alertText, std::string(255, 'a'));
  EXPECT_EQ(back.condPollMs, 250);
}

TEST(SettingsString, EmptyStringFallsBackAndKeepsAlertAndPolling) {
  MacroSettings s = Custom();
  // An empty string fails at the first read, so groups one and two fall back: speed 100, intervals
  // 3, 10, 50 and 10, paste method 1, timers off.
  ApplyEffects eff = ApplySettingsString("", s);
  EXPECT_EQ(s.speedPercent, 100);
  EXPECT_EQ(s.keyInterval, 3);
  EXPECT_EQ(s.postStepPause, 10);
  EXPECT_EQ(s.moveClickInterval, 50);
  EXPECT_EQ(s.mouseOpInterval, 10);
  EXPECT_EQ(s.pasteMethod, 1);
  EXPECT_FALSE(s.startTimer);
  EXPECT_FALSE(s.stopTimer);
  EXPECT_TRUE(s.stopAll);
  EXPECT_FALSE(s.startInTray);
  EXPECT_FALSE(s.tenths);  // read (empty) before the failing position
  EXPECT_TRUE(s.startStopHotkey.empty());
  EXPECT_TRUE(s.pauseHotkey.empty());
  // Hotkeys are emptied even on failure, so they must be registered again; the tray effect stays
  // off because startInTray was reset.
  EXPECT_TRUE(eff.reRegisterHotkeys);
  EXPECT_FALSE(eff.hideToTray);
  // Not part of the abandoned string: unchanged.
  EXPECT_TRUE(s.alertOn);
  EXPECT_EQ(s.alertText, KS("再生中　触らないで"));
  EXPECT_EQ(s.condPollMs, 250);
}

TEST(SettingsString, DamagedGroupOneKeepsWhatWasReadBeforeIt) {
  const MacroSettings custom = Custom();
  std::string str = BuildSettingsString(custom);
  str[39] = 'x';  // position 40: start hour

  MacroSettings current;
  current.alertText = "current alert";
  current.condPollMs = 70;
  current.postStepPause = 33;
  // current starts from defaults with three fields changed, to show which ones the failed apply
  // overwrites and which it leaves alone.
  ApplyEffects eff = ApplySettingsString(str, current);

  // Read before the failing position and not reset: kept as read.
  EXPECT_EQ(current.speedPercent, 250);
  EXPECT_TRUE(current.tenths);
  EXPECT_TRUE(current.randomWait);
  EXPECT_EQ(current.randomWaitMax, 120);
  EXPECT_TRUE(current.randomPos);
  EXPECT_EQ(current.randomXMax, 9999);
  // Reset by the fallback although the string held other values.
  EXPECT_EQ(current.clickLength, 0);
  EXPECT_EQ(current.keyPressLength, 0);
  EXPECT_FALSE(current.askCount);
  EXPECT_EQ(current.pasteMethod, 1);
  EXPECT_FALSE(current.startInTray);
  EXPECT_FALSE(current.startTimer);
  EXPECT_EQ(current.startHour, 0);
  EXPECT_FALSE(current.stopTimer);
  EXPECT_EQ(current.stopMinute, 0);
  EXPECT_TRUE(current.stopAll);
  EXPECT_FALSE(current.stopPlaysEnd);
  EXPECT_FALSE(current.startOnLaunch);
  EXPECT_FALSE(current.closeAtEnd);
  EXPECT_FALSE(current.noMinimize);
  EXPECT_EQ(current.keyInterval, 3);
  EXPECT_EQ(current.postStepPause, 10);
  EXPECT_EQ(current.moveClickInterval, 50);
  EXPECT_EQ(current.mouseOpInterval, 10);
  EXPECT_TRUE(current.startStopHotkey.empty());
  EXPECT_TRUE(eff.reRegisterHotkeys);
  EXPECT_FALSE(eff.hideToTray);
  // The rest of the string is abandoned.
  EXPECT_FALSE(current.alertOn);
  EXPECT_EQ(current.alertText, "current alert");
  EXPECT_EQ(current.condPollMs, 70);

  // The command line's automatic play and exit still hold.
  MacroSettings forced;
  // ApplyContext{true, true} still forces startOnLaunch and closeAtEnd, even though the fallback
  // reset them while group one failed.
  ApplySettingsString(str, forced, ApplyContext{true, true});
  EXPECT_TRUE(forced.startOnLaunch);
  EXPECT_TRUE(forced.closeAtEnd);
}

TEST(SettingsString, LenientPieces) {
  std::string base = BuildSettingsString(MacroSettings{});
  const struct {
    size_t pos;
    const char* piece;
    // A pointer to an int member, so one loop can check a different field in each case.
    int MacroSettings::*field;
    int expected;
  } cases[] = {
      {1, "-", &MacroSettings::clickLength, 1},       {1, "(", &MacroSettings::clickLength, 0},
      {1, "7", &MacroSettings::clickLength, 7},       {1, "x", &MacroSettings::clickLength, 0},
      {3, "000", &MacroSettings::speedPercent, 100},  {3, "abc", &MacroSettings::speedPercent, 100},
      {3, "050", &MacroSettings::speedPercent, 50},   {6, "a1", &MacroSettings::keyPressLength, 0},
      {9, "x", &MacroSettings::pasteMethod, 1},       {9, "0", &MacroSettings::pasteMethod, 0},
      {12, "12z4", &MacroSettings::randomWaitMin, 0}, {163, "x", &MacroSettings::alertPosition, 0},
      {423, "abc", &MacroSettings::condPollMs, 10},   {423, "020", &MacroSettings::condPollMs, 200},
  };
  // Example traces: at position 1, '-' gives click length 1, a digit gives itself, and '(' or any
  // other character gives 0. At position 3, both "000" and "abc" give speed 100, while "050" gives
  // 50.
  for (const auto& c : cases) {
    std::string str = base;
    // Positions are 1-based, hence pos - 1; the piece overwrites as many characters as it has.
    str.replace(c.pos - 1, std::strlen(c.piece), c.piece);
    // Starting from Custom shows that a bad piece takes its fallback rather than keeping the
    // custom value.
    MacroSettings s = Custom();
    ApplySettingsString(str, s);
    EXPECT_EQ(s.*c.field, c.expected) << "pos " << c.pos << " '" << c.piece << "'";
    EXPECT_EQ(s.keyInterval, 3) << "group 1 must not fail for pos " << c.pos;
  }
}

TEST(SettingsString, GroupsTwoToFourFailOnTheirOwn) {
  const MacroSettings custom = Custom();
  const std::string good = BuildSettingsString(custom);

  // Group 2: one bad interval resets all three, nothing else.
  std::string g2 = good;
  // Offset 57 is the first digit of the two-digit move-click interval (99 in Custom).
  g2[57] = 'x';
  MacroSettings s2;
  ApplySettingsString(g2, s2);
  EXPECT_EQ(s2.postStepPause, 10);
  EXPECT_EQ(s2.moveClickInterval, 50);
  EXPECT_EQ(s2.mouseOpInterval, 10);
  MacroSettings expect2 = custom;
  expect2.postStepPause = 10;
  expect2.moveClickInterval = 50;
  expect2.mouseOpInterval = 10;
  EXPECT_EQ(s2, expect2);

  // Group 4: an alert position outside 0-4 resets the alert group.
  std::string g4 = good;
  // Offset 162 is the alert position digit; 7 is out of range, so the whole alert group takes its
  // fallback, including the polling interval at the end.
  g4[162] = '7';
  MacroSettings s4;
  ApplySettingsString(g4, s4);
  MacroSettings expect4 = custom;
  expect4.alertOn = false;
  expect4.alertPosition = 0;
  expect4.alertOnTop = false;
  expect4.alertText.clear();
  expect4.condPollMs = 10;
  EXPECT_EQ(s4, expect4);

  // A string cut inside the hotkeys: groups 1 and 2 read, the hotkey is the
  // part that is there, the alert group reads empty pieces.
  MacroSettings cut = custom;
  // 65 characters end four characters into the first hotkey field at offset 61, so it reads "Ctrl"
  // and every later piece is missing.
  ApplySettingsString(good.substr(0, 65), cut);
  EXPECT_EQ(cut.keyInterval, 7);
  EXPECT_EQ(cut.moveClickInterval, 99);
  EXPECT_EQ(cut.startStopHotkey, "Ctrl");
  EXPECT_EQ(cut.pauseHotkey, "");
  EXPECT_FALSE(cut.alertOn);
  EXPECT_EQ(cut.alertText, "");
  EXPECT_EQ(cut.condPollMs, 10);
}

TEST(SettingsString, StartModesForcePlayAndExit) {
  MacroSettings s;
  // The first ApplyContext flag forces startOnLaunch and the second forces closeAtEnd, each on its
  // own; the default string holds false for both, so the unforced one reads false again.
  ApplySettingsString(BuildSettingsString(MacroSettings{}), s, ApplyContext{true, false});
  EXPECT_TRUE(s.startOnLaunch);
  EXPECT_FALSE(s.closeAtEnd);
  ApplySettingsString(BuildSettingsString(MacroSettings{}), s, ApplyContext{false, true});
  EXPECT_FALSE(s.startOnLaunch);
  EXPECT_TRUE(s.closeAtEnd);
}

TEST(SettingsString, NewResetsAllButTimingAndRandomAndPolling) {
  MacroSettings s = Custom();
  // A new document keeps tenths, both random ranges and the polling interval; every other field
  // returns to its default.
  ResetToNewDefaults(s);
  MacroSettings expected;
  expected.tenths = true;
  expected.randomWait = true;
  expected.randomWaitMin = 3;
  expected.randomWaitMax = 120;
  expected.randomPos = true;
  expected.randomXMin = 1;
  expected.randomXMax = 9999;
  expected.randomYMin = 2;
  expected.randomYMax = 30;
  expected.condPollMs = 250;
  EXPECT_EQ(s, expected);
}

// ---------------------------------------------------------------------------
// Macro text

const char kBody[] =
    "Begin\n"
    "0001,0002,0003,b1\n"
    "Repeat\n"
    "0004,0005,0006,r1\n"
    "0007,0008,0009,r2  \n"
    "End\n"
    "Count\n"
    "5\n";

TEST(MacroText, AcceptsEveryLineEnd) {
  // The header line is the magic followed directly by the settings string, with no separator.
  const std::string header = "Kestrix_File" + BuildSettingsString(Custom());
  MacroContent reference;
  ASSERT_TRUE(ParseMacroText(Macro(header, kBody), reference));
  EXPECT_EQ(reference.List(ListKind::Begin), std::vector<std::string>{"0001,0002,0003,b1"});
  EXPECT_EQ(reference.List(ListKind::Repeat), (std::vector<std::string>{"0004,0005,0006,r1", "0007,0008,0009,r2  "}));
  EXPECT_TRUE(reference.List(ListKind::End).empty());
  EXPECT_EQ(reference.countText, "5");
  EXPECT_EQ(reference.settings, Custom());

  for (const char* eol : {"\n", "\r"}) {
    MacroContent c;
    ASSERT_TRUE(ParseMacroText(Macro(header, kBody, eol), c));
    // Only the lists and count are compared for each line end; the settings come from the same
    // header each time.
    EXPECT_EQ(c.lists, reference.lists);
    EXPECT_EQ(c.countText, "5");
  }
  // Mixed line ends and no line end after the count.
  std::string mixed = header +
                      "\nBegin\r\n0001,0002,0003,b1\rRepeat\n0004,0005,0006,r1\r\n"
                      "0007,0008,0009,r2  \rEnd\r\nCount\n5";
  // The mixed text uses all three line ends and ends on the count with no line break.
  MacroContent m;
  ASSERT_TRUE(ParseMacroText(mixed, m));
  EXPECT_EQ(m.lists, reference.lists);
  EXPECT_EQ(m.countText, "5");
}

TEST(MacroText, HeaderOnlyMagicLoadsWithDefaults) {
  MacroContent c;
  // Nothing follows the magic, so the settings string is empty and the same fallback as
  // ApplySettingsString("") applies.
  ASSERT_TRUE(ParseMacroText("Kestrix_File\r\nBegin\r\nRepeat\r\nEnd\r\nCount\r\n1\r\n", c));
  EXPECT_EQ(c.settings.speedPercent, 100);
  EXPECT_EQ(c.settings.keyInterval, 3);
  EXPECT_EQ(c.settings.postStepPause, 10);
  EXPECT_EQ(c.settings.moveClickInterval, 50);
  EXPECT_EQ(c.settings.mouseOpInterval, 10);
  EXPECT_EQ(c.settings.pasteMethod, 1);
  // The polling interval takes its fallback of 10 as well, because no alert group was read.
  EXPECT_EQ(c.settings.condPollMs, 10);
  EXPECT_FALSE(c.settings.startTimer);
  EXPECT_FALSE(c.settings.stopTimer);
  for (const auto& list : c.lists) EXPECT_TRUE(list.empty());

  // A header shorter than the magic is an empty settings string as well.
  MacroContent s;
  ASSERT_TRUE(ParseMacroText("Kes\nBegin\nRepeat\nEnd\nCount\n2\n", s));
  EXPECT_EQ(s.settings.speedPercent, 100);
  EXPECT_EQ(s.countText, "2");
}

TEST(MacroText, SecondLineIsNotLookedAtAndMarkersAreWholeLines) {
  MacroContent c;
  ASSERT_TRUE(ParseMacroText(Macro("Kestrix_File",
                                   "Whatever\n"
                                   " Repeat\n"
                                   "repeat\n"
                                   "Repeat \n"
                                   "Repeat\n"
                                   "End\n"
                                   "Count\n"
                                   "Count\n"
                                   "1\n"),
                             c));
  // Markers match only whole lines with exact case and no padding, so the three near-misses become
  // steps of Begin; the second line, "Whatever", is dropped without being checked for a marker.
  EXPECT_EQ(c.List(ListKind::Begin), (std::vector<std::string>{" Repeat", "repeat", "Repeat "}));
  EXPECT_TRUE(c.List(ListKind::Repeat).empty());
  EXPECT_TRUE(c.List(ListKind::End).empty());
  // The line after the first "Count" is the count, whatever it says.
  EXPECT_EQ(c.countText, "1");
  EXPECT_EQ(c.Count(), 1);
}

TEST(MacroText, CountLineIsReadAsANumber) {
  // The count line is read as a number and stored back as its digits: non-numbers, an empty line
  // and a value too large all become 1, leading zeros go, and a negative value stays.
  const std::pair<const char*, const char*> cases[] = {{"abc", "1"}, {"", "1"},    {"007", "7"},
                                                       {"12", "12"}, {"-3", "-3"}, {"99999999999", "1"}};
  for (auto [text, expected] : cases) {
    MacroContent c;
    ASSERT_TRUE(ParseMacroText(Macro("Kestrix_File", std::string("Begin\nRepeat\nEnd\nCount\n") + text + "\n"), c));
    EXPECT_EQ(c.countText, expected) << text;
  }
  MacroContent typed;
  typed.countText = "x9";
  // Count() applies the same reading to text set directly.
  EXPECT_EQ(typed.Count(), 1);
  typed.countText = "42";
  EXPECT_EQ(typed.Count(), 42);
}

TEST(MacroText, MissingMarkersFailAndLeaveTheContentAlone) {
  const char* broken[] = {
      "",
      "Kestrix_File",
      "Kestrix_File\r\nBegin\r\n0001,0002,0003,b1\r\n",
      "Kestrix_File\r\nBegin\r\nRepeat\r\nCount\r\n1\r\n",
      "Kestrix_File\r\nBegin\r\nRepeat\r\nEnd\r\n1\r\n",
      "Kestrix_File\r\nBegin\r\nRepeat\r\nEnd\r\nCount\r\n",
      // Line 2 is dropped unread, even when it is the only "Repeat".
      "Kestrix_File\r\nRepeat\r\nEnd\r\nCount\r\n1\r\n",
  };
  for (const char* text : broken) {
    MacroContent c;
    c.List(ListKind::Begin).push_back("keep");
    c.countText = "9";
    c.settings = Custom();
    ApplyEffects eff{true, true};
    // On any missing marker or count line, the prior lists, count and settings stay untouched,
    // even when the header carries the magic.
    EXPECT_FALSE(ParseMacroText(text, c, {}, &eff)) << text;
    EXPECT_EQ(c.List(ListKind::Begin), std::vector<std::string>{"keep"});
    EXPECT_EQ(c.countText, "9");
    EXPECT_EQ(c.settings, Custom());
  }
}

TEST(MacroText, ComposeWritesCrLfAfterEveryLine) {
  MacroContent c;
  c.List(ListKind::Repeat).push_back("0001,0002,0003,x  ");
  c.countText = "4";
  std::string text = ComposeMacroText(c);
  std::string expected = "Kestrix_File" + BuildSettingsString(c.settings) +
                         "\r\nBegin\r\nRepeat\r\n0001,0002,0003,x  \r\nEnd\r\nCount\r\n4\r\n";
  // Every line, including the count, ends in CR LF, and an empty list is just its marker followed
  // by the next marker.
  EXPECT_EQ(text, expected);
}

TEST(MacroText, GoldenFileRoundTripsByteForByte) {
  // KX_TEST_DATA must name the test data directory; an empty read fails at once instead of
  // comparing nothing.
  const fs::path golden = fs::path(KX_TEST_DATA) / "golden.ksx";
  const std::string bytes = ReadFile(golden);
  ASSERT_FALSE(bytes.empty());

  MacroContent c;
  ApplyEffects eff;
  ASSERT_TRUE(LoadMacroFile(golden, c, {}, &eff));
  // Loading and composing again must give the exact bytes, so any field the parser drops or the
  // composer reformats shows up here.
  EXPECT_EQ(ComposeMacroText(c), bytes);

  ASSERT_EQ(c.List(ListKind::Begin).size(), 3u);
  ASSERT_EQ(c.List(ListKind::Repeat).size(), 2u);
  ASSERT_EQ(c.List(ListKind::End).size(), 1u);
  EXPECT_EQ(c.List(ListKind::Begin)[1], KS("0003,0120,0450,左ｸﾘｯｸ,"));
  EXPECT_EQ(c.List(ListKind::Begin)[2], KS("0003,0000,0000,ｷｰOnly,abc   "));
  EXPECT_EQ(c.countText, "3");
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.settings.clickLength, 3);
  EXPECT_EQ(c.settings.speedPercent, 150);
  EXPECT_EQ(c.settings.startHour, 8);
  EXPECT_EQ(c.settings.stopMinute, 45);
  EXPECT_EQ(c.settings.postStepPause, 12);
  EXPECT_EQ(c.settings.pauseHotkey, "Ctrl+Shift+F6");
  EXPECT_EQ(c.settings.alertPosition, 3);
  EXPECT_EQ(c.settings.alertText, KS("再生中です　ご注意"));
  EXPECT_EQ(c.settings.condPollMs, 50);
  // The golden file's settings start in the tray, which loading reports as hideToTray.
  EXPECT_TRUE(eff.hideToTray);

  // The step lines parse at their columns, including a double-byte
  // character whose second byte is a backslash.
  StepValues r = ParseStep(c.List(ListKind::Repeat)[0], ListKind::Repeat).values;
  EXPECT_EQ(r.x, -12);
  EXPECT_EQ(r.param, KS("  表示{ENTER}"));
  EXPECT_EQ(r.repeatKeys, 'R');
  EXPECT_EQ(r.stepX, 10);
  EXPECT_EQ(r.stepY, -5);
  EXPECT_EQ(r.comment, KS("繰り返し"));
  EXPECT_EQ(r.condCode, 'A');
  EXPECT_EQ(r.measurePoint, KS("計測点1"));
  StepValues e = ParseStep(c.List(ListKind::End)[0], ListKind::End).values;
  // The parameter keeps double-byte path characters, backslashes and commas unchanged.
  EXPECT_EQ(e.param, KS("C:\\ソフト\\設定.ini,表,キー"));
  EXPECT_EQ(e.condMaxWait, 9999);
  EXPECT_EQ(e.commentedOut, 1);
}

// ---------------------------------------------------------------------------
// Files

TEST(BackupPath, LastFourCharactersOfTheName) {
  // The last four characters of the file name are replaced with ".bak", whatever they are:
  // "job.ksxu" loses "ksxu" to give "job..bak", a three-character name gives ".bak", and "あいうえお"
  // is counted in characters, not bytes, leaving "あ".
  const std::pair<const char*, const char*> cases[] = {
      {"/d/work.ksx", "/d/work.bak"},     {"/d/job.ksxu", "/d/job..bak"}, {"abc", ".bak"},
      {"/d.x/作業.ksx", "/d.x/作業.bak"}, {"/d/あいうえお", "/d/あ.bak"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(BackupPath(in), fs::path(out)) << in;
}

TEST(SaveMacroFile, BackupIsMadeOnceAndNeverOverwritten) {
  TempDir dir;
  for (const char* name : {"work.ksx", "job.ksxu"}) {
    const fs::path file = dir / name;
    MacroContent c;
    c.countText = "1";
    ASSERT_TRUE(SaveMacroFile(file, c, true));
    EXPECT_FALSE(fs::exists(BackupPath(file))) << "nothing to back up yet";
    const std::string v1 = ReadFile(file);

    c.countText = "2";
    ASSERT_TRUE(SaveMacroFile(file, c, true));
    // The second save keeps v1 as the backup before replacing the file.
    EXPECT_EQ(ReadFile(BackupPath(file)), v1);
    const std::string v2 = ReadFile(file);
    EXPECT_NE(v2, v1);

    c.countText = "3";
    ASSERT_TRUE(SaveMacroFile(file, c, true));
    EXPECT_EQ(ReadFile(BackupPath(file)), v1) << "the old backup stays";
    MacroContent back;
    ASSERT_TRUE(LoadMacroFile(file, back));
    EXPECT_EQ(back.countText, "3");
  }
  // The four-character rule also holds for backups made while saving.
  EXPECT_TRUE(fs::exists(dir / "job..bak"));

  // Without the option no backup appears.
  MacroContent c;
  ASSERT_TRUE(SaveMacroFile(dir / "plain.ksx", c, false));
  // Saving twice without the option still leaves no backup, even though the file now exists.
  ASSERT_TRUE(SaveMacroFile(dir / "plain.ksx", c, false));
  EXPECT_FALSE(fs::exists(dir / "plain.bak"));
}

TEST(SaveMacroFile, FailedWriteLeavesTheOldFile) {
  TempDir dir;
  const fs::path file = dir / "big.ksx";
  MacroContent small;
  ASSERT_TRUE(SaveMacroFile(file, small, false));
  const std::string before = ReadFile(file);

  // A file size limit makes the write fail half way (this works for root too).
  MacroContent big;
  for (int i = 0; i < 2000; ++i) big.List(ListKind::Repeat).push_back(std::string(850, 'x'));
  // The old limit is kept so that it can be restored right after the save, before any assertion
  // could end the test early.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ is ignored so that crossing the limit makes the write return an error instead of
  // killing the test process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  // 64 KiB is far below the roughly 1.7 MB of 2000 lines of 850 bytes, so the write stops part
  // way.
  lim.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
  bool ok = SaveMacroFile(file, big, true);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(file), before);
  // No backup appears either, although one was requested.
  EXPECT_FALSE(fs::exists(BackupPath(file)));
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";

  // A folder that cannot be written (for a user without override rights).
  if (::geteuid() != 0) {
    // Read and execute only: the existing file stays readable, but no entry can be created or
    // replaced in the directory.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(SaveMacroFile(file, small, true));
    EXPECT_EQ(ReadFile(file), before);
  }
  // A missing folder.
  EXPECT_FALSE(SaveMacroFile(dir / "nofolder" / "x.ksx", small, false));
}

TEST(SaveMacroFile, KeepsModeAndSymbolicLinks) {
  TempDir dir;
  const fs::path real = dir / "real.ksx";
  MacroContent c;
  ASSERT_TRUE(SaveMacroFile(real, c, false));
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The save goes through the link: the link must stay a link, and the target must get the new
  // content while keeping its group-read mode.
  fs::create_symlink(real, dir / "link.ksx");
  c.countText = "8";
  ASSERT_TRUE(SaveMacroFile(dir / "link.ksx", c, false));
  EXPECT_TRUE(fs::is_symlink(dir / "link.ksx"));
  MacroContent back;
  ASSERT_TRUE(LoadMacroFile(real, back));
  EXPECT_EQ(back.countText, "8");
  // Masking with perms::all compares only the permission bits.
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A macro without any write permission stays as it is, also through a
// link to it and with the backup on; one write bit is enough to save.
TEST(SaveMacroFile, ReadOnlyMacroIsNotReplaced) {
  TempDir dir;
  const fs::path real = dir / "ro.ksx";
  MacroContent c;
  ASSERT_TRUE(SaveMacroFile(real, c, false));
  const std::string before = ReadFile(real);
  fs::create_symlink(real, dir / "link.ksx");
  // Every write bit is removed, leaving read rights only.
  fs::permissions(real, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  c.countText = "5";
  for (const char* name : {"ro.ksx", "link.ksx"}) {
    for (bool backup : {false, true}) {
      EXPECT_FALSE(SaveMacroFile(dir / name, c, backup)) << name;
      EXPECT_EQ(ReadFile(real), before) << name;
      EXPECT_FALSE(fs::exists(BackupPath(real))) << name;
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.ksx"));
  MacroDocument doc;
  ASSERT_TRUE(doc.Load(real));
  doc.modified = true;
  // A failed Save leaves modified set, so the document still counts as unsaved.
  EXPECT_FALSE(doc.Save(real, false));
  EXPECT_TRUE(doc.modified);
  fs::permissions(real, fs::perms::group_write, fs::perm_options::add);
  EXPECT_TRUE(SaveMacroFile(real, c, false));
  EXPECT_NE(ReadFile(real), before);
}

TEST(LoadMacroFile, UnreadableFilesFail) {
  TempDir dir;
  MacroContent c;
  EXPECT_FALSE(LoadMacroFile(dir / "missing.ksx", c));
  // A directory is not a readable macro file either.
  EXPECT_FALSE(LoadMacroFile(dir.path(), c));
}

// A file is read in pieces of 1 MiB: lines and CR LF pairs cut by a piece's
// end, and long runs of lines ending in CR alone, read as the text does.
TEST(LoadMacroFile, LinesAcrossReadPiecesMatchTheText) {
  TempDir dir;
  std::string text = "Kestrix_File\rBegin\r\n";
  const char* ends[] = {"\r", "\n", "\r\n"};
  // Fills up to one byte below 1 MiB with numbered lines that use all three line ends in turn.
  for (int i = 0; text.size() < (1u << 20) - 1; ++i) text += std::to_string(i % 97) + ends[i % 3];
  // The resize may cut a line or a CR LF pair; this does not matter, because parsing the whole
  // text is the reference.
  text.resize((1u << 20) - 1);
  text += "\r\nRepeat\r";  // a CR LF across the first piece's end
  // 3 << 19 is 1,572,864 bare CRs, each an empty step line in Repeat, spanning more than one
  // further 1 MiB piece.
  text += std::string(3u << 19, '\r');
  text += "End\nCount\r\n7";
  MacroContent want, got;
  // ParseMacroText on the whole string is the reference for what LoadMacroFile must produce.
  ASSERT_TRUE(ParseMacroText(text, want));
  std::ofstream(dir / "m.ksx", std::ios::binary) << text;
  ASSERT_TRUE(LoadMacroFile(dir / "m.ksx", got));
  EXPECT_EQ(got.lists, want.lists);
  EXPECT_EQ(got.countText, "7");
  EXPECT_EQ(got.lists[1].size(), 3u << 19);
}

// ---------------------------------------------------------------------------
// Document

TEST(MacroDocument, LoadSaveAndCaption) {
  TempDir dir;
  MacroDocument doc;
  // A document with no file name shows a fixed display name, and the caption appends " - Kestrix"
  // to it.
  EXPECT_EQ(doc.DisplayName(), KS("無題"));
  EXPECT_EQ(doc.Caption(), KS("無題 - Kestrix"));

  const fs::path file = dir / "作業.ksx";
  doc.content.List(ListKind::Begin).push_back(KS("0003,0120,0450,左ｸﾘｯｸ,"));
  doc.modified = true;
  // The first save to a new name has nothing to back up; saving clears modified and adopts the
  // name.
  ASSERT_TRUE(doc.Save(file, true));
  EXPECT_FALSE(doc.modified);
  EXPECT_EQ(doc.fileName, file);
  EXPECT_EQ(doc.Caption(), KS("作業.ksx - Kestrix"));
  EXPECT_FALSE(fs::exists(dir / "作業.bak"));

  // Save As under a new name makes no backup; overwriting the file does.
  ASSERT_TRUE(doc.Save(dir / "other.ksx", true));
  EXPECT_FALSE(fs::exists(dir / "作業.bak"));
  ASSERT_TRUE(doc.Save(dir / "other.ksx", true));
  // Saving again onto the document's own file now backs up the previous version.
  EXPECT_TRUE(fs::exists(dir / "other.bak"));
  // Save As onto another file that already exists replaces it without a
  // backup: only a file replaced by its own new version gets one.
  WriteFile(dir / "taken.ksx", "Kestrix_File\r\nsomeone else's\r\n");
  ASSERT_TRUE(doc.Save(dir / "taken.ksx", true));
  EXPECT_FALSE(fs::exists(dir / "taken.bak"));
  // The document takes the name it was saved under.
  EXPECT_EQ(doc.fileName, dir / "taken.ksx");
  ASSERT_TRUE(doc.Save(file, true));  // back onto the first name: not its own file now either
  EXPECT_FALSE(fs::exists(dir / "作業.bak"));

  MacroDocument loaded;
  loaded.modified = true;
  ASSERT_TRUE(loaded.Load(file));
  // Load clears modified and takes the file's name.
  EXPECT_FALSE(loaded.modified);
  EXPECT_EQ(loaded.fileName, file);
  EXPECT_EQ(loaded.content.lists, doc.content.lists);

  // A failed load changes nothing.
  WriteFile(dir / "bad.ksx", "Kestrix_File\r\nBegin\r\n");
  loaded.modified = true;
  EXPECT_FALSE(loaded.Load(dir / "bad.ksx"));
  EXPECT_EQ(loaded.fileName, file);
  EXPECT_TRUE(loaded.modified);
  EXPECT_EQ(loaded.content.lists, doc.content.lists);
}

TEST(MacroDocument, NewWithAndWithoutTemplate) {
  TempDir dir;
  MacroDocument doc;
  doc.content.List(ListKind::End).push_back("x");
  doc.content.countText = "9";
  doc.content.settings = Custom();
  doc.fileName = dir / "old.ksx";
  doc.modified = true;

  // A missing template is not an error: the lists are emptied, the count becomes 1, the name is
  // cleared, and the settings reset as ResetToNewDefaults does, keeping tenths and polling.
  ASSERT_TRUE(doc.New(dir / "Template.ksx"));  // no template there
  for (const auto& list : doc.content.lists) EXPECT_TRUE(list.empty());
  EXPECT_EQ(doc.content.countText, "1");
  EXPECT_EQ(doc.content.settings.speedPercent, 100);
  EXPECT_TRUE(doc.content.settings.tenths);  // kept
  EXPECT_EQ(doc.content.settings.condPollMs, 250);
  EXPECT_TRUE(doc.fileName.empty());
  EXPECT_FALSE(doc.modified);
  EXPECT_EQ(doc.Caption(), KS("無題 - Kestrix"));

  // With a template present, its lists and count fill the new document, but the name is still
  // cleared.
  WriteFile(dir / "Template.ksx", Macro("Kestrix_File", "Begin\n0001,0002,0003,t\nRepeat\nEnd\nCount\n4\n"));
  doc.fileName = dir / "old.ksx";
  ASSERT_TRUE(doc.New(dir / "Template.ksx"));
  EXPECT_EQ(doc.content.List(ListKind::Begin), std::vector<std::string>{"0001,0002,0003,t"});
  EXPECT_EQ(doc.content.countText, "4");
  EXPECT_TRUE(doc.fileName.empty());

  WriteFile(dir / "Template.ksx", "Kestrix_File\r\n");
  // A template without markers makes New report failure, yet the lists are emptied and the name
  // cleared all the same.
  EXPECT_FALSE(doc.New(dir / "Template.ksx"));
  for (const auto& list : doc.content.lists) EXPECT_TRUE(list.empty());
  EXPECT_TRUE(doc.fileName.empty());
}

}  // namespace
}  // namespace kx::document
