// The input piece against a headless sway (scripts/sway-session.sh) and a
// program nobody here wrote: foot, running a Python reader that puts its
// terminal in raw mode and writes every byte it reads to a file. What the
// reader got is what a client made of our keys and keymaps.
#include "platform/wayland/wl_input.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/command_output.h"
#include "platform/input.h"
#include "platform/wayland/wl_conn.h"
#include "platform/windows.h"
#include "text/cp932.h"

namespace kx::wayland {
namespace {

namespace fs = std::filesystem;
using platform::kKeyExtended;
using platform::kKeyUp;

constexpr int kVkCapital = 0x14;
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;
constexpr int kVkReturn = 0x0D;

// Raw mode, optional mouse reporting (SGR), then after every read:
// everything read so far in `out` and the grid's size in `ready` (which
// first appears once the terminal reads raw).
constexpr const char* kReader = R"PY(
import os, sys, tty
out, ready, mouse = sys.argv[1], sys.argv[2], sys.argv[3] == '1'
tty.setraw(0)
if mouse:
    os.write(1, b'\x1b[?1000h\x1b[?1006h')
# The terminal answers a cursor-position request once it has taken in all
# that came before: mouse reports are on when the answer is in.
os.write(1, b'\x1b[6n')
reply = b''
while not reply.endswith(b'R'):
    reply += os.read(0, 1)
cols, rows = os.get_terminal_size(0)
with open(ready + '.tmp', 'w') as f:
    f.write('%d %d' % (cols, rows))
os.rename(ready + '.tmp', ready)
data = b''
while True:
    chunk = os.read(0, 65536)
    if not chunk:
        break
    data += chunk
    cols, rows = os.get_terminal_size(0)
    with open(ready + '.tmp', 'w') as f:
        f.write('%d %d' % (cols, rows))
    os.rename(ready + '.tmp', ready)
    with open(out + '.tmp', 'wb') as f:
        f.write(data)
    os.rename(out + '.tmp', out)
)PY";

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The node of the window with `appId` in sway's tree, when it has the focus.
std::optional<nlohmann::json> FocusedWindow(const std::string& appId) {
  const std::string tree = kx::testing::CommandOutput("swaymsg -r -t get_tree 2>/dev/null");
  const auto root = nlohmann::json::parse(tree, nullptr, false);
  if (root.is_discarded()) return std::nullopt;
  std::optional<nlohmann::json> found;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& n) {
    if (n.value("app_id", nlohmann::json()).is_string() && n["app_id"] == appId && n.value("focused", false)) found = n;
    for (const char* list : {"nodes", "floating_nodes"})
      if (n.contains(list))
        for (const auto& c : n[list]) walk(c);
  };
  walk(root);
  return found;
}

