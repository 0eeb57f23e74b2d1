// The INI dialog ("Ini   ") and the registry dialog ("Reg   "): their
// parameters as forms, and the dialogs that edit them.
#pragma once

#include <array>
#include <string>

#include "shell/dialogs/data_dialogs.h"

class QLabel;
class QLineEdit;
class QRadioButton;

namespace kx::shell {

// --- "iniﾌｧｲﾙ操作の設定" -------------------------------------------------------

struct IniForm {
  bool write = false;
  std::string file, section, key;
  std::string value;        // write: the value; read: the default
  std::string destination;  // read only
};
// A parameter of fewer than 5 fields gives the empty read form.
IniForm ParseIni(const std::string& param);
bool IniComplete(const IniForm& f);
std::string ComposeIni(const IniForm& f, std::string& message);

class IniDialog : public DataDialog {
  Q_OBJECT
 public:
  IniDialog(const std::string& param, QWidget* parent = nullptr);

  QRadioButton* ReadButton() const { return read_; }
  QRadioButton* WriteButton() const { return write_; }
  QLineEdit* FileBox() const { return file_; }
  QLineEdit* SectionBox() const { return section_; }
  QLineEdit* KeyBox() const { return key_; }
  QLineEdit* ValueBox() const { return value_; }
  QLabel* ValueLabel() const { return valueLabel_; }
  QLineEdit* DestinationBox() const { return destination_; }

 protected:
  std::string Compose(std::string& msg) const override;
  bool Complete() const override;
  void Sync() override;

 private:
  IniForm Form() const;
  QRadioButton* read_ = nullptr;
  QRadioButton* write_ = nullptr;
  QLineEdit* file_ = nullptr;
  QLineEdit* section_ = nullptr;
  QLineEdit* key_ = nullptr;
  QLabel* valueLabel_ = nullptr;
  QLineEdit* value_ = nullptr;
  QLabel* destinationLabel_ = nullptr;
  QLineEdit* destination_ = nullptr;
};

// --- "ﾚｼﾞｽﾄﾘ操作の設定" ---------------------------------------------------------

// The root keys in the order of the dialog's buttons.
inline constexpr std::array<const char*, 5> kRegistryRoots = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

struct RegistryForm {
  int root = 1;  // index in kRegistryRoots; an unknown root reads as HKEY_CURRENT_USER
  std::string key, valueName, defaultValue, destination;
};
RegistryForm ParseRegistry(const std::string& param);
bool RegistryComplete(const RegistryForm& f);
std::string ComposeRegistry(const RegistryForm& f, std::string& message);

class RegistryDialog : public DataDialog {
  Q_OBJECT
 public:
  RegistryDialog(const std::string& param, QWidget* parent = nullptr);

  QRadioButton* RootButton(int i) const { return roots_[static_cast<size_t>(i)]; }
  QLineEdit* KeyBox() const { return key_; }
  QLineEdit* ValueNameBox() const { return valueName_; }
  QLineEdit* DefaultBox() const { return default_; }
  QLineEdit* DestinationBox() const { return destination_; }

 protected:
  std::string Compose(std::string& msg) const override;
  bool Complete() const override;

 private:
  RegistryForm Form() const;
  std::array<QRadioButton*, 5> roots_{};
  QLineEdit* key_ = nullptr;
  QLineEdit* valueName_ = nullptr;
  QLineEdit* default_ = nullptr;
  QLineEdit* destination_ = nullptr;
};

}  // namespace kx::shell
