#include "shell/dialogs/system_dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/system/display_command.h"
#include "platform/display.h"
#include "platform/speech.h"
#include "shell/dialogs/data_dialogs.h"
#include "shell/qt_text.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::shell {

namespace {

const char* const kPlacements[] = {"中央に表示", "並べて表示", "拡大して表示"};

// The speech memo takes at most this many characters.
constexpr int kMaxSpeechText = 160;

// `s` cut to at most `room` characters, a surrogate pair kept whole.
QString Fit(const QString& s, int room) {
  if (room <= 0) return {};
  if (s.size() <= room) return s;
  return s.left(s.at(room - 1).isHighSurrogate() ? room - 1 : room);
}

// A plain-text box that takes at most `limit` characters from the user: a
// key, an input-method text, a paste or a drop that would go past them is
// refused where it goes in (a paste or a drop keeps what fits), so the text
// already there, the cursor and the undo history stay. A longer text set by
// the program (an existing step's) is kept whole.
class LimitedMemo : public QPlainTextEdit {
 public:
  LimitedMemo(int limit, QWidget* parent) : QPlainTextEdit(parent), limit_(limit) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const QString typed = e->text();
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool inserts = enter || (!typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == u'\t'));
    if (inserts && !isReadOnly() && (enter ? 1 : static_cast<int>(typed.size())) > Room()) {
      e->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(e);
  }

  void inputMethodEvent(QInputMethodEvent* e) override {
    const int room = Room() + e->replacementLength();
    if (e->commitString().size() <= room) {
      QPlainTextEdit::inputMethodEvent(e);
      return;
    }
    QInputMethodEvent fitted(e->preeditString(), e->attributes());
    fitted.setCommitString(Fit(e->commitString(), room), e->replacementStart(), e->replacementLength());
    QPlainTextEdit::inputMethodEvent(&fitted);
  }

  void insertFromMimeData(const QMimeData* source) override {
    const QString text = source->text();
    const int room = Room();
    if (text.size() <= room) {
      QPlainTextEdit::insertFromMimeData(source);
      return;
    }
    QMimeData fitted;
    fitted.setText(Fit(text, room));
    QPlainTextEdit::insertFromMimeData(&fitted);
  }

 private:
  // The characters that may still go in, the selection's included (what is
  // typed replaces it).
  int Room() const {
    const QTextCursor c = textCursor();
    return limit_ - (document()->characterCount() - 1) + (c.selectionEnd() - c.selectionStart());
  }

  int limit_;
};

// A line edit with a "..." button that picks an existing file.
QLineEdit* FileRow(QWidget* parent, QLayout* layout, const QString& filter) {
  auto* row = new QHBoxLayout;
  auto* edit = new QLineEdit(parent);
  auto* browse = new QPushButton(U("..."), parent);
  row->addWidget(edit);
  row->addWidget(browse);
  if (auto* box = qobject_cast<QBoxLayout*>(layout)) box->addLayout(row);
  QObject::connect(browse, &QPushButton::clicked, parent, [=] {
    const QString f = QFileDialog::getOpenFileName(parent, QString(), edit->text(), filter);
    if (!f.isEmpty()) edit->setText(f);
  });
  return edit;
}

}  // namespace

std::string ComposeWakeUp(bool daily, const QDate& date, const QTime& time) {
  const std::string t = time.toString("H:mm:ss").toStdString();
  return daily ? KS("毎日,") + t : date.toString("yyyy/MM/dd").toStdString() + "," + t;
}

