// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/connection_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace vexil::app {
namespace {

// Lays out a label and a row of text buttons and turns clicks into signals; the bar itself neither
// detects nor starts anything. The owner answers those signals and reports the outcome through
// Show, which sets the label and swaps the two simulation buttons. The constructor ends with a
// call to Show, so the bar starts out in the default, unconnected state.
QToolButton* ButtonFor(QAction* action, QWidget* parent, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setAutoRaise(true);
  return button;
}

// The base as at least four hexadecimal digits: 0x3BC gives "03BCh". The "h" is added after
// toUpper and so stays small.
QString Hex4(int base) {
  return QString("%1").arg(base, 4, 16, QChar('0')).toUpper() + "h";
}

}  // namespace

// base and portLayer count only for a real Linkbox, target only for the simulator and a socket
// peer.
QString ConnectionText(ConnectionState::Kind kind, int base, const QString& portLayer,
                       const QString& target) {
  switch (kind) {
    case ConnectionState::Kind::kLinkbox:
      return QString("Linkbox at %1 (%2)").arg(Hex4(base), portLayer);
    case ConnectionState::Kind::kSimulated:
      return "Simulated Linkbox: " + target;
    case ConnectionState::Kind::kSocket:
      return "Socket peer: " + target;
    case ConnectionState::Kind::kNone:
      break;
  }
  return "Not connected: no Linkbox found";
}

ConnectionBar::ConnectionBar(QWidget* parent) : QFrame(parent) {
  setObjectName("ConnectionBar");
  setFrameShape(QFrame::StyledPanel);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(2);
  label_ = new QLabel(this);
  label_->setObjectName("ConnectionLabel");
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long script path must not widen the window: the label gives way, its tip keeps it whole.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label_->setMinimumWidth(120);
  row->addWidget(label_, 1);

  detect_ = new QAction("Detect again", this);
  detect_->setObjectName("DetectAgainAction");
  detect_->setToolTip("Look for the Linkbox again and serve it when it answers");
  // 0 asks for no extra port, unlike the menu entries below, which send their own base.
  connect(detect_, &QAction::triggered, this, [this] { emit detectRequested(0); });
  row->addWidget(ButtonFor(detect_, this, "DetectAgainButton"));

  port_ = new QToolButton(this);
  port_->setObjectName("PortButton");
  port_->setText("Port");
  port_->setToolTip("Look for the Linkbox at this base port as well");
  port_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  port_->setAutoRaise(true);
  port_->setPopupMode(QToolButton::InstantPopup);
  auto* ports = new QMenu(port_);
  ports->setObjectName("PortMenu");
  // base is captured by value, since the loop variable is gone when the menu entry is chosen.
  for (const int base : {0x378, 0x278, 0x3BC}) {
    QAction* a = ports->addAction(Hex4(base));
    a->setObjectName("Port" + Hex4(base) + "Action");
    connect(a, &QAction::triggered, this, [this, base] { emit detectRequested(base); });
  }
  port_->setMenu(ports);
  row->addWidget(port_);

  start_ = new QAction("Try the simulated Linkbox", this);
  start_->setObjectName("TrySimulationAction");
  start_->setToolTip("Restart the server on the simulated Slotbus with the demo script");
  connect(start_, &QAction::triggered, this, &ConnectionBar::startSimulationRequested);
  startButton_ = ButtonFor(start_, this, "TrySimulationButton");
  row->addWidget(startButton_);

  stop_ = new QAction("Stop the simulated Linkbox", this);
  stop_->setObjectName("StopSimulationAction");
  stop_->setToolTip("End the simulated Slotbus and look for the Linkbox again");
  connect(stop_, &QAction::triggered, this, &ConnectionBar::stopSimulationRequested);
  stopButton_ = ButtonFor(stop_, this, "StopSimulationButton");
  row->addWidget(stopButton_);
  // Show uses the label, both actions and both buttons, so it has to come after all of them are
  // made.
  Show(state_);
}

void ConnectionBar::Show(const ConnectionState& state) {
  state_ = state;
  // The fallback knows only the kind: it gives the full text for kNone, while the other kinds
  // would lack their address or target and need state.text filled in.
  const QString text =
      state.text.isEmpty() ? ConnectionText(state.kind, 0, QString(), QString()) : state.text;
  label_->setText("Connection: " + text);
  label_->setToolTip(text);
  const bool simulated = state.kind == ConnectionState::Kind::kSimulated;
  // Hiding an action does not hide a tool button that has it as its default action, so the buttons
  // are switched separately below. Enabling does carry over to the button.
  start_->setVisible(!simulated);
  start_->setEnabled(state.canStart);
  stop_->setVisible(simulated);
  startButton_->setVisible(!simulated);
  stopButton_->setVisible(simulated);
}

QString ConnectionBar::Text() const {
  return label_->text();
}

}  // namespace vexil::app
