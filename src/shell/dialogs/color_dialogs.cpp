#include "shell/dialogs/color_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

#include "platform/screen.h"
#include "shell/dialogs/data_dialogs.h"
#include "shell/selection_overlay.h"
#include "text/cp932.h"
#include "vision/vision_commands.h"

namespace kx::shell {
using form::FromCp;
using form::ToCp;
using form::U;

namespace {

constexpr int kLensPixels = 40;  // the magnifier's square, in screen pixels
constexpr int kZoom = 4;

// "RRGGBB" as a colour; black for any other text.
QColor ColorOf(const std::string& text) {
  bool ok = false;
  const unsigned v = QString::fromStdString(text).toUInt(&ok, 16);
  if (!ok || text.size() != 6) return QColor(0, 0, 0);
  return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// The colour text of a picture's pixel.
std::string PixelText(const platform::BgrImage& pic, int x, int y) {
  if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) return {};
  const uint8_t* p = pic.Row(y) + static_cast<size_t>(x) * 3;
  return vision::ColorTextOf(static_cast<long>(p[2]) | (static_cast<long>(p[1]) << 8) |
                             (static_cast<long>(p[0]) << 16));
}

// A panel in the colour with its text in the inverted colour.
void PaintPanel(QLabel* panel, const std::string& color) {
  const QColor c = ColorOf(color);
  const QColor inv(255 - c.red(), 255 - c.green(), 255 - c.blue());
  panel->setText(FromCp(color));
  panel->setStyleSheet(QString("background-color: %1; color: %2;").arg(c.name(), inv.name()));
}

QPixmap Enlarged(const platform::BgrImage& pic) {
  const QImage img = ToQImage(pic);
  if (img.isNull()) return {};
  return QPixmap::fromImage(img.scaled(img.width() * kZoom, img.height() * kZoom));
}

// The action combos of the colour search.
QComboBox* ActionCombo(QWidget* parent) {
  auto* c = new QComboBox(parent);
  for (const char* t : kPictureMouseTags) c->addItem(U(t));
  c->addItem(U(kJumpItem));
  c->addItem(U(kNothingItem));
  return c;
}

// The list field a jump of the colour search writes: "1", "2", "3" or
// "ﾗﾍﾞﾙ指定".
std::string ListField(const JumpControls& j) {
  return j.IsLabel() ? KS("ﾗﾍﾞﾙ指定") : std::to_string(j.ListNumber());
}

void RestoreJump(JumpControls& j, const std::string& list, const std::string& line) {
  if (list == "1" || list == "2" || list == "3") {
    j.list->setCurrentIndex(list[0] - '1');
    j.line->setValue(std::clamp(text::IntOr(line, 1), 1, 9999));
  } else {
    j.list->setCurrentIndex(3);
    j.SetLabel(line);
  }
}

QPushButton* AddOkCancel(QDialog* d, QBoxLayout* root, const char* okCaption) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(U(okCaption), d);
  ok->setDefault(true);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), d);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  return ok;
}

}  // namespace

std::string ScreenColorText(platform::Screen* screen, int x, int y) {
  if (!screen) return {};
  const long c = screen->Pixel(x, y);
  return c < 0 ? std::string() : vision::ColorTextOf(c);
}

// --- eyedropper and magnifier ---------------------------------------------------

Eyedropper::Eyedropper(QWidget* parent) : QLabel(parent) {
  setObjectName("eyedropper");
  setFixedSize(32, 32);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  QPixmap icon(24, 24);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setPen(QPen(Qt::black, 2));
  p.drawEllipse(4, 4, 16, 16);
  p.drawLine(12, 0, 12, 24);
  p.drawLine(0, 12, 24, 12);
  p.end();
  setPixmap(icon);
  setAlignment(Qt::AlignCenter);
  setToolTip(U("ﾄﾞﾗｯｸﾞして色を取得"));
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] {
    const QPoint g = QCursor::pos();
    if (onTrack) onTrack(g.x(), g.y());
  });
}

void Eyedropper::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  held_ = true;
  QApplication::setOverrideCursor(Qt::CrossCursor);
  timer_.start();
  const QPoint g = e->globalPosition().toPoint();
  if (onTrack) onTrack(g.x(), g.y());
}

