#include "shell/dialogs/capture_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "shell/dialogs/data_dialogs.h"
#include "shell/dialogs/file_filter.h"
#include "shell/selection_overlay.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::shell {
using form::FromCp;
using form::ToCp;
using form::U;

namespace {

// The depth list: its entries and the fifth field each one writes.
struct DepthEntry {
  const char* caption;
  const char* field;
};
constexpr DepthEntry kDepths[] = {{"スクリーンの色数にあわせる", ""},
                                  {"1 bit (モノクロ)", "1"},
                                  {"8 bit (256色)", "8"},
                                  {"15 bit", "15"},
                                  {"16 bit", "16"},
                                  {"24 bit", "24"},
                                  {"32 bit", "32"}};

// A path the capture writes as JPEG (its fifth field is then the quality).
bool IsJpeg(const std::string& path) {
  return path.size() >= 4 && text::LowerCaseAscii(path.substr(path.size() - 4)) == ".jpg";
}

QSpinBox* Box(QWidget* parent) {
  auto* b = new QSpinBox(parent);
  b->setRange(0, 9999);
  return b;
}

}  // namespace

CaptureDialog::CaptureDialog(const std::string& param, platform::Screen* screen, platform::Windows* windows,
                             QWidget* parent)
    : QDialog(parent), screen_(screen), windows_(windows) {
  setObjectName("frmScrCap");
  setWindowTitle(U("ｷｬﾌﾟﾁｬｵﾌﾟｼｮﾝ"));
  auto* root = new QVBoxLayout(this);

  auto* type = new QGroupBox(U("ｷｬﾌﾟﾁｬﾀｲﾌﾟ"), this);
  auto* tl = new QGridLayout(type);
  desktop_ = new QRadioButton(U("ﾃﾞｽｸﾄｯﾌﾟ(&D)"), type);
  active_ = new QRadioButton(U("ｱｸﾃｨｳﾞｳｲﾝﾄﾞｳ(&A)"), type);
  range_ = new QRadioButton(U("範囲指定(&R)"), type);
  desktop_->setChecked(true);
  tl->addWidget(desktop_, 0, 0);
  tl->addWidget(active_, 1, 0);
  tl->addWidget(range_, 2, 0);
  x1_ = Box(type);
  y1_ = Box(type);
  x2_ = Box(type);
  y2_ = Box(type);
  auto* points = new QGridLayout;
  points->addWidget(new QLabel(U("始点"), type), 0, 0);
  points->addWidget(new QLabel(U("X"), type), 0, 1);
  points->addWidget(x1_, 0, 2);
  points->addWidget(new QLabel(U("Y"), type), 0, 3);
  points->addWidget(y1_, 0, 4);
  points->addWidget(new QLabel(U("終点"), type), 1, 0);
  points->addWidget(new QLabel(U("X"), type), 1, 1);
  points->addWidget(x2_, 1, 2);
  points->addWidget(new QLabel(U("Y"), type), 1, 3);
  points->addWidget(y2_, 1, 4);
  tl->addLayout(points, 3, 0);
  auto* pickRow = new QHBoxLayout;
  pick_ = new QPushButton(U("簡単範囲指定(&E)"), type);
  auto* hint = new QLabel(U("←このボタンを押した後、指定したい範囲をマウスでドラッグ＆ドロップすると、簡単に範囲を指定"
                            "することができます。"),
                          type);
  hint->setWordWrap(true);
  pickRow->addWidget(pick_);
  pickRow->addWidget(hint, 1);
  tl->addLayout(pickRow, 4, 0);
  root->addWidget(type);

  auto* cursor = new QGroupBox(U("ﾏｳｽｶｰｿﾙ"), this);
  auto* cl = new QHBoxLayout(cursor);
  cursorOn_ = new QRadioButton(U("あり(&Y)"), cursor);
  cursorOff_ = new QRadioButton(U("なし(&N)"), cursor);
  cursorOn_->setChecked(true);
  cl->addWidget(cursorOn_);
  cl->addWidget(cursorOff_);
  cl->addStretch(1);
  root->addWidget(cursor);

  auto* out = new QGroupBox(U("出力"), this);
  auto* ol = new QGridLayout(out);
  clipboard_ = new QRadioButton(U("ｸﾘｯﾌﾟﾎﾞｰﾄﾞ(&B)"), out);
  toFile_ = new QRadioButton(U("ﾌｧｲﾙで保存(&F)"), out);
  clipboard_->setChecked(true);
  ol->addWidget(clipboard_, 0, 0, 1, 3);
  ol->addWidget(toFile_, 1, 0, 1, 3);
  path_ = new QLineEdit(out);
  browse_ = new QPushButton(U("..."), out);
  ol->addWidget(path_, 2, 0, 1, 2);
  ol->addWidget(browse_, 2, 2);
  timeName_ = new QCheckBox(U("ﾌｧｲﾙ名を日時に変換する(&T)"), out);
  ol->addWidget(timeName_, 3, 0, 1, 3);
  depth_ = new QComboBox(out);
  for (const DepthEntry& d : kDepths) depth_->addItem(U(d.caption));
  ol->addWidget(new QLabel(U("色数(bmpのみ)："), out), 4, 0);
  ol->addWidget(depth_, 4, 1, 1, 2);
  quality_ = new QSpinBox(out);
  quality_->setRange(1, 100);
  quality_->setValue(100);
  ol->addWidget(new QLabel(U("ｸｵﾘﾃｨ(jpgのみ)："), out), 5, 0);
  ol->addWidget(quality_, 5, 1);
  root->addWidget(out);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ok_ = new QPushButton(U("設定(&O)"), this);
  ok_->setDefault(true);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  root->addLayout(buttons);

  for (QRadioButton* r : {desktop_, active_, range_, clipboard_, toFile_})
    connect(r, &QRadioButton::toggled, this, [this] { Update(); });
  connect(pick_, &QPushButton::clicked, this, [this] { PickRange(); });
  connect(browse_, &QPushButton::clicked, this, [this] {
    QFileDialog d(this);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setNameFilter(FileFilter({{"ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)", "*.bmp *.BMP"}, {"JPEG (*.jpg)", "*.jpg *.JPG"}}));
    d.setDefaultSuffix("bmp");
    d.selectFile(U("ｷｬﾌﾟﾁｬｰ画像"));
    if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()) path_->setText(d.selectedFiles().front());
  });
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (Confirm()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // An existing parameter, split without expansion.
  const std::vector<std::string> f = text::Split(param, ',');
  if (!f.empty()) {
    const std::vector<std::string> parts = text::Split(f[0], ';');
    const std::string& what = parts.empty() ? f[0] : parts[0];
    bool known = true;
    if (what == KS("ﾃﾞｽｸﾄｯﾌﾟ")) {
      desktop_->setChecked(true);
    } else if (what == KS("ｳｲﾝﾄﾞｳ")) {
      active_->setChecked(true);
    } else if (what == KS("範囲指定")) {
      range_->setChecked(true);
      if (parts.size() >= 5) {
        QSpinBox* boxes[] = {x1_, y1_, x2_, y2_};
        for (int i = 0; i < 4; ++i) boxes[i]->setValue(text::IntOr(parts[static_cast<size_t>(i) + 1], 0));
      }
    } else {
      known = false;
    }
    if (known) {
      if (f.size() > 1) (f[1] == KS("あり") ? cursorOn_ : cursorOff_)->setChecked(true);
      if (f.size() > 2) {
        if (f[2] == KS("ｸﾘｯﾌﾟﾎﾞｰﾄﾞ")) {
          clipboard_->setChecked(true);
        } else {
          toFile_->setChecked(true);
          path_->setText(FromCp(form::UnescapeCommas(f[2])));
        }
      }
      if (f.size() > 3) timeName_->setChecked(f[3] == KS("日時"));
      if (f.size() > 4) {
        for (int i = 0; i < static_cast<int>(std::size(kDepths)); ++i)
          if (f[4] == kDepths[i].field) depth_->setCurrentIndex(i);
        // For a JPEG the field is its quality.
        long long quality = 0;
        if (toFile_->isChecked() && IsJpeg(ToCp(path_->text())) && text::ParseInt(f[4], quality) && quality >= 1 &&
            quality <= 100)
          quality_->setValue(static_cast<int>(quality));
      }
    }
  }
  Update();
}

