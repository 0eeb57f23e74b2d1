// The program's own message and input boxes as Qt windows: the message
// window (window class "TMessageForm") with "OK" and "中止(&A)", and the
// input box "入力ﾎﾞｯｸｽ". The main window and the box companion of
// kestrix-play both show them through QtDialogs.
#pragma once

#include <QDialog>
#include <functional>

#include "platform/dialogs.h"

class QLabel;
class QPushButton;

namespace kx::shell {

class MessageForm : public QDialog {
  Q_OBJECT
 public:
  explicit MessageForm(const platform::MessageBoxRequest& request, QWidget* parent = nullptr);
  platform::BoxResult Result() const { return result_; }
  // Shows the box where the request says and waits for its end.
  platform::BoxResult Run();
  QLabel* Text() const { return text_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* AbortButton() const { return abort_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  platform::MessageBoxRequest request_;
  platform::BoxResult result_ = platform::BoxResult::Closed;
  QLabel* text_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* abort_ = nullptr;
};

class QtDialogs : public platform::Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  platform::BoxResult ShowMessage(const platform::MessageBoxRequest& request) override;
  std::optional<std::string> AskText(const std::string& title, const std::string& prompt) override;
  // Called with the native window of each box before it is shown (the
  // desktop names its class "TMessageForm").
  std::function<void(unsigned long nativeWindow, const char* windowClass)> nameWindow;
  // Tests answer the boxes here instead of a person.
  std::function<void(MessageForm&)> onShown;

 private:
  QWidget* parent_;
};

}  // namespace kx::shell
