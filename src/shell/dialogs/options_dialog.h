// The options dialog ("ｵﾌﾟｼｮﾝ設定"): the open macro's own settings on the
// page "ﾌｧｲﾙ別の設定", the program's settings on "全般の設定", and the
// advanced dialog ("高度な設定") for the macro's timing and randomisation.
//
// Both dialogs start from the main window's current values and apply to a
// copy of them. Applying can happen more than once and before the dialog
// closes (an uncreatable folder keeps the options dialog open with the
// other values applied; the advanced dialog applies on its own OK), so the
// window learns of every application through `apply`, whatever the dialog
// finally returns.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "document/macro_file.h"
#include "document/program_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace kx::shell {

class ShortcutEdit;

class AdvancedDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AdvancedDialog(const document::MacroSettings& current, QWidget* parent = nullptr);

  // OK: refuses a range whose left value is greater than its right one
  // (with its message through `warning`); otherwise takes the values.
  bool Confirm();
  // After Confirm: the current settings with the dialog's values, and
  // whether any of them differs from the current one.
  const document::MacroSettings& Result() const { return result_; }
  bool Modified() const { return modified_; }
  // "初期設定値に戻す(&D)": the four intervals back to 10, 50, 10 and 1.
  void ResetIntervals();

  // Texts are CP932.
  std::function<void(const std::string&)> warning;

  QSpinBox* StepIntervalBox() const { return stepInterval_; }
  QSpinBox* MoveClickIntervalBox() const { return moveClick_; }
  QSpinBox* MouseIntervalBox() const { return mouseOp_; }
  QSpinBox* ConditionIntervalBox() const { return condPoll_; }
  QCheckBox* TenthsCheck() const { return tenths_; }
  QCheckBox* RandomWaitCheck() const { return randomWait_; }
  QSpinBox* WaitMinBox() const { return waitMin_; }
  QSpinBox* WaitMaxBox() const { return waitMax_; }
  QCheckBox* RandomPositionCheck() const { return randomPos_; }
  QSpinBox* XMinBox() const { return xMin_; }
  QSpinBox* XMaxBox() const { return xMax_; }
  QSpinBox* YMinBox() const { return yMin_; }
  QSpinBox* YMaxBox() const { return yMax_; }
  QSlider* SpeedSlider() const { return speed_; }
  QLabel* SpeedLabel() const { return speedLabel_; }

 private:
  void Say(const std::string& cp932);

  document::MacroSettings current_, result_;
  bool modified_ = false;
  QSpinBox* stepInterval_ = nullptr;
  QSpinBox* moveClick_ = nullptr;
  QSpinBox* mouseOp_ = nullptr;
  QSpinBox* condPoll_ = nullptr;
  QCheckBox* tenths_ = nullptr;
  QCheckBox* randomWait_ = nullptr;
  QSpinBox* waitMin_ = nullptr;
  QSpinBox* waitMax_ = nullptr;
  QCheckBox* randomPos_ = nullptr;
  QSpinBox* xMin_ = nullptr;
  QSpinBox* xMax_ = nullptr;
  QSpinBox* yMin_ = nullptr;
  QSpinBox* yMax_ = nullptr;
  QSlider* speed_ = nullptr;
  QLabel* speedLabel_ = nullptr;
};

class OptionsDialog : public QDialog {
  Q_OBJECT
 public:
  // `file`: the open macro's settings; `program`: the program's settings
  // (the history box shows the File menu's count).
  OptionsDialog(const document::MacroSettings& file, const document::ProgramSettings& program,
                QWidget* parent = nullptr);

  // The current shortcuts of Cut, Copy, Paste, Edit step, Undo and Select
  // all: neither hotkey may be one of them.
  std::vector<std::string> editingShortcuts = {"Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+E", "Ctrl+Z", "Ctrl+A"};