WakeUpDialog::WakeUpDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("frmStandby");
  setWindowTitle(U("復帰ｵﾌﾟｼｮﾝの指定"));
  auto* root = new QVBoxLayout(this);
  auto* kind = new QHBoxLayout;
  once_ = new QRadioButton(U("一回のみ"), this);
  daily_ = new QRadioButton(U("毎日"), this);
  once_->setChecked(true);
  kind->addWidget(once_);
  kind->addWidget(daily_);
  root->addLayout(kind);
  const QDateTime now = QDateTime::currentDateTime();
  date_ = new QDateEdit(now.date(), this);
  date_->setDisplayFormat("yyyy/MM/dd");
  date_->setCalendarPopup(true);
  time_ = new QTimeEdit(now.time(), this);
  time_->setDisplayFormat("H:mm:ss");
  root->addWidget(date_);
  root->addWidget(time_);
  connect(daily_, &QRadioButton::toggled, this, [this](bool on) { date_->setEnabled(!on); });
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(U("設定(&O)"), this);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] {
    result_ = ComposeWakeUp(daily_->isChecked(), date_->date(), time_->time());
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

WallpaperDialog::WallpaperDialog(const std::string& param, QWidget* parent) : QDialog(parent) {
  setObjectName("frmWallPaper");
  setWindowTitle(U("壁紙の指定"));
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel(U("壁紙ﾌｧｲﾙ："), this));
  file_ = FileRow(this, root, U("画像ﾌｧｲﾙ(*.bmp *.png *.jpg *.jpeg *.gif);;すべてのﾌｧｲﾙ(*)"));
  placement_ = new QComboBox(this);
  for (const char* p : kPlacements) placement_->addItem(U(p));
  root->addWidget(placement_);
  auto* buttons = new QHBoxLayout;
  set_ = new QPushButton(U("設定(&O)"), this);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  buttons->addWidget(set_);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  const std::vector<std::string> f = text::Split(param, ',');
  if (!f.empty()) file_->setText(FromCp(form::UnescapeCommas(f[0])));
  if (f.size() > 1) {
    const int i = placement_->findText(FromCp(f[1]));
    if (i >= 0) placement_->setCurrentIndex(i);
  }
  connect(file_, &QLineEdit::textChanged, this, [this] { Update(); });
  connect(set_, &QPushButton::clicked, this, [this] {
    if (form::Warn(this, message, form::PathRefusal(file_->text()))) return;
    result_ = form::EscapeCommas(ToCp(file_->text())) + "," + ToCp(placement_->currentText());
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  Update();
}

void WallpaperDialog::Update() {
  set_->setEnabled(QFileInfo(file_->text()).isFile());
}

RemoteDialog::RemoteDialog(const std::string& param, QWidget* parent) : QDialog(parent) {
  setObjectName("frmRemote");
  setWindowTitle(U("ﾘﾓｰﾄｵﾌﾟｼｮﾝ"));
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel(U("ﾏｸﾛﾌｧｲﾙ："), this));
  file_ = FileRow(this, root, U("Kestrix設定ﾌｧｲﾙ(*.ksx);;すべてのﾌｧｲﾙ(*)"));
  root->addWidget(new QLabel(U("ﾘﾝｸﾌｧｲﾙ："), this));
  links_ = new QListWidget(this);
  root->addWidget(links_);
  auto* linkButtons = new QHBoxLayout;
  auto* add = new QPushButton(U("追加"), this);
  auto* remove = new QPushButton(U("削除"), this);
  linkButtons->addWidget(add);
  linkButtons->addWidget(remove);
  root->addLayout(linkButtons);
  auto* grid = new QGridLayout;
  host_ = new QLineEdit(this);
  port_ = new QSpinBox(this);
  port_->setRange(0, 65535);
  port_->setValue(8090);
  interval_ = new QSpinBox(this);
  interval_->setRange(0, 99999);
  interval_->setValue(10);
  grid->addWidget(new QLabel(U("ﾎｽﾄ："), this), 0, 0);
  grid->addWidget(host_, 0, 1);
  grid->addWidget(new QLabel(U("ﾎﾟｰﾄ："), this), 1, 0);
  grid->addWidget(port_, 1, 1);
  grid->addWidget(new QLabel(U("送信間隔(1/10秒)："), this), 2, 0);
  grid->addWidget(interval_, 2, 1);
  root->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  set_ = new QPushButton(U("指定(&O)"), this);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  buttons->addWidget(set_);
  buttons->addWidget(cancel);
  root->addLayout(buttons);

  // A parameter of exactly four fields is read back.
  const std::vector<std::string> f = text::Split(param, ';');
  if (f.size() == 4) {
    const std::vector<std::string> files = text::Split(f[0], ',');
    if (!files.empty()) file_->setText(FromCp(files[0]));
    for (size_t i = 1; i < files.size(); ++i)
      if (!files[i].empty()) links_->addItem(FromCp(files[i]));
    host_->setText(FromCp(f[1]));
    port_->setValue(text::IntOr(f[2], 8090));
    interval_->setValue(text::IntOr(f[3], 10));
  }
  connect(add, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), file_->text(), U("Kestrix設定ﾌｧｲﾙ(*.ksx)"));
    if (!chosen.isEmpty()) links_->addItem(chosen);
  });
  connect(remove, &QPushButton::clicked, this, [this] { delete links_->currentItem(); });
  connect(file_, &QLineEdit::textChanged, this, [this] { Update(); });
  connect(host_, &QLineEdit::textChanged, this, [this] { Update(); });
  connect(set_, &QPushButton::clicked, this, [this] {
    std::string msg = form::PathRefusal(file_->text());
    for (int i = 0; i < links_->count() && msg.empty(); ++i) msg = form::PathRefusal(links_->item(i)->text());
    if (form::Warn(this, message, msg)) return;
    result_ = Compose();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  Update();
}

std::string RemoteDialog::Compose() const {
  std::string out = ToCp(file_->text());
  for (int i = 0; i < links_->count(); ++i) out += "," + ToCp(links_->item(i)->text());
  return out + ";" + ToCp(host_->text()) + ";" + std::to_string(port_->value()) + ";" +
         std::to_string(interval_->value());
}

void RemoteDialog::Update() {
  set_->setEnabled(!host_->text().isEmpty() && !file_->text().isEmpty());
}

SpeechDialog::SpeechDialog(const std::string& param, platform::Speech* speech, QWidget* parent) : QDialog(parent) {
  setObjectName("frmSpeech");
  setWindowTitle(U("ｽﾋﾟｰﾁの設定"));
  auto* root = new QVBoxLayout(this);
  direct_ = new QRadioButton(U("直接指定(&D)"), this);
  root->addWidget(direct_);
  memo_ = new LimitedMemo(kMaxSpeechText, this);
  root->addWidget(memo_);
  fromFile_ = new QRadioButton(U("ファイルから(&F)"), this);
  root->addWidget(fromFile_);
  file_ = FileRow(this, root, U("ﾃｷｽﾄﾌｧｲﾙ(*.txt);;すべてのﾌｧｲﾙ(*)"));
  root->addWidget(new QLabel(U("ｽﾋﾟｰﾁ ｴﾝｼﾞﾝ"), this));
  voices_ = new QListWidget(this);
  root->addWidget(voices_);
  auto* buttons = new QHBoxLayout;
  ok_ = new QPushButton(U("&OK"), this);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  direct_->setChecked(true);

  if (speech) {
    std::string error;
    for (const std::string& v : speech->Voices(error)) voices_->addItem(FromCp(v));
  }
  // An existing parameter: text or "file:" + path, and the voice.
  const std::vector<std::string> f = text::Split(param, ';');
  if (!f.empty()) {
    if (text::StartsWithAscii(f[0], "file:")) {
      fromFile_->setChecked(true);
      file_->setText(FromCp(f[0].substr(5)));
    } else {
      memo_->setPlainText(FromCp(f[0]));
    }
  }
  if (f.size() > 1)
    for (int i = 0; i < voices_->count(); ++i)
      if (voices_->item(i)->text() == FromCp(f[1])) voices_->setCurrentRow(i);

  connect(voices_, &QListWidget::currentRowChanged, this, [this] { Update(); });
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (fromFile_->isChecked() && form::Warn(this, message, form::PathRefusal(file_->text()))) return;
    const std::string voice = ToCp(voices_->currentItem()->text());
    result_ =
        fromFile_->isChecked() ? "file:" + ToCp(file_->text()) + ";" + voice : ToCp(memo_->toPlainText()) + ";" + voice;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  Update();
}

void SpeechDialog::Update() {
  ok_->setEnabled(voices_->currentItem() != nullptr);
}

DisplayModeDialog::DisplayModeDialog(platform::Display* display, QWidget* parent) : QDialog(parent) {
  setObjectName("frmTitle");
  platform::DisplayMode current;
  if (display) current = display->Current();
  setWindowTitle(
      QString::asprintf("Current Display: Wid=%d Hig=%d BPP=%d", current.width, current.height, current.depth));
  auto* root = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({U("横幅x縦幅x色数xﾘﾌﾚｯｼｭﾚｰﾄ")});
  if (display)
    for (const std::string& mode : system::DisplayModeTexts(*display))
      list_->addTopLevelItem(new QTreeWidgetItem(QStringList{FromCp(mode)}));
  root->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  set_ = new QPushButton(U("設定する"), this);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  buttons->addWidget(set_);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  set_->setEnabled(false);
  connect(list_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { set_->setEnabled(item != nullptr); });
  connect(set_, &QPushButton::clicked, this, [this] {
    result_ = ToCp(list_->currentItem()->text(0));
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void RegisterSystemDialogs(AssistantRegistry& r) {
  r.Add(document::Assistant::SpeechDialog, [](const AssistantContext& c, std::string& text) {
    SpeechDialog d(text, c.speech, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(document::Assistant::DisplayModeList, [](const AssistantContext& c, std::string& text) {
    DisplayModeDialog d(c.display, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  using A = document::Assistant;
  r.Add(A::WakeUpDialog, [](const AssistantContext& c, std::string& text) {
    WakeUpDialog d(c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(A::WallpaperDialog, [](const AssistantContext& c, std::string& text) {
    WallpaperDialog d(text, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(A::RemoteDialog, [](const AssistantContext& c, std::string& text) {
    RemoteDialog d(text, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
}

}  // namespace kx::shell
