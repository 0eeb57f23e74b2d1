// One QApplication for the whole test binary, on the offscreen platform.
#pragma once

#include <QApplication>
#include <cstdlib>

namespace kx::shell::test {

inline QApplication* App() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return app;
}

}  // namespace kx::shell::test
