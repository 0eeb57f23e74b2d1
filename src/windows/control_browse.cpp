#include "windows/control_browse.h"

#include "text/case.h"
#include "text/commas.h"
#include "text/cp932.h"
#include "windows/string_cipher.h"

namespace kx::windows {

const ControlKind& KindFor(LookupBy by, bool invisibleToo, bool menu) {
  for (const ControlKind& k : ControlKinds())
    if (k.by == by && k.invisibleToo == invisibleToo && k.menu == menu) return k;
  return ControlKinds().front();
}

std::string KindWindowText(LookupBy by, const PickerRow& row) {
  switch (by) {
    case LookupBy::Title:
      return row.title;
    case LookupBy::Class:
      return row.className;
    case LookupBy::TitleAndClass:
      return row.title + ";" + row.className;
  }
  return row.title;
}

std::string ControlOpText(ControlOp op) {
  for (const ControlOpInfo& o : ControlOps())
    if (o.op == op) return text::ToCp932(o.text);
  return {};
}

std::string ComposeObjectParam(const ControlKind& kind, const PickerRow& row, const std::string& name, ControlOp op,
                               const std::string& value) {
  std::string p = text::ToCp932(kind.text) + "," + KindWindowText(kind.by, row) + "," + name + "," + ControlOpText(op);
  const std::string v = op == ControlOp::SendEncrypted ? StringCipher::Encrypt(value) : text::EscapeCommas(value);
  if (!v.empty()) p += "," + v;
  return p;
}

std::string ComposeMenuParam(const ControlKind& kind, const PickerRow& row, int id) {
  return text::ToCp932(kind.text) + "," + KindWindowText(kind.by, row) + "," + std::to_string(id);
}

std::string MenuEntryText(const platform::MenuEntry& e) {
  return e.caption + " --> " + std::to_string(e.id);
}

std::string ComposeButtonSpec(ButtonForm form, const PickerRow& row, const std::string& caption) {
  const std::string b = caption.empty() ? KS("ﾎﾞﾀﾝ名") : "\"" + caption + "\"";
  switch (form) {
    case ButtonForm::AnyWindow:
      return b;
    case ButtonForm::Title:
      return KS("ﾀｲﾄﾙ") + ",\"" + row.title + "\"," + b;
    case ButtonForm::Class:
      return KS("ｸﾗｽ") + ",\"" + row.className + "\"," + b;
    case ButtonForm::TitleAndClass:
      return KS("ﾀｲﾄﾙ&ｸﾗｽ") + ",\"" + row.title + "\";\"" + row.className + "\"," + b;
  }
  return b;
}

bool IsButtonClass(const std::string& className) {
  return text::ContainsAscii(text::LowerCaseAscii(className), "button");
}

}  // namespace kx::windows
