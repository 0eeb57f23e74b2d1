// The option dialogs of the machine's steps: the wake-up option of standby
// and hibernate, the wallpaper, and the remote options.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <string>

#include "shell/dialogs/assistant.h"

class QComboBox;
class QPlainTextEdit;
class QTreeWidget;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace kx::platform {
class Display;
class Speech;
}  // namespace kx::platform

namespace kx::shell {

// The wake-up option: "毎日," + time, or date + "," + time (CP932).
std::string ComposeWakeUp(bool daily, const QDate& date, const QTime& time);

// "復帰ｵﾌﾟｼｮﾝの指定".
class WakeUpDialog : public QDialog {
 public:
  explicit WakeUpDialog(QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  QRadioButton* Once() const { return once_; }
  QRadioButton* Daily() const { return daily_; }
  QDateEdit* DateBox() const { return date_; }
  QTimeEdit* TimeBox() const { return time_; }

 private:
  QRadioButton* once_;
  QRadioButton* daily_;
  QDateEdit* date_;
  QTimeEdit* time_;
  std::string result_;
};

// "壁紙の指定": a picture file and its placement.
class WallpaperDialog : public QDialog {
 public:
  WallpaperDialog(const std::string& param, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  QLineEdit* FileBox() const { return file_; }
  QComboBox* Placement() const { return placement_; }
  QPushButton* SetButton() const { return set_; }
  // Shows a refusal of the picture's name (CP932); a message box when not
  // set.
  std::function<void(const std::string&)> message;

 private:
  void Update();
  QLineEdit* file_;
  QComboBox* placement_;
  QPushButton* set_;
  std::string result_;
};

// "ﾘﾓｰﾄｵﾌﾟｼｮﾝ": file + "," + linked files + ";" + host + ";" + port + ";"
// + interval.
class RemoteDialog : public QDialog {
 public:
  RemoteDialog(const std::string& param, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  QLineEdit* FileBox() const { return file_; }
  QListWidget* Links() const { return links_; }
  QLineEdit* HostBox() const { return host_; }
  QSpinBox* Port() const { return port_; }
  QSpinBox* Interval() const { return interval_; }
  QPushButton* SetButton() const { return set_; }
  std::string Compose() const;
  // Shows a refusal of a file's name (CP932); a message box when not set.
  std::function<void(const std::string&)> message;

 private:
  void Update();
  QLineEdit* file_;
  QListWidget* links_;
  QLineEdit* host_;
  QSpinBox* port_;
  QSpinBox* interval_;
  QPushButton* set_;
  std::string result_;
};

// "ｽﾋﾟｰﾁの設定": the text typed (at most 160 characters) or a file, and a
// voice of the speech engine: text + ";" + voice, or "file:" + path + ";" +
// voice.
class SpeechDialog : public QDialog {
 public:
  // `speech` may be null: no voices to choose from.
  SpeechDialog(const std::string& param, platform::Speech* speech, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  QRadioButton* Direct() const { return direct_; }
  QRadioButton* FromFile() const { return fromFile_; }
  QPlainTextEdit* Memo() const { return memo_; }
  QLineEdit* FileBox() const { return file_; }
  QListWidget* Voices() const { return voices_; }
  QPushButton* OkButton() const { return ok_; }
  // Shows a refusal of the file's name (CP932); a message box when not set.
  std::function<void(const std::string&)> message;

 private:
  void Update();
  QRadioButton* direct_;
  QRadioButton* fromFile_;
  QPlainTextEdit* memo_;
  QLineEdit* file_;
  QListWidget* voices_;
  QPushButton* ok_;
  std::string result_;
};

// The display's modes, as the window list shows them for "解像度":
// "%dx%dx%dx%d" texts; "設定する" takes the selected one.
class DisplayModeDialog : public QDialog {
 public:
  // `display` may be null: the list is empty.
  DisplayModeDialog(platform::Display* display, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  QTreeWidget* List() const { return list_; }
  QPushButton* SetButton() const { return set_; }

 private:
  QTreeWidget* list_;
  QPushButton* set_;
  std::string result_;
};

// Registers the dialogs above with the assistant kinds of their steps.
void RegisterSystemDialogs(AssistantRegistry& registry);

}  // namespace kx::shell
