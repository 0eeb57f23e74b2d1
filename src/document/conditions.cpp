#include "document/conditions.h"

#include "text/cp932.h"

namespace kx::document {
namespace {

constexpr const char* kDisabledBox = nullptr;
constexpr unsigned kExempt = 1, kRepeat = 2, kHidden = 4;

constexpr std::string_view View(const char* s) {
  return s ? std::string_view(s) : std::string_view();
}
constexpr bool IsDisabled(const char* s) {
  return s == nullptr;
}

std::array<ConditionInfo, kConditionCount> BuildTable() {
  using enum CondKind;
  using enum CondAssistant;
  return {{
#define KX_CONDITION_ROW(code_, text_, kind_, label_, assistant_, maxWait_, flags_) \
  ConditionInfo{code_,                                                              \
                text_,                                                              \
                text::ToCp932(text_),                                               \
                kind_,                                                              \
                View(label_),                                                       \
                IsDisabled(label_),                                                 \
                assistant_,                                                         \
                maxWait_,                                                           \
                ((flags_)&kExempt) != 0,                                            \
                ((flags_)&kRepeat) != 0,                                            \
                ((flags_)&kHidden) == 0},
      KX_CONDITIONS(KX_CONDITION_ROW)
#undef KX_CONDITION_ROW
  }};
}

}  // namespace

const std::array<ConditionInfo, kConditionCount>& AllConditions() {
  static const std::array<ConditionInfo, kConditionCount> table = BuildTable();
  return table;
}

const ConditionInfo* FindCondition(char code) {
  for (const ConditionInfo& c : AllConditions())
    if (c.code == code) return &c;
  return nullptr;
}

std::string ConditionTextOf(char code) {
  const ConditionInfo* c = FindCondition(code);
  return c ? c->text : std::string("0");
}

char ConditionCodeOfText(std::string_view cp932) {
  for (const ConditionInfo& c : AllConditions())
    if (c.text == cp932) return c.code;
  return '0';
}

bool IsExemptCode(char code) {
  const ConditionInfo* c = FindCondition(code);
  return c != nullptr && c->exempt;
}

}  // namespace kx::document
