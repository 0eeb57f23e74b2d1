#include "shell/dialogs/image_dialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "io/file_match.h"
#include "platform/windows.h"
#include "player/variables.h"
#include "shell/dialogs/data_dialogs.h"
#include "shell/dialogs/file_filter.h"
#include "shell/selection_overlay.h"
#include "text/case.h"
#include "text/cp932.h"
#include "vision/vision_commands.h"

namespace kx::shell {
using form::FromCp;
using form::ToCp;
using form::U;

namespace {

const std::string kCrLf = "\r\n";

// The program's own windows, which the picker leaves out.
constexpr const char* kOwnClasses[] = {"TfrmKestrix",    "TfrmKoki",        "TfrmEdit",           "TfrmCPU",
                                       "TfrmTitleImage", "TfrmImageSearch", "TfrmImageSearchMini"};

std::string Trim(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return s.substr(i);
}

}  // namespace

// --- the window picker ---------------------------------------------------------

WindowPickerDialog::WindowPickerDialog(platform::Windows* windows, QWidget* parent) : QDialog(parent) {
  setObjectName("frmTitleImage");
  setWindowTitle(U("ｳｨﾝﾄﾞｳ一覧"));
  auto* root = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({U("ﾀｲﾄﾙ"), U("ｸﾗｽ名")});
  list_->header()->setStretchLastSection(true);
  root->addWidget(list_, 1);
  auto* by = new QHBoxLayout;
  byTitle_ = new QRadioButton(U("ﾀｲﾄﾙ名で指定"), this);
  byClass_ = new QRadioButton(U("ｸﾗｽ名で指定"), this);
  byBoth_ = new QRadioButton(U("ﾀｲﾄﾙ&&ｸﾗｽ名で指定"), this);
  byTitle_->setChecked(true);
  for (QRadioButton* r : {byTitle_, byClass_, byBoth_}) by->addWidget(r);
  by->addStretch(1);
  root->addLayout(by);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(U("OK"), this);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (Confirm()) accept();
  });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (Confirm()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  if (!windows) return;
  for (platform::WindowHandle w : windows->TopLevelWindows()) {
    if (!windows->IsVisible(w) || !windows->Responds(w, 1000)) continue;
    const std::string title = Trim(windows->Title(w));
    if (title.empty()) continue;
    const std::string cls = windows->ClassName(w);
    if (std::any_of(std::begin(kOwnClasses), std::end(kOwnClasses), [&](const char* c) { return cls == c; })) continue;
    auto* item = new QTreeWidgetItem(list_, {FromCp(title), FromCp(cls)});
    item->setData(0, Qt::UserRole, QByteArray::fromStdString(title));
    item->setData(1, Qt::UserRole, QByteArray::fromStdString(cls));
  }
  resize(560, 360);
}

bool WindowPickerDialog::Confirm() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item) return false;
  std::string title = item->data(0, Qt::UserRole).toByteArray().toStdString();
  const std::string cls = item->data(1, Qt::UserRole).toByteArray().toStdString();
  player::ReplaceAllNoCase(title, ",", "!COMMA!");
  if (byClass_->isChecked())
    result_ = "C," + cls;
  else if (byBoth_->isChecked())
    result_ = "TC," + title + ";" + cls;
  else
    result_ = "T," + title;
  return true;
}

// --- the image dialogs ---------------------------------------------------------

