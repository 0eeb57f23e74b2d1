/*
 * Keeps a shortcut text and a registered flag for each of ids 0-2, and passes presses from the
 * platform on to onHotkey. Register stores the text before it tries the platform, so RegisterNow
 * can later re-register from the stored text alone. A nesting counter holds back id 1 until the
 * outermost suspension ends. The destructor unregisters every id and clears the sink.
 */
#include "player/global_hotkeys.h"

#include "text/cp932.h"

namespace kx::player {

GlobalHotkeys::GlobalHotkeys(platform::Hotkeys* platform) : platform_(platform) {
  if (platform_)
    platform_->SetSink([this](int id) {
      if (onHotkey) onHotkey(id);
    });
}

GlobalHotkeys::~GlobalHotkeys() {
  if (!platform_) return;
  UnregisterAll();
  platform_->SetSink(nullptr);
}

void GlobalHotkeys::UnregisterAll() {
  for (int id = 0; id < 3; ++id) Unregister(id);
}

bool GlobalHotkeys::Register(int id, const std::string& shortcut) {
  if (id < 0 || id > 2) return false;
  Unregister(id);
  texts_[static_cast<size_t>(id)] = shortcut;
  // While suspended, the text is stored, false is returned, and SuspendStartStop registers the key
  // later.
  if (id == kStartStop && suspended_ > 0) return false;  // given back when the suspension ends
  return RegisterNow(id);
}

bool GlobalHotkeys::RegisterNow(int id) {
  const std::string& text = texts_[static_cast<size_t>(id)];
  if (text.empty() || !platform_) return false;
  const auto combo = platform::ParseShortcutText(text);
  std::string why;
  if (!combo) {
    why = "the hotkey \"" + text::ToUtf8(text) + "\" names no key";
  } else if (!platform_->Register(id, *combo)) {
    why = "the hotkey \"" + text::ToUtf8(text) + "\" is not available: " + platform_->Error();
  } else {
    registered_[static_cast<size_t>(id)] = true;
    return true;
  }
  if (onRefused) onRefused(why);
  return false;
}

void GlobalHotkeys::Unregister(int id) {
  if (id < 0 || id > 2) return;
  // Only ids marked registered are handed back to the platform.
  if (registered_[static_cast<size_t>(id)] && platform_) platform_->Unregister(id);
  registered_[static_cast<size_t>(id)] = false;
}

bool GlobalHotkeys::Set(int id, const std::string& shortcut, bool on) {
  if (on) return Register(id, shortcut);
  Unregister(id);
  // The text is kept even when the key is turned off, so TextOf still reports it.
  texts_[static_cast<size_t>(id)] = shortcut;
  return false;
}

void GlobalHotkeys::ApplyMacroKeys(const document::MacroSettings& s) {
  Unregister(kPause);
  Unregister(kStartStop);
  Register(kPause, s.pauseHotkey);
  Register(kStartStop, s.startStopHotkey);
}

void GlobalHotkeys::SuspendStartStop(bool suspend) {
  if (suspend) {
    // Suspend twice, then resume twice: the counter goes 1, 2, 1, 0, and the key is registered
    // again only at 0. A resume at 0 is ignored.
    if (suspended_++ == 0) Unregister(kStartStop);
  } else if (suspended_ > 0 && --suspended_ == 0) {
    RegisterNow(kStartStop);
  }
}

}  // namespace kx::player