void Eyedropper::mouseMoveEvent(QMouseEvent* e) {
  // The magnifier keeps up with the pointer, not only with the timer.
  const QPoint g = e->globalPosition().toPoint();
  if (held_ && onTrack) onTrack(g.x(), g.y());
}

void Eyedropper::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !held_) return;
  held_ = false;
  timer_.stop();
  QApplication::restoreOverrideCursor();
  const QPoint g = e->globalPosition().toPoint();
  if (onTrack) onTrack(g.x(), g.y());
  if (onPick) onPick(g.x(), g.y());
}

Magnifier::Magnifier(platform::Screen* screen, QWidget* parent) : ClickablePicture(parent), screen_(screen) {
  setObjectName("magnifier");
  setFixedSize(kLensPixels * kZoom, kLensPixels * kZoom);
  setFrameShape(QFrame::Box);
  setStyleSheet("background-color: black;");
  onClick = [this](int px, int py) {
    int x = 0, y = 0;
    std::string color;
    if (PointAt(px, py, x, y, color) && onPick) onPick(x, y, color);
  };
}

void Magnifier::Track(int x, int y) {
  if (!screen_) return;
  lastX_ = x;
  lastY_ = y;
  if (!screen_->CaptureRect(x - kLensPixels / 2, y - kLensPixels / 2, kLensPixels, kLensPixels, pixels_)) return;
  QImage img = ToQImage(pixels_).scaled(kLensPixels * kZoom, kLensPixels * kZoom);
  // The pointer's hot spot on the centre pixel.
  QPainter p(&img);
  p.setPen(QPen(QColor(255, 0, 0), 1));
  const int c = kLensPixels / 2 * kZoom;
  p.drawRect(c - 1, c - 1, kZoom + 1, kZoom + 1);
  p.end();
  setPixmap(QPixmap::fromImage(img));
}

bool Magnifier::PointAt(int px, int py, int& x, int& y, std::string& color) const {
  if (pixels_.Empty() || px < 0 || py < 0) return false;
  x = lastX_ + (px + 4) / 4 - 21;
  y = lastY_ + (py + 4) / 4 - 21;
  color = PixelText(pixels_, px / kZoom, py / kZoom);
  return !color.empty();
}

// --- "高度な指定" ------------------------------------------------------------------

