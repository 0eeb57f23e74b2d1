// kestrix-navigator: the web navigator that the "ＵＲＬ" step starts from
// the program folder. The step runs it with two arguments after its path:
//
//   kestrix-navigator URL OPTION
//
// URL is the page to show (UTF-8; a text without a scheme is read as a user
// would type it into an address bar). OPTION "new" opens the page in a new
// window; any other option ("0", the default; arguments after it are
// ignored) shows it in the window of a navigator that is already running
// (the one last active, else the one opened last; raised), else in a new
// window.
//
// One navigator runs per user and display: the first one listens on a local
// socket "kestrix-navigator-UID-DISPLAY" in $XDG_RUNTIME_DIR (else a
// private folder in the temp folder); a later start hands its URL and option to it and ends. A socket
// left behind by a navigator that was killed is taken over.
//
// Every window has the class "TfrmVeZev" and the caption: the page's title,
// ",", and the URL shown (the current URL, also after a redirect or a link
// followed). Conditions S, T and U split that caption at "," and want exactly
// two parts, so a comma in the title is shown as a full-width comma "，" and
// one in the URL as "%2C". The URL is the engine's (Chromium's) form of it:
// "http://host" is shown as "http://host/", non-ASCII characters of the
// path as themselves. Before the page has a title of its own, the title part
// is what the engine gives (empty at first, then usually the URL). A window closes on
// the window manager's close request (WM_DELETE_WINDOW); the program ends
// with its last window.
//
// The engine keeps cookies, site storage and its cache in "Navigator" of
// Kestrix's base folder (platform/linux/folders.h).
//
// Running as root, the engine's sandbox cannot start: it is switched off
// then (QTWEBENGINE_DISABLE_SANDBOX), and only then. The engine logs only
// fatal errors unless QTWEBENGINE_CHROMIUM_FLAGS is set. The navigator makes
// no network requests of its own besides the pages it is asked to show (no
// site icons).
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "platform/browser.h"
#include "platform/linux/folders.h"

// The sanitizer build: Qt WebEngine embeds a whole browser (not built with
// the sanitizers) whose allocations outlive main() and whose own code frees
// some objects through a base of another size, and plugins unloaded at the
// end hide where their blocks came from. None of that is ours to report:
// leaks are looked for when the program is done with its windows, before
// the libraries' teardown, and the engine's own are left out. The
// navigator's own code is still checked.
#if defined(__SANITIZE_ADDRESS__)
#define KX_NAVIGATOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_NAVIGATOR_ASAN 1
#endif
#endif
#ifdef KX_NAVIGATOR_ASAN
#include <sanitizer/lsan_interface.h>
#endif
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\n";
}

namespace {

// The caption: title, ",", URL, with exactly one ",".
QString Caption(QString title, const QUrl& url) {
  title.replace(QChar(','), QChar(0xFF0C));
  QString shown = url.toString();
  shown.replace(QChar(','), QStringLiteral("%2C"));
  return title + QChar(',') + shown;
}

class NavigatorWindow : public QWidget {
 public:
  explicit NavigatorWindow(const QUrl& url) {
    setAttribute(Qt::WA_DeleteOnClose);
    view_ = new QWebEngineView(this);
    QObject::connect(view_, &QWebEngineView::titleChanged, this, [this] { UpdateCaption(); });
    QObject::connect(view_, &QWebEngineView::urlChanged, this, [this] { UpdateCaption(); });
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      const QRect area = s->availableGeometry();
      resize(std::min(1024, area.width() * 4 / 5), std::min(768, area.height() * 4 / 5));
    } else {
      resize(1024, 768);
    }
    Navigate(url);
  }

  void Navigate(const QUrl& url) {
    view_->setUrl(url);
    UpdateCaption();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    view_->setGeometry(rect());
  }

 private:
  void UpdateCaption() {
    const QUrl url = view_->url();
    setWindowTitle(Caption(view_->title(), url));
  }

  QWebEngineView* view_ = nullptr;
};

// The open windows, the last opened or active last.
class Navigator {
 public:
  void Open(const QUrl& url, bool newWindow) {
    NavigatorWindow* w = newWindow ? nullptr : Last();
    if (!w) {
      w = new NavigatorWindow(url);
      windows_.push_back(w);
      w->show();
    } else {
      w->Navigate(url);
      if (w->isMinimized()) w->showNormal();
    }
    w->raise();
    w->activateWindow();
  }

 private:
  NavigatorWindow* Last() {
    if (auto* active = dynamic_cast<NavigatorWindow*>(QApplication::activeWindow())) return active;
    while (!windows_.empty() && !windows_.back()) windows_.pop_back();
    return windows_.empty() ? nullptr : windows_.back().data();
  }

