// System-wide hotkeys on an X display: a passive key grab on the root
// window for each registered combination. Private to platform/x11.
//
// A combination is grabbed once for every state of the lock modifiers
// (Caps Lock, Num Lock, Scroll Lock), so it works whichever of them are on.
// A grab another client already holds is refused by the server (BadAccess);
// the registration then fails and nothing of it stays grabbed. Presses
// arrive on the shared connection; they are handed to the sink from a timer
// of the backend's loop, after the event dispatch has returned, so the sink
// may do anything (open a modal window that pumps the loop again).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hotkeys.h"
#include "platform/x11/x11_conn.h"

namespace kx::x11 {

class X11Hotkeys : public platform::Hotkeys {
 public:
  X11Hotkeys(Conn& conn, platform::Clock& clock);
  ~X11Hotkeys() override;

  void SetSink(Sink sink) override { sink_ = std::move(sink); }
  bool Register(int id, const platform::KeyCombo& key) override;
  void Unregister(int id) override;
  const std::string& Error() const override { return error_; }

 private:
  struct Grab {
    int keycode = 0;    // 0: not registered
    unsigned mods = 0;  // Shift, Control, Alt masks
  };
  // The modifier masks of this keyboard: Alt, Num Lock and Scroll Lock.
  void ReadModifiers();
  std::vector<unsigned> LockStates() const;
  void Ungrab(const Grab& g);
  bool OnEvent(XEvent& e);

  void Deliver();

  Conn& conn_;
  Sink sink_;
  std::unique_ptr<platform::Timer> delivery_;
  std::vector<int> pressed_;
  std::string error_;
  std::array<Grab, 8> grabs_{};
  unsigned altMask_ = Mod1Mask, numMask_ = 0, scrollMask_ = 0;
};

}  // namespace kx::x11