ImageSearchDialog::ImageSearchDialog(const std::string& param, bool condition, const AssistantContext& ctx,
                                     QWidget* parent)
    : QDialog(parent), ctx_(ctx), condition_(condition) {
  setObjectName(condition ? "frmImageSearchMini" : "frmImageSearch");
  setWindowTitle(U("画像認識"));
  auto* root = new QVBoxLayout(this);

  // The picture.
  auto* image = new QGroupBox(U("画像"), this);
  auto* il = new QVBoxLayout(image);
  auto* fileRow = new QHBoxLayout;
  file_ = new QLineEdit(image);
  auto* open = new QPushButton(U("..."), image);
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(open);
  il->addLayout(fileRow);
  new_ = new QPushButton(U("画面上をﾄﾞﾗｯｸ&&ﾄﾞﾛｯﾌﾟで範囲選択し、画像を新規作成(&R)"), image);
  il->addWidget(new_);
  preview_ = new ClickablePicture;
  preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* scroll = new QScrollArea(image);
  scroll->setWidget(preview_);
  scroll->setMinimumSize(240, 140);
  il->addWidget(scroll, 1);
  root->addWidget(image, 1);

  // Where to look.
  auto* target = new QGroupBox(U("検索範囲"), this);
  auto* tl = new QGridLayout(target);
  wholeScreen_ = new QRadioButton(U("ｽｸﾘｰﾝ全体から検索(&S)"), target);
  inWindow_ = new QRadioButton(U("指定ｳｨﾝﾄﾞｳ内から検索(&W)"), target);
  wholeScreen_->setChecked(true);
  window_ = new QLineEdit(target);
  window_->setObjectName("txtClass");
  window_->setReadOnly(true);
  pickWindow_ = new QPushButton(U("..."), target);
  tl->addWidget(wholeScreen_, 0, 0, 1, 3);
  tl->addWidget(inWindow_, 1, 0);
  tl->addWidget(window_, 1, 1);
  tl->addWidget(pickWindow_, 1, 2);
  root->addWidget(target);

  // What to do.
  if (!condition_) {
    auto* act = new QGroupBox(U("動作"), this);
    auto* al = new QGridLayout(act);
    found_ = new QComboBox(act);
    for (const char* t : kPictureMouseTags) found_->addItem(U(t));
    found_->addItem(U(kJumpItem));
    found_->addItem(U(kNothingItem));
    foundJump_.Build(act);
    offsets_ = new QWidget(act);
    auto* ol = new QHBoxLayout(offsets_);
    ol->setContentsMargins(0, 0, 0, 0);
    offsetX_ = new QSpinBox(offsets_);
    offsetY_ = new QSpinBox(offsets_);
    for (QSpinBox* b : {offsetX_, offsetY_}) b->setRange(-999, 9999);
    ol->addWidget(new QLabel(U("横："), offsets_));
    ol->addWidget(offsetX_);
    ol->addWidget(new QLabel(U("縦："), offsets_));
    ol->addWidget(offsetY_);
    al->addWidget(new QLabel(U("見つかった時："), act), 0, 0);
    al->addWidget(found_, 0, 1);
    al->addWidget(offsets_, 0, 2, 1, 3);
    al->addWidget(foundJump_.list, 1, 1);
    al->addWidget(foundJump_.line, 1, 2);
    al->addWidget(foundJump_.labelCaption, 1, 3);
    al->addWidget(foundJump_.label, 1, 4);
    miss_ = new QComboBox(act);
    miss_->addItem(U(kJumpItem));
    miss_->addItem(U(kNothingItem));
    missJump_.Build(act);
    al->addWidget(new QLabel(U("見つからない時："), act), 2, 0);
    al->addWidget(miss_, 2, 1);
    al->addWidget(missJump_.list, 3, 1);
    al->addWidget(missJump_.line, 3, 2);
    al->addWidget(missJump_.labelCaption, 3, 3);
    al->addWidget(missJump_.label, 3, 4);
    found_->setCurrentIndex(0);
    miss_->setCurrentIndex(1);
    root->addWidget(act);
    for (QComboBox* c : {found_, foundJump_.list, miss_, missJump_.list})
      connect(c, &QComboBox::currentIndexChanged, this, [this] { Update(); });
  }

  // How to compare.
  auto* engine = new QGroupBox(U("認識ｴﾝｼﾞﾝ"), this);
  auto* el = new QVBoxLayout(engine);
  method_ = new QComboBox(engine);
  for (const char* m : {"方式-1", "方式-2", "方式-3"}) method_->addItem(U(m));
  method_->setCurrentIndex(1);
  el->addWidget(method_);
  levelRow_ = new QWidget(engine);
  auto* lr = new QHBoxLayout(levelRow_);
  lr->setContentsMargins(0, 0, 0, 0);
  level_ = new QSlider(Qt::Horizontal, levelRow_);
  level_->setRange(0, 30);
  level_->setValue(30);
  level_->setTickPosition(QSlider::TicksBelow);
  lr->addWidget(new QLabel(U("認識判定の精度レベル：  ←甘く"), levelRow_));
  lr->addWidget(level_, 1);
  lr->addWidget(new QLabel(U("厳しく→"), levelRow_));
  el->addWidget(levelRow_);
  root->addWidget(engine);

  auto* buttons = new QHBoxLayout;
  test_ = new QPushButton(U("認識ﾃｽﾄ"), this);
  buttons->addWidget(test_);
  buttons->addStretch(1);
  ok_ = new QPushButton(U("設定(&O)"), this);
  ok_->setDefault(true);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  root->addLayout(buttons);

  connect(file_, &QLineEdit::textChanged, this, [this] { FileChanged(true); });
  connect(open, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getOpenFileName(
        this, U("検索したい画像を選択"), QString(),
        FileFilter({{"画像ファイル (*.bmp,*.jpg,*.png,*.gif)", "*.BMP *.JPG *.PNG *.GIF *.bmp *.jpg *.png *.gif"}}));
    if (f.isEmpty()) return;
    // Refused here: the box gets the CP932 text, where the check of OK no
    // longer sees the lost characters.
    if (const std::string msg = form::PathRefusal(f); !msg.empty()) {
      Say(msg);
      return;
    }
    file_->setText(FromCp(ShortenPicturePath(ToCp(f), ctx_.system)));
  });
  connect(new_, &QPushButton::clicked, this, [this] { NewImage(); });
  connect(pickWindow_, &QPushButton::clicked, this, [this] { PickWindow(); });
  connect(wholeScreen_, &QRadioButton::toggled, this, [this] { Update(); });
  connect(method_, &QComboBox::currentIndexChanged, this, [this] { Update(); });
  connect(test_, &QPushButton::clicked, this, [this] { RunTest(); });
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (Confirm()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  preview_->onClick = [this](int x, int y) {
    if (!offsetX_ || preview_->pixmap().isNull()) return;
    offsetX_->setValue(x);
    offsetY_->setValue(y);
  };

  // An existing parameter: 11 fields for the step, 5 for the condition.
  const std::vector<std::string> f = text::Split(param, ',');
  const size_t want = condition_ ? 5 : 11;
  if (f.size() == want) {
    file_->setText(FromCp(form::UnescapeCommas(f[0])));
    const std::string t = text::UpperCaseAscii(f[1]);
    if (t == "T" || t == "C" || t == "TC") {
      inWindow_->setChecked(true);
      window_->setText(FromCp(t + "," + f[2]));
    }
    const std::string& method = f[condition_ ? 3 : 9];
    const std::string& level = f[condition_ ? 4 : 10];
    const int m = text::IntOr(method, 2);
    method_->setCurrentIndex(m == 1 ? 0 : m == 3 ? 2 : 1);
    if (m == 3) level_->setValue(std::clamp(text::IntOr(level, 20), 0, 30));
    if (!condition_) {
      auto restoreJump = [](JumpControls& j, const std::string& list, const std::string& line) {
        const int n = text::IntOr(list, 1);
        j.list->setCurrentIndex(n >= 1 && n <= 4 ? n - 1 : 0);
        if (n == 4)
          j.SetLabel(line);
        else
          j.line->setValue(std::clamp(text::IntOr(line, 1), 1, 9999));
      };
      const std::string found = text::UpperCaseAscii(f[3]);
      if (found == "N") {
        found_->setCurrentText(U(kNothingItem));
      } else if (found == "J") {
        found_->setCurrentText(U(kJumpItem));
        restoreJump(foundJump_, f[4], f[5]);
      } else {
        SelectOrAdd(found_, FromCp(f[3]));
        long long v = 0;
        if (text::ParseInt(f[4], v)) offsetX_->setValue(static_cast<int>(v));
        if (text::ParseInt(f[5], v)) offsetY_->setValue(static_cast<int>(v));
      }
      if (text::UpperCaseAscii(f[6]) == "J") {
        miss_->setCurrentText(U(kJumpItem));
        restoreJump(missJump_, f[7], f[8]);
      }
    }
  }
  FileChanged(false);
  Update();
}

