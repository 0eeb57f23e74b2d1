#include "player/variables.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "document/commands.h"
#include "document/conditions.h"
#include "io/file_match.h"
#include "io/files.h"
#include "player/player.h"
#include "text/case.h"
#include "text/cp932.h"
#include "text/lines.h"

namespace kx::player {
namespace {

size_t CharLen(std::string_view s, size_t i) {
  return (text::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// Upper-cases the single-byte letters a-z; double-byte characters are copied
// whole, so the lead-byte structure stays the same.

bool Contains(std::string_view text, std::string_view needle) {
  return !needle.empty() && text::Find(text, needle) != std::string_view::npos;
}

// A name with at least four "$", or at least two "$" and two "!", is resolved
// once before use (an indirect name).
bool IndirectForm(std::string_view s) {
  auto dollars = std::count(s.begin(), s.end(), '$');
  auto bangs = std::count(s.begin(), s.end(), '!');
  return dollars >= 4 || (dollars >= 2 && bangs >= 2);
}

const std::string& Null() {
  static const std::string k = "!NULL!";
  return k;
}

}  // namespace

std::vector<std::string> TDiv(std::string_view text, char delim) {
  return text::Split(text, delim);
}

bool ReplaceAllNoCase(std::string& text, std::string_view token, std::string_view replacement) {
  if (token.empty() || text.size() < token.size()) return false;
  const std::string ft = text::UpperCaseAscii(text);
  const std::string fk = text::UpperCaseAscii(token);
  std::string out;
  bool any = false;
  size_t i = 0;
  while (i < ft.size()) {
    if (ft.compare(i, fk.size(), fk) == 0) {
      if (out.size() + replacement.size() > kMaxExpandedBytes) throw TextTooLong();
      out.append(replacement);
      i += fk.size();
      any = true;
    } else {
      size_t n = CharLen(ft, i);
      out.append(text, i, n);
      i += n;
    }
  }
  if (any) text = std::move(out);
  return any;
}

bool ContainsNoCase(std::string_view text, std::string_view token) {
  if (token.empty()) return false;
  return text::Find(text::UpperCaseAscii(text), text::UpperCaseAscii(token)) != std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Variables

bool Variables::SetVariable(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (auto& e : list_) {
    if (e.name != name) continue;
    if (value == Null()) {
      e.name.clear();
      e.value.clear();
    } else {
      e.value = value;
    }
    if (onSet) onSet(name, value);
    return true;
  }
  if (value != Null()) {
    list_.push_back({name, value});
    if (onSet) onSet(name, value);
  }
  return false;
}

bool Variables::ReplaceCommaAndClip(std::string& text) const {
  bool changed = ReplaceAllNoCase(text, "!COMMA!", ",");
  if (ContainsNoCase(text, "!CLIP!")) {
    std::string clip;
    if (clipboard_ && clipboard_->GetText(clip)) changed = ReplaceAllNoCase(text, "!CLIP!", clip) || changed;
  }
  return changed;
}

std::string Variables::ResolveOnce(const std::string& text) const {
  std::string out = text;
  for (const auto& e : list_) {
    if (Contains(out, e.name)) {
      ReplaceAllNoCase(out, e.name, e.value);
      break;
    }
  }
  return out;
}

bool Variables::IsDefined(const std::string& name) const {
  if (name.empty()) return false;
  std::string n = name;
  if (IndirectForm(n) && !ReplaceCommaAndClip(n)) n = ResolveOnce(n);
  if (n.empty()) return false;  // undefined entries carry an empty name
  return std::any_of(list_.begin(), list_.end(), [&](const UserVariable& e) { return e.name == n; });
}

std::string Variables::ExpandVariables(const std::string& text) const {
  std::string t = text;
  ReplaceCommaAndClip(t);
  for (int round = 0; round < 2; ++round) {
    bool any = false;
    for (const auto& e : list_) {
      if (Contains(t, e.name)) {
        ReplaceAllNoCase(t, e.name, e.value);
        any = true;
      }
    }
    if (!any) break;
  }
  return t;
}

std::string Variables::ExpandDestination(const std::string& field) const {
  if (!IndirectForm(field)) return field;
  std::string f = field;
  if (!ReplaceCommaAndClip(f)) f = ResolveOnce(f);
  return f;
}

std::vector<std::string> Variables::SplitAndExpand(const std::string& text, char delim, int n) const {
  std::vector<std::string> fields = TDiv(text, delim);
  if (n == -2) return fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (n >= 0 && static_cast<size_t>(n) == i)
      fields[i] = ExpandDestination(fields[i]);
    else
      fields[i] = ExpandVariables(fields[i]);
  }
  return fields;
}

void Variables::ApplyDefinition(const std::string& first, const std::string& second) {
  if (first == "!CLIP!") {
    if (clipboard_) clipboard_->SetText(second);
    return;
  }
  SetVariable(first, second);
}

void Variables::DefineStep(const std::string& param) {
  std::vector<std::string> parts = TDiv(param, ',');
  if (parts.size() != 2) return;
  if (parts[0] != "f") {
    ApplyDefinition(parts[0], parts[1]);
    return;
  }
  DefineFromFile(parts[1]);
}

void Variables::DefineFromFile(const std::string& path) {
  // A file of "name,value" lines; a missing file is ignored.
  std::string bytes;
  if (io::ReadAll(io::NativeStepPath(path), bytes) != io::ReadResult::Read) return;
  for (std::string_view line : text::SplitLines(bytes)) {
    std::vector<std::string> p = TDiv(std::string(line), ',');
    if (p.size() == 2) ApplyDefinition(p[0], p[1]);
  }
}

void DefineEnvironmentVariables(Variables& vars, platform::System& system) {
  for (const std::string& entry : system.Environment()) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    vars.SetVariable("%" + entry.substr(0, eq) + "%", entry.substr(eq + 1));
  }
}

// ---------------------------------------------------------------------------
// Parse-time expansion

bool ExemptTag(std::string_view tag6) {
  return document::IsExemptTag(tag6);
}

bool ExemptCode(char code) {
  return document::IsExemptCode(code);
}

std::string TextExpander::Folder(platform::SpecialFolder f) {
  return system_ ? system_->SpecialFolderPath(f) : std::string();
}

std::string TextExpander::ExpandStep(const std::string& text, ExpandMode mode, std::string_view tag, char code) {
  static const char* const kTriggers[] = {"!CLIP!",
                                          "!DESKTOP!",
                                          "!SELF!",
                                          "!CR!",
                                          "$",
                                          "!TEMP!",
                                          "!COMMA!",
                                          "!MY_NAME!",
                                          "!MY_PATH!",
                                          "!COMPUTER_NAME!",
                                          "!USER_NAME!",
                                          "!DOMAIN_NAME!",
                                          "!MY_DOCUMENTS!",
                                          "!APPDATA!",
                                          "!PUBDOC!",
                                          "%"};
  // Every trigger holds "!", "$" or "%", bytes that are never the second
  // byte of a double-byte character: most steps hold none and need no
  // search.
  if (text.find_first_of("!$%") == std::string::npos) return text;
  if (std::none_of(std::begin(kTriggers), std::end(kTriggers), [&](const char* t) { return ContainsNoCase(text, t); }))
    return text;

  std::string t = text;
  using SF = platform::SpecialFolder;
  auto token = [&](const char* name, auto lookup) {
    if (ContainsNoCase(t, name)) ReplaceAllNoCase(t, name, lookup());
  };
  token("!DESKTOP!", [&] { return Folder(SF::Desktop); });
  token("!PUBDOC!", [&] { return Folder(SF::PublicDocuments); });
  token("!APPDATA!", [&] { return Folder(SF::AppData); });
  token("!TEMP!", [&] { return Folder(SF::Temp); });
  token("!MY_NAME!", [&] { return doc_.fileName.empty() ? KS("無題") : text::ToCp932(doc_.fileName.stem().string()); });
  token("!MY_PATH!", [&] {
    if (doc_.fileName.empty()) return std::string();
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(doc_.fileName, ec);
    std::string folder = (ec ? doc_.fileName : full).parent_path().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return text::ToCp932(folder);
  });
  token("!COMPUTER_NAME!", [&] { return system_ ? system_->ComputerName() : std::string(); });
  token("!USER_NAME!", [&] { return system_ ? system_->UserName() : std::string(); });
  token("!DOMAIN_NAME!", [&] { return system_ ? system_->DomainName() : std::string(); });
  token("!MY_DOCUMENTS!", [&] { return Folder(SF::Documents); });
  token("!SELF!", [&] { return system_ ? system_->ProgramFolder() : std::string(); });
  ReplaceAllNoCase(t, "!CR!", "\r\n");

  const bool exempt = mode == ExpandMode::Parameter ? ExemptTag(tag) : ExemptCode(code);
  if (!exempt) t = vars_.ExpandVariables(t);
  return t;
}

void RegisterVariableCommands(Player& player, Variables& vars) {
  player.Bind(document::CommandId::Define, [&vars](StepContext& ctx) { vars.DefineStep(ctx.step.param); });
}

}  // namespace kx::player
