#pragma once
// One running program per user: a second start hands its file name to the first through a local
// socket and ends without showing anything.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

namespace vexil::app {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // key names the local socket; the default is per user.
  explicit SingleInstance(QString key = DefaultKey(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the first: it then listens for later starts. False when another
  // instance runs: fileName (when it names an existing file, else nothing) was handed to it.
  bool Claim(const QString& fileName);

  static QString DefaultKey();

 signals:
  // A later start asked to be shown; fileName is empty when it named no existing file.
  void activated(const QString& fileName);

 private:
  void OnConnection();

  QString key_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace vexil::app
