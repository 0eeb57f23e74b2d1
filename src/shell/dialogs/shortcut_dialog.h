// Shortcut creation: the check that comes first, and the dialog
// ("ｼｮｰﾄｶｯﾄの作成") that puts a shortcut to the saved macro on the desktop,
// into the applications menu, into its "Kestrix" submenu or into the
// programs started with the session. Opening the shortcut opens the macro
// with the program, which plays it through the macro's start-on-launch
// setting; the recommended answer switches that setting on (with
// close-at-end and start-in-tray) and saves the macro before the shortcut
// is made.
//
// The shortcut itself is written by `writeShortcut`, which the program's
// entry point binds to the desktop's own format (a desktop entry on Linux).
// Such entries carry no key combination, so the dialog's key box stays
// empty and disabled; its tip says where a key is given instead.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>

#include "document/macro_file.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kx::shell {

class ShortcutEdit;

// The refusal for a document that has no file name or is modified (CP932).
std::string UnsavedForShortcutMessage();

// The check before the dialog: true when `doc` is saved as it is; otherwise
// false after the refusal (through `message`, else a box over `parent`).
bool ReadyForShortcut(const document::MacroDocument& doc, QWidget* parent = nullptr,
                      const std::function<void(const std::string&)>& message = {});

// The places, in the order the dialog offers them.
enum class ShortcutPlace {
  ProgramMenu,  // "Kestrixのﾌﾟﾛｸﾞﾗﾑﾌｫﾙﾀﾞ": the program's own submenu
  Desktop,      // "ﾃﾞｽｸﾄｯﾌﾟ"
  StartMenu,    // "ｽﾀｰﾄﾒﾆｭｰ": the applications menu
  Startup,      // "ｽﾀｰﾄｱｯﾌﾟ": started with the session
};

struct ShortcutRequest {
  ShortcutPlace place = ShortcutPlace::ProgramMenu;
  std::string name;                   // UTF-8, trimmed, not empty
  std::filesystem::path macroFile;    // what the shortcut opens
  std::filesystem::path programFile;  // the program that opens it
};

// Writes a shortcut: "" when it was made, else what went wrong (UTF-8).
using ShortcutWriter = std::function<std::string(const ShortcutRequest&)>;

class ShortcutDialog : public QDialog {
  Q_OBJECT
 public:
  // `macroFile` is the saved document; `programMenuFolder` is the folder of
  // the program's submenu, which "Kestrixのﾌﾟﾛｸﾞﾗﾑﾌｫﾙﾀﾞを開く" shows.
  ShortcutDialog(const std::filesystem::path& macroFile, const std::filesystem::path& programFile,
                 const std::filesystem::path& programMenuFolder, QWidget* parent = nullptr);

  // "作成": with the recommendation, applies the recommended settings and
  // saves first (a failed or cancelled save makes nothing); then writes the
  // shortcut and tells so. False when nothing was made; the dialog then
  // stays open. The button closes the dialog after a true.
  bool Create();
  // "Kestrixのﾌﾟﾛｸﾞﾗﾑﾌｫﾙﾀﾞを開く" (the folder is made when missing).
  void OpenProgramMenuFolder();

  ShortcutPlace Place() const;

  // The main window's part of the recommendation: switch on start-on-launch,
  // close-at-end and start-in-tray and save the document; false when the
  // save failed or was cancelled. Unset, the recommendation cannot be
  // followed and nothing is made.
  std::function<bool()> applyRecommendedSettingsAndSave;
  ShortcutWriter writeShortcut;
  // Texts are CP932. Unset: message boxes over the dialog.
  std::function<void(const std::string&)> info;
  std::function<void(const std::string&)> warning;
  // Shows a folder (unset: the desktop's file manager).
  std::function<void(const std::filesystem::path&)> openFolder;

  QLineEdit* NameBox() const { return name_; }
  ShortcutEdit* HotkeyBox() const { return hotkey_; }
  QComboBox* PlaceBox() const { return place_; }
  QRadioButton* RecommendYes() const { return yes_; }
  QRadioButton* RecommendNo() const { return no_; }
  QPushButton* CreateButton() const { return create_; }
  QPushButton* OpenFolderButton() const { return openFolder_; }

 private:
  void Say(const std::function<void(const std::string&)>& hook, const std::string& cp932, bool isWarning);

  std::filesystem::path macroFile_, programFile_, programMenuFolder_;
  QLineEdit* name_ = nullptr;
  ShortcutEdit* hotkey_ = nullptr;
  QComboBox* place_ = nullptr;
  QRadioButton* yes_ = nullptr;
  QRadioButton* no_ = nullptr;
  QPushButton* create_ = nullptr;
  QPushButton* openFolder_ = nullptr;
};

}  // namespace kx::shell
