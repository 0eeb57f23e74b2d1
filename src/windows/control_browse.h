// What the object browser and the button picker list and compose: the
// parameter of "高　度" for a window, control and operation (or menu
// command), and the button spec of the conditions Y and Z.
#pragma once

#include <string>

#include "platform/controls.h"
#include "windows/control_operation.h"
#include "windows/window_commands.h"

namespace kx::windows {

// The kind of a lookup, of hidden windows too or not, object or menu.
const ControlKind& KindFor(LookupBy by, bool invisibleToo, bool menu);

// The window field of a kind for a listed window: the title (commas written
// "!COMMA!"), the class, or title;class.
std::string KindWindowText(LookupBy by, const PickerRow& row);

// kind,window,name,operation[,value] (CP932). The value of
// "暗号化文字列を送る" is stored encrypted; a comma in the value is written
// "!COMMA!".
std::string ComposeObjectParam(const ControlKind& kind, const PickerRow& row, const std::string& name, ControlOp op,
                               const std::string& value);
// kind,window,id.
std::string ComposeMenuParam(const ControlKind& kind, const PickerRow& row, int id);
// A menu entry as the browser shows it: caption " --> " id.
std::string MenuEntryText(const platform::MenuEntry& e);
// The CP932 text of an operation.
std::string ControlOpText(ControlOp op);

// The button picker's forms.
enum class ButtonForm { AnyWindow, Title, Class, TitleAndClass };
// The parameter text naming the button `caption` of the window `row` in
// the chosen form; an empty caption gives the placeholder "ﾎﾞﾀﾝ名" in its
// place.
std::string ComposeButtonSpec(ButtonForm form, const PickerRow& row, const std::string& caption);
// Whether a control of this class counts as a button for the search.
bool IsButtonClass(const std::string& className);

}  // namespace kx::windows
