// Jumps, labels and links to other macro files.
//
// A jump or link halts the player (like Stop, but the link stack survives),
// positions it and starts it again at the new place. "連携Ｃ" pushes a return
// entry; when the linked macro ends (or plays a "ﾌｧｲﾙ終了" jump) the calling
// macro is loaded again and playback goes on after the link step.
//
// Choices of this implementation:
// - A "ﾌｧｲﾙ終了" jump with an empty link stack ends playback (Stop, then the
//   program closes 100 ms later when the macro's close-at-end is on) instead
//   of playing the same jump step again at every tick.
// - `InLink` is set only while a jump, link or return halts and reloads; it is
//   cleared as soon as the operation has placed the player (or has ended
//   playback), so a later Stop always restores the main window. After a
//   "連携Ａ" the player stays halted with the new macro loaded; the main window
//   is restored then.
// - A relative repetition that lands before the first repetition is an error
//   (Stop), like an absolute one of 0 or less.
// - Link targets and macro files are read as native paths: the step's CP932
//   text converted to UTF-8 with "\" taken as "/". A relative target is
//   taken from the folder of the macro that links (the folder playback makes
//   current), so it does not depend on how playback was started.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/step_record.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "player/seams.h"

namespace kx::player {

class Player;

// A label: its text (the trimmed parameter of a "ﾗﾍﾞﾙ  " step), the list
// number (1 Begin, 2 Repeat, 3 End) and the 1-based line.
struct LabelEntry {
  std::string label;
  int list = 0;
  int line = 0;
};

// A "連携Ｃ" return entry as kept on the link stack:
// file + "," + phase + "," + index + "," + count. The file is the native
// (UTF-8) absolute path of the calling macro; the last three fields are
// numbers, so a file name that contains "," still reads back whole.
struct LinkReturn {
  std::filesystem::path file;
  int phase = 0;      // 0 step run, 1 Begin, 2 Repeat, 3 End
  int index = 0;      // 0-based index of the link step in its list
  int64_t count = 0;  // RepeatDone at the link step (Repeat list), else 0
};
std::string FormatLinkReturn(const LinkReturn& r);
// False when the entry is not of that form.
bool ParseLinkReturn(const std::string& entry, LinkReturn& out);

class Flow : public FlowControl {
 public:
  // The deepest a chain of returning links ("連携Ｃ") may go.
  static constexpr size_t kMaxLinkDepth = 10000;

  // `system` gives the program folder, where "New" finds "Template.ksx";
  // it may be null (no template).
  Flow(Player& player, platform::System* system);
  ~Flow() override;

  // Rebuilds the label table from the current document.
  void OnStart() override;
  // A linked macro (or the one returned to) has replaced the document.
  std::function<void()> onDocumentLoaded;
  // "ｼﾞｬﾝﾌﾟ": "ﾌｧｲﾙ終了", "停止", "ﾗﾍﾞﾙ指定,label[,rep]" or "list,line[,rep]".
  // Also used by actions that jump (image recognition, colour search).
  void Jump(const std::string& param) override;
  // "連携Ａ", "連携Ｂ", "連携Ｃ": "file" or "file,list,line".
  void Link(document::CommandId link, const std::string& param) override;
  // Returns into the macro of the top entry of the link stack.
  void ReturnFromLink() override;

  // Selects line `line` (1-based) of `list` and continues playback there, in
  // repetition `repetition` (1-based) for the Repeat list, without the count
  // question. In step run the line is only selected.
  void ContinueAt(document::ListKind list, int line, int repetition);

  const std::vector<LabelEntry>& Labels() const { return labels_; }

 private:
  void Fail();  // Stop with InLink cleared
  void LinkTargetMissing(const std::filesystem::path& file);
  bool LoadLinked(const std::filesystem::path& file);
  void EndHalted();

  Player& player_;
  platform::System* system_;
  std::vector<LabelEntry> labels_;
  std::unique_ptr<platform::Timer> closeTimer_;
};

}  // namespace kx::player
