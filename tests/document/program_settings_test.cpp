/*
 * Tests for the program settings: DefaultSettings builds the starting values from a base and a
 * home folder, ReadSettings overlays whatever a RegistryFile and an ini file hold, and
 * WriteSettings stores them back, adding a DirExe entry to the ini. The history helpers
 * AddToHistory and HistoryCaption are tested on their own, without files. Each fixture test gets a
 * fresh temporary folder for its registry and ini files.
 */
#include "document/program_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "io/ini_file.h"
#include "platform/linux/registry_file.h"
#include "text/cp932.h"

namespace kx::document {
namespace {
namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart, and removing the folder first clears
    // leftovers from an earlier run that did not reach TearDown.
    dir_ = fs::temp_directory_path() / ("kx_settings_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SettingsTest, DefaultsWithoutRegistryValuesOrIniFile) {
  platform::linux_os::RegistryFile reg(dir_ / "registry.reg");
  ProgramSettings s = DefaultSettings(dir_ / "base", dir_ / "home");
  // Neither the registry file nor the ini exists yet, so every field keeps its default, and both
  // folders end in a slash.
  ReadSettings(&reg, dir_ / "Kestrix.ini", s);
  EXPECT_FALSE(s.hasPosition);
  EXPECT_FALSE(s.hasSize);
  EXPECT_EQ(s.width, 391);
  EXPECT_EQ(s.height, 302);
  EXPECT_TRUE(s.operaMode);
  EXPECT_FALSE(s.singleInstance);
  EXPECT_EQ(s.recentInFileMenu, 3);
  EXPECT_EQ(s.pointerWindowWait, "1");
  EXPECT_TRUE(s.history.empty());
  EXPECT_EQ(s.imageFolder, (dir_ / "base" / "Data").string() + "/");
  EXPECT_EQ(s.macroFolder, (dir_ / "home" / "kestrix").string() + "/");
  EXPECT_EQ(s.resultsFileName, "kxresult.csv");
}

TEST_F(SettingsTest, RoundTripThroughRegistryAndIni) {
  ProgramSettings s = DefaultSettings(dir_ / "base", dir_ / "home");
  s.left = 10;
  s.top = -20;
  s.width = 500;
  s.singleInstance = true;
  s.startFileName = KS("/作業/初期.ksx");
  s.recentInTrayMenu = 7;
  s.shortcuts[64] = "Ctrl+Shift+F5";
  s.history = {KS("/一.ksx"), "/two.ksx"};
  s.macroFolder = KS("/マクロ/");
  s.timeoutAsValue = 1;
  // The length argument keeps the embedded NUL, so this checks that raw binary bytes survive the
  // round trip.
  s.toolbarState = std::string("\0\x01\xff", 3);
  {
    // Scoped so the writing RegistryFile is gone before a second one opens the same path, and the
    // read sees only what the file holds.
    platform::linux_os::RegistryFile reg(dir_ / "registry.reg");
    WriteSettings(&reg, dir_ / "Kestrix.ini", s, dir_ / "prog");
  }
  platform::linux_os::RegistryFile reg(dir_ / "registry.reg");
  // Defaults built from other folders prove the folders read back came from the stored values, not
  // from DefaultSettings.
  ProgramSettings back = DefaultSettings(dir_ / "x", dir_ / "y");
  ReadSettings(&reg, dir_ / "Kestrix.ini", back);
  EXPECT_TRUE(back.hasPosition);
  EXPECT_TRUE(back.hasSize);
  EXPECT_EQ(back.left, 10);
  EXPECT_EQ(back.top, -20);
  EXPECT_EQ(back.width, 500);
  EXPECT_TRUE(back.singleInstance);
  EXPECT_EQ(back.startFileName, s.startFileName);
  EXPECT_EQ(back.recentInTrayMenu, 7);
  EXPECT_EQ(back.shortcuts[64], "Ctrl+Shift+F5");
  EXPECT_EQ(back.history, s.history);
  EXPECT_EQ(back.macroFolder, s.macroFolder);
  EXPECT_EQ(back.imageFolder, s.imageFolder);
  EXPECT_EQ(back.timeoutAsValue, 1);
  EXPECT_EQ(back.toolbarState, s.toolbarState);
  io::IniFile ini(dir_ / "Kestrix.ini");
  // DirExe comes from the fourth argument of WriteSettings, again with a trailing slash.
  EXPECT_EQ(ini.ReadString("Form", "DirExe", ""), (dir_ / "prog").string() + "/");
}

TEST_F(SettingsTest, MissingHistoryEntryReadsAsBug) {
  platform::linux_os::RegistryFile reg(dir_ / "registry.reg");
  const std::string key = "Software\\Dorvane\\Kestrix\\History";
  reg.WriteValue(platform::RegRoot::CurrentUser, key, "Count", platform::RegValue::Dword(2));
  reg.WriteValue(platform::RegRoot::CurrentUser, key, "H0", platform::RegValue::String("/a.ksx"));
  // Count claims two entries but only H0 exists; the missing H1 keeps its place as "BUG" instead
  // of being dropped.
  ProgramSettings s;
  ReadSettings(&reg, dir_ / "none.ini", s);
  EXPECT_EQ(s.history, (std::vector<std::string>{"/a.ksx", "BUG"}));
}

TEST_F(SettingsTest, RecorderSettingsAreTheValuesOfFrmRStop) {
  platform::linux_os::RegistryFile reg(dir_ / "registry.reg");
  ProgramSettings s;
  ReadSettings(&reg, dir_ / "none.ini", s);
  EXPECT_FALSE(s.recorderHasPosition);
  EXPECT_TRUE(s.recorderAutoInterval);
  EXPECT_FALSE(s.recorderFixedInterval);
  EXPECT_TRUE(s.recordAll);
  EXPECT_EQ(s.recorderTipNo, 0);
  EXPECT_FALSE(s.recorderSkipDialog);

  s.recorderHasPosition = true;
  s.recorderLeft = -30;
  s.recorderTop = 700;
  s.recorderFixedSeconds = 12;
  s.recorderAutoInterval = false;
  s.recorderFixedInterval = true;
  s.recordAll = false;
  s.recordKeysOnly = true;
  s.recorderTipNo = 3;
  s.recorderSkipDialog = true;
  s.recorderExtended = true;
  WriteSettings(&reg, dir_ / "Kestrix.ini", s, dir_ / "prog");
  const std::string key = "Software\\Kestrix\\frmRStop";
  // Returns the first byte of a DWORD value, or -1 when the value is missing or of another type;
  // every value checked here is below 256.
  auto dword = [&](const char* name) {
    auto v = reg.ReadValue(platform::RegRoot::CurrentUser, key, name);
    return v && v->type == platform::kRegDword ? static_cast<int>(static_cast<unsigned char>(v->data[0])) : -1;
  };
  EXPECT_EQ(dword("speKankaku"), 12);
  EXPECT_EQ(dword("radKotei"), 1);
  EXPECT_EQ(dword("radAuto"), 0);
  EXPECT_EQ(dword("radKey"), 1);
  EXPECT_EQ(dword("radMouse"), 0);
  EXPECT_EQ(dword("PointStrNo"), 3);
  EXPECT_EQ(dword("chkNoShow"), 1);
  EXPECT_EQ(dword("chkKakutyo"), 1);

  ProgramSettings back;
  ReadSettings(&reg, dir_ / "Kestrix.ini", back);
  EXPECT_TRUE(back.recorderHasPosition);
  EXPECT_EQ(back.recorderLeft, -30);
  EXPECT_EQ(back.recorderTop, 700);
  EXPECT_EQ(back.recorderFixedSeconds, 12);
  EXPECT_FALSE(back.recorderAutoInterval);
  EXPECT_TRUE(back.recorderFixedInterval);
  EXPECT_FALSE(back.recordAll);
  EXPECT_FALSE(back.recordMouseOnly);
  EXPECT_TRUE(back.recordKeysOnly);
  EXPECT_EQ(back.recorderTipNo, 3);
  EXPECT_TRUE(back.recorderSkipDialog);
  EXPECT_TRUE(back.recorderExtended);

  // A tip number or fixed wait out of range reads as the nearest one.
  reg.WriteValue(platform::RegRoot::CurrentUser, key, "PointStrNo", platform::RegValue::Dword(9));
  // Tip number 9 reads as 4, and a wait of 123456 reads as 9999.
  reg.WriteValue(platform::RegRoot::CurrentUser, key, "speKankaku", platform::RegValue::Dword(123456));
  ReadSettings(&reg, dir_ / "Kestrix.ini", back);
  EXPECT_EQ(back.recorderTipNo, 4);
  EXPECT_EQ(back.recorderFixedSeconds, 9999);
}

TEST(History, AddMovesToTheFrontAndKeeps32) {
  std::vector<std::string> h;
  // Forty distinct adds leave only the newest 32, from "39" down to "8".
  for (int i = 0; i < 40; ++i) AddToHistory(h, std::to_string(i));
  EXPECT_EQ(h.size(), 32u);
  EXPECT_EQ(h.front(), "39");
  // "30" is already in the list, so it moves to the front without growing the list, and "39"
  // shifts to index 1.
  AddToHistory(h, "30");
  EXPECT_EQ(h.front(), "30");
  EXPECT_EQ(h.size(), 32u);
  EXPECT_EQ(h[1], "39");
}

TEST(History, CaptionsArePaddedToTheLargestNumber) {
  // The pad width is the digit count of the largest number: with 3 entries that is one digit and
  // there is no pad; with 11 it is two, so "0" gets one leading space and "10" none.
  EXPECT_EQ(HistoryCaption(0, 3, "/a"), "&0 /a");
  EXPECT_EQ(HistoryCaption(0, 11, "/a"), " &0 /a");
  EXPECT_EQ(HistoryCaption(10, 11, "/a"), "&10 /a");
}

}  // namespace
}  // namespace kx::document