// A foot window running the reader; the test waits until it has the focus
// and reads raw.
class Reader {
 public:
  Reader(const fs::path& dir, const std::string& name, bool mouse) : dir_(dir), appId_("kx-" + name) {
    out_ = dir_ / (name + ".out");
    ready_ = dir_ / (name + ".ready");
    const std::string log = (dir_ / (name + ".log")).string();
    pid_ = fork();
    if (pid_ == 0) {
      freopen(log.c_str(), "w", stderr);
      freopen(log.c_str(), "a", stdout);
      execlp("foot", "foot", "--app-id", appId_.c_str(), "--", "/usr/bin/python3", "-c", kReader, out_.c_str(),
             ready_.c_str(), mouse ? "1" : "0", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Reader() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The window has the focus and the reader is in raw mode.
  bool Ready() {
    if (!WaitUntil([&] { return fs::exists(ready_); }, 20000)) return false;
    return WaitUntil(
        [&] {
          window_ = FocusedWindow(appId_);
          return window_.has_value();
        },
        10000);
  }
  std::string Got() const { return ReadFile(out_); }
  // The grid's size when the reader last read (the window is laid out
  // after the reader starts).
  std::pair<int, int> Grid() const {
    int cols = 0, rows = 0;
    std::istringstream(ReadFile(ready_)) >> cols >> rows;
    return {cols, rows};
  }
  // Everything read once it holds `count` of `terminator`.
  std::string WaitFor(const std::string& terminator, size_t count, int timeoutMs = 20000) const {
    std::string got;
    WaitUntil(
        [&] {
          got = Got();
          size_t n = 0;
          for (size_t at = got.find(terminator); at != std::string::npos; at = got.find(terminator, at + 1)) ++n;
          return n >= count;
        },
        timeoutMs);
    return got;
  }
  const nlohmann::json& window() const { return *window_; }

 private:
  fs::path dir_, out_, ready_;
  std::string appId_;
  pid_t pid_ = -1;
  std::optional<nlohmann::json> window_;
};

}  // namespace

class WaylandInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("WAYLAND_DISPLAY") || !getenv("SWAYSOCK")) GTEST_SKIP() << "runs under scripts/sway-session.sh";
    std::string error;
    conn_ = Conn::Open("", error);
    ASSERT_TRUE(conn_) << error;
    ASSERT_TRUE(conn_->keyboardManager() && conn_->pointerManager());
    input_ = std::make_unique<WaylandInput>(*conn_, nullptr);
    char tmpl[] = "/tmp/kx-wl-input.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    input_.reset();
    conn_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // A character as the engine types one: VkKeyScan, then the key with
  // Shift around it when the layout needs it.
  void TypeAsKeys(unsigned char ch) {
    const int16_t r = input_->VkKeyScan(ch);
    ASSERT_NE(r, -1) << "no key for " << ch;
    const int vk = r & 0xFF;
    const bool shift = (r >> 8) & 1;
    if (shift) input_->KeyEvent(kVkShift, 0, 0);
    input_->KeyEvent(vk, 0, 0);
    input_->KeyEvent(vk, 0, kKeyUp);
    if (shift) input_->KeyEvent(kVkShift, 0, kKeyUp);
  }
  // Pressed keys end what the tests type before they wait for the reader,
  // so they send what is queued.
  void Press(int vk, uint32_t flags = 0) {
    input_->KeyEvent(vk, 0, flags);
    input_->KeyEvent(vk, 0, flags | kKeyUp);
    input_->Flush();
  }
  // A text typed at no delay: announced, then character by character.
  void TypeText(const std::string& cp932) {
    input_->AnnounceText(cp932);
    for (size_t i = 0; i < cp932.size();) {
      const size_t n = text::IsLeadByte(static_cast<unsigned char>(cp932[i])) && i + 1 < cp932.size() ? 2 : 1;
      input_->PostChar(cp932.substr(i, n));
      i += n;
    }
  }

  int Uploads() const { return input_->KeymapUploads(); }

  std::unique_ptr<Conn> conn_;
  std::unique_ptr<WaylandInput> input_;
  fs::path dir_;
};

