#include "shell/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>

namespace kx::shell {

SingleInstance::SingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent),
      name_(folder.isEmpty() ? QString() : QDir(folder).filePath(name + "-" + QString::number(::getuid()))) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim() {
  if (name_.isEmpty()) return true;
  lock_ = std::make_unique<QLockFile>(name_ + ".lock");
  lock_->setStaleLockTime(0);  // stale only when its process has gone
  if (lock_->tryLock(0)) {
    // A socket left by a copy that crashed would block listening.
    QLocalServer::removeServer(name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(name_);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket* s = server_.nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        emit activateRequested();
      }
    });
    return true;
  }
  if (lock_->error() != QLockFile::LockFailedError) {
    // The lock cannot be made here (a folder we may not write): no rule
    // rather than no program.
    lock_.reset();
    return true;
  }
  lock_.reset();
  // Another copy runs: ask it to come to the front.
  QLocalSocket s;
  s.connectToServer(name_);
  if (s.waitForConnected(1000)) {
    s.write("activate\n");
    s.waitForBytesWritten(1000);
    s.disconnectFromServer();
  }
  return false;
}

}  // namespace kx::shell