  // Message boxes (texts are CP932): warnings, and the information boxes
  // of the settings that take effect at the next start.
  std::function<void(const std::string&)> warning;
  std::function<void(const std::string&)> info;
  // Called each time values are applied: the settings as they now are, and
  // true when the macro is to be marked modified.
  std::function<void(const document::MacroSettings&, const document::ProgramSettings&, bool markModified)> apply;
  // OK re-registers the hotkeys: unregister ids 0 and 1, then register id 1
  // with `startStop` and id 0 with `pause` ("" = none).
  std::function<void(const std::string& startStop, const std::string& pause)> registerHotkeys;
  // "ﾄﾚｲﾗﾝﾁｬｰ設定": opens the launcher settings.
  std::function<void()> openLauncherSettings;
  // Runs the advanced dialog modally; true when it was confirmed (tests
  // drive it here instead).
  std::function<bool(AdvancedDialog&)> runAdvanced;
  // The browsers: the chosen folder or file as shown in the box, or "" when
  // cancelled.
  std::function<QString(const QString& current)> chooseFolder;
  std::function<QString(const QString& current)> chooseMacroFile;

  // OK. False when nothing may close the dialog yet: a hotkey was refused
  // (nothing applied) or the macro or result folder could not be created
  // (everything else applied).
  bool Confirm();
  // "高度な設定(&A)".
  void OpenAdvanced();

  // Copies the program settings that the page "全般の設定" holds from
  // `from` into `into`, leaving the others (the launcher hotkey, the recent
  // files, ...) as they are in `into`.
  static void CopyPageSettings(const document::ProgramSettings& from, document::ProgramSettings& into);

  // The settings as last applied (the initial values when nothing was).
  const document::MacroSettings& File() const { return file_; }
  const document::ProgramSettings& Program() const { return program_; }
  bool Applied() const { return applied_; }
  bool MarkModified() const { return markModified_; }

  QTabWidget* Pages() const { return pages_; }
  ShortcutEdit* StartStopKeyBox() const { return startStopKey_; }
  ShortcutEdit* PauseKeyBox() const { return pauseKey_; }
  QCheckBox* StartTimerCheck() const { return startTimer_; }
  QSpinBox* StartHourBox() const { return startHour_; }
  QSpinBox* StartMinuteBox() const { return startMinute_; }
  QCheckBox* StopTimerCheck() const { return stopTimer_; }
  QSpinBox* StopHourBox() const { return stopHour_; }
  QSpinBox* StopMinuteBox() const { return stopMinute_; }
  QRadioButton* StopAllRadio() const { return stopAll_; }
  QRadioButton* StopPlaysEndRadio() const { return stopPlaysEnd_; }
  QCheckBox* StartOnLaunchCheck() const { return startOnLaunch_; }
  QCheckBox* NoMinimizeCheck() const { return noMinimize_; }
  QCheckBox* CloseAtEndCheck() const { return closeAtEnd_; }
  QCheckBox* StartInTrayCheck() const { return startInTray_; }
  QCheckBox* AskCountCheck() const { return askCount_; }
  QSpinBox* KeyIntervalBox() const { return keyInterval_; }
  QSpinBox* KeyPressBox() const { return keyPress_; }
  QSlider* ClickLengthSlider() const { return clickLength_; }
  QLabel* ClickLengthLabel() const { return clickLengthLabel_; }
  QRadioButton* PasteRadio(int method) const { return paste_[method]; }
  QCheckBox* AlertCheck() const { return alertOn_; }
  QLineEdit* AlertTextBox() const { return alertText_; }
  QComboBox* AlertPositionBox() const { return alertPosition_; }
  QCheckBox* AlertOnTopCheck() const { return alertOnTop_; }