namespace {

// Every printable ASCII character (the Shift symbols of the Japanese
// layout), Japanese, half-width katakana and "①", each way the engine
// types them, then Return: the client gets exactly the text.
TEST_F(WaylandInputTest, TextArrivesExactly) {
  Reader reader(dir_, "text", false);
  ASSERT_TRUE(reader.Ready()) << ReadFile(dir_ / "text.log");

  std::string ascii;
  for (int c = 0x20; c < 0x7F; ++c) ascii += static_cast<char>(c);
  // Many distinct kanji, more than the spare keycodes hold at once, so
  // spares are given new characters while their last presses are on the way.
  std::string many;
  {
    std::vector<std::string> kanji;
    for (int lead = 0x88; lead <= 0x8F && kanji.size() < 400; ++lead)
      for (int trail = 0x40; trail <= 0xFC && kanji.size() < 400; ++trail) {
        if (trail == 0x7F || (lead == 0x88 && trail < 0x9F)) continue;
        const std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
        if (text::ToUtf8(ch) != "?") kanji.push_back(ch);
      }
    for (size_t i = 0; i < 1000; ++i) many += kanji[(i * 37) % kanji.size()];
  }

  struct Case {
    const char* name;
    std::function<void()> type;
    std::string expected;  // UTF-8
    int uploads;           // at most this many new keymaps
  };
  const std::vector<Case> cases = {
      {"ASCII as keys",
       [&] {
         for (char c : ascii) TypeAsKeys(static_cast<unsigned char>(c));
       },
       ascii, 0},
      {"ASCII as code points",
       [&] {
         for (char c : ascii) input_->TypeCodePoint(static_cast<unsigned char>(c));
       },
       ascii, 0},
      {"Japanese", [&] { TypeText(KS("日本語テキスト")); }, "日本語テキスト", 1},
      {"half-width katakana", [&] { TypeText(KS("ｱｸﾃｨﾌﾞ")); }, "ｱｸﾃｨﾌﾞ", 1},
      {"mixed, unannounced",
       [&] {
         for (uint32_t cp : {0x2460u, 0x61u, 0x65E5u, 0x42u, 0xFF71u, 0x7Eu, 0x2460u}) input_->TypeCodePoint(cp);
       },
       "①a日B\uff71~①", 1},
      {"1000 kanji", [&] { TypeText(many); }, text::ToUtf8(many), 10},
  };
  size_t returns = 0;
  size_t from = 0;
  for (const Case& c : cases) {
    const int uploadsBefore = Uploads();
    c.type();
    EXPECT_LE(Uploads() - uploadsBefore, c.uploads) << c.name;
    Press(kVkReturn);
    const std::string got = reader.WaitFor("\r", ++returns);
    ASSERT_GE(got.size(), from);
    EXPECT_EQ(got.substr(from), c.expected + "\r") << c.name;
    from = got.size();
  }
}

// Modifier and lock keys reach the client with the keys, and KeyState
// answers what we hold.
TEST_F(WaylandInputTest, ModifiersAndLocks) {
  Reader reader(dir_, "mods", false);
  ASSERT_TRUE(reader.Ready()) << ReadFile(dir_ / "mods.log");

  input_->KeyEvent(kVkControl, 0, 0);
  EXPECT_TRUE(input_->KeyState(kVkControl) & 0x8000);
  Press('A');
  input_->KeyEvent(kVkControl, 0, kKeyUp);
  EXPECT_FALSE(input_->KeyState(kVkControl) & 0x8000);

  input_->KeyEvent(kVkShift, 0, kKeyExtended);  // the right Shift
  EXPECT_TRUE(input_->KeyState(kVkShift) & 0x8000);
  Press('1');
  Press(0xE2);  // the ro key: "_" with Shift
  input_->KeyEvent(kVkShift, 0, kKeyExtended | kKeyUp);
  EXPECT_FALSE(input_->KeyState(kVkShift) & 0x8000);
  // Let go without a side (as a stop lets go), the right Shift is let go too.
  input_->KeyEvent(kVkShift, 0, kKeyExtended);
  input_->KeyEvent(kVkShift, 0, kKeyUp);
  EXPECT_FALSE(input_->KeyState(kVkShift) & 0x8000);

  input_->KeyEvent(kVkMenu, 0, 0);
  Press('X');
  input_->KeyEvent(kVkMenu, 0, kKeyUp);

  const bool capsBefore = input_->KeyState(kVkCapital) & 1;
  Press(kVkCapital);
  EXPECT_NE(capsBefore, static_cast<bool>(input_->KeyState(kVkCapital) & 1));
  Press('Q');                  // Caps Lock on: "Q"
  input_->TypeCodePoint('q');  // the character asked for, whatever the lock
  input_->TypeCodePoint(0x65E5);
  input_->TypeCodePoint(0x3B1);  // "α" stays small: the lock is not applied to it
  Press('Q');                    // the lock outlives the new keymap "日" brought
  input_->KeyEvent(kVkShift, 0, 0);
  input_->TypeCodePoint(0x2460);
  Press('Q');  // so does a held Shift: Shift + Caps Lock
  input_->KeyEvent(kVkShift, 0, kKeyUp);
  Press(kVkCapital);
  Press('Q');

  input_->PasteAtCaret();  // Ctrl+V: the terminal passes ^V on
  input_->SendMessageToFocus(platform::kWmKeyDown, kVkReturn, 0);
  input_->Flush();
  EXPECT_EQ(reader.WaitFor("\r", 1), "\x01!_\x1bxQq日αQ①qq\x16\r");
}

// Clicks land where the pointer was put (absolute, relative and in mouse_event
// units), each button as itself, and the wheel turns both ways: foot's mouse
// reports (SGR: button;column;row, M press, m release).
TEST_F(WaylandInputTest, PointerClicksAndWheel) {
  Reader reader(dir_, "mouse", true);
  ASSERT_TRUE(reader.Ready()) << ReadFile(dir_ / "mouse.log");
  const auto& rect = reader.window()["rect"];
  const int wx = rect["x"], wy = rect["y"], ww = rect["width"], wh = rect["height"];

  struct Report {
    int button, col, row;
    bool press;
  };
  auto reports = [&](size_t count) {
    std::vector<Report> out;
    const std::string got = reader.WaitFor("\x1b[<", count);
    static const std::regex kReport("\x1b\\[<(\\d+);(\\d+);(\\d+)([Mm])");
    for (std::sregex_iterator it(got.begin(), got.end(), kReport), end; it != end; ++it)
      out.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), (*it)[4] == "M"});
    return out;
  };
  // The cell under a screen point, within one cell of foot's own rounding.
  auto near = [&](const Report& r, int x, int y) {
    const auto [cols, rows] = reader.Grid();
    const double col = (x - wx) * static_cast<double>(cols) / ww + 1;
    const double row = (y - wy) * static_cast<double>(rows) / wh + 1;
    return std::abs(r.col - col) <= 1.5 && std::abs(r.row - row) <= 1.5;
  };

  struct Click {
    const char* name;
    std::function<void()> move;
    int x, y;  // where the pointer should be
    uint32_t down, up;
    int button;  // foot's number
  };
  const std::vector<Click> clicks = {
      {"left, absolute", [&] { input_->SetCursorPos(wx + 100, wy + 80); }, wx + 100, wy + 80, platform::kMouseLeftDown,
       platform::kMouseLeftUp, 0},
      {"right, relative", [&] { input_->MouseEvent(0x0001, 300, 200, 0); }, wx + 400, wy + 280,
       platform::kMouseRightDown, platform::kMouseRightUp, 2},
      {"middle, mouse_event units", [&] { input_->MouseEvent(0x0001 | 0x8000, 32768, 49152, 0); },
       conn_->Primary()->width / 2, conn_->Primary()->height * 3 / 4, platform::kMouseMiddleDown,
       platform::kMouseMiddleUp, 1},
  };
  // Relative moves of any size stop at the layout's edges, from anywhere
  // (the second one starts at the corner).
  struct Jump {
    int dx, dy, x, y;
  };
  const int right = conn_->Primary()->width - 1, bottom = conn_->Primary()->height - 1;
  for (const Jump& j :
       {Jump{INT_MAX, INT_MAX, right, bottom}, Jump{INT_MAX, INT_MAX, right, bottom}, Jump{INT_MIN, INT_MIN, 0, 0}}) {
    input_->MouseEvent(0x0001, j.dx, j.dy, 0);
    EXPECT_EQ(input_->CursorPos().x, j.x) << j.dx;
    EXPECT_EQ(input_->CursorPos().y, j.y) << j.dy;
  }

  size_t seen = 0;
  for (const Click& c : clicks) {
    c.move();
    EXPECT_EQ(input_->CursorPos().x, c.x) << c.name;
    EXPECT_EQ(input_->CursorPos().y, c.y) << c.name;
    input_->MouseEvent(c.down, 0, 0, 0);
    input_->MouseEvent(c.up, 0, 0, 0);
    seen += 2;
    const auto got = reports(seen);
    ASSERT_EQ(got.size(), seen) << c.name;
    const Report& press = got[seen - 2];
    const Report& release = got[seen - 1];
    EXPECT_TRUE(press.press && !release.press) << c.name;
    EXPECT_EQ(press.button, c.button) << c.name;
    EXPECT_TRUE(near(press, c.x, c.y)) << c.name << ": " << press.col << "," << press.row;
  }

  // A notch up, then a notch down in two halves (the first half waits for
  // the second); a click after them marks the end. foot reports a notch as
  // some wheel presses (its scroll multiplier): as many each way.
  input_->MouseEvent(platform::kMouseWheel, 0, 0, 120);
  input_->MouseEvent(platform::kMouseWheel, 0, 0, -60);
  input_->MouseEvent(platform::kMouseWheel, 0, 0, -60);
  input_->MouseEvent(platform::kMouseLeftDown | platform::kMouseLeftUp, 0, 0, 0);
  std::vector<Report> got;
  ASSERT_TRUE(WaitUntil(
      [&] {
        got = reports(seen);
        return got.size() >= seen + 2 && got.back().button == 0 && !got.back().press;
      },
      20000));
  std::string wheel;
  for (size_t i = seen; i + 2 < got.size(); ++i) wheel += got[i].button == 64 ? "u" : got[i].button == 65 ? "d" : "?";
  const size_t ups = wheel.find_first_not_of('u');
  EXPECT_GT(ups, 0u) << wheel;
  EXPECT_EQ(wheel, std::string(ups, 'u') + std::string(ups, 'd'));

  // A button still held when the input goes away is let go.
  seen = got.size();
  input_->MouseEvent(platform::kMouseLeftDown, 0, 0, 0);
  input_.reset();
  got = reports(seen + 2);
  ASSERT_EQ(got.size(), seen + 2);
  EXPECT_TRUE(got[seen].press && got[seen].button == 0);
  EXPECT_TRUE(!got[seen + 1].press && got[seen + 1].button == 0);
}

