// Helpers of bench/x11/compare.sh (run on an X display):
//   x11_bench_tool text ascii|japanese N        prints N characters of test text
//   x11_bench_tool macro OUT.ksx TEXTFILE       a macro typing the file's text, then Return
//   x11_bench_tool windows N SUBSTRING          opens N windows "Bench Window 000".., times
//                                               finding SUBSTRING by title, then runs
//                                               `xdotool search --name SUBSTRING` on them
//   x11_bench_tool capture N                    N full-screen captures (as BGR, and as
//                                               frames in the screen's layout) against N
//                                               bare XShmGetImage calls of the same size
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "document/macro_file.h"
#include "document/step_record.h"
#include "platform/x11/x11_conn.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_screen.h"
#include "text/cp932.h"
#include "windows/window_match.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// UTF-8 characters of a text.
std::vector<std::string> Chars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

int Text(const std::string& kind, int n) {
  // Characters that are not key-string syntax ({ } + ^ % ~ ( ) ` ,).
  const std::string ascii = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-/;:?!@#$&*=_<>[]'";
  const std::vector<std::string> jp = Chars(
      "日本語の文章を速く正確に入力できるかどうかを確かめるための試験用の文字列です。ひらがな、カタカナ、"
      "漢字が混ざっています。東京大阪京都名古屋札幌福岡仙台広島神戸横浜春夏秋冬朝昼晩月火水木金土");
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (kind == "ascii")
      out += ascii[static_cast<size_t>(i * 7 + i / 13) % ascii.size()];
    else
      out += jp[static_cast<size_t>(i) % jp.size()];
  }
  std::cout << out;
  return 0;
}

int Macro(const std::string& outPath, const std::string& textPath) {
  std::ifstream f(textPath, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string cp932 = kx::text::ToCp932(ss.str());
  kx::document::MacroContent c;
  c.settings.keyInterval = 0;
  c.settings.postStepPause = 0;
  auto step = [](const std::string& param) {
    kx::document::StepValues v;
    v.tag = kx::text::ToCp932("ｷｰOnly");
    v.param = param;
    return kx::document::ComposeStep(v, kx::document::ListKind::Begin);
  };
  // Params hold at most 200 bytes; never split a double-byte character.
  std::string part;
  for (size_t i = 0; i < cp932.size();) {
    const size_t n = kx::text::IsLeadByte(static_cast<unsigned char>(cp932[i])) ? 2 : 1;
    if (part.size() + n > 200) {
      c.List(kx::document::ListKind::Begin).push_back(step(part));
      part.clear();
    }
    part += cp932.substr(i, n);
    i += n;
  }
  if (part.size() + 7 > 200) {
    c.List(kx::document::ListKind::Begin).push_back(step(part));
    part.clear();
  }
  c.List(kx::document::ListKind::Begin).push_back(step(part + "{ENTER}"));
  return kx::document::SaveMacroFile(outPath, c, false) ? 0 : 1;
}

int Windows(int n, const std::string& needle) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  std::vector<Window> made;
  for (int i = 0; i < n; ++i) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10 + i * 5, 10 + i * 3, 200, 100, 0, 0, 0xFFFFFF);
    char title[64];
    std::snprintf(title, sizeof title, "Bench Window %03d", i);
    XStoreName(d, w, title);
    XMapWindow(d, w);
    made.push_back(w);
  }
  XSync(d, False);
  std::string error;
  auto desk = kx::x11::X11Desktop::Open("", error);
  if (!desk) {
    std::cerr << error << "\n";
    return 2;
  }
  kx::platform::Windows& win = desk->Windows();
  // Wait until the window manager lists them all.
  for (int i = 0; i < 1000 && win.TopLevelWindows().size() < static_cast<size_t>(n); ++i) usleep(20000);
  sleep(1);  // the window manager finishes decorating them
  win.TopLevelWindows();
  const std::string spec = kx::text::ToCp932(needle);
  const int rounds = 20;
  size_t found = 0;
  auto t0 = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    found = 0;
    for (kx::platform::WindowHandle h : win.TopLevelWindows())
      if (kx::windows::MatchWindow(win, h, spec, 1)) ++found;
  }
  auto t1 = Clock::now();
  std::printf("kestrix: %zu top-level windows, %zu match \"%s\": %.2f ms per search (mean of %d)\n",
              win.TopLevelWindows().size(), found, needle.c_str(), Ms(t0, t1) / rounds, rounds);
  std::fflush(stdout);
  double total = 0;
  for (int r = 0; r < 5; ++r) {
    auto a = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execlp("xdotool", "xdotool", "search", "--name", needle.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    waitpid(pid, nullptr, 0);
    total += Ms(a, Clock::now());
  }
  std::printf("xdotool search --name \"%s\": %.2f ms per run (mean of 5, process start included)\n", needle.c_str(),
              total / 5);
  for (Window w : made) XDestroyWindow(d, w);
  XCloseDisplay(d);
  return 0;
}

