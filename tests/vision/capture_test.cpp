// Picture files and the capture step.
#include "vision/capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "vision/picture_files.h"
#include "vision_rig.h"

namespace kx::testing {
namespace {

// Reads the file as raw bytes; a file that cannot be opened gives an empty string, so prefix
// checks on it compare against "" instead of failing.
std::string Bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The first value of the first quantisation table of a JPEG file.
int FirstQuantValue(const std::filesystem::path& p) {
  const std::string b = Bytes(p);
  // Finds the first 0xFF 0xDB marker. The first table value sits five bytes after it, behind the
  // two marker bytes, the two length bytes and the precision/table byte. The bound i + 5 < size
  // keeps b[i + 5] in range.
  for (size_t i = 0; i + 5 < b.size(); ++i)
    if (static_cast<uint8_t>(b[i]) == 0xFF && static_cast<uint8_t>(b[i + 1]) == 0xDB)
      return static_cast<uint8_t>(b[i + 5]);
  // -1 means no table was found, as with a BMP or a missing file, and it never equals the expected
  // 3 or 6.
  return -1;
}

// Colours that 5-5-5 and 5-6-5 keep exactly.
cv::Mat FourColours() {
  // The width of 7 is odd, so at most depths BMP rows need padding out to four bytes.
  cv::Mat m(5, 7, CV_8UC3);
  // Each channel is 0, 64, 128 or 248. All are multiples of 8, so they survive 5-bit and 6-bit
  // channels unchanged. Pixel (x, y) takes c[(x + 2y) % 4], so (1, 1) gets c[3] and each row
  // starts two colours further on.
  const cv::Vec3b c[4] = {{0, 0, 0}, {248, 248, 248}, {0, 128, 248}, {248, 64, 0}};
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x) m.at<cv::Vec3b>(y, x) = c[(x + 2 * y) % 4];
  return m;
}

TEST(BmpWriter, EveryDepthReadsBackWithItsPixels) {
  TempDir dir;
  const cv::Mat four = FourColours();
  // The 1-bit case may hold only two colours, so every non-black pixel becomes 248 grey.
  cv::Mat two = four.clone();
  for (int y = 0; y < two.rows; ++y)
    for (int x = 0; x < two.cols; ++x)
      if (two.at<cv::Vec3b>(y, x) != cv::Vec3b(0, 0, 0)) two.at<cv::Vec3b>(y, x) = {248, 248, 248};
  for (int depth : {1, 4, 8, 15, 16, 24, 32, vision::kScreenDepth}) {
    const cv::Mat& src = depth == 1 ? two : four;
    const auto file = dir.path / ("d" + std::to_string(depth) + ".bmp");
    ASSERT_TRUE(vision::WriteBmp(file, ToBgr(src), depth));
    const std::string b = Bytes(file);
    ASSERT_GT(b.size(), 30u);
    // Byte 28 is the bit-count field: a 14-byte file header plus 14 bytes into the info header.
    // Depth 15 is stored as 16, and the screen depth as 32.
    const int bits = static_cast<uint8_t>(b[28]);
    EXPECT_EQ(bits, depth == 15 ? 16 : depth == vision::kScreenDepth ? 32 : depth);
    cv::Mat back = cv::imread(file.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(back.empty()) << depth;
    // An infinity norm of 0 means every pixel came back exactly.
    EXPECT_EQ(cv::norm(back, src, cv::NORM_INF), 0) << depth;
  }
  // More colours than an 8-bit palette holds: nearest colours of a fixed palette.
  const cv::Mat noise = Noise(40, 30, 9);
  ASSERT_TRUE(vision::WriteBmp(dir.path / "n8.bmp", ToBgr(noise), 8));
  cv::Mat back = cv::imread((dir.path / "n8.bmp").string(), cv::IMREAD_COLOR);
  ASSERT_EQ(back.size(), noise.size());
  // Each channel of each pixel must land within 40 of the source.
  EXPECT_LE(cv::norm(back, noise, cv::NORM_INF), 40);
}

TEST(BmpWriter, DepthFieldsOutsideTheListKeepTheScreenDepth) {
  // Only exact listed strings are taken. "2", "" and the zero-padded "08" all fall back to the
  // screen depth.
  EXPECT_EQ(vision::DepthFromField("4"), 4);
  EXPECT_EQ(vision::DepthFromField("15"), 15);
  EXPECT_EQ(vision::DepthFromField("2"), vision::kScreenDepth);
  EXPECT_EQ(vision::DepthFromField(""), vision::kScreenDepth);
  EXPECT_EQ(vision::DepthFromField("08"), vision::kScreenDepth);
}

// A rig whose screen shows a 400 by 300 noise image. Run converts its UTF-8 parameter to CP932
// first, and Out builds a path inside the rig's "out" folder.
struct CaptureRig : VisionRig {
  cv::Mat pixels = Noise(400, 300, 11);
  CaptureRig() { screen.SetImage(ToBgr(pixels)); }
  void Run(const std::string& paramUtf8) { vision->Capture().RunCaptureStep(text::ToCp932(paramUtf8)); }
  std::string Out(const std::string& name) { return (dir.path / "out" / name).string(); }
};

TEST(CaptureStep, JpegQualityRule) {
  CaptureRig rig;
  std::filesystem::create_directories(rig.dir.path / "out");
  // Quality 90 puts 3 first in the luminance table, 80 puts 6.
  const std::pair<std::string, int> cases[] = {{"", 3}, {",80", 6}, {",0", 3}, {",abc", 3}, {",100", 3}};
  int n = 0;
  for (const auto& [fifth, first] : cases) {
    const std::string name = "q" + std::to_string(n++) + ".jpg";
    // The comma-separated fields are the source, the cursor flag, the file and the fifth field.
    rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし," + rig.Out(name) + "," + fifth);
    EXPECT_EQ(FirstQuantValue(rig.dir.path / "out" / name), first) << fifth;
  }
  // ".JPG" is JPEG; ".jpeg" and ".png" get BMP content under their names.
  rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし," + rig.Out("u.JPG") + ",");
  rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし," + rig.Out("b.jpeg") + ",");
  rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし," + rig.Out("p.png") + ",");
  EXPECT_EQ(Bytes(rig.dir.path / "out" / "u.JPG").substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(Bytes(rig.dir.path / "out" / "b.jpeg").substr(0, 2), "BM");
  EXPECT_EQ(Bytes(rig.dir.path / "out" / "p.png").substr(0, 2), "BM");
}

TEST(CaptureStep, NamesNeverOverwriteAndAMissingFolderWritesNothing) {
  CaptureRig rig;
  const auto out = rig.dir.path / "out";
  std::filesystem::create_directories(out);
  std::ofstream(out / "shot.bmp") << "old";
  std::ofstream(out / "shot(2).bmp") << "old";
  // Both shot.bmp and shot(2).bmp exist, so the picture goes to shot(3).bmp and the old files stay
  // untouched.
  rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし," + rig.Out("shot.bmp") + ",");
  EXPECT_EQ(Bytes(out / "shot.bmp"), "old");
  EXPECT_EQ(Bytes(out / "shot(3).bmp").substr(0, 2), "BM");

  // The time name drops the written name: yymmddhhnnss (the rig's clock).
  rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし," + rig.Out("x.jpg") + ",日時");
  rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし," + rig.Out("x.jpg") + ",日");
  rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし," + rig.Out("x.bmp") + ",時");
  EXPECT_TRUE(std::filesystem::exists(out / "261212093000.jpg"));
  EXPECT_TRUE(std::filesystem::exists(out / "261212.jpg"));
  EXPECT_TRUE(std::filesystem::exists(out / "093000.bmp"));
  EXPECT_FALSE(std::filesystem::exists(out / "x.jpg"));

  // A dangling link takes its name: the picture is not written where it
  // leads, but under the next free name.
  std::filesystem::create_symlink(rig.dir.path / "elsewhere.bmp", out / "link.bmp");
  rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし," + rig.Out("link.bmp") + ",");
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path / "elsewhere.bmp"));
  EXPECT_EQ(Bytes(out / "link(2).bmp").substr(0, 2), "BM");

  // Counts the rig folder's entries. Neither a path in a missing folder nor a bare relative name
  // may add any entry.
  const size_t before = std::distance(std::filesystem::directory_iterator(rig.dir.path), {});
  rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし," + (rig.dir.path / "nowhere" / "a.bmp").string() + ",");
  rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし,bare.bmp,");
  EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(rig.dir.path), {})), before);
  EXPECT_FALSE(std::filesystem::exists("bare.bmp"));
}

