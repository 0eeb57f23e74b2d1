// The window steps "ｱｸﾃｨﾌﾞ" (activate), "閉じる" (close) and "調　整"
// (position and size), the foreground routine they share, and the listing
// and composing logic of the window list dialog.
//
// The steps report nothing: a spec that matches nothing does nothing, a hung
// window is not closed, a foreground change that fails is not retried.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/windows.h"
#include "player/player.h"

namespace kx::windows {

// Makes `h` the foreground window, restoring it first when minimised and
// `restoreIfMinimised`. True when it is the foreground window afterwards.
bool ForceForeground(platform::Windows& w, platform::WindowHandle h, bool restoreIfMinimised);

class WindowCommands {
 public:
  WindowCommands(platform::Windows& windows, platform::Clock& clock) : w_(windows), clock_(clock) {}
  // Binds "ｱｸﾃｨﾌﾞ", "閉じる" and "調　整".
  void Attach(player::Player& player);

  // spec[,left,top,width,height]: activates every matching window, then
  // 100 ms later places the foreground window when a position was given.
  void ActivateWindow(const std::string& param);
  // spec[,F]: asks every matching window to close (windows that do not
  // answer within a second are left alone); with F ends their programs.
  void CloseWindow(const std::string& param);
  // left,top,width,height[,title]: places the foreground window or the
  // window titled exactly `title`; 9999,9999 maximises, 0,0 minimises.
  void AdjustWindow(const std::string& param);

 private:
  bool IsOwn(platform::WindowHandle h);
  platform::Windows& w_;
  platform::Clock& clock_;
};

// --- the window list dialog ("ｳｨﾝﾄﾞｳ一覧") ----------------------------------

struct PickerRow {
  platform::WindowHandle handle = 0;
  bool visible = false;
  std::string mark;   // "○" visible, "×" invisible (CP932)
  std::string title;  // trimmed, commas written "!COMMA!"
  std::string className;
  std::string placement;  // left,top,width,height; 0,0,9999,9999 maximised; 0,0,0,0 minimised
};

// The rows of the list: windows that answer within a second, optionally
// only visible ones, with a non-empty trimmed title, except this program's
// own forms.
std::vector<PickerRow> ListPickerRows(platform::Windows& w, bool visibleOnly);

enum class PickBy { Title, Class, TitleAndClass };

// The window spec composed for a row: exact ("絶対指定") in double quotes, or
// partial ("あいまい指定") without. Not limited to visible windows, the
// mode is 1, 3 or 5 instead of 0, 2 or 4. `withPlacement` ("位置・ｻｲｽﾞも指定")
// appends "," and the placement (for "ｱｸﾃｨﾌﾞ").
std::string ComposeSpec(const PickerRow& row, PickBy by, bool exact, bool visibleOnly, bool withPlacement);
// For "調　整" ("設定する"): the placement, then "," and the title when
// `withTitle` ("ﾀｲﾄﾙ名も指定").
std::string ComposeAdjust(const PickerRow& row, bool withTitle);

}  // namespace kx::windows
