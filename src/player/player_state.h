// The player's state: where each list stands, the parsed current step and
// the flags that steer a tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/step_record.h"

namespace kx::player {

enum class Phase { None, Begin, Repeat, End };

// The parsed fields of the step that the next tick performs.
struct CurrentStep {
  int wait = 0;
  int x = 0;
  int y = 0;
  std::string tag;
  std::string param;  // expanded
  char repeatKeys = ',';
  int stepX = 0;
  int stepY = 0;
  int condOn = 0;
  char condCode = '0';
  std::string condParam;  // expanded
  int condMaxWait = 0;
  int commentedOut = 0;
  int measureOn = 0;
  std::string measurePoint;
  // False when Wait, X or Y of the line was not a number: the step is
  // reported and not run.
  bool numbersValid = true;
  std::string badField;
};

struct PlayerState {
  Phase phase = Phase::None;
  bool stepRun = false;
  int beginIndex = 0;
  int repeatIndex = 0;
  int endIndex = 0;
  // Steps counted across repetitions: a count up to INT_MAX times a list
  // of many lines passes the int range.
  int64_t repeatDone = 0;
  int repetition = 0;
  int64_t done = 0;
  int elapsed = 0;
  int jitter = 0;
  CurrentStep cur;
  bool skip = false;
  int titlePhase = 0;
  int titleLine = 0;
  // Paused flags per step timer: Begin, Repeat, End, step run.
  bool paused[4] = {false, false, false, false};
  // Indexes stored by pause and restored by resume.
  int savedBeginIndex = 0, savedRepeatIndex = 0, savedEndIndex = 0;
  int64_t savedRepeatDone = 0;
  bool resumeFast = false;
  bool dialogOpen = false;
  bool inLink = false;
  std::vector<std::string> linkStack;
  bool jumpedFlag = false;
  int64_t progress = 0;
  int64_t progressMax = 0;
};

}  // namespace kx::player
