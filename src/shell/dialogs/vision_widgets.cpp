#include "shell/dialogs/vision_widgets.h"

#include <QMouseEvent>

#include "platform/system.h"
#include "player/variables.h"
#include "text/cp932.h"

namespace kx::shell {

void JumpControls::Build(QWidget* parent) {
  list = new QComboBox(parent);
  for (const char* l : kJumpLists) list->addItem(QString::fromUtf8(l));
  line = new QSpinBox(parent);
  line->setRange(1, 9999);
  label = new QLineEdit(parent);
  labelCaption = new QLabel(QString::fromUtf8("ﾗﾍﾞﾙ名："), parent);
}

void JumpControls::Update(bool active) {
  list->setVisible(active);
  line->setVisible(active && !IsLabel());
  label->setVisible(active && IsLabel());
  labelCaption->setVisible(active && IsLabel());
}

std::string JumpControls::Target() const {
  return IsLabel() ? text::ToCp932(label->text().toStdString()) : std::to_string(line->value());
}

void ClickablePicture::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (onClick) onClick(p.x(), p.y());
  QLabel::mousePressEvent(e);
}

std::string ShortenPicturePath(const std::string& cp932, platform::System* system) {
  std::string s = cp932;
  if (!system) return s;
  using SF = platform::SpecialFolder;
  if (const std::string f = system->SpecialFolderPath(SF::AppData); !f.empty())
    player::ReplaceAllNoCase(s, f, "!APPDATA!");
  if (const std::string f = system->SpecialFolderPath(SF::PublicDocuments); !f.empty())
    player::ReplaceAllNoCase(s, f, "!PUBDOC!");
  return s;
}

std::string ExpandPicturePath(const std::string& cp932, platform::System* system) {
  std::string s = cp932;
  if (!system) return s;
  using SF = platform::SpecialFolder;
  player::ReplaceAllNoCase(s, "!APPDATA!", system->SpecialFolderPath(SF::AppData));
  player::ReplaceAllNoCase(s, "!PUBDOC!", system->SpecialFolderPath(SF::PublicDocuments));
  return s;
}

}  // namespace kx::shell
