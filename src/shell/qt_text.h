// Text between the CP932 that macros keep and the GUI's QString, and UTF-8
// literals of the GUI's captions.
#pragma once

#include <QString>
#include <string>

#include "text/cp932.h"

namespace kx::shell {

inline QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}
inline QString FromCp(const std::string& cp932) {
  return QString::fromStdString(text::ToUtf8(cp932));
}
inline std::string ToCp(const QString& s) {
  return text::ToCp932(s.toStdString());
}

}  // namespace kx::shell
