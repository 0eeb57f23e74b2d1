// Variables, text expansion, jumps and links, played on the simulated desktop.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "document/macro_file.h"
#include "document/step_record.h"
#include "platform/linux/system_linux.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/trace.h"
#include "player/flow.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/variables.h"
#include "player_kit.h"
#include "text/cp932.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using document::ListKind;
using player::ExpandMode;

// Converts a UTF-8 test text to CP932, the encoding the document and player code take. Tests write
// their texts in UTF-8 and pass them through C on the way in and U on the way out.
std::string C(const std::string& utf8) {
  return text::ToCp932(utf8);
}
// Converts CP932 back to UTF-8 so that expectations, warnings and log texts can be compared with
// UTF-8 literals.
std::string U(const std::string& cp932) {
  return text::ToUtf8(cp932);
}

// Creates a uniquely named folder under the system temp directory for one test and removes it,
// with everything in it, when the test object is destroyed.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::random_device rd;
    // Two random_device draws are joined into the name, so tests that run at the same time are
    // unlikely to share a folder.
    path = fs::temp_directory_path() / ("kx-flow-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~TempFolder() {
    // The error_code overload keeps remove_all from throwing inside a destructor; a folder that
    // cannot be removed is simply left behind.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Playback moves the current folder; every test gets it back.
struct KeepCwd {
  // Captured when the member is constructed, which is before any playback in the test can change
  // the current folder.
  fs::path saved = fs::current_path();
  ~KeepCwd() {
    std::error_code ec;
    fs::current_path(saved, ec);
  }
};

// A step line; tag and param in UTF-8.
std::string Line(const std::string& tag, const std::string& param = "", ListKind list = ListKind::Begin) {
  // Only tag and param are set; every other step field keeps its default before ComposeStep turns
  // the values into a stored line for the given list.
  document::StepValues v;
  v.tag = C(tag);
  v.param = C(param);
  return document::ComposeStep(v, list);
}

// A step that does nothing when played (a label step without a label).
std::string Nop(ListKind list = ListKind::Begin) {
  // The tag is the label tag with trailing spaces. An empty parameter defines no label, so the
  // step only shows up in the log.
  return Line("ﾗﾍﾞﾙ  ", "", list);
}

// A macro described in test terms. Content turns it into the MacroContent that SaveMacroFile
// writes.
struct Macro {
  std::vector<std::string> begin, repeat, end;
  int count = 1;
  bool closeAtEnd = false;
  bool askCount = false;
  document::MacroContent Content() const {
    document::MacroContent c;
    c.List(ListKind::Begin) = begin;
    c.List(ListKind::Repeat) = repeat;
    c.List(ListKind::End) = end;
    // The count is stored as decimal text, so count 3 becomes "3" and 2147483647 stays exact.
    c.countText = std::to_string(count);
    c.settings.closeAtEnd = closeAtEnd;
    c.settings.askCount = askCount;
    return c;
  }
};

// ---------------------------------------------------------------------------
// Variables

class FakeClipboard : public platform::Clipboard {
 public:
  // Reports no text until SetText has been called once. This models an empty clipboard, which
  // leaves "!CLIP!" unexpanded in the Variables tests.
  bool GetText(std::string& out) override {
    if (!has) return false;
    out = text;
    return true;
  }
  void SetText(const std::string& t) override {
    has = true;
    text = t;
  }
  bool has = false;
  std::string text;
};

// Copies the variable slots in list order, converting names and values to UTF-8, so tests can
// check both the order and the undefined slots.
std::vector<std::pair<std::string, std::string>> Entries(const player::Variables& v) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : v.List()) out.emplace_back(U(e.name), U(e.value));
  return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// SetVariable returns true only when it replaces or undefines a defined name. It returns false for
// a new name, an empty name, or an undefine of an unknown name.
TEST(Variables, OrderAndUndefine) {
  player::Variables v;
  EXPECT_FALSE(v.SetVariable("$a$", "1"));
  EXPECT_FALSE(v.SetVariable("$b$", "2"));
  EXPECT_TRUE(v.SetVariable("$a$", "3"));       // replaced in place
  EXPECT_TRUE(v.SetVariable("$a$", "!NULL!"));  // undefined: the slot stays
  EXPECT_FALSE(v.SetVariable("$zz$", "!NULL!"));
  EXPECT_FALSE(v.SetVariable("", "x"));
  EXPECT_FALSE(v.SetVariable("$a$", "4"));  // defined again at the end
  // The leading empty pair is the slot of the undefined "$a$": it keeps its place but loses its
  // name. The redefined "$a$" was appended at the end.
  EXPECT_EQ(Entries(v), (Pairs{{"", ""}, {"$b$", "2"}, {"$a$", "4"}}));
  EXPECT_TRUE(v.IsDefined("$a$"));
  EXPECT_FALSE(v.IsDefined("$A$"));  // names are case-sensitive
  EXPECT_FALSE(v.IsDefined(""));     // the empty slot never matches
  v.SetVariable("$b$", "!NULL!");
  EXPECT_FALSE(v.IsDefined("$b$"));
  EXPECT_EQ(v.ExpandVariables("$b$"), "$b$");
}

// Each expansion round goes once through the variables in definition order, and only two rounds
// are made.
TEST(Variables, ExpansionRounds) {
  {
    player::Variables v;  // defined innermost first
    v.SetVariable("$a$", "x");
    v.SetVariable("$b$", "$a$y");
    v.SetVariable("$c$", "$b$z");
    // Round 1: "$a$" is absent and "$b$" gives "$a$y". Round 2: "$a$" gives "xy".
    EXPECT_EQ(v.ExpandVariables("$b$"), "xy");
    EXPECT_EQ(v.ExpandVariables("$c$"), "$a$yz");  // two rounds only
  }
  {
    player::Variables v;  // defined outermost first: one round sees the others' results
    v.SetVariable("$c$", "$b$z");
    v.SetVariable("$b$", "$a$y");
    v.SetVariable("$a$", "x");
    // In order c, b, a a single round gives "$b$z", then "$a$yz", then "xyz".
    EXPECT_EQ(v.ExpandVariables("$c$"), "xyz");
  }
  {
    player::Variables v;
    v.SetVariable("$a$", "x");
    v.SetVariable("$k$", "!COMMA!");
    // Found case-sensitively, then replaced without regard to case.
    EXPECT_EQ(v.ExpandVariables("$A$"), "$A$");
    // "$a$" occurs in the text, so every case variant of it is replaced, including "$A$". Without
    // that occurrence "$A$" alone stays.
    EXPECT_EQ(v.ExpandVariables("$A$-$a$"), "x-x");
    EXPECT_EQ(v.ExpandVariables("1!comma!2"), "1,2");
    EXPECT_EQ(v.ExpandVariables("$k$"), "!COMMA!");  // values are not scanned for tokens
  }
  {
    // Double-byte characters: "ツ" is 83 63, its trail byte a "c".
    player::Variables v;
    // The one-character name "c" also appears as the trail byte of the double-byte character.
    // Expansion must step over double-byte characters so that only the standalone "c" is replaced.
    v.SetVariable("c", "Z");
    EXPECT_EQ(U(v.ExpandVariables(C("ツc"))), "ツZ");
    // Same check for "C": with case-insensitive replacement the trail byte would match too if it
    // were not skipped.
    v.SetVariable("C", "Y");
    EXPECT_EQ(U(v.ExpandVariables(C("ツC"))), "ツY");
  }
}

