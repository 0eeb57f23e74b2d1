// The "高　度" step: drives a control of another program's window directly
// (click, text, tick, combo box entry, tab, date, scroll, wheel, input
// method) or posts a command of its menu; and the button search behind the
// button conditions Y and Z.
//
// Parameter: kind,window,name,operation[,value] for the object kinds and
// kind,window,id for the menu kinds. A comma inside a field is written
// "!COMMA!". A control is named by its window class, numbered from the
// second of a class on in enumeration order: Edit, Edit(2), Edit(3).
//
// Nothing is reported for a missing window, control, tab or entry. A menu id
// that is not a decimal number and an encrypted text that is too short throw,
// so the player reports the failing step.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/windows.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::windows {

// How a kind finds its window.
enum class LookupBy { Title, Class, TitleAndClass };

struct ControlKind {
  const char* text;  // UTF-8; what the editor writes
  int code;          // 0-7, -1 for kinds without a code
  bool menu;
  LookupBy by;
  bool invisibleToo;  // "(不可視含む)"
};

// The twelve kinds, in the order of the editor's list.
const std::vector<ControlKind>& ControlKinds();
// Field 1: a kind text (CP932) or its code; null when it is neither.
const ControlKind* FindControlKind(std::string_view field);

enum class ControlOp {
  Click = 0,
  GetText,
  SendText,
  CheckOn,
  CheckOff,
  ComboSelectString,
  GetCheck,
  VScroll,
  HScroll,
  ImeOff,
  ImeOn,
  SendEncrypted,
  AppendText,
  Wheel,
  // the operations without a code
  CheckOn2,
  CheckOff2,
  EnableControl,
  DisableControl,
  GetEnabled,
  Focus,
  ComboSelect,
  SelectTab,
  EnterDate,
};

struct ControlOpInfo {
  ControlOp op;
  const char* text;  // UTF-8
  int code;          // 0-13, -1 none
};
const std::vector<ControlOpInfo>& ControlOps();
// Field 4: an operation text (CP932) or its code 0-13.
std::optional<ControlOp> FindControlOp(std::string_view field);

// A control of the enumeration with its generated name.
struct NamedControl {
  std::string name;  // CP932
  platform::ControlInfo info;
};
// Names every control by its class, "(2)", "(3)", ... for later ones of a
// name already taken (the first free number from 2).
std::vector<NamedControl> NameControls(std::vector<platform::ControlInfo> controls);
// "$" and eight hexadecimal digits.
std::string HandleText(uint64_t handle);

struct ControlTarget {
  platform::ControlHandle control = 0;
  platform::WindowHandle window = 0;
};

// A date text in the system's short date and time notation
// ("yyyy/mm/dd", optionally followed by blanks and "hh:nn[:ss]"). A year of one
// or two digits is placed in the hundred years from now - 50 to now + 49.
bool ParseShortDateTime(std::string_view text, const platform::WallTime& now, platform::WallTime& out);

class ControlOperations {
 public:
  ControlOperations(platform::Windows& windows, platform::Controls& controls, platform::Clock& clock,
                    platform::Clipboard* clipboard, player::Variables& vars);

  // Binds "高　度".
  void Attach(player::Player& player);

  // The step (Param as stored: it is expanded here).
  void ControlOperation(const std::string& param);
  std::optional<ControlTarget> FindTargetControl(const ControlKind& kind, const std::string& windowText,
                                                 const std::string& name);
  // The top-level window of a kind (visible or not; callers check).
  platform::WindowHandle FindKindWindow(const ControlKind& kind, const std::string& windowText);
  // Button spec: "text" or lookup,window,"text" (lookup "ﾀｲﾄﾙ", "ｸﾗｽ" or
  // "ﾀｲﾄﾙ&ｸﾗｽ"); commas inside double quotes belong to the field.
  bool ButtonExists(const std::string& spec);

  // The OPERA mode toggle of the main window.
  void SetOperaMode(bool on) { operaMode_ = on; }
  // The click length in tenths of a second (the macro's setting).
  std::function<int()> clickLength;

 private:
  void RunOperation(ControlOp op, const ControlTarget& t, const std::string& value);
  void Store(const std::string& destination, const std::string& text);
  void Click(platform::ControlHandle c);
  void SelectTabOf(const ControlTarget& t, const std::string& value);
  void EnterDateOf(const ControlTarget& t, const std::string& value);
  bool HasButton(platform::WindowHandle top, const std::string& caption);
  std::vector<NamedControl>& OperaTable();

  platform::Windows& w_;
  platform::Controls& c_;
  platform::Clock& clock_;
  platform::Clipboard* clipboard_;
  player::Variables& vars_;
  bool operaMode_ = false;
  platform::WindowHandle operaWindow_ = 0;
  std::vector<NamedControl> operaTable_;
};

}  // namespace kx::windows
