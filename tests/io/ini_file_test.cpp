#include "io/ini_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "text/cp932.h"

namespace kx::io {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kx_ini_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    file_ = dir_ / "test.ini";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static void Put(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }
  static std::string Get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_, file_;
};

TEST_F(IniFileTest, ReadsIgnoringCaseWithKeysTakenLiterally) {
  Put(file_,
      "[APP]\r\nname=abc\r\nSpaced = x\r\nquoted=\"q\" \r\nname=second\r\n"
      "[" +
          text::ToCp932("ＡＢＣ") + "]\nk=wide\n");
  IniFile ini(file_);
  EXPECT_EQ(ini.ReadString("App", "Name", "def"), "abc");    // first of two equal keys
  EXPECT_EQ(ini.ReadString("app", "Spaced", "def"), "def");  // the key is "Spaced "
  EXPECT_EQ(ini.ReadString("app", "Spaced ", "def"), " x");
  EXPECT_EQ(ini.ReadString("app", "quoted", ""), "\"q\" ");  // value not trimmed
  EXPECT_EQ(ini.ReadString(text::ToCp932("ａｂｃ"), "K", ""), "wide");
  EXPECT_EQ(ini.ReadString("Missing", "name", "def"), "def");
  EXPECT_EQ(ini.ReadString("App", "missing", "def"), "def");
  EXPECT_FALSE(ini.Changed());
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsCreatedByAWrite) {
  {
    IniFile ini(file_);
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
  }
  EXPECT_FALSE(fs::exists(file_));  // nothing changed, nothing written
  {
    IniFile ini(file_);
    ini.WriteString("s", "k", "v");
  }
  EXPECT_EQ(Get(file_), "[s]\r\nk=v\r\n\r\n");
}

TEST_F(IniFileTest, RewriteKeepsVerbatimLinesDropsDuplicatesAndPreamble) {
  const std::string so = text::ToCp932("ソ");  // 83 5C
  const std::string zo = text::ToCp932("ゾ");  // ends in 0x5D, the byte of "]"
  const std::string wide = text::ToCp932("ＷＩＤＥ");
  Put(file_,
      "; preamble comment\r\nstray=1\r\n\r\n"
      "[App]\r\n;comment kept\r\nno equals sign\r\n  indented = 1\r\na=1\r\n\r\n\r\n"
      "[Other]\nx=1\n"
      "[" +
          zo +
          "\r\nnot=a header\r\n"
          "[app]\r\na=2\r\nb=3\r\n"
          "[Empty]\r\n"
          "[" +
          so + "]\r\npath=C:\\" + so + "\r\n[" + wide + "]\r\nw=1\r\n[" + text::ToCp932("ｗｉｄｅ") + "]\r\nw=2\r\n");
  IniFile ini(file_);
  EXPECT_EQ(ini.ReadString("APP", "b", "none"), "none");  // the second [app] is gone
  EXPECT_EQ(ini.ReadString(wide, "w", "none"), "1");      // and so is the second wide one
  EXPECT_EQ(ini.ReadString("Other", "not", "none"), "a header");
  EXPECT_EQ(ini.ReadString(so, "path", ""), "C:\\" + so);
  ini.WriteString("App", "a", "changed");
  ini.WriteString("App", "new", "n");
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(Get(file_),
            "[App]\r\n;comment kept\r\nno equals sign\r\n  indented = 1\r\na=changed\r\nnew=n\r\n\r\n"
            "[Other]\r\nx=1\r\n[" +
                zo +
                "\r\nnot=a header\r\n\r\n"
                "[" +
                so + "]\r\npath=C:\\" + so + "\r\n\r\n[" + wide + "]\r\nw=1\r\n\r\n");
}

TEST_F(IniFileTest, UnchangedWriteDoesNotTouchTheFile) {
  Put(file_, "junk before\n[App]\nname=abc\n");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(file_, old);
  {
    IniFile ini(file_);
    // The key matches, but "NAME=abc" is not the text of "name=abc".
    ini.WriteString("app", "NAME", "abc");
  }
  EXPECT_EQ(Get(file_), "[App]\r\nNAME=abc\r\n\r\n");
  fs::last_write_time(file_, old);
  const std::string rewritten = Get(file_);
  {
    IniFile ini(file_);
    ini.WriteString("App", "NAME", "abc");
    EXPECT_FALSE(ini.Changed());
    ini.WriteString("", "", "");  // only UpdateFile
  }
  EXPECT_EQ(fs::last_write_time(file_), old);
  EXPECT_EQ(Get(file_), rewritten);
}