// 65^5 is 1,160,290,625 copies of the 10-byte "$6$" value, about 11.6 GB. TextTooLong is expected
// instead of that allocation.
TEST(Variables, AnExpansionPastTheBoundThrowsAndLeavesTheText) {
  // Each variable holds the next one 65 times: five links make 65^5 copies
  // of a short text (gigabytes) in one pass.
  player::Variables v;
  for (int i = 1; i <= 5; ++i) {
    std::string value;
    for (int k = 0; k < 65; ++k) value += "$" + std::to_string(i + 1) + "$";
    v.SetVariable("$" + std::to_string(i) + "$", value);
  }
  v.SetVariable("$6$", "0123456789");
  EXPECT_THROW(v.ExpandVariables("$1$"), player::TextTooLong);
  std::string t = "$1$";
  // The replacement alone is one byte over the bound, so the call throws.
  EXPECT_THROW(player::ReplaceAllNoCase(t, "$1$", std::string(player::kMaxExpandedBytes + 1, 'x')),
               player::TextTooLong);
  // A replacement that throws leaves the string as it was.
  EXPECT_EQ(t, "$1$");
  // Up to the bound is fine.
  EXPECT_TRUE(player::ReplaceAllNoCase(t, "$1$", std::string(player::kMaxExpandedBytes, 'x')));
  EXPECT_EQ(t.size(), player::kMaxExpandedBytes);
}

TEST(Variables, ClipboardToken) {
  FakeClipboard clip;
  player::Variables v(&clip);
  EXPECT_EQ(v.ExpandVariables("[!CLIP!]"), "[!CLIP!]");  // no text: left as it is
  clip.SetText("$a$");
  v.SetVariable("$a$", "x");
  // The clipboard text "$a$" is inserted first and then expanded to "x" in a later round.
  EXPECT_EQ(v.ExpandVariables("[!clip!]"), "[x]");  // the clipboard text takes part in the rounds
}

TEST(Variables, IndirectNamesAndDestinations) {
  FakeClipboard clip;
  player::Variables v(&clip);
  v.SetVariable("$n$", "t");
  v.SetVariable("$t$", "1");
  // IsDefined resolves the inner "$n$" to "t" first and then checks "$t$".
  EXPECT_TRUE(v.IsDefined("$$n$$"));
  // A destination resolves the inner name one level, giving the name "$t$" rather than its value
  // "1".
  EXPECT_EQ(v.ExpandDestination("$$n$$"), "$t$");
  EXPECT_EQ(v.ExpandDestination("$n$"), "$n$");  // a plain name stays
  EXPECT_EQ(v.ExpandDestination("x"), "x");
  // "!COMMA!" changed the field, so no variable is resolved.
  EXPECT_EQ(v.ExpandDestination("$$n$$!COMMA!"), "$$n$$,");
  // A clipboard without text changes nothing: the variable step runs.
  EXPECT_EQ(v.ExpandDestination("!CLIP!$n$"), "!CLIP!t");
  clip.SetText("q");
  // Once "!CLIP!" has changed the field to "q", the variable part is left alone, just as after
  // "!COMMA!".
  EXPECT_EQ(v.ExpandDestination("!CLIP!$n$"), "q$n$");
  v.SetVariable("$t$", "!NULL!");
  EXPECT_FALSE(v.IsDefined("$$n$$"));

  // With mode 1 each field is expanded after splitting: "$$n$$" becomes "$t$" as a destination
  // would, "!COMMA!" becomes a comma inside its field, and the trailing separator gives an empty
  // last field.
  auto f = v.SplitAndExpand("$n$,$$n$$,a!COMMA!b,", ',', 1);
  EXPECT_EQ(f, (std::vector<std::string>{"t", "$t$", "a,b", ""}));
  EXPECT_EQ(v.SplitAndExpand("$n$;$n$", ';', -1), (std::vector<std::string>{"t", "t"}));
  // With mode -2 the fields come back as written.
  EXPECT_EQ(v.SplitAndExpand("$n$,$$n$$", ',', -2), (std::vector<std::string>{"$n$", "$$n$$"}));
}

// A define step takes "name,value" in exactly two parts. The name "f" loads such lines from a
// file, and the name "!CLIP!" writes the clipboard.
TEST(Variables, DefineStepForms) {
  TempFolder dir;
  FakeClipboard clip;
  player::Variables v(&clip);
  const fs::path file = dir.path / "vars.txt";
  {
    std::ofstream f(file, std::ios::binary);
    // The file mixes CRLF and LF endings and has a line without a comma, a line with three parts,
    // a "!CLIP!" line and a CP932 name. Only the two-part lines define anything.
    f << "$x$,1\r\nbad line\r\n$y$,2,3\r\n$z$,v!COMMA!w\n!CLIP!,from file\r\n" << C("$名前$,値") << "\r\n";
  }
  v.DefineStep("$a$,1");
  v.DefineStep("$b$,1,2");  // three parts: nothing
  v.DefineStep("$c$");      // one part: nothing
  v.DefineStep("$d$,x!COMMA!y");
  // The missing file defines nothing and raises nothing, so the next step still runs.
  v.DefineStep("f," + C(dir.path.string()) + "\\missing.txt");  // ignored
  v.DefineStep("f," + C(file.string()));
  // The file's entries follow the directly defined ones in file order. Values keep "!COMMA!" as
  // written.
  EXPECT_EQ(Entries(v),
            (Pairs{{"$a$", "1"}, {"$d$", "x!COMMA!y"}, {"$x$", "1"}, {"$z$", "v!COMMA!w"}, {"$名前$", "値"}}));
  EXPECT_EQ(clip.text, "from file");
  v.DefineStep("!CLIP!,hello");
  EXPECT_EQ(clip.text, "hello");
  v.DefineStep("$a$,!NULL!");
  EXPECT_FALSE(v.IsDefined("$a$"));
}

// Entries become "%NAME%" variables with the value after the first '='. Entries with an empty name
// or no '=' are skipped, and "EMPTY=" defines an empty value.
TEST(Variables, EnvironmentEntries) {
  sim::SimSystemConfig cfg;
  cfg.environment = {"PATH=/bin:/usr/bin", "=C:=C:\\x", "NOEQUALS", "A=b=c", "EMPTY="};
  sim::SimSystem system(sim::SimConfig{}, cfg);
  player::Variables v;
  player::DefineEnvironmentVariables(v, system);
  EXPECT_EQ(Entries(v), (Pairs{{"%PATH%", "/bin:/usr/bin"}, {"%A%", "b=c"}, {"%EMPTY%", ""}}));
}