// The window under a point: the topmost visible one whose rectangle holds
// it; its title cut to 511 bytes without splitting a character.
class FakeWindows : public platform::Windows {
 public:
  struct W {
    platform::WindowHandle handle;
    platform::WindowRect rect;
    std::string title;
    bool visible = true;
  };
  std::vector<W> windows;  // from the top

  std::vector<platform::WindowHandle> TopLevelWindows() override {
    std::vector<platform::WindowHandle> out;
    for (const W& w : windows) out.push_back(w.handle);
    return out;
  }
  const W* Get(platform::WindowHandle h) const {
    for (const W& w : windows)
      if (w.handle == h) return &w;
    return nullptr;
  }
  bool Exists(platform::WindowHandle w) override { return Get(w) != nullptr; }
  std::string Title(platform::WindowHandle w) override { return Get(w) ? Get(w)->title : ""; }
  std::string ClassName(platform::WindowHandle) override { return ""; }
  bool IsVisible(platform::WindowHandle w) override { return Get(w) && Get(w)->visible; }
  bool IsMinimized(platform::WindowHandle) override { return false; }
  bool IsMaximized(platform::WindowHandle) override { return false; }
  platform::WindowRect Rect(platform::WindowHandle w) override {
    return Get(w) ? Get(w)->rect : platform::WindowRect{};
  }
  int ProcessId(platform::WindowHandle) override { return 0; }
  platform::WindowHandle Find(const std::optional<std::string>&, const std::optional<std::string>&) override {
    return 0;
  }
  platform::WindowHandle Foreground() override { return 0; }
  bool SetForeground(platform::WindowHandle) override { return false; }
  void BringToTop(platform::WindowHandle) override {}
  bool HasForegroundLock() override { return false; }
  bool AttachInput(platform::WindowHandle, platform::WindowHandle, bool) override { return false; }
  int ForegroundLockTimeout() override { return 0; }
  void SetForegroundLockTimeout(int) override {}
  void Show(platform::WindowHandle, platform::ShowCommand) override {}
  void Move(platform::WindowHandle, const platform::WindowRect&) override {}
  void RestoreCommand(platform::WindowHandle) override {}
  void Close(platform::WindowHandle) override {}
  void Quit(platform::WindowHandle) override {}
  bool Responds(platform::WindowHandle, int) override { return true; }
  platform::WindowHandle OwnMainWindow() override { return 0; }
  platform::WindowHandle OwnAppWindow() override { return 0; }
};