void ImageSearchDialog::FileChanged(bool setOffsets) {
  const std::string name = ToCp(file_->text());
  QImage picture;
  const std::filesystem::path file =
      name.empty() ? std::filesystem::path() : io::NativeStepPath(ExpandPicturePath(name, ctx_.system));
  std::error_code ec;
  // A regular file only: a FIFO or a device would hold the dialog while
  // it waits for data.
  if (!file.empty() && std::filesystem::is_regular_file(file, ec)) {
    // PNG, GIF and JPEG by their decoders, anything else as a bitmap.
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setDecideFormatFromContent(true);
    picture = reader.read();
  }
  preview_->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
  preview_->adjustSize();
  if (offsetX_ && setOffsets) {
    offsetX_->setValue(name.empty() ? 0 : vision::HalfToEven(picture.width()));
    offsetY_->setValue(name.empty() ? 0 : vision::HalfToEven(picture.height()));
  }
  test_->setEnabled(!name.empty() && ctx_.vision);
  ok_->setEnabled(!name.empty());
}

void ImageSearchDialog::Update() {
  window_->setEnabled(inWindow_->isChecked());
  pickWindow_->setEnabled(inWindow_->isChecked());
  levelRow_->setVisible(method_->currentIndex() == 2);
  if (!condition_) {
    const QString f = found_->currentText();
    offsets_->setVisible(f != U(kJumpItem) && f != U(kNothingItem));
    foundJump_.Update(f == U(kJumpItem));
    missJump_.Update(miss_->currentText() == U(kJumpItem));
  }
}

