// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <cerrno>
#include <cstring>

namespace vexil::app {
namespace {

// Applies to each wait in Claim on its own, so connecting and then writing can take up to 4
// seconds together.
constexpr int kTimeoutMs = 2000;

// Reads errno, so call it straight after the failing system call, before another call can
// overwrite it.
QString SystemError(const QString& what) {
  return QString("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// Whether the other end of the connected local socket fd runs as this program's user.
bool PeerIsThisUser(qintptr fd) {
  // The kernel supplies these credentials, so the peer cannot choose its uid. A failed query
  // counts as another user.
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
         peer.uid == ::geteuid();
}

}  // namespace

QString RefusedSocketFolder(const QString& folder, bool exactly0700) {
  struct stat st {};
  // lstat looks at the entry itself: a link fails the folder test below even when its target would
  // pass.
  if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return SystemError(folder);
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  if (st.st_uid != ::geteuid())
    return QString("%1 belongs to another user (uid %2)").arg(folder).arg(st.st_uid);
  // The mask keeps the setuid, setgid and sticky bits, so mode 02700 fails the exact test but
  // passes the looser one, where 02700 & 077 is 0. Mode 0750 fails both.
  const unsigned mode = st.st_mode & 07777;
  if (exactly0700 ? mode != 0700 : (mode & 077) != 0)
    return QString("%1 is open to other users (mode %2)").arg(folder).arg(mode, 4, 8, QChar('0'));
  return {};
}

SocketPlace DefaultSocketPlace() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // A relative XDG_RUNTIME_DIR counts as unset. The flag also selects the exact 0700 test below.
  const bool own = runtime.isEmpty() || !QDir::isAbsolutePath(runtime);
  QString folder = runtime;
  if (own) {
    folder = QDir::tempPath() + QString("/vexil2-%1").arg(::geteuid());
    // An entry of that name made by anybody else is refused below, never used or changed.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
      return {{}, SystemError(folder)};
  }
  const QString refused = RefusedSocketFolder(folder, own);
  if (!refused.isEmpty()) return {{}, refused};
  return {folder + "/vexil2.socket", {}};
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim(const QString& fileName) {
  if (path_.isEmpty()) return true;
  QLocalSocket probe;
  probe.connectToServer(path_);
  if (probe.waitForConnected(kTimeoutMs)) {
    if (PeerIsThisUser(probe.socketDescriptor())) {
      // The path is made absolute because the receiver may have another working directory. Without
      // a file a bare line end is sent, which still raises activated there.
      const QString name = !fileName.isEmpty() && QFileInfo(fileName).isFile()
                               ? QFileInfo(fileName).absoluteFilePath()
                               : QString();
      probe.write(name.toUtf8() + '\n');
      probe.waitForBytesWritten(kTimeoutMs);
      probe.disconnectFromServer();
      return false;
    }
    probe.abort();
    problem_ = path_ + ": the program listening there runs as another user; it was told nothing";
  }
  // Nobody of this user answers: a socket file left by a crashed instance must not block this one.
  QLocalServer::removeServer(path_);
  server_ = std::make_unique<QLocalServer>();
  // Has to be set before listen(), which creates the socket file with these permissions.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
  // A failed listen still returns true: the program runs on without the guard, and this message
  // replaces one about another user's instance.
  if (!server_->listen(path_)) problem_ = path_ + ": " + server_->errorString();
  return true;
}

void SingleInstance::OnConnection() {
  // One signal may stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Another user's start is not let in, whatever reached the socket.
    if (!PeerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // A name may arrive in pieces. Nothing is taken until its line end is there, and the file is
    // then looked up again on this side.
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      const QString name = QString::fromUtf8(socket->readLine()).trimmed();
      emit activated(QFileInfo(name).isFile() ? name : QString());
    });
  }
}

}  // namespace vexil::app
