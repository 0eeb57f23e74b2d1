// Pictures and colours at 1920 x 1080: capture on the simulated screen, the
// capture file, loads, a bare OpenCV match (single thread) and the image
// condition's poll, fresh and on an unchanged screen, and the colour search
// of the whole screen. Compare the poll figures with BM_BareMatch of the
// same method.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "document/macro_file.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screen.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "player/flow.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/player.h"
#include "player/variables.h"
#include "text/cp932.h"
#include "vision/matcher.h"
#include "vision/picture_files.h"
#include "vision/vision_commands.h"

namespace {

constexpr int kW = 1920, kH = 1080, kT = 64;

// A desktop-like picture: a gradient, flat panels and textured "icons".
cv::Mat Desktop(uint64_t seed) {
  cv::Mat m(kH, kW, CV_8UC3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(120 + y / 12, 90 + x / 24, 60);
  cv::RNG rng(seed);
  for (int i = 0; i < 40; ++i) {
    cv::Rect r(rng.uniform(0, kW - 400), rng.uniform(0, kH - 300), rng.uniform(100, 400), rng.uniform(60, 300));
    m(r).setTo(cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)));
  }
  for (int i = 0; i < 200; ++i) {
    cv::Rect r(rng.uniform(0, kW - 80), rng.uniform(0, kH - 40), rng.uniform(20, 80), rng.uniform(10, 40));
    rng.fill(m(r), cv::RNG::UNIFORM, 0, 256);
  }
  return m;
}

kx::platform::BgrImage ToBgr(const cv::Mat& m) {
  kx::platform::BgrImage b;
  b.Resize(m.cols, m.rows);
  for (int y = 0; y < m.rows; ++y) std::memcpy(b.Row(y), m.ptr(y), static_cast<size_t>(m.cols) * 3);
  return b;
}

std::filesystem::path Dir() {
  static const std::filesystem::path d = [] {
    auto p = std::filesystem::temp_directory_path() / "kestrix-vision-bench";
    std::filesystem::create_directories(p);
    return p;
  }();
  return d;
}

// The template: an area with texture and flat parts, where the screen shows it.
const cv::Rect kPlace(1400, 700, kT, kT);

struct Rig {
  kx::sim::SimClock clock{kx::platform::WallTime{2026, 1, 1, 0, 0, 0, 0, 4}};
  kx::sim::Trace trace{[this] { return clock.NowMs(); }};
  kx::sim::SimDesktop desktop{kx::sim::SimConfig{}, trace};
  kx::sim::SimWindows windows{{}, trace};
  kx::sim::SimScreen screen{kW, kH, {}, &windows};
  kx::player::Logger logger{clock, Dir()};
  kx::document::MacroDocument doc;
  kx::player::HeadlessHost host;
  kx::player::Player player{doc, clock, desktop, host, logger};
  kx::player::Variables vars{&desktop};
  kx::player::Flow flow{player, nullptr};
  std::unique_ptr<kx::vision::VisionCommands> vision;
  cv::Mat a = Desktop(1), b = Desktop(2);
  std::string templ;

  Rig() {
    trace.SetKeep(false);
    cv::Mat t = a(kPlace).clone();
    t.copyTo(b(kPlace));
    cv::rectangle(t, cv::Rect(0, 0, kT, 8), cv::Scalar(200, 200, 200), cv::FILLED);
    t.copyTo(a(kPlace));
    t.copyTo(b(kPlace));
    const auto file = Dir() / "t64.png";
    cv::imwrite(file.string(), t);
    templ = kx::text::ToCp932(file.string());
    screen.SetImage(ToBgr(a));
    vision = std::make_unique<kx::vision::VisionCommands>(
        player, vars, &flow, nullptr, kx::vision::VisionPlatform{&screen, &windows, &desktop, &desktop});
    vision->SetCaptureFile(Dir() / "zq_ss_all.bmp");
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

int Method(int field) {
  return field == 1 ? cv::TM_SQDIFF_NORMED : field == 3 ? cv::TM_CCOEFF_NORMED : cv::TM_CCORR_NORMED;
}

void BM_CaptureSim(benchmark::State& state) {
  Rig& rig = TheRig();
  kx::platform::BgrImage pic;
  for (auto _ : state) {
    rig.screen.CaptureRect(0, 0, kW, kH, pic);
    benchmark::DoNotOptimize(pic.bgr.data());
  }
}
BENCHMARK(BM_CaptureSim)->Unit(benchmark::kMillisecond);

// range(0): depth (24, 32) or 0 for JPEG of quality 80.
void BM_WriteCapture(benchmark::State& state) {
  const kx::platform::BgrImage pic = ToBgr(TheRig().a);
  const int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (depth == 0)
      kx::vision::WriteJpeg(Dir() / "w.jpg", pic, 80);
    else
      kx::vision::WriteBmp(Dir() / "w.bmp", pic, depth);
  }
}
BENCHMARK(BM_WriteCapture)->Arg(24)->Arg(32)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LoadCaptureBmp(benchmark::State& state) {
  kx::vision::WriteBmp(Dir() / "l.bmp", ToBgr(TheRig().a), 24);
  for (auto _ : state) benchmark::DoNotOptimize(kx::vision::LoadPicture(Dir() / "l.bmp").data);
}
BENCHMARK(BM_LoadCaptureBmp)->Unit(benchmark::kMillisecond);

void BM_LoadTemplatePng(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) benchmark::DoNotOptimize(kx::vision::LoadPicture(kx::text::ToUtf8(rig.templ)).data);
}
BENCHMARK(BM_LoadTemplatePng)->Unit(benchmark::kMicrosecond);

