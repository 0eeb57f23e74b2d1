#include "vision/matcher.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "platform/picture_reader.h"

namespace kx::vision {
namespace {

constexpr int kMinScore[30] = {650, 700, 750, 800, 820, 840, 860, 880, 900, 910, 920, 930, 940, 950, 960,
                               965, 970, 975, 980, 985, 990, 991, 992, 993, 994, 995, 996, 997, 998, 999};

// Trunc(v * scale + 0.5), toward zero.
int RoundScore(double v, double scale) {
  return static_cast<int>(std::trunc(v * scale + 0.5));
}

// The largest difference between the result maps of a split and a single
// call is a few 1e-5 (correlation coefficient); anything this close to a
// step of the scores is decided by a single call.
constexpr double kSplitTolerance = 1e-4;

bool NearStep(double v, double scale) {
  const double t = v * scale + 0.5;
  return std::fabs(t - std::round(t)) < kSplitTolerance * scale;
}

// The correlation coefficient's score changes only where a level starts.
bool NearLevelStep(double v) {
  const double t = v * 1000 + 0.5;
  for (int m : kMinScore)
    if (std::fabs(t - m) < kSplitTolerance * 1000) return true;
  return false;
}

bool Near(double v, double target) {
  return std::fabs(v - target) < kSplitTolerance;
}

void Extremes(const cv::Mat& map, MatchExtremes& e) {
  e.min = e.max = -9999.0;
  cv::minMaxLoc(map, &e.min, &e.max, &e.minLoc, &e.maxLoc);
}

// OpenCV correlates in tiles of a transform size it derives from the
// template's side (the tile is what is left of the transform after the
// template's overlap). A map side of whole tiles wastes nothing; a leftover
// shorter than a tile, matched as a piece of its own, gets a smaller
// transform instead of a whole tile's.
int TileOf(int templSide) {
  const int block = std::max(cvRound(templSide * 4.5), 256 - templSide + 1);
  return cv::getOptimalDFTSize(block + templSide - 1) - templSide + 1;
}

// [from, to) of a map side as whole tiles and the leftover.
void Cut(int from, int to, int tile, std::vector<std::pair<int, int>>& out) {
  const int whole = (to - from) / tile * tile;
  if (whole > 0) out.emplace_back(from, from + whole);
  if (from + whole < to) out.emplace_back(from + whole, to);
}

bool SingleCall(const cv::Mat& capture, const cv::Mat& templ, int method, MatchExtremes& out) {
  cv::Mat map;
  cv::matchTemplate(capture, templ, map, method);
  Extremes(map, out);
  return true;
}

}  // namespace

int MinScoreForLevel(int level) {
  return level >= 1 && level <= 30 ? kMinScore[level - 1] : 990;
}

int LevelFromScore(int score) {
  int level = 0;
  for (int i = 0; i < 30; ++i)
    if (kMinScore[i] <= score) level = i + 1;
  return level;
}

int MethodFromField(const std::string& field) {
  if (field == "1") return cv::TM_SQDIFF_NORMED;
  if (field == "3") return cv::TM_CCOEFF_NORMED;
  return cv::TM_CCORR_NORMED;
}

ImageMatchResult ScoreExtremes(const MatchExtremes& e, int method, int level, int templWidth, int templHeight) {
  ImageMatchResult r;
  const cv::Point best = method == cv::TM_SQDIFF_NORMED ? e.minLoc : e.maxLoc;
  r.x = best.x;
  r.y = best.y;
  r.width = templWidth;
  r.height = templHeight;
  const int m2 = RoundScore(e.min, 100), bigM2 = RoundScore(e.max, 100), bigM3 = RoundScore(e.max, 1000);
  // Flat or degenerate maps are no match.
  if ((best.x == 0 && best.y == 0 && e.min == 0.0 && e.max == 1.0) || (e.min == 1.0 && e.max == 1.0) ||
      (m2 <= -90 && e.max == 1.0)) {
    r.score = -1;
    r.passed = false;
    return r;
  }
  switch (method) {
    case cv::TM_SQDIFF_NORMED:
      r.passed = m2 <= 0;
      r.score = 20 - m2;
      break;
    case cv::TM_CCOEFF_NORMED:
      r.passed = bigM3 >= MinScoreForLevel(level);
      r.score = LevelFromScore(bigM3);
      break;
    default:
      r.passed = bigM2 >= 100;
      r.score = bigM2 - 80;
      break;
  }
  return r;
}

void InitVision() {
  static std::once_flag once;
  std::call_once(once, [] { cv::setNumThreads(1); });
}

cv::Mat ConformTemplate(const cv::Mat& templ, const cv::Mat& capture) {
  cv::Mat t = templ;
  if (t.depth() != CV_8U) {
    cv::Mat c;
    t.convertTo(c, CV_8U, t.depth() == CV_16U ? 1.0 / 257.0 : 1.0);
    t = c;
  }
  if (t.channels() != capture.channels()) {
    cv::Mat c;
    if (capture.channels() == 3 && t.channels() == 1)
      cv::cvtColor(t, c, cv::COLOR_GRAY2BGR);
    else if (capture.channels() == 3 && t.channels() == 4)
      cv::cvtColor(t, c, cv::COLOR_BGRA2BGR);
    else if (capture.channels() == 1 && t.channels() == 3)
      cv::cvtColor(t, c, cv::COLOR_BGR2GRAY);
    else if (capture.channels() == 1 && t.channels() == 4)
      cv::cvtColor(t, c, cv::COLOR_BGRA2GRAY);
    else
      return cv::Mat();
    t = c;
  }
  return t;
}

bool MatchExtremesOf(const cv::Mat& capture, const cv::Mat& templ, int method, MatchExtremes& out) {
  if (capture.empty() || templ.empty() || templ.cols > capture.cols || templ.rows > capture.rows) return false;
  InitVision();
  const int rows = capture.rows - templ.rows + 1, cols = capture.cols - templ.cols + 1;
  // Small maps are not worth a thread.
  if (rows < 64 || static_cast<double>(rows) * cols < 200000.0) return SingleCall(capture, templ, method, out);

  // Two threads take half the map's rows each. Each half is matched in
  // pieces: whole tiles of the correlation, and the leftover rows and
  // columns as pieces of their own, which get transforms of their own size
  // instead of a whole tile's.
  const int split = rows / 2;
  std::vector<cv::Rect> pieces;  // in map coordinates, in row order
  std::vector<std::pair<int, int>> colCuts;
  Cut(0, cols, TileOf(templ.cols), colCuts);
  const int tileRows = TileOf(templ.rows);
  size_t firstOfBottom = 0;
  for (auto [from, to] : {std::pair{0, split}, std::pair{split, rows}}) {
    if (from == split) firstOfBottom = pieces.size();
    std::vector<std::pair<int, int>> rowCuts;
    Cut(from, to, tileRows, rowCuts);
    for (auto [top, bottom] : rowCuts)
      for (auto [left, right] : colCuts) pieces.emplace_back(left, top, right - left, bottom - top);
  }
  std::vector<MatchExtremes> found(pieces.size());
  auto match = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const cv::Rect& p = pieces[i];
      cv::Mat map;
      cv::matchTemplate(capture(cv::Rect(p.x, p.y, p.width + templ.cols - 1, p.height + templ.rows - 1)), templ, map,
                        method);
      Extremes(map, found[i]);
      found[i].minLoc += p.tl();
      found[i].maxLoc += p.tl();
    }
  };
  bool workerFailed = false;
  std::thread worker([&] {
    try {
      match(firstOfBottom, pieces.size());
    } catch (const cv::Exception&) {
      workerFailed = true;
    }
  });
  try {
    match(0, firstOfBottom);
  } catch (const cv::Exception&) {
    worker.join();
    throw;
  }
  worker.join();
  if (workerFailed) return SingleCall(capture, templ, method, out);

  // The best of the pieces; the first place in row order wins a tie, as in
  // one call (a tie across pieces is decided by one call, below).
  auto before = [](cv::Point a, cv::Point b) { return a.y < b.y || (a.y == b.y && a.x < b.x); };
  MatchExtremes e = found[0];
  for (size_t i = 1; i < found.size(); ++i) {
    const MatchExtremes& f = found[i];
    if (f.min < e.min || (f.min == e.min && before(f.minLoc, e.minLoc))) {
      e.min = f.min;
      e.minLoc = f.minLoc;
    }
    if (f.max > e.max || (f.max == e.max && before(f.maxLoc, e.maxLoc))) {
      e.max = f.max;
      e.maxLoc = f.maxLoc;
    }
  }
  const bool sq = method == cv::TM_SQDIFF_NORMED;
  const cv::Point best = sq ? e.minLoc : e.maxLoc;
  // Another piece's best as close as the pieces' own rounding.
  bool closeBests = false;
  for (const MatchExtremes& f : found) {
    const cv::Point at = sq ? f.minLoc : f.maxLoc;
    if (at != best && Near(sq ? f.min : f.max, sq ? e.min : e.max)) closeBests = true;
  }
  bool nearStep = false;
  switch (method) {
    case cv::TM_SQDIFF_NORMED:
      nearStep = NearStep(e.min, 100);
      break;
    case cv::TM_CCOEFF_NORMED:
      nearStep = NearLevelStep(e.max);
      break;
    default:
      nearStep = NearStep(e.max, 100);
      break;
  }
  // The exact tests of the no-match rules.
  const bool nearRule =
      Near(e.max, 1.0) && (Near(e.min, 1.0) || e.min < -0.85 || (best.x <= 1 && best.y <= 1 && Near(e.min, 0.0)));
  const bool doubtful = closeBests || nearStep || nearRule;
  if (doubtful) return SingleCall(capture, templ, method, out);
  out = e;
  return true;
}

