// The command table's facts: what each tag is, how it plays, where its
// insert item sits and how the step editor presents it. Declared once in
// document/command_list.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/command_list.h"
#include "platform/capability.h"

namespace kx::document {

enum class CommandId : uint8_t {
#define KX_COMMAND_ID(id, ...) id,
  KX_COMMANDS(KX_COMMAND_ID)
#undef KX_COMMAND_ID
};

#define KX_COMMAND_ONE(...) +1
inline constexpr size_t kCommandCount = 0 KX_COMMANDS(KX_COMMAND_ONE);
#undef KX_COMMAND_ONE

enum class CommandKind : uint8_t { Mouse, Command };
enum class CommandRole : uint8_t { Action, Jump, Link, Label, Inert, RepeatData };
enum class MenuGroup : uint8_t { NoMenu, Top, FileOps, Internet, Links, Hidden };
enum class PositionRule : uint8_t { Off, On, MouseMove, KeysOnly };

// What the step editor's button beside the parameter box opens.
enum class Assistant : uint8_t {
  None,
  ClickMethodMenu,
  WindowList,
  ObjectBrowser,
  LaunchDialog,
  OpenDialog,
  SoundFile,
  MacroFile,
  TextFile,
  DisplayModeList,
  CaptureDialog,
  SpeechDialog,
  WallpaperDialog,
  ColorSearchDialog,
  ColorGetDialog,
  ImageDialog,
  WebFormDialog,
  TextDialog,
  DateFormatDialog,
  FileOperationDialog,
  FileCountDialog,
  FileListDialog,
  NumberingDialog,
  WakeUpDialog,
  RandomDialog,
  RemoteDialog,
  DefineDialog,
  MsgBoxDialog,
  JumpDialog,
  FunctionDialog,
  ExcelDialog,
  UninstallDialog,
  IniDialog,
  RegistryDialog,
};

struct CommandInfo {
  CommandId id;
  std::string_view name;  // the enumerator's name ("LeftClick")
  std::string_view utf8;  // the tag in UTF-8
  std::string tag;        // the 6 CP932 bytes
  CommandKind kind;
  bool typesParam;     // Param is typed as a key string after the action
  bool needsParam;     // the action runs only with a non-empty Param
  bool exempt;         // no variable pass when the step is parsed
  bool inBox;          // offered in the step editor's command box
  bool repeatBoxOnly;  // offered there for Repeat-list steps only
  CommandRole role;
  platform::Capability needs;  // what the action needs of the platform
  MenuGroup group;
  int shortcut;              // index in the menu shortcut table, or -1
  std::string_view caption;  // insert-menu caption (UTF-8), empty for none
  Assistant assistant;
  std::string_view hint;      // the assistant button's hint (UTF-8)
  std::string_view guidance;  // text above the parameter box (UTF-8); empty: none
  bool paramDisabled;         // the parameter box is not used
  PositionRule position;
  std::string_view meaning;  // English, for the docs
};

// Every command in table order.
const std::array<CommandInfo, kCommandCount>& AllCommands();
const CommandInfo& Info(CommandId id);
// The 6 CP932 bytes of a command's tag.
const std::string& Tag(CommandId id);
// The command of a stored tag (6 exact bytes), or nullptr for a tag not in
// the table (such a step plays like a mouse step).
const CommandInfo* FindCommand(std::string_view tag6);
std::optional<CommandId> CommandOf(std::string_view tag6);
bool Is(std::string_view tag6, CommandId id);

// True when the player makes a mouse action for this tag (mouse tags and
// tags the table does not list).
bool IsMouseTag(std::string_view tag6);
// True when Param is typed after the action (mouse tags, "ｷｰOnly", unlisted).
bool TypesParam(std::string_view tag6);
// True when the parse-time variable pass leaves the tag's Param alone.
bool IsExemptTag(std::string_view tag6);

// The menu shortcut table: three record items, then one item per command
// with a shortcut index.
inline constexpr int kRecordShortcutItems = 3;
inline constexpr int kShortcutCount = 65;
// The command of shortcut item `index`, or nullptr (record items, out of range).
const CommandInfo* CommandOfShortcut(int index);

// The reference page of every command (docs/commands.md), generated from
// the table.
std::string CommandsMarkdown();

}  // namespace kx::document
