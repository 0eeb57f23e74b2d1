#include "platform/linux/navigator_companion.h"

#include <unistd.h>

#include <cctype>
#include <system_error>
#include <utility>

#include "platform/linux/folders.h"
#include "text/cp932.h"

namespace kx::platform::linux_os {

NavigatorCompanion::NavigatorCompanion(platform::Process& process) : NavigatorCompanion(process, ProgramFolder()) {}

NavigatorCompanion::NavigatorCompanion(platform::Process& process, std::filesystem::path folder)
    : process_(process), path_(std::move(folder) / kNavigatorProgram) {}

bool NavigatorCompanion::NavigatorPresent() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(path_, ec) && ::access(path_.c_str(), X_OK) == 0;
}

namespace {

// Whether `c` may be the second byte of a double-byte CP932 character (the
// rule text::ToUtf8 reads by).
bool IsTrailByte(unsigned char c) {
  return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// A text in double quotes, its quotes, backslashes, "$" and "`" escaped, so
// the command line splits back into exactly this text: a quote in a URL
// cannot end the word and pass the rest as options of the navigator.
// The text is CP932: a double-byte character's second byte may be "\\" or
// "`" and is left as it is. A lead byte without a second byte is written as
// the "?" it reads as: kept, it would take the "\\" of an escape after it as
// its second byte and leave the escaped quote bare.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (text::IsLeadByte(static_cast<unsigned char>(c))) {
      if (i + 1 < s.size() && IsTrailByte(static_cast<unsigned char>(s[i + 1]))) {
        out += c;
        out += s[++i];
      } else {
        out += '?';
      }
      continue;
    }
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The option stands bare when it is one plain word ("0", "new").
bool PlainWord(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

}  // namespace

std::string NavigatorCompanion::CommandLine(const std::string& url, const std::string& optionField) const {
  // Blanks around the option (a step written "url, new") are no part of it,
  // as they are none of a word on a command line.
  const std::string option = text::Trim(optionField);
  return Quoted(text::ToCp932(path_.string())) + " " + Quoted(url) + " " +
         (PlainWord(option) ? option : Quoted(option));
}

bool NavigatorCompanion::StartNavigator(const std::string& url, const std::string& option) {
  if (!NavigatorPresent()) return false;
  return process_.StartCommandLine(CommandLine(url, option), platform::kSwShowNormal).ok;
}

}  // namespace kx::platform::linux_os
