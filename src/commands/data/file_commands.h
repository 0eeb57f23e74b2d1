// The file steps: create, write, read, count lines, copy, move, rename and
// delete files, create folders, and count or list the files of a folder.
//
// Texts are CP932 bytes, written and read byte for byte; paths are converted
// to native paths at the edge ("\" is read as "/"). Lines end with CR LF on
// output and with CR LF, CR or LF on input. A step whose file or folder is
// missing, whose target is read-only or whose fields are too few does
// nothing and reports nothing; an input/output error leaves the step
// without further effect, and the write step reports it (`failed`). The
// write step's overwrite and a copy onto an existing file replace the file
// whole (io::ReplaceFile): a failure leaves the old content, except for a
// file io::ReplaceFile writes in place (hard-linked, another user's, or in a
// folder we may not write), which keeps its identity instead.
//
// Copy, move and delete work on one source: a file, a file pattern with "*"
// and "?" in its last part, or the contents of a folder ("folder/*" with or
// without its subfolders). Existing targets are replaced without asking,
// folders are merged, and deletions are permanent. Symbolic links are
// copied, moved and deleted as links: nothing outside the named folder is
// ever followed into. A folder is never copied or moved into itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "document/commands.h"
#include "platform/clipboard.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::data {

// The full names of the files of `folder` (CP932): folder + "/" (unless it
// already ends with "/" or "\") + name, in name order ignoring the case of
// ASCII letters. With `recursive` the files of each subfolder appear at the
// place of the subfolder; folders themselves are never listed, and links to
// folders are neither listed nor entered. Hidden files are listed. Empty
// when the folder does not exist.
std::vector<std::string> ListFolderFiles(const std::string& folder, bool recursive);

class FileCommands {
 public:
  // `clipboard` may be null: "!CLIP!" destinations then receive nothing.
  FileCommands(player::Variables& vars, platform::Clipboard* clipboard);

  // Registers the file tags with `player`; copy, move, rename and delete
  // are bracketed by the player's pause and the start/stop hotkey switch.
  void Attach(player::Player& player);

  // "Ｆ新規", "Ｆ書込", "Ｆ読込", "Ｆ行数", "Ｆｺﾋﾟｰ", "Ｆ移動", "Ｆﾘﾈｰﾑ",
  // "Ｆ削除", "Ｆ作成" (nothing when `param` is empty).
  void RunFileStep(document::CommandId tag, const std::string& param);
  // "ﾌｧｲﾙ数": folder,recursive,destination.
  void RunFilesCountStep(const std::string& param);
  // "Ｆ列挙": folder,recursive,destination.
  void RunFileListStep(const std::string& param);

  // Called with true before and with false after every copy, move, rename
  // and delete whose source exists (also when the operation fails).
  std::function<void(bool begin)> shellBracket;
  // Told that a step failed, with the reason (CP932); Attach logs it.
  std::function<void(document::CommandId, const std::string& reason)> failed;

 private:
  void Deliver(const std::string& destination, const std::string& value);

  player::Variables& vars_;
  platform::Clipboard* clipboard_;
};

}  // namespace kx::data
