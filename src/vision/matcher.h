// Template matching of a picture against a capture, with the scores of the
// image step and the image conditions.
//
// Scores: method "1" (normalised square difference) and "2" (normalised
// cross-correlation) give 20 for a perfect match and one less per hundredth
// of difference; method "3" (normalised correlation coefficient) gives the
// level that the correlation maximum reaches. -1 is "no match".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <opencv2/core.hpp>
#include <string>

namespace kx::vision {

struct ImageMatchResult {
  int score = -1;             // -1: no match
  bool passed = false;        // the method's own pass test (test-mode message)
  int x = 0, y = 0;           // top-left of the best place
  int width = 0, height = 0;  // the template's
};

// The correlation maximum in thousandths that a level demands (method 3);
// 990 for a level outside 1..30.
int MinScoreForLevel(int level);
// The highest level whose minimum is <= score; 0 below 650.
int LevelFromScore(int score);

// The OpenCV method of a method field: "1" square difference, "3"
// correlation coefficient, anything else cross-correlation.
int MethodFromField(const std::string& field);

// The extremes of a result map and where they are.
struct MatchExtremes {
  double min = -9999.0, max = -9999.0;
  cv::Point minLoc{0, 0}, maxLoc{0, 0};
};

// Scores a match from the extremes of its result map.
ImageMatchResult ScoreExtremes(const MatchExtremes& e, int method, int level, int templWidth, int templHeight);

// Sets up OpenCV for this program (its own thread pool off: one matching
// call is split across the cores by MatchPictures instead). Call once from
// the main thread before any matching; later calls do nothing.
void InitVision();

// The extremes of matching `templ` over `capture` (same type). The work is
// split into two horizontal strips matched on two threads; when the answer
// could depend on the split (values next to a rounding step or an exact
// test of the scores, or the best places of the strips next to a tie) the
// whole picture is matched in one call, so the answer is always that of a
// single call. False when the template is larger than the capture.
bool MatchExtremesOf(const cv::Mat& capture, const cv::Mat& templ, int method, MatchExtremes& out);

// Brings `templ` to the type of `capture` (channel count and 8-bit depth).
cv::Mat ConformTemplate(const cv::Mat& templ, const cv::Mat& capture);

// Matches `templ` over `capture` and scores it. A template that is larger
// than the capture in either direction, or an empty picture, is no match.
ImageMatchResult MatchPictures(const cv::Mat& capture, const cv::Mat& templ, int method, int level);

// Loads a picture as the matching reads it: any depth, colour as stored
// (alpha dropped). Empty when it cannot be read.
cv::Mat LoadPicture(const std::filesystem::path& file);

// Both files loaded and matched. Score -1 when either cannot be loaded.
ImageMatchResult MatchImageFiles(const std::filesystem::path& templ, const std::filesystem::path& capture, int method,
                                 int level);

// Loaded templates by path; an entry is used while the file keeps its size
// and time stamp. A file that could not be decoded is kept as an empty
// picture on the same terms.
class TemplateCache {
 public:
  // The picture, or an empty one when the file cannot be read.
  cv::Mat Get(const std::filesystem::path& file);
  void Clear();

 private:
  struct Entry {
    uintmax_t size = 0;
    std::filesystem::file_time_type stamp;
    cv::Mat picture;
  };
  std::map<std::filesystem::path, Entry> entries_;
  // The pictures' bytes together; past kMaxBytes the cache starts afresh
  // (a macro that names a new picture file on each round keeps no more).
  size_t bytes_ = 0;
  static constexpr size_t kMaxBytes = size_t{256} << 20;
  static constexpr size_t kMaxEntries = 4096;
};

}  // namespace kx::vision
