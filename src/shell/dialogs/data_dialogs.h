// What the option dialogs of the data steps share: the field helpers of
// their parameters and the dialog frame (OK enabled only while the form is
// complete, refusal messages through a hook). The dialogs themselves are in
// file_dialogs.h, ini_registry_dialogs.h and text_dialogs.h.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "shell/qt_text.h"

class QBoxLayout;
class QDialogButtonBox;
class QPushButton;
class QString;
class QWidget;

namespace kx::shell {
namespace form {

// Every "," of a path or text written "!COMMA!" (CP932, double-byte
// characters kept whole), and back.
std::string EscapeCommas(const std::string& s);
std::string UnescapeCommas(std::string s);

// A variable destination as the dialogs store it: trimmed; "!CLIP!" stays,
// anything else gets "$" in front and behind where missing. Empty stays
// empty.
std::string WrapDestination(const std::string& s);

// "<what>にｶﾝﾏを指定することはできません。" CR LF when `s` holds a ",",
// else empty. `whatUtf8` is the name of the box ("格納先", "変数名"...).
std::string CommaRefusal(const std::string& s, const char* whatUtf8);

// The i-th of a parameter's fields; empty past the last.
inline std::string Field(const std::vector<std::string>& fields, size_t i) {
  return i < fields.size() ? fields[i] : std::string();
}

// A refusal of a path whose characters CP932 cannot hold ("?" in their
// place would be a wildcard to the file steps): the message (CP932, ending
// in CR LF), else empty.
std::string PathRefusal(const QString& path);

// Shows `msg` (CP932) through `hook`, or in a warning box over `parent`
// when there is no hook; true when there was a message to show.
bool Warn(QWidget* parent, const std::function<void(const std::string&)>& hook, const std::string& msg);

// Captions the OK and Cancel buttons of `box` as the option dialogs do
// ("設定(&O)", "ｷｬﾝｾﾙ") instead of the toolkit's own captions.
void CaptionButtons(QDialogButtonBox* box);

// True when `s` holds more than blanks.
bool Filled(const std::string& s);

// CP932 <-> the GUI; U: a UTF-8 literal.
using shell::FromCp;
using shell::ToCp;
using shell::U;

// A file chosen with Qt's standard dialog ("" when cancelled): an existing
// one, or with `save` any name (an existing file is not questioned).
// `filter` in Qt's form; `suffix` is added to a name typed without one.
QString ChooseFile(QWidget* parent, const QString& title, const QString& current, const QString& filter,
                   const QString& suffix, bool save);
// An existing folder chosen with Qt's standard dialog ("" when cancelled).
QString ChooseFolder(QWidget* parent, const QString& current);

}  // namespace form

class DataDialog : public QDialog {
  Q_OBJECT
 public:
  const std::string& Result() const { return result_; }
  // OK: composes the parameter into Result(). False when the form is
  // incomplete, or refused (the message is then shown).
  bool Confirm();
  // Shows a refusal: through `message` when set, else a warning box.
  std::function<void(const std::string&)> message;

  QPushButton* OkButton() const { return ok_; }

 protected:
  DataDialog(const char* objectName, const char* titleUtf8, QWidget* parent);

  // The parameter of the controls, or "" with `msg` set when refused.
  virtual std::string Compose(std::string& msg) const = 0;
  // Whether the controls hold everything OK needs.
  virtual bool Complete() const { return true; }
  // Enables, shows and captions the controls for their current state.
  virtual void Sync() {}

  // Appends the OK ("設定(&O)") and Cancel row to `root`.
  void AddButtons(QBoxLayout* root);
  // Calls Refresh() whenever `w` (a line edit, button, spin box or
  // editable combo box) changes.
  void Track(QWidget* w);
  // Sync(), then OK enabled by Complete(). Call once the controls hold the
  // parameter.
  void Refresh();

 private:
  std::string result_;
  QPushButton* ok_ = nullptr;
};

}  // namespace kx::shell