// ---------------------------------------------------------------------------
// Parse-time expansion

struct ExpandFixture : ::testing::Test {
  // Builds the parse-time expander: variables with a fake clipboard, a simulated system with a
  // fixed root, domain and program folder, and an untitled document.
  FakeClipboard clip;
  player::Variables vars{&clip};
  sim::SimConfig desk;
  // The immediately invoked lambda builds the system config inline, because members are
  // initialised in declaration order and desk must already exist.
  sim::SimSystem system{desk, [] {
                          sim::SimSystemConfig c;
                          c.root = "/r";
                          c.domain = "DOM";
                          c.programFolder = "/opt/kx";
                          return c;
                        }()};
  document::MacroDocument doc;
  player::TextExpander ex{vars, &system, doc};

  // Expands text as a step parameter under the given tag; the default tag is one that ExemptTag
  // rejects, so every kind of token expands.
  std::string Param(const std::string& utf8, const std::string& tag = "ｷｰOnly") {
    return U(ex.ExpandStep(C(utf8), ExpandMode::Parameter, C(tag), '0'));
  }
  // Expands condition text with no tag; the character code decides whether variables, "!COMMA!"
  // and "!CLIP!" are expanded.
  std::string Cond(const std::string& utf8, char code) {
    return U(ex.ExpandStep(C(utf8), ExpandMode::Condition, {}, code));
  }
};

TEST_F(ExpandFixture, SystemTokens) {
  // Each folder token is the simulated folder under root "/r", and "!SELF!" is the program folder
  // "/opt/kx".
  EXPECT_EQ(Param("!DESKTOP!|!PUBDOC!|!APPDATA!|!TEMP!|!MY_DOCUMENTS!|!SELF!"),
            "/r/Desktop|/r/Public|/r/AppData|/r/Temp|/r/Documents|/opt/kx");
  // The computer and user names are simulated defaults that the fixture does not set.
  EXPECT_EQ(Param("!COMPUTER_NAME!/!USER_NAME!/!DOMAIN_NAME!"), "kestrix-sim/user/DOM");
  // Tokens match without regard to case, and "!CR!" gives CR LF.
  EXPECT_EQ(Param("a!cr!b!Cr!"), "a\r\nb\r\n");
  // An untitled document gives the untitled name and an empty path.
  EXPECT_EQ(Param("!MY_NAME!|!MY_PATH!|"), "無題||");
  doc.fileName = "/m/dir/my.macro.ksx";
  // Only the last extension is dropped, so "my.macro.ksx" gives "my.macro". The path is the parent
  // folder without a trailing slash.
  EXPECT_EQ(Param("!MY_NAME!|!MY_PATH!"), "my.macro|/m/dir");
  // A failed lookup expands to nothing.
  system.Config().folders[platform::SpecialFolder::Desktop] = "";
  EXPECT_EQ(Param("[!desktop!]"), "[]");
}

TEST_F(ExpandFixture, TokenOrderAndVariablePass) {
  // Each token's value is seen by the tokens after it, never by those before.
  system.Config().folders[platform::SpecialFolder::Desktop] = "D!TEMP!$v$";
  system.Config().folders[platform::SpecialFolder::Temp] = "T!DESKTOP!";
  vars.SetVariable("$v$", "V");
  EXPECT_EQ(Param("!DESKTOP!"), "DT!DESKTOP!V");
  // Under this tag the variable pass is skipped, so "$v$" stays.
  EXPECT_EQ(Param("!DESKTOP!", "起　動"), "DT!DESKTOP!$v$");
}

TEST_F(ExpandFixture, EarlyReturnAndExemptions) {
  vars.SetVariable("$a$", "x");
  vars.SetVariable("%HOME%", "/home/u");
  clip.SetText("clip");
  // Nothing to expand: returned byte for byte, even a stray "!COMMA!"-like text.
  const std::string raw = C("ソ表 !comm a! ,  ");
  // Text with no complete token comes back byte for byte, spaces and double-byte characters
  // included.
  EXPECT_EQ(ex.ExpandStep(raw, ExpandMode::Parameter, C("ｷｰOnly"), '0'), raw);
  EXPECT_EQ(Param("$a$!COMMA!!CLIP!%HOME%"), "x,clip/home/u");
  // Tags that expand their own parts see names, "!COMMA!" and "!CLIP!" as written.
  for (const char* tag : {"起　動", "定　義", "ｼﾞｬﾝﾌﾟ", "連携Ｃ", "ＵＲＬ", "CSV   ", "ｽﾋﾟｰﾁ ", "Reg   ", "吸出し"})
    EXPECT_EQ(Param("$a$!COMMA!!CLIP!!SELF!", tag), "$a$!COMMA!!CLIP!/opt/kx") << tag;
  EXPECT_EQ(Cond("$a$!COMMA!", 'A'), "x,");
  EXPECT_EQ(Cond("$a$!COMMA!", '4'), "x,");
  // Of the condition codes checked, only 'A' and '4' expand variables and "!COMMA!"; each code
  // listed here leaves the text unchanged.
  for (char code : std::string("0123BCEFGHMNQRSTUWX!#")) EXPECT_EQ(Cond("$a$!COMMA!", code), "$a$!COMMA!") << code;
  EXPECT_FALSE(player::ExemptTag(C("ｷｰOnly")));
}

// ---------------------------------------------------------------------------
// Linux system facts

TEST(LinuxSystem, UserDirsFile) {
  TempFolder dir;
  const fs::path file = dir.path / "user-dirs.dirs";
  {
    std::ofstream f(file);
    f << "# comment\nXDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\nXDG_DOCUMENTS_DIR=\"relative\"\n"
         "XDG_PUBLICSHARE_DIR=\"/srv/pub/\"\nXDG_MUSIC_DIR=\"$HOME\"\n";
  }
  using platform::linux_os::ReadUserDir;
  EXPECT_EQ(ReadUserDir(file, "XDG_DESKTOP_DIR", "/home/u"), fs::path("/home/u/My \"Desk\""));
  EXPECT_EQ(ReadUserDir(file, "XDG_DOCUMENTS_DIR", "/home/u"), std::nullopt);
  EXPECT_EQ(ReadUserDir(file, "XDG_PUBLICSHARE_DIR", "/home/u"), fs::path("/srv/pub/"));
  EXPECT_EQ(ReadUserDir(file, "XDG_MUSIC_DIR", "/home/u"), fs::path("/home/u"));
  EXPECT_EQ(ReadUserDir(dir.path / "none", "XDG_DESKTOP_DIR", "/home/u"), std::nullopt);
}

