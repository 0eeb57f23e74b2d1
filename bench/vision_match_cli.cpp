// Times the image search on two picture files, for side-by-side runs with
// other tools (bench/visgrep_compare.sh):
//   bench_vision_match SCREEN TEMPLATE [METHOD 1|2|3] [RUNS]
// prints the place found, the score and the mean milliseconds of a bare
// single-threaded OpenCV match, of our match, and of our match with both
// files loaded every run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <string>

#include "vision/matcher.h"

namespace {

template <typename F>
double MeanMs(int runs, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SCREEN TEMPLATE [METHOD] [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string screenFile = argv[1], templFile = argv[2];
  const std::string methodField = argc > 3 ? argv[3] : "2";
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
  const int method = kx::vision::MethodFromField(methodField);
  kx::vision::InitVision();
  const cv::Mat screen = kx::vision::LoadPicture(screenFile), templ = kx::vision::LoadPicture(templFile);
  if (screen.empty() || templ.empty()) {
    std::fprintf(stderr, "cannot read the pictures\n");
    return 1;
  }
  const cv::Mat t = kx::vision::ConformTemplate(templ, screen);
  const double bare = MeanMs(runs, [&] {
    cv::Mat map;
    cv::matchTemplate(screen, t, map, method);
    double mn, mx;
    cv::Point a, b;
    cv::minMaxLoc(map, &mn, &mx, &a, &b);
  });
  kx::vision::ImageMatchResult r;
  const double ours = MeanMs(runs, [&] { r = kx::vision::MatchPictures(screen, templ, method, 20); });
  const double files = MeanMs(runs, [&] { r = kx::vision::MatchImageFiles(templFile, screenFile, method, 20); });
  std::printf("found %d,%d score %d\n", r.x, r.y, r.score);
  std::printf("bare matchTemplate+minMaxLoc: %.1f ms\n", bare);
  std::printf("split match: %.1f ms (%.2fx)\n", ours, ours / bare);
  std::printf("split match with both loads: %.1f ms (%.2fx)\n", files, files / bare);
  return 0;
}
