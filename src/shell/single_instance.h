// The single-instance rule ("Single"): the first copy of the program holds
// a per-user lock ("KestrixMutex") until it ends and listens on a local
// socket of the same name; a later copy finds the lock taken, asks the first
// copy to bring its main window to the front, and exits.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

class QLockFile;

namespace kx::shell {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `name` names the lock and the socket (the user id is appended); both
  // live in `folder`, a folder no other user can write into (else another
  // user could hold the lock first, or listen in the first copy's place).
  // Without a folder there is no rule: every copy is the first.
  SingleInstance(const QString& name, const QString& folder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this is the first copy (it now holds the lock); false when
  // another copy holds it, which has then been asked to come to the front.
  bool Claim();

 signals:
  // A later copy asked this one to show its window.
  void activateRequested();

 private:
  QString name_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace kx::shell
