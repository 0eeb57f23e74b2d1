// Desktop entries for macro shortcuts: Exec quoting, the places they go to,
// and what real readers of desktop entries make of them.
#include "platform/linux/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace kx::platform::linux_os {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void Put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

bool OnPath(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Single quotes for /bin/sh.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// desktop-file-validate's verdict: its output when it found an error or a
// warning, "" when the file passed. Hints pass: entries of the submenu have
// only its own category, which it notes as not registered.
std::string Validate(const fs::path& file) {
  if (!OnPath("desktop-file-validate"))
    return "desktop-file-validate is missing (desktop-file-utils, scripts/setup.sh)";
  const std::string cmd = "desktop-file-validate " + ShellQuote(file.string()) + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "cannot run desktop-file-validate";
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  if (status != 0) return out + "exit status " + std::to_string(status);
  if (out.find("error:") != std::string::npos || out.find("warning:") != std::string::npos) return out;
  return "";
}

// A temporary home with its own XDG folders; the variables come back after.
class XdgHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("kx-desktop-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_ / "home");
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(v);
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    Set("HOME", Home());
    Set("XDG_DATA_HOME", root_ / "data");
    Set("XDG_CONFIG_HOME", root_ / "config");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static void Set(const char* name, const fs::path& value) { setenv(name, value.c_str(), 1); }
  fs::path Home() const { return root_ / "home"; }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

MacroEntry Entry(const std::string& name, const fs::path& macro) {
  return {name, "/opt/kestrix/bin/kestrix", macro};
}

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscapedAsTheSpecificationRequires) {
  struct Case {
    std::string arg;
    std::string quoted;   // after quoting
    std::string written;  // as it stands in the file
  };
  const Case cases[] = {
      {"/usr/bin/kestrix", "/usr/bin/kestrix", "/usr/bin/kestrix"},
      {"/home/me/My macros/a.ksx", "\"/home/me/My macros/a.ksx\"", "\"/home/me/My macros/a.ksx\""},
      {"say\"hi\"", "\"say\\\"hi\\\"\"", "\"say\\\\\"hi\\\\\"\""},
      {"$HOME", "\"\\$HOME\"", "\"\\\\$HOME\""},
      {"a`b`", "\"a\\`b\\`\"", "\"a\\\\`b\\\\`\""},
      {"C:\\x", "\"C:\\\\x\"", "\"C:\\\\\\\\x\""},
      {"100%", "100%%", "100%%"},
      {"50% off", "\"50%% off\"", "\"50%% off\""},
      {"it's", "\"it's\"", "\"it's\""},
      {"~/a", "\"~/a\"", "\"~/a\""},
      {"a;b&c|d", "\"a;b&c|d\"", "\"a;b&c|d\""},
      {"(x)*?#<>", "\"(x)*?#<>\"", "\"(x)*?#<>\""},
      {"a\tb\nc", "\"a\tb\nc\"", "\"a\\tb\\nc\""},
      {"", "\"\"", "\"\""},
      {"/マクロ/予定.ksx", "/マクロ/予定.ksx", "/マクロ/予定.ksx"},
      {"a=b,c", "a=b,c", "a=b,c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteExecArgument(c.arg), c.quoted) << c.arg;
    EXPECT_EQ(ComposeExec({c.arg}), c.written) << c.arg;
  }
  EXPECT_EQ(ComposeExec({"/usr/bin/kestrix", "/tmp/a b.ksx"}), "/usr/bin/kestrix \"/tmp/a b.ksx\"");
}

TEST(DesktopEntry, ValuesKeepSpacesAtTheirEnds) {
  EXPECT_EQ(EscapeValue(" a b "), "\\sa b\\s");
  EXPECT_EQ(EscapeValue("x\\y\r"), "x\\\\y\\r");
}

TEST(DesktopEntry, FileNamesStayInTheirFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.ksxへのｼｮｰﾄｶｯﾄ", "report.ksxへのｼｮｰﾄｶｯﾄ.desktop"},
      {"../../etc/passwd", "_._.._etc_passwd.desktop"},
      {"a/b", "a_b.desktop"},
      {".", "_.desktop"},
      {"..", "_..desktop"},
      {".hidden", "_hidden.desktop"},
      {"tab\there\nline", "tab_here_line.desktop"},
      {"with space", "with space.desktop"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(EntryFileName(name), file) << name;

  // A long name is cut to the 255-byte limit at a character boundary.
  std::string longName;
  for (int i = 0; i < 120; ++i) longName += "あ";  // 3 bytes each
  const std::string file = EntryFileName(longName);
  EXPECT_LE(file.size(), 255u);
  EXPECT_EQ(file, longName.substr(0, 246) + ".desktop");
}

TEST(DesktopEntry, WhatCannotBeWrittenIsRefused) {
  EXPECT_EQ(ComposeDesktopEntry(Entry("", "/tmp/a.ksx"), EntryPlace::Desktop), "");
  EXPECT_EQ(ComposeDesktopEntry(Entry("x", "/tmp/\xff.ksx"), EntryPlace::Desktop), "");  // not UTF-8
  EXPECT_EQ(ComposeDesktopEntry(Entry("x", "/tmp/\x01.ksx"), EntryPlace::Desktop), "");
  EXPECT_EQ(ComposeDesktopEntry(Entry("x", "/tmp/\xe3\x81.ksx"), EntryPlace::Desktop), "");  // cut short
  EXPECT_NE(ComposeDesktopEntry(Entry("x", "/tmp/あ.ksx"), EntryPlace::Desktop), "");
}

TEST_F(XdgHome, EachPlaceGetsAValidEntry) {
  // The desktop folder named by the user's directories.
  Put(root_ / "config" / "user-dirs.dirs",
      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  const fs::path macroFolder = root_ / "My macros";
  fs::create_directories(macroFolder);
  const MacroEntry entry = Entry("予定.ksxへのｼｮｰﾄｶｯﾄ", macroFolder / "予定.ksx");

  struct Case {
    EntryPlace place;
    fs::path folder;
    bool executable;
    std::string categories;
  };
  const Case cases[] = {
      {EntryPlace::ProgramMenu, root_ / "data" / "applications" / "kestrix", false, "Categories=X-Kestrix;\n"},
      {EntryPlace::Desktop, Home() / "Schreibtisch", true, ""},
      {EntryPlace::Applications, root_ / "data" / "applications", false, "Categories=Utility;\n"},
      {EntryPlace::Autostart, root_ / "config" / "autostart", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    EXPECT_EQ(EntryFolder(c.place), c.folder);
    const EntryWriteResult r = WriteMacroEntry(entry, c.place);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.file, c.folder / "予定.ksxへのｼｮｰﾄｶｯﾄ.desktop");
    const std::string text = Slurp(r.file);
    EXPECT_EQ(text,
              "[Desktop Entry]\nVersion=1.0\nType=Application\nName=予定.ksxへのｼｮｰﾄｶｯﾄ\nComment=予定\n"
              "Exec=/opt/kestrix/bin/kestrix \"" +
                  macroFolder.string() + "/予定.ksx\"\nPath=" + macroFolder.string() +
                  "\nIcon=kestrix\nTerminal=false\n" + c.categories);
    struct stat st {};
    ASSERT_EQ(stat(r.file.c_str(), &st), 0);
    EXPECT_EQ((st.st_mode & S_IXUSR) != 0, c.executable);
    EXPECT_EQ(Validate(r.file), "");
  }
  EXPECT_EQ(ProgramMenuFolder(), root_ / "data" / "applications" / "kestrix");

  // The submenu that gathers the program-folder entries.
  const std::string menu = Slurp(root_ / "config" / "menus" / "applications-merged" / "kestrix.menu");
  EXPECT_NE(menu.find("<Name>Kestrix</Name>"), std::string::npos) << menu;
  EXPECT_NE(menu.find("<Category>X-Kestrix</Category>"), std::string::npos) << menu;
  EXPECT_NE(menu.find("<Directory>kestrix.directory</Directory>"), std::string::npos) << menu;
  const fs::path directory = root_ / "data" / "desktop-directories" / "kestrix.directory";
  EXPECT_NE(Slurp(directory).find("Type=Directory\nName=Kestrix\n"), std::string::npos);
  EXPECT_EQ(Validate(directory), "");
}

TEST_F(XdgHome, FoldersFallBackAsTheBaseDirectoryRulesSay) {
  // No user-dirs.dirs: ~/Desktop. Relative base folders are ignored.
  setenv("XDG_DATA_HOME", "relative/data", 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(EntryFolder(EntryPlace::Desktop), Home() / "Desktop");
  EXPECT_EQ(EntryFolder(EntryPlace::Applications), Home() / ".local/share/applications");
  EXPECT_EQ(EntryFolder(EntryPlace::ProgramMenu), Home() / ".local/share/applications/kestrix");
  EXPECT_EQ(EntryFolder(EntryPlace::Autostart), Home() / ".config/autostart");
  // The desktop folder of ~/.config/user-dirs.dirs.
  Put(Home() / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n");
  EXPECT_EQ(EntryFolder(EntryPlace::Desktop), Home() / "Рабочий стол");
}

TEST_F(XdgHome, AnEntryIsReplacedAndADesktopEntryBecomesExecutable) {
  const fs::path desktop = EntryFolder(EntryPlace::Desktop);
  const fs::path old = desktop / "m.desktop";
  Put(old, "old");
  chmod(old.c_str(), 0640);
  const EntryWriteResult r = WriteMacroEntry(Entry("m", "/tmp/m.ksx"), EntryPlace::Desktop);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.file, old);
  EXPECT_NE(Slurp(old).find("Exec=/opt/kestrix/bin/kestrix /tmp/m.ksx\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);  // execute where reading was allowed
}

TEST_F(XdgHome, AFolderThatCannotBeMadeIsReported) {
  // A file stands where the data folder should be.
  Put(root_ / "blocked", "");
  setenv("XDG_DATA_HOME", (root_ / "blocked").c_str(), 1);
  for (EntryPlace place : {EntryPlace::Applications, EntryPlace::ProgramMenu}) {
    const EntryWriteResult r = WriteMacroEntry(Entry("m", "/tmp/m.ksx"), place);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find((root_ / "blocked").string()), std::string::npos) << r.error;
  }
  // Nothing of the submenu was left half made.
  EXPECT_FALSE(fs::exists(root_ / "config" / "menus"));
}

// What a launcher does with the entry: GLib reads it, undoes the escapes and
// the quoting and starts the program with the macro path in its working
// folder. The program here is a script (itself at an awkward path) that
// writes down what it got.
TEST_F(XdgHome, GioLaunchesTheProgramWithTheExactMacroPath) {
  ASSERT_TRUE(OnPath("gio")) << "gio is missing (libglib2.0-bin, scripts/setup.sh)";
  // GLib looks for the program before it undoes "%%", so a "%" is tried in
  // the macro's path only.
  const fs::path bin = root_ / "bin \"quoted\" $HOME `tick` \\ back #(1) ~ it's";
  const fs::path folder = root_ / "a \"quoted\" $HOME `tick` 50% \\ back #(1) ~ it's";
  fs::create_directories(folder);
  const fs::path report = root_ / "report.txt";
  const fs::path program = bin / "kestrix $1.sh";
  const std::string out = ShellQuote(report.string());
  Put(program,
      "#!/bin/sh\n{ printf '%s\\n' \"$#\" \"$1\"; pwd; } > " + out + ".tmp && mv " + out + ".tmp " + out + "\n");
  chmod(program.c_str(), 0755);
  const fs::path macro = folder / "マクロ\tname\nline $x.ksx";

  const EntryWriteResult r = WriteMacroEntry({"launch", program, macro}, EntryPlace::Applications);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Validate(r.file), "");
  const std::string cmd = "gio launch " + ShellQuote(r.file.string()) + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(r.file);
  for (int i = 0; i < 250 && !fs::exists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Slurp(report), "1\n" + macro.string() + "\n" + folder.string() + "\n") << Slurp(r.file);
}

}  // namespace
}  // namespace kx::platform::linux_os
