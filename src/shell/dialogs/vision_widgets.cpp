#include "shell/dialogs/vision_widgets.h"

#include <QMouseEvent>

#include "platform/system.h"
#include "player/variables.h"
#include "text/commas.h"
#include "text/cp932.h"

namespace kx::shell {

namespace {

// Every occurrence of `folder` in `path` that stands for the folder itself
// replaced by `token`: it starts the path or a component, and it ends the
// path or a component. Letter case counts, as it does in file names here.
void ReplaceFolder(std::string& path, const std::string& folder, const std::string& token) {
  std::string out;
  size_t from = 0;
  for (size_t p = 0; (p = text::Find(path, folder, p)) != std::string::npos;) {
    const size_t end = p + folder.size();
    const bool starts = p == 0 || folder.front() == '/' || path[p - 1] == '/';
    const bool ends = end == path.size() || folder.back() == '/' || path[end] == '/';
    if (!starts || !ends) {
      ++p;
      continue;
    }
    out.append(path, from, p - from);
    out += token;
    from = p = end;
  }
  if (from == 0) return;
  out.append(path, from, std::string::npos);
  path = std::move(out);
}

}  // namespace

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
  return IsLabel() ? text::EscapeCommas(text::ToCp932(label->text().toStdString())) : std::to_string(line->value());
}

void JumpControls::SetLabel(const std::string& field) {
  label->setText(QString::fromStdString(text::ToUtf8(text::UnescapeCommas(field))));
}

void SelectOrAdd(QComboBox* box, const QString& text) {
  int i = box->findText(text);
  if (i < 0) {
    box->addItem(text);
    i = box->count() - 1;
  }
  box->setCurrentIndex(i);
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
  if (const std::string f = system->SpecialFolderPath(SF::AppData); !f.empty()) ReplaceFolder(s, f, "!APPDATA!");
  if (const std::string f = system->SpecialFolderPath(SF::PublicDocuments); !f.empty()) ReplaceFolder(s, f, "!PUBDOC!");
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
