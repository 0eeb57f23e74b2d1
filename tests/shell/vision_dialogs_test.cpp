// The capture, picture and colour dialogs and the selection overlay on the
// offscreen platform, over a simulated screen: what each dialog reads back
// from a parameter, what it writes, and what a drag on the overlay delivers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_screen.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_windows.h"
#include "qt_app.h"
#include "shell/dialogs/capture_dialog.h"
#include "shell/dialogs/color_dialogs.h"
#include "shell/dialogs/image_dialogs.h"
#include "shell/selection_overlay.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

std::string C(const char* utf8) {
  return text::ToCp932(utf8);
}
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// A 320 x 200 screen whose pixel (x, y) has red x, green y and blue 7.
std::unique_ptr<sim::SimScreen> GradientScreen() {
  auto s = std::make_unique<sim::SimScreen>(320, 200, std::filesystem::path(), nullptr);
  platform::BgrImage pic;
  pic.Resize(320, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = pic.Row(y) + x * 3;
      p[0] = 7;
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x);
    }
  s->SetImage(pic);
  return s;
}

SelectionOverlay* OpenOverlay() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* o = dynamic_cast<SelectionOverlay*>(w); o && o->isVisible()) return o;
  return nullptr;
}

// Once the overlay is up: `drive` acts on it (the test's hands).
void WhenOverlayOpens(std::function<void(SelectionOverlay&)> drive) {
  // The pending timer holds the poll; the poll holds itself only weakly.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [drive, weak = std::weak_ptr<std::function<void()>>(poll)] {
    if (SelectionOverlay* o = OpenOverlay()) {
      drive(*o);
    } else if (auto self = weak.lock()) {
      QTimer::singleShot(10, [self] { (*self)(); });
    }
  };
  QTimer::singleShot(10, [poll] { (*poll)(); });
}

