// Expressions of the function step, and the date-time texts and format
// patterns it shares with the date-time step. Input: expression \0 pattern.
#include "commands/data/calc.h"
#include "fuzz_util.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 4096 bytes are dropped.
  if (size > 4096) return 0;
  const std::vector<std::string> p = fuzz::Parts(fuzz::Bytes(data, size), 2);
  // A fixed wall time feeds the evaluator's clock, so the same input always evaluates the same
  // way.
  const platform::WallTime now{2026, 12, 13, 2, 30, 15, 250, 0};
  data::ExpressionEvaluator eval([now] { return now; });

  std::string text;
  data::CalcType type;
  (void)eval.EvaluateToText(p[0], text, &type);
  // The typed evaluations run only when TypeOf accepts the expression, and each of them runs
  // whatever type it reports.
  if (eval.TypeOf(p[0], type)) {
    int32_t i;
    long double f;
    bool b;
    std::string s;
    double d;
    (void)eval.EvalInteger(p[0], i);
    (void)eval.EvalFloat(p[0], f);
    (void)eval.EvalBoolean(p[0], b);
    (void)eval.EvalString(p[0], s);
    (void)eval.EvalDateTime(p[0], d);
  }

  // The expression is also read as each of the three date-time text kinds; only a serial that was
  // read is written back and formatted with the pattern.
  for (data::DateTimeText kind : {data::DateTimeText::Date, data::DateTimeText::Time, data::DateTimeText::DateTime}) {
    double serial = 0;
    if (data::StrToDateTime(p[0], kind, now, serial)) {
      (void)data::DateTimeToStr(serial);
      (void)data::FormatDateTime(p[1], serial);
    }
  }
  double serial = 0;
  if (data::EncodeDateTime(now, serial)) (void)data::FormatDateTime(p[1], serial);
  (void)data::FormatDateTime(p[1], -700000.5);
  return 0;
}
