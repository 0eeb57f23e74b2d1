// The assistants of the picture and colour steps and conditions.
#include "shell/dialogs/assistant.h"
#include "shell/dialogs/capture_dialog.h"
#include "shell/dialogs/color_dialogs.h"
#include "shell/dialogs/image_dialogs.h"

namespace kx::shell {

void RegisterVisionDialogs(AssistantRegistry& r) {
  using A = document::Assistant;
  r.Add(A::CaptureDialog, [](const AssistantContext& c, std::string& text) {
    CaptureDialog d(text, c.screen, c.windows, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(A::ImageDialog, [](const AssistantContext& c, std::string& text) {
    ImageSearchDialog d(text, false, c, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(A::ColorSearchDialog, [](const AssistantContext& c, std::string& text) {
    ColorSearchDialog d(text, c, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(A::ColorGetDialog, [](const AssistantContext& c, std::string& text) {
    ColorGetDialog d(text, c, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(document::CondAssistant::ColorPicker, [](const AssistantContext& c, char, std::string& text) {
    ColorPickerDialog d(text, c, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(document::CondAssistant::ImageDialog, [](const AssistantContext& c, char, std::string& text) {
    ImageSearchDialog d(text, true, c, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
}

}  // namespace kx::shell
