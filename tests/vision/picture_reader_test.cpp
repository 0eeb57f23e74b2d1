// Pictures read through the plugin come out as OpenCV's own reader gives
// them, in every format and with every flag the programs use.
#include "platform/picture_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "vision_rig.h"

namespace kx {
namespace {

TEST(PictureReader, ReadsAsOpenCvDoes) {
  testing::TempDir dir;
  const cv::Mat colour = testing::Noise(37, 21, 5);
  cv::Mat alpha, grey, deep;
  cv::cvtColor(colour, alpha, cv::COLOR_BGR2BGRA);
  alpha.forEach<cv::Vec4b>([](cv::Vec4b& p, const int* at) { p[3] = static_cast<uchar>(at[1] * 7); });
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  grey.convertTo(deep, CV_16U, 257.0, 3.0);
  // The file names: a UTF-8 one as the wallpaper step passes them.
  const std::vector<std::pair<std::string, cv::Mat>> files = {
      {"colour.png", colour}, {"alpha.png", alpha},   {"deep.png", deep},  {"grey.bmp", grey},
      {"colour.bmp", colour}, {"colour.jpg", colour}, {"壁紙.png", colour}};
  const int flags[] = {cv::IMREAD_COLOR, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_UNCHANGED,
                       cv::IMREAD_GRAYSCALE};
  for (const auto& [name, picture] : files) {
    const auto file = dir.path / name;
    ASSERT_TRUE(cv::imwrite(file.string(), picture)) << name;
    for (int f : flags) {
      const cv::Mat want = cv::imread(file.string(), f);
      const cv::Mat got = platform::ReadPictureFile(file, f);
      ASSERT_FALSE(want.empty()) << name << " " << f;
      ASSERT_EQ(got.type(), want.type()) << name << " " << f;
      ASSERT_EQ(got.size(), want.size()) << name << " " << f;
      EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << name << " " << f;
    }
  }
  // 16 bits stay 16 bits when asked for.
  EXPECT_EQ(platform::ReadPictureFile(dir.path / "deep.png", cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR).type(),
            CV_16UC1);

  std::ofstream(dir.path / "bad.png") << "not a picture";
  for (const char* name : {"missing.png", "bad.png", ""})
    EXPECT_TRUE(platform::ReadPictureFile(dir.path / name, cv::IMREAD_COLOR).empty()) << name;
}

}  // namespace
}  // namespace kx