ColorTargetDialog::ColorTargetDialog(int occurrence, QWidget* parent) : QDialog(parent) {
  setObjectName("frmColorTarget");
  setWindowTitle(U("高度な指定"));
  auto* root = new QVBoxLayout(this);
  root->addWidget(
      new QLabel(U("同色の場合何番目をｻｰﾁﾀｰｹﾞｯﾄにしますか? \n(0を指定するとﾀｰｹﾞｯﾄをﾗﾝﾀﾞﾑに選択します)"), this));
  number_ = new QSpinBox(this);
  number_->setRange(0, 99999);
  number_->setValue(occurrence);
  root->addWidget(number_);
  QPushButton* ok = AddOkCancel(this, root, "OK");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// --- "ｶﾗｰｻｰﾁ" ----------------------------------------------------------------------

ColorSearchDialog::ColorSearchDialog(const std::string& param, const AssistantContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
  setObjectName("frmColorSerch");
  setWindowTitle(U("ｶﾗｰｻｰﾁｵﾌﾟｼｮﾝの設定"));
  auto* root = new QVBoxLayout(this);

  auto* area = new QGroupBox(U("ｻｰﾁ範囲と色"), this);
  auto* al = new QGridLayout(area);
  const char* captions[] = {"左：", "上：", "右：", "下："};
  for (int i = 0; i < 4; ++i) {
    edits_[i] = new QLineEdit(area);
    edits_[i]->setText("0");
    al->addWidget(new QLabel(U(captions[i]), area), 0, i * 2);
    al->addWidget(edits_[i], 0, i * 2 + 1);
  }
  range_ = new QPushButton(U("範囲指定(&R)"), area);
  al->addWidget(range_, 1, 0, 1, 3);
  hint_ = new QLabel(U("範囲を選択して、拡大表示の中で色をｸﾘｯｸしてください。"), area);
  hint_->setWordWrap(true);
  al->addWidget(hint_, 2, 0, 1, 8);
  view_ = new ClickablePicture(area);
  view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  view_->setCursor(Qt::CrossCursor);
  view_->hide();
  al->addWidget(view_, 3, 0, 1, 8);
  panel_ = new QLabel(area);
  panel_->setMinimumSize(90, 24);
  panel_->setAlignment(Qt::AlignCenter);
  al->addWidget(new QLabel(U("色："), area), 1, 4);
  al->addWidget(panel_, 1, 5, 1, 3);
  root->addWidget(area);

  auto* act = new QGroupBox(U("動作"), this);
  auto* gl = new QGridLayout(act);
  found_ = ActionCombo(act);
  miss_ = ActionCombo(act);
  found_->setCurrentIndex(0);
  miss_->setCurrentText(U(kNothingItem));
  foundJump_.Build(act);
  missJump_.Build(act);
  gl->addWidget(new QLabel(U("見つかった時："), act), 0, 0);
  gl->addWidget(found_, 0, 1);
  gl->addWidget(foundJump_.list, 0, 2);
  gl->addWidget(foundJump_.line, 0, 3);
  gl->addWidget(foundJump_.labelCaption, 0, 4);
  gl->addWidget(foundJump_.label, 0, 5);
  gl->addWidget(new QLabel(U("見つからない時："), act), 1, 0);
  gl->addWidget(miss_, 1, 1);
  gl->addWidget(missJump_.list, 1, 2);
  gl->addWidget(missJump_.line, 1, 3);
  gl->addWidget(missJump_.labelCaption, 1, 4);
  gl->addWidget(missJump_.label, 1, 5);
  root->addWidget(act);

  auto* advanced = new QPushButton(U("高度な指定(&H)"), this);
  root->addWidget(advanced, 0, Qt::AlignLeft);
  ok_ = AddOkCancel(this, root, "設定(&O)");
  ok_->setEnabled(false);

  connect(range_, &QPushButton::clicked, this, [this] { PickRange(); });
  view_->onClick = [this](int px, int py) { PickInView(px, py); };
  for (QComboBox* c : {found_, foundJump_.list, miss_, missJump_.list})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { Update(); });
  connect(advanced, &QPushButton::clicked, this, [this] {
    ColorTargetDialog d(occurrence_, this);
    if (d.exec() == QDialog::Accepted) occurrence_ = d.Occurrence()->value();
  });
  connect(ok_, &QPushButton::clicked, this, [this] {
    result_ = Compose();
    accept();
  });

  const std::vector<std::string> f = text::Split(param, ',');
  if (f.size() >= 12) {
    for (int i = 0; i < 4; ++i) edits_[i]->setText(FromCp(form::UnescapeCommas(f[static_cast<size_t>(i)])));
    SetColor(f[4]);
    SelectOrAdd(found_, FromCp(f[5]));
    if (f[5] == KS("指定行にｼﾞｬﾝﾌﾟ")) RestoreJump(foundJump_, f[6], f[7]);
    SelectOrAdd(miss_, FromCp(f[8]));
    if (f[8] == KS("指定行にｼﾞｬﾝﾌﾟ")) RestoreJump(missJump_, f[9], f[10]);
    occurrence_ = text::IntOr(f[11], 1);
    // A fixed rectangle is shown again as it is on the screen now.
    if (std::none_of(f.begin(), f.begin() + 4, [](const std::string& s) { return !s.empty() && s[0] == '!'; }) &&
        ctx_.screen) {
      // Only the part on the screen, in 64 bits: the numbers are the
      // step's, of any size.
      const int64_t x1 = std::max<int64_t>(text::IntOr(f[0], 0), 0);
      const int64_t y1 = std::max<int64_t>(text::IntOr(f[1], 0), 0);
      const int64_t x2 = std::min<int64_t>(text::IntOr(f[2], 0), ctx_.screen->Width());
      const int64_t y2 = std::min<int64_t>(text::IntOr(f[3], 0), ctx_.screen->Height());
      platform::BgrImage region;
      if (x2 > x1 && y2 > y1 &&
          ctx_.screen->CaptureRect(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1),
                                   static_cast<int>(y2 - y1), region))
        ShowView(region);
    }
  }
  Update();
}

