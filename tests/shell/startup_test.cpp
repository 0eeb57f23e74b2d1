#include "shell/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "text/cp932.h"

namespace kx::shell {
namespace {
namespace fs = std::filesystem;
using Mode = StartupOptions::Mode;

TEST(StartupCommandLine, Modes) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    int repeat;
    bool autoPlay, autoExit, start, edit;
  } cases[] = {
      {{}, Mode::None, 0, false, false, false, false},
      {{"a.ksx"}, Mode::Open, 0, false, false, false, false},
      {{"-e", "a.ksx"}, Mode::Edit, 0, false, false, false, true},
      {{"-s", "a.ksx"}, Mode::Start, 0, false, false, true, false},
      {{"-t", "a.ksx"}, Mode::AutoRun, 0, true, true, false, false},
      {{"-r5", "a.ksx"}, Mode::Repeat, 5, false, false, false, false},
      {{"-rx", "a.ksx"}, Mode::Repeat, 1, false, false, false, false},
      {{"-r", "a.ksx"}, Mode::Repeat, 1, false, false, false, false},
      // Numbers below 1 are kept (the file's count then stays); past the
      // int range a text is no number.
      {{"-r0", "a.ksx"}, Mode::Repeat, 0, false, false, false, false},
      {{"-r-3", "a.ksx"}, Mode::Repeat, -3, false, false, false, false},
      {{"-r99999999999", "a.ksx"}, Mode::Repeat, 1, false, false, false, false},
  };
  for (const auto& c : cases) {
    StartupOptions o = ParseCommandLine(c.args);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(o.mode, c.mode);
    EXPECT_EQ(o.repeat, c.repeat);
    EXPECT_EQ(o.autoPlay, c.autoPlay);
    EXPECT_EQ(o.autoExit, c.autoExit);
    EXPECT_EQ(o.startRequested, c.start);
    EXPECT_EQ(o.editMode, c.edit);
    if (c.mode != Mode::None) {
      EXPECT_TRUE(o.file.is_absolute());
      EXPECT_EQ(o.file.filename(), "a.ksx");
    }
  }
  StartupOptions v = ParseCommandLine({"-vvars.txt", "sub/../a.ksx"});
  EXPECT_EQ(v.mode, Mode::VarsFile);
  EXPECT_EQ(v.varsFile, "vars.txt");
  EXPECT_EQ(v.file, fs::current_path() / "a.ksx");
  StartupOptions m = ParseCommandLine({"-m/tmp/job.ini"});
  EXPECT_EQ(m.mode, Mode::Job);
  EXPECT_EQ(m.jobFile, "/tmp/job.ini");
}

// The long form follows the folders on disk: ".." after a symbolic link is
// the parent of the link's target.
TEST(StartupCommandLine, PathsFollowTheFoldersOnDisk) {
  const fs::path dir = fs::temp_directory_path() / ("kx_longpath_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "other" / "sub");
  std::ofstream(dir / "other" / "x.ksx") << "x";
  fs::create_directory_symlink(dir / "other" / "sub", dir / "link");
  const fs::path real = fs::canonical(dir);
  EXPECT_EQ(LongPathForm(dir / "link" / ".." / "x.ksx"), real / "other" / "x.ksx");
  EXPECT_EQ(LongPathForm(dir / "other" / "." / "sub" / ".." / "x.ksx"), real / "other" / "x.ksx");
  EXPECT_EQ(LongPathForm(dir / "new" / ".." / "y.ksx"), real / "y.ksx");  // a folder that is not there
  fs::remove_all(dir);
}

TEST(StartupCommandLine, DollarArgumentsDefineVariables) {
  StartupOptions o = ParseCommandLine({"$名前$", "値", "-s", "a.ksx", "$x$", "1", "$last$"});
  ASSERT_EQ(o.vars.size(), 2u);
  EXPECT_EQ(o.vars[0].first, KS("$名前$"));
  EXPECT_EQ(o.vars[0].second, KS("値"));
  EXPECT_EQ(o.vars[1].first, "$x$");
  EXPECT_EQ(o.vars[1].second, "1");
  EXPECT_EQ(o.mode, Mode::Start);  // the pairs are taken out before the mode
  EXPECT_EQ(o.file.filename(), "a.ksx");
}

TEST(StartupJobFile, ReadsFileCountFlagsAndVariables) {
  fs::path dir = fs::temp_directory_path() / "kx_shell_job";
  fs::create_directories(dir);
  fs::path ini = dir / "job.ini";
  {
    std::ofstream f(ini, std::ios::binary);
    f << "[File]\r\nname=work.ksx\r\n[Repeat]\r\nvalue=4\r\n[Var]\r\nname1=$a$\r\nvalue1=" << KS("あ")
      << "\r\nname2=$b$\r\nvalue2=2\r\nname4=$skipped$\r\nvalue4=4\r\n";
  }
  StartupOptions o;
  ASSERT_TRUE(ReadJobFile(ini, o));
  EXPECT_EQ(o.file, dir / "work.ksx");
  EXPECT_EQ(o.repeat, 4);
  EXPECT_TRUE(o.autoPlay);  // no "Internal": both on
  EXPECT_TRUE(o.autoExit);
  ASSERT_EQ(o.vars.size(), 2u);
  EXPECT_EQ(o.vars[0].second, KS("あ"));

  {
    std::ofstream f(ini, std::ios::binary);
    f << "[File]\r\nname=/abs/x.ksx\r\n[Repeat]\r\nvalue=0\r\n[Internal]\r\nAutoPlay=0\r\nAutoExit=1\r\n";
  }
  StartupOptions p;
  ASSERT_TRUE(ReadJobFile(ini, p));
  EXPECT_EQ(p.file, "/abs/x.ksx");
  EXPECT_EQ(p.repeat, 0);
  EXPECT_FALSE(p.autoPlay);
  EXPECT_TRUE(p.autoExit);
  StartupOptions q;
  EXPECT_FALSE(ReadJobFile(dir / "missing.ini", q));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kx::shell