TEST_F(WaylandInputTest, WindowUnderPoint) {
  FakeWindows windows;
  std::string longTitle;
  for (int i = 0; i < 300; ++i) longTitle += KS("字");
  windows.windows = {
      {1, {500, 500, 50, 50}, "hidden", false},
      {2, {100, 100, 200, 100}, "top"},
      {3, {0, 0, 640, 480}, longTitle},
  };
  WaylandInput input(*conn_, &windows);
  std::string title;

  struct Probe {
    int x, y;
    bool found;
    std::string title;
    platform::Point client;
  };
  const Probe probes[] = {
      {150, 120, true, "top", {50, 20}},
      {299, 199, true, "top", {199, 99}},
      {300, 120, true, longTitle.substr(0, 510), {300, 120}},
      {520, 520, false, "", {520, 520}},  // the hidden window is passed over
      {700, 10, false, "", {700, 10}},
  };
  for (const Probe& p : probes) {
    title.clear();
    EXPECT_EQ(input.WindowTextAt(p.x, p.y, title), p.found) << p.x << "," << p.y;
    EXPECT_EQ(title, p.title) << p.x << "," << p.y;
    const platform::Point c = input.ScreenToClientAt(p.x, p.y);
    EXPECT_EQ(c.x, p.client.x) << p.x << "," << p.y;
    EXPECT_EQ(c.y, p.client.y) << p.x << "," << p.y;
  }
  EXPECT_FALSE(WaylandInput(*conn_, nullptr).WindowTextAt(150, 120, title));
}

}  // namespace
}  // namespace kx::wayland
