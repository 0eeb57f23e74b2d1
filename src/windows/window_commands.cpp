#include "windows/window_commands.h"

#include "text/commas.h"
#include "text/cp932.h"
#include "windows/window_conditions.h"
#include "windows/window_match.h"

namespace kx::windows {

void WindowCommands::Attach(player::Player& player) {
  using document::CommandId;
  player.Bind(CommandId::Activate, [this](player::StepContext& c) { ActivateWindow(c.step.param); });
  player.Bind(CommandId::Close, [this](player::StepContext& c) { CloseWindow(c.step.param); });
  player.Bind(CommandId::Adjust, [this](player::StepContext& c) { AdjustWindow(c.step.param); });
}

using platform::WindowHandle;

bool ForceForeground(platform::Windows& w, WindowHandle h, bool restoreIfMinimised) {
  if (h == 0 || !w.Exists(h)) return false;
  if (restoreIfMinimised && w.IsMinimized(h)) w.Show(h, platform::kSwRestore);
  if (w.Foreground() == h) return true;
  if (w.HasForegroundLock()) {
    const WindowHandle fg = w.Foreground();
    bool done = false;
    if (w.AttachInput(fg, h, true)) {
      w.BringToTop(h);
      w.SetForeground(h);
      w.AttachInput(fg, h, false);
      done = w.Foreground() == h;
    }
    if (!done) {
      const int old = w.ForegroundLockTimeout();
      w.SetForegroundLockTimeout(0);
      w.BringToTop(h);
      w.SetForeground(h);
      w.SetForegroundLockTimeout(old);
    }
  } else {
    w.BringToTop(h);
    w.SetForeground(h);
  }
  return w.Foreground() == h;
}

// The application window, and the main window too: a close step matching a
// part of its title ("Memo" in "Memo - Kestrix") would otherwise end the
// program from inside its own run.
bool WindowCommands::IsOwn(WindowHandle h) {
  return h != 0 && (w_.IsOwnMainWindow(h) || h == w_.OwnAppWindow());
}

void WindowCommands::ActivateWindow(const std::string& param) {
  std::vector<std::string> f = text::Split(param, ',');
  std::string specParam = param;
  std::string position;
  if (f.size() == 5) {
    specParam = f[0];
    position = f[1] + "," + f[2] + "," + f[3] + "," + f[4];
  } else if (f.size() == 6) {
    specParam = f[0] + "," + f[1];
    position = f[2] + "," + f[3] + "," + f[4] + "," + f[5];
  }
  WindowSpec spec = RecognizeSpec(specParam);
  const std::string specText = text::Trim(spec.text);

  if (spec.mode <= 3) {
    const bool all = spec.mode == 1 || spec.mode == 3;
    const bool byClass = spec.mode == 2 || spec.mode == 3;
    for (WindowHandle h : w_.TopLevelWindows()) {
      if (!w_.Exists(h) || h == w_.OwnAppWindow()) continue;
      if (!all && !w_.IsVisible(h)) continue;
      if (!MatchName(byClass ? ClassOf(w_, h) : TitleOf(w_, h), specText)) continue;
      if (!w_.IsVisible(h)) {
        w_.Show(h, platform::kSwShow);
        if (!w_.IsVisible(h)) continue;
      }
      if (w_.OwnMainWindow() != 0) ForceForeground(w_, w_.OwnMainWindow(), false);
      ForceForeground(w_, h, true);
    }
  } else {
    WindowHandle h = FindByTitleAndClass(w_, specText);
    if (h != 0 && (spec.mode == 5 || w_.IsVisible(h))) {
      w_.SetForeground(h);
      if (w_.IsMinimized(h)) w_.RestoreCommand(h);
    }
  }

  if (!position.empty()) {
    clock_.Sleep(100);
    AdjustWindow(position);
  }
}

void WindowCommands::CloseWindow(const std::string& param) {
  std::vector<std::string> f = text::Split(param, ',');
  int mode = 0;
  std::string specText = param;
  if ((f.size() == 2 || f.size() == 3) && f[0].size() == 1 && f[0][0] >= '1' && f[0][0] <= '5') {
    mode = f[0][0] - '0';
    specText = f.size() == 2 ? f[1] : f[1] + "," + f[2];
  }

  // The window list writes a comma in a title as "!COMMA!"; this step's
  // parameter skips the variable pass, so the token is turned back here,
  // after the fields are split.
  if (mode >= 4) {
    WindowHandle h = FindByTitleAndClass(w_, ReplaceCommaTokens(text::Trim(specText)));
    if (h == 0 || (mode == 4 && !w_.IsVisible(h)) || IsOwn(h)) return;
    w_.Close(h);
    return;
  }

  // The force flag: the second field once runs of commas are collapsed.
  std::string collapsed;
  for (char c : specText)
    if (!(c == ',' && !collapsed.empty() && collapsed.back() == ',')) collapsed += c;
  std::vector<std::string> parts = text::Split(text::Trim(collapsed), ',');
  const bool force = parts.size() >= 2 && (text::Trim(parts[1]) == "F" || text::Trim(parts[1]) == "f");
  const std::string matchText = ReplaceCommaTokens(force ? text::Trim(parts[0]) : text::Trim(specText));

  const bool all = mode == 1 || mode == 3;
  const bool byClass = mode == 2 || mode == 3;
  for (WindowHandle h : w_.TopLevelWindows()) {
    if (!w_.Exists(h) || IsOwn(h)) continue;
    if (!all && !w_.IsVisible(h)) continue;
    const std::string name = byClass ? ClassOf(w_, h) : TitleOf(w_, h);
    if (text::Trim(name).empty() || !MatchName(name, matchText)) continue;
    if (force) {
      w_.Quit(h);
    } else if (w_.Responds(h, 1000)) {
      w_.Close(h);
    }
  }
}

void WindowCommands::AdjustWindow(const std::string& param) {
  std::vector<std::string> f = text::Split(param, ',');
  if (f.size() < 4) return;
  const int left = text::IntOr(f[0], 0);
  const int top = text::IntOr(f[1], 0);
  const int width = text::IntOr(f[2], 0);
  const int height = text::IntOr(f[3], 0);
  WindowHandle h;
  if (f.size() >= 5) {
    // The title is everything after the fourth comma, so a title that
    // holds commas is still found; a comma the window list wrote as
    // "!COMMA!" is one too.
    std::string title = f[4];
    for (size_t i = 5; i < f.size(); ++i) title += "," + f[i];
    h = w_.Find(std::nullopt, ReplaceCommaTokens(title));
  } else {
    h = w_.Foreground();
  }
  if (h == 0 || IsOwn(h)) return;
  if (width == 9999 && height == 9999) {
    w_.Show(h, platform::kSwShowMaximized);
  } else if (width == 0 && height == 0) {
    w_.Show(h, platform::kSwMinimize);
  } else {
    w_.Show(h, platform::kSwShowNormal);
    w_.Move(h, {left, top, width, height});
  }
}

// --- the window list dialog ------------------------------------------------

std::vector<PickerRow> ListPickerRows(platform::Windows& w, bool visibleOnly) {
  static const char* const kOwnForms[] = {"TfrmKestrix", "TfrmKoki", "TfrmEdit", "TfrmCPU", "TfrmTitle"};
  std::vector<PickerRow> rows;
  for (WindowHandle h : w.TopLevelWindows()) {
    if (!w.Exists(h)) continue;
    const bool visible = w.IsVisible(h);
    if (visibleOnly && !visible) continue;
    if (!w.Responds(h, 1000)) continue;
    // WM_GETTEXT into 512 bytes.
    const std::string title = text::Trim(CutBytes(w.Title(h), 511));
    if (title.empty()) continue;
    const std::string cls = ClassOf(w, h);
    bool own = false;
    for (const char* f : kOwnForms) own = own || cls == f;
    if (own) continue;
    PickerRow r;
    r.handle = h;
    r.visible = visible;
    r.mark = visible ? KS("○") : KS("×");
    r.title = text::EscapeCommas(title);
    r.className = cls;
    // A minimised window that was maximised before is minimised.
    if (w.IsMinimized(h)) {
      r.placement = "0,0,0,0";
    } else if (w.IsMaximized(h)) {
      r.placement = "0,0,9999,9999";
    } else {
      const platform::WindowRect rc = w.Rect(h);
      r.placement = std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.width) + "," +
                    std::to_string(rc.height);
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string ComposeSpec(const PickerRow& row, PickBy by, bool exact, bool visibleOnly, bool withPlacement) {
  auto q = [exact](const std::string& s) { return exact ? "\"" + s + "\"" : s; };
  std::string spec;
  switch (by) {
    case PickBy::Title:
      spec = visibleOnly ? q(row.title) : "1," + q(row.title);
      break;
    case PickBy::Class:
      spec = (visibleOnly ? "2," : "3,") + q(row.className);
      break;
    case PickBy::TitleAndClass:
      spec = (visibleOnly ? "4," : "5,") + q(row.title) + ";" + q(row.className);
      break;
  }
  if (withPlacement) spec += "," + row.placement;
  return spec;
}

std::string ComposeAdjust(const PickerRow& row, bool withTitle) {
  return withTitle ? row.placement + "," + row.title : row.placement;
}

}  // namespace kx::windows
