#include "document/commands.h"

#include <cassert>
#include <stdexcept>

#include "document/step_record.h"
#include "text/cp932.h"

namespace kx::document {
namespace {

// Guidance texts and hints several commands share.
constexpr const char* kGuideKeys = "ｷｰﾎﾞｰﾄﾞ操作を設定します。ﾎﾞﾀﾝのない文字ｷｰはそのまま記入して下さい。";
constexpr const char* kGuideFileName = "右のﾎﾞﾀﾝを使うと、ﾀﾞｲﾔﾛｸﾞﾎﾞｯｸｽを使って簡単にﾌｧｲﾙ名を指定することができます。";
constexpr const char* kGuideFiles = "右のﾎﾞﾀﾝを使ってﾌｧｲﾙやﾌｫﾙﾀﾞを指定して下さい。";
constexpr const char* kGuideDetails = "右のﾎﾞﾀﾝを使って詳細ｵﾌﾟｼｮﾝを設定してください。";
constexpr const char* kGuideSerial = "連番の開始番号を指定して下さい。詳細なｵﾌﾟｼｮﾝは右のﾎﾞﾀﾝを使って指定してください。";
constexpr const char* kGuideWakeUp = "指定日時に復帰させたい場合は、右のﾎﾞﾀﾝを使って日時を指定してください。";
// The parameter box is disabled and shows "この欄は使用しません。".
constexpr const char* kNoParam = nullptr;
constexpr const char* kHintFiles = "ﾌｧｲﾙ・ﾌｫﾙﾀﾞの選択|";
constexpr const char* kHintProgramFile = "ﾌﾟﾛｸﾞﾗﾑ・ﾌｧｲﾙを選択|";
constexpr const char* kHintWakeUp = "復帰ｵﾌﾟｼｮﾝ指定画面を表示|";

constexpr unsigned kTypes = 1, kNeeds = 2, kExempt = 4, kBox = 8, kRepeat = 16;

constexpr std::string_view View(const char* s) {
  return s ? std::string_view(s) : std::string_view();
}
constexpr bool IsNoParam(const char* s) {
  return s == nullptr;
}

std::array<CommandInfo, kCommandCount> BuildTable() {
  using enum CommandKind;
  using enum CommandRole;
  using enum MenuGroup;
  using enum PositionRule;
  using enum Assistant;
  using platform::Capability;
  constexpr Capability NoNeed = Capability::None, Input = Capability::Input, Process = Capability::Process,
                       Windows = Capability::Windows, Dialogs = Capability::Dialogs, Audio = Capability::Audio,
                       Display = Capability::Display, Screen = Capability::Screen, Speech = Capability::Speech,
                       Controls = Capability::Controls, Registry = Capability::Registry, Browser = Capability::Browser,
                       Network = Capability::Network, Power = Capability::Power, Workbook = Capability::Workbook;
  std::array<CommandInfo, kCommandCount> table{{
#define KX_COMMAND_ROW(id_, tag_, kind_, flags_, role_, needs_, group_, shortcut_, caption_, assistant_, hint_, \
                       guidance_, position_, meaning_)                                                          \
  CommandInfo{CommandId::id_,                                                                                   \
              #id_,                                                                                             \
              tag_,                                                                                             \
              text::ToCp932(tag_),                                                                              \
              kind_,                                                                                            \
              ((flags_)&kTypes) != 0,                                                                           \
              ((flags_)&kNeeds) != 0,                                                                           \
              ((flags_)&kExempt) != 0,                                                                          \
              ((flags_) & (kBox | kRepeat)) != 0,                                                               \
              ((flags_)&kRepeat) != 0,                                                                          \
              role_,                                                                                            \
              needs_,                                                                                           \
              group_,                                                                                           \
              shortcut_,                                                                                        \
              caption_,                                                                                         \
              assistant_,                                                                                       \
              hint_,                                                                                            \
              View(guidance_),                                                                                  \
              IsNoParam(guidance_),                                                                             \
              position_,                                                                                        \
              meaning_},
      KX_COMMANDS(KX_COMMAND_ROW)
#undef KX_COMMAND_ROW
  }};
  for (const CommandInfo& c : table) {
    if (c.tag.size() != kTagWidth || c.tag.find('?') != std::string::npos)
      throw std::logic_error("command tag is not 6 CP932 bytes: " + std::string(c.name));
  }
  return table;
}

}  // namespace

const std::array<CommandInfo, kCommandCount>& AllCommands() {
  static const std::array<CommandInfo, kCommandCount> table = BuildTable();
  return table;
}

const CommandInfo& Info(CommandId id) {
  return AllCommands()[static_cast<size_t>(id)];
}

const std::string& Tag(CommandId id) {
  return Info(id).tag;
}

const CommandInfo* FindCommand(std::string_view tag6) {
  if (tag6.size() != kTagWidth) return nullptr;
  for (const CommandInfo& c : AllCommands())
    if (c.tag == tag6) return &c;
  return nullptr;
}