  std::vector<QPointer<NavigatorWindow>> windows_;
};

// The socket of this user's navigator on this display.
QString ServerName() {
  QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
  display.replace(QChar('/'), QChar('_'));
  // A folder no other user can write into: nobody else can listen in the
  // navigator's place and be handed its URLs.
  const std::filesystem::path dir = kx::platform::linux_os::RuntimeFolder();
  if (dir.empty()) return {};
  const QString name = QStringLiteral("kestrix-navigator-%1-%2").arg(::geteuid()).arg(display);
  return QDir(QString::fromStdString(dir.string())).filePath(name);
}

// A request on the wire: the option, a newline, the URL, a newline.
QByteArray Request(const QByteArray& url, const QByteArray& option) {
  return option + '\n' + url + '\n';
}

// Hands the request to a running navigator; true when it took it.
bool HandOver(const QString& server, const QByteArray& request) {
  QLocalSocket socket;
  socket.connectToServer(server);
  if (!socket.waitForConnected(1000)) return false;
  socket.write(request);
  if (!socket.waitForBytesWritten(2000)) return false;
  // The answer says the request was read.
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(5000)) return false;
  }
  return socket.readLine().trimmed() == "ok";
}

// Serves later starts: each connection brings one request.
void Serve(QLocalServer& server, Navigator& navigator) {
  QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, &navigator] {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, &navigator] {
        while (socket->bytesAvailable() > 0) {
          // Both lines come in one write; wait for the second.
          const QByteArray all = socket->peek(socket->bytesAvailable());
          if (all.count('\n') < 2) return;
          const QByteArray option = socket->readLine().chopped(1);
          const QByteArray url = socket->readLine().chopped(1);
          navigator.Open(QUrl::fromEncoded(url), option == "new");
          socket->write("ok\n");
          socket->flush();
        }
      });
    }
  });
}

// The program's exit code, after the leak check of the sanitizer build.
int Done(int code) {
#ifdef KX_NAVIGATOR_ASAN
  __lsan_do_leak_check();
#endif
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: kestrix-navigator URL [OPTION]\n";
    return 2;
  }
  // Chromium refuses to run as root with its sandbox on.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  // The engine's own errors (a display without a GPU, ...) stay off the
  // terminal of the program that started us, unless flags are given.
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3", 0);
  // The window class other programs (and the conditions) look for.
  QApplication::setApplicationName(kx::platform::kNavigatorWindowClass);
  // On Wayland the class is the application id, which Qt takes from here.
  QGuiApplication::setDesktopFileName(kx::platform::kNavigatorWindowClass);
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Qt takes options (-platform, -style, ...) from the arguments it is given;
  // ours are data (a message, a URL), so it is given the program's name alone.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  // The engine's start-up report is for developers of the engine.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  // Read here: a relative path is taken from the folder this program was
  // started in, not the running navigator's.
  const QUrl url = QUrl::fromUserInput(QString::fromUtf8(argv[1]), QDir::currentPath());
  const QByteArray option = argc > 2 ? argv[2] : "0";
  const QString name = ServerName();
  const QByteArray request = Request(url.toEncoded(), option);

  if (!name.isEmpty() && HandOver(name, request)) return Done(0);
  QLocalServer server;
  server.setSocketOptions(QLocalServer::UserAccessOption);
  if (name.isEmpty()) {
    std::cerr << "kestrix-navigator: no private folder for the socket; later starts open their own navigator\n";
  } else if (!server.listen(name)) {
    // Another navigator may have just begun to listen; else the socket is
    // left over from one that ended without removing it.
    if (HandOver(name, request)) return Done(0);
    QLocalServer::removeServer(name);
    if (!server.listen(name)) std::cerr << "kestrix-navigator: cannot listen on " << name.toStdString() << "\n";
  }
  // Cookies, storage and the cache in Kestrix's base folder; no requests
  // but the page's own (no site icons).
  const std::filesystem::path base = kx::platform::linux_os::BaseFolder();
  if (base.empty()) {
    std::cerr << "kestrix-navigator: no home folder (HOME is unset or relative and the user has none)\n";
    return Done(2);
  }
  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  const QString data = QString::fromStdString((base / "Navigator").string());
  profile->setPersistentStoragePath(data);
  profile->setCachePath(data + QStringLiteral("/Cache"));
  profile->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  Navigator navigator;
  Serve(server, navigator);
  navigator.Open(url, true);
  const int code = app.exec();
  // From here on a later start opens a navigator of its own instead of
  // handing its URL to this one, which is on its way out.
  server.close();
  return Done(code);
}
