// Atomic replacement of files: long names, symbolic links, files written in
// place.
#include "io/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kx::io {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class ReplaceFileTest : public ::testing::Test {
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
  fs::path dir_;
};

// The temporary file is hidden, beside the target, and its name stays short
// however long the target's is (up to the 255 bytes a name may have).
TEST_F(ReplaceFileTest, TheLongestNameIsReplacedThroughAShortHiddenTemporaryFile) {
  const fs::path file = dir_ / (std::string(251, 'n') + ".csv");
  std::ofstream(file) << "old";
  std::vector<std::string> during;
  ASSERT_TRUE(ReplaceFileWith(file, [&](int fd) {
    during = Names(dir_);
    return WriteAll(fd, "new");
  }));
  EXPECT_EQ(Slurp(file), "new");
  EXPECT_EQ(Names(dir_), std::vector<std::string>{file.filename().string()});
  ASSERT_EQ(during.size(), 2u);
  const std::string& temp = during[0] == file.filename().string() ? during[1] : during[0];
  EXPECT_EQ(temp.front(), '.');
  EXPECT_LT(temp.size(), 40u);
}

// A write through a link replaces the file at the end of the links, which
// keeps its permissions; the links stay links.
TEST_F(ReplaceFileTest, ALinkLeadsToTheFileReplaced) {
  fs::create_directories(dir_ / "real");
  std::ofstream(dir_ / "real" / "f.txt") << "old";
  fs::permissions(dir_ / "real" / "f.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> target, as written
    std::string file;                                        // the file that gets the new bytes
  } cases[] = {
      {"absolute", {{"a.txt", (dir_ / "real" / "f.txt").string()}}, "real/f.txt"},
      {"relative", {{"b.txt", "real/f.txt"}}, "real/f.txt"},
      {"chain", {{"c.txt", "sub/d.txt"}, {"sub/d.txt", "../real/f.txt"}}, "real/f.txt"},
      {"dangling", {{"e.txt", "real/new.txt"}}, "real/new.txt"},
  };
  fs::create_directories(dir_ / "sub");
  for (const Case& c : cases) {
    for (const auto& [link, target] : c.links) fs::create_symlink(target, dir_ / link);
    const std::string data = std::string("via ") + c.name;
    ASSERT_TRUE(ReplaceFile(dir_ / c.links.front().first, data)) << c.name;
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir_ / link)) << c.name;
      EXPECT_EQ(fs::read_symlink(dir_ / link), target) << c.name;
    }
    EXPECT_EQ(Slurp(dir_ / c.file), data) << c.name;
  }
  EXPECT_EQ(fs::status(dir_ / "real" / "f.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(dir_ / "real"), (std::vector<std::string>{"f.txt", "new.txt"}));

  // A loop of links has no file to replace.
  fs::create_symlink("loop2", dir_ / "loop1");
  fs::create_symlink("loop1", dir_ / "loop2");
  EXPECT_FALSE(ReplaceFile(dir_ / "loop1", "x"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "loop1"));
}

// A file with a second name, another owner, or in a folder we may not
// write is written in place: it stays the same file, every name sees the
// new bytes and no temporary file is made.
TEST_F(ReplaceFileTest, SharedFilesAndLockedFoldersAreWrittenInPlace) {
  const bool root = ::geteuid() == 0;
  const struct Case {
    const char* name;
    bool runs;  // root may write any folder; only root can give a file away
    std::function<void(const fs::path& folder, const fs::path& file)> prepare;
  } cases[] = {
      {"hard link", true,
       [](const fs::path& folder, const fs::path& file) { fs::create_hard_link(file, folder / "other"); }},
      {"another owner", root,
       [](const fs::path&, const fs::path& file) { ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0); }},
      {"locked folder", !root,
       [](const fs::path& folder, const fs::path&) {
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
       }},
  };
  for (const Case& c : cases) {
    if (!c.runs) continue;
    const fs::path folder = dir_ / c.name, file = folder / "f.txt";
    fs::create_directories(folder);
    std::ofstream(file) << "the old text";
    c.prepare(folder, file);
    const std::vector<std::string> names = Names(folder);
    struct stat before {};
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(ReplaceFile(file, "new")) << c.name;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
    EXPECT_EQ(Names(folder), names) << c.name;
    for (const std::string& name : names) EXPECT_EQ(Slurp(folder / name), "new") << c.name << " " << name;
  }
}

// Another user's file that we may not write, left in a folder we may write
// (a settings file made by a run under sudo), is replaced by a new file of
// ours, as before: writing it in place would fail for good. Run as another
// user in a child process; needs root to set up.
TEST_F(ReplaceFileTest, AnotherUsersFileWeMayNotWriteIsStillReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  const fs::path folder = dir_ / "shared", file = folder / "f.txt";
  fs::create_directories(folder);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  std::ofstream(file) << "the old text";
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);  // root's, not writable by others
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(ReplaceFile(file, "new") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp(file), "new");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