TEST_F(IniFileTest, EntriesTheFileCannotHoldAreRefusedAndChangeNothing) {
  const std::string before = "[App]\r\nname=abc\r\n\r\n";
  Put(file_, before);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // "[=]" and "[a=b]" would read back as section headers, "a=b" as the key
  // "a", and a line break would split the entry in two. A lone lead byte at
  // the end of a section name or key takes the "]" or "=" after it as its
  // second byte: "[\x81]" is no header and "k\x81=v" has no key "k\x81".
  for (const Case& c :
       {Case{"App", "[", "]"}, Case{"App", "[a", "b]"}, Case{"App", "a=b", "c"}, Case{"App", "k", "x\r\ny=1"},
        Case{"App", "k\n", "x"}, Case{"A\r\n[B]", "k", "x"}, Case{"\x81", "k", "v"}, Case{"New\x81", "k", "v"},
        Case{"App", "k\x81", "v"}, Case{"App", "\x81", "=v"}}) {
    IniFile ini(file_);
    EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.section << ": " << c.key << "=" << c.value;
    EXPECT_FALSE(ini.Changed());
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Get(file_), before);
  }
  // A bracket that does not close the line, or a "]" that is the trail byte
  // of a double-byte character, is an ordinary entry; a section name or key
  // may end in a whole double-byte character.
  const std::string kanji = text::ToCp932("ゾ");  // 0x83 0x5D: its second byte is "]"
  {
    IniFile ini(file_);
    EXPECT_TRUE(ini.WriteString("App", "[k", "v] "));
    EXPECT_TRUE(ini.WriteString("App", "[x", "y" + kanji));
    EXPECT_TRUE(ini.WriteString(kanji, "k" + kanji, "w"));
  }
  IniFile back(file_);
  EXPECT_EQ(back.ReadString("App", "[k", ""), "v] ");
  EXPECT_EQ(back.ReadString("App", "[x", ""), "y" + kanji);
  EXPECT_EQ(back.ReadString("App", "name", ""), "abc");
  EXPECT_EQ(back.ReadString(kanji, "k" + kanji, ""), "w");
}

TEST_F(IniFileTest, EraseSectionAndEmptyKey) {
  Put(file_, "[A]\r\nk=1\r\n[B]\r\nk=2\r\n[C]\r\nk=3\r\n");
  {
    IniFile ini(file_);
    ini.EraseSection("b");
    ini.WriteString("c", "", "anything");  // empty key erases the section
    ini.EraseSection("missing");
    EXPECT_EQ(ini.ReadString("B", "k", "gone"), "gone");
    ini.WriteString("Z", "k", "z");
    EXPECT_EQ(ini.ReadString("a", "K", ""), "1");  // search wraps around
  }
  EXPECT_EQ(Get(file_), "[A]\r\nk=1\r\n\r\n[Z]\r\nk=z\r\n\r\n");
}

TEST_F(IniFileTest, RewriteReplacesTheFileAtomically) {
  Put(file_, "[A]\r\nk=old\r\n");
  ::chmod(file_.c_str(), 0640);
  std::ifstream before(file_, std::ios::binary);  // holds the old file open
  {
    IniFile ini(file_);
    ini.WriteString("A", "k", "new");
    ASSERT_TRUE(ini.UpdateFile());
  }
  // The old file was replaced, not truncated in place: a reader that had it
  // open still sees all of the old text.
  std::string seen((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "[A]\r\nk=old\r\n");
  EXPECT_EQ(Get(file_), "[A]\r\nk=new\r\n\r\n");
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left
}

TEST_F(IniFileTest, NewFileGetsTheUsualPermissions) {
  mode_t old = ::umask(022);
  {
    IniFile ini(file_);
    ini.WriteString("A", "k", "v");
  }
  ::umask(old);
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(IniFileTest, FailedRewriteLeavesNothingBehind) {
  // The name is taken by a folder: the rename fails, the temporary file goes.
  fs::create_directory(file_);
  IniFile ini(file_);
  ini.WriteString("A", "k", "v");
  EXPECT_FALSE(ini.UpdateFile());
  EXPECT_TRUE(ini.Changed());
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_EQ(FilesInDir(), 1u);
  // The folder appears after the file was opened as missing: the rename
  // fails and the temporary file goes.
  fs::path late = dir_ / "late.ini";
  IniFile racing(late);
  racing.WriteString("A", "k", "v");
  fs::create_directory(late);
  EXPECT_FALSE(racing.UpdateFile());
  EXPECT_EQ(FilesInDir(), 2u);
  // A folder that does not exist.
  IniFile lost(dir_ / "no" / "such.ini");
  lost.WriteString("A", "k", "v");
  EXPECT_FALSE(lost.UpdateFile());
}

TEST_F(IniFileTest, ALinkStaysALink) {
  fs::path real = dir_ / "real.ini";
  Put(real, "[A]\r\nk=1\r\n");
  fs::create_symlink(real, file_);
  {
    IniFile ini(file_);
    ini.WriteString("A", "k", "2");
  }
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(Get(real), "[A]\r\nk=2\r\n\r\n");
}

}  // namespace
}  // namespace kx::io