int Capture(int rounds) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  const int screen = DefaultScreen(d);
  const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
  std::string error;
  auto conn = kx::x11::Conn::Open("", error);
  if (!conn) return 2;
  kx::x11::X11Screen ours(*conn, nullptr);
  kx::platform::BgrImage img;
  ours.CaptureRect(0, 0, w, h, img);  // sets up the segment
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) ours.CaptureRect(0, 0, w, h, img);
  auto t1 = Clock::now();
  std::printf("kestrix capture %dx%d into BGR (%s): %.3f ms per capture (mean of %d)\n", w, h,
              ours.UsesShm() ? "XShm" : "XGetImage", Ms(t0, t1) / rounds, rounds);
  XShmSegmentInfo info{};
  XImage* bare = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                                 nullptr, &info, static_cast<unsigned>(w), static_cast<unsigned>(h));
  info.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(bare->bytes_per_line) * static_cast<size_t>(h), IPC_CREAT | 0600);
  info.shmaddr = bare->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  XShmAttach(d, &info);
  XSync(d, False);
  shmctl(info.shmid, IPC_RMID, nullptr);
  XShmGetImage(d, DefaultRootWindow(d), bare, 0, 0, AllPlanes);

  // Frames and bare calls take turns, so both see the same load.
  kx::platform::ScreenFrame frame;
  ours.CaptureFrame(0, 0, w, h, frame);  // sets up the frame segments
  ours.CaptureFrame(0, 0, w, h, frame);
  double frameSum = 0, bareSum = 0, frameBest = 1e9, bareBest = 1e9;
  for (int i = 0; i < rounds; ++i) {
    t0 = Clock::now();
    ours.CaptureFrame(0, 0, w, h, frame);
    t1 = Clock::now();
    XShmGetImage(d, DefaultRootWindow(d), bare, 0, 0, AllPlanes);
    const auto t2 = Clock::now();
    frameSum += Ms(t0, t1);
    bareSum += Ms(t1, t2);
    frameBest = std::min(frameBest, Ms(t0, t1));
    bareBest = std::min(bareBest, Ms(t1, t2));
  }
  std::printf("kestrix capture %dx%d as a frame (%d bytes a pixel): %.3f ms per capture (mean of %d), best %.3f ms\n",
              w, h, frame.pixelBytes, frameSum / rounds, rounds, frameBest);
  std::printf("bare XShmGetImage %dx%d: %.3f ms per call (mean of %d), best %.3f ms\n", w, h, bareSum / rounds, rounds,
              bareBest);
  std::printf("frame / bare: %.2f (means), %.2f (bests)\n", frameSum / bareSum, frameBest / bareBest);
  auto t2 = Clock::now();
  for (int i = 0; i < rounds / 5 + 1; ++i) {
    XImage* g = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                          ZPixmap);
    XDestroyImage(g);
  }
  auto t3 = Clock::now();
  std::printf("bare XGetImage %dx%d (the fallback's transfer): %.3f ms per call (mean of %d)\n", w, h,
              Ms(t2, t3) / (rounds / 5 + 1), rounds / 5 + 1);
  XShmDetach(d, &info);
  XDestroyImage(bare);
  shmdt(info.shmaddr);
  XCloseDisplay(d);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 3 && a[0] == "text") return Text(a[1], std::stoi(a[2]));
  if (a.size() == 3 && a[0] == "macro") return Macro(a[1], a[2]);
  if (a.size() == 3 && a[0] == "windows") return Windows(std::stoi(a[1]), a[2]);
  if (a.size() == 2 && a[0] == "capture") return Capture(std::stoi(a[1]));
  std::cerr << "usage: x11_bench_tool text ascii|japanese N | macro OUT TEXTFILE | windows N SUBSTRING | capture N\n";
  return 2;
}
