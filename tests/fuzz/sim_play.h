// Plays a macro with kestrix-play on the simulated desktop, in a folder of
// the fuzz sandbox that is emptied before every run, with a cap on the
// virtual time.
#pragma once

#include <unistd.h>

#include <sstream>
#include <string>

#include "apps/play_runner.h"
#include "document/macro_file.h"
#include "fuzz_util.h"
#include "text/cp932.h"

namespace kx::fuzz {

// Tags whose steps reach the real machine even on the simulated desktop
// (files, folders, workbooks, pictures, the network, other macro files):
// a macro of the fuzzer must not run them.
inline bool ReachesRealMachine(const std::string& tag) {
  static const char* const kTags[] = {"Ini   ", "Ｆ新規", "Ｆ書込", "Ｆｺﾋﾟｰ", "Ｆ移動", "Ｆ削除", "Ｆﾘﾈｰﾑ",
                                      "Ｆ作成", "Ｆ列挙", "Excel ", "ｷｬﾌﾟﾁｬ", "ＵＲＬ", "FORM  ", "Ｄ接続",
                                      "Ｄ切断", "Uninst", "連携Ａ", "連携Ｂ", "連携Ｃ"};
  for (const char* t : kTags)
    if (tag == text::ToCp932(t)) return true;
  return false;
}

// Plays `content` on a desktop set by `scenarioJson` for at most
// `maxTimeMs` virtual milliseconds; returns kestrix-play's exit code.
inline int PlayOnSimulatedDesktop(const document::MacroContent& content, const std::string& scenarioJson,
                                  long long maxTimeMs) {
  const std::filesystem::path dir = Sandbox() / "play";
  std::error_code ec;
  std::filesystem::current_path(Sandbox(), ec);
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir / "log");
  std::filesystem::current_path(dir, ec);
  const std::filesystem::path macro = dir / "fuzz.ksx";
  const std::filesystem::path scenario = dir / "scenario.json";
  if (!document::SaveMacroFile(macro, content, false)) return -1;
  WriteFile(scenario, scenarioJson);
  std::ostringstream out, err;
  return apps::RunPlay({"--simulate", scenario.string(), "--log-dir", (dir / "log").string(), "--max-time",
                        std::to_string(maxTimeMs), "--seed", "1", macro.string()},
                       out, err);
}

}  // namespace kx::fuzz