  QCheckBox* ReadFileCheck() const { return readFile_; }
  QLineEdit* ReadFileNameBox() const { return readFileName_; }
  QSpinBox* HistoryBox() const { return history_; }
  QCheckBox* AutoPushCheck() const { return autoPush_; }
  QCheckBox* BeepCheck() const { return beep_; }
  QCheckBox* BackupCheck() const { return backup_; }
  QCheckBox* SingleCheck() const { return single_; }
  QCheckBox* LauncherCheck() const { return launcher_; }
  QPushButton* LauncherButton() const { return launcherButton_; }
  QCheckBox* AutoSaveCheck() const { return autoSave_; }
  QCheckBox* TuneTrayCheck() const { return tuneTray_; }
  QCheckBox* LeftHandCheck() const { return leftHand_; }
  QLineEdit* ImageFolderBox() const { return imageFolder_; }
  QLineEdit* MacroFolderBox() const { return macroFolder_; }
  QLineEdit* ResultsFileNameBox() const { return resultsFileName_; }
  QLineEdit* ResultsFolderBox() const { return resultsFolder_; }
  QLineEdit* TimeoutPictureFolderBox() const { return timeoutFolder_; }
  QRadioButton* TimeoutWordRadio() const { return timeoutWord_; }
  QRadioButton* TimeoutValueRadio() const { return timeoutValue_; }
  QPushButton* AdvancedButton() const { return advanced_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QWidget* BuildFilePage();
  QWidget* BuildProgramPage();
  QPushButton* Browser(QLineEdit* box, bool folder);
  void Fill();
  void UpdateEnabled();
  // The per-file settings with the page's values.
  document::MacroSettings PageFileSettings() const;
  // Creates a folder if missing: its text with a trailing "/", or "" (after
  // `message`) when it cannot be created.
  std::string MakeFolder(QLineEdit* box, const char* message);
  void Say(const std::string& cp932);
  void Tell(const std::string& cp932);
  void Publish(bool modified);

  document::MacroSettings file_;
  document::ProgramSettings program_;
  bool applied_ = false;
  bool markModified_ = false;

  QTabWidget* pages_ = nullptr;
  ShortcutEdit* startStopKey_ = nullptr;
  ShortcutEdit* pauseKey_ = nullptr;
  QCheckBox* startTimer_ = nullptr;
  QSpinBox* startHour_ = nullptr;
  QSpinBox* startMinute_ = nullptr;
  QCheckBox* stopTimer_ = nullptr;
  QSpinBox* stopHour_ = nullptr;
  QSpinBox* stopMinute_ = nullptr;
  QRadioButton* stopAll_ = nullptr;
  QRadioButton* stopPlaysEnd_ = nullptr;
  QCheckBox* startOnLaunch_ = nullptr;
  QCheckBox* noMinimize_ = nullptr;
  QCheckBox* closeAtEnd_ = nullptr;
  QCheckBox* startInTray_ = nullptr;
  QCheckBox* askCount_ = nullptr;
  QSpinBox* keyInterval_ = nullptr;
  QSpinBox* keyPress_ = nullptr;
  QSlider* clickLength_ = nullptr;
  QLabel* clickLengthLabel_ = nullptr;
  QRadioButton* paste_[3] = {};
  QCheckBox* alertOn_ = nullptr;
  QLineEdit* alertText_ = nullptr;
  QComboBox* alertPosition_ = nullptr;
  QCheckBox* alertOnTop_ = nullptr;

  QCheckBox* readFile_ = nullptr;
  QLineEdit* readFileName_ = nullptr;
  QSpinBox* history_ = nullptr;
  QCheckBox* autoPush_ = nullptr;
  QCheckBox* beep_ = nullptr;
  QCheckBox* backup_ = nullptr;
  QCheckBox* single_ = nullptr;
  QCheckBox* launcher_ = nullptr;
  QPushButton* launcherButton_ = nullptr;
  QCheckBox* autoSave_ = nullptr;
  QCheckBox* tuneTray_ = nullptr;
  QCheckBox* leftHand_ = nullptr;
  QLineEdit* imageFolder_ = nullptr;
  QLineEdit* macroFolder_ = nullptr;
  QLineEdit* resultsFileName_ = nullptr;
  QLineEdit* resultsFolder_ = nullptr;
  QLineEdit* timeoutFolder_ = nullptr;
  QRadioButton* timeoutWord_ = nullptr;
  QRadioButton* timeoutValue_ = nullptr;
  QPushButton* advanced_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace kx::shell
