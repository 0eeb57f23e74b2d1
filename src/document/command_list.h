// The command table: every tag a step may carry, declared once. Everything
// else that knows a tag (the tag constants, the parse-time exemption list,
// the insert menus and their shortcut indexes, the step editor's command box
// and its layout, docs/commands.md) is generated from this list or reads it.
//
// Order: the step editor's command box (mouse actions with "ｷｰOnly" among
// them, then the command tags, then the Repeat-only tags), then the tags the
// box never offers.
//
// KX_COMMAND(Id, tag, kind, flags, role, needs, group, shortcut, menu caption,
//            assistant, assistant hint, guidance, position, meaning)
//
//   tag        the 6-byte tag, written in UTF-8
//   kind       Mouse: the pointer moves to X, Y and the button action is made;
//              Command: a tag with an action of its own
//   flags      kTypes   Param is typed as a key string after the action
//              kNeeds   the action runs only with a non-empty Param
//              kExempt  Param is not run through the variable pass when the
//                       step is parsed (the action expands its own fields;
//                       "吸出し"'s Param names the variable that gets the
//                       text, which the pass would turn into its value)
//              kBox     offered in the step editor's command box
//              kRepeat  offered in the box for Repeat-list steps only
//   role       Action (a subsystem binds a handler), Jump, Link, Label,
//              Inert (nothing to do when played), RepeatData (outside the
//              Repeat list the step plays as a mouse step)
//   needs      the platform capability the action needs (platform/capability.h;
//              NoNeed for none): where it is unavailable, the command is
//              declared unavailable with the platform's reason
//   group      where the insert item sits: NoMenu, Top (the special-function
//              menu), FileOps, Internet and Links (its submenus), Hidden
//   shortcut   index in the menu shortcut table ("ShortCutKey" "mnu[i]"), -1
//   assistant  what the step editor's button next to the parameter opens
//   guidance   the text above the parameter box; kNoParam disables the box
//   position   whether the editor's X/Y boxes are on: On, Off, MouseMove (on,
//              with the Repeat list's per-repetition movement and key count),
//              KeysOnly (off, with the Repeat list's key count)
//
// Adding a tag: one line here and the handler its subsystem binds with
// `Player::Bind(CommandId::Id, ...)`.

