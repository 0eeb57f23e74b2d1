// The navigator companion: found in the program folder and started with the
// command line of the "ＵＲＬ" step (the quoted path, the quoted URL, the
// option), here against a stand-in navigator that writes its arguments.
#include "platform/linux/navigator_companion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/linux/process_linux.h"
#include "text/cp932.h"

namespace kx::platform::linux_os {
namespace {

namespace fs = std::filesystem;

// A process that only records the command lines it is asked to start.
class RecordingProcess : public platform::Process {
 public:
  Started StartCommandLine(const std::string& commandLine, int show) override {
    lines.push_back(commandLine);
    shows.push_back(show);
    return {true, 4242};
  }
  Started ShellStart(const std::string&, const std::string&, int) override { return {}; }
  Started Open(const std::string&, const std::string&, int) override { return {}; }
  Started RunAs(const RunAsRequest&) override { return {}; }
  bool InTree(int, int) override { return false; }
  std::vector<std::string> lines;
  std::vector<int> shows;
};

struct Folder {
  fs::path path = fs::temp_directory_path() / ("kx_navigator プログラム " + std::to_string(::getpid()));
  Folder() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  // A stand-in navigator that writes its arguments, one a line, to `out`.
  void WriteNavigator(const fs::path& out) {
    const fs::path p = path / kNavigatorProgram;
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string() << ".part'\nmv '" << out.string()
                     << ".part' '" << out.string() << "'\n";
    ::chmod(p.c_str(), 0755);
  }
};

TEST(NavigatorCompanionTest, IsPresentOnlyAsAProgramInTheFolder) {
  Folder f;
  RecordingProcess process;
  NavigatorCompanion nav(process, f.path);
  EXPECT_EQ(nav.Path(), f.path / "kestrix-navigator");
  EXPECT_FALSE(nav.NavigatorPresent());
  EXPECT_FALSE(nav.StartNavigator("http://example.com/", "0"));
  EXPECT_TRUE(process.lines.empty());
  // A folder of that name is not the program.
  fs::create_directories(nav.Path());
  EXPECT_FALSE(nav.NavigatorPresent());
  fs::remove(nav.Path());
  // Nor a file that may not be run.
  std::ofstream(nav.Path()) << "x";
  ::chmod(nav.Path().c_str(), 0644);
  if (::geteuid() != 0) {
    EXPECT_FALSE(nav.NavigatorPresent());
  }
  ::chmod(nav.Path().c_str(), 0755);
  EXPECT_TRUE(nav.NavigatorPresent());
}

TEST(NavigatorCompanionTest, TheCommandLineIsTheQuotedPathTheQuotedUrlAndTheOption) {
  Folder f;
  f.WriteNavigator(f.path / "args");
  RecordingProcess process;
  NavigatorCompanion nav(process, f.path);
  const std::string url = text::ToCp932("http://127.0.0.1/ページ?a=1,b=2");
  ASSERT_TRUE(nav.StartNavigator(url, "new"));
  ASSERT_EQ(process.lines.size(), 1u);
  EXPECT_EQ(process.lines[0], "\"" + text::ToCp932(nav.Path().string()) + "\" \"" + url + "\" new");
  EXPECT_EQ(process.shows[0], platform::kSwShowNormal);
  // The plain call reads it back as the program and its two arguments.
  EXPECT_EQ(SplitCommandLine(text::ToUtf8(process.lines[0])).value_or(std::vector<std::string>{}),
            (std::vector<std::string>{nav.Path().string(), "http://127.0.0.1/ページ?a=1,b=2", "new"}));
  // Blanks around the option are dropped ("url, new" as a step writes it).
  process.lines.clear();
  ASSERT_TRUE(nav.StartNavigator(url, " new "));
  EXPECT_EQ(process.lines.at(0), "\"" + text::ToCp932(nav.Path().string()) + "\" \"" + url + "\" new");
  // Whatever a URL or option holds, they stay two arguments: a quote cannot
  // pass the rest of a URL to the navigator as options. In CP932 "表" and
  // "ソ" end in the byte of "\\". A lead byte before a byte that cannot
  // end a double-byte character (or at the end) stands alone and reads as
  // "?": the quote after it is escaped as any other.
  for (const auto& [u, o] : std::vector<std::pair<std::string, std::string>>{
           {text::ToCp932("x\" --webEngineArgs --renderer-cmd-prefix=/bin/sh \""), "0"},
           {"a\\\"$HOME`id`'b", "1 2"},
           {text::ToCp932("表ソ\\"), "\"new\""},
           {"", ""},
           {"\x81\" --evil \x81\"", "0"},
           {"\xE0$HOME\x9F\x7F\\\xFC", "\x81\" x"},
           {"ab\x81", "\x81"}}) {
    process.lines.clear();
    ASSERT_TRUE(nav.StartNavigator(u, o));
    EXPECT_EQ(SplitCommandLine(text::ToUtf8(process.lines.at(0))).value_or(std::vector<std::string>{}),
              (std::vector<std::string>{nav.Path().string(), text::ToUtf8(u), text::ToUtf8(o)}))
        << u;
  }
}

TEST(NavigatorCompanionTest, StartsTheNavigatorWithItsTwoArgumentsAndDoesNotWait) {
  Folder f;
  const fs::path out = f.path / "args";
  f.WriteNavigator(out);
  LinuxProcess process;
  NavigatorCompanion nav(process, f.path);
  ASSERT_TRUE(nav.StartNavigator(text::ToCp932("http://127.0.0.1:8080/日本語.html"), "0"));
  for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "2\nhttp://127.0.0.1:8080/日本語.html\n0\n");
}

}  // namespace
}  // namespace kx::platform::linux_os
