// Scores, levels and the split matching.
#include "vision/matcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <opencv2/imgproc.hpp>

#include "vision/picture_files.h"
#include "vision/vision_commands.h"
#include "vision_rig.h"

namespace kx::vision {
namespace {

TEST(Levels, TableBoundariesBothWays) {
  EXPECT_EQ(MinScoreForLevel(1), 650);
  EXPECT_EQ(MinScoreForLevel(20), 985);
  EXPECT_EQ(MinScoreForLevel(30), 999);
  EXPECT_EQ(MinScoreForLevel(0), 990);
  EXPECT_EQ(MinScoreForLevel(31), 990);
  const std::pair<int, int> cases[] = {{649, 0},  {650, 1},  {699, 1},  {700, 2},  {984, 19}, {985, 20},
                                       {989, 20}, {990, 21}, {998, 29}, {999, 30}, {1000, 30}};
  for (auto [score, level] : cases) EXPECT_EQ(LevelFromScore(score), level) << score;
  for (int level = 1; level <= 30; ++level) EXPECT_EQ(LevelFromScore(MinScoreForLevel(level)), level);
}

TEST(Scores, RoundingAndPassTestsOfTheThreeMethods) {
  struct Case {
    int method;
    double min, max;
    int level;
    int score;
    bool passed;
  } cases[] = {
      {cv::TM_CCOEFF_NORMED, 0.1, 0.9874, 20, 20, true},   // M3 = 987
      {cv::TM_CCOEFF_NORMED, 0.1, 0.9874, 21, 20, false},  // needs 990
      {cv::TM_CCOEFF_NORMED, 0.1, 0.9896, 0, 21, true},    // M3 = 990 at the fallback 990
      {cv::TM_CCOEFF_NORMED, 0.1, 0.9894, 0, 20, false},  {cv::TM_SQDIFF_NORMED, 0.004, 0.5, 20, 20, true},  // m2 = 0
      {cv::TM_SQDIFF_NORMED, 0.006, 0.5, 20, 19, false},                                                     // m2 = 1
      {cv::TM_SQDIFF_NORMED, 0.0, 0.5, 20, 20, true},     {cv::TM_CCORR_NORMED, 0.5, 0.9951, 20, 20, true},  // M2 = 100
      {cv::TM_CCORR_NORMED, 0.5, 0.9949, 20, 19, false},                                                     // M2 = 99
      {cv::TM_CCORR_NORMED, 0.5, 0.90, 20, 10, false},
  };
  for (const Case& c : cases) {
    MatchExtremes e;
    e.min = c.min;
    e.max = c.max;
    e.minLoc = {3, 4};
    e.maxLoc = {5, 6};
    ImageMatchResult r = ScoreExtremes(e, c.method, c.level, 10, 8);
    EXPECT_EQ(r.score, c.score) << c.method << " " << c.min << " " << c.max;
    EXPECT_EQ(r.passed, c.passed) << c.method << " " << c.min << " " << c.max;
    EXPECT_EQ(r.x, c.method == cv::TM_SQDIFF_NORMED ? 3 : 5);
    EXPECT_EQ(r.width, 10);
  }
}

TEST(Scores, DegenerateMapsAreNoMatch) {
  struct Case {
    double min, max;
    cv::Point loc;
    int score;
  } cases[] = {
      {0.0, 1.0, {0, 0}, -1},    // flat at the corner
      {0.0, 1.0, {1, 0}, 30},    // elsewhere it counts
      {1.0, 1.0, {4, 4}, -1},    // everything equal
      {-0.95, 1.0, {4, 4}, -1},  // m2 <= -90 with a maximum of exactly 1
      {-0.95, 0.99, {4, 4}, 21},
  };
  for (const Case& c : cases) {
    MatchExtremes e;
    e.min = c.min;
    e.max = c.max;
    e.minLoc = e.maxLoc = c.loc;
    EXPECT_EQ(ScoreExtremes(e, cv::TM_CCOEFF_NORMED, 20, 4, 4).score, c.score) << c.min << " " << c.max;
  }
}

TEST(Matching, FindsTheExactPlaceWithEveryMethod) {
  cv::Mat screen = testing::Noise(200, 150, 7);
  cv::Mat templ = screen(cv::Rect(37, 61, 20, 10)).clone();
  for (int method : {cv::TM_SQDIFF_NORMED, cv::TM_CCORR_NORMED, cv::TM_CCOEFF_NORMED}) {
    ImageMatchResult r = MatchPictures(screen, templ, method, 20);
    EXPECT_EQ(r.x, 37) << method;
    EXPECT_EQ(r.y, 61) << method;
    EXPECT_EQ(r.score, method == cv::TM_CCOEFF_NORMED ? 30 : 20) << method;
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(r.width, 20);
    EXPECT_EQ(r.height, 10);
  }
  // A grey template is matched against the grey of the capture's colours.
  cv::Mat grey = testing::Noise(200, 150, 8);
  cv::cvtColor(grey, grey, cv::COLOR_BGR2GRAY);
  cv::Mat colour;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  ImageMatchResult g = MatchPictures(colour, grey(cv::Rect(100, 20, 16, 16)).clone(), cv::TM_CCOEFF_NORMED, 20);
  EXPECT_EQ(g.x, 100);
  EXPECT_EQ(g.y, 20);
}

TEST(Matching, TemplateLargerThanTheCaptureIsNoMatch) {
  cv::Mat screen = testing::Noise(50, 40, 1);
  for (cv::Size s : {cv::Size(51, 10), cv::Size(10, 41)}) {
    ImageMatchResult r = MatchPictures(screen, testing::Noise(s.width, s.height, 2), cv::TM_CCORR_NORMED, 20);
    EXPECT_EQ(r.score, -1);
    EXPECT_FALSE(r.passed);
  }
  // Exactly the capture's size: a map of one place is flat, so no match.
  EXPECT_EQ(MatchPictures(screen, screen.clone(), cv::TM_CCORR_NORMED, 20).score, -1);
}

TEST(Matching, SplitMatchingGivesTheAnswerOfOneCall) {
  // Large enough to be split; an imperfect copy so the scores are not all 20.
  const cv::Mat base = testing::Noise(900, 700, 3);
  cv::Mat templ = base(cv::Rect(611, 402, 48, 40)).clone();
  cv::addWeighted(templ, 0.9, testing::Noise(48, 40, 4), 0.1, 0, templ);
  // A second copy in another piece: fainter, or the same (a tie across the
  // pieces, where the first place in row order must win), in the other half
  // or on the same row across a column cut.
  cv::Mat faint;
  cv::addWeighted(templ, 0.7, testing::Noise(48, 40, 5), 0.3, 0, faint);
  struct Case {
    cv::Point second;
    bool tie;
    cv::Point first;  // the place found
  };
  for (const Case& c : {Case{{100, 50}, false, {611, 402}}, Case{{100, 50}, true, {100, 50}},
                        Case{{680, 402}, true, {611, 402}}, Case{{800, 402}, false, {611, 402}}}) {
    const bool tie = c.tie;
    cv::Mat screen = base.clone();
    templ.copyTo(screen(cv::Rect(611, 402, 48, 40)));
    (tie ? templ : faint).copyTo(screen(cv::Rect(c.second, cv::Size(48, 40))));
    for (int method : {cv::TM_SQDIFF_NORMED, cv::TM_CCORR_NORMED, cv::TM_CCOEFF_NORMED}) {
      cv::Mat map;
      cv::matchTemplate(screen, templ, map, method);
      MatchExtremes one;
      cv::minMaxLoc(map, &one.min, &one.max, &one.minLoc, &one.maxLoc);
      MatchExtremes split;
      ASSERT_TRUE(MatchExtremesOf(screen, templ, method, split));
      for (int level : {0, 10, 19, 20, 21, 30}) {
        ImageMatchResult a = ScoreExtremes(one, method, level, 48, 40), b = ScoreExtremes(split, method, level, 48, 40);
        EXPECT_EQ(a.score, b.score) << method << tie;
        EXPECT_EQ(a.passed, b.passed) << method << tie;
        EXPECT_EQ(a.x, b.x) << method << tie;
        EXPECT_EQ(a.y, b.y) << method << tie;
      }
      EXPECT_EQ(method == cv::TM_SQDIFF_NORMED ? split.minLoc : split.maxLoc, c.first) << method << c.second;
    }
  }
}

TEST(Matching, SplitMatchingFindsTheTemplateInEveryPiece) {
  // Places in each kind of piece of a 900x700 capture: whole tiles, the
  // leftover columns, the leftover rows, both, in either half.
  const cv::Mat templ = testing::Noise(48, 40, 7);
  for (cv::Point at : {cv::Point(5, 3), cv::Point(700, 100), cv::Point(300, 600), cv::Point(800, 640),
                       cv::Point(851, 659), cv::Point(200, 331)}) {
    cv::Mat screen = testing::Noise(900, 700, 8);
    templ.copyTo(screen(cv::Rect(at, templ.size())));
    for (int method : {cv::TM_SQDIFF_NORMED, cv::TM_CCORR_NORMED, cv::TM_CCOEFF_NORMED}) {
      MatchExtremes split;
      ASSERT_TRUE(MatchExtremesOf(screen, templ, method, split));
      EXPECT_EQ(method == cv::TM_SQDIFF_NORMED ? split.minLoc : split.maxLoc, at) << method;
    }
  }
}

TEST(Matching, TemplateCacheReloadsAChangedFile) {
  testing::TempDir dir;
  const auto file = dir.path / "t.png";
  cv::imwrite(file.string(), testing::Noise(8, 8, 1));
  TemplateCache cache;
  cv::Mat first = cache.Get(file);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(cache.Get(file).data, first.data);  // kept
  cv::imwrite(file.string(), testing::Noise(9, 8, 2));
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
  EXPECT_EQ(cache.Get(file).cols, 9);
  std::filesystem::remove(file);
  EXPECT_TRUE(cache.Get(file).empty());

  // A file that cannot be decoded is not read again until it changes: the
  // same bytes count of a real picture under the same time stamp is still
  // taken for the broken file.
  const auto bad = dir.path / "bad.png";
  cv::imwrite(bad.string(), testing::Noise(8, 8, 3));
  std::string picture;
  {
    std::ifstream in(bad, std::ios::binary);
    picture.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(bad, std::ios::binary) << std::string(picture.size(), 'x');
  const auto stamp = std::filesystem::last_write_time(bad);
  EXPECT_TRUE(cache.Get(bad).empty());
  std::ofstream(bad, std::ios::binary) << picture;
  std::filesystem::last_write_time(bad, stamp);
  EXPECT_TRUE(cache.Get(bad).empty());
  std::filesystem::last_write_time(bad, stamp + std::chrono::seconds(2));
  EXPECT_EQ(cache.Get(bad).cols, 8);
}

TEST(Matching, FilesAreLoadedAsStored) {
  testing::TempDir dir;
  const cv::Mat screen = testing::Noise(120, 90, 14);
  ASSERT_TRUE(WriteBmp(dir.path / "cap.bmp", testing::ToBgr(screen), 32));
  // A template with an alpha channel matches on its colours.
  cv::Mat withAlpha;
  cv::cvtColor(screen(cv::Rect(70, 30, 12, 12)), withAlpha, cv::COLOR_BGR2BGRA);
  cv::imwrite((dir.path / "t.png").string(), withAlpha);
  ImageMatchResult r = MatchImageFiles(dir.path / "t.png", dir.path / "cap.bmp", cv::TM_SQDIFF_NORMED, 20);
  EXPECT_EQ(r.score, 20);
  EXPECT_EQ(r.x, 70);
  EXPECT_EQ(r.y, 30);
  EXPECT_EQ(MatchImageFiles(dir.path / "none.png", dir.path / "cap.bmp", cv::TM_SQDIFF_NORMED, 20).score, -1);
  std::ofstream(dir.path / "bad.png") << "not a picture";
  EXPECT_EQ(MatchImageFiles(dir.path / "bad.png", dir.path / "cap.bmp", cv::TM_SQDIFF_NORMED, 20).score, -1);
}

TEST(Offsets, HalvesGoToTheEvenNeighbour) {
  const std::pair<int, int> cases[] = {{5, 2}, {7, 4}, {4, 2}, {1, 0}, {3, 2}, {41, 20}, {21, 10}, {0, 0}};
  for (auto [n, half] : cases) EXPECT_EQ(HalfToEven(n), half) << n;
}

}  // namespace
}  // namespace kx::vision
