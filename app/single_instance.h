// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running program per user: a second start hands its file name to the first through a local
// socket and ends without showing anything. The socket lies in a folder of the user's own, and
// each side makes sure the other runs as the same user: nobody else learns the names of the
// files the user opens, or hands in names of their own.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

namespace vexil::app {

struct SocketPlace {
  QString path;     // the socket's full path; empty when there is no safe place
  QString problem;  // why there is none
};

// Empty when folder may hold the socket: a folder (not a link) of this user's that others cannot
// enter (with exactly0700, of mode 0700 exactly); otherwise why not.
QString RefusedSocketFolder(const QString& folder, bool exactly0700);

// "vexil2.socket" in $XDG_RUNTIME_DIR, or else in a folder "vexil2-UID" of mode 0700 in the
// temporary folder, made when missing and refused when it is not this user's alone.
SocketPlace DefaultSocketPlace();

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // socketPath empty: no safe place, so this run goes without the guard.
  explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the first: it then listens for later starts. False when another
  // instance of this user runs: fileName (when it names an existing file, else nothing) was
  // handed to it.
  bool Claim(const QString& fileName);

  // Why this run has no guard or found another user's socket; empty when all is well.
  QString Problem() const { return problem_; }

 signals:
  // A later start asked to be shown; fileName is empty when it named no existing file.
  void activated(const QString& fileName);

 private:
  void OnConnection();

  QString path_;
  QString problem_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace vexil::app
