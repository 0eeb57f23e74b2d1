// kestrix-alert: the alert message shown while a macro plays. The player
// starts it with four arguments after its path:
//
//   kestrix-alert POSITION ONTOP TEXT NAME
//
// POSITION is where on the work area the window stands: 0 centre, 1 top
// left, 2 bottom left, 3 top right, 4 bottom right (anything else: centre).
// ONTOP "1" keeps it above other windows. TEXT is the message and NAME the
// window's title ("Kestrix"), both UTF-8. The window's class is
// "TfrmKestrixAlertMsg", by which the player finds it and closes it
// (WM_DELETE_WINDOW). It never takes the keyboard from the program the
// macro is typing into.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <iostream>

namespace {

// The top-left corner of a frame of `size` at `position` on `area`.
QPoint AlertPlace(const QRect& area, const QSize& size, int position) {
  const int left = area.x(), top = area.y();
  const int right = area.x() + area.width() - size.width();
  const int bottom = area.y() + area.height() - size.height();
  switch (position) {
    case 1:
      return {left, top};
    case 2:
      return {left, bottom};
    case 3:
      return {right, top};
    case 4:
      return {right, bottom};
    default:
      return {left + (area.width() - size.width()) / 2, top + (area.height() - size.height()) / 2};
  }
}

class AlertWindow : public QWidget {
 public:
  AlertWindow(const QString& text, const QString& title, int position, bool onTop)
      : QWidget(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus | (onTop ? Qt::WindowStaysOnTopHint : Qt::Widget)),
        position_(position) {
    setWindowTitle(title);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(16);
    label->setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->addWidget(label);
    setMinimumWidth(240);
    adjustSize();
    // The frame's size is known only once the window manager has framed the
    // window: the place is checked again for a while after showing.
    placer_.setInterval(50);
    QObject::connect(&placer_, &QTimer::timeout, this, [this] {
      Place();
      if (++placings_ >= 60) placer_.stop();
    });
  }

 protected:
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    Place();
    placings_ = 0;
    placer_.start();
  }

 private:
  void Place() {
    QScreen* s = screen();
    if (!s) return;
    const QPoint to = AlertPlace(s->availableGeometry(), frameGeometry().size(), position_);
    if (frameGeometry().topLeft() != to) move(to);
  }

  int position_;
  QTimer placer_;
  int placings_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // The window class other programs (and the player) look for.
  QApplication::setApplicationName("TfrmKestrixAlertMsg");
  // On Wayland the class is the application id, which Qt takes from here.
  QGuiApplication::setDesktopFileName("TfrmKestrixAlertMsg");
  if (argc != 5) {
    std::cerr << "usage: kestrix-alert POSITION ONTOP TEXT NAME\n";
    return 2;
  }
  // Qt takes options (-platform, -style, ...) from the arguments it is given;
  // ours are data (a message, a URL), so it is given the program's name alone.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const QString positionText = QString::fromUtf8(argv[1]);
  const int position = positionText.size() == 1 && positionText[0].isDigit() ? positionText.toInt() : 0;
  AlertWindow window(QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), position, QByteArray(argv[2]) == "1");
  window.show();
  return app.exec();
}
