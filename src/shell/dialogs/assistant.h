// The option dialogs the step editor's assistant buttons open. Each dialog
// reads the parameter it is opened on and, when confirmed, writes the
// parameter it composes (CP932 texts). The registry maps the command
// table's assistant kinds (and the condition table's) to the dialogs built
// so far; a kind without a dialog leaves its button disabled.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "document/commands.h"
#include "document/conditions.h"
#include "document/step_record.h"

namespace kx::platform {
class Registry;
class Windows;
class Controls;
class Speech;
class Display;
class Screen;
class System;
}  // namespace kx::platform

namespace kx::vision {
class VisionCommands;
}  // namespace kx::vision

namespace kx::shell {

// What an option dialog is opened with.
struct AssistantContext {
  QWidget* parent = nullptr;
  document::ListKind list = document::ListKind::Begin;
  std::string tag;                       // CP932 tag of the step
  platform::Windows* windows = nullptr;  // the desktop's windows; may be null
  platform::Speech* speech = nullptr;    // the speech engine's voices; may be null
  platform::Display* display = nullptr;  // the display's modes; may be null
  // The registry store's uninstall entries; may be null.
  platform::Registry* registry = nullptr;
  // The picture and colour dialogs: the screen (null: nothing to pick),
  // the special folders ("!APPDATA!", "!PUBDOC!"), the test buttons'
  // search (null: no test) and the image folder setting (CP932).
  platform::Screen* screen = nullptr;
  platform::System* system = nullptr;
  vision::VisionCommands* vision = nullptr;
  std::string imageFolder;
  // The object browser and the button picker: other programs' controls
  // (null: none listed) and "高　度" played on a parameter (unset: no test).
  platform::Controls* controls = nullptr;
  std::function<void(const std::string& param)> runControlOperation;
  // Shows a refusal of a dialog (CP932); unset: not shown.
  std::function<void(const std::string& text)> message;
  // Opens a page of the user guide ("internet"); unset: no help.
  std::function<void(const std::string& page)> openGuide;
};

// Opens a dialog on `text` (CP932); true when confirmed, `text` then holds
// what it composed.
using AssistantFn = std::function<bool(const AssistantContext&, std::string& text)>;
// The condition form: also told the condition code.
using ConditionAssistantFn = std::function<bool(const AssistantContext&, char code, std::string& text)>;

class AssistantRegistry {
 public:
  void Add(document::Assistant kind, AssistantFn fn) { commands_[kind] = std::move(fn); }
  void Add(document::CondAssistant kind, ConditionAssistantFn fn) { conditions_[kind] = std::move(fn); }
  const AssistantFn* Find(document::Assistant kind) const {
    auto it = commands_.find(kind);
    return it == commands_.end() ? nullptr : &it->second;
  }
  const ConditionAssistantFn* Find(document::CondAssistant kind) const {
    auto it = conditions_.find(kind);
    return it == conditions_.end() ? nullptr : &it->second;
  }

 private:
  std::map<document::Assistant, AssistantFn> commands_;
  std::map<document::CondAssistant, ConditionAssistantFn> conditions_;
};

// Every option dialog of the program.
const AssistantRegistry& StandardAssistants();

// The dialogs of the data steps (files, INI and registry, text, functions,
// random numbers, numbering, date formats), registered by their own file.
void RegisterDataDialogs(AssistantRegistry& registry);

// The capture, image and colour dialogs.
void RegisterVisionDialogs(AssistantRegistry& registry);
// The web-form dialog.
void RegisterInternetDialogs(AssistantRegistry& registry);

}  // namespace kx::shell