void ColorSearchDialog::Update() {
  foundJump_.Update(found_->currentText() == U(kJumpItem));
  missJump_.Update(miss_->currentText() == U(kJumpItem));
}

void ColorSearchDialog::ShowView(const platform::BgrImage& region) {
  region_ = region;
  view_->setPixmap(Enlarged(region_));
  view_->setFixedSize(region_.width * kZoom, region_.height * kZoom);
  hint_->hide();
  view_->show();
}

void ColorSearchDialog::PickRange() {
  std::optional<ScreenSelection> s = SelectOnScreen(ctx_.screen, ctx_.windows);
  if (!s) return;
  const vision::DragRect& r = s->rect;
  range_->setEnabled(false);
  const int values[] = {r.x1, r.y1, r.x2, r.y2};
  for (int i = 0; i < 4; ++i) edits_[i]->setText(QString::number(values[i]));
  platform::BgrImage region;
  if (r.x2 - r.x1 > 0 && r.y2 - r.y1 > 0) {
    const QImage part = ToQImage(s->frozen, r);
    region.Resize(part.width(), part.height());
    for (int y = 0; y < part.height(); ++y)
      std::copy_n(part.constScanLine(y), static_cast<size_t>(part.width()) * 3, region.Row(y));
    ShowView(region);
  }
}

void ColorSearchDialog::PickInView(int px, int py) {
  const std::string c = PixelText(region_, px / kZoom, py / kZoom);
  if (!c.empty()) SetColor(c);
}

void ColorSearchDialog::SetColor(const std::string& colorText) {
  color_ = colorText;
  PaintPanel(panel_, color_);
  ok_->setEnabled(!color_.empty());
}

std::string ColorSearchDialog::Compose() const {
  std::string p;
  // A comma typed into a box would start another field.
  for (QLineEdit* e : edits_) p += form::EscapeCommas(ToCp(e->text())) + ",";
  p += color_ + ",";
  if (found_->currentText() == U(kJumpItem))
    p += KS("指定行にｼﾞｬﾝﾌﾟ") + "," + ListField(foundJump_) + "," + foundJump_.Target() + ",";
  else
    p += ToCp(found_->currentText()) + ",,,";
  if (miss_->currentText() == U(kJumpItem))
    p += KS("指定行にｼﾞｬﾝﾌﾟ") + "," + ListField(missJump_) + "," + missJump_.Target();
  else
    p += ToCp(miss_->currentText()) + ",,";
  return p + "," + std::to_string(occurrence_);
}

// --- "色取得" --------------------------------------------------------------------

ColorGetDialog::ColorGetDialog(const std::string& param, const AssistantContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
  setObjectName("frmColorGet");
  setWindowTitle(U("「指定座標のRGB値を取得」の設定"));
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  x_ = new QSpinBox(this);
  y_ = new QSpinBox(this);
  for (QSpinBox* b : {x_, y_}) b->setRange(-999, 9999);
  grid->addWidget(new QLabel(U("X座標："), this), 0, 0);
  grid->addWidget(x_, 0, 1);
  grid->addWidget(new QLabel(U("Y座標："), this), 1, 0);
  grid->addWidget(y_, 1, 1);
  dest_ = new QLineEdit(this);
  grid->addWidget(new QLabel(U("保存先："), this), 2, 0);
  grid->addWidget(dest_, 2, 1);
  color_ = new QLabel(this);
  color_->setMinimumSize(90, 24);
  color_->setAlignment(Qt::AlignCenter);
  grid->addWidget(color_, 3, 1);
  dropper_ = new Eyedropper(this);
  grid->addWidget(dropper_, 3, 0);
  root->addLayout(grid);
  lens_ = new Magnifier(ctx_.screen, this);
  root->addWidget(lens_, 0, Qt::AlignHCenter);
  ok_ = AddOkCancel(this, root, "設定する(&O)");

  dropper_->onTrack = [this](int x, int y) { lens_->Track(x, y); };
  dropper_->onPick = [this](int x, int y) { Take(x, y, ScreenColorText(ctx_.screen, x, y)); };
  lens_->onPick = [this](int x, int y, const std::string& c) { Take(x, y, c); };
  connect(dest_, &QLineEdit::textChanged, this, [this] { ok_->setEnabled(!dest_->text().isEmpty()); });
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (Confirm()) accept();
  });

  const std::vector<std::string> f = text::Split(param, ',');
  if (f.size() >= 3) {
    x_->setValue(text::IntOr(f[0], 0));
    y_->setValue(text::IntOr(f[1], 0));
    dest_->setText(FromCp(f[2]));
  }
  ok_->setEnabled(!dest_->text().isEmpty());
}

