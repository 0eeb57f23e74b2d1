#include "pick_hand.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace kx::x11test {

Hand::Hand() : dpy_(XOpenDisplay(nullptr)) {}

Hand::~Hand() {
  if (dpy_) XCloseDisplay(static_cast<Display*>(dpy_));
}

void Hand::Move(int x, int y) {
  auto* d = static_cast<Display*>(dpy_);
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XSync(d, False);
}

void Hand::Button(bool down) {
  auto* d = static_cast<Display*>(dpy_);
  XTestFakeButtonEvent(d, 1, down ? True : False, 0);
  XSync(d, False);
}

void Hand::Escape() {
  auto* d = static_cast<Display*>(dpy_);
  const KeyCode k = XKeysymToKeycode(d, XK_Escape);
  XTestFakeKeyEvent(d, k, True, 0);
  XTestFakeKeyEvent(d, k, False, 0);
  XSync(d, False);
}

void Hand::Glide(int x0, int y0, int x1, int y1, int steps) {
  for (int i = 1; i <= steps; ++i) {
    Move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

}  // namespace kx::x11test
