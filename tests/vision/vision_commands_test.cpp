// Image recognition, colour search and colour get, and their conditions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>

#include "document/step_record.h"
#include "vision_rig.h"

namespace kx::testing {
namespace {

using vision::VisionCommands;

// A screen of noise with a template cut from it at (123, 77), 41 x 21.
struct ImageRig : VisionRig {
  // The noise screen the template is cut from; later tests reuse it to restore the screen or to
  // copy the template into other pictures.
  cv::Mat pixels = Noise(400, 300, 21);
  std::string templ;
  // The screen is set before the template is saved, and templ keeps the path Save returns, so
  // every step names that file first.
  explicit ImageRig(const std::vector<sim::SimWindowSpec>& wins = {}) : VisionRig(wins) {
    screen.SetImage(ToBgr(pixels));
    templ = Save("t.png", pixels(cv::Rect(123, 77, 41, 21)).clone());
  }
  // Takes the fields after the file name in UTF-8 and converts them to CP932, so the step text is
  // the template path, a comma, then the converted fields.
  void Step(const std::string& restUtf8) { vision->RunImageStep(templ + "," + text::ToCp932(restUtf8)); }
};

// The found place is (123, 77), so each click lands there plus the offsets; text that is not a
// number gives half the size, halved to even: 41 gives 20 and 21 gives 10.
TEST(ImageStep, ClicksAtTheOffsetsOfTheFoundPlace) {
  ImageRig rig;
  const struct {
    std::string offsets;
    int x, y;
  } cases[] = {
      {"abc,", 123 + 20, 77 + 10},  // not numbers: half the size, halves to even
      {"0,0", 123, 77},
      {"-10,5", 113, 82},
      // Offsets past the int range stay at its edge instead of wrapping.
      {"2147483647,-4294967296", 2147483647, -2147483647 - 1},
      {"4294967306,0", 2147483647, 77},
  };
  for (const auto& c : cases) {
    rig.mouse.actions.clear();
    // The fields are target, target text, action, two offsets, miss action, two miss fields,
    // method and level.
    rig.Step("S,,左ｸﾘｯｸ," + c.offsets + ",N,,,2,20");
    ASSERT_EQ(rig.mouse.actions.size(), 1u) << c.offsets;
    EXPECT_EQ(text::ToUtf8(rig.mouse.actions[0].tag), "左ｸﾘｯｸ");
    EXPECT_EQ(rig.mouse.actions[0].x, c.x) << c.offsets;
    EXPECT_EQ(rig.mouse.actions[0].y, c.y) << c.offsets;
    // The player's current point follows the click, not just the mouse record.
    EXPECT_EQ(rig.player->State().cur.x, c.x);
  }
  // Methods 1 and 3, a lower-case or unknown target (whole screen).
  for (const char* rest : {"s,,左ｸﾘｯｸ,0,0,N,,,1,20", "x,,左ｸﾘｯｸ,0,0,N,,,3,30", "S,,左ｸﾘｯｸ,0,0,N,,,abc,abc"}) {
    rig.mouse.actions.clear();
    rig.Step(rest);
    ASSERT_EQ(rig.mouse.actions.size(), 1u) << rest;
    // Lower-case or unknown targets and unreadable method or level all still find the place at x
    // 123.
    EXPECT_EQ(rig.mouse.actions[0].x, 123) << rest;
  }
  // Ten fields: nothing at all.
  rig.mouse.actions.clear();
  // Without the level field the step does nothing, not even the miss action.
  rig.Step("S,,左ｸﾘｯｸ,0,0,N,,,2");
  EXPECT_TRUE(rig.mouse.actions.empty());
}

TEST(ImageStep, JumpsFollowTheListLengthsAndLabels) {
  ImageRig rig;
  rig.List(document::ListKind::Repeat).assign(10, Step(0, 0, 0, "ｺﾒﾝﾄ", ""));
  auto& end = rig.List(document::ListKind::End);
  end.assign(7, Step(0, 0, 0, "ｺﾒﾝﾄ", ""));
  end[6] = Step(0, 0, 0, "ﾗﾍﾞﾙ", "start");
  rig.flow.OnStart();
  const struct {
    std::string rest;
    std::string jump;  // "" none
  } cases[] = {
      {"S,,J,2,50,N,,,2,20", ""},  // line beyond the Repeat list
      {"S,,J,2,10,N,,,2,20", "2,10"},
      {"S,,j,4,start,N,,,2,20", "3,7"},  // the label's place
      {"S,,J,4,nolabel,N,,,2,20", "4,nolabel"},
      {"S,,J,5,1,N,,,2,20", ""},
  };
  for (const auto& c : cases) {
    rig.flow.jumps.clear();
    rig.Step(c.rest);
    EXPECT_EQ(rig.flow.jumps.size(), c.jump.empty() ? 0u : 1u) << c.rest;
    if (!c.jump.empty() && !rig.flow.jumps.empty()) {
      EXPECT_EQ(rig.flow.jumps[0], c.jump);
    }
    // The player's jumped flag is set exactly when a jump is recorded.
    EXPECT_EQ(rig.player->State().jumpedFlag, !c.jump.empty()) << c.rest;
  }
  // The miss action jumps when the picture is not there.
  rig.flow.jumps.clear();
  // A fresh noise screen without the template makes the step miss, so the miss action J,1,0 jumps
  // and no click is made.
  rig.screen.SetImage(ToBgr(Noise(400, 300, 99)));
  rig.Step("S,,左ｸﾘｯｸ,0,0,J,1,0,2,20");
  EXPECT_EQ(rig.flow.jumps, std::vector<std::string>{"1,0"});
  EXPECT_TRUE(rig.mouse.actions.empty());
}

// The window sits at (30, 40) and shows the template at (10, 12) of its own picture, so the click
// is at (40, 52) in screen coordinates.
TEST(ImageStep, WindowTargetsGiveScreenCoordinatesAndMinimisedWindowsAreMissed) {
  sim::SimWindowSpec viewer;
  viewer.title = "Viewer";
  viewer.className = "ViewClass";
  viewer.rect = {30, 40, 200, 150};
  ImageRig rig({viewer});
  // The window shows the template at (10, 12) of its own picture.
  cv::Mat own = Noise(200, 150, 22);
  rig.pixels(cv::Rect(123, 77, 41, 21)).copyTo(own(cv::Rect(10, 12, 41, 21)));
  rig.Save("viewer.png", own);
  // The window is reopened with viewer.png so its picture, not the screen's, is searched.
  rig.windows.Close(rig.windows.Find(std::nullopt, KS("Viewer")));
  viewer.image = "viewer.png";
  const platform::WindowHandle h = rig.windows.Open(viewer);
  // The window is named by title, by class, or by both joined with a semicolon.
  for (const char* target : {"T,Viewer", "C,ViewClass", "TC,Viewer;ViewClass"}) {
    rig.mouse.actions.clear();
    rig.Step(std::string(target) + ",左ｸﾘｯｸ,0,0,N,,,2,20");
    ASSERT_EQ(rig.mouse.actions.size(), 1u) << target;
    EXPECT_EQ(rig.mouse.actions[0].x, 40) << target;
    EXPECT_EQ(rig.mouse.actions[0].y, 52) << target;
  }
  // Once minimised, window targets find nothing, while the whole-screen target still clicks.
  rig.windows.Show(h, platform::kSwMinimize);
  rig.mouse.actions.clear();
  rig.Step("T,Viewer,左ｸﾘｯｸ,0,0,N,,,2,20");
  EXPECT_TRUE(rig.mouse.actions.empty());
  rig.Step("S,,左ｸﾘｯｸ,0,0,N,,,2,20");  // still on the screen itself
  EXPECT_EQ(rig.mouse.actions.size(), 1u);
}

// The picture of the screen goes to a file of the user's alone: a file that
// someone else put under its name (open to all, with a second name, or a
// link) is replaced, never written through.
TEST(ImageStep, TheCaptureFileIsTheUsersAlone) {
  // One case makes the capture name a symbolic link to victim, the other a hard link opened to
  // everyone with mode 0666.
  for (const bool asSymlink : {false, true}) {
    ImageRig rig;
    const auto file = rig.dir.path / "zq_ss_all.bmp", victim = rig.dir.path / "victim";
    std::ofstream(victim) << "keep";
    if (asSymlink) {
      std::filesystem::create_symlink(victim, file);
    } else {
      std::filesystem::create_hard_link(victim, file);
      ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    }
    rig.Step("S,,左ｸﾘｯｸ,0,0,N,,,2,20");
    std::ifstream in(victim);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "keep") << asSymlink;
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << asSymlink;
    // After the step the capture is a regular file with mode 0600 and one link, and larger than
    // the 400 x 300 x 3 pixel bytes alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << asSymlink;
    EXPECT_EQ(st.st_nlink, 1u) << asSymlink;
    EXPECT_GT(st.st_size, 400 * 300 * 3) << asSymlink;
  }
}

TEST(ImageStep, TestModeMessages) {
  ImageRig rig;
  // Test mode returns the rectangle to draw, the place and a CP932 message.
  vision::ImageTestReport r = rig.vision->TestImageStep(rig.templ + "," + text::ToCp932("S,,N,,,N,,,2,20"));
  EXPECT_TRUE(r.drawRect);
  EXPECT_EQ(r.x, 123);
  EXPECT_EQ(text::ToUtf8(r.message), "横=123, 縦=77 にこの画像を見つけました。\r\n\r\n認識判定結果： ○(認識あり)");
  // Method 3 at level 0: found in run mode, but the message wants 0.990.
  cv::Mat blurred = rig.pixels.clone();
  cv::Mat patch = blurred(cv::Rect(123, 77, 41, 21));
  // The patch is 80 percent template and 20 percent noise, close enough for a run-mode match but
  // below the 0.990 the test message asks for.
  cv::addWeighted(patch, 0.8, Noise(41, 21, 5), 0.2, 0, patch);
  rig.screen.SetImage(ToBgr(blurred));
  r = rig.vision->TestImageStep(rig.templ + "," + text::ToCp932("S,,N,,,N,,,3,0"));
  EXPECT_NE(text::ToUtf8(r.message).find("×(認識なし)"), std::string::npos) << text::ToUtf8(r.message);
  // The same step in run mode still clicks once.
  rig.Step("S,,左ｸﾘｯｸ,0,0,N,,,3,0");
  EXPECT_EQ(rig.mouse.actions.size(), 1u);

  // A missing file gets its own message naming the path as given.
  r = rig.vision->TestImageConditionRepeated(text::ToCp932("/nowhere/x.png,S,,2,20"));
  EXPECT_EQ(text::ToUtf8(r.message), "画像'/nowhere/x.png'が見つかりません");
  // A window target with no such window draws no rectangle and reports the picture as not
  // detected.
  r = rig.vision->TestImageConditionRepeated(rig.templ + ",T,Nothing,2,20");
  EXPECT_FALSE(r.drawRect);
  EXPECT_EQ(text::ToUtf8(r.message), "画像を検出できませんでした。\r\n\r\n検出判定結果： ×(未検出)\r\n");
}

TEST(ImageCondition, FollowsTheScreenAndTheTemplateFile) {
  ImageRig rig;
  const std::string cond = rig.templ + ",S,,2,20";
  // Asking twice on the same screen gives the same answer.
  EXPECT_EQ(rig.vision->TestImageCondition(cond), VisionCommands::ImageTest::Recognised);
  EXPECT_EQ(rig.vision->TestImageCondition(cond), VisionCommands::ImageTest::Recognised);  // unchanged screen
  // Switching the screen back and forth four times checks that each call looks at the current
  // screen.
  for (int i = 0; i < 4; ++i) {
    rig.screen.SetImage(ToBgr(Noise(400, 300, 23)));
    EXPECT_EQ(rig.vision->TestImageCondition(cond), VisionCommands::ImageTest::NotRecognised) << i;
    rig.screen.SetImage(ToBgr(rig.pixels));
    EXPECT_EQ(rig.vision->TestImageCondition(cond), VisionCommands::ImageTest::Recognised) << i;
  }
  rig.screen.SetImage(ToBgr(Noise(400, 300, 23)));
  // The same file name with new content that is on the screen now.
  const cv::Mat now = Noise(400, 300, 23);
  rig.Save("t.png", now(cv::Rect(5, 6, 30, 30)).clone());
  const auto file = rig.dir.path / "t.png";
  // The time stamp is moved forward so the cache counts the file as changed and reads the new
  // template.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
  EXPECT_EQ(rig.vision->TestImageCondition(cond), VisionCommands::ImageTest::Recognised);
  EXPECT_EQ(rig.vision->TestImageCondition(text::ToCp932("/nowhere/x.png,S,,2,20")),
            VisionCommands::ImageTest::FileMissing);
  // A folder is no picture file either.
  EXPECT_EQ(rig.vision->TestImageCondition(rig.dir.path.string() + ",S,,2,20"), VisionCommands::ImageTest::FileMissing);
  // An extra field after the level makes the condition not recognised.
  EXPECT_EQ(rig.vision->TestImageCondition(cond + ",extra"), VisionCommands::ImageTest::NotRecognised);
}

// --- colours -----------------------------------------------------------------

struct ColorRig : VisionRig {
  // A 400 x 300 screen of one colour; the red points mark occurrences and the single green one is
  // at x 200, y 100, since at takes row first.
  cv::Mat pixels = cv::Mat(300, 400, CV_8UC3, cv::Scalar(10, 20, 30));
  ColorRig() {
    for (cv::Point p : {cv::Point(19, 10), cv::Point(20, 10), cv::Point(30, 10), cv::Point(399, 5)})
      pixels.at<cv::Vec3b>(p) = {0, 0, 255};
    pixels.at<cv::Vec3b>(100, 200) = {0, 255, 0};
    screen.SetImage(ToBgr(pixels));
  }
  // The point clicked, or (-1, -1).
  platform::Point Search(const std::string& paramUtf8) {
    mouse.actions.clear();
    vision->RunColorSearchStep(text::ToCp932(paramUtf8));
    // Returns the first click only; (-1, -1) means no click was made.
    if (mouse.actions.empty()) return {-1, -1};
    return {mouse.actions[0].x, mouse.actions[0].y};
  }
};

TEST(ColorSearch, OccurrencesRectanglesAndClipping) {
  ColorRig rig;
  // Values with "!" are offsets from this cursor: !-50,!-50 starts at (20, 10), leaving (19, 10)
  // outside, and the end value is clamped so the sum cannot overflow.
  rig.desktop.SetCursorPos(70, 60);
  const struct {
    std::string param;
    int x, y;
  } cases[] = {
      {"20,0,100,100,ff0000,左ｸﾘｯｸ,,,何もしない,,,1", 20, 10},
      {"20,0,100,100,FF0000,左ｸﾘｯｸ,,,何もしない,,,2", 30, 10},
      {"20,0,100,100,FF0000,左ｸﾘｯｸ,,,何もしない,,,3", -1, -1},
      {"20,0,100,100,FF0000,左ｸﾘｯｸ,,,何もしない,,,-1", -1, -1},
      {"20,0,100,100,FF0000,左ｸﾘｯｸ,,,何もしない,,,x", 20, 10},
      {"20,0,100,100,FF0000,左ｸﾘｯｸ,,,何もしない,,", 20, 10},   // no occurrence field
      {"30,10,30,10,FF0000,左ｸﾘｯｸ,,,何もしない,,,1", 30, 10},  // one pixel
      {"!-50,!-50,!100,!100,FF0000,左ｸﾘｯｸ,,,何もしない,,,1", 20, 10},
      {"300,0,5000,50,FF0000,左ｸﾘｯｸ,,,何もしない,,,1", 399, 5},
      {"300,0,!2147483647,50,FF0000,左ｸﾘｯｸ,,,何もしない,,,1", 399, 5},  // the sum stays in range
      {"100,0,20,100,FF0000,左ｸﾘｯｸ,,,何もしない,,,1", -1, -1},          // reversed
      {"0,0,399,299,FF000,左ｸﾘｯｸ,,,何もしない,,,1", -1, -1},            // not a colour text
      {"150,90,250,110,00ff00,右ｸﾘｯｸ,,,何もしない,,,0", 200, 100},
      {"0,0,100,100,FF0000,左ｸﾘｯｸ", 19, 10},  // six fields are enough ...
      {"0,0,100,100,FF0000", -1, -1},         // ... five are not
  };
  for (const auto& c : cases) {
    // With the rectangle 20..100 wide, (19, 10) is outside, so occurrence 1 is (20, 10),
    // occurrence 2 is (30, 10) and there is no third; a width of 5000 is cut to the screen, which
    // still holds (399, 5).
    const platform::Point p = rig.Search(c.param);
    EXPECT_EQ(p.x, c.x) << c.param;
    EXPECT_EQ(p.y, c.y) << c.param;
  }
}

TEST(ColorSearch, RandomOccurrenceAndJumps) {
  ColorRig rig;
  std::set<int> seen;
  // Occurrence 0 picks at random; 40 tries are expected to hit all three red points in the
  // rectangle.
  for (int i = 0; i < 40; ++i) seen.insert(rig.Search("0,0,100,100,FF0000,左ｸﾘｯｸ,,,何もしない,,,0").x);
  EXPECT_EQ(seen, (std::set<int>{19, 20, 30}));

  rig.List(document::ListKind::Begin).assign(3, Step(0, 0, 0, "ｺﾒﾝﾄ", ""));
  rig.List(document::ListKind::Begin)[2] = Step(0, 0, 0, "ﾗﾍﾞﾙ", "here");
  rig.flow.OnStart();
  const struct {
    std::string param;
    std::string jump;
  } cases[] = {
      {"0,0,100,100,FF0000,指定行にｼﾞｬﾝﾌﾟ,1,3,何もしない,,,1", "1,3"},
      {"0,0,100,100,FF0000,指定行にｼﾞｬﾝﾌﾟ,1,4,何もしない,,,1", ""},
      {"0,0,100,100,FF0000,指定行にｼﾞｬﾝﾌﾟ,ﾗﾍﾞﾙ指定,here,何もしない,,,1", "1,3"},
      {"0,0,100,100,FF0000,指定行にｼﾞｬﾝﾌﾟ,ﾗﾍﾞﾙ指定,gone,何もしない,,,1", "ﾗﾍﾞﾙ指定,gone"},
      {"0,0,100,100,0000FF,左ｸﾘｯｸ,,,指定行にｼﾞｬﾝﾌﾟ,1,2,1", "1,2"},
      {"0,0,100,100,0000FF,左ｸﾘｯｸ,,,指定行にｼﾞｬﾝﾌﾟ,1,,1", ""},  // no miss line
  };
  for (const auto& c : cases) {
    rig.flow.jumps.clear();
    rig.Search(c.param);
    ASSERT_EQ(rig.flow.jumps.size(), c.jump.empty() ? 0u : 1u) << c.param;
    if (!c.jump.empty()) {
      EXPECT_EQ(text::ToUtf8(rig.flow.jumps[0]), c.jump);
    }
    EXPECT_EQ(rig.player->State().jumpedFlag, !c.jump.empty());
  }
  // The found point becomes the step's point before the jump.
  EXPECT_EQ(rig.player->State().cur.x, 19);
}

TEST(ColorGet, PointsCursorClipboardAndVariables) {
  ColorRig rig;
  // The cursor rests on the green point; 9999,9999 reads the colour under the cursor.
  rig.desktop.SetCursorPos(200, 100);
  rig.vision->RunColorGetStep(text::ToCp932("9999,9999,!CLIP!"));
  std::string clip;
  ASSERT_TRUE(rig.desktop.GetText(clip));
  EXPECT_EQ(clip, "00FF00");
  rig.vision->RunColorGetStep(text::ToCp932("20,10,$c$"));
  // The second get overwrites $c$ with the background at (0, 0): BGR 10, 20, 30 gives the text
  // 1E140A.
  rig.vision->RunColorGetStep(text::ToCp932("0,0,$c$"));
  EXPECT_EQ(rig.vars.ExpandVariables("$c$"), "1E140A");
  // An x of 9999 alone is an ordinary point off the screen, so $d$ is set but left empty.
  rig.vision->RunColorGetStep(text::ToCp932("9999,100,$d$"));  // an ordinary point, off the screen
  bool empty = false;
  for (const auto& v : rig.vars.List())
    if (v.name == "$d$") empty = v.value.empty();
  EXPECT_TRUE(empty);
  // An empty y leaves $e$ undefined.
  rig.vision->RunColorGetStep(text::ToCp932("1,,$e$"));
  EXPECT_FALSE(rig.vars.IsDefined("$e$"));
  // The number holds red in its low byte, so 0x123456 is written as 563412.
  EXPECT_EQ(vision::ColorTextOf(0x0000FF), "FF0000");
  EXPECT_EQ(vision::ColorTextOf(0x123456), "563412");
}

TEST(ColorCondition, OutcomesOfTheFourCodes) {
  ColorRig rig;
  // The cursor rests on a red point for E and F, which compare the colour under the cursor.
  rig.desktop.SetCursorPos(20, 10);
  using O = VisionCommands::ColorOutcome;
  const struct {
    char code;
    std::string param;
    O outcome;
  } cases[] = {
      {'E', "ff0000", O::Execute},
      {'E', "00FF00", O::Skip},
      {'F', "FF0000", O::Skip},
      {'F', "00FF00", O::Execute},
      {'G', "00FF00,200,100", O::Success},
      {'G', "00FF00,20,10", O::KeepWaiting},
      {'H', "00ff00,200,100", O::KeepWaiting},
      {'H', "00FF00,20,10", O::Success},
  };
  // G succeeds when the colour is at the given point and H when it is not; otherwise both keep
  // waiting, and lower-case hex is accepted.
  for (const auto& c : cases)
    EXPECT_EQ(rig.vision->TestColorCondition(c.code, c.param), c.outcome) << c.code << c.param;
}

}  // namespace
}  // namespace kx::testing