// clang-format off
#define KX_COMMANDS(X)                                                                                          \
  X(LeftClick,    "左ｸﾘｯｸ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Left click.")                                                                                              \
  X(RightClick,   "右ｸﾘｯｸ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Right click.")                                                                                             \
  X(DoubleClick,  "Ｗｸﾘｯｸ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Left double click.")                                                                                       \
  X(RightDouble,  "RWｸﾘｯｸ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Right double click.")                                                                                      \
  X(Drag,         "ﾄﾞﾗｯｸﾞ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Left button down.")                                                                                        \
  X(Drop,         "ﾄﾞﾛｯﾌﾟ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Left button up.")                                                                                          \
  X(RightDrag,    "右Drag", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Right button down.")                                                                                       \
  X(RightDrop,    "右Drop", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Right button up.")                                                                                         \
  X(MoveOnly,     "ﾉﾝｸﾘｯｸ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Move only, no button.")                                                                                    \
  X(KeyOnly,      "ｷｰOnly", Command, kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, KeysOnly,            \
    "Keyboard only: no mouse action; types Param.")                                                             \
  X(ShiftClick,   "S+ｸﾘｯｸ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Left click with Shift held.")                                                                              \
  X(ShiftDrag,    "S+Drag", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Shift down, then left button down.")                                                                       \
  X(ShiftDrop,    "S+Drop", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Left button up, then Shift up.")                                                                           \
  X(ShiftMove,    "S+ﾉﾝｸﾘ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Shift down and move, no button (the move inside a Shift drag).")                                           \
  X(CtrlClick,    "C+ｸﾘｯｸ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Left click with Ctrl held.")                                                                               \
  X(CtrlDrag,     "C+Drag", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Ctrl down, then left button down.")                                                                        \
  X(CtrlDrop,     "C+Drop", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Left button up, then Ctrl up.")                                                                            \
  X(CtrlMove,     "C+ﾉﾝｸﾘ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Ctrl down and move, no button (the move inside a Ctrl drag).")                                             \
  X(MiddleClick,  "中ｸﾘｯｸ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Middle click.")                                                                                            \
  X(MiddleDouble, "MWｸﾘｯｸ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Middle double click.")                                                                                     \
  X(MiddleDrag,   "中Drag", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Middle button down.")                                                                                      \
  X(MiddleDrop,   "中Drop", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Middle button up.")                                                                                        \
  X(BackClick,    "戻ｸﾘｯｸ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Extra button \"back\" click.")                                                                             \
  X(ForwardClick, "進ｸﾘｯｸ", Mouse,   kTypes | kBox, Action, Input, NoMenu, -1, "", None, "", kGuideKeys, MouseMove,           \
    "Extra button \"forward\" click.")                                                                          \
  X(Relative,     "相　対", Command, kBox, Action, Input, Top, 46, "相対座標でﾏｳｽ操作...",                                 \
    ClickMethodMenu, "ｸﾘｯｸ方法を表示|", "右のﾎﾞﾀﾝでｸﾘｯｸ方法を選択してください。", On,                            \
    "Move the cursor by X, Y from where it is and make the click method in Param.")                             \
  X(PasteText,    "文字列", Command, kBox, Action, Input, Top, 3, "文字列の貼り付け...", None, "",                         \
    "貼り付けたい文字列をそのままこの欄に指定します。", Off, "Paste the text in Param.")                          \
  X(Launch,       "起　動", Command, kExempt | kBox, Action, Process, Top, 4, "ｱﾌﾟﾘｹｰｼｮﾝの起動...", LaunchDialog,           \
    "起動ｵﾌﾟｼｮﾝ|", "右のﾎﾞﾀﾝを使って起動ｵﾌﾟｼｮﾝを設定してください。", Off, "Launch an application.")               \
  X(Open,         "開　く", Command, kExempt | kBox, Action, Process, Top, 39, "ﾌｧｲﾙ/ﾌｫﾙﾀﾞを開く...", OpenDialog,          \
    "開くｵﾌﾟｼｮﾝ指定画面を表示|", "右のﾎﾞﾀﾝを使って開くｵﾌﾟｼｮﾝを指定してください。", Off,                          \
    "Open a file or folder with its application.")                                                              \
  X(Close,        "閉じる", Command, kNeeds | kExempt | kBox, Action, Windows, Top, 5, "ｱﾌﾟﾘｹｰｼｮﾝを閉じる...", WindowList,  \
    "ﾀｲﾄﾙ一覧を表示|",                                                                                          \
    "閉じるｱﾌﾟﾘｹｰｼｮﾝのﾀｲﾄﾙ名を指定します。右のﾎﾞﾀﾝを使うと簡単にﾀｲﾄﾙ名が指定できます。", Off,                  \
    "Close the application whose window is named in Param.")                                                    \
  X(Activate,     "ｱｸﾃｨﾌﾞ", Command, kNeeds | kBox, Action, Windows, Top, 6, "ｱｸﾃｨﾌﾞｳｨﾝﾄﾞｳの切り替え...", WindowList,       \
    "ﾀｲﾄﾙ一覧を表示|",                                                                                          \
    "ｱｸﾃｨﾌﾞにしたいｳｨﾝﾄﾞｳのﾀｲﾄﾙ名を指定します。右のﾎﾞﾀﾝを使うと簡単にﾀｲﾄﾙ名を指定できます。", Off,             \
    "Activate the window named in Param.")                                                                      \
  X(Adjust,       "調　整", Command, kNeeds | kExempt | kBox, Action, Windows, Top, 7, "ｳｨﾝﾄﾞｳの位置・ｻｲｽﾞ調整...",        \
    WindowList, "位置・ｻｲｽﾞ一覧を表示|",                                                                        \
    "右のﾎﾞﾀﾝを押すと、現在起動しているｳｨﾝﾄﾞｳの位置・ｻｲｽﾞ一覧を表示します。", Off,                              \
    "Set a window's position and size.")                                                                        \
  X(MsgBox,       "MsgBox", Command, kExempt | kBox, Action, Dialogs, Top, 8, "ﾒｯｾｰｼﾞﾎﾞｯｸｽの表示...", MsgBoxDialog,      \
    "MsgBoxｵﾌﾟｼｮﾝ指定画面を表示|", "右のﾎﾞﾀﾝを使ってMsgBoxｵﾌﾟｼｮﾝを指定してください。", Off,                       \
    "Show a message box.")                                                                                      \
  X(InputBox,     "入　力", Command, kBox, Action, Dialogs, Top, 9, "入力ﾎﾞｯｸｽの表示...", None, "",                         \
    "ﾎﾞｯｸｽに表示したい文字列をそのままこの欄に指定します。", Off, "Show an input box; its text goes to the clipboard.") \
  X(Wheel,        "MWheel", Command, kNeeds | kBox, Action, Input, Top, 63, "ﾏｳｽﾎｲｰﾙの操作...", None, "",                  \
    "上ｽｸﾛｰﾙは正の数(例：120)、下ｽｸﾛｰﾙは負の数(-120)でｽｸﾛｰﾙする量を指定してください。", On,                      \
    "Turn the mouse wheel at X, Y by the amount in Param (positive = up, e.g. 120).")                           \
  X(DateTime,     "日　時", Command, kExempt | kBox, Action, Input, Top, 10, "現在日時の貼り付け...", DateFormatDialog,   \
    "日時ｵﾌﾟｼｮﾝ指定画面を表示|", "日時の書式を設定します。詳細なｵﾌﾟｼｮﾝは右のﾎﾞﾀﾝを使って指定してください。", Off,  \
    "Paste the current date and time.")                                                                         \
  X(Sound,        "音　声", Command, kNeeds | kBox, Action, Audio, Top, 47, "音声ﾌｧｲﾙの再生...", SoundFile,              \
    "ﾌﾟﾛｸﾞﾗﾑ・ﾌｧｲﾙを選択|", kGuideFileName, Off, "Play a sound file.")                                           \
  X(Volume,       "音　量", Command, kNeeds | kBox, Action, Audio, Top, 48, "音量の調整...", None, "",                      \
    "設定したい音量を\"0(MIN)～20(MAX)\"の間でこの欄に指定してください。", Off, "Set the volume, Param 0-20.")  \
  X(Resolution,   "解像度", Command, kBox, Action, Display, Top, 49, "解像度の変更...", DisplayModeList, "解像度一覧|",     \
    "右のﾎﾞﾀﾝを使うと現在の環境で設定できる解像度の一覧が表示され簡単に指定できます。", Off,                    \
    "Change the screen resolution.")                                                                            \
  X(GrabText,     "吸出し", Command, kExempt | kBox, Action, Input, Top, 50, "ｶｰｿﾙ直下の文字を吸出す", None, "",           \
    kNoParam, Off, "Take the text under the cursor.")                                                           \
  X(Capture,      "ｷｬﾌﾟﾁｬ", Command, kExempt | kBox, Action, Screen, Top, 51, "ｽｸﾘｰﾝｷｬﾌﾟﾁｬ...", CaptureDialog,         \
    "ｷｬﾌﾟﾁｬｵﾌﾟｼｮﾝ|", "右のﾎﾞﾀﾝを使ってｷｬﾌﾟﾁｬｵﾌﾟｼｮﾝを設定してください。", Off, "Screen capture.")               \
  X(ImageRecog,   "画認識", Command, kExempt | kBox, Action, Screen, Top, 64, "画像認識...", ImageDialog,                 \
    "画像認識ｵﾌﾟｼｮﾝ|", "右のﾎﾞﾀﾝを使って画像認識ｵﾌﾟｼｮﾝを設定してください。", Off,                               \
    "Image recognition on the screen.")                                                                         \
  X(ColorSearch,  "ｶﾗｰｻｰﾁ", Command, kExempt | kBox, Action, Screen, Top, 52, "ｶﾗｰｻｰﾁ...", ColorSearchDialog,           \
    "ｶﾗｰｻｰﾁｵﾌﾟｼｮﾝ|", "右のﾎﾞﾀﾝを使ってｶﾗｰｻｰﾁｵﾌﾟｼｮﾝを設定してください。", Off, "Colour search on the screen.")   \
  X(ColorGet,     "色取得", Command, kExempt | kBox, Action, Screen, Top, 53, "指定座標のRGB値を取得", ColorGetDialog,    \
    "色取得ｵﾌﾟｼｮﾝを表示|", "右のﾎﾞﾀﾝを使って色取得ｵﾌﾟｼｮﾝを指定してください。", Off,                              \
    "Read the RGB value at a coordinate.")                                                                      \
  X(TextProcess,  "Ｔ処理", Command, kExempt | kBox, Action, Input, Top, 11, "ﾃｷｽﾄ処理...", TextDialog,                  \
    "ﾃｷｽﾄ処理ｵﾌﾟｼｮﾝ|", "右のﾎﾞﾀﾝを使ってﾃｷｽﾄ処理ｵﾌﾟｼｮﾝを設定してください。", Off, "Text processing.")          \
  X(Speech,       "ｽﾋﾟｰﾁ ", Command, kExempt | kBox, Action, Speech, Top, 54, "ｽﾋﾟｰﾁ...", SpeechDialog, "ｽﾋﾟｰﾁｵﾌﾟｼｮﾝ|",   \
    "右のﾎﾞﾀﾝを使ってｽﾋﾟｰﾁｵﾌﾟｼｮﾝを設定してください。", Off, "Speak text.")                                      \
  X(Wallpaper,    "壁　紙", Command, kExempt | kBox, Action, Display, Top, 55, "壁紙の変更...", WallpaperDialog,           \
    "壁紙ｵﾌﾟｼｮﾝ|", "右のﾎﾞﾀﾝを使って壁紙機能のｵﾌﾟｼｮﾝを設定をしてください。", Off, "Change the wallpaper.")     \
  X(Uninstall,    "Uninst", Command, kExempt | kBox, Action, Process, Top, 42, "ﾌﾟﾛｸﾞﾗﾑの追加と削除...", UninstallDialog, \
    "ﾌﾟﾛｸﾞﾗﾑの追加と削除ｵﾌﾟｼｮﾝを表示|", "右のﾎﾞﾀﾝを使ってﾌﾟﾛｸﾞﾗﾑの追加と削除ｵﾌﾟｼｮﾝを指定してください。", Off,    \
    "Add/remove programs operation.")                                                                           \
  X(Define,       "定　義", Command, kExempt | kBox, Action, NoNeed, Top, 13, "ﾕｰｻﾞｰ変数の定義...", DefineDialog,         \
    "定義ｵﾌﾟｼｮﾝ指定画面を表示|", "右のﾎﾞﾀﾝを使って定義ｵﾌﾟｼｮﾝを指定してください。", Off, "Define user variables.")  \
  X(Advanced,     "高　度", Command, kExempt | kBox, Action, Controls, Top, 14, "高度な指定...", ObjectBrowser,             \
    "ｵﾌﾞｼﾞｪｸﾄﾌﾞﾗｳｻﾞを表示|",                                                                                  \
    "右のﾎﾞﾀﾝを使うとｵﾌﾞｼﾞｪｸﾄﾌﾞﾗｳｻﾞを表示し、高度な指定を簡単に設定することができます。", Off,                 \
    "Advanced control and menu operation.")                                                                     \
  X(Function,     "関　数", Command, kExempt | kBox, Action, NoNeed, Top, 40, "関数の使用...", FunctionDialog,            \
    "関数ｵﾌﾟｼｮﾝ指定画面を表示|", "右のﾎﾞﾀﾝを使って関数ｵﾌﾟｼｮﾝを指定してください。", Off,                          \
    "Function (expression) evaluation.")                                                                        \
  X(Ini,          "Ini   ", Command, kExempt | kBox, Action, NoNeed, Top, 44, "Iniﾌｧｲﾙの操作...", IniDialog, "ｵﾌﾟｼｮﾝを表示|", \
    kGuideDetails, Off, "INI file operation.")                                                                  \
  X(Registry,     "Reg   ", Command, kExempt | kBox, Action, Registry, Top, 45, "ﾚｼﾞｽﾄﾘの操作...", RegistryDialog,          \
    "ｵﾌﾟｼｮﾝを表示|", kGuideDetails, Off, "Registry operation.")                                                  \
  X(FileNew,      "Ｆ新規", Command, kNeeds | kExempt | kBox, Action, NoNeed, FileOps, 33, "ﾌｧｲﾙの新規作成...",           \
    FileOperationDialog, kHintFiles, kGuideFiles, Off, "Create a new file.")                                     \
  X(FileRead,     "Ｆ読込", Command, kNeeds | kExempt | kBox, Action, NoNeed, FileOps, 34, "ﾌｧｲﾙの読み込み...",           \
    FileOperationDialog, kHintFiles, kGuideFiles, Off, "Read a file.")                                          \
  X(FileWrite,    "Ｆ書込", Command, kNeeds | kExempt | kBox, Action, NoNeed, FileOps, 35, "ﾌｧｲﾙの書き込み...",           \
    FileOperationDialog, kHintFiles, kGuideFiles, Off, "Write to a file.")                                      \
  X(FileLines,    "Ｆ行数", Command, kNeeds | kExempt | kBox, Action, NoNeed, FileOps, 41, "ﾌｧｲﾙの行数を取得...",         \
    FileOperationDialog, kHintFiles, kGuideFiles, Off, "Get a file's line count.")                              \
  X(FileCopy,     "Ｆｺﾋﾟｰ", Command, kNeeds | kExempt | kBox, Action, NoNeed, FileOps, 15, "ﾌｧｲﾙのｺﾋﾟｰ...",               \
    FileOperationDialog, kHintFiles, kGuideFiles, Off, "Copy a file.")                                          \
  X(FileMove,     "Ｆ移動", Command, kNeeds | kExempt | kBox, Action, NoNeed, FileOps, 16, "ﾌｧｲﾙの移動...",               \
    FileOperationDialog, kHintFiles, kGuideFiles, Off, "Move a file.")                                          \
  X(FileDelete,   "Ｆ削除", Command, kNeeds | kExempt | kBox, Action, NoNeed, FileOps, 17, "ﾌｧｲﾙの削除...",               \
    FileOperationDialog, kHintFiles, kGuideFiles, Off, "Delete a file.")                                        \
  X(FileRename,   "Ｆﾘﾈｰﾑ", Command, kNeeds | kExempt | kBox, Action, NoNeed, FileOps, 18, "ﾌｧｲﾙのﾘﾈｰﾑ...",               \
    FileOperationDialog, kHintFiles, kGuideFiles, Off, "Rename a file.")                                        \
  X(FolderNew,    "Ｆ作成", Command, kNeeds | kExempt | kBox, Action, NoNeed, FileOps, 19, "ﾌｫﾙﾀﾞの新規作成...",          \
    FileOperationDialog, kHintFiles, kGuideFiles, Off, "Create a folder.")                                      \
  X(FileList,     "Ｆ列挙", Command, kExempt | kBox, Action, NoNeed, FileOps, 43, "ﾌｧｲﾙ名の列挙...", FileListDialog,      \
    kHintFiles, kGuideFiles, Off, "Enumerate file names.")                                                      \
  X(FileCount,    "ﾌｧｲﾙ数", Command, kNeeds | kExempt | kBox, Action, NoNeed, FileOps, 37, "ﾌｧｲﾙ数の取得...",             \
    FileCountDialog, kHintFiles, kGuideFiles, Off, "Count files.")                                              \
  X(Url,          "ＵＲＬ", Command, kNeeds | kExempt | kBox, Action, Browser, Internet, 60, "URLを開く(条件判断用)...",    \
    None, "",                                                                                                   \
    "開きたいURLを下記に記入して下さい。新しいｳｨﾝﾄﾞｳで開く場合はURLの後にｶﾝﾏで区切ってnewを指定します。", Off,   \
    "Open a URL in the navigator (for the URL conditions).")                                                    \
  X(Url2,         "URL2  ", Command, kBox, Action, Browser, Internet, 61, "URLを開く(Form操作用)...", None, "",              \
    "URLを下記に記入して下さい。IEが起動していない場合は新しいｳｨﾝﾄﾞｳで開きます。", Off,                          \
    "Open a URL in the remembered browser (for web-form steps).")                                               \
  X(Form,         "FORM  ", Command, kExempt | kBox, Action, Browser, Internet, 62, "Webﾌｫｰﾑ操作...", WebFormDialog,      \
    "Webﾌｫｰﾑｵﾌﾟｼｮﾝ|", "右のﾎﾞﾀﾝを使ってWebﾌｫｰﾑｵﾌﾟｼｮﾝを設定してください。", Off, "Operate a web form.")         \
  X(Dial,         "Ｄ接続", Command, kBox, Action, Network, Internet, 58, "ﾀﾞｲﾔﾙｱｯﾌﾟ接続...", None, "",                      \
    "ﾀﾞｲﾔﾙｱｯﾌﾟ接続先名称を下記に記入してください。", Off, "Dial-up connect.")                                    \
  X(HangUp,       "Ｄ切断", Command, kBox, Action, Network, Internet, 59, "ﾀﾞｲﾔﾙｱｯﾌﾟ切断...", None, "", kNoParam, Off,     \
    "Dial-up disconnect.")                                                                                      \
  X(Jump,         "ｼﾞｬﾝﾌﾟ", Command, kExempt | kBox, Jump, NoNeed, Top, 36, "指定行へｼﾞｬﾝﾌﾟ...", JumpDialog,             \
    "ｼﾞｬﾝﾌﾟｵﾌﾟｼｮﾝ指定画面を表示|", "右のﾎﾞﾀﾝを使ってｼﾞｬﾝﾌﾟｵﾌﾟｼｮﾝを指定してください。", Off,                      \
    "Jump to a line or label.")                                                                                 \
  X(Label,        "ﾗﾍﾞﾙ  ", Command, kBox, Label, NoNeed, Top, 38, "ﾗﾍﾞﾙを指定...", None, "",                              \
    "ﾗﾍﾞﾙをこの欄に指定してください。", Off, "Label (jump target); no action.")                                  \
  X(LinkA,        "連携Ａ", Command, kExempt | kBox, Link, NoNeed, Links, 20, "連携のみ...", MacroFile, kHintProgramFile, \
    kGuideFileName, Off, "Load another macro file.")                                                            \
  X(LinkB,        "連携Ｂ", Command, kExempt | kBox, Link, NoNeed, Links, 21, "連携＆ｽﾀｰﾄ...", MacroFile,                 \
    kHintProgramFile, kGuideFileName, Off, "Load another macro file and start it.")                             \
  X(LinkC,        "連携Ｃ", Command, kExempt | kBox, Link, NoNeed, Links, 22, "連携＆ｽﾀｰﾄ＆ﾘﾀｰﾝ...", MacroFile,           \
    kHintProgramFile, kGuideFileName, Off, "Load another macro file, start it and return afterwards.")          \
  X(QuickReboot,  "ｸｲｯｸＲ", Command, kBox, Inert, NoNeed, Top, 23, "ｸｲｯｸﾘﾌﾞｰﾄ", None, "", kNoParam, Off,                \
    "Quick restart; playback does nothing for it.")                                                             \
  X(Standby,      "ｽﾀﾝﾊﾞｲ", Command, kExempt | kBox, Action, Power, Top, 24, "ｽﾀﾝﾊﾞｲ...", WakeUpDialog, kHintWakeUp,    \
    kGuideWakeUp, Off, "Standby (suspend).")                                                                    \
  X(Hibernate,    "休　止", Command, kExempt | kBox, Action, Power, Top, 25, "休止状態...", WakeUpDialog, kHintWakeUp,   \
    kGuideWakeUp, Off, "Hibernate.")                                                                            \
  X(Reboot,       "再起動", Command, kBox, Action, Power, Top, 26, "Windowsの再起動", None, "", kNoParam, Off,           \
    "Restart the computer.")                                                                                    \
  X(Shutdown,     "終　了", Command, kBox, Action, Power, Top, 27, "Windowsの終了", None, "", kNoParam, Off,             \
    "Shut the computer down.")                                                                                  \
  X(ForceLogoff,  "強　制", Command, kBox, Action, Power, Top, 28, "Windowsの強制終了", None, "", kNoParam, Off,         \
    "Force the session to end.")                                                                                \
  X(ReadData,     "読込み", Command, kExempt | kBox, Action, Input, Top, 29, "ﾃﾞｰﾀの読込み＆ﾍﾟｰｽﾄ...", TextFile,         \
    kHintProgramFile, kGuideFileName, Off, "Read a data file line and paste it.")                               \
  X(Excel,        "Excel ", Command, kExempt | kBox, Action, Workbook, Top, 56, "Excelの操作", ExcelDialog,                 \
    "Excelｵﾌﾟｼｮﾝ指定画面を表示|", "右のﾎﾞﾀﾝを使ってExcelｵﾌﾟｼｮﾝを指定してください。", Off, "Workbook operation.")  \
  X(Random,       "乱　数", Command, kExempt | kBox, Action, NoNeed, Top, 57, "乱数の発生...", RandomDialog,              \
    "乱数ｵﾌﾟｼｮﾝ指定画面を表示|", "右のﾎﾞﾀﾝを使って数値の範囲や用途を指定してください。", Off, "Random number.")   \
  X(Serial,       "連　番", Command, kExempt | kRepeat, Action, NoNeed, Top, 30, "連番の挿入...", NumberingDialog, "",     \
    kGuideSerial, Off, "Insert a serial number.")                                                               \
  X(Csv,          "CSV   ", Command, kExempt | kRepeat, RepeatData, Input, Top, 31, "CSVﾌｧｲﾙの読込み...", TextFile,      \
    kHintProgramFile, kGuideFileName, Off, "Read a CSV file row and paste fields.")                             \
  X(Column,       "Column", Command, kExempt | kRepeat, RepeatData, Input, Top, 32, "Columnﾃﾞｰﾀのﾍﾟｰｽﾄ...", None, "",    \
    "ﾍﾟｰｽﾄしたいColumn番号を下記に記入してください。", Off, "Paste a column of the current CSV row.")             \
  X(Variable,     "変　数", Command, 0, Action, NoNeed, NoMenu, -1, "", NumberingDialog, "", kGuideSerial, Off,              \
    "Second tag for serial numbers; played exactly like the serial-number tag.")                                \
  X(Remote,       "ﾘﾓｰﾄ  ", Command, 0, Inert, NoNeed, Hidden, 12, "ﾘﾓｰﾄ接続...", RemoteDialog,                          \
    "ﾘﾓｰﾄｵﾌﾟｼｮﾝ指定画面を表示|", "右のﾎﾞﾀﾝを使ってﾘﾓｰﾄｵﾌﾟｼｮﾝを指定してください。", Off,                          \
    "Remote options; playback performs no action for it.")                                                      \
  X(Reserved,     "複合化", Command, 0, Inert, NoNeed, NoMenu, -1, "", None, "", "", Off,                                  \
    "Reserved; playback performs no action and does not type Param.")
// clang-format on