void CaptureDialog::Update() {
  const bool range = range_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{x1_, y1_, x2_, y2_, pick_}) w->setEnabled(range);
  const bool file = toFile_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{path_, browse_, timeName_, depth_, quality_}) w->setEnabled(file);
}

void CaptureDialog::PickRange() {
  std::optional<ScreenSelection> s = SelectOnScreen(screen_, windows_);
  if (!s) return;
  x1_->setValue(s->rect.x1);
  y1_->setValue(s->rect.y1);
  x2_->setValue(s->rect.x2);
  y2_->setValue(s->rect.y2);
}

bool CaptureDialog::Compose(std::string& param, std::string& msg) const {
  std::string target;
  if (desktop_->isChecked()) {
    target = KS("ﾃﾞｽｸﾄｯﾌﾟ");
  } else if (range_->isChecked()) {
    if (!(x1_->value() < x2_->value() && y1_->value() < y2_->value())) {
      msg = KS("範囲の選択が間違っています。「終点>始点」で設定してください。\r\n");
      return false;
    }
    target = KS("範囲指定") + ";" + std::to_string(x1_->value()) + ";" + std::to_string(y1_->value()) + ";" +
             std::to_string(x2_->value()) + ";" + std::to_string(y2_->value());
  } else {
    target = KS("ｳｲﾝﾄﾞｳ");
  }
  const bool file = toFile_->isChecked();
  if (file && !(msg = form::PathRefusal(path_->text())).empty()) return false;
  const std::string path = file ? ToCp(path_->text()) : KS("ｸﾘｯﾌﾟﾎﾞｰﾄﾞ");
  // A comma in the path would start another field.
  param = target + "," + (cursorOn_->isChecked() ? KS("あり") : KS("なし")) + "," + form::EscapeCommas(path) + "," +
          (file && timeName_->isChecked() ? KS("日時") : std::string());
  if (IsJpeg(path)) {
    param += "," + std::to_string(quality_->value());
  } else if (const char* depth = kDepths[std::max(0, depth_->currentIndex())].field; *depth) {
    param += "," + std::string(depth);
  }
  return true;
}

bool CaptureDialog::Confirm() {
  std::string msg;
  if (!Compose(result_, msg)) {
    form::Warn(this, message, msg);
    return false;
  }
  return true;
}

}  // namespace kx::shell