// A backup made just before the write keeps the old bytes: a copy leaves the
// file to be written in place; a hard link to it (or the file renamed away)
// makes the new bytes go to a new file after all.
TEST_F(ReplaceFileTest, ABackupOfAFileWrittenInPlaceKeepsTheOldBytes) {
  for (const bool asLink : {false, true}) {
    const fs::path folder = dir_ / (asLink ? "link" : "copy"), file = folder / "f.txt";
    fs::create_directories(folder);
    std::ofstream(file) << "old";
    fs::create_hard_link(file, folder / "other");
    ReplaceOptions options;
    options.beforeReplace = [&] {
      if (asLink)
        fs::create_hard_link(file, folder / "f.bak");
      else
        fs::copy_file(file, folder / "f.bak");
    };
    ASSERT_TRUE(ReplaceFile(file, "new", options)) << asLink;
    EXPECT_EQ(Slurp(file), "new") << asLink;
    EXPECT_EQ(Slurp(folder / "f.bak"), "old") << asLink;
    EXPECT_EQ(Slurp(folder / "other"), asLink ? "old" : "new") << asLink;
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"f.bak", "f.txt", "other"})) << asLink;
  }
}

}  // namespace
// Reading never waits on what is no regular file: a named pipe without a
// writer would block an open for good.
TEST_F(ReplaceFileTest, ReadingRefusesPipesAndFoldersWithoutWaiting) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  { std::ofstream(dir_ / "plain") << "bytes"; }
  ::alarm(10);  // a read that blocks ends the test as a failure
  const struct Case {
    const char* name;
    ReadResult result;
    int error;  // of OpenToRead
  } cases[] = {
      {"plain", ReadResult::Read, 0},
      {"pipe", ReadResult::Failed, EINVAL},
      {".", ReadResult::Failed, EISDIR},
      {"missing", ReadResult::Missing, ENOENT},
  };
  for (const Case& c : cases) {
    std::string bytes;
    EXPECT_EQ(ReadAll(dir_ / c.name, bytes), c.result) << c.name;
    errno = 0;
    const int fd = OpenToRead(dir_ / c.name);
    EXPECT_EQ(fd >= 0, c.error == 0) << c.name;
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(errno, c.error) << c.name;
  }
  EXPECT_GT(::alarm(0), 0u);
}

// Pictures of the screen are written in place under names in shared or
// user folders: never through a symbolic link, and a new file never over
// anything that has its name.
TEST_F(ReplaceFileTest, PlainWritesNeverFollowALink) {
  { std::ofstream(dir_ / "victim") << "keep"; }
  fs::create_symlink(dir_ / "victim", dir_ / "link");
  fs::create_symlink(dir_ / "gone", dir_ / "dangling");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  ::alarm(10);  // a write that blocks ends the test as a failure
  EXPECT_FALSE(OverwriteFile(dir_ / "link", "new"));
  EXPECT_FALSE(OverwriteFile(dir_ / "dangling", "new"));
  EXPECT_FALSE(OverwriteFile(dir_ / "pipe", "new"));
  EXPECT_FALSE(OverwriteFile(dir_, "new"));
  EXPECT_TRUE(OverwriteFile(dir_ / "plain", "a longer text"));
  EXPECT_TRUE(OverwriteFile(dir_ / "plain", "short"));
  EXPECT_TRUE(OverwriteFile(dir_ / "private", "x", 0600));

  EXPECT_EQ(WriteNewFile(dir_ / "link", "new"), NewFileResult::Exists);
  EXPECT_EQ(WriteNewFile(dir_ / "dangling", "new"), NewFileResult::Exists);
  EXPECT_EQ(WriteNewFile(dir_ / "plain", "new"), NewFileResult::Exists);
  EXPECT_EQ(WriteNewFile(dir_ / "fresh", "new"), NewFileResult::Written);
  EXPECT_EQ(WriteNewFile(dir_ / "no" / "folder", "new"), NewFileResult::Failed);
  EXPECT_GT(::alarm(0), 0u);

  std::string bytes;
  for (const auto& [name, want] :
       {std::pair<const char*, const char*>{"victim", "keep"}, {"plain", "short"}, {"fresh", "new"}}) {
    ASSERT_EQ(ReadAll(dir_ / name, bytes), ReadResult::Read) << name;
    EXPECT_EQ(bytes, want) << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
  EXPECT_EQ(fs::status(dir_ / "private").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace kx::io
