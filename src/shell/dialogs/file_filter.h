// File chooser filters: each entry shows its caption as the program words
// it ("すべてのﾌｧｲﾙ(*.*)") and matches the patterns given beside it, written
// for this file system ("*" for every file, both letter cases of an
// extension).
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>

namespace kx::shell {

inline QString FileFilter(std::initializer_list<std::pair<const char*, const char*>> entries) {
  QStringList parts;
  for (const auto& [caption, patterns] : entries)
    parts << QString::fromUtf8(caption) + " (" + QString::fromUtf8(patterns) + ")";
  return parts.join(";;");
}

inline constexpr std::pair<const char*, const char*> kAllFiles{"すべてのﾌｧｲﾙ(*.*)", "*"};

}  // namespace kx::shell
