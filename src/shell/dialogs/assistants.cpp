// The option dialogs of the program, by the assistant kinds of the command
// and condition tables.
#include <QCursor>
#include <QFileDialog>
#include <QMenu>

#include "shell/dialogs/assistant.h"
#include "shell/dialogs/control_dialogs.h"
#include "shell/dialogs/data_dialogs.h"
#include "shell/dialogs/excel_dialog.h"
#include "shell/dialogs/file_filter.h"
#include "shell/dialogs/flow_dialogs.h"
#include "shell/dialogs/launch_dialogs.h"
#include "shell/dialogs/msgbox_dialog.h"
#include "shell/dialogs/system_dialogs.h"
#include "shell/dialogs/window_list_dialog.h"
#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

// A standard file chooser; the chosen path replaces the text.
AssistantFn FileChooser(QString filter) {
  return [filter](const AssistantContext& c, std::string& text) {
    const QString f = QFileDialog::getOpenFileName(c.parent, QString(), FromCp(text), filter);
    if (f.isEmpty()) return false;
    if (form::Warn(c.parent, c.message, form::PathRefusal(f))) return false;
    text = ToCp(f);
    return true;
  };
}

// "相　対": a menu at the pointer with the mouse actions.
bool ClickMethodMenu(const AssistantContext& c, std::string& text) {
  QMenu menu(c.parent);
  for (const document::CommandInfo& info : document::AllCommands()) {
    if (info.kind != document::CommandKind::Mouse) continue;
    menu.addAction(QString::fromUtf8(info.utf8.data(), static_cast<int>(info.utf8.size())))
        ->setData(QByteArray::fromStdString(info.tag));
  }
  QAction* chosen = menu.exec(QCursor::pos());
  if (!chosen) return false;
  text = chosen->data().toByteArray().toStdString();
  return true;
}

bool WindowList(const AssistantContext& c, std::string& text) {
  using Mode = WindowListDialog::Mode;
  const Mode mode = document::Is(c.tag, document::CommandId::Adjust)     ? Mode::Adjust
                    : document::Is(c.tag, document::CommandId::Activate) ? Mode::SpecWithPlacement
                                                                         : Mode::Spec;
  WindowListDialog d(c.windows, mode, c.parent);
  if (d.exec() != QDialog::Accepted) return false;
  text = d.Result();
  return true;
}

AssistantRegistry Build() {
  using A = document::Assistant;
  using CA = document::CondAssistant;
  AssistantRegistry r;
  r.Add(A::ClickMethodMenu, ClickMethodMenu);
  r.Add(A::WindowList, WindowList);
  r.Add(A::SoundFile, FileChooser(FileFilter({{"ｻｳﾝﾄﾞﾌｧｲﾙ(*.WAV,*.MID)", "*.WAV *.wav *.MID *.mid"}})));
  r.Add(A::TextFile, FileChooser(FileFilter({{"すべてのﾃｷｽﾄﾌｧｲﾙ(*.*)", "*"}})));
  r.Add(A::MacroFile,
        FileChooser(FileFilter({{"Kestrix設定ﾌｧｲﾙ(*.ksx)", "*.ksx"}, {"Kestrix(UACﾓｰﾄﾞ)設定ﾌｧｲﾙ(*.ksxu)", "*.ksxu"}})));
  r.Add(A::DefineDialog, [](const AssistantContext& c, std::string& text) {
    DefineDialog d(text, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(A::JumpDialog, [](const AssistantContext& c, std::string& text) {
    JumpDialog d(text, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(A::MsgBoxDialog, [](const AssistantContext& c, std::string& text) {
    MsgBoxDialog d(text, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(A::ExcelDialog, [](const AssistantContext& c, std::string& text) {
    ExcelDialog d(text, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(CA::WindowList, [](const AssistantContext& c, char, std::string& text) {
    WindowListDialog d(c.windows, WindowListDialog::Mode::Spec, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(CA::FileDialog, [](const AssistantContext& c, char, std::string& text) {
    return FileChooser(FileFilter({kAllFiles}))(c, text);
  });
  r.Add(A::ObjectBrowser, [](const AssistantContext& c, std::string& text) {
    ObjectBrowserDialog d(c.windows, c.controls, c.parent);
    if (c.runControlOperation) d.SetTest(c.runControlOperation);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  r.Add(CA::ButtonList, [](const AssistantContext& c, char, std::string& text) {
    ButtonPickerDialog d(c.windows, c.controls, c.parent);
    if (d.exec() != QDialog::Accepted) return false;
    text = d.Result();
    return true;
  });
  RegisterDataDialogs(r);
  RegisterLaunchDialogs(r);
  RegisterSystemDialogs(r);
  RegisterVisionDialogs(r);
  RegisterInternetDialogs(r);
  return r;
}

}  // namespace

const AssistantRegistry& StandardAssistants() {
  static const AssistantRegistry registry = Build();
  return registry;
}

}  // namespace kx::shell
