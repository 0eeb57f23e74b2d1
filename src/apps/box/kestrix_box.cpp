// kestrix-box: the message and input boxes of kestrix-play on a real
// display. kestrix-play starts it with the box as JSON (UTF-8) in its only
// argument and reads the answer from its standard output:
//
//   {"kind":"message","text":..,"title":..,"ok":true,"abort":true,
//    "left":..,"top":..,"windowColour":..,"textColour":..,"autoClose":ms}
//       -> "ok", "abort", "closed" or "autoclosed"
//   {"kind":"input","title":..,"prompt":..}
//       -> "ok" and a line with the typed text, or "cancel"
#include <QApplication>
#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/x11/x11_desktop.h"
#include "shell/message_form.h"
#include "text/cp932.h"

using namespace kx;

namespace {

// Why a box cannot be shown as described: every field has its type, and
// numbers their range; empty when it can.
std::string Problem(const nlohmann::json& box) {
  if (!box.is_object()) return "the box is not a JSON object";
  for (const char* key : {"kind", "text", "title", "prompt"})
    if (box.contains(key) && !box[key].is_string()) return std::string(key) + " is not a text";
  for (const char* key : {"ok", "abort"})
    if (box.contains(key) && !box[key].is_boolean()) return std::string(key) + " is not true or false";
  for (const char* key : {"left", "top", "autoClose"}) {
    if (!box.contains(key)) continue;
    const nlohmann::json& v = box[key];
    if (!v.is_number_integer() || v.get<long long>() < INT32_MIN || v.get<long long>() > INT32_MAX ||
        (v.is_number_unsigned() && v.get<unsigned long long>() > INT32_MAX))
      return std::string(key) + " is not a whole number in range";
  }
  for (const char* key : {"windowColour", "textColour"}) {
    if (!box.contains(key)) continue;
    const nlohmann::json& v = box[key];
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 0xFFFFFFFFLL)
      return std::string(key) + " is not a colour";
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // The boxes keep the program's window class family.
  QApplication::setApplicationName("TMessageForm");
  // On Wayland the class other programs see is the app id.
  QGuiApplication::setDesktopFileName("TMessageForm");
  if (argc != 2) {
    std::cerr << "usage: kestrix-box JSON|-\n";
    return 2;
  }
  nlohmann::json box;
  try {
    // "-": the box is described on the standard input.
    box = std::string_view(argv[1]) == "-" ? nlohmann::json::parse(std::cin) : nlohmann::json::parse(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "kestrix-box: " << e.what() << "\n";
    return 2;
  }
  if (const std::string problem = Problem(box); !problem.empty()) {
    std::cerr << "kestrix-box: " << problem << "\n";
    return 2;
  }
  // Qt takes options (-platform, -style, ...) from the arguments it is given;
  // ours are data (a message, a URL), so it is given the program's name alone.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  shell::QtDialogs dialogs;
  std::string error;
  std::unique_ptr<x11::X11Desktop> x11 = x11::X11Desktop::Open("", error);
  dialogs.nameWindow = [&x11](unsigned long native, const char* windowClass) {
    if (x11) x11->Windows().SetOwnWindowClass(native, windowClass);
  };
  auto cp = [&box](const char* key) { return text::ToCp932(box.value(key, std::string())); };
  if (box.value("kind", std::string()) == "input") {
    const std::optional<std::string> typed = dialogs.AskText(cp("title"), cp("prompt"));
    if (typed)
      std::cout << "ok\n" << text::ToUtf8(*typed) << "\n";
    else
      std::cout << "cancel\n";
    return 0;
  }
  platform::MessageBoxRequest r;
  r.text = cp("text");
  r.title = cp("title");
  r.okButton = box.value("ok", true);
  r.abortButton = box.value("abort", true);
  if (box.contains("left")) r.left = box["left"].get<int>();
  if (box.contains("top")) r.top = box["top"].get<int>();
  r.windowColour = box.value("windowColour", 0xD4D0C8u);
  r.textColour = box.value("textColour", 0u);
  r.autoCloseMs = box.value("autoClose", 0);
  switch (dialogs.ShowMessage(r)) {
    case platform::BoxResult::Ok:
      std::cout << "ok\n";
      break;
    case platform::BoxResult::Abort:
      std::cout << "abort\n";
      break;
    case platform::BoxResult::AutoClosed:
      std::cout << "autoclosed\n";
      break;
    case platform::BoxResult::Closed:
      std::cout << "closed\n";
      break;
  }
  return 0;
}