ImageMatchResult MatchPictures(const cv::Mat& capture, const cv::Mat& templ, int method, int level) {
  ImageMatchResult r;
  if (capture.empty() || templ.empty()) return r;
  r.width = templ.cols;
  r.height = templ.rows;
  // A picture larger than the capture is nowhere in it: no need to convert it.
  if (templ.cols > capture.cols || templ.rows > capture.rows) return r;
  try {
    cv::Mat t = ConformTemplate(templ, capture);
    MatchExtremes e;
    if (t.empty() || !MatchExtremesOf(capture, t, method, e)) return r;
    return ScoreExtremes(e, method, level, templ.cols, templ.rows);
  } catch (const cv::Exception&) {
    return r;  // pictures OpenCV cannot match with each other
  }
}

cv::Mat LoadPicture(const std::filesystem::path& file) {
  try {
    return platform::ReadPictureFile(file, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
  } catch (const cv::Exception&) {
    return cv::Mat();
  }
}

ImageMatchResult MatchImageFiles(const std::filesystem::path& templ, const std::filesystem::path& capture, int method,
                                 int level) {
  cv::Mat c = LoadPicture(capture);
  cv::Mat t = LoadPicture(templ);
  if (c.empty() || t.empty()) return ImageMatchResult{};
  if (c.depth() != CV_8U) c.convertTo(c, CV_8U, c.depth() == CV_16U ? 1.0 / 257.0 : 1.0);
  return MatchPictures(c, t, method, level);
}

cv::Mat TemplateCache::Get(const std::filesystem::path& file) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return cv::Mat();
  const auto stamp = std::filesystem::last_write_time(file, ec);
  if (ec) return cv::Mat();
  auto it = entries_.find(file);
  if (it != entries_.end() && it->second.size == size && it->second.stamp == stamp) return it->second.picture;
  if (it != entries_.end()) {
    bytes_ -= it->second.picture.total() * it->second.picture.elemSize();
    entries_.erase(it);
  }
  // A file that cannot be decoded is remembered too (as an empty picture),
  // so a poll does not read it again until it changes.
  cv::Mat pic = LoadPicture(file);
  const size_t bytes = pic.total() * pic.elemSize();
  if (bytes_ + bytes > kMaxBytes || entries_.size() >= kMaxEntries) Clear();
  entries_[file] = Entry{size, stamp, pic};
  bytes_ += bytes;
  return pic;
}

void TemplateCache::Clear() {
  entries_.clear();
  bytes_ = 0;
}

}  // namespace kx::vision
