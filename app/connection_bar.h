// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The strip above the console and the editor that always shows what the program is connected to,
// with the commands that change it: detect again, choose a port, start or stop the simulated
// Linkbox.

#include <QFrame>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace vexil::app {

struct ConnectionState {
  enum class Kind { kNone, kLinkbox, kSimulated, kSocket };
  Kind kind = Kind::kNone;
  QString text;          // "Linkbox at 0378h (ppdev)", "Simulated Linkbox: demo.sim", ...
  bool canStart = true;  // the simulated Linkbox can take over the bus side
};

// The text for a connection: kind, the base port found, the simulated script or the socket
// peer's address.
QString ConnectionText(ConnectionState::Kind kind, int base, const QString& portLayer,
                       const QString& target);

class ConnectionBar final : public QFrame {
  Q_OBJECT
 public:
  explicit ConnectionBar(QWidget* parent);

  void Show(const ConnectionState& state);
  const ConnectionState& State() const { return state_; }
  QString Text() const;

 signals:
  // basePort: the port to try besides the system's (0: the one set).
  void detectRequested(int basePort);
  void startSimulationRequested();
  void stopSimulationRequested();

 private:
  ConnectionState state_;
  QLabel* label_;
  QAction* detect_;
  QAction* start_;
  QAction* stop_;
  QToolButton* port_;
  QToolButton* startButton_;
  QToolButton* stopButton_;
};

}  // namespace vexil::app
