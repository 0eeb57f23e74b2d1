#include "shell/message_form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {
QString Rgb(uint32_t rgb) {
  return QString("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}
}  // namespace

MessageForm::MessageForm(const platform::MessageBoxRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
  setObjectName("TMessageForm");
  setWindowTitle(FromCp(request.title));
  setStyleSheet(QString("QDialog { background: %1; } QLabel { color: %2; }")
                    .arg(Rgb(request.windowColour), Rgb(request.textColour)));
  auto* root = new QVBoxLayout(this);
  // The text as it is written: a message that starts like markup is not
  // rendered (nor does it load the pictures it names).
  text_ = new QLabel(this);
  text_->setTextFormat(Qt::PlainText);
  text_->setText(FromCp(request.text));
  QFont f("IPAGothic");
  f.setStyleHint(QFont::TypeWriter);
  text_->setFont(f);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  root->addWidget(text_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  if (request.okButton) {
    ok_ = new QPushButton("OK", this);
    ok_->setDefault(true);
    buttons->addWidget(ok_);
    connect(ok_, &QPushButton::clicked, this, [this] {
      result_ = platform::BoxResult::Ok;
      accept();
    });
  }
  if (request.abortButton) {
    abort_ = new QPushButton(QString::fromUtf8("中止(&A)"), this);
    buttons->addWidget(abort_);
    connect(abort_, &QPushButton::clicked, this, [this] {
      result_ = platform::BoxResult::Abort;
      reject();
    });
  }
  buttons->addStretch(1);
  root->addLayout(buttons);
  if (request.autoCloseMs > 0) {
    QTimer::singleShot(request.autoCloseMs, this, [this] {
      result_ = platform::BoxResult::AutoClosed;
      reject();
    });
  }
}

void MessageForm::closeEvent(QCloseEvent* e) {
  // The title-bar close (and the auto-close) continue playback.
  if (result_ != platform::BoxResult::AutoClosed) result_ = platform::BoxResult::Closed;
  QDialog::closeEvent(e);
}

platform::BoxResult MessageForm::Run() {
  adjustSize();
  // Default place: centred horizontally, the top edge 50 pixels above the
  // middle of the screen.
  const QRect screen =
      (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768));
  move(request_.left ? *request_.left : screen.width() / 2 - width() / 2,
       request_.top ? *request_.top : screen.height() / 2 - 50);
  exec();
  return result_;
}

platform::BoxResult QtDialogs::ShowMessage(const platform::MessageBoxRequest& request) {
  MessageForm form(request, parent_);
  form.setAttribute(Qt::WA_NativeWindow);
  if (nameWindow) nameWindow(static_cast<unsigned long>(form.winId()), "TMessageForm");
  if (onShown) {
    form.adjustSize();
    onShown(form);
    return form.Result();
  }
  return form.Run();
}

std::optional<std::string> QtDialogs::AskText(const std::string& title, const std::string& prompt) {
  // On the heap: the parent may go while the box waits.
  QPointer<QInputDialog> box = new QInputDialog(parent_);
  box->setWindowTitle(FromCp(title));
  box->setLabelText(FromCp(prompt));
  box->setTextEchoMode(QLineEdit::Normal);
  box->setTextValue(QString());
  // The prompt as it is written, as in the message window.
  for (QLabel* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  const bool ok = box->exec() == QDialog::Accepted;
  if (!box) return std::nullopt;
  const QString typed = box->textValue();
  delete box;
  if (!ok) return std::nullopt;
  return text::ToCp932(typed.toStdString());
}

}  // namespace kx::shell
