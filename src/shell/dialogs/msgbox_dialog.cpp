#include "shell/dialogs/msgbox_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "commands/data/box_commands.h"
#include "shell/dialogs/data_dialogs.h"
#include "text/cp932.h"

namespace kx::shell {
using form::EscapeCommas;
using form::FromCp;
using form::ToCp;
using form::U;
using form::UnescapeCommas;

namespace {

const std::string& Unset() {
  return KS("指定なし");
}

}  // namespace

MsgBoxForm ParseMsgBox(const std::string& param) {
  MsgBoxForm f;
  const std::vector<std::string> p = text::Split(param, ',');
  auto field = [&p](size_t i) { return form::Field(p, i); };
  f.message = UnescapeCommas(field(0));
  const int action = text::IntOr(field(1), 0);
  f.action = action == 1 || action == 2 ? action : 0;
  const int seconds = text::IntOr(field(2), 0);
  f.autoClose = seconds > 2;
  f.seconds = f.autoClose ? std::min(seconds, 9999) : 3;
  f.placed = p.size() > 4 && field(3) != Unset() && field(4) != Unset();
  if (f.placed) {
    f.x = std::clamp(text::IntOr(field(3), 0), 0, 9999);
    f.y = std::clamp(text::IntOr(field(4), 0), 0, 9999);
  }
  const int buttons = text::IntOr(field(5), 0);
  f.buttons = buttons == 1 || buttons == 2 ? buttons : 0;
  if (field(6) != Unset()) f.title = UnescapeCommas(field(6));
  if (field(7) != Unset()) f.windowColour = field(7);
  if (field(8) != Unset()) f.textColour = field(8);
  return f;
}

std::string ComposeMsgBox(const MsgBoxForm& f, std::string& message) {
  std::string over;
  if (f.message.size() > 100) over += KS("[表示メッセージ]は全角50文字以内で指定してください。") + "\r\n";
  if (f.title.size() > 40) over += KS("[タイトル文字]は全角20文字以内で指定してください。") + "\r\n";
  if (!over.empty()) {
    message = KS("文字数が制限をオーバーしています。") + "\r\n\r\n" + over + "\r\n";
    return {};
  }
  message.clear();
  std::string out = EscapeCommas(f.message);
  out += "," + std::to_string(f.action);
  out += "," + (f.autoClose ? std::to_string(f.seconds) : std::string("0"));
  out += f.placed ? "," + std::to_string(f.x) + "," + std::to_string(f.y) : "," + Unset() + "," + Unset();
  out += "," + std::to_string(f.buttons);
  out += "," + (f.title.empty() ? Unset() : EscapeCommas(f.title));
  out += "," + (f.windowColour.empty() ? Unset() : f.windowColour);
  out += "," + (f.textColour.empty() ? Unset() : f.textColour);
  return out;
}

MsgBoxDialog::MsgBoxDialog(const std::string& param, QWidget* parent) : QDialog(parent) {
  setObjectName("frmMsgBox");
  setWindowTitle(U("MsgBoxｵﾌﾟｼｮﾝ"));
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel(U("表示ﾒｯｾｰｼﾞ："), this));
  message_ = new QLineEdit(this);
  root->addWidget(message_);

  auto* buttons = new QGroupBox(U("ボタンの種類："), this);
  auto* bl = new QHBoxLayout(buttons);
  both_ = new QRadioButton(U("[OK]&&[中止](&W)"), buttons);
  okOnly_ = new QRadioButton(U("[OK]のみ(&K)"), buttons);
  abortOnly_ = new QRadioButton(U("[中止]のみ(&A)"), buttons);
  for (QRadioButton* r : {both_, okOnly_, abortOnly_}) bl->addWidget(r);
  root->addWidget(buttons);

  auto* action = new QGroupBox(U("[中止]ﾎﾞﾀﾝを押した時の動作："), this);
  actionGroup_ = action;
  auto* al = new QHBoxLayout(action);
  stop_ = new QRadioButton(U("その場で処理を中止(&S)"), action);
  endList_ = new QRadioButton(U("最後の処理に移る(&L)"), action);
  quit_ = new QRadioButton(U("Kestrixを終了(&T)"), action);
  for (QRadioButton* r : {stop_, endList_, quit_}) al->addWidget(r);
  root->addWidget(action);

  auto* autoRow = new QHBoxLayout;
  autoClose_ = new QCheckBox(U("指定時間後に自動的に表示を消す(&H)"), this);
  seconds_ = new QSpinBox(this);
  seconds_->setRange(3, 9999);
  autoRow->addWidget(autoClose_);
  autoRow->addWidget(seconds_);
  autoRow->addWidget(new QLabel(U("秒後 (3秒以上)"), this));
  autoRow->addStretch(1);
  root->addLayout(autoRow);