// Changes process environment variables for the test and restores each saved value, or unsets it,
// at the end.
TEST(LinuxSystem, FoldersFollowTheEnvironment) {
  TempFolder dir;
  const char* keys[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"};
  std::vector<std::optional<std::string>> saved;
  for (const char* k : keys) {
    const char* v = std::getenv(k);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
  }
  const std::string home = (dir.path / "home").string();
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path / "cfg").string().c_str(), 1);
  // With XDG_DATA_HOME unset, AppData falls back to HOME/.local/share.
  unsetenv("XDG_DATA_HOME");
  // The trailing slash is dropped, as the Temp expectation shows.
  setenv("TMPDIR", "/var/tmp/", 1);
  fs::create_directories(dir.path / "cfg");
  // Only Desktop has an entry, so Documents and Public fall back to "Documents" and "Public" under
  // home.
  std::ofstream(dir.path / "cfg" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";

  platform::linux_os::LinuxSystem sys;
  using SF = platform::SpecialFolder;
  EXPECT_EQ(sys.SpecialFolderPath(SF::Desktop), home + "/Schreibtisch");
  EXPECT_EQ(sys.SpecialFolderPath(SF::Documents), home + "/Documents");
  EXPECT_EQ(sys.SpecialFolderPath(SF::PublicDocuments), home + "/Public");
  EXPECT_EQ(sys.SpecialFolderPath(SF::AppData), home + "/.local/share");
  EXPECT_EQ(sys.SpecialFolderPath(SF::Temp), "/var/tmp");
  EXPECT_FALSE(sys.UserName().empty());
  // The computer name carries no domain part after a dot.
  EXPECT_EQ(sys.ComputerName().find('.'), std::string::npos);
  bool sawHome = false;
  for (const auto& e : sys.Environment()) sawHome = sawHome || e == "HOME=" + home;
  EXPECT_TRUE(sawHome);

  for (size_t i = 0; i < std::size(keys); ++i) {
    if (saved[i])
      setenv(keys[i], saved[i]->c_str(), 1);
    else
      unsetenv(keys[i]);
  }
}

// ---------------------------------------------------------------------------
// Playback rig

class RecordingHost : public player::HeadlessHost {
 public:
  // Hands the link-load context set by a test to the player, and records the effects of each link
  // load for later checks.
  document::ApplyContext LinkLoadContext() const override { return linkContext; }
  void AfterLinkLoad(const document::ApplyEffects& e) override { linkEffects.push_back(e); }
  document::ApplyContext linkContext;
  std::vector<document::ApplyEffects> linkEffects;
  // Records the selected line as the list number and a 1-based line, converted from the 0-based
  // index.
  void SelectLine(ListKind list, int index) override { selected.emplace_back(document::ListNumber(list), index + 1); }
  // Counts the calls and answers false without filling in the text; tests read asked to see when
  // playback asked for a count.
  bool AskCount(std::string&) override {
    ++asked;
    return false;
  }
  std::vector<std::pair<int, int>> selected;
  int asked = 0;
};

// One performed step: macro name, list, line, repetition (1-based).
struct Played {
  std::string name;
  int list = 0, line = 0, rep = 0;
  // The defaulted comparison checks all four fields; together with operator<< it lets EXPECT_EQ
  // compare and print vectors of plays.
  bool operator==(const Played&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Played& p) {
  return o << p.name << ":" << p.list << "," << p.line << "/" << p.rep;
}

// Members are built in declaration order, and the order matters: trace reads clock, desktop writes
// to trace, system copies desktop's config, and logger needs clock.
struct FlowRig : ::testing::Test {
  KeepCwd keepCwd;
  TempFolder dir;
  sim::SimClock clock{platform::WallTime{2026, 12, 12, 9, 30, 0, 0, 6}};
  sim::Trace trace{[this] { return clock.NowMs(); }};
  sim::SimDesktop desktop{sim::SimConfig{}, trace};
  sim::SimSystem system{desktop.Config(), [this] {
                          sim::SimSystemConfig c;
                          c.programFolder = (dir.path / "program").string();
                          return c;
                        }()};
  player::Logger logger{clock, dir.path / "log"};
  document::MacroDocument doc;
  RecordingHost host;
  std::unique_ptr<testing::PlayerKit> engine;
  std::vector<Played> played;
  std::vector<std::string> warnings;  // UTF-8
  std::vector<std::string> logTexts;  // UTF-8

