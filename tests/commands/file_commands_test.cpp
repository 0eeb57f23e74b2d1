// The file steps on real temporary folders.
#include "commands/data/file_commands.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "commands/data/registry_command.h"
#include "document/commands.h"
#include "document/step_record.h"
#include "platform/linux/registry_file.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/trace.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/player_kit.h"
#include "player/variables.h"
#include "text/cp932.h"

namespace kx::data {
namespace {

namespace fs = std::filesystem;

std::string C(const std::string& utf8) {
  return text::ToCp932(utf8);
}

struct FakeClipboard : platform::Clipboard {
  std::string text;
  bool GetText(std::string& t) override {
    t = text;
    return true;
  }
  void SetText(const std::string& t) override { text = t; }
};

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void Put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Every entry below `root` as "relative path" (folders end with "/").
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    if (it->is_symlink())
      rel += "@";
    else if (it->is_directory())
      rel += "/";
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

using Names = std::vector<std::string>;

class FileSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("kx-files-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(dir_, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  // The CP932 text of a path below the temporary folder.
  std::string P(const std::string& rel) const { return C((dir_ / rel).string()); }
  void Run(const std::string& tagUtf8, const std::string& param) {
    files_.RunFileStep(*document::CommandOf(C(tagUtf8)), param);
  }
  std::string Var(const std::string& name) {
    for (const auto& e : vars_.List())
      if (e.name == name) return e.value;
    return "<unset>";
  }
  // A source folder: a.txt, .hidden, Sub/b.txt, Sub/Deep/c.txt.
  void MakeSource(const std::string& rel) {
    Put(dir_ / rel / "a.txt", "A");
    Put(dir_ / rel / ".hidden", "H");
    Put(dir_ / rel / "Sub" / "b.txt", "B");
    Put(dir_ / rel / "Sub" / "Deep" / "c.txt", "C");
  }

  fs::path dir_;
  FakeClipboard clip_;
  player::Variables vars_{&clip_};
  FileCommands files_{vars_, &clip_};
};

TEST_F(FileSteps, WriteOverwritesOrAppendsExistingWritableFilesOnly) {
  struct Case {
    std::string param;  // after the path and ","
    std::string before;
    std::string after;
  } cases[] = {
      {"hello", "xyz", "hello"},               // overwrite, no line end added
      {"hello,add", "xyz", "xyzhello"},        // append
      {"hello,ADD", "xyz", "xyzhello"},        // mode compared in lower case
      {"Add", "xyz", "xyzAdd"},                // two fields: mode falls back to the text
      {"a!COMMA!b", "", "a,b"},                // the comma token
      {"", "xyz", ""},                         // empty text truncates
      {C("日本語ソ表"), "", C("日本語ソ表")},  // CP932 bytes as they are
  };
  for (const Case& c : cases) {
    Put(dir_ / "w.txt", c.before);
    Run("Ｆ書込", P("w.txt") + "," + c.param);
    EXPECT_EQ(Slurp(dir_ / "w.txt"), c.after) << c.param;
  }

  Run("Ｆ書込", P("missing.txt") + ",hello");
  EXPECT_FALSE(fs::exists(dir_ / "missing.txt"));

  // Read-only files are left alone, also for a privileged user.
  Put(dir_ / "ro.txt", "keep");
  fs::permissions(dir_ / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
  Run("Ｆ書込", P("ro.txt") + ",new");
  Run("Ｆ書込", P("ro.txt") + ",new,add");
  EXPECT_EQ(Slurp(dir_ / "ro.txt"), "keep");

  // A folder is not a file.
  fs::create_directories(dir_ / "folder");
  Run("Ｆ書込", P("folder") + ",x");
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

// A write that cannot finish (here past the file size limit) leaves an
// overwritten or copied-onto file as it was, and the write step reports it.
TEST_F(FileSteps, AFailedWriteKeepsTheOldFileAndIsReported) {
  const std::string big(64 * 1024, 'x');
  Put(dir_ / "big.txt", big);
  std::vector<std::string> reports;
  files_.failed = [&](document::CommandId, const std::string& reason) { reports.push_back(reason); };
  const struct Case {
    const char* tag;
    std::string param;
    bool keepsOld;  // an append cannot take back what it wrote
    size_t reports;
  } cases[] = {
      {"Ｆ書込", P("t.txt") + "," + big, true, 1},
      {"Ｆ書込", P("t.txt") + "," + big + ",add", false, 1},
      {"Ｆｺﾋﾟｰ", P("big.txt") + "," + P("t.txt"), true, 0},
  };
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
  for (const Case& c : cases) {
    Put(dir_ / "t.txt", "old");
    reports.clear();
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    Run(c.tag, c.param);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    const std::string after = Slurp(dir_ / "t.txt");
    EXPECT_TRUE(c.keepsOld ? after == "old" : after.rfind("old", 0) == 0) << c.tag << ": " << after.size() << " bytes";
    EXPECT_EQ(reports.size(), c.reports) << c.tag;
  }
  ::signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(Tree(dir_), (Names{"big.txt", "t.txt"}));  // no temporary file left
}

// Overwriting a file and copying onto it truncate and write the file
// itself: a second name of it sees the new text.
TEST_F(FileSteps, WriteAndCopyKeepAHardLinkedFile) {
  Put(dir_ / "src.txt", "copied");
  const struct Case {
    const char* tag;
    std::string param;
    std::string after;
  } cases[] = {
      {"Ｆ書込", P("t.txt") + ",written", "written"},
      {"Ｆｺﾋﾟｰ", P("src.txt") + "," + P("t.txt"), "copied"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "twin");
    Put(dir_ / "t.txt", "old");
    fs::create_hard_link(dir_ / "t.txt", dir_ / "twin");
    Run(c.tag, c.param);
    EXPECT_EQ(Slurp(dir_ / "t.txt"), c.after) << c.tag;
    EXPECT_EQ(Slurp(dir_ / "twin"), c.after) << c.tag;
  }
}

TEST_F(FileSteps, ReadAndCountLines) {
  struct Case {
    std::string bytes;
    std::string text;     // "Ｆ読込"
    std::string trimmed;  // with "改行除去"
    std::string lines;    // "Ｆ行数"
  } cases[] = {
      {"", "", "", "0"},
      {"a\r\nb", "a\r\nb\r\n", "a\r\nb", "2"},
      {"a\r\n\r\n", "a\r\n\r\n", "a", "2"},
      {"a\rb\nc\r\n", "a\r\nb\r\nc\r\n", "a\r\nb\r\nc", "3"},
      {"\n\n", "\r\n\r\n", "", "2"},
      {"a\n\rb", "a\r\n\r\nb\r\n", "a\r\n\r\nb", "3"},  // LF then CR: two line ends
  };
  for (const Case& c : cases) {
    Put(dir_ / "r.txt", c.bytes);
    Run("Ｆ読込", P("r.txt") + ",$t$");
    EXPECT_EQ(Var("$t$"), c.text);
    Run("Ｆ読込", P("r.txt") + ",$t$," + C("改行除去"));
    EXPECT_EQ(Var("$t$"), c.trimmed);
    Run("Ｆ行数", P("r.txt") + ",$n$");
    EXPECT_EQ(Var("$n$"), c.lines);
  }

  Put(dir_ / "r.txt", "x\r\ny");
  Run("Ｆ読込", P("r.txt") + ",!CLIP!");
  EXPECT_EQ(clip_.text, "x\r\ny\r\n");
  Run("Ｆ行数", P("r.txt") + ",!CLIP!");
  EXPECT_EQ(clip_.text, "2");

  // A missing file leaves the destination as it was.
  vars_.SetVariable("$t$", "old");
  Run("Ｆ読込", P("none.txt") + ",$t$");
  Run("Ｆ行数", P("none.txt") + ",$t$");
  EXPECT_EQ(Var("$t$"), "old");
}

TEST_F(FileSteps, NewFileAndFolder) {
  Run("Ｆ新規", P("n.txt"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "n.txt"));
  EXPECT_EQ(fs::file_size(dir_ / "n.txt"), 0u);
  Put(dir_ / "n.txt", "keep");
  Run("Ｆ新規", P("n.txt"));
  EXPECT_EQ(Slurp(dir_ / "n.txt"), "keep");
  Run("Ｆ新規", P("n*.txt"));  // a pattern names no new file
  EXPECT_FALSE(fs::exists(dir_ / "n*.txt"));
  // Backslashes are separators.
  fs::create_directories(dir_ / "d");
  Run("Ｆ新規", P("d") + "\\" + C("日本.txt"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "d" / "日本.txt"));

  Run("Ｆ作成", P("f1"));
  EXPECT_TRUE(fs::is_directory(dir_ / "f1"));
  Run("Ｆ作成", P("x/y"));  // one level only
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(FileSteps, CopyFilesAndFolderContents) {
  MakeSource("src");
  // ",d": everything with subfolders, target created.
  Run("Ｆｺﾋﾟｰ", P("src") + "," + P("out_d") + ",d");
  EXPECT_EQ(Tree(dir_ / "out_d"), (Names{".hidden", "Sub/", "Sub/Deep/", "Sub/Deep/c.txt", "Sub/b.txt", "a.txt"}));
  // ",f": files only.
  Run("Ｆｺﾋﾟｰ", P("src") + "," + P("out_f") + ",F");
  EXPECT_EQ(Tree(dir_ / "out_f"), (Names{".hidden", "a.txt"}));
  // Existing files are replaced, folders merged.
  Put(dir_ / "out_d" / "a.txt", "old");
  Put(dir_ / "out_d" / "Sub" / "mine.txt", "M");
  Run("Ｆｺﾋﾟｰ", P("src") + "," + P("out_d") + ",d");
  EXPECT_EQ(Slurp(dir_ / "out_d" / "a.txt"), "A");
  EXPECT_TRUE(fs::exists(dir_ / "out_d" / "Sub" / "mine.txt"));
  // A target whose text contains the source's text: nothing.
  Run("Ｆｺﾋﾟｰ", P("src") + "," + P("src2") + ",d");
  EXPECT_FALSE(fs::exists(dir_ / "src2"));
  // The same folder spelt differently is still never copied into itself.
  Run("Ｆｺﾋﾟｰ", P("src") + "," + C(dir_.string()) + "\\src\\Sub\\in,d");
  EXPECT_EQ(Tree(dir_ / "src" / "Sub" / "in"), (Names{".hidden", "a.txt"}));
  EXPECT_FALSE(fs::exists(dir_ / "src" / "Sub" / "in" / "Sub"));
  fs::remove_all(dir_ / "src" / "Sub" / "in");

  // A file to a new name (missing folders made), into a folder, by pattern.
  Run("Ｆｺﾋﾟｰ", P("src/a.txt") + "," + P("new/dir/a2.txt"));
  EXPECT_EQ(Slurp(dir_ / "new" / "dir" / "a2.txt"), "A");
  // Onto an existing file: its bytes and its source's permissions.
  fs::permissions(dir_ / "src" / "a.txt", fs::perms(0640));
  fs::permissions(dir_ / "out_f" / "a.txt", fs::perms(0666));
  Run("Ｆｺﾋﾟｰ", P("src/a.txt") + "," + P("out_f"));
  EXPECT_EQ(Slurp(dir_ / "out_f" / "a.txt"), "A");
  EXPECT_EQ(fs::status(dir_ / "out_f" / "a.txt").permissions(), fs::perms(0640));
  Run("Ｆｺﾋﾟｰ", P("src/a.txt") + "," + P("into") + "\\");
  EXPECT_EQ(Slurp(dir_ / "into" / "a.txt"), "A");
  Put(dir_ / "src" / "B.TXT", "b");
  Run("Ｆｺﾋﾟｰ", P("src/*.txt") + "," + P("pat"));
  EXPECT_EQ(Tree(dir_ / "pat"), (Names{"B.TXT", "a.txt"}));
  // A file copied onto itself stays whole.
  Run("Ｆｺﾋﾟｰ", P("src/a.txt") + "," + P("src/a.txt"));
  EXPECT_EQ(Slurp(dir_ / "src" / "a.txt"), "A");
  // A folder-mode target is made with every missing folder above it, as a
  // copy to a file name makes its folders (the shell operation these steps
  // stand for does the same).
  Run("Ｆｺﾋﾟｰ", P("src") + "," + P("two/levels") + ",f");
  EXPECT_EQ(Tree(dir_ / "two" / "levels"), (Names{".hidden", "B.TXT", "a.txt"}));
  // A missing source, or a folder given without a folder mode: nothing.
  Run("Ｆｺﾋﾟｰ", P("nothing.txt") + "," + P("z"));
  Run("Ｆｺﾋﾟｰ", P("src") + "," + P("z"));
  EXPECT_FALSE(fs::exists(dir_ / "z"));
}

TEST_F(FileSteps, LinksAreCopiedMovedAndDeletedAsLinks) {
  MakeSource("src");
  Put(dir_ / "outside" / "precious.txt", "P");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "src" / "link");
  Run("Ｆｺﾋﾟｰ", P("src") + "," + P("copy") + ",d");
  EXPECT_TRUE(fs::is_symlink(dir_ / "copy" / "link"));
  EXPECT_EQ(fs::read_symlink(dir_ / "copy" / "link"), dir_ / "outside");
  // A link named by the step itself is copied as the file it names.
  fs::create_symlink(dir_ / "outside" / "precious.txt", dir_ / "src" / "named");
  Run("Ｆｺﾋﾟｰ", P("src/named") + "," + P("copy/named.txt"));
  EXPECT_FALSE(fs::is_symlink(dir_ / "copy" / "named.txt"));
  EXPECT_EQ(Slurp(dir_ / "copy" / "named.txt"), "P");
  Run("Ｆ削除", P("copy") + ",a");
  Run("Ｆ削除", P("src") + ",d");
  EXPECT_FALSE(fs::exists(dir_ / "copy"));
  EXPECT_TRUE(fs::is_directory(dir_ / "src"));
  EXPECT_TRUE(fs::is_empty(dir_ / "src"));
  EXPECT_EQ(Slurp(dir_ / "outside" / "precious.txt"), "P");
}

TEST_F(FileSteps, MoveFilesAndFolderContents) {
  MakeSource("src");
  Run("Ｆ移動", P("src") + "," + P("src") + ",d");  // the same folder: nothing
  EXPECT_EQ(Tree(dir_ / "src").size(), 6u);
  Run("Ｆ移動", P("src") + "," + P("only") + ",f");
  EXPECT_EQ(Tree(dir_ / "only"), (Names{".hidden", "a.txt"}));
  EXPECT_EQ(Tree(dir_ / "src"), (Names{"Sub/", "Sub/Deep/", "Sub/Deep/c.txt", "Sub/b.txt"}));
  Put(dir_ / "all" / "Sub" / "mine.txt", "M");
  Run("Ｆ移動", P("src") + "," + P("all") + ",d");
  EXPECT_EQ(Tree(dir_ / "all"), (Names{"Sub/", "Sub/Deep/", "Sub/Deep/c.txt", "Sub/b.txt", "Sub/mine.txt"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "src"));
  // Into a subfolder of itself: the rest moves, the subfolder stays.
  Run("Ｆ移動", P("all") + "," + P("all/Sub") + ",d");
  EXPECT_EQ(Tree(dir_ / "all"), (Names{"Sub/", "Sub/Deep/", "Sub/Deep/c.txt", "Sub/b.txt", "Sub/mine.txt"}));
  // A file, to a new name and into a folder.
  Run("Ｆ移動", P("only/a.txt") + "," + P("moved.txt"));
  EXPECT_EQ(Slurp(dir_ / "moved.txt"), "A");
  EXPECT_FALSE(fs::exists(dir_ / "only" / "a.txt"));
  Run("Ｆ移動", P("moved.txt") + "," + P("all"));
  EXPECT_EQ(Slurp(dir_ / "all" / "moved.txt"), "A");
}

TEST_F(FileSteps, RenameNeverReplaces) {
  Put(dir_ / "a.txt", "A");
  Put(dir_ / "b.txt", "B");
  Run("Ｆﾘﾈｰﾑ", P("a.txt") + "," + P("b.txt"));
  EXPECT_EQ(Slurp(dir_ / "a.txt"), "A");
  EXPECT_EQ(Slurp(dir_ / "b.txt"), "B");
  Run("Ｆﾘﾈｰﾑ", P("a.txt") + "," + P("c.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "a.txt"));
  EXPECT_EQ(Slurp(dir_ / "c.txt"), "A");
  fs::create_directories(dir_ / "folder");
  Run("Ｆﾘﾈｰﾑ", P("folder") + "," + P("folder2"));  // folders are not renamed
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

TEST_F(FileSteps, DeleteModes) {
  struct Case {
    std::string suffix;
    bool folderRemains;
    Names left;
  } cases[] = {
      {",a", false, {}},
      {",d", true, {}},
      {",f", true, {"Sub/", "Sub/Deep/", "Sub/Deep/c.txt", "Sub/b.txt"}},
      {",D", false, {}},  // only "d" in lower case empties: "D" deletes the folder itself
  };
  for (const Case& c : cases) {
    MakeSource("del");
    Run("Ｆ削除", P("del") + c.suffix);
    EXPECT_EQ(fs::exists(dir_ / "del"), c.folderRemains) << c.suffix;
    EXPECT_EQ(Tree(dir_ / "del"), c.left) << c.suffix;
    fs::remove_all(dir_ / "del");
  }
  MakeSource("del");
  Run("Ｆ削除", P("del") + ",x");  // a folder needs a folder mode
  EXPECT_EQ(Tree(dir_ / "del").size(), 6u);
  Run("Ｆ削除", P("del/a.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "del" / "a.txt"));
  Put(dir_ / "del" / "x1.log", "");
  Put(dir_ / "del" / "X2.LOG", "");
  Put(dir_ / "del" / "y.txt", "");
  Run("Ｆ削除", P("del/x?.log"));
  EXPECT_EQ(Tree(dir_ / "del"), (Names{".hidden", "Sub/", "Sub/Deep/", "Sub/Deep/c.txt", "Sub/b.txt", "y.txt"}));
}

TEST_F(FileSteps, CountAndListFolderFiles) {
  Put(dir_ / "L" / "b.txt", "");
  Put(dir_ / "L" / "A.txt", "");
  Put(dir_ / "L" / "a2" / "inner.txt", "");
  Put(dir_ / "L" / "c", "");
  Put(dir_ / "L" / ".h", "");
  const std::string base = P("L");
  EXPECT_EQ(ListFolderFiles(base, false), (Names{base + "/.h", base + "/A.txt", base + "/b.txt", base + "/c"}));
  EXPECT_EQ(ListFolderFiles(base + "/", true),
            (Names{base + "/.h", base + "/A.txt", base + "/a2/inner.txt", base + "/b.txt", base + "/c"}));
  EXPECT_EQ(ListFolderFiles(base + "\\", false).front(), base + "\\.h");

  files_.RunFileListStep(base + ",True,$list$");
  EXPECT_EQ(Var("$list$"), base + "/.h\r\n" + base + "/A.txt\r\n" + base + "/a2/inner.txt\r\n" + base + "/b.txt\r\n" +
                               base + "/c\r\n");
  files_.RunFileListStep(base + ",yes,!CLIP!");  // anything but "true": not recursive
  EXPECT_EQ(clip_.text.find("inner"), std::string::npos);
  files_.RunFileListStep(P("nowhere") + ",False,$list$");
  EXPECT_EQ(Var("$list$"), "");
  files_.RunFileListStep(base + ",False");  // too few fields
  EXPECT_EQ(Var("$list$"), "");

  files_.RunFilesCountStep(base + ",TRUE,$n$");
  EXPECT_EQ(Var("$n$"), "5");
  files_.RunFilesCountStep(base + ",false,!CLIP!");
  EXPECT_EQ(clip_.text, "4");
  files_.RunFilesCountStep(base + ",false,count");  // not a variable: nothing
  EXPECT_EQ(Var("count"), "<unset>");
  files_.RunFilesCountStep(P("nowhere") + ",false,$n$");
  EXPECT_EQ(Var("$n$"), "5");
}

// Notes whether playback was paused whenever the start/stop hotkey goes off.
struct RecordingHost : player::HeadlessHost {
  std::vector<bool> pausedWhenHotkeyOff;
  void SetStartStopHotkeyEnabled(bool on) override {
    if (!on) pausedWhenHotkeyOff.push_back(pausedUi);
    HeadlessHost::SetStartStopHotkeyEnabled(on);
  }
};

// Played by the player: the tags are bound, and copy, move and
// delete run with playback paused and the start/stop hotkey off.
TEST_F(FileSteps, PlayedStepsPauseAroundShellOperations) {
  sim::SimClock clock{platform::WallTime{2026, 12, 12, 9, 30, 0, 0, 6}};
  sim::Trace trace{[&clock] { return clock.NowMs(); }};
  sim::SimDesktop desktop{sim::SimConfig{}, trace};
  player::Logger logger{clock, dir_ / "log"};
  document::MacroDocument doc;
  RecordingHost host;
  platform::linux_os::RegistryFile registry(dir_ / "registry.reg");
  ASSERT_TRUE(registry.WriteValue(platform::RegRoot::CurrentUser, "Software\\K", "v", platform::RegValue::String("r")));
  testing::PlayerKit engine(doc, clock, desktop, &desktop, nullptr, host, logger);
  FileCommands files(engine.Variables(), &desktop);
  files.Attach(engine.Player());
  RegistryCommand reg(&registry, engine.Variables(), &desktop);
  reg.Attach(engine.Player());
  clock.SetDeadline(60'000);

  auto step = [](const std::string& tag, const std::string& param) {
    document::StepValues v;
    v.wait = 0;
    v.tag = C(tag);
    v.param = param;
    return document::ComposeStep(v, document::ListKind::Begin);
  };
  auto& list = doc.content.List(document::ListKind::Begin);
  list = {step("Ｆ作成", P("made")),
          step("Ｆ新規", P("made/x.txt")),
          step("Ｆ書込", P("made/x.txt") + ",hi"),
          step("Ｆｺﾋﾟｰ", P("made") + "," + P("copy") + ",d"),
          step("Ｆ削除", P("made") + ",a"),
          step("Ｆﾘﾈｰﾑ", P("copy/x.txt") + "," + P("copy/y.txt")),
          step("Ｆ列挙", P("copy") + ",false,$l$"),
          step("Reg   ", "HKEY_CURRENT_USER,Software\\K,v,none,$r$")};
  engine.Player().PlayFromLine(document::ListKind::Begin, 0, 1, false);
  clock.Run();

  EXPECT_FALSE(fs::exists(dir_ / "made"));
  EXPECT_EQ(Slurp(dir_ / "copy" / "y.txt"), "hi");
  EXPECT_EQ(host.pausedWhenHotkeyOff, (std::vector<bool>{true, true, true}));  // copy, delete, rename
  EXPECT_TRUE(host.hotkeyEnabled);
  EXPECT_FALSE(host.pausedUi);
  std::string l, r;
  for (const auto& e : engine.Variables().List()) {
    if (e.name == "$l$") l = e.value;
    if (e.name == "$r$") r = e.value;
  }
  EXPECT_EQ(l, P("copy") + "/y.txt\r\n");
  EXPECT_EQ(r, "r");
}

}  // namespace
}  // namespace kx::data
