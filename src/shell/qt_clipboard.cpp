/*
 * Moves text between the Qt desktop clipboard and CP932 strings, converting through UTF-8 in both
 * directions with the text module's converters.
 */
#include "shell/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "text/cp932.h"

namespace kx::shell {

bool QtClipboard::GetText(std::string& cp932) {
  QClipboard* cb = QGuiApplication::clipboard();
  const QMimeData* mime = cb ? cb->mimeData() : nullptr;
  // With no clipboard, no MIME data or no text, `cp932` is left untouched and the result is false.
  if (!mime || !mime->hasText()) return false;
  cp932 = text::ToCp932(mime->text().toStdString());
  return true;
}

void QtClipboard::SetText(const std::string& cp932) {
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(QString::fromStdString(text::ToUtf8(cp932)));
}

}  // namespace kx::shell
