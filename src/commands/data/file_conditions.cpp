/*
 * Decides the file conditions for the condition poller. Codes 7, 8, M and N resolve at once
 * through ResolveExecute or ResolveSkip. Code L compares the file's stamp with the one kept from
 * earlier calls. Code 9 enables a one-second timer whose callback, CheckCreated, ends the wait
 * once a matching file exists. The constructor creates that timer once, and every wait shares it;
 * EndWait and OnStart reset the shared state.
 */
#include "commands/data/file_conditions.h"

#include "io/file_match.h"
#include "text/cp932.h"

namespace kx::data {

FileConditions::FileConditions(player::Conditions& poller, platform::Clock& clock) : poller_(poller) {
  createdTimer_ = clock.CreateTimer([this] { CheckCreated(); });
}

void FileConditions::CheckCreated() {
  // A tick that comes after the condition was decided, or after the player stopped, only switches
  // the timer off, so it cannot resume the player.
  if (poller_.CondDone() || !poller_.PlayerRef().Playing()) {
    createdTimer_->SetEnabled(false);
    return;
  }
  // With no matching file yet, the timer stays on and checks again at its next tick.
  if (!io::FileExistsWild(poller_.Step().condParam)) return;
  poller_.EndMeasurementSuccess();
  poller_.SetErrorCode("NO_ERROR");
  createdTimer_->SetEnabled(false);
  poller_.ResolveExecute();
}

void FileConditions::Evaluate(player::Conditions& poller, char code, const std::string& param) {
  auto decide = [&poller](bool execute) {
    if (execute)
      poller.ResolveExecute();
    else
      poller.ResolveSkip();
  };
  switch (code) {
    case '7':
      decide(io::FileExistsWild(param));
      return;
    case '8':
      decide(!io::FileExistsWild(param));
      return;
    case '9':
      if (!createdTimer_->Enabled()) {
        createdTimer_->SetInterval(1000);
        createdTimer_->SetEnabled(true);
      }
      return;
    case 'L': {
      const int64_t t = io::FileStamp(param);
      // The first call stores the stamp and keeps waiting, and equal stamps keep waiting. For
      // example, stamps 100, 100, 105 wait, wait, then succeed. A stamp of -1 also succeeds, and
      // the kept stamp is cleared for the next wait.
      if ((t == stampSeen_ || stampSeen_ == 0) && t != -1) {
        stampSeen_ = t;
        return;
      }
      stampSeen_ = 0;
      poller.ResolveSuccess();
      return;
    }
    case 'M':
    case 'N': {
      std::string file, sizeText;
      poller.SplitModeText(param, file, sizeText);
      if (text::FindChar(param, ',') == std::string::npos) {
        // The expanded text carries both parts.
        const std::string expanded = sizeText;
        const size_t comma = text::FindChar(expanded, ',');
        if (comma == std::string::npos) {
          poller.ResolveSkip();
          return;
        }
        file = expanded.substr(0, comma);
        sizeText = expanded.substr(comma + 1);
      }
      long long limit;
      const std::optional<uintmax_t> size = io::FileSizeWild(file);
      if (!size || !text::ParseInt(sizeText, limit)) {
        poller.ResolveSkip();
        return;
      }
      const long long s = static_cast<long long>(*size);
      // Sizes compare as signed 64-bit numbers. A size of 2048 with limit 1000 executes for M and
      // skips for N; a size equal to the limit skips both.
      decide(code == 'M' ? s > limit : s < limit);
      return;
    }
    default:
      return;
  }
}

}  // namespace kx::data
