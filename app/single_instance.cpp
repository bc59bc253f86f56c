/*
 * Lets the first process own a local socket and later ones pass it a file name. Claim decides the
 * role, and in the first process OnConnection turns each received line into the activated signal.
 */
#include "app/single_instance.h"

#include <unistd.h>

#include <QFileInfo>
#include <QLocalSocket>

namespace vexil::app {
namespace {

constexpr int kTimeoutMs = 2000;

}  // namespace

QString SingleInstance::DefaultKey() {
  return QString("Vexil2Mutex-%1").arg(getuid());
}

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent), key_(std::move(key)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim(const QString& fileName) {
  QLocalSocket probe;
  // Probing comes before removeServer, which would otherwise take the socket from a running
  // instance.
  probe.connectToServer(key_);
  if (probe.waitForConnected(kTimeoutMs)) {
    // The path is made absolute because the first instance may have another working directory.
    const QString name = !fileName.isEmpty() && QFileInfo(fileName).isFile()
                             ? QFileInfo(fileName).absoluteFilePath()
                             : QString();
    // The line end completes the message, so even an empty name is received as a line.
    probe.write(name.toUtf8() + '\n');
    probe.waitForBytesWritten(kTimeoutMs);
    probe.disconnectFromServer();
    return false;
  }
  // Nobody answers: a socket file left by a crashed instance must not block this one.
  QLocalServer::removeServer(key_);
  server_ = std::make_unique<QLocalServer>();
  // Access options take effect in listen, so they are set before it.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
  server_->listen(key_);
  return true;
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // A line may arrive in pieces; a partial one waits for the next readyRead.
      if (!socket->canReadLine()) return;
      const QString name = QString::fromUtf8(socket->readLine()).trimmed();
      emit activated(QFileInfo(name).isFile() ? name : QString());
    });
  }
}

}  // namespace vexil::app
