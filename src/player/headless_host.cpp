/*
 * Stores each window call in public fields and passes titles, warnings and closing on to optional
 * callbacks. Panel indexes outside 0-2 are ignored.
 */
#include "player/headless_host.h"

namespace kx::player {

void HeadlessHost::SetAppTitle(const std::string& text) {
  appTitle = text;
  if (onTitle) onTitle(text);
}

void HeadlessHost::SetStatusPanel(int index, const std::string& text) {
  if (index >= 0 && index < 3) panels[index] = text;
}

void HeadlessHost::ShowWarning(const std::string& text) {
  if (onWarning) onWarning(text);
}

void HeadlessHost::CloseProgram() {
  closed = true;
  if (onClose) onClose();
}

}  // namespace kx::player
