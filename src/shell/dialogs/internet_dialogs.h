// The option dialog of the web-form step: the form's name, the action
// ("文字入力" sets an element's value, "ｻﾌﾞﾐｯﾄ" submits the form), the
// element's name and the value.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "shell/dialogs/assistant.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kx::shell {

// "Webﾌｫｰﾑ操作のｵﾌﾟｼｮﾝ".
class WebFormDialog : public QDialog {
 public:
  // `param` is the editor's parameter (CP932); `message` shows a refusal.
  WebFormDialog(const std::string& param, std::function<void(const std::string&)> message, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  QLineEdit* FormBox() const { return form_; }
  QComboBox* ActionBox() const { return action_; }
  QLineEdit* ElementBox() const { return element_; }
  QLineEdit* ValueBox() const { return value_; }
  QPushButton* SetButton() const { return set_; }
  QPushButton* HelpButton() const { return help_; }
  // Called by the help button.
  std::function<void()> help;
  // "設定(&O)": composes the parameter, or refuses with the message.
  void Confirm();

 private:
  void ApplyAction();
  std::function<void(const std::string&)> message_;
  QLineEdit* form_;
  QComboBox* action_;
  QLabel* elementLabel_;
  QLineEdit* element_;
  QLabel* valueLabel_;
  QLineEdit* value_;
  QPushButton* set_;
  QPushButton* help_;
  std::string result_;
};

void RegisterInternetDialogs(AssistantRegistry& registry);

}  // namespace kx::shell