void ColorGetDialog::Take(int x, int y, const std::string& color) {
  x_->setValue(x);
  y_->setValue(y);
  if (!color.empty()) PaintPanel(color_, color);
}

bool ColorGetDialog::Confirm() {
  std::string dest = ToCp(dest_->text());
  if (dest.empty()) return false;
  if (dest.find(',') != std::string::npos) {
    form::Warn(this, message, KS("保存先") + KS("にｶﾝﾏを指定することはできません。") + "\r\n");
    return false;
  }
  if (dest != "!CLIP!") {
    if (dest.front() != '$') dest = "$" + dest;
    if (dest.size() < 2 || dest.back() != '$') dest += "$";
  }
  result_ = std::to_string(x_->value()) + "," + std::to_string(y_->value()) + "," + dest;
  return true;
}

// --- "ｶﾗｰﾋﾟｯｶｰ" ------------------------------------------------------------------

ColorPickerDialog::ColorPickerDialog(const std::string& param, const AssistantContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
  setObjectName("frmColor");
  setWindowTitle(U("ｶﾗｰﾋﾟｯｶｰ"));
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  dropper_ = new Eyedropper(this);
  grid->addWidget(dropper_, 0, 0, 2, 1);
  grid->addWidget(new QLabel(U("座標："), this), 0, 1);
  point_ = new QLabel(U("0,0"), this);
  grid->addWidget(point_, 0, 2);
  grid->addWidget(new QLabel(U("色："), this), 1, 1);
  color_ = new QLineEdit(U("FFFFFF"), this);
  color_->setMaxLength(6);
  grid->addWidget(color_, 1, 2);
  auto* choose = new QPushButton(U("..."), this);
  grid->addWidget(choose, 1, 3);
  root->addLayout(grid);
  lens_ = new Magnifier(ctx_.screen, this);
  root->addWidget(lens_, 0, Qt::AlignHCenter);
  withPoint_ = new QCheckBox(U("座標も指定する(&P)"), this);
  withPoint_->setChecked(true);
  root->addWidget(withPoint_);
  ok_ = AddOkCancel(this, root, "設定する(&O)");

  dropper_->onTrack = [this](int x, int y) { lens_->Track(x, y); };
  dropper_->onPick = [this](int x, int y) { Take(x, y, ScreenColorText(ctx_.screen, x, y)); };
  lens_->onPick = [this](int x, int y, const std::string& c) { Take(x, y, c); };
  connect(choose, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(ColorOf(ToCp(color_->text())), this);
    if (!c.isValid()) return;
    char b[8];
    std::snprintf(b, sizeof b, "%02X%02X%02X", c.red(), c.green(), c.blue());
    color_->setText(QString::fromLatin1(b));
  });
  connect(ok_, &QPushButton::clicked, this, [this] {
    result_ = Compose();
    accept();
  });

  const std::vector<std::string> f = text::Split(param, ',');
  if (f.size() >= 3) {
    // The point again, with its colour as the screen shows it now.
    const int x = text::IntOr(f[1], 0), y = text::IntOr(f[2], 0);
    if (ctx_.screen) QCursor::setPos(x, y);
    const std::string now = ScreenColorText(ctx_.screen, x, y);
    Take(x, y, now.empty() ? f[0] : now);
    lens_->Track(x, y);
  } else if (!f.empty() && !f[0].empty()) {
    color_->setText(FromCp(f[0]));
  }
}

void ColorPickerDialog::Take(int x, int y, const std::string& color) {
  point_->setText(QString("%1,%2").arg(x).arg(y));
  if (!color.empty()) color_->setText(FromCp(color));
}

std::string ColorPickerDialog::Compose() const {
  const std::string c = ToCp(color_->text());
  return withPoint_->isChecked() ? c + "," + ToCp(point_->text()) : c;
}

}  // namespace kx::shell
