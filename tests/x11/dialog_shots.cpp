// Pictures of the step editor and of option dialogs, for people to look
// at: dialog-shots OUTPUT_FOLDER writes one PNG per window. Run on a real
// display (scripts/screenshot-dialogs.sh brings up its own).
#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "shell/dialogs/capture_dialog.h"
#include "shell/dialogs/color_dialogs.h"
#include "shell/dialogs/file_dialogs.h"
#include "shell/dialogs/flow_dialogs.h"
#include "shell/dialogs/image_dialogs.h"
#include "shell/dialogs/ini_registry_dialogs.h"
#include "shell/dialogs/internet_dialogs.h"
#include "shell/dialogs/launch_dialogs.h"
#include "shell/dialogs/launcher_dialogs.h"
#include "shell/dialogs/msgbox_dialog.h"
#include "shell/dialogs/options_dialog.h"
#include "shell/dialogs/shortcut_dialog.h"
#include "shell/dialogs/step_editor.h"
#include "shell/dialogs/system_dialogs.h"
#include "shell/dialogs/text_dialogs.h"
#include "text/cp932.h"

using namespace kx;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: dialog-shots OUTPUT_FOLDER\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  auto shoot = [&out](QWidget& w, const char* name) {
    w.show();
    w.adjustSize();
    QApplication::processEvents();
    QTimer t;
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    w.grab().save(QString::fromStdString((out / name).string()));
    w.hide();
  };
  auto C = [](const char* utf8) { return text::ToCp932(utf8); };

  shell::StepEditorContext ctx;
  document::StepValues v;
  v.wait = 1;
  v.tag = C("調　整");
  v.param = C("0,0,800,600,メモ帳");
  v.comment = C("ウィンドウを並べる");
  v.condOn = 1;
  v.condCode = '0';
  v.condParam = C("\"メモ帳\"");
  v.condMaxWait = 10;
  ctx.list = {document::ComposeStep(v, document::ListKind::Repeat)};
  ctx.kind = document::ListKind::Repeat;
  ctx.assistants = &shell::StandardAssistants();
  shell::StepEditor editor(ctx);
  shoot(editor, "step-editor.png");

  shell::FileOperationDialog copy(shell::FileGroupOf(C("Ｆｺﾋﾟｰ")), C("/data/in,/data/out,d"));
  shoot(copy, "file-operation.png");
  shell::TextProcessDialog textOp(C("引用,>,,,,,,KEY"));
  shoot(textOp, "text-processing.png");
  shell::MsgBoxDialog msgbox(C("処理を続けますか,1,10,指定なし,指定なし,0,確認,clYellow,指定なし"));
  shoot(msgbox, "msgbox.png");
  shell::JumpDialog jump(C("2,5,+1"));
  shoot(jump, "jump.png");

  document::MacroSettings file;
  file.startStopHotkey = "Ctrl+Shift+F5";
  file.alertOn = true;
  file.alertText = C("マクロを再生中です");
  document::ProgramSettings program;
  program.macroFolder = "/home/user/kestrix/";
  shell::OptionsDialog options(file, program);
  shoot(options, "options-file.png");
  options.Pages()->setCurrentIndex(1);
  shoot(options, "options-general.png");
  shell::AdvancedDialog advanced(file);
  shoot(advanced, "options-advanced.png");
  const std::filesystem::path launch = out / "Launch.txt";
  {
    std::ofstream f(launch, std::ios::binary);
    f << C("毎日の作業\r\n\t受信確認;/home/user/mail.ksx\r\n\t日報;/home/user/report.ksx\r\n週次\r\n");
  }
  shell::LauncherDialog launcher(launch, true, "Ctrl+Alt+L");
  shoot(launcher, "launcher.png");
  shell::ShortcutDialog shortcut("/home/user/日報.ksx", "/usr/bin/kestrix",
                                 "/home/user/.local/share/applications/kestrix");
  shoot(shortcut, "shortcut.png");
  shell::LaunchDialog kidou(C("/usr/bin/gedit 日報.txt,x,/home/user/文書,kxtest,e3CLbdLrtaE"), false);
  shoot(kidou, "launch.png");
  shell::OpenDialog hiraku(C("/home/user/文書/日報.txt,,n"));
  shoot(hiraku, "open.png");
  std::vector<system::UninstallEntry> entries(2);
  entries[0].name = C("画像ビューア 2.1");
  entries[0].uninstall = entries[0].modify = "MsiExec.exe /I{1234}";
  entries[1].name = C("表計算ツール");
  entries[1].uninstall = "/opt/sheet/uninstall";
  shell::UninstallDialog uninstall(entries, false);
  shoot(uninstall, "uninstall.png");
  shell::WakeUpDialog wakeUp;
  shoot(wakeUp, "wake-up.png");
  shell::WallpaperDialog wallpaper(C("/usr/share/backgrounds/夕焼け.png,並べて表示"));
  shoot(wallpaper, "wallpaper.png");
  shell::SpeechDialog speech(C("おはようございます;Japanese"), nullptr);
  shoot(speech, "speech.png");
  shell::DisplayModeDialog modes(nullptr);
  shoot(modes, "display-modes.png");
  shell::RemoteDialog remote(C("/home/user/a.ksx,/home/user/b.ksx;host.example;8090;10"));
  shoot(remote, "remote.png");
  shell::CaptureDialog capture(C("範囲指定;0;0;640;480,なし,/cap/area.bmp,,8"), nullptr);
  shoot(capture, "capture.png");
  shell::ImageSearchDialog image(C("/img/ok.png,T,メモ,左ｸﾘｯｸ,20,10,J,4,end,3,25"), false, {});
  shoot(image, "image.png");
  shell::ImageSearchDialog imageCondition(C("/img/ok.png,S,,2,20"), true, {});
  shoot(imageCondition, "image-condition.png");
  shell::ColorSearchDialog colorSearch(C("100,200,300,260,FF0000,左ｸﾘｯｸ,,,指定行にｼﾞｬﾝﾌﾟ,2,5,1"), {});
  shoot(colorSearch, "colour-search.png");
  shell::ColorGetDialog colorGet(C("640,480,$col$"), {});
  shoot(colorGet, "colour-get.png");
  shell::ColorPickerDialog colorPicker(C("FF0000"), {});
  shoot(colorPicker, "colour-picker.png");
  shell::WebFormDialog webForm(C("login,文字入力,user,山田"), {});
  shoot(webForm, "web-form.png");
  shell::WebFormDialog webSubmit(C("login,ｻﾌﾞﾐｯﾄ,,"), {});
  shoot(webSubmit, "web-form-submit.png");
  return 0;
}
