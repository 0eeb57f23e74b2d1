// Every dialog of the editor fits on a 1280x1024 screen and can be worked
// with the keyboard alone: Tab reaches each control that takes input.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <set>

#include "document/step_record.h"
#include "platform/sim/sim_windows.h"
#include "platform/sim/trace.h"
#include "qt_app.h"
#include "shell/dialogs/assistant.h"
#include "shell/dialogs/capture_dialog.h"
#include "shell/dialogs/color_dialogs.h"
#include "shell/dialogs/excel_dialog.h"
#include "shell/dialogs/file_dialogs.h"
#include "shell/dialogs/flow_dialogs.h"
#include "shell/dialogs/image_dialogs.h"
#include "shell/dialogs/ini_registry_dialogs.h"
#include "shell/dialogs/internet_dialogs.h"
#include "shell/dialogs/launcher_dialogs.h"
#include "shell/dialogs/msgbox_dialog.h"
#include "shell/dialogs/options_dialog.h"
#include "shell/dialogs/shortcut_keys_dialog.h"
#include "shell/dialogs/step_editor.h"
#include "shell/dialogs/text_dialogs.h"
#include "shell/dialogs/window_list_dialog.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

std::string C(const char* utf8) {
  return text::ToCp932(utf8);
}

bool TakesInput(QWidget* w) {
  if (qobject_cast<QHeaderView*>(w)) return false;  // a table's header is worked through the table
  return qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
         qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractItemView*>(w);
}

// The controls Tab visits, going round from the first one until it comes
// back (or gives up after far more presses than there are widgets).
std::set<QWidget*> TabWalk(QDialog& d) {
  std::set<QWidget*> seen;
  const int limit = static_cast<int>(d.findChildren<QWidget*>().size()) * 2 + 10;
  for (int i = 0; i < limit; ++i) {
    QWidget* f = QApplication::focusWidget();
    if (!f) break;
    // Editors inside a spin box or combo box stand for their owner.
    QWidget* owner = f;
    while (owner->focusProxy() == nullptr && owner->parentWidget() && owner->parentWidget() != &d &&
           (qobject_cast<QAbstractSpinBox*>(owner->parentWidget()) || qobject_cast<QComboBox*>(owner->parentWidget())))
      owner = owner->parentWidget();
    seen.insert(owner);
    QTest::keyClick(f, Qt::Key_Tab);
  }
  return seen;
}

