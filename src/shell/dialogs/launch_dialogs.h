// The option dialogs of the steps that start programs: "起動の設定" for
// "起　動", "開くｵﾌﾟｼｮﾝ" for "開　く" and "ﾌﾟﾛｸﾞﾗﾑの追加と削除の設定" for
// "Uninst". The parameters are composed and read by the functions below
// (CP932 texts); a comma typed into a field is written as "!COMMA!".
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/system/launch_commands.h"
#include "shell/dialogs/assistant.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kx::shell {

// Whether `interfaceIni` lists the dialog `nameCp932` under
// "Hide_ChangeUser" (its group for running as another user is hidden).
bool HidesChangeUser(const std::filesystem::path& interfaceIni, const std::string& nameCp932);

// "r" normal window, "n" minimised, "x" maximised.
struct LaunchForm {
  std::string path, letter = "r", folder;
  bool runAs = false;
  std::string user, password, domain;  // the password in plain text
};
// Reads a parameter split at "," without expansion; a password that cannot
// be decrypted reads as empty.
LaunchForm ParseLaunch(const std::string& param);
std::string ComposeLaunch(const LaunchForm& f);

struct OpenForm {
  std::string path, parameters, letter = "r";
};
OpenForm ParseOpen(const std::string& param);
std::string ComposeOpen(const OpenForm& f);

// name + "," + operation [+ "," + user + "," + encrypted password].
std::string ComposeUninstall(const std::string& name, const std::string& operation, bool runAs, const std::string& user,
                             const std::string& password);

// The window-size box of both dialogs: "通常のｳｨﾝﾄﾞｳ", "最小化", "最大化".
class LaunchDialog : public QDialog {
 public:
  LaunchDialog(const std::string& param, bool hideRunAs, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  QLineEdit* PathBox() const { return path_; }
  QComboBox* SizeBox() const { return size_; }
  QLineEdit* FolderBox() const { return folder_; }
  QCheckBox* RunAsBox() const { return runAs_; }
  QGroupBox* RunAsGroup() const { return group_; }
  QLineEdit* UserBox() const { return user_; }
  QLineEdit* PasswordBox() const { return password_; }
  QLineEdit* DomainBox() const { return domain_; }
  QPushButton* SetButton() const { return set_; }
  // "設定(&O)": composes the parameter and closes, or refuses a path CP932
  // cannot hold (the message shown) and stays open.
  void Confirm();
  // Shows a refusal (CP932); a message box when not set.
  std::function<void(const std::string&)> message;

 private:
  void Update();
  QLineEdit* path_;
  QComboBox* size_;
  QLineEdit* folder_;
  QGroupBox* group_;
  QCheckBox* runAs_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLineEdit* domain_;
  QPushButton* set_;
  std::string result_;
};

class OpenDialog : public QDialog {
 public:
  OpenDialog(const std::string& param, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  QLineEdit* PathBox() const { return path_; }
  QLineEdit* ParametersBox() const { return parameters_; }
  QComboBox* SizeBox() const { return size_; }
  QPushButton* SetButton() const { return set_; }
  // As LaunchDialog::Confirm.
  void Confirm();
  std::function<void(const std::string&)> message;

 private:
  QLineEdit* path_;
  QLineEdit* parameters_;
  QComboBox* size_;
  QPushButton* set_;
  std::string result_;
};

class UninstallDialog : public QDialog {
 public:
  UninstallDialog(std::vector<system::UninstallEntry> entries, bool hideRunAs, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  QTreeWidget* List() const { return list_; }
  QPushButton* ModifyButton() const { return modify_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* BothButton() const { return both_; }
  QCheckBox* RunAsBox() const { return runAs_; }
  QGroupBox* RunAsGroup() const { return group_; }
  QLineEdit* UserBox() const { return user_; }
  QLineEdit* PasswordBox() const { return password_; }
  // Writes the parameter for the selected entry and `operation` (CP932).
  void Choose(const std::string& operation);

 private:
  void Update();
  std::vector<system::UninstallEntry> entries_;
  QTreeWidget* list_;
  QPushButton* modify_;
  QPushButton* remove_;
  QPushButton* both_;
  QGroupBox* group_;
  QCheckBox* runAs_;
  QLineEdit* user_;
  QLineEdit* password_;
  std::string result_;
};

// Registers the three dialogs; the run-as groups follow the
// "Interface.ini" of the program's folder.
void RegisterLaunchDialogs(AssistantRegistry& registry);

}  // namespace kx::shell