std::optional<CommandId> CommandOf(std::string_view tag6) {
  const CommandInfo* c = FindCommand(tag6);
  return c ? std::optional<CommandId>(c->id) : std::nullopt;
}

bool Is(std::string_view tag6, CommandId id) {
  return tag6 == Tag(id);
}

bool IsMouseTag(std::string_view tag6) {
  const CommandInfo* c = FindCommand(tag6);
  return c == nullptr || c->kind == CommandKind::Mouse;
}

bool TypesParam(std::string_view tag6) {
  const CommandInfo* c = FindCommand(tag6);
  return c == nullptr || c->typesParam;
}

bool IsExemptTag(std::string_view tag6) {
  const CommandInfo* c = FindCommand(tag6);
  return c != nullptr && c->exempt;
}

const CommandInfo* CommandOfShortcut(int index) {
  static const std::array<const CommandInfo*, kShortcutCount> byIndex = [] {
    std::array<const CommandInfo*, kShortcutCount> out{};
    for (const CommandInfo& c : AllCommands()) {
      if (c.shortcut < 0) continue;
      if (c.shortcut < kRecordShortcutItems || c.shortcut >= kShortcutCount || out[c.shortcut])
        throw std::logic_error("shortcut index out of place: " + std::string(c.name));
      out[static_cast<size_t>(c.shortcut)] = &c;
    }
    for (int i = kRecordShortcutItems; i < kShortcutCount; ++i)
      if (!out[static_cast<size_t>(i)]) throw std::logic_error("shortcut index without a command");
    return out;
  }();
  if (index < 0 || index >= kShortcutCount) return nullptr;
  return byIndex[static_cast<size_t>(index)];
}

std::string CommandsMarkdown() {
  auto roleText = [](const CommandInfo& c) -> std::string {
    if (c.kind == CommandKind::Mouse) return "mouse action";
    switch (c.role) {
      case CommandRole::Action:
        return "action";
      case CommandRole::Jump:
        return "jump";
      case CommandRole::Link:
        return "link";
      case CommandRole::Label:
        return "label";
      case CommandRole::Inert:
        return "nothing";
      case CommandRole::RepeatData:
        return "action (Repeat list); mouse action elsewhere";
    }
    return "";
  };
  auto groupText = [](const CommandInfo& c) -> std::string {
    switch (c.group) {
      case MenuGroup::NoMenu:
        return "";
      case MenuGroup::Top:
        return "特殊機能";
      case MenuGroup::FileOps:
        return "特殊機能 > ﾌｧｲﾙ操作";
      case MenuGroup::Internet:
        return "特殊機能 > ｲﾝﾀｰﾈｯﾄ";
      case MenuGroup::Links:
        return "特殊機能 > 連携";
      case MenuGroup::Hidden:
        return "(hidden)";
    }
    return "";
  };
  std::string out =
      "# Commands\n\n"
      "Every tag a step may carry. This page is generated from the command table\n"
      "(`src/document/command_list.h`); `tests/document/commands_test.cpp` fails when\n"
      "it is out of date. Regenerate it with `KX_WRITE_DOCS=1\n"
      "build/release/tests/document/test_document --gtest_filter=*ReferencePage*`.\n\n"
      "- **Types Param**: after its action the step types its parameter as a key string.\n"
      "- **Needs Param**: with an empty parameter the step does nothing.\n"
      "- **Own expansion**: the parameter is not run through the variable pass when the\n"
      "  step is parsed; the action expands its fields itself.\n"
      "- **Editor box**: offered in the step editor's command box (R: Repeat list only).\n"
      "- **Needs**: the platform capability the action needs; where the platform lacks it\n"
      "  the step logs one line saying so and playback goes on (`kestrix-play --describe`\n"
      "  lists the capabilities).\n\n"
      "| Tag | Plays as | Needs | Types Param | Needs Param | Own expansion | Editor box | Insert menu | "
      "Shortcut index | Meaning |\n"
      "|---|---|---|---|---|---|---|---|---|---|\n";
  for (const CommandInfo& c : AllCommands()) {
    std::string shown = "`" + std::string(c.utf8) + "`";
    std::string menu = c.caption.empty() ? "" : groupText(c) + " > " + std::string(c.caption);
    const std::string needs = c.needs == platform::Capability::None ? "" : platform::CapabilityName(c.needs);
    out += "| " + shown + " | " + roleText(c) + " | " + needs + " | " + (c.typesParam ? "yes" : "") + " | " +
           (c.needsParam ? "yes" : "") + " | " + (c.exempt ? "yes" : "") + " | " +
           (c.repeatBoxOnly ? "R"
            : c.inBox       ? "yes"
                            : "") +
           " | " + menu + " | " + (c.shortcut >= 0 ? std::to_string(c.shortcut) : "") + " | " + std::string(c.meaning) +
           " |\n";
  }
  return out;
}

}  // namespace kx::document