TEST(DialogUsabilityTest, EveryDialogFitsTheScreenAndTabReachesEveryControl) {
  test::App();
  sim::Trace trace([] { return 0; });
  sim::SimWindowSpec memo;
  memo.title = "メモ";
  memo.className = "Notepad";
  memo.rect = {10, 20, 300, 200};
  sim::SimWindows wm({memo}, trace);

  StepEditorContext editor;
  document::StepValues v;
  v.tag = C("調　整");
  v.param = C("0,0,800,600,メモ帳");
  v.condOn = 1;
  v.condCode = '0';
  v.condParam = C("\"メモ帳\"");
  editor.list = {document::ComposeStep(v, document::ListKind::Repeat)};
  editor.kind = document::ListKind::Repeat;
  editor.assistants = &StandardAssistants();
  editor.message = [](const std::string&) {};

  document::MacroSettings optionsFile;
  optionsFile.startTimer = optionsFile.stopTimer = optionsFile.alertOn = true;  // every control enabled
  document::ProgramSettings optionsProgram;
  optionsProgram.trayLauncherOn = true;

  const std::vector<std::pair<const char*, std::function<QDialog*()>>> dialogs = {
      {"step editor", [&] { return new StepEditor(editor); }},
      {"window list", [&] { return new WindowListDialog(&wm, WindowListDialog::Mode::Adjust); }},
      {"define", [] { return new DefineDialog(C("$a$,1")); }},
      {"jump", [] { return new JumpDialog(C("2,5,+1")); }},
      {"msgbox", [] { return new MsgBoxDialog(C("本文,1,10,指定なし,指定なし,0,題,clYellow,指定なし")); }},
      {"excel", [] { return new ExcelDialog(C("read,/a.xlsx,Data,2,3,$v$")); }},
      {"file copy", [] { return new FileOperationDialog(FileGroupOf(C("Ｆｺﾋﾟｰ")), C("/in,/out,d")); }},
      {"file write", [] { return new FileOperationDialog(FileGroupOf(C("Ｆ書込み")), C("/a.txt,x,1")); }},
      {"file count", [] { return new FolderFilesDialog(FolderFilesDialog::Kind::Count, C("/data,*.txt,$n$")); }},
      {"file size", [] { return new FileSizeDialog('M', C("/a.txt,1024")); }},
      {"ini", [] { return new IniDialog(C("r,/a.ini,S,K,$v$")); }},
      {"registry", [] { return new RegistryDialog(C("r,HKEY_CURRENT_USER\\Software,K,$v$")); }},
      {"text", [] { return new TextProcessDialog(C("引用,>,,,,,,KEY")); }},
      {"function", [] { return new FunctionDialog(C("$a$,1+2")); }},
      {"random", [] { return new RandomDialog(C("$r$,1,6")); }},
      {"numbering", [] { return new SerialNumberDialog(C("$n$,1,1")); }},
      {"date format", [] { return new DateFormatDialog(C("$d$,yyyy/mm/dd")); }},
      {"options, per-file page", [&] { return new OptionsDialog(optionsFile, optionsProgram); }},
      {"options, program page",
       [&] {
         auto* d = new OptionsDialog(optionsFile, optionsProgram);
         d->Pages()->setCurrentIndex(1);
         return d;
       }},
      {"advanced options", [&] { return new AdvancedDialog(optionsFile); }},
      {"tray launcher", [] { return new LauncherDialog("/nonexistent/Launch.txt", true, "Ctrl+L"); }},
      {"launcher entry",
       [] {
         return new LauncherEntryDialog({C("名前"), "/a.ksx", {}});
       }},
      {"capture", [] { return new CaptureDialog(C("範囲指定;0;0;640;480,なし,/cap/a.bmp,日時,8"), nullptr); }},
      {"image", [] { return new ImageSearchDialog(C("/a.png,T,メモ,J,2,3,J,4,end,3,25"), false, {}); }},
      {"image condition", [] { return new ImageSearchDialog(C("/a.png,S,,2,20"), true, {}); }},
      {"image window picker", [&] { return new WindowPickerDialog(&wm); }},
      {"colour search", [] { return new ColorSearchDialog(C("1,2,3,4,FF0000,左ｸﾘｯｸ,,,指定行にｼﾞｬﾝﾌﾟ,2,5,1"), {}); }},
      {"colour get", [] { return new ColorGetDialog(C("1,2,$c$"), {}); }},
      {"colour picker", [] { return new ColorPickerDialog(C("FF0000"), {}); }},
      {"web form", [] { return new WebFormDialog(C("f1,文字入力,q,値"), {}); }},
      {"menu shortcuts",
       [] {
         auto* d = new ShortcutKeysDialog({{0, C("自動/ﾏｳｽ・ｷｰﾎﾞｰﾄﾞ..."), "Ctrl+R", true}});
         d->Choose(0);
         return d;
       }},
  };
  for (const auto& [name, make] : dialogs) {
    std::unique_ptr<QDialog> d(make());
    d->show();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get())) << name;
    const QSize size = d->frameGeometry().size();
    EXPECT_LE(size.width(), 1280) << name;
    EXPECT_LE(size.height(), 1024) << name;
    if (!QApplication::focusWidget()) QTest::keyClick(d.get(), Qt::Key_Tab);
    const std::set<QWidget*> reached = TabWalk(*d);
    for (QWidget* w : d->findChildren<QWidget*>()) {
      if (!TakesInput(w) || !w->isVisible() || !w->isEnabled()) continue;
      if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
      bool ok = reached.count(w) || (w->focusProxy() && reached.count(w->focusProxy()));
      // Tab enters a group of radio buttons at one of them; the arrows move within it.
      if (auto* radio = qobject_cast<QRadioButton*>(w); radio && radio->autoExclusive())
        for (QRadioButton* other : w->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
          ok = ok || reached.count(other);
      EXPECT_TRUE(ok) << name << ": Tab never reaches " << w->metaObject()->className() << " \""
                      << w->objectName().toStdString() << "\" "
                      << (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text().toStdString()
                                                            : "");
    }
  }
}

}  // namespace
}  // namespace kx::shell