  auto* placeRow = new QHBoxLayout;
  placed_ = new QCheckBox(U("表示位置を指定する(&P)"), this);
  x_ = new QSpinBox(this);
  y_ = new QSpinBox(this);
  x_->setRange(0, 9999);
  y_->setRange(0, 9999);
  placeRow->addWidget(placed_);
  placeRow->addWidget(new QLabel("X", this));
  placeRow->addWidget(x_);
  placeRow->addWidget(new QLabel("Y", this));
  placeRow->addWidget(y_);
  placeRow->addStretch(1);
  root->addLayout(placeRow);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(U("ﾀｲﾄﾙ文字："), this), 0, 0);
  title_ = new QLineEdit(this);
  grid->addWidget(title_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(U("ｳｨﾝﾄﾞｳの色："), this), 1, 0);
  windowColour_ = new QLineEdit(this);
  grid->addWidget(windowColour_, 1, 1);
  auto* pickWindow = new QPushButton("...", this);
  grid->addWidget(pickWindow, 1, 2);
  grid->addWidget(new QLabel(U("文字の色："), this), 2, 0);
  textColour_ = new QLineEdit(this);
  grid->addWidget(textColour_, 2, 1);
  auto* pickText = new QPushButton("...", this);
  grid->addWidget(pickText, 2, 2);
  root->addLayout(grid);
  // The colour boxes take their text from the colour picker only: nothing
  // is typed, pasted (context menu, middle button) or dropped into them.
  for (QLineEdit* colour : {windowColour_, textColour_}) {
    colour->installEventFilter(this);
    colour->setReadOnly(true);
    colour->setContextMenuPolicy(Qt::NoContextMenu);
    colour->setAcceptDrops(false);
  }

  auto* box = new QDialogButtonBox(this);
  QPushButton* ok = box->addButton(U("設定(&O)"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  box->addButton(U("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  root->addWidget(box);

  const MsgBoxForm f = ParseMsgBox(param);
  message_->setText(FromCp(f.message));
  (f.buttons == 1 ? okOnly_ : f.buttons == 2 ? abortOnly_ : both_)->setChecked(true);
  (f.action == 1 ? endList_ : f.action == 2 ? quit_ : stop_)->setChecked(true);
  autoClose_->setChecked(f.autoClose);
  seconds_->setValue(f.seconds);
  placed_->setChecked(f.placed);
  x_->setValue(f.x);
  y_->setValue(f.y);
  title_->setText(FromCp(f.title));
  windowColour_->setText(FromCp(f.windowColour));
  textColour_->setText(FromCp(f.textColour));
  UpdateEnabled();

  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{both_, okOnly_, abortOnly_, autoClose_, placed_})
    connect(b, &QAbstractButton::toggled, this, [this] { UpdateEnabled(); });
  connect(pickWindow, &QPushButton::clicked, this, [this] { PickWindowColour(); });
  connect(pickText, &QPushButton::clicked, this, [this] { PickTextColour(); });
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (Confirm()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void MsgBoxDialog::UpdateEnabled() {
  // With [OK] only there is no [中止] to act.
  actionGroup_->setEnabled(!okOnly_->isChecked());
  seconds_->setEnabled(autoClose_->isChecked());
  x_->setEnabled(placed_->isChecked());
  y_->setEnabled(placed_->isChecked());
}

void MsgBoxDialog::Say(const std::string& cp932) {
  form::Warn(this, message, cp932);
}

bool MsgBoxDialog::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == windowColour_ || watched == textColour_) && event->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) {
      Say(KS("直接入力はできません。入力欄右の") + "\r\n" + KS("ｶﾗｰﾋﾟｯｶｰを使って指定してください。") + "\r\n");
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MsgBoxDialog::Pick(QLineEdit* box) {
  const std::optional<uint32_t> current = data::ParseColourText(ToCp(box->text()));
  const long rgb = chooseColour ? chooseColour(current ? static_cast<long>(*current) : -1) : [&]() -> long {
    const QColor c = QColorDialog::getColor(current ? QColor(QRgb(*current)) : QColor(Qt::white), this);
    return c.isValid() ? static_cast<long>(c.rgb() & 0xFFFFFF) : -1;
  }();
  if (rgb >= 0) box->setText(FromCp(data::ColourText(static_cast<uint32_t>(rgb))));
}

void MsgBoxDialog::PickWindowColour() {
  Pick(windowColour_);
}
void MsgBoxDialog::PickTextColour() {
  Pick(textColour_);
}

bool MsgBoxDialog::Confirm() {
  MsgBoxForm f;
  f.message = ToCp(message_->text());
  f.buttons = okOnly_->isChecked() ? 1 : abortOnly_->isChecked() ? 2 : 0;
  f.action = endList_->isChecked() ? 1 : quit_->isChecked() ? 2 : 0;
  f.autoClose = autoClose_->isChecked();
  f.seconds = seconds_->value();
  f.placed = placed_->isChecked();
  f.x = x_->value();
  f.y = y_->value();
  f.title = ToCp(title_->text());
  f.windowColour = ToCp(windowColour_->text());
  f.textColour = ToCp(textColour_->text());
  std::string msg;
  result_ = ComposeMsgBox(f, msg);
  if (!msg.empty()) {
    Say(msg);
    return false;
  }
  return true;
}

}  // namespace kx::shell