void Drag(SelectionOverlay& o, QPoint from, QPoint to) {
  QTest::mouseMove(&o, from);
  QTest::mousePress(&o, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(&o, to);
  QTest::mouseRelease(&o, Qt::LeftButton, Qt::NoModifier, to);
}

TEST(SelectionOverlay, StatusTextDragAndEscape) {
  test::App();
  auto screen = GradientScreen();
  platform::BgrImage frozen;
  ASSERT_TRUE(screen->CaptureRect(0, 0, 320, 200, frozen));

  {
    SelectionOverlay o(frozen);
    EXPECT_EQ(o.objectName(), "frmToumei");
    EXPECT_EQ(o.geometry(), QRect(0, 0, 320, 200));
    EXPECT_EQ(o.CloseTimer()->interval(), 60000);
    std::string during;
    QTimer::singleShot(0, &o, [&] {
      QTest::mouseMove(&o, QPoint(30, 40));
      EXPECT_EQ(o.Status()->text(), U("指定範囲：(0030,0040)→(0000,0000)  幅：0000 高さ：0000"));
      EXPECT_EQ(o.Status()->x(), 160 - o.Status()->width() / 2);
      QTest::mousePress(&o, Qt::LeftButton, Qt::NoModifier, QPoint(90, 70));
      QMouseEvent move(QEvent::MouseMove, QPointF(20, 10), QPointF(20, 10), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(&o, &move);
      during = o.Status()->text().toStdString();
      QTest::mouseRelease(&o, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    });
    // Bottom-right to top-left gives the same rectangle as the other way.
    EXPECT_EQ(o.Exec(), (vision::DragRect{20, 10, 90, 70}));
    EXPECT_EQ(during, "指定範囲：(0090,0070)→(0020,0010)  幅：-0070 高さ：-0060");
  }
  {
    SelectionOverlay o(frozen);
    QTimer::singleShot(0, &o, [&] { QTest::keyClick(&o, Qt::Key_Escape); });
    EXPECT_FALSE(o.Exec().has_value());
  }
  {
    SelectionOverlay o(frozen);
    o.CloseTimer()->setInterval(20);  // the 60-second close, shortened
    EXPECT_FALSE(o.Exec().has_value());
  }
}

TEST(CaptureDialog, ReadsBackAndWritesItsParameter) {
  test::App();
  struct Case {
    const char* in;
    const char* out;  // OK without changes
  };
  const Case cases[] = {
      {"", "ﾃﾞｽｸﾄｯﾌﾟ,あり,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ,"},
      {"ﾃﾞｽｸﾄｯﾌﾟ,あり,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ,", "ﾃﾞｽｸﾄｯﾌﾟ,あり,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ,"},
      {"ｳｲﾝﾄﾞｳ,なし,/cap/shot.jpg,日時,80", "ｳｲﾝﾄﾞｳ,なし,/cap/shot.jpg,日時,80"},
      {"ｳｲﾝﾄﾞｳ,なし,/cap/shot.jpg,日時,0", "ｳｲﾝﾄﾞｳ,なし,/cap/shot.jpg,日時,100"},  // no quality
      {"範囲指定;0;0;640;480,なし,/cap/area.bmp,,8", "範囲指定;0;0;640;480,なし,/cap/area.bmp,,8"},
      {"範囲指定;1;2;x;40,あり,/cap/a.BMP,,32", "範囲指定;1;2;30;40,あり,/cap/a.BMP,,32"},
      {"ﾃﾞｽｸﾄｯﾌﾟ,なし,/cap/b.JPG,,", "ﾃﾞｽｸﾄｯﾌﾟ,なし,/cap/b.JPG,,100"},
      {"ﾃﾞｽｸﾄｯﾌﾟ,なし,/cap/c.png,,4", "ﾃﾞｽｸﾄｯﾌﾟ,なし,/cap/c.png,"},
      // An unknown target reads nothing else.
      {"何か,なし,/cap/d.bmp,日時,16", "ﾃﾞｽｸﾄｯﾌﾟ,あり,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ,"},
  };
  for (const Case& c : cases) {
    CaptureDialog d(C(c.in), nullptr);
    std::string param, msg;
    if (std::string(c.in).rfind("範囲指定;1", 0) == 0) {
      EXPECT_FALSE(d.Compose(param, msg)) << c.in;  // x2 0 is left of x1 1
      EXPECT_EQ(msg, C("範囲の選択が間違っています。「終点>始点」で設定してください。\r\n"));
      d.X2()->setValue(30);
      ASSERT_TRUE(d.Compose(param, msg));
      EXPECT_EQ(param, C(c.out));
      continue;
    }
    ASSERT_TRUE(d.Compose(param, msg)) << c.in;
    EXPECT_EQ(param, C(c.out)) << c.in;
  }

  // Every choice of the form.
  CaptureDialog d("", nullptr);
  EXPECT_EQ(d.objectName(), "frmScrCap");
  EXPECT_FALSE(d.X1()->isEnabled());
  EXPECT_FALSE(d.PathBox()->isEnabled());
  d.Range()->setChecked(true);
  EXPECT_TRUE(d.PickButton()->isEnabled());
  d.X1()->setValue(100);
  d.Y1()->setValue(100);
  d.X2()->setValue(300);
  d.Y2()->setValue(200);
  d.CursorOff()->setChecked(true);
  d.ToFile()->setChecked(true);
  d.PathBox()->setText(U("/cap/x.bmp"));
  d.TimeName()->setChecked(true);
  d.Depth()->setCurrentIndex(2);
  std::string refused;
  d.message = [&](const std::string& m) { refused = m; };
  d.OkButton()->click();
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(d.Result(), C("範囲指定;100;100;300;200,なし,/cap/x.bmp,日時,8"));
  d.PathBox()->setText(U("/cap/x.jpg"));
  d.Quality()->setValue(80);
  d.OkButton()->click();
  EXPECT_EQ(d.Result(), C("範囲指定;100;100;300;200,なし,/cap/x.jpg,日時,80"));
  d.Y2()->setValue(100);
  d.OkButton()->click();
  EXPECT_EQ(refused, C("範囲の選択が間違っています。「終点>始点」で設定してください。\r\n"));
}

// A comma in the file path is written "!COMMA!": the fields stay in place
// and the path comes back whole when the dialog opens on the step.
TEST(CaptureDialog, ACommaInThePathKeepsTheFields) {
  test::App();
  for (const char* path : {"/cap/a,b.bmp", "/cap/,x.jpg", "/表,計/c.bmp", "/cap/x,,y.JPG"}) {
    CaptureDialog d("", nullptr);
    d.ToFile()->setChecked(true);
    d.PathBox()->setText(U(path));
    d.TimeName()->setChecked(true);
    std::string param, msg;
    ASSERT_TRUE(d.Compose(param, msg));
    const std::vector<std::string> f = text::Split(param, ',');
    const bool jpeg = std::string(path).ends_with(".jpg") || std::string(path).ends_with(".JPG");
    ASSERT_EQ(f.size(), jpeg ? 5u : 4u) << path;
    EXPECT_EQ(f[3], C("日時")) << path;
    CaptureDialog back(param, nullptr);
    EXPECT_TRUE(back.ToFile()->isChecked());
    EXPECT_EQ(back.PathBox()->text(), U(path));
    EXPECT_TRUE(back.TimeName()->isChecked()) << path;
  }
}

TEST(PictureDialogs, ANameCp932CannotHoldIsRefused) {
  test::App();
  AssistantContext ctx;
  const std::string refusal = C("ﾌｧｲﾙ名にこの文字は使用できません。\r\n");
  for (const char* name : {"/cap/résumé.bmp", "/cap/日本語.bmp"}) {
    const bool refused = std::string(name).find("é") != std::string::npos;
    std::vector<std::string> said;
    CaptureDialog capture("", nullptr);
    capture.message = [&](const std::string& m) { said.push_back(m); };
    capture.ToFile()->setChecked(true);
    capture.PathBox()->setText(U(name));
    EXPECT_EQ(capture.Confirm(), !refused) << name;
    ImageSearchDialog image("", false, ctx);
    image.message = [&](const std::string& m) { said.push_back(m); };
    image.FileBox()->setText(U(name));
    EXPECT_EQ(image.Confirm(), !refused) << name;
    EXPECT_EQ(said, refused ? std::vector<std::string>(2, refusal) : std::vector<std::string>()) << name;
    if (!refused) {
      EXPECT_NE(image.Result().find(C(name)), std::string::npos);
    }
  }
}

TEST(CaptureDialog, EasyRangeTakesTheOverlaysRectangle) {
  test::App();
  auto screen = GradientScreen();
  CaptureDialog d(C("範囲指定;1;1;2;2,あり,ｸﾘｯﾌﾟﾎﾞｰﾄﾞ,"), screen.get());
  WhenOverlayOpens([](SelectionOverlay& o) { Drag(o, QPoint(250, 150), QPoint(12, 34)); });
  d.PickRange();
  EXPECT_EQ(d.X1()->value(), 12);
  EXPECT_EQ(d.Y1()->value(), 34);
  EXPECT_EQ(d.X2()->value(), 250);
  EXPECT_EQ(d.Y2()->value(), 150);
  // Esc keeps the boxes.
  WhenOverlayOpens([](SelectionOverlay& o) { QTest::keyClick(&o, Qt::Key_Escape); });
  d.PickRange();
  EXPECT_EQ(d.X1()->value(), 12);
  EXPECT_EQ(d.Y2()->value(), 150);
}

// A folder of its own for the test, removed afterwards.
struct Folder {
  std::filesystem::path path;
  Folder() {
    path = std::filesystem::temp_directory_path() /
           ("kx_vision_dialogs_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  static inline int counter = 0;
};

// A picture file of `w` x `h` pixels.
std::string WritePicture(const std::filesystem::path& file, int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  img.fill(QColor(10, 200, 30));
  EXPECT_TRUE(img.save(QString::fromStdString(file.string()), "PNG"));
  return file.string();
}

TEST(ImageSearchDialog, ReadsBackAndWritesTheStepParameter) {
  test::App();
  Folder dir;
  // 45 x 27: the offsets start at Round(22.5) = 22 and Round(13.5) = 14.
  const std::string pic = WritePicture(dir.path / "ok.png", 45, 27);
  struct Case {
    std::string in, out;  // OK without changes
  };
  const Case cases[] = {
      {pic + ",S,,左ｸﾘｯｸ,20,10,N,,,2,20", pic + ",S,,左ｸﾘｯｸ,20,10,N,,,2,20"},
      {pic + ",s,,右Drag,-10,0,N,,,1,20", pic + ",S,,右Drag,-10,0,N,,,1,20"},
      // A text that is no number keeps the picture's centre.
      {pic + ",S,,S+ﾉﾝｸﾘ,abc,x,N,,,2,20", pic + ",S,,S+ﾉﾝｸﾘ,22,14,N,,,2,20"},
      {pic + ",T,A!COMMA!B,N,,,J,2,7,3,25", pic + ",T,A!COMMA!B,N,,,J,2,7,3,25"},
      {pic + ",tc,Main;Xterm,J,4,start,J,4,end,2,20", pic + ",TC,Main;Xterm,J,4,start,J,4,end,2,20"},
      {pic + ",C,XTerm,j,3,12,n,,,3,0", pic + ",C,XTerm,J,3,12,N,,,3,0"},
      // Methods 1 and 2 always write level 20; an unknown method is 2.
      {pic + ",S,,中Drop,1,2,N,,,1,7", pic + ",S,,中Drop,1,2,N,,,1,20"},
      {pic + ",S,,MWｸﾘｯｸ,1,2,N,,,x,x", pic + ",S,,MWｸﾘｯｸ,1,2,N,,,2,20"},
      // A mouse tag the list does not offer is kept.
      {pic + ",S,,戻ｸﾘｯｸ,3,4,N,,,2,20", pic + ",S,,戻ｸﾘｯｸ,3,4,N,,,2,20"},
      // Not 11 fields: the defaults.
      {"", ",S,,左ｸﾘｯｸ,0,0,N,,,2,20"},
      {pic + ",S,,左ｸﾘｯｸ,1,1,N,,,2", ",S,,左ｸﾘｯｸ,0,0,N,,,2,20"},
  };
  AssistantContext ctx;
  for (const Case& c : cases) {
    ImageSearchDialog d(C(c.in.c_str()), false, ctx);
    std::string param, msg;
    ASSERT_TRUE(d.Compose(param, msg, false)) << c.in;
    EXPECT_EQ(param, C(c.out.c_str())) << c.in;
  }
  // Two cases give their own starting state: the empty form and a picture.
  {
    ImageSearchDialog d("", false, ctx);
    EXPECT_EQ(d.objectName(), "frmImageSearch");
    EXPECT_FALSE(d.OkButton()->isEnabled());
    EXPECT_FALSE(d.TestButton()->isEnabled());
    EXPECT_EQ(d.Found()->currentText(), U("左ｸﾘｯｸ"));
    EXPECT_EQ(d.Miss()->currentText(), U("何もしない"));
    EXPECT_EQ(d.Method()->currentText(), U("方式-2"));
    EXPECT_EQ(d.Level()->value(), 30);
    EXPECT_FALSE(d.Level()->isVisibleTo(&d));
    d.Method()->setCurrentIndex(2);
    EXPECT_TRUE(d.Level()->isVisibleTo(&d));
    d.FileBox()->setText(QString::fromStdString(pic));
    EXPECT_TRUE(d.OkButton()->isEnabled());
    EXPECT_EQ(d.OffsetX()->value(), 22);
    EXPECT_EQ(d.OffsetY()->value(), 14);
    EXPECT_EQ(d.Preview()->pixmap().size(), QSize(45, 27));
    // A click on the preview's pixel (5, 9).
    QTest::mouseClick(d.Preview(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 9));
    EXPECT_EQ(d.OffsetX()->value(), 5);
    EXPECT_EQ(d.OffsetY()->value(), 9);
    d.Level()->setValue(12);
    d.Found()->setCurrentText(U("指定行にｼﾞｬﾝﾌﾟ"));
    EXPECT_TRUE(d.FoundJump().list->isVisibleTo(&d));
    EXPECT_FALSE(d.OffsetX()->isVisibleTo(&d));
    d.FoundJump().list->setCurrentIndex(3);
    d.FoundJump().label->setText(U("ﾗﾍﾞﾙ1"));
    d.Miss()->setCurrentText(U("指定行にｼﾞｬﾝﾌﾟ"));
    d.MissJump().list->setCurrentIndex(1);
    d.MissJump().line->setValue(5);
    d.OkButton()->click();
    EXPECT_EQ(d.Result(), C((pic + ",S,,J,4,ﾗﾍﾞﾙ1,J,2,5,3,12").c_str()));
    d.FileBox()->clear();
    EXPECT_EQ(d.OffsetX()->value(), 0);
    EXPECT_FALSE(d.OkButton()->isEnabled());
  }
}

TEST(ImageSearchDialog, ConditionFormAndTheChecksOfOk) {
  test::App();
  AssistantContext ctx;
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"/img/ok.png,S,,2,20", "/img/ok.png,S,,2,20"},
      {"/img/ok.png,T,Editor,3,25", "/img/ok.png,T,Editor,3,25"},
      {"/img/ok.png,TC,a;b,1,3", "/img/ok.png,TC,a;b,1,20"},
      {"/img/ok.png,S,,2", ",S,,2,20"},
  };
  for (const Case& c : cases) {
    ImageSearchDialog d(C(c.in), true, ctx);
    EXPECT_EQ(d.objectName(), "frmImageSearchMini");
    EXPECT_EQ(d.Found(), nullptr);
    std::string param, msg;
    ASSERT_TRUE(d.Compose(param, msg, false));
    EXPECT_EQ(param, C(c.out)) << c.in;
  }
  for (bool condition : {false, true}) {
    ImageSearchDialog d(C("/img/ok.png,S,,2,20"), condition, ctx);
    std::vector<std::string> said;
    d.message = [&](const std::string& m) { said.push_back(m); };
    d.FileBox()->setText(U("/img/ok.png"));
    d.InWindow()->setChecked(true);
    d.OkButton()->click();
    d.WindowBox()->setText(U("T,") + QString(200, 'w'));
    d.OkButton()->click();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], C("対象となるｳｨﾝﾄﾞｳを指定してください。"));
    EXPECT_EQ(said[1], C("設定文字数をｵｰﾊﾞｰしました。\r\n\r\nﾊﾟｽ名かｳｨﾝﾄﾞｳﾀｲﾄﾙ名を短くしてください。"));
    EXPECT_TRUE(d.Result().empty());
  }
}

// A comma in the picture's path is written "!COMMA!", in the step and in
// the condition: the field count holds and the path reads back whole.
TEST(ImageSearchDialog, ACommaInThePictureKeepsTheFields) {
  test::App();
  AssistantContext ctx;
  for (const char* file : {"/img/a,b.png", "/img/,x.png", "/表,計/c.png"}) {
    for (bool condition : {false, true}) {
      ImageSearchDialog d("", condition, ctx);
      d.FileBox()->setText(U(file));
      std::string param, msg;
      ASSERT_TRUE(d.Compose(param, msg, false));
      EXPECT_EQ(text::Split(param, ',').size(), condition ? 5u : 11u) << file;
      ImageSearchDialog back(param, condition, ctx);
      EXPECT_EQ(back.FileBox()->text(), U(file)) << file;
      std::string again;
      ASSERT_TRUE(back.Compose(again, msg, false));
      EXPECT_EQ(again, param);
    }
  }
}

// A comma in a jump's label (and in the colour search's coordinates) is
// written "!COMMA!": the fields stay in place and the text reads back whole.
TEST(VisionDialogs, ACommaInAJumpLabelKeepsTheFields) {
  test::App();
  AssistantContext ctx;
  for (const char* label : {"a,b", ",x", "表,計"}) {
    ImageSearchDialog image("", false, ctx);
    image.FileBox()->setText(U("/img/ok.png"));
    ColorSearchDialog color("", ctx);
    color.Left()->setText(U(label));
    for (auto [found, miss] : {std::pair(image.Found(), image.Miss()), std::pair(color.Found(), color.Miss())}) {
      found->setCurrentText(U("指定行にｼﾞｬﾝﾌﾟ"));
      miss->setCurrentText(U("指定行にｼﾞｬﾝﾌﾟ"));
    }
    for (const JumpControls* j : {&image.FoundJump(), &image.MissJump(), &color.FoundJump(), &color.MissJump()}) {
      j->list->setCurrentIndex(3);
      j->label->setText(U(label));
    }
    std::string param, msg;
    ASSERT_TRUE(image.Compose(param, msg, false));
    EXPECT_EQ(text::Split(param, ',').size(), 11u) << label;
    ImageSearchDialog imageBack(param, false, ctx);
    EXPECT_EQ(imageBack.FoundJump().label->text(), U(label));
    EXPECT_EQ(imageBack.MissJump().label->text(), U(label));
    std::string again;
    ASSERT_TRUE(imageBack.Compose(again, msg, false));
    EXPECT_EQ(again, param);

    param = color.Compose();
    EXPECT_EQ(text::Split(param, ',').size(), 12u) << label;
    ColorSearchDialog colorBack(param, ctx);
    EXPECT_EQ(colorBack.Left()->text(), U(label));
    EXPECT_EQ(colorBack.FoundJump().label->text(), U(label));
    EXPECT_EQ(colorBack.MissJump().label->text(), U(label));
    EXPECT_EQ(colorBack.Compose(), param);
  }
}

// The preview reads only a regular file: a FIFO or a device typed into the
// name box would block the dialog while it waits for data.
TEST(ImageSearchDialog, ThePreviewReadsOnlyARegularFile) {
  test::App();
  Folder dir;
  const std::filesystem::path fifo = dir.path / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Should the dialog open the FIFO anyway, a writer that comes and goes
  // ends its wait, and the test fails instead of hanging.
  std::atomic<bool> done{false}, rescued{false};
  std::thread watchdog([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!done) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        rescued = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  AssistantContext ctx;
  {
    ImageSearchDialog d(fifo.string(), false, ctx);  // not 11 fields: the name stays empty
    d.FileBox()->setText(QString::fromStdString(fifo.string()));
    EXPECT_TRUE(d.Preview()->pixmap().isNull());
    EXPECT_TRUE(d.OkButton()->isEnabled());  // the name itself is taken
    ImageSearchDialog condition(fifo.string() + ",S,,2,20", true, ctx);
    EXPECT_EQ(condition.FileBox()->text(), QString::fromStdString(fifo.string()));
    EXPECT_TRUE(condition.Preview()->pixmap().isNull());
  }
  done = true;
  watchdog.join();
  EXPECT_FALSE(rescued);
}

TEST(ImageSearchDialog, NewImageCutsATemplateIntoTheImageFolder) {
  test::App();
  auto screen = GradientScreen();
  Folder dir;
  sim::SimSystemConfig cfg;
  cfg.folders[platform::SpecialFolder::AppData] = dir.path.string();
  sim::SimSystem system(sim::SimConfig{}, cfg);
  AssistantContext ctx;
  ctx.screen = screen.get();
  ctx.system = &system;

  ctx.imageFolder = C("/no/such/folder");
  {
    ImageSearchDialog d("", false, ctx);
    std::string said;
    d.message = [&](const std::string& m) { said = m; };
    d.NewImage();
    EXPECT_EQ(said, C("画像ﾌｧｲﾙの保管用ﾌｫﾙﾀﾞがありません。\r\n処理を中止します。\r\n\r\n現在の設定：/no/such/folder"));
  }
  std::filesystem::create_directories(dir.path / "pics");
  ctx.imageFolder = (dir.path / "pics").string() + "/";
  for (bool condition : {false, true}) {
    ImageSearchDialog d("", condition, ctx);
    WhenOverlayOpens([](SelectionOverlay& o) { Drag(o, QPoint(100, 50), QPoint(164, 114)); });
    d.NewImage();
    const std::string name = condition ? "Image2.png" : "Image1.png";
    EXPECT_EQ(d.FileBox()->text(), U("!APPDATA!/pics/") + QString::fromStdString(name));
    QImage saved(QString::fromStdString((dir.path / "pics" / name).string()));
    ASSERT_EQ(saved.size(), QSize(64, 64));
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(100, 50, 7));
    EXPECT_EQ(saved.pixelColor(63, 63), QColor(163, 113, 7));
    EXPECT_EQ(d.Preview()->pixmap().size(), QSize(64, 64));
    if (!condition) {
      EXPECT_EQ(d.OffsetX()->value(), 32);
      EXPECT_EQ(d.OffsetY()->value(), 32);
    }
    // A click without a drag makes no file and keeps the name.
    WhenOverlayOpens([](SelectionOverlay& o) { Drag(o, QPoint(10, 10), QPoint(10, 10)); });
    d.NewImage();
    EXPECT_FALSE(std::filesystem::exists(dir.path / "pics" / (condition ? "Image3.png" : "Image2.png")) && !condition);
    EXPECT_EQ(d.FileBox()->text(), U("!APPDATA!/pics/") + QString::fromStdString(name));
  }
}

TEST(VisionAssistants, TheStepEditorOpensEveryPictureAndColourDialog) {
  const AssistantRegistry& r = StandardAssistants();
  using A = document::Assistant;
  using CA = document::CondAssistant;
  for (A kind : {A::CaptureDialog, A::ImageDialog, A::ColorSearchDialog, A::ColorGetDialog})
    EXPECT_NE(r.Find(kind), nullptr) << static_cast<int>(kind);
  for (CA kind : {CA::ImageDialog, CA::ColorPicker}) EXPECT_NE(r.Find(kind), nullptr) << static_cast<int>(kind);
}

TEST(PicturePaths, FoldersBecomeTheirTokensAndBack) {
  sim::SimSystemConfig cfg;
  cfg.folders[platform::SpecialFolder::AppData] = "/home/u/.local/share";
  cfg.folders[platform::SpecialFolder::PublicDocuments] = "/srv/Public";
  sim::SimSystem system(sim::SimConfig{}, cfg);
  struct Case {
    const char* path;
    const char* shortened;
  };
  const Case cases[] = {
      {"/home/u/.local/share/kx/a.png", "!APPDATA!/kx/a.png"},
      {"/srv/Public/x/srv/Public/c.png", "!PUBDOC!/x!PUBDOC!/c.png"},
      {"/tmp/d.png", "/tmp/d.png"},
      // File names are case-sensitive, and only a whole folder counts.
      {"/SRV/public/b.png", "/SRV/public/b.png"},
      {"/srv/public/b.png", "/srv/public/b.png"},
      {"/srv/Publicity/b.png", "/srv/Publicity/b.png"},
      {"/home/u/.local/shared/a.png", "/home/u/.local/shared/a.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortenPicturePath(c.path, &system), c.shortened) << c.path;
  EXPECT_EQ(ExpandPicturePath("!appdata!/kx/a.png", &system), "/home/u/.local/share/kx/a.png");
  EXPECT_EQ(ShortenPicturePath("/home/u/.local/share/a.png", nullptr), "/home/u/.local/share/a.png");
}

TEST(WindowPickerDialog, ListsOtherWindowsAndWritesTheirSpec) {
  test::App();
  auto spec = [](const char* title, const char* cls) {
    sim::SimWindowSpec w;
    w.title = title;
    w.className = cls;
    return w;
  };
  sim::Trace trace([] { return int64_t{0}; });
  sim::SimWindows windows({spec("Editor, draft", "XEdit"), spec("Kestrix", "TfrmKestrix"), spec("   ", "Blank")},
                          trace);
  WindowPickerDialog d(&windows);
  ASSERT_EQ(d.List()->topLevelItemCount(), 1);
  d.List()->setCurrentItem(d.List()->topLevelItem(0));
  struct Case {
    QRadioButton* by;
    const char* want;
  };
  for (const Case& c : {Case{d.ByTitle(), "T,Editor!COMMA! draft"}, Case{d.ByClass(), "C,XEdit"},
                        Case{d.ByBoth(), "TC,Editor!COMMA! draft;XEdit"}}) {
    c.by->setChecked(true);
    ASSERT_TRUE(d.Confirm());
    EXPECT_EQ(d.Result(), C(c.want));
  }
}

TEST(ColorSearchDialog, ReadsBackAndWritesItsParameter) {
  test::App();
  AssistantContext ctx;
  const char* const cases[] = {
      "100,200,300,260,FF0000,左ｸﾘｯｸ,,,何もしない,,,1",
      "!-50,!-50,!100,!100,00ff00,中Drop,,,RWｸﾘｯｸ,,,0",
      "1,2,3,4,0000FF,指定行にｼﾞｬﾝﾌﾟ,2,15,指定行にｼﾞｬﾝﾌﾟ,ﾗﾍﾞﾙ指定,end,7",
      "1,2,3,4,123456,指定行にｼﾞｬﾝﾌﾟ,ﾗﾍﾞﾙ指定,start,指定行にｼﾞｬﾝﾌﾟ,3,9999,99999",
      "1,2,3,4,FF0000,戻ｸﾘｯｸ,,,進ｸﾘｯｸ,,,1",  // mouse tags the lists do not offer are kept
  };
  for (const char* c : cases) {
    ColorSearchDialog d(C(c), ctx);
    EXPECT_TRUE(d.OkButton()->isEnabled()) << c;
    EXPECT_EQ(d.Compose(), C(c));
  }
  // A list that is not 1, 2 or 3 is a label; an occurrence that is no
  // number is 1.
  ColorSearchDialog odd(C("1,2,3,4,ABCDEF,指定行にｼﾞｬﾝﾌﾟ,9,x,何もしない,,,y"), ctx);
  EXPECT_EQ(odd.Compose(), C("1,2,3,4,ABCDEF,指定行にｼﾞｬﾝﾌﾟ,ﾗﾍﾞﾙ指定,x,何もしない,,,1"));

  ColorSearchDialog d("", ctx);
  EXPECT_EQ(d.objectName(), "frmColorSerch");
  EXPECT_FALSE(d.OkButton()->isEnabled());
  EXPECT_EQ(d.Found()->currentText(), U("左ｸﾘｯｸ"));
  EXPECT_EQ(d.Miss()->currentText(), U("何もしない"));
  EXPECT_EQ(d.Found()->count(), 23);
  EXPECT_EQ(d.Miss()->count(), 23);
}

TEST(ColorSearchDialog, RangeEnlargedViewAndColourPick) {
  test::App();
  auto screen = GradientScreen();
  AssistantContext ctx;
  ctx.screen = screen.get();
  ColorSearchDialog d("", ctx);
  WhenOverlayOpens([](SelectionOverlay& o) { Drag(o, QPoint(40, 30), QPoint(60, 45)); });
  d.PickRange();
  EXPECT_EQ(d.Left()->text(), "40");
  EXPECT_EQ(d.Top()->text(), "30");
  EXPECT_EQ(d.Right()->text(), "60");
  EXPECT_EQ(d.Bottom()->text(), "45");
  EXPECT_FALSE(d.RangeButton()->isEnabled());
  EXPECT_EQ(d.View()->pixmap().size(), QSize(80, 60));
  // The view pixel (13, 9) is the screen pixel (40 + 3, 30 + 2).
  QTest::mouseClick(d.View(), Qt::LeftButton, Qt::NoModifier, QPoint(13, 9));
  EXPECT_EQ(d.ColorPanel()->text(), "2B2007");
  EXPECT_TRUE(d.OkButton()->isEnabled());
  d.Miss()->setCurrentText(U("指定行にｼﾞｬﾝﾌﾟ"));
  d.MissJump().line->setValue(4);
  d.SetOccurrence(3);
  d.OkButton()->click();
  EXPECT_EQ(d.Result(), C("40,30,60,45,2B2007,左ｸﾘｯｸ,,,指定行にｼﾞｬﾝﾌﾟ,1,4,3"));

  // Read back with fixed coordinates: the rectangle is taken again.
  ColorSearchDialog again(d.Result(), ctx);
  EXPECT_EQ(again.View()->pixmap().size(), QSize(80, 60));
  EXPECT_EQ(again.ColorPanel()->text(), "2B2007");

  ColorTargetDialog t(1);
  EXPECT_EQ(t.windowTitle(), U("高度な指定"));
  EXPECT_EQ(t.Occurrence()->minimum(), 0);
  EXPECT_EQ(t.Occurrence()->maximum(), 99999);
  EXPECT_EQ(t.Occurrence()->value(), 1);
}

TEST(ColorSearchDialog, ReadBackTakesOnlyTheRectanglesPartOnTheScreen) {
  test::App();
  auto screen = GradientScreen();  // 320 x 200
  AssistantContext ctx;
  ctx.screen = screen.get();
  struct Case {
    const char* rect;
    QSize view;  // empty: no picture
  };
  const Case cases[] = {
      {"40,30,60,45", QSize(80, 60)},         {"-50,-20,30,40", QSize(120, 160)},
      {"300,190,400,300", QSize(80, 40)},     {"0,0,200000,200000", QSize(1280, 800)},
      {"-2147483648,0,10,10", QSize(40, 40)}, {"-2147483648,-2147483648,2147483647,2147483647", QSize(1280, 800)},
      {"400,300,500,400", QSize()},           {"60,45,40,30", QSize()},
  };
  for (const Case& c : cases) {
    const std::string param = std::string(c.rect) + C(",2B2007,左ｸﾘｯｸ,,,何もしない,,,1");
    std::unique_ptr<ColorSearchDialog> d;
    ASSERT_NO_THROW(d = std::make_unique<ColorSearchDialog>(param, ctx)) << c.rect;
    EXPECT_EQ(d->View()->pixmap().size(), c.view.isEmpty() ? QSize(0, 0) : c.view) << c.rect;
    EXPECT_EQ(d->Compose(), param);
  }
  // The picture's top left is the rectangle's part on the screen.
  ColorSearchDialog clipped(std::string("-50,-20,30,40") + C(",2B2007,左ｸﾘｯｸ,,,何もしない,,,1"), ctx);
  QTest::mouseClick(clipped.View(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  EXPECT_EQ(clipped.ColorPanel()->text(), "000007");
}

TEST(ColorGetDialog, DestinationRulesEyedropperAndMagnifier) {
  test::App();
  auto screen = GradientScreen();
  AssistantContext ctx;
  ctx.screen = screen.get();
  struct Case {
    const char* in;
    const char* dest;  // typed into the destination box ("" keeps it)
    const char* out;   // "" refused
  };
  const Case cases[] = {
      {"640,480,$col$", "", "640,480,$col$"},
      {"9999,9999,!CLIP!", "", "9999,9999,!CLIP!"},
      {"", "col", "0,0,$col$"},
      {"5,6,x", "$a", "5,6,$a$"},
      {"5,6,x", "a$", "5,6,$a$"},
      {"5,6,x", "$", "5,6,$$"},
      {"5,6,x", "a,b", ""},
  };
  for (const Case& c : cases) {
    ColorGetDialog d(C(c.in), ctx);
    if (*c.dest) d.Destination()->setText(U(c.dest));
    std::string said;
    d.message = [&](const std::string& m) { said = m; };
    EXPECT_TRUE(d.OkButton()->isEnabled());
    EXPECT_EQ(d.Confirm(), *c.out != 0) << c.in << " " << c.dest;
    if (*c.out)
      EXPECT_EQ(d.Result(), C(c.out)) << c.in << " " << c.dest;
    else
      EXPECT_EQ(said, C("保存先にｶﾝﾏを指定することはできません。\r\n"));
  }
  ColorGetDialog d("", ctx);
  EXPECT_FALSE(d.OkButton()->isEnabled());
  EXPECT_EQ(d.windowTitle(), U("「指定座標のRGB値を取得」の設定"));
  // Press the eyedropper, let go over the screen pixel (120, 80).
  Eyedropper* e = d.Dropper();
  QTest::mousePress(e, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(e, Qt::LeftButton, Qt::NoModifier, e->mapFromGlobal(QPoint(120, 80)));
  EXPECT_EQ(d.X()->value(), 120);
  EXPECT_EQ(d.Y()->value(), 80);
  EXPECT_EQ(d.ColorLabel()->text(), "785007");
  // The magnifier shows (100, 60)..(139, 99); its pixel (22, 9) is (105, 62).
  EXPECT_EQ(d.Lens()->pixmap().size(), QSize(160, 160));
  QTest::mouseClick(d.Lens(), Qt::LeftButton, Qt::NoModifier, QPoint(22, 9));
  EXPECT_EQ(d.X()->value(), 105);
  EXPECT_EQ(d.Y()->value(), 62);
  EXPECT_EQ(d.ColorLabel()->text(), "693E07");
}

TEST(ColorPickerDialog, ColourWithOrWithoutThePoint) {
  test::App();
  auto screen = GradientScreen();
  AssistantContext ctx;
  ctx.screen = screen.get();
  {
    ColorPickerDialog d("", ctx);
    EXPECT_EQ(d.windowTitle(), U("ｶﾗｰﾋﾟｯｶｰ"));
    EXPECT_EQ(d.Point()->text(), "0,0");
    EXPECT_EQ(d.ColorBox()->text(), "FFFFFF");
    EXPECT_TRUE(d.WithPoint()->isChecked());
    EXPECT_EQ(d.Compose(), "FFFFFF,0,0");
    d.WithPoint()->setChecked(false);
    EXPECT_EQ(d.Compose(), "FFFFFF");
  }
  {
    // Three fields: the point, with the colour the screen shows there now.
    ColorPickerDialog d("00FF00,10,20", ctx);
    EXPECT_EQ(d.Point()->text(), "10,20");
    EXPECT_EQ(d.Compose(), "0A1407,10,20");
  }
  {
    ColorPickerDialog d("ff0000", ctx);
    EXPECT_EQ(d.Point()->text(), "0,0");
    EXPECT_EQ(d.Compose(), "ff0000,0,0");
    QTest::mousePress(d.Dropper(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(d.Dropper(), Qt::LeftButton, Qt::NoModifier, d.Dropper()->mapFromGlobal(QPoint(300, 199)));
    EXPECT_EQ(d.Compose(), "2CC707,300,199");
  }
}

}  // namespace
}  // namespace kx::shell