// The reference: one cv::matchTemplate + cv::minMaxLoc on one thread.
void BM_BareMatch(benchmark::State& state) {
  Rig& rig = TheRig();
  kx::vision::InitVision();
  cv::Mat t = rig.a(kPlace).clone();
  const int method = Method(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cv::Mat map;
    cv::matchTemplate(rig.a, t, map, method);
    double mn, mx;
    cv::Point a, b;
    cv::minMaxLoc(map, &mn, &mx, &a, &b);
    benchmark::DoNotOptimize(mx);
  }
}
BENCHMARK(BM_BareMatch)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Our split match alone.
void BM_SplitMatch(benchmark::State& state) {
  Rig& rig = TheRig();
  cv::Mat t = rig.a(kPlace).clone();
  const int method = Method(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    kx::vision::MatchExtremes e;
    kx::vision::MatchExtremesOf(rig.a, t, method, e);
    benchmark::DoNotOptimize(e.max);
  }
}
BENCHMARK(BM_SplitMatch)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A poll of an image condition on a screen that changed since the last one
// (capture, capture file, match).
void BM_ImageConditionFresh(benchmark::State& state) {
  Rig& rig = TheRig();
  const std::string method = std::to_string(state.range(0));
  const std::string param = rig.templ + ",S,," + method + ",20";
  bool flip = false;
  for (auto _ : state) {
    state.PauseTiming();
    rig.screen.SetImage(ToBgr(flip ? rig.a : rig.b));
    flip = !flip;
    state.ResumeTiming();
    if (rig.vision->TestImageCondition(param) != kx::vision::VisionCommands::ImageTest::Recognised)
      state.SkipWithError("not recognised");
  }
}
BENCHMARK(BM_ImageConditionFresh)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Paired runs: each iteration times a bare single-threaded match and a
// fresh image-condition poll back to back on the same screen; the counters
// give the best times of each and their ratio (poll / bare), which stays
// meaningful when other programs load the machine.
void BM_FreshPollVsBare(benchmark::State& state) {
  Rig& rig = TheRig();
  kx::vision::InitVision();
  const int field = static_cast<int>(state.range(0));
  const int method = Method(field);
  const std::string param = rig.templ + ",S,," + std::to_string(field) + ",20";
  cv::Mat t = rig.a(kPlace).clone();
  double bestBare = 1e18, bestPoll = 1e18;
  bool flip = false;
  auto now = [] { return std::chrono::steady_clock::now(); };
  for (auto _ : state) {
    rig.screen.SetImage(ToBgr(flip ? rig.a : rig.b));
    flip = !flip;
    auto t0 = now();
    cv::Mat map;
    cv::matchTemplate(flip ? rig.b : rig.a, t, map, method);
    double mn, mx;
    cv::Point p0, p1;
    cv::minMaxLoc(map, &mn, &mx, &p0, &p1);
    auto t1 = now();
    benchmark::DoNotOptimize(rig.vision->TestImageCondition(param));
    auto t2 = now();
    bestBare = std::min(bestBare, std::chrono::duration<double, std::milli>(t1 - t0).count());
    bestPoll = std::min(bestPoll, std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  state.counters["bare_ms"] = bestBare;
  state.counters["poll_ms"] = bestPoll;
  state.counters["ratio"] = bestPoll / bestBare;
}
BENCHMARK(BM_FreshPollVsBare)->Arg(1)->Arg(2)->Arg(3)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageConditionUnchanged(benchmark::State& state) {
  Rig& rig = TheRig();
  const std::string param = rig.templ + ",S,,2,20";
  rig.vision->TestImageCondition(param);
  for (auto _ : state) benchmark::DoNotOptimize(rig.vision->TestImageCondition(param));
}
BENCHMARK(BM_ImageConditionUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole screen scanned for a colour that is not there.
void BM_ColorSearchWholeScreen(benchmark::State& state) {
  Rig& rig = TheRig();
  const std::string param = kx::text::ToCp932("0,0,1919,1079,FE01FE,左ｸﾘｯｸ,,,何もしない,,,1");
  for (auto _ : state) rig.vision->RunColorSearchStep(param);
}
BENCHMARK(BM_ColorSearchWholeScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
