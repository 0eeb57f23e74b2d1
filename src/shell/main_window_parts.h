// Helpers the rooms of the main window share: text conversion at the Qt
// boundary, the program's drawn pictures, fixed captions and the shortcut
// texts. Only the main window's own files include this.
#pragma once

#include <QColor>
#include <QIcon>
#include <QKeySequence>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <filesystem>
#include <string>

#include "document/commands.h"
#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {
namespace fs = std::filesystem;

inline fs::path PathOf(const QString& s) {
  return fs::path(s.toStdString());
}
inline QString QPath(const fs::path& p) {
  return QString::fromStdString(p.string());
}

// Warnings end with a line break.
inline std::string Warn(std::string text) {
  return text + "\r\n";
}

// The program's pictures, drawn: a round badge, green while playing and grey
// while paused; the tray's progress pictures fill it by thirds.
inline QIcon Badge(const QColor& color, int thirds) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(Qt::white);
  p.drawEllipse(2, 2, 28, 28);
  if (thirds > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPie(QRect(2, 2, 28, 28), 90 * 16, -thirds * 120 * 16);
  }
  p.setPen(QPen(thirds == 3 ? Qt::white : Qt::black));
  QFont f = p.font();
  f.setPixelSize(18);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "K");
  return QIcon(pm);
}

inline const char* const kTabCaptions[3] = {"1.最初の処理", "2.繰り返し処理", "3.最後の処理"};

// The record items of the menu shortcut table; the other items of the
// table insert command steps and come from the command table.
inline const char* const kRecordItems[document::kRecordShortcutItems] = {"自動/ﾏｳｽ・ｷｰﾎﾞｰﾄﾞ...", "手動/ﾏｳｽ...",
                                                                         "手動/ｷｰﾎﾞｰﾄﾞ..."};
inline constexpr int kFirstInsertItem = document::kRecordShortcutItems;

// One key combination in the standard text ("Ctrl+Shift+F5"); an empty
// sequence for anything else.
inline QKeySequence ShortcutFromText(const QString& text) {
  QKeySequence seq = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
  if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown) return {};
  // Unknown words do not survive the way back to text.
  if (seq.toString(QKeySequence::PortableText).compare(text.trimmed(), Qt::CaseInsensitive) != 0) return {};
  return seq;
}

// The captions of the special-function menu's submenus.
inline const char* SubmenuCaption(document::MenuGroup g) {
  switch (g) {
    case document::MenuGroup::FileOps:
      return "ﾌｧｲﾙ操作...";
    case document::MenuGroup::Internet:
      return "ｲﾝﾀｰﾈｯﾄ...";
    case document::MenuGroup::Links:
      return "連携...";
    default:
      return nullptr;
  }
}

}  // namespace kx::shell