bool ImageSearchDialog::Compose(std::string& param, std::string& msg, bool checks) const {
  const std::string windowText = ToCp(window_->text());
  if (checks && inWindow_->isChecked() && windowText.empty()) {
    msg = KS("対象となるｳｨﾝﾄﾞｳを指定してください。");
    return false;
  }
  if (checks && !(msg = form::PathRefusal(file_->text())).empty()) return false;
  const std::string targetPart = inWindow_->isChecked() ? windowText + "," : std::string("S,,");
  const int method = method_->currentIndex() + 1;
  const std::string tail =
      std::to_string(method) + "," + (method == 3 ? std::to_string(level_->value()) : std::string("20"));
  // A comma in the picture's path would start another field.
  std::string p = form::EscapeCommas(ToCp(file_->text())) + "," + targetPart;
  if (!condition_) {
    auto jumpPart = [](const JumpControls& j) {
      return "J," + std::to_string(j.ListNumber()) + "," + j.Target() + ",";
    };
    const QString f = found_->currentText();
    if (f == U(kNothingItem))
      p += "N,,,";
    else if (f == U(kJumpItem))
      p += jumpPart(foundJump_);
    else
      p += ToCp(f) + "," + std::to_string(offsetX_->value()) + "," + std::to_string(offsetY_->value()) + ",";
    p += miss_->currentText() == U(kJumpItem) ? jumpPart(missJump_) : std::string("N,,,");
  }
  p += tail;
  if (checks && p.size() > 200) {
    msg = KS("設定文字数をｵｰﾊﾞｰしました。") + kCrLf + kCrLf + KS("ﾊﾟｽ名かｳｨﾝﾄﾞｳﾀｲﾄﾙ名を短くしてください。");
    return false;
  }
  param = p;
  return true;
}

void ImageSearchDialog::Say(const std::string& cp932) {
  if (message)
    message(cp932);
  else
    QMessageBox::information(this, U("Kestrix"), FromCp(cp932));
}

bool ImageSearchDialog::Confirm() {
  std::string msg;
  if (!Compose(result_, msg)) {
    Say(msg);
    return false;
  }
  return true;
}

void ImageSearchDialog::PickWindow() {
  WindowPickerDialog d(ctx_.windows, this);
  if (d.exec() == QDialog::Accepted) window_->setText(FromCp(d.Result()));
}

void ImageSearchDialog::NewImage() {
  const std::filesystem::path folder = io::NativeStepPath(ctx_.imageFolder);
  std::error_code ec;
  if (ctx_.imageFolder.empty() || !std::filesystem::is_directory(folder, ec)) {
    Say(KS("画像ﾌｧｲﾙの保管用ﾌｫﾙﾀﾞがありません。") + kCrLf + KS("処理を中止します。") + kCrLf + kCrLf +
        KS("現在の設定：") + ctx_.imageFolder);
    return;
  }
  std::optional<ScreenSelection> s = SelectOnScreen(ctx_.screen, ctx_.windows);
  if (!s) return;
  const std::filesystem::path file = vision::SaveSelectionPng(s->frozen, s->rect, folder);
  // A rectangle without area makes no file: the name and its preview stay.
  if (file.empty()) return;
  file_->setText(FromCp(ShortenPicturePath(text::ToCp932(file.string()), ctx_.system)));
}

void ImageSearchDialog::RunTest() {
  if (!ctx_.vision) return;
  std::string param, unused;
  Compose(param, unused, false);
  // The search sees the folders themselves.
  const size_t comma = param.find(',');
  param = ExpandPicturePath(param.substr(0, comma), ctx_.system) + param.substr(comma);
  vision::ImageTestReport report;
  {
    OwnWindowsAside aside(ctx_.windows, 300);
    report = condition_ ? ctx_.vision->TestImageConditionRepeated(param) : ctx_.vision->TestImageStep(param);
    WaitWithEvents(200);
  }
  if (!report.drawRect) {
    Say(report.message);
    return;
  }
  // The frame stays on the screen while the report is read; closing the
  // window leaves the desktop to repaint what it covered.
  MatchMarker marker(report.x, report.y, report.width, report.height);
  marker.show();
  marker.raise();
  WaitWithEvents(20);
  Say(report.message);
}

}  // namespace kx::shell