TEST(CaptureStep, RectangleCursorAndClipboard) {
  CaptureRig rig;
  std::filesystem::create_directories(rig.dir.path / "out");
  // The fields after the source are x1;y1;x2;y2, so the size is 300-100 by 200-100, which is 200
  // by 100.
  rig.Run("範囲指定;100;100;300;200,なし," + rig.Out("r.bmp") + ",,24");
  cv::Mat r = cv::imread(rig.Out("r.bmp"), cv::IMREAD_COLOR);
  ASSERT_EQ(r.size(), cv::Size(200, 100));
  EXPECT_EQ(cv::norm(r, rig.pixels(cv::Rect(100, 100, 200, 100)), cv::NORM_INF), 0);

  // Fewer than five parts keep the last rectangle; the cursor is drawn 10
  // pixels up and left (the arrow's white corner, black inside).
  rig.desktop.SetCursorPos(150, 130);
  rig.Run("範囲指定,あり," + rig.Out("c.bmp") + ",,24");
  cv::Mat c = cv::imread(rig.Out("c.bmp"), cv::IMREAD_COLOR);
  ASSERT_EQ(c.size(), cv::Size(200, 100));
  EXPECT_EQ(c.at<cv::Vec3b>(20, 40), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(c.at<cv::Vec3b>(22, 41), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(c.at<cv::Vec3b>(0, 0), rig.pixels.at<cv::Vec3b>(100, 100));
  // A rectangle near the end of the int range: the pointer is far off it.
  rig.Run("範囲指定;-2147483600;0;-2147483500;10,あり," + rig.Out("far.bmp") + ",,24");
  EXPECT_EQ(cv::imread(rig.Out("far.bmp"), cv::IMREAD_COLOR).size(), cv::Size(100, 10));

  // Captures to the clipboard instead of a file; the rig records one operation carrying the full
  // 400 by 300 image.
  rig.Run("ﾃﾞｽｸﾄｯﾌﾟ,なし,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ,");
  auto clip = rig.Ops("clipboard");
  ASSERT_EQ(clip.size(), 1u);
  EXPECT_EQ(clip[0]["image"], nlohmann::json({400, 300}));
}

// A rectangle far larger than any screen would take gigabytes: it is
// refused and logged. Coordinates at the ends of the int range do not
// overflow.
TEST(CaptureStep, AnOversizedRectangleIsRefused) {
  CaptureRig rig;
  std::filesystem::create_directories(rig.dir.path / "out");
  // 40000 by 10 has a small area yet is refused, so a single side can be too long. 9000 by 9000 is
  // too large overall. The full int range would overflow an int width.
  for (const char* rect : {"0;0;40000;10", "0;0;9000;9000", "-2147483648;0;2147483647;10"})
    rig.Run(std::string("範囲指定;") + rect + ",なし," + rig.Out("big.bmp") + ",,24");
  EXPECT_TRUE(std::filesystem::is_empty(rig.dir.path / "out"));
  // Each of the three refused runs logs the same message once.
  EXPECT_EQ(rig.LogTexts(), std::vector<std::string>(3, "機能'ｷｬﾌﾟﾁｬ'は実行できませんでした(範囲が大きすぎます)"));
  // 8192 by 8192 is the largest accepted square. 32768 by 1 is refused on its width alone.
  EXPECT_FALSE(vision::ShotTooLarge(8192, 8192));
  EXPECT_TRUE(vision::ShotTooLarge(8192, 8193));
  EXPECT_TRUE(vision::ShotTooLarge(32768, 1));
}

TEST(CaptureStep, ActiveWindowIsCutAtTheScreenEdge) {
  sim::SimWindowSpec w;
  w.title = "Left";
  // The rect is x, y, width, height: 200 wide from x = -50 leaves 150 columns on screen, starting
  // at x = 0.
  w.rect = {-50, 10, 200, 100};
  VisionRig rig({w});
  const cv::Mat pixels = Noise(400, 300, 12);
  rig.screen.SetImage(ToBgr(pixels));
  std::filesystem::create_directories(rig.dir.path / "out");
  const std::string file = (rig.dir.path / "out" / "w.bmp").string();
  rig.vision->Capture().RunCaptureStep(text::ToCp932("ｳｲﾝﾄﾞｳ,なし," + file + ",,24"));
  cv::Mat m = cv::imread(file, cv::IMREAD_COLOR);
  ASSERT_EQ(m.size(), cv::Size(150, 100));
  EXPECT_EQ(cv::norm(m, pixels(cv::Rect(0, 10, 150, 100)), cv::NORM_INF), 0);
}

TEST(CaptureStep, TimeoutPictureIsAQuality80Jpeg) {
  CaptureRig rig;
  const auto file = rig.dir.path / "t.jpg";
  std::ofstream(file) << "old";
  // Overwrites the existing file. A first table value of 6 marks quality 80.
  ASSERT_TRUE(rig.vision->Capture().SaveScreenAsJpeg(file));
  EXPECT_EQ(FirstQuantValue(file), 6);
  EXPECT_EQ(cv::imread(file.string()).size(), cv::Size(400, 300));
}

TEST(RegionSelection, DragsNormaliseAndSaveNumberedPngs) {
  // The corners come out ordered whichever way the drag went.
  EXPECT_EQ(vision::NormaliseDrag(300, 200, 100, 50), (vision::DragRect{100, 50, 300, 200}));
  EXPECT_EQ(vision::NormaliseDrag(100, 50, 300, 200), (vision::DragRect{100, 50, 300, 200}));
  // Numbers are zero-padded to four digits: width 30-10 = 20, height 50-20 = 30. With false, the
  // given point shows as the start and the rest stays zero.
  EXPECT_EQ(text::ToUtf8(vision::SelectionStatus(true, 10, 20, 30, 50)),
            "指定範囲：(0010,0020)→(0030,0050)  幅：0020 高さ：0030");
  EXPECT_EQ(text::ToUtf8(vision::SelectionStatus(false, 0, 0, 7, 8)),
            "指定範囲：(0007,0008)→(0000,0000)  幅：0000 高さ：0000");

  TempDir dir;
  const cv::Mat frozen = Noise(100, 80, 13);
  // A click without a drag has no area: no file.
  EXPECT_TRUE(vision::SaveSelectionPng(ToBgr(frozen), vision::NormaliseDrag(5, 5, 5, 9), dir.path).empty());
  // Image1.png is taken, so numbering moves on to Image2.png.
  std::ofstream(dir.path / "Image1.png") << "taken";
  const auto file = vision::SaveSelectionPng(ToBgr(frozen), vision::NormaliseDrag(40, 30, 10, 20), dir.path);
  EXPECT_EQ(file, dir.path / "Image2.png");
  cv::Mat back = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
  // The drag (40, 30) to (10, 20) normalises to a 30 by 10 area at (10, 20).
  ASSERT_EQ(back.size(), cv::Size(30, 10));
  EXPECT_EQ(cv::norm(back, frozen(cv::Rect(10, 20, 30, 10)), cv::NORM_INF), 0);
}

}  // namespace
}  // namespace kx::testing
