// The condition table: every condition code a step may carry, declared once,
// in the order of the step editor's condition box ("A" is offered for
// Repeat-list steps only; "#" is never offered but loads and stores).
//
// KX_CONDITION(code, text, kind, label, assistant, max wait, flags)
//
//   kind       Wait (until it becomes true), ExecuteIf, SkipIf
//   label      the label of the editor's parameter box; kDisabledBox: the
//              box is not used
//   assistant  what the editor's "..." button opens
//   max wait   whether the editor's maximum-wait box is on
//   flags      kExempt   the parameter is not run through the variable pass
//                        when the step is parsed (the evaluator expands it)
//              kRepeat   offered for Repeat-list steps only
//              kHidden   never offered
//
// An evaluator for each code is registered with the condition poller by
// the subsystem that owns it (windows, files, vision, ...).

// clang-format off
#define KX_CONDITIONS(X)                                                                                  \
  X('0', "次のｳｨﾝﾄﾞｳが表示されるまで待機", Wait, "ﾀｲﾄﾙ名：", WindowList, true, kExempt)                    \
  X('1', "次のｳｨﾝﾄﾞｳが終了されるまで待機", Wait, "ﾀｲﾄﾙ名：", WindowList, true, kExempt)                    \
  X('2', "次のｳｨﾝﾄﾞｳが表示されていればｽｷｯﾌﾟ", SkipIf, "ﾀｲﾄﾙ名：", WindowList, false, kExempt)             \
  X('3', "次のｳｨﾝﾄﾞｳが終了されていればｽｷｯﾌﾟ", SkipIf, "ﾀｲﾄﾙ名：", WindowList, false, kExempt)             \
  X('!', "次の画像が認識されるまで待機", Wait, "ｵﾌﾟｼｮﾝ：", ImageDialog, true, kExempt)                      \
  X('Y', "任意のﾎﾞﾀﾝ名が表示されるまで待機", Wait, "ﾎﾞﾀﾝ名：", ButtonList, true, 0)                         \
  X('Z', "任意のﾎﾞﾀﾝ名が表示されていなければ実行", SkipIf, "ﾎﾞﾀﾝ名：", ButtonList, false, 0)               \
  X('5', "次の文字列がｸﾘｯﾌﾟﾎﾞｰﾄﾞにあれば実行", ExecuteIf, "文字列：", None, false, 0)                       \
  X('6', "次の文字列がｸﾘｯﾌﾟﾎﾞｰﾄﾞになければ実行", ExecuteIf, "文字列：", None, false, 0)                     \
  X('O', "次の文字列がｸﾘｯﾌﾟﾎﾞｰﾄﾞと一致すれば実行", ExecuteIf, "文字列：", None, false, 0)                   \
  X('P', "次の文字列がｸﾘｯﾌﾟﾎﾞｰﾄﾞと一致しなければ実行", ExecuteIf, "文字列：", None, false, 0)               \
  X('V', "次の文字列をｸﾘｯﾌﾟﾎﾞｰﾄﾞに取得するまで待機", Wait, "文字列：", None, true, 0)                       \
  X('Q', "次の2つの文字列が一致したら実行", ExecuteIf, "文字1,文字2：", None, false, kExempt)               \
  X('R', "次の2つの文字列が一致しなかったら実行", ExecuteIf, "文字1,文字2：", None, false, kExempt)         \
  X('W', "次の変数が定義してあれば実行", ExecuteIf, "$変数名$：", None, false, kExempt)                     \
  X('X', "次の変数が定義してなければ実行", ExecuteIf, "$変数名$：", None, false, kExempt)                   \
  X('7', "次の指定ﾌｧｲﾙが存在していれば実行", ExecuteIf, "ﾌｧｲﾙ名：", FileDialog, false, 0)                  \
  X('8', "次の指定ﾌｧｲﾙが存在していなければ実行", ExecuteIf, "ﾌｧｲﾙ名：", FileDialog, false, 0)              \
  X('9', "次の指定ﾌｧｲﾙが生成されるまで待機", Wait, "ﾌｧｲﾙ名：", FileDialog, true, 0)                        \
  X('L', "次の指定ﾌｧｲﾙが更新されるまで待機", Wait, "ﾌｧｲﾙ名：", FileDialog, true, 0)                        \
  X('M', "次のﾌｧｲﾙが指定サイズより大きければ実行", ExecuteIf, "名/ｻｲｽﾞ", FileSizeDialog, false, kExempt)   \
  X('N', "次のﾌｧｲﾙが指定サイズより小さければ実行", ExecuteIf, "名/ｻｲｽﾞ", FileSizeDialog, false, kExempt)   \
  X('B', "次の日時になるまで待機", Wait, "日時：", DateTimeDialog, true, kExempt)                           \
  X('C', "次の日時であれば実行", ExecuteIf, "日時：", DateTimeDialog, false, kExempt)                       \
  X('D', "次のﾛｸﾞｲﾝ名であれば実行", ExecuteIf, "ﾛｸﾞｲﾝ名：", None, false, 0)                                \
  X('E', "次の色が指定座標の色と同じなら実行", ExecuteIf, "指定色：", ColorPicker, false, kExempt)          \
  X('F', "次の色が指定座標の色と違えば実行", ExecuteIf, "指定色：", ColorPicker, false, kExempt)            \
  X('G', "次の色が指定座標の色と一致するまで待機", Wait, "指定色：", ColorPicker, true, kExempt)            \
  X('H', "次の色が指定座標の色でなくなるまで待機", Wait, "指定色：", ColorPicker, true, kExempt)            \
  X('S', "次のURLが表示されるまで待機", Wait, "URL：", None, true, kExempt)                                 \
  X('T', "次のURLが表示されていれば実行", ExecuteIf, "URL：", None, false, kExempt)                         \
  X('U', "次のURLが表示されていなければ実行", ExecuteIf, "URL：", None, false, kExempt)                     \
  X('I', "ﾀﾞｲﾔﾙｱｯﾌﾟ接続まで待機", Wait, kDisabledBox, None, true, 0)                                       \
  X('J', "ﾀﾞｲﾔﾙｱｯﾌﾟ接続中なら実行", ExecuteIf, kDisabledBox, None, false, 0)                               \
  X('K', "ﾀﾞｲﾔﾙｱｯﾌﾟ接続中でなければ実行", ExecuteIf, kDisabledBox, None, false, 0)                         \
  X('4', "次のCPU負荷率を下回るまで待機", Wait, "負荷率：", None, true, 0)                                  \
  X('A', "繰り返し数が次の回目であれば実行", ExecuteIf, "回目：", None, false, kRepeat)                     \
  X('#', "次の画像が認識されなくなるまで待機", Wait, "ｵﾌﾟｼｮﾝ：", ImageDialog, true, kExempt | kHidden)
// clang-format on
