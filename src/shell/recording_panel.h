// The automatic recorder's windows (window class "TfrmRecStop").
//
// First the settings dialog "ﾏｳｽ・ｷｰﾎﾞｰﾄﾞ操作の自動記録": the interval of the
// steps (measured, or a fixed number of seconds), what is recorded (all,
// the mouse only, the keyboard only), whether the dialog is skipped next
// time (Shift held brings it back), and one of five tips, the next one at
// each opening. Starting puts up the recording panel in its place: 67 x 39
// pixels without a frame, on top of every window and never taking the
// keyboard, with the stop button (its picture blinks every 500 ms), the
// pause button (which becomes resume) and the counter of seconds since the
// last recorded event (the fixed wait in fixed mode). The panel is dragged
// by its background and keeps its place ("frmRStop" "Left"/"Top"; the
// work area's bottom-right corner at first).
//
// A pause and the stop hand the lines recorded so far to `insertLines`.
// When the stop or pause was a click on the panel that the hooks saw, that
// click is not handed over.
#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/recorder.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QToolButton;

namespace kx::document {
struct ProgramSettings;
}
namespace kx::platform {
class Clock;
class Hooks;
class Windows;
}  // namespace kx::platform

namespace kx::shell {

// The tips of the settings dialog, in turn: title and text (UTF-8).
inline constexpr int kRecorderTipCount = 5;
const char* RecorderTipTitle(int index);
const char* RecorderTipText(int index);

class RecordingPanel : public QWidget {
  Q_OBJECT
 public:
  // `settings` holds the "frmRStop" values: read at each opening, written
  // back at the stop. `windows` (may be null) names the native windows'
  // class.
  RecordingPanel(platform::Clock& clock, platform::Hooks* hooks, std::function<int()> doubleClickTime,
                 document::ProgramSettings& settings, platform::Windows* windows = nullptr);
  ~RecordingPanel() override;

  // Clears the recording buffer and shows the settings dialog with the next
  // tip, or (`atOnce`) starts recording without it.
  void Open(bool atOnce);
  // The dialog's buttons: "記録開始(&R)" and "ｷｬﾝｾﾙ(&C)" (nothing is recorded).
  void Start();
  void Cancel();
  // The panel's buttons. `byClick`: ended by a click on the panel, which the
  // hooks recorded as the last mouse step.
  void PauseOrResume(bool byClick = true);
  void Stop(bool byClick = true);

  // The panel is up (recording or paused).
  bool Active() const { return active_; }
  bool Paused() const { return paused_; }
  input::Recorder& Recorder() { return recorder_; }

  // The lines of a pause or the stop, for the list that is shown (CP932).
  std::function<void(const std::vector<std::string>&)> insertLines;
  // Recording ended or was cancelled: the main window comes back. `stored`:
  // the panel's place and the dialog's settings went into the settings.
  std::function<void(bool stored)> finished;
  // A notice (CP932; the one about skipping the dialog).
  std::function<void(const std::string&)> info;
  std::function<void()> help;

  // The parts, for tests and pictures.
  QWidget* Dialog() const { return dialog_; }
  QRadioButton* AutoRadio() const { return radAuto_; }
  QRadioButton* FixedRadio() const { return radFixed_; }
  QSpinBox* FixedSeconds() const { return fixedSeconds_; }
  QRadioButton* AllRadio() const { return radAll_; }
  QRadioButton* MouseRadio() const { return radMouse_; }
  QRadioButton* KeysRadio() const { return radKeys_; }
  QCheckBox* SkipCheck() const { return chkNoShow_; }
  QCheckBox* ExtendedCheck() const { return chkExtended_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* HelpButton() const { return helpButton_; }
  QLabel* TipTitle() const { return tipTitle_; }
  QLabel* TipText() const { return tipText_; }
  QToolButton* StopButton() const { return stop_; }
  QToolButton* PauseButton() const { return pause_; }
  QLabel* CounterLabel() const { return counter_; }
  bool StopLit() const { return lit_; }
  // One blink of the stop button's picture, and the counter brought up to date.
  void Blink();
  void ShowCounter();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildDialog();
  void BuildPanel();
  void LoadSettings();
  void StoreSettings();
  input::RecorderSettings ChosenSettings() const;
  void BeginRecording();
  void ShowPanel();
  void PaintButtons();
  void NameWindow(QWidget* w);

  input::Recorder recorder_;
  platform::Clock& clock_;
  document::ProgramSettings& settings_;
  platform::Windows* windows_;

  QWidget* dialog_ = nullptr;
  QRadioButton* radAuto_ = nullptr;
  QRadioButton* radFixed_ = nullptr;
  QSpinBox* fixedSeconds_ = nullptr;
  QRadioButton* radAll_ = nullptr;
  QRadioButton* radMouse_ = nullptr;
  QRadioButton* radKeys_ = nullptr;
  QCheckBox* chkNoShow_ = nullptr;
  QCheckBox* chkExtended_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* helpButton_ = nullptr;
  QLabel* tipTitle_ = nullptr;
  QLabel* tipText_ = nullptr;

  QToolButton* stop_ = nullptr;
  QToolButton* pause_ = nullptr;
  QLabel* counter_ = nullptr;
  QTimer* blink_ = nullptr;    // 500 ms
  QTimer* refresh_ = nullptr;  // the counter, while it runs

  bool active_ = false;
  bool paused_ = false;
  bool lit_ = true;
  bool dragging_ = false;
  QPoint dragOffset_;
};

}  // namespace kx::shell