  // Wires the host and the logger into the test's vectors before the PlayerKit is built over doc,
  // clock, desktop, system, host and logger.
  void SetUp() override {
    fs::create_directories(dir.path / "program");
    fs::create_directories(dir.path / "log");
    host.onWarning = [this](const std::string& t) { warnings.push_back(U(t)); };
    // Closing the program quits the simulated clock's run, so Run returns when a macro closes at
    // its end.
    host.onClose = [this] { clock.Quit(); };
    logger.observer = [this](const std::string& line) { OnLog(U(line)); };
    engine = std::make_unique<testing::PlayerKit>(doc, clock, desktop, &desktop, &system, host, logger);
    clock.SetDeadline(60'000);  // a run that never ends fails instead of hanging
  }

  // "yyyy/mm/dd hh:nn:ss name [p,l] text"
  void OnLog(const std::string& line) {
    size_t open = line.find(" [");
    size_t close = line.find("] ", open);
    // "yyyy/mm/dd hh:nn:ss " is 10 + 1 + 8 + 1 = 20 characters, so the macro name starts at index
    // 20 and ends before " [".
    std::string name = line.substr(20, open - 20);
    std::string text = line.substr(close + 2);
    logTexts.push_back(text);
    // rfind with position 0 is a starts-with test. Only texts that begin with the step prefix
    // count as played steps.
    if (text.rfind("機能'", 0) != 0) return;
    int p = 0, l = 0;
    std::sscanf(line.substr(open + 2).c_str(), "%d,%d", &p, &l);
    // The repetition is read from the player's live state as the line is logged, so OnLog must run
    // inside the logger call. It is stored 1-based for list 2 and as 0 for the other lists.
    played.push_back({name, p, l, p == 2 ? P().State().repetition + 1 : 0});
  }

  player::Player& P() { return engine->Player(); }
  player::Flow& F() { return engine->Flow(); }

  fs::path Save(const std::string& name, const Macro& m) {
    fs::path p = dir.path / name;
    // EXPECT rather than ASSERT reports a failed save but still returns the path.
    EXPECT_TRUE(document::SaveMacroFile(p, m.Content(), false));
    return p;
  }
  void Open(const std::string& name, const Macro& m) { ASSERT_TRUE(doc.Load(Save(name, m))); }
  void Run() { clock.Run(); }
  // Reaching the deadline means the run did not end by itself within the allowed virtual time.
  bool Hung() const { return clock.DeadlinePassed(); }
};

// ---------------------------------------------------------------------------
// Jumps

TEST_F(FlowRig, JumpAcrossRepetitions) {
  // "2,1,+1" at the last Repeat line: from repetition 2 of 3 it goes on in
  // repetition 3; from repetition 3 it goes to the End list.
  Macro m;
  m.begin = {Nop()};
  m.repeat = {Nop(ListKind::Repeat), Nop(ListKind::Repeat), Line("ｼﾞｬﾝﾌﾟ", "2,1,+1", ListKind::Repeat)};
  m.end = {Nop(ListKind::End)};
  m.count = 3;
  Open("j.ksx", m);
  int doneAtJumpTarget = -1;
  logger.observer = [&](const std::string& line) {
    OnLog(U(line));
    // Captures the done count at the second played step, the jump target in repetition 3.
    if (played.size() == 2) doneAtJumpTarget = P().State().done;
  };
  // Starts at Repeat line index 2 (the jump) in repetition 2, as the first expected entry shows.
  P().PlayFromLine(ListKind::Repeat, 2, 2);
  Run();
  EXPECT_EQ(played,
            (std::vector<Played>{
                {"j.ksx", 2, 3, 2}, {"j.ksx", 2, 1, 3}, {"j.ksx", 2, 2, 3}, {"j.ksx", 2, 3, 3}, {"j.ksx", 3, 1, 0}}));
  // 7 = the Begin line plus three Repeat lines for each of the two finished repetitions.
  EXPECT_EQ(doneAtJumpTarget, 1 + 3 * 2);  // Begin line + two repetitions
  EXPECT_FALSE(P().Playing());
  EXPECT_FALSE(Hung());
  EXPECT_EQ(host.caption, "j.ksx - Kestrix");
}

// Counts near the int limit: the steps done, the progress and the moved
// coordinates are counted past the int range instead of wrapping (a
// wrapped count kept the Repeat list playing for ever).
TEST_F(FlowRig, HugeCountsEndTheRepeatListAndKeepTheirArithmetic) {
  Macro m;
  document::StepValues step;
  step.tag = C("ﾗﾍﾞﾙ  ");
  step.x = 10;
  // At repetition 2147483647 the moved x would be 10 + 9999 × 2147483646. The expectation is
  // INT_MAX, so the coordinate saturates instead of wrapping.
  step.stepX = 9999;  // 9999 x 2147483646 is far past the int range
  m.begin = {Line("ｼﾞｬﾝﾌﾟ", "2,1,2147483647")};
  m.repeat = {document::ComposeStep(step, ListKind::Repeat), Nop(ListKind::Repeat)};
  m.end = {Nop(ListKind::End)};
  m.count = 2147483647;
  Open("big.ksx", m);
  int xAtLastRepetition = 0;
  int64_t doneAtEnd = -1;
  logger.observer = [&](const std::string& line) {
    OnLog(U(line));
    if (played.size() == 2) xAtLastRepetition = P().State().cur.x;
    if (played.size() == 4) doneAtEnd = P().State().done;
  };
  P().Start();
  Run();
  EXPECT_EQ(
      played,
      (std::vector<Played>{
          {"big.ksx", 1, 1, 0}, {"big.ksx", 2, 1, 2147483647}, {"big.ksx", 2, 2, 2147483647}, {"big.ksx", 3, 1, 0}}));
  EXPECT_EQ(xAtLastRepetition, INT_MAX);
  // 1 + 2 × 2147483647 = 4294967295: the Begin line plus both Repeat lines in every repetition. It
  // is computed in int64_t because the product is past the int range.
  EXPECT_EQ(doneAtEnd, 1 + int64_t{2} * 2147483647);
  EXPECT_FALSE(Hung());
  EXPECT_FALSE(P().Playing());
}

// A jump parameter is "list,line[,repetition]" with a 1-based list and line. A leading '+' or '-'
// on the repetition counts from the current one, and a label form names a label. Each case checks
// the step after the jump, or that playback stopped.
TEST_F(FlowRig, JumpTargetsAndErrors) {
  // Repeat has four lines, the fourth is the jump; played from repetition 2 of 3.
  struct Case {
    const char* param;
    std::optional<Played> next;  // the step after the jump; nullopt = playback stopped
  };
  const Case cases[] = {
      {"2,2", Played{"", 2, 2, 2}},
      {"2,1,3", Played{"", 2, 1, 3}},
      {"2,1,-1", Played{"", 2, 1, 1}},
      {"2,1,x", Played{"", 2, 1, 1}},
      {"1,1", Played{"", 1, 1, 0}},
      {"3,2", Played{"", 3, 2, 0}},
      {"ﾗﾍﾞﾙ指定,L2", Played{"", 3, 1, 0}},
      {"ﾗﾍﾞﾙ指定,L1,3", Played{"", 2, 2, 3}},
      {"2,5", std::nullopt},
      {"2,0", std::nullopt},
      {"4,1", std::nullopt},
      {"0,1", std::nullopt},
      {"-2,1", std::nullopt},
      {"2,-1", std::nullopt},
      {"2,1,4", std::nullopt},
      {"2,1,0", std::nullopt},
      {"2,1,-2", std::nullopt},
      {"2,1,+5", Played{"", 3, 1, 0}},
      {"2,1,+x", Played{"", 2, 1, 3}},
      {"2", std::nullopt},
      {"", std::nullopt},
      {",", std::nullopt},
      {"abc,def", std::nullopt},
      {"ﾗﾍﾞﾙ指定", std::nullopt},
      {"ﾗﾍﾞﾙ指定,nope", std::nullopt},
      {"停止", std::nullopt},
      {"ﾌｧｲﾙ終了", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    played.clear();
    Macro m;
    m.begin = {Nop()};
    m.repeat = {Nop(ListKind::Repeat), Line("ﾗﾍﾞﾙ  ", " L1 ", ListKind::Repeat), Nop(ListKind::Repeat),
                Line("ｼﾞｬﾝﾌﾟ", c.param, ListKind::Repeat)};
    m.end = {Line("ﾗﾍﾞﾙ  ", "L2", ListKind::End), Nop(ListKind::End), Nop(ListKind::End)};
    m.count = 3;
    Open("t.ksx", m);
    // Plays from Repeat line index 3, the jump, in repetition 2.
    P().PlayFromLine(ListKind::Repeat, 3, 2);
    clock.SetDeadline(clock.NowMs() + 40);  // the jump and the step after it
    Run();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played[0], (Played{"t.ksx", 2, 4, 2}));
    if (c.next) {
      ASSERT_GE(played.size(), 2u);
      Played want = *c.next;
      want.name = "t.ksx";
      EXPECT_EQ(played[1], want);
      // Stopped by hand so that the next case starts from an idle player.
      EXPECT_TRUE(P().Playing());
      P().Stop();
    } else {
      EXPECT_EQ(played.size(), 1u);
      EXPECT_FALSE(P().Playing());
      // After a stop caused by a jump, no step timer is left armed.
      EXPECT_FALSE(P().AnyStepTimerEnabled());
    }
    EXPECT_FALSE(P().State().inLink);
  }
  EXPECT_TRUE(warnings.empty());
}

// Labels are collected from the Begin, Repeat and End lists in order. The blank label "  " is not
// entered, which leaves three entries.
TEST_F(FlowRig, LabelTable) {
  Macro m;
  m.begin = {Line("ｼﾞｬﾝﾌﾟ", "ﾗﾍﾞﾙ指定,twice"), Line("ﾗﾍﾞﾙ  ", "  ")};
  m.repeat = {Nop(ListKind::Repeat), Line("ﾗﾍﾞﾙ  ", "twice", ListKind::Repeat),
              Line("ｼﾞｬﾝﾌﾟ", "停止", ListKind::Repeat)};
  m.end = {Line("ﾗﾍﾞﾙ  ", "twice", ListKind::End), Line("ﾗﾍﾞﾙ  ", "ラベル", ListKind::End)};
  m.count = 2;
  Open("l.ksx", m);
  P().Start();
  Run();
  ASSERT_EQ(F().Labels().size(), 3u);
  EXPECT_EQ(F().Labels()[0].list, 2);
  EXPECT_EQ(F().Labels()[0].line, 2);
  EXPECT_EQ(U(F().Labels()[2].label), "ラベル");
  EXPECT_EQ(F().Labels()[2].line, 2);
  // The first of the two "twice" labels is the one in the Repeat list.
  EXPECT_EQ(played, (std::vector<Played>{{"l.ksx", 1, 1, 0}, {"l.ksx", 2, 2, 1}, {"l.ksx", 2, 3, 1}}));
  EXPECT_FALSE(P().Playing());
}

TEST_F(FlowRig, EndOfFileWithoutLinkEndsPlayback) {
  for (bool closeAtEnd : {false, true}) {
    SCOPED_TRACE(closeAtEnd);
    played.clear();
    host.closed = false;
    Macro m;
    m.begin = {Line("ｼﾞｬﾝﾌﾟ", "ﾌｧｲﾙ終了"), Nop()};
    m.closeAtEnd = closeAtEnd;
    Open("e.ksx", m);
    clock.SetDeadline(clock.NowMs() + 60'000);
    P().Start();
    const int64_t start = clock.NowMs();
    Run();
    EXPECT_EQ(played.size(), 1u);
    EXPECT_FALSE(P().Playing());
    EXPECT_EQ(host.closed, closeAtEnd);
    if (closeAtEnd) {
      // Measures the virtual time between the start of playback and the close.
      EXPECT_EQ(clock.NowMs() - start, 10 + 100);
    }
    EXPECT_FALSE(Hung());
  }
}

// A step run of a jump runs no steps; it only selects the target line.
TEST_F(FlowRig, StepRunOfAJumpOnlySelects) {
  Macro m;
  m.begin = {Nop(), Line("ｼﾞｬﾝﾌﾟ", "3,1"), Line("ｼﾞｬﾝﾌﾟ", "ﾗﾍﾞﾙ指定,here")};
  m.end = {Nop(ListKind::End), Line("ﾗﾍﾞﾙ  ", "here", ListKind::End)};
  Open("s.ksx", m);
  P().StepRun(ListKind::Begin, 1);
  Run();
  EXPECT_TRUE(played.empty());  // step run writes no log lines
  ASSERT_FALSE(host.selected.empty());
  EXPECT_EQ(host.selected.back(), (std::pair<int, int>{3, 1}));
  P().StepRun(ListKind::Begin, 2);
  Run();
  // The label "here" is End line index 1, so the selection is {3, 2}.
  EXPECT_EQ(host.selected.back(), (std::pair<int, int>{3, 2}));
  EXPECT_FALSE(P().Playing());
  EXPECT_FALSE(host.minimized);
  EXPECT_FALSE(P().State().inLink);
}

// ---------------------------------------------------------------------------
// Links

TEST_F(FlowRig, LinkCFromRepeatReturnsToTheNextLineOfTheSameRepetition) {
  Macro b;
  b.begin = {Nop()};
  Save("B.ksx", b);
  Macro a;
  a.begin = {Nop()};
  a.repeat = {Nop(ListKind::Repeat), Nop(ListKind::Repeat), Line("連携Ｃ", "B.ksx", ListKind::Repeat),
              Nop(ListKind::Repeat)};
  a.end = {Nop(ListKind::End)};
  a.count = 3;
  Open("A.ksx", a);
  size_t depthInB = 0;
  logger.observer = [&](const std::string& line) {
    OnLog(U(line));
    // Records the link stack depth while one of B's steps is being logged.
    if (!played.empty() && played.back().name == "B.ksx") depthInB = P().State().linkStack.size();
  };
  P().PlayFromLine(ListKind::Repeat, 2, 2);
  Run();
  EXPECT_EQ(played, (std::vector<Played>{{"A.ksx", 2, 3, 2},
                                         {"B.ksx", 1, 1, 0},
                                         {"A.ksx", 2, 4, 2},
                                         {"A.ksx", 2, 1, 3},
                                         {"A.ksx", 2, 2, 3},
                                         {"A.ksx", 2, 3, 3},
                                         {"B.ksx", 1, 1, 0},
                                         {"A.ksx", 2, 4, 3},
                                         {"A.ksx", 3, 1, 0}}));
  // While B plays, the stack holds exactly A's return entry.
  EXPECT_EQ(depthInB, 1u);
  EXPECT_TRUE(P().State().linkStack.empty());
  EXPECT_FALSE(P().Playing());
  // After the return, A is the loaded document again.
  EXPECT_EQ(doc.fileName.filename(), "A.ksx");
  EXPECT_EQ(host.caption, "A.ksx - Kestrix");
  EXPECT_FALSE(host.minimized);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(FlowRig, NestedLinksReturnThroughEmptyRemainders) {
  // C ends; B has nothing after its link, so the return goes on to A, whose
  // Begin list is done and whose Repeat list is empty: A's End list follows.
  Macro c;
  c.begin = {Nop()};
  Save("C.ksx", c);
  Macro b;
  b.begin = {Line("連携Ｃ", "C.ksx")};
  Save("B.ksx", b);
  Macro a;
  a.begin = {Nop(), Line("連携Ｃ", "B.ksx")};
  a.end = {Nop(ListKind::End)};
  Open("A.ksx", a);
  size_t maxDepth = 0;
  logger.observer = [&](const std::string& line) {
    OnLog(U(line));
    // The depth reaches 2 while C plays: one return entry for A and one for B.
    maxDepth = std::max(maxDepth, P().State().linkStack.size());
  };
  P().Start();
  Run();
  EXPECT_EQ(played,
            (std::vector<Played>{
                {"A.ksx", 1, 1, 0}, {"A.ksx", 1, 2, 0}, {"B.ksx", 1, 1, 0}, {"C.ksx", 1, 1, 0}, {"A.ksx", 3, 1, 0}}));
  EXPECT_EQ(maxDepth, 2u);
  EXPECT_TRUE(P().State().linkStack.empty());
  EXPECT_FALSE(P().Playing());
  EXPECT_FALSE(Hung());
}

TEST_F(FlowRig, LinkVariants) {
  Macro b;
  b.begin = {Nop()};
  b.repeat = {Nop(ListKind::Repeat), Nop(ListKind::Repeat)};
  b.end = {Line("ｼﾞｬﾝﾌﾟ", "ﾌｧｲﾙ終了", ListKind::End), Nop(ListKind::End)};
  Save("B.ksx", b);
  Macro c;
  c.begin = {Nop()};
  Save("C,1.ksx", c);  // a comma in the name: the whole parameter is the file
  struct Case {
    const char* tag;
    const char* param;
    std::vector<Played> want;
  };
  const Case cases[] = {
      // Link B starts the other macro and never comes back.
      {"連携Ｂ",
       "B.ksx",
       {{"A.ksx", 1, 1, 0}, {"B.ksx", 1, 1, 0}, {"B.ksx", 2, 1, 1}, {"B.ksx", 2, 2, 1}, {"B.ksx", 3, 1, 0}}},
      {"連携Ｂ", "B.ksx,2,2", {{"A.ksx", 1, 1, 0}, {"B.ksx", 2, 2, 1}, {"B.ksx", 3, 1, 0}}},
      // Link C comes back after a "ﾌｧｲﾙ終了" jump as after the end of the file.
      {"連携Ｃ", "B.ksx,3,1", {{"A.ksx", 1, 1, 0}, {"B.ksx", 3, 1, 0}, {"A.ksx", 1, 2, 0}}},
      {"連携Ｃ", "C,1.ksx", {{"A.ksx", 1, 1, 0}, {"C,1.ksx", 1, 1, 0}, {"A.ksx", 1, 2, 0}}},
      // A place that does not exist in the target stops playback.
      {"連携Ｃ", "B.ksx,2,3", {{"A.ksx", 1, 1, 0}}},
      {"連携Ｂ", "B.ksx,4,1", {{"A.ksx", 1, 1, 0}}},
      {"連携Ｂ", "B.ksx,-1,1", {{"A.ksx", 1, 1, 0}}},
      {"連携Ｂ", "B.ksx,1,-1", {{"A.ksx", 1, 1, 0}}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(std::string(cs.tag) + " " + cs.param);
    played.clear();
    Macro a;
    // The link step is followed by a Nop in A's Begin list, and that Nop appears in the
    // expectations only when a Link C returns.
    a.begin = {Line(cs.tag, cs.param), Nop()};
    Open("A.ksx", a);
    clock.SetDeadline(clock.NowMs() + 60'000);
    P().Start();
    Run();
    EXPECT_EQ(played, cs.want);
    EXPECT_FALSE(P().Playing());
    EXPECT_TRUE(P().State().linkStack.empty());
    EXPECT_FALSE(P().State().inLink);
    EXPECT_FALSE(Hung());
  }
  EXPECT_TRUE(warnings.empty());
}

TEST_F(FlowRig, OnlyStartsAndPositionedLinksAskTheCount) {
  Macro b;
  b.begin = {Nop()};
  b.askCount = true;
  Save("B.ksx", b);
  Macro a;
  a.begin = {Line("ｼﾞｬﾝﾌﾟ", "1,2"), Line("連携Ｂ", "B.ksx,1,1")};
  a.askCount = true;
  Open("A.ksx", a);
  P().Start();
  Run();
  EXPECT_EQ(played, (std::vector<Played>{{"A.ksx", 1, 1, 0}, {"A.ksx", 1, 2, 0}, {"B.ksx", 1, 1, 0}}));
  // Two calls: one when A starts and one for the link that names a position in B.
  EXPECT_EQ(host.asked, 2);  // the start of A and the link; not the jump
}

TEST_F(FlowRig, LinkAKeepsPlaybackHalted) {
  Macro b;
  b.begin = {Nop()};
  Save("B.ksx", b);
  Macro a;
  a.begin = {Line("連携Ａ", "B.ksx"), Nop()};
  Open("A.ksx", a);
  P().Start();
  Run();
  EXPECT_EQ(played, (std::vector<Played>{{"A.ksx", 1, 1, 0}}));
  EXPECT_FALSE(P().Playing());
  // Link A loads B as the document but plays none of it.
  EXPECT_EQ(doc.fileName, dir.path / "B.ksx");
  EXPECT_EQ(host.caption, "B.ksx - Kestrix");
  EXPECT_FALSE(P().State().inLink);
  EXPECT_FALSE(host.minimized);
}

TEST_F(FlowRig, ALinkedMacroGetsTheStartModesAndItsTrayWish) {
  // Started to play and close at the end: the macro reached through the link
  // closes the program at its end although its own header says otherwise,
  // and its start-in-tray reaches the window.
  host.linkContext.forceAutoPlay = host.linkContext.forceAutoExit = true;
  Macro b;
  b.begin = {Nop()};
  document::MacroContent bc = b.Content();
  bc.settings.startInTray = true;
  ASSERT_TRUE(document::SaveMacroFile(dir.path / "B.ksx", bc, false));
  Macro a;
  a.begin = {Line("連携Ｂ", "B.ksx")};
  Open("A.ksx", a);
  P().Start();
  Run();
  EXPECT_FALSE(Hung());
  EXPECT_EQ(doc.fileName, dir.path / "B.ksx");
  EXPECT_TRUE(doc.content.settings.closeAtEnd);
  EXPECT_TRUE(doc.content.settings.startOnLaunch);
  ASSERT_EQ(host.linkEffects.size(), 1u);
  // B's start-in-tray setting reaches the host as hideToTray in the single AfterLinkLoad call.
  EXPECT_TRUE(host.linkEffects[0].hideToTray);
  EXPECT_TRUE(host.closed);
}

TEST_F(FlowRig, AMacroLinkingToItselfStopsAtTheDepthBound) {
  Macro a;
  a.begin = {Line("連携Ｃ", "A.ksx")};
  Open("A.ksx", a);
  // The deadline is 2^40 ms because each link uses virtual time and the chain only ends at the
  // depth bound.
  clock.SetDeadline(int64_t{1} << 40);  // each link takes a moment of virtual time
  P().Start();
  Run();
  EXPECT_FALSE(P().Playing());
  EXPECT_FALSE(Hung());
  ASSERT_FALSE(logTexts.empty());
  // The last log text is the refusal of the link step when the return stack would pass its bound.
  EXPECT_EQ(logTexts.back(), "機能'連携Ｃ'は実行できませんでした(戻り先が10000段を超えました)");
  // The stack never grows past kMaxLinkDepth while the self-link repeats.
  EXPECT_LE(P().State().linkStack.size(), player::Flow::kMaxLinkDepth);
}

TEST_F(FlowRig, MissingLinkTargetWarnsRenewsAndStops) {
  // The template of the program folder is what "New" loads.
  Macro templ;
  templ.begin = {Line("ｷｰOnly", "template")};
  // Link failure loads this template, which the test then finds in the document's Begin list.
  document::SaveMacroFile(dir.path / "program" / "Template.ksx", templ.Content(), false);
  Macro a;
  a.begin = {Line("連携Ｃ", "missing.ksx"), Nop()};
  Open("A.ksx", a);
  P().Start();
  Run();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "連携に指定した設定ﾌｧｲﾙが見つかりません。\nもう一度ご確認の上、設定し直して下さい。\n");
  // The document becomes untitled after the failure, so the caption shows the untitled name.
  EXPECT_TRUE(doc.fileName.empty());
  EXPECT_EQ(doc.content.List(ListKind::Begin), templ.begin);
  EXPECT_FALSE(P().Playing());
  EXPECT_TRUE(P().State().linkStack.empty());
  EXPECT_FALSE(P().State().inLink);
  EXPECT_FALSE(host.minimized);
  EXPECT_EQ(U(host.caption), "無題 - Kestrix");
  bool logged = false;
  for (const auto& t : logTexts) logged = logged || t.rfind("連携に指定した設定ﾌｧｲﾙが見つかりません。", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(FlowRig, MalformedLinkParametersEndQuietly) {
  // A folder named like a macro file and a file without the macro markers are both link targets
  // that cannot load.
  fs::create_directories(dir.path / "folder.ksx");
  std::ofstream(dir.path / "broken.ksx") << "no markers\r\n";
  // Every parameter gives exactly one warning and a stop. No B.ksx exists in this test's folder,
  // so "B.ksx,0,0" fails too.
  for (const char* param : {"", ",", ",,", ",1,1", "x.ksx,1", "folder.ksx", "broken.ksx", "B.ksx,0,0"}) {
    SCOPED_TRACE(param);
    warnings.clear();
    Macro a;
    a.begin = {Line("連携Ｃ", param), Nop()};
    Open("A.ksx", a);
    // The virtual clock keeps running across cases, so each case sets its deadline from the
    // current time.
    clock.SetDeadline(clock.NowMs() + 60'000);
    P().Start();
    Run();
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_FALSE(P().Playing());
    EXPECT_FALSE(Hung());
    EXPECT_TRUE(P().State().linkStack.empty());
  }
}

TEST_F(FlowRig, LinkCFromStepRunStopsAfterTheLinkedMacro) {
  Macro b;
  b.begin = {Nop()};
  Save("B.ksx", b);
  Macro a;
  a.begin = {Nop(), Line("連携Ｃ", "B.ksx"), Nop()};
  Open("A.ksx", a);
  P().StepRun(ListKind::Begin, 1);
  Run();
  // Only B's step is logged; a step run writes no log line for A's own step.
  EXPECT_EQ(played, (std::vector<Played>{{"B.ksx", 1, 1, 0}}));
  EXPECT_FALSE(P().Playing());
  // A is loaded again after the linked macro ends, even though playback stops.
  EXPECT_EQ(doc.fileName.filename(), "A.ksx");
}

// A return entry is "file,phase,index,count". Parsing takes the numbers from the last three
// commas, so commas in the file name survive the round trip.
TEST(LinkReturnEntry, RoundTripWithCommaInName) {
  player::LinkReturn r{"/a,b/c,d.ksx", 2, 3, 17};
  EXPECT_EQ(player::FormatLinkReturn(r), "/a,b/c,d.ksx,2,3,17");
  player::LinkReturn back;
  ASSERT_TRUE(player::ParseLinkReturn(player::FormatLinkReturn(r), back));
  EXPECT_EQ(back.file, r.file);
  EXPECT_EQ(back.phase, 2);
  EXPECT_EQ(back.index, 3);
  EXPECT_EQ(back.count, 17);
  // Rejected: fewer than four fields, an empty file name, a field that is not a number, and a
  // trailing empty field.
  for (const char* bad : {"", "x", "x,1,2", ",1,2", "x,a,2,3", "x,1,2,"})
    EXPECT_FALSE(player::ParseLinkReturn(bad, back)) << bad;
}

// ---------------------------------------------------------------------------
// Variables during playback and in kestrix-play

// A step whose text would pass the expansion bound is reported and passed
// over; playback goes on.
TEST_F(FlowRig, AStepPastTheExpansionBoundIsLoggedAndPassedOver) {
  Macro m;
  for (int i = 1; i <= 5; ++i) {
    std::string value;
    for (int k = 0; k < 65; ++k) value += "$" + std::to_string(i + 1) + "$";
    // Builds the same 65^5 chain as the Variables test, this time with define steps.
    m.begin.push_back(Line("定　義", "$" + std::to_string(i) + "$," + value));
  }
  m.begin.push_back(Line("定　義", "$6$,0123456789"));
  // Expanding this label parameter passes the bound, so this step is the one logged and passed
  // over.
  m.begin.push_back(Line("ﾗﾍﾞﾙ  ", "$1$"));
  m.begin.push_back(Line("定　義", "$done$,yes"));
  Open("x.ksx", m);
  P().Start();
  Run();
  EXPECT_FALSE(Hung());
  bool reported = false;
  // find(...) == 0 is a starts-with test on each log text.
  for (const auto& t : logTexts) reported = reported || t.find("実行エラー: variables:") == 0;
  EXPECT_TRUE(reported);
  // The define step after the failed one still ran, so playback went on.
  EXPECT_TRUE(engine->Variables().IsDefined("$done$"));
}

TEST_F(FlowRig, DefineStepsDuringPlayback) {
  Macro m;
  m.begin = {Line("定　義", "$a$,1!COMMA!2"), Line("定　義", "$b$,$a$"), Line("定　義", "!CLIP!,!SELF!"),
             Line("定　義", "$c$,!CR!")};
  Open("d.ksx", m);
  P().Start();
  Run();
  // Define steps store values as written: "!COMMA!" and the variable name stay. "!CR!" becomes CR
  // LF before the step sees its parameter.
  EXPECT_EQ(Entries(engine->Variables()), (Pairs{{"$a$", "1!COMMA!2"}, {"$b$", "$a$"}, {"$c$", "\r\n"}}));
  std::string clip;
  ASSERT_TRUE(desktop.GetText(clip));
  // "!SELF!" expanded to the program folder before "!CLIP!" as a name wrote it to the simulated
  // desktop clipboard.
  EXPECT_EQ(U(clip), (dir.path / "program").string());
}

}  // namespace
}  // namespace kx
