#include "platform/x11/x11_hotkeys.h"

#include <X11/keysym.h>

#include "platform/x11/x11_input.h"

namespace kx::x11 {
X11Hotkeys::X11Hotkeys(Conn& conn, platform::Clock& clock) : conn_(conn) {
  delivery_ = clock.CreateTimer([this] { Deliver(); });
  ReadModifiers();
  conn_.AddHandler([this](XEvent& e) { return OnEvent(e); });
}

X11Hotkeys::~X11Hotkeys() {
  for (size_t id = 0; id < grabs_.size(); ++id) Unregister(static_cast<int>(id));
  XFlush(conn_.dpy());
}

void X11Hotkeys::ReadModifiers() {
  XModifierKeymap* map = XGetModifierMapping(conn_.dpy());
  if (!map) return;
  const KeyCode num = XKeysymToKeycode(conn_.dpy(), XK_Num_Lock);
  const KeyCode scroll = XKeysymToKeycode(conn_.dpy(), XK_Scroll_Lock);
  const KeyCode altL = XKeysymToKeycode(conn_.dpy(), XK_Alt_L);
  const KeyCode altR = XKeysymToKeycode(conn_.dpy(), XK_Alt_R);
  bool altFound = false;
  for (int m = 3; m < 8; ++m) {  // Mod1 .. Mod5
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode c = map->modifiermap[m * map->max_keypermod + k];
      if (!c) continue;
      const unsigned mask = 1u << m;
      if (c == num) numMask_ = mask;
      if (c == scroll) scrollMask_ = mask;
      if (!altFound && (c == altL || c == altR)) {
        altMask_ = mask;
        altFound = true;
      }
    }
  }
  XFreeModifiermap(map);
}

std::vector<unsigned> X11Hotkeys::LockStates() const {
  std::vector<unsigned> locks = {0};
  for (unsigned lock : {static_cast<unsigned>(LockMask), numMask_, scrollMask_}) {
    if (!lock) continue;
    const size_t n = locks.size();
    for (size_t i = 0; i < n; ++i) locks.push_back(locks[i] | lock);
  }
  return locks;
}

bool X11Hotkeys::Register(int id, const platform::KeyCombo& key) {
  if (id < 0 || id >= static_cast<int>(grabs_.size())) {
    error_ = "no such hotkey id";
    return false;
  }
  Unregister(id);
  error_.clear();
  const KeySym sym = KeysymOfVk(key.vk);
  const int keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(conn_.dpy(), sym);
  if (keycode == 0) {
    error_ = "no key of this keyboard makes " + platform::ShortcutText(key);
    return false;
  }
  Grab g;
  g.keycode = keycode;
  g.mods = (key.shift ? ShiftMask : 0u) | (key.ctrl ? ControlMask : 0u) | (key.alt ? altMask_ : 0u);
  // The server keeps one grab per key for this program: a second id on the
  // same combination would share it, and unregistering either would drop both.
  for (const Grab& other : grabs_)
    if (other.keycode == g.keycode && other.mods == g.mods) {
      error_ = platform::ShortcutText(key) + " is already registered";
      return false;
    }
  const bool ok = conn_.Trapped([&] {
    for (unsigned lock : LockStates())
      XGrabKey(conn_.dpy(), keycode, g.mods | lock, conn_.root(), False, GrabModeAsync, GrabModeAsync);
  });
  if (!ok) {
    // Another client holds the combination (in one lock state at least):
    // give back what this request took.
    Ungrab(g);
    XSync(conn_.dpy(), False);
    error_ = platform::ShortcutText(key) + " is held by another program";
    return false;
  }
  grabs_[static_cast<size_t>(id)] = g;
  return true;
}

void X11Hotkeys::Ungrab(const Grab& g) {
  conn_.Trapped([&] {
    for (unsigned lock : LockStates()) XUngrabKey(conn_.dpy(), g.keycode, g.mods | lock, conn_.root());
  });
}

void X11Hotkeys::Unregister(int id) {
  if (id < 0 || id >= static_cast<int>(grabs_.size())) return;
  Grab& g = grabs_[static_cast<size_t>(id)];
  if (g.keycode == 0) return;
  Ungrab(g);
  g = Grab{};
}

bool X11Hotkeys::OnEvent(XEvent& e) {
  if (e.type != KeyPress && e.type != KeyRelease) return false;
  if (e.xkey.window != conn_.root()) return false;
  const unsigned relevant = ShiftMask | ControlMask | altMask_;
  for (size_t id = 0; id < grabs_.size(); ++id) {
    const Grab& g = grabs_[id];
    if (g.keycode == 0 || static_cast<int>(e.xkey.keycode) != g.keycode || (e.xkey.state & relevant) != g.mods)
      continue;
    if (e.type == KeyPress) {
      pressed_.push_back(static_cast<int>(id));
      delivery_->SetInterval(1);
      delivery_->SetEnabled(true);
    }
    return true;
  }
  return false;
}

void X11Hotkeys::Deliver() {
  delivery_->SetEnabled(false);
  std::vector<int> ids;
  ids.swap(pressed_);
  for (int id : ids)
    if (sink_) sink_(id);
}

}  // namespace kx::x11
