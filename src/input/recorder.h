// Automatic recording: global button, wheel and key-down events folded into
// short step lines.
//
// Button presses and releases become clicks, double clicks or drag and drop
// pairs; consecutive keys are collected into one "ｷｰOnly" line in the
// key-string syntax; wheel notches and the X buttons make lines of their
// own. The lines wait in the recording buffer until StopRecording hands
// them over for insertion into the list that is shown.
//
// Line formats (CP932; wait, X and Y as four-character fields):
//   wait,X,Y,TAG,               a mouse action
//   wait,0000,0000,ｷｰOnly,keys  keys
//   wait,X,Y,MWheel,delta       the wheel
//
// Limits of the fixed columns: a wait above 9999 seconds is written as 9999,
// and a key text never grows past the 200 bytes of the parameter field: a
// key whose text would not fit first ends the line, whole keys are never
// split.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/list_editing.h"
#include "platform/clock.h"
#include "platform/hooks.h"

namespace kx::input {

// What is recorded: "全て" both, "ﾏｳｽ操作のみ" the mouse, "ｷｰﾎﾞｰﾄﾞ操作のみ" the keys.
enum class RecordWhat { All, Mouse, Keys };

struct RecorderSettings {
  bool autoInterval = true;  // "自動": waits from the elapsed counter; else "固定"
  int fixedSeconds = 0;      // the fixed wait ("speKankaku")
  RecordWhat what = RecordWhat::All;
};

// Whole seconds since the last recorded event, as the recording panel's
// counter shows them: 0 until 1200 ms after a reset, then one more every
// 1000 ms (so 1.2-2.199 s counts 1).
class ElapsedCounter {
 public:
  void Reset(int64_t nowMs) { resetAt_ = nowMs; }
  int Value(int64_t nowMs) const;
  // The time at which the value next goes up (for a display).
  int64_t NextStepAt(int64_t nowMs) const;

 private:
  int64_t resetAt_ = 0;
};

// The key text the recorder writes for a virtual key, with the modifier
// prefix ("+" Shift, else "^" Ctrl, else "%" Alt; one at most) unless the
// key is one that takes none. Keys that stand for no character (code 240,
// and codes without a name that are not printable characters) give "".
std::string KeyTextOfVk(int vk, bool shift, bool ctrl, bool alt);

// The bytes at which a pending key text becomes a line.
inline constexpr size_t kKeyFlushAbove = 189;
// The most seconds a wait field holds.
inline constexpr int kMaxRecordWait = 9999;

class Recorder {
 public:
  // `hooks` may be null (events are then fed by the caller);
  // `doubleClickTime` answers the desktop's double-click time in ms.
  Recorder(platform::Clock& clock, platform::Hooks* hooks, std::function<int()> doubleClickTime);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  RecorderSettings settings;

  // Resets the folding state and the counter and installs the hooks that
  // `settings.what` asks for. False when the hooks could not be installed
  // (recording then produces no lines; the flag is set all the same).
  bool StartRecording();
  // Removes the hooks, flushes the pending keys and hands over the buffered
  // lines, clearing the buffer. `stopClickRecorded`: recording was ended
  // by a click on the recorder's own panel; when mouse input was recorded
  // that click is the last line and is left out.
  std::vector<std::string> StopRecording(bool stopClickRecorded);
  bool Recording() const { return recording_; }

  // The keys collected so far become a line (with the wait of their first
  // key, or the fixed wait).
  void FlushKeyBuffer();
  // The wait a line gets now: the counter (auto) or the fixed seconds.
  int RecordWait(int64_t nowMs) const;

  // The hook procedures.
  void OnEvent(const platform::HookEvent& e);
  void KeyboardHook(const platform::HookEvent& e);
  void MouseHook(const platform::HookEvent& e);

  const std::vector<std::string>& RecordingBuffer() const { return buffer_; }
  // Cleared when automatic recording is chosen from the menu.
  void ClearBuffer() { buffer_.clear(); }
  const std::string& KeyBuffer() const { return keyBuffer_; }
  const ElapsedCounter& Counter() const { return counter_; }
  // Called after every event the hooks delivered (a panel that shows the
  // counter starts it again from 0).
  std::function<void()> onRecorded;

 private:
  struct ButtonState {
    std::optional<int64_t> lastDown;  // time of the last press
  };
  int64_t EventTime(const platform::HookEvent& e) const;
  bool Near(int x, int y) const;
  void Add(std::string line);
  void ButtonDown(const platform::HookEvent& e, int64_t now);
  void ButtonUp(const platform::HookEvent& e, int64_t now);

  platform::Clock& clock_;
  platform::Hooks* hooks_;
  std::function<int()> doubleClickTime_;
  bool recording_ = false;
  bool mouseRecorded_ = false;

  std::vector<std::string> buffer_;
  std::string keyBuffer_;
  int keyWait_ = 0;
  std::string lastMouseAction_;
  int lastX_ = 0, lastY_ = 0;
  ButtonState buttons_[3];  // left, right, middle
  int pendingWait_ = 0;
  ElapsedCounter counter_;
  // The line of the last button press (a drag start that a release may turn
  // into a click) and the single click that a double click replaces.
  std::optional<size_t> pressLine_;
  std::optional<size_t> clickLine_;
  std::optional<size_t> replacedClick_;
};

// The lines of a mouse action, keys and the wheel.
std::string MouseLine(int wait, int x, int y, std::string_view tag);
std::string KeyLine(int wait, std::string_view keys);
std::string WheelLine(int wait, int x, int y, int delta);

// Inserts recorded lines into a list: at the top when no row is selected,
// otherwise after the last selected row, in order. The answer selects the
// last inserted line and gives its 1-based number (nothing inserted: no
// selection, position 0).
document::EditResult InsertRecordedLines(document::Lines& list, const std::vector<int>& selected,
                                         const std::vector<std::string>& lines);

}  // namespace kx::input
