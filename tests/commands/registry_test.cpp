// The registry store file and the "Reg   " step.
#include <gtest/gtest.h>
#include <iconv.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "commands/data/registry_command.h"
#include "platform/linux/registry_file.h"
#include "player/variables.h"
#include "text/cp932.h"

namespace kx::data {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using platform::RegValue;
using platform::linux_os::RegistryFile;

// Turns a UTF-8 literal into the CP932 bytes that values are stored and read back as, so expected
// strings compare in the same encoding as RegistryFile results.
std::string C(const std::string& utf8) {
  return text::ToCp932(utf8);
}

// Reads the whole file in binary, so BOM bytes and CR LF pairs are compared as they are; a file
// that cannot be opened gives an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Creates no folders, unlike a step that makes its target; tests that Put into file_ first create
// its parent themselves.
void Put(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Builds the UTF-16LE bytes of an export with a leading FF FE mark. The buffer of four bytes per
// input byte plus eight always fits, since UTF-16 needs at most two bytes per UTF-8 byte. Example:
// "A" gets a 12-byte buffer, iconv writes 41 00 and leaves 10, the resize keeps 2, and the result
// is FF FE 41 00.
std::string ToUtf16LeWithBom(const std::string& utf8) {
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  std::string out(utf8.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = out.data();
  size_t outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return "\xFF\xFE" + out;
}

// GetText always succeeds with the last SetText, so a step whose destination is !CLIP! can be
// checked through `text`.
struct FakeClipboard : platform::Clipboard {
  std::string text;
  bool GetText(std::string& t) override {
    t = text;
    return true;
  }
  void SetText(const std::string& t) override { text = t; }
};

// Each test gets its own temporary folder with two random numbers in its name. SetUp does not
// create the folder of file_, so tests that only write through RegistryFile show that the store
// makes it.
class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("kx-reg-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    file_ = dir_ / "kestrix" / "registry.reg";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_, file_;
};

// What another system's export tool writes: UTF-16LE with a byte-order mark,
// CR LF, comments and long hex data continued over lines.
const char kExport[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; exported elsewhere\r\n"
    "[HKEY_CURRENT_USER\\Software\\Vendor\\App]\r\n"
    "@=\"default text\"\r\n"
    "\"Str\"=\"C:\\\\Program Files\\\\App \\\"quoted\\\"\"\r\n"
    "\"Jp\"=\"日本語ソ\"\r\n"
    "\"Exp\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,78,00,00,00\r\n"
    "\"Num\"=dword:ffffffff\r\n"
    "\"Bin\"=hex:01,ab\r\n"
    "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
    "  16,17,18,19\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Q\"=hex(b):2a,00,00,00,00,00,00,00\r\n"
    "\"None\"=hex(0):\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
    "\"x\"=dword:0000002A\r\n";

// Reads a UTF-16 export, checks every value type and name lookup, then checks the first rewrite,
// its backup and a reload.
TEST_F(RegistryStore, ImportsAnExportWithEveryValueType) {
  fs::create_directories(file_.parent_path());
  const std::string exported = ToUtf16LeWithBom(kExport);
  Put(file_, exported);
  RegistryFile reg(file_);
  // The key differs in case from the export's header, and names such as "STR" below differ too, so
  // lookups must fold case.
  const std::string key = "software\\VENDOR\\app";  // names ignore case
  auto read = [&](const std::string& name) { return reg.ReadValue(RegRoot::CurrentUser, key, name); };

  // Leading and trailing backslashes in a key path still name the same key.
  ASSERT_TRUE(reg.KeyExists(RegRoot::CurrentUser, "\\Software\\Vendor\\App\\"));
  EXPECT_EQ(reg.SkippedLines(), 0);
  EXPECT_EQ(read(""), RegValue::String("default text"));
  EXPECT_EQ(read("STR"), RegValue::String("C:\\Program Files\\App \"quoted\""));
  EXPECT_EQ(read("Jp"), RegValue::String(C("日本語ソ")));
  EXPECT_EQ(read("Exp"), RegValue::String("%TEMP%\\x", platform::kRegExpandSz));
  EXPECT_EQ(read("Num"), RegValue::Dword(0xFFFFFFFF));
  EXPECT_EQ(read("Bin"), RegValue::Bytes("\x01\xab"));
  std::string longBytes;
  // The Long value ends its first line with a backslash: 22 bytes (00 to 15) there plus 4 (16 to
  // 19) on the continuation make 26 bytes.
  for (int i = 0; i < 26; ++i) longBytes.push_back(static_cast<char>(i));
  EXPECT_EQ(read("Long"), RegValue::Bytes(longBytes));
  // hex(7) holds UTF-16 text "a", 0, "b", 0, 0 in ten bytes; it reads back as the four narrow
  // bytes "a\0b\0", without the final terminator.
  EXPECT_EQ(read("Multi"), RegValue::Bytes(std::string("a\0b\0", 4), platform::kRegMultiSz));
  EXPECT_EQ(read("Q"), RegValue::Bytes(std::string("\x2a\0\0\0\0\0\0\0", 8), platform::kRegQword));
  EXPECT_EQ(read("None"), RegValue::Bytes("", platform::kRegNone));
  EXPECT_EQ(reg.ReadValue(RegRoot::LocalMachine, "Software\\Other", "x"), RegValue::Dword(42));
  // Names come back in file order, not sorted, with the default value as an empty name.
  EXPECT_EQ(reg.ValueNames(RegRoot::CurrentUser, key),
            (std::vector<std::string>{"", "Str", "Jp", "Exp", "Num", "Bin", "Long", "Multi", "Q", "None"}));

  // The first change rewrites the file as UTF-8 and keeps the export aside.
  ASSERT_TRUE(reg.WriteValue(RegRoot::CurrentUser, key, "Added", RegValue::String("new")));
  // The backup path is the store path with ".bak" added, and it holds the export's bytes
  // unchanged.
  fs::path backup = file_;
  backup += ".bak";
  EXPECT_EQ(Slurp(backup), exported);
  const std::string text = Slurp(file_);
  // The rewrite has LF line ends and no byte-order mark, because the header must be at offset 0.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  for (const char* line :
       {"[HKEY_CURRENT_USER\\Software\\Vendor\\App]\n", "@=\"default text\"\n",
        "\"Str\"=\"C:\\\\Program Files\\\\App \\\"quoted\\\"\"\n", "\"Jp\"=\"日本語ソ\"\n", "\"Num\"=dword:ffffffff\n",
        "\"Bin\"=hex:01,ab\n", "\"Exp\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,78,00,00,00\n",
        "\"Q\"=hex(b):2a,00,00,00,00,00,00,00\n", "\"None\"=hex(0):\n", "\"Added\"=\"new\"\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  // Read back by a new store: every value is the same.
  RegistryFile again(file_);
  // Each value read by a second store from the rewritten file must equal what the first store read
  // from the export.
  for (const std::string& name : reg.ValueNames(RegRoot::CurrentUser, key))
    EXPECT_EQ(again.ReadValue(RegRoot::CurrentUser, key, name), read(name)) << name;
  EXPECT_EQ(again.SkippedLines(), 0);
  // A second rewrite writes the same text and no new backup.
  Put(backup, "gone");
  // The value written is the same as before, so an equal file shows the rewrite output depends
  // only on the tree.
  ASSERT_TRUE(again.WriteValue(RegRoot::CurrentUser, key, "Added", RegValue::String("new")));
  EXPECT_EQ(Slurp(file_), text);
  EXPECT_EQ(Slurp(backup), "gone");
}

// Covers every type, an unknown type number (0x20) and a string with CR LF. The inner block ends
// the first store before a second one reads the file.
TEST_F(RegistryStore, WritesReadBackAndKeysAreManaged) {
  const std::vector<std::pair<std::string, RegValue>> values = {
      {"", RegValue::String("default")},
      {"s", RegValue::String(C("日本語 \"x\" \\ y"))},
      {"lines", RegValue::String("a\r\nb")},  // control characters: kept as hex(1)
      {"e", RegValue::String("%HOME%/x", platform::kRegExpandSz)},
      {"d", RegValue::Dword(7)},
      {"b", RegValue::Bytes(std::string(100, '\xfe'))},
      {"m", RegValue::Bytes(std::string("one\0two\0", 8), platform::kRegMultiSz)},
      {"q", RegValue::Bytes(std::string(8, '\x01'), platform::kRegQword)},
      {"odd", RegValue::Bytes("xyz", 0x20)},
  };
  {
    RegistryFile reg(file_);
    EXPECT_FALSE(reg.KeyExists(RegRoot::Users, "A"));
    // Writing into A\B makes both A and A\B, since Users starts empty.
    for (const auto& [name, v] : values) ASSERT_TRUE(reg.WriteValue(RegRoot::Users, "A\\B", name, v)) << name;
    ASSERT_TRUE(reg.CreateKey(RegRoot::Users, "A\\Empty"));
    ASSERT_TRUE(reg.CreateKey(RegRoot::ClassesRoot, "x"));
    // An empty key path is the root itself, so a value can sit directly on CurrentConfig.
    ASSERT_TRUE(reg.WriteValue(RegRoot::CurrentConfig, "", "top", RegValue::Dword(1)));
  }
  RegistryFile reg(file_);
  EXPECT_EQ(reg.SkippedLines(), 0);
  for (const auto& [name, v] : values) EXPECT_EQ(reg.ReadValue(RegRoot::Users, "a\\b", name), v) << name;
  EXPECT_EQ(reg.SubKeys(RegRoot::Users, "A"), (std::vector<std::string>{"B", "Empty"}));
  EXPECT_TRUE(reg.KeyExists(RegRoot::ClassesRoot, "X"));
  EXPECT_EQ(reg.ReadValue(RegRoot::CurrentConfig, "", "top"), RegValue::Dword(1));
  // The two finds are equal only if the first "lines"= entry is the hex(1) form; a quoted string
  // entry would make the first find npos and the second a position.
  EXPECT_EQ(Slurp(file_).find("\"lines\"=hex(1):"), Slurp(file_).find("\"lines\"="));

  // The value name "D" differs in case from the stored "d" and still deletes it; a second delete
  // then returns false.
  ASSERT_TRUE(reg.DeleteValue(RegRoot::Users, "A\\B", "D"));
  EXPECT_FALSE(reg.ReadValue(RegRoot::Users, "A\\B", "d"));
  EXPECT_FALSE(reg.DeleteValue(RegRoot::Users, "A\\B", "d"));
  // Deleting "a" takes A and all its subkeys with it.
  ASSERT_TRUE(reg.DeleteKey(RegRoot::Users, "a"));
  EXPECT_FALSE(reg.KeyExists(RegRoot::Users, "A\\B"));
  EXPECT_FALSE(reg.DeleteKey(RegRoot::Users, ""));  // a root stays
  EXPECT_FALSE(RegistryFile(file_).KeyExists(RegRoot::Users, "A"));
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);
}

// Every bad line is counted and skipped while the rest of the file still loads.
TEST_F(RegistryStore, MalformedLinesAreSkipped) {
  fs::create_directories(file_.parent_path());
  Put(file_,
      "not a header\n"
      "\"early\"=\"no key yet\"\n"
      "[HKEY_CURRENT_USER\\Good]\n"
      "\"a\"=\"1\"\n"
      "\"b\"=\"unterminated\n"
      "\"c\"=dword:123456789\n"
      "\"d\"=dword:zz\n"
      "\"e\"=hex:1,2,zz\n"
      "\"f\"=hex(zz):00\n"
      "\"g\"=hex(2\n"
      "\"h\"=\n"
      "noequals\n"
      "\"i\"=\"ok\" trailing\n"
      "[HKEY_NOWHERE\\X]\n"
      "\"j\"=\"lost\"\n"
      "[HKEY_CURRENT_USER\\Unclosed\n"
      "@=\"lost too\"\n"
      "[HKCU\\Good]\n"
      "\"l\"=hex:\n"
      "\"m\"=dword:2a\n"
      "\"n\"=hex:01,\\\n"
      "[HKEY_CURRENT_USER\\Gone]\n"
      "[-HKEY_CURRENT_USER\\Gone]\n");
  RegistryFile reg(file_);
  // "j" and "@" are lost because their headers name no known root or are unclosed, so values are
  // dropped until the next good header. "[HKCU\Good]" adds l, m and n to the same key. n keeps its
  // one byte although its continuation line is a header.
  EXPECT_EQ(reg.ValueNames(RegRoot::CurrentUser, "Good"), (std::vector<std::string>{"a", "l", "m", "n"}));
  EXPECT_EQ(reg.ReadValue(RegRoot::CurrentUser, "Good", "a"), RegValue::String("1"));
  EXPECT_EQ(reg.ReadValue(RegRoot::CurrentUser, "Good", "l"), RegValue::Bytes(""));
  EXPECT_EQ(reg.ReadValue(RegRoot::CurrentUser, "Good", "m"), RegValue::Dword(42));
  EXPECT_FALSE(reg.KeyExists(RegRoot::CurrentUser, "Gone"));
  // 15 matches the lines that leave no trace: the first two, b to i (nine lines), the HKEY_NOWHERE
  // header and j, and the unclosed header and its value.
  EXPECT_EQ(reg.SkippedLines(), 15);

  // Random damage never crashes the reader.
  std::mt19937 rng(3);
  // The fixed seed makes any crash reproducible. Each round damages a fresh copy of the malformed
  // text followed by the full export.
  const std::string good = Slurp(file_) + kExport;
  for (int round = 0; round < 300; ++round) {
    std::string bad = good;
    // Eight random bytes are overwritten, then the text is cut to a random length shorter than it
    // was.
    for (int k = 0; k < 8; ++k) bad[rng() % bad.size()] = static_cast<char>(rng() % 256);
    bad.resize(rng() % bad.size());
    // Odd rounds add an FF FE mark, so the UTF-16 reader also sees damaged text, often of odd byte
    // length.
    if (round % 2) bad = "\xFF\xFE" + bad;  // also as UTF-16 with odd lengths
    Put(file_, bad);
    RegistryFile r(file_);
    // The results are ignored; the round passes once loading and reading return.
    r.SkippedLines();
    r.ReadValue(RegRoot::CurrentUser, "Good", "a");
  }
}

// Keys in any order and case, repeated, deleted and made again: the tree
// read is the one the lines build in turn, its subkeys in name order
// (ignoring case), and the rewrite writes it in that order.
TEST_F(RegistryStore, RepeatedAndDeletedKeysAndValuesMergeInOrder) {
  // Keys appear in mixed case, are repeated, deleted and made again, and must merge into one tree.
  fs::create_directories(file_.parent_path());
  Put(file_,
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\S\\b]\n"
      "\"x\"=\"1\"\n"
      "\"Y\"=\"2\"\n"
      "[HKEY_CURRENT_USER\\S\\C]\n"
      "[HKEY_CURRENT_USER\\s\\A\\deep]\n"
      "@=dword:00000001\n"
      "[hkcu\\S\\B]\n"
      "\"X\"=\"one\"\n"  // the value keeps its place and first name
      "\"y\"=-\n"
      "\"z\"=\"3\"\n"
      "\"Y\"=\"back\"\n"  // made again: after the others
      "[-HKEY_CURRENT_USER\\S\\a]\n"
      "[HKEY_CURRENT_USER\\S\\a\\New]\n"
      "[HKEY_CURRENT_USER\\S\\_u]\n");
  RegistryFile reg(file_);
  // Sorting folds to lower case: '_' (0x5F) comes before 'a' (0x61). Folding to upper case would
  // put "A" (0x41) before "_u".
  EXPECT_EQ(reg.SubKeys(RegRoot::CurrentUser, "S"), (std::vector<std::string>{"_u", "a", "b", "C"}));
  // "X"="one" replaces x in its place under the first spelling. Deleting y and then writing "Y"
  // adds a new entry at the end.
  EXPECT_EQ(reg.ValueNames(RegRoot::CurrentUser, "S\\B"), (std::vector<std::string>{"x", "z", "Y"}));
  EXPECT_EQ(reg.ReadValue(RegRoot::CurrentUser, "S\\B", "X"), RegValue::String("one"));
  // [-...\S\a] removes a with its deep subkey. The next header makes a again with only New under
  // it.
  EXPECT_FALSE(reg.KeyExists(RegRoot::CurrentUser, "S\\A\\deep"));
  EXPECT_EQ(reg.SkippedLines(), 0);
  ASSERT_TRUE(reg.WriteValue(RegRoot::CurrentUser, "S\\c", "w", RegValue::Dword(5)));
  // The rewrite writes every key, including S and keys with no values, as a header after a blank
  // line, depth first in the sorted order.
  EXPECT_EQ(Slurp(file_),
            "Windows Registry Editor Version 5.00\n"
            "\n[HKEY_CURRENT_USER\\S]\n"
            "\n[HKEY_CURRENT_USER\\S\\_u]\n"
            "\n[HKEY_CURRENT_USER\\S\\a]\n"
            "\n[HKEY_CURRENT_USER\\S\\a\\New]\n"
            "\n[HKEY_CURRENT_USER\\S\\b]\n\"x\"=\"one\"\n\"z\"=\"3\"\n\"Y\"=\"back\"\n"
            "\n[HKEY_CURRENT_USER\\S\\C]\n\"w\"=dword:00000005\n");
}

TEST_F(RegistryStore, ChangesOnDiskAreSeenAndUnreadableFilesKept) {
  RegistryFile reg(file_);
  ASSERT_TRUE(reg.WriteValue(RegRoot::CurrentUser, "K", "v", RegValue::String("1")));
  // The file is changed on disk after the store wrote it, and the store's next read returns the
  // edited value, not the one it wrote.
  Put(file_, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"edited by hand\"\n");
  EXPECT_EQ(reg.ReadValue(RegRoot::CurrentUser, "K", "v"), RegValue::String("edited by hand"));

  // A store path that cannot be read as a file is never replaced.
  const fs::path blocked = dir_ / "blocked.reg";
  // The store path is a folder. Reads find nothing and writes fail, so the folder and its contents
  // survive.
  fs::create_directories(blocked / "inside");
  RegistryFile bad(blocked);
  EXPECT_FALSE(bad.KeyExists(RegRoot::CurrentUser, "K"));
  EXPECT_FALSE(bad.WriteValue(RegRoot::CurrentUser, "K", "v", RegValue::String("x")));
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
}

TEST_F(RegistryStore, UpdatesAreWrittenOnceAtTheEnd) {
  {
    RegistryFile reg(file_);
    ASSERT_TRUE(reg.WriteValue(RegRoot::CurrentUser, "K", "first", RegValue::Dword(0)));
    const std::string before = Slurp(file_);
    // Updates nest: after two Begins, only the second EndUpdate writes the file.
    reg.BeginUpdate();
    reg.BeginUpdate();
    // i % 5 spreads the 50 values over S0 to S4: i = 6 goes to K\S1 as v6, and i = 50 goes to K\S0
    // as v50.
    for (int i = 1; i <= 50; ++i)
      ASSERT_TRUE(reg.WriteValue(RegRoot::CurrentUser, "K\\S" + std::to_string(i % 5), "v" + std::to_string(i),
                                 RegValue::Dword(static_cast<uint32_t>(i))));
    EXPECT_TRUE(reg.EndUpdate());
    EXPECT_EQ(Slurp(file_), before);  // still inside the outer update
    // Inside an update, reads see changes that are not yet on disk.
    EXPECT_EQ(reg.ReadValue(RegRoot::CurrentUser, "K\\S1", "v6"), RegValue::Dword(6));
    EXPECT_TRUE(reg.EndUpdate());
    // A new store reads the file, which proves the outer EndUpdate wrote it.
    EXPECT_EQ(RegistryFile(file_).ReadValue(RegRoot::CurrentUser, "K\\S0", "v50"), RegValue::Dword(50));
    // An update left open is written when the store goes away.
    reg.BeginUpdate();
    // The key is deleted inside an update that is never ended. The checks after the block show the
    // store's destructor wrote it.
    ASSERT_TRUE(reg.DeleteKey(RegRoot::CurrentUser, "K\\S0"));
  }
  EXPECT_FALSE(RegistryFile(file_).KeyExists(RegRoot::CurrentUser, "K\\S0"));
  EXPECT_TRUE(RegistryFile(file_).KeyExists(RegRoot::CurrentUser, "K\\S1"));
}

// Keys deeper than 512 levels or with paths over 32 KiB are skipped when read
// and refused when made; a key 20,000 levels deep is read quickly, not in
// time and memory growing with the square of the depth.
TEST_F(RegistryStore, KeyDepthAndPathLengthAreBounded) {
  // levels(n) repeats "\k" n times, and substr(1) drops the leading backslash, so atCap is exactly
  // 512 levels and pastCap 513.
  auto levels = [](size_t n) {
    std::string path;
    for (size_t i = 0; i < n; ++i) path += "\\k";
    return path;
  };
  const std::string atCap = levels(512).substr(1);
  const std::string pastCap = levels(513).substr(1);
  std::string text = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Before]\n\"v\"=\"1\"\n";
  text += "[HKEY_CURRENT_USER" + levels(20000) + "]\n\"v\"=\"x\"\n";
  text += "[HKCU\\" + pastCap + "]\n\"v\"=\"past\"\n";
  text += "[HKCU\\" + std::string(33000, 'y') + "]\n";  // one level, too long a path
  text += "[HKCU\\" + atCap + "]\n\"v\"=\"at cap\"\n";
  text += "[HKEY_CURRENT_USER\\After]\n\"v\"=\"2\"\n";
  fs::create_directories(file_.parent_path());
  Put(file_, text);

  const auto start = std::chrono::steady_clock::now();
  RegistryFile reg(file_);
  EXPECT_EQ(reg.ReadValue(RegRoot::CurrentUser, "Before", "v"), RegValue::String("1"));
  EXPECT_EQ(reg.ReadValue(RegRoot::CurrentUser, "After", "v"), RegValue::String("2"));
  EXPECT_EQ(reg.ReadValue(RegRoot::CurrentUser, atCap, "v"), RegValue::String("at cap"));
  EXPECT_FALSE(reg.KeyExists(RegRoot::CurrentUser, pastCap));
  // The root's subkey "k" comes from the atCap key. The deeper keys that share its prefix add
  // nothing because they are skipped whole.
  EXPECT_EQ(reg.SubKeys(RegRoot::CurrentUser, ""), (std::vector<std::string>{"After", "Before", "k"}));
  // 5 skipped lines: the 20,000-level header and its value, the pastCap header and its value, and
  // the 33,000-character header.
  EXPECT_EQ(reg.SkippedLines(), 5);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  // Refused writes leave the file as it was.
  const std::string before = Slurp(file_);
  EXPECT_FALSE(reg.WriteValue(RegRoot::CurrentUser, pastCap, "v", RegValue::String("no")));
  EXPECT_FALSE(reg.CreateKey(RegRoot::CurrentUser, pastCap));
  // Only two levels deep, but the path exceeds 32 KiB, so it is refused.
  EXPECT_FALSE(reg.CreateKey(RegRoot::CurrentUser, "Before\\" + std::string(33000, 'y')));
  EXPECT_FALSE(reg.KeyExists(RegRoot::CurrentUser, pastCap));
  EXPECT_EQ(Slurp(file_), before);

  // A key at the limit is written and read back.
  ASSERT_TRUE(reg.WriteValue(RegRoot::CurrentUser, atCap, "w", RegValue::Dword(7)));
  RegistryFile again(file_);
  EXPECT_EQ(again.ReadValue(RegRoot::CurrentUser, atCap, "w"), RegValue::Dword(7));
  EXPECT_EQ(again.SkippedLines(), 0);
}

TEST(RegistryDefaultFile, FollowsXdgConfigHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = oldXdg ? oldXdg : "";
  // An absolute XDG_CONFIG_HOME is used directly, with kestrix/registry.reg appended.
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(platform::linux_os::DefaultRegistryFile(), fs::path("/cfg/kestrix/registry.reg"));
  setenv("XDG_CONFIG_HOME", "relative", 1);  // only absolute paths count
  // With a relative value the default falls back to HOME/.config; this is checked only when HOME
  // is set and not empty.
  if (const char* home = std::getenv("HOME"); home && *home) {
    EXPECT_EQ(platform::linux_os::DefaultRegistryFile(), fs::path(home) / ".config" / "kestrix" / "registry.reg");
  }
  // The variable is restored or unset so later tests see the environment unchanged.
  if (oldXdg)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RegistryStore, RegStepTypeRules) {
  fs::create_directories(file_.parent_path());
  Put(file_,
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\Software\\T]\n"
      "@=\"dflt\"\n"
      "\"s\"=\"cu\"\n"
      "\"empty\"=\"\"\n"
      "\"bin\"=hex:01,ab\n"
      "\"neg\"=dword:ffffffff\n"
      "\"num\"=dword:0000002a\n"
      "\"exp\"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00\n"
      "\"multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
      "[HKEY_LOCAL_MACHINE\\Software\\T]\n"
      "\"s\"=\"lm\"\n");
  RegistryFile reg(file_);
  FakeClipboard clip;
  player::Variables vars(&clip);
  RegistryCommand step(&reg, vars, &clip);
  // Resets $v$ to "old" before each run, so a step that writes nothing shows "old". $v$ is the
  // only variable ever set, so it is the front of the list.
  auto result = [&](const std::string& param) {
    vars.SetVariable("$v$", "old");
    step.Run(param);
    return vars.List().front().value;
  };
  struct Case {
    std::string param;
    std::string text;
  } cases[] = {
      {"HKEY_CURRENT_USER,Software\\T,bin,def,$v$", "01 AB "},
      {"HKEY_CURRENT_USER,Software\\T,neg,def,$v$", "-1"},
      {"HKEY_CURRENT_USER,Software\\T,num,def,$v$", "42"},
      {"HKEY_CURRENT_USER,Software\\T,exp,def,$v$", "%TMP%"},
      {"HKEY_CURRENT_USER,Software\\T,multi,def,$v$", "a"},
      {"HKEY_CURRENT_USER,Software\\T,,def,$v$", "dflt"},
      {"HKEY_CURRENT_USER,Software\\T,empty,def,$v$", "def"},
      {"HKEY_CURRENT_USER,Software\\T,missing,def,$v$", "def"},
      {"HKEY_CURRENT_USER,Software\\Missing,s,def,$v$", "def"},
      {"HKEY_CURRENT_USER,Software\\Missing,s,,$v$", ""},
      {"HKEY_LOCAL_MACHINE,Software\\T,s,def,$v$", "lm"},
      {"hkey_local_machine,Software\\T,s,def,$v$", "cu"},  // case matters: any other text is HKEY_CURRENT_USER
      {"HKEY_USERS,Software\\T,s,d!COMMA!e,$v$", "d,e"},
      {"HKEY_CURRENT_USER,Software\\T,s,def", "old"},  // too few fields
  };
  // Binary values become upper-case hex pairs, each followed by a space. Dword ffffffff reads as
  // signed -1, an expandable string comes back unexpanded, and a multi-string gives its first
  // string. An empty string counts as missing and gives the default. Root names match only in
  // exact case, and HKEY_USERS lacks the key, so its default shows !COMMA! turned into a comma.
  for (const Case& c : cases) EXPECT_EQ(result(c.param), c.text) << c.param;

  // The !CLIP! destination puts the result on the clipboard instead of a variable.
  step.Run("HKEY_LOCAL_MACHINE,Software\\T,s,def,!CLIP!");
  EXPECT_EQ(clip.text, "lm");

  // With no store, the step writes the default into the destination.
  RegistryCommand none(nullptr, vars, &clip);
  none.Run("HKEY_CURRENT_USER,Software\\T,s,def,$v$");
  EXPECT_EQ(vars.List().front().value, "def");
}

}  // namespace
}  // namespace kx::data
