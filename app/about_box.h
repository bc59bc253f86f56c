// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about box: a borderless, see-through card with the version, the copyright, where the
// latest version is, which port layer serves the Linkbox and the licence. Any click closes it.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLabel;

namespace vexil::app {

struct AboutContent {
  QString version;     // FileVersion
  QString copyright;   // the copyright text, year filled in
  QString contact;     // e-mail address the copyright label writes to
  QString download;    // the address of the latest version
  QString portLayer;   // "ppdev", "direct I/O", "simulated", ...
  QStringList places;  // "What: path" of the files and folders in use
};

// The port layer's name for a port choice text (see link/port_factory.h).
QString PortLayerName(const std::string& choice);

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  TAboutBox(const AboutContent& content, QWidget* owner);

  // Where a click on a link goes (replaceable for tests); default the desktop's handler.
  std::function<void(const QUrl&)> openUrl;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QLabel* AddLabel(const QString& name, const QString& text, QPoint at, int pixelSize = 12);
  QLabel* AddLink(const QString& name, const QString& text, const QUrl& target, QColor colour,
                  QPoint at);

  int height_ = 0;
};

}  // namespace vexil::app
