// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/about_box.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "link/port_factory.h"

namespace vexil::app {
namespace {

// Builds and paints a frameless dialog whose content is plain child labels placed at fixed pixel
// positions over two painted cards. The constructor makes every label through AddLabel or AddLink,
// then lets the window grow if there are paths to show, and centres it last because that needs the
// final height. The labels hand their mouse events to the dialog's event filter, which opens a
// link's stored target through openUrl and closes the box. The height is shared state: the
// constructor sets it and paintEvent sizes the lower card from it.
constexpr int kWidth = 420;
constexpr int kHeight = 276;
constexpr double kOpacity = 223.0 / 255.0;
const QColor kCream(0xFF, 0xF8, 0xDC);
const QColor kGrey(0x80, 0x80, 0x80);
const QString kLicenceName = "GNU GPL, version 3 or later";
const QString kLicenceUrl = "https://www.gnu.org/licenses/gpl-3.0.html";

}  // namespace

QString PortLayerName(const std::string& choice) {
  PortSpec spec;
  std::string error;
  // A choice that cannot be parsed is shown as typed, so the caller still gets a text to display.
  if (!ParsePortSpec(choice, spec, error)) return QString::fromStdString(choice);
  switch (spec.kind) {
    case PortSpec::Kind::ppdev:
      return "ppdev";
    case PortSpec::Kind::direct:
      return "direct I/O";
    case PortSpec::Kind::sim:
      return "simulated";
    case PortSpec::Kind::socket:
    case PortSpec::Kind::tcp:
      return "socket peer";
  }
  // Reached only for a kind outside the cases above; the result is then a null string.
  return {};
}

TAboutBox::TAboutBox(const AboutContent& content, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("AboutBox");
  setWindowTitle("About Vexil2");
  // White is the see-through colour: only the two cards show, and they let a little through.
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowOpacity(kOpacity);
  height_ = kHeight;
  setFixedSize(kWidth, height_);
  openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

  auto* icon = new QLabel(this);
  icon->setObjectName("Icon");
  const QIcon programIcon = owner ? owner->windowIcon() : QApplication::windowIcon();
  icon->setPixmap(programIcon.pixmap(48, 48));
  icon->setGeometry(28, 24, 48, 48);
  // The icon is not made by AddLabel, so it needs its own filter for a click on it to close the
  // box through eventFilter.
  icon->installEventFilter(this);

  QLabel* name = AddLabel("ProductName", "Vexil2", {92, 24}, 32);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  // AddLabel sized the label for the regular font; bold text is usually wider and would be cut off
  // without a second measurement.
  name->adjustSize();
  AddLabel("VersionLabel", "Version " + content.version, {94, 68});

  AddLabel("CopyrightCaption", "Copyright", {28, 112});
  AddLink("CopyrightLabel", content.copyright, QUrl("mailto:" + content.contact),
          QColor(0x00, 0x00, 0x80), {150, 112});
  AddLabel("DownloadCaption", "Download latest version:", {28, 144});
  AddLink("DownloadLink", content.download, QUrl(content.download), Qt::blue, {28, 164});
  AddLabel("PortCaption", "Port layer", {28, 200});
  AddLabel("PortLayer", content.portLayer, {150, 200});
  AddLabel("LicenceCaption", "Licence", {28, 228});
  AddLink("LicenceLink", kLicenceName, QUrl(kLicenceUrl), Qt::blue, {150, 228});
  // The files and folders in use lie below the rest, a long path wrapped at its separators.
  if (!content.places.isEmpty()) {
    QStringList lines = content.places;
    // The zero-width space after each slash gives the word wrap a place to break inside a path
    // that has no blanks. A comma list goes on in an indented new line.
    for (QString& line : lines)
      line.replace('/', QString("/") + QChar(0x200B)).replace(", ", ",\n    ");
    QLabel* places = AddLabel("PlacesLabel", lines.join('\n'), {28, kHeight - 16}, 10);
    places->setWordWrap(true);
    places->setFixedWidth(kWidth - 48);
    places->adjustSize();
    // The tool tip takes the unaltered lines, without the invisible break characters and added
    // line breaks.
    places->setToolTip(content.places.join('\n'));
    // The label starts at 276 - 16 = 260. If it is 40 high it ends at 300, the window becomes 276
    // - 4 + 40 = 312 high and the lower card ends at 308, which leaves 8 pixels below the text.
    height_ = kHeight - 4 + places->height();
    setFixedSize(kWidth, height_);
  }

  if (owner) {
    // The frame geometry counts the owner's title bar and borders. With a frame at left 10 and 740
    // wide, the box goes to 10 + (740 - 420) / 2 = 170.
    const QRect r = owner->frameGeometry();
    move(r.left() + (r.width() - kWidth) / 2, r.top() + (r.height() - height_) / 2);
  }
}

QLabel* TAboutBox::AddLabel(const QString& name, const QString& text, QPoint at, int pixelSize) {
  auto* l = new QLabel(text, this);
  l->setObjectName(name);
  l->setAttribute(Qt::WA_TranslucentBackground);
  QFont f = l->font();
  f.setPixelSize(pixelSize);
  l->setFont(f);
  l->move(at);
  l->adjustSize();
  l->installEventFilter(this);
  return l;
}

QLabel* TAboutBox::AddLink(const QString& name, const QString& text, const QUrl& target,
                           QColor colour, QPoint at) {
  QLabel* l = AddLabel(name, text, at);
  QFont f = l->font();
  f.setUnderline(true);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  l->setCursor(Qt::PointingHandCursor);
  // eventFilter looks the address up under this same property name; a label without it only closes
  // the box.
  l->setProperty("target", target);
  l->adjustSize();
  return l;
}

void TAboutBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kGrey, 1.5));
  p.setBrush(kCream);
  p.drawRoundedRect(QRectF(4, 4, kWidth - 8, 92), 18, 18);
  // The lower card starts 4 pixels below the upper one, which ends at 96, and stops 4 pixels above
  // the window's bottom edge, whatever height the constructor arrived at.
  p.drawRoundedRect(QRectF(4, 100, kWidth - 8, height_ - 104), 18, 18);
}

// Receives clicks on the bare card; those on a label are taken by eventFilter first.
void TAboutBox::mouseReleaseEvent(QMouseEvent*) {
  accept();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    const QUrl target = watched->property("target").toUrl();
    if (!target.isEmpty() && openUrl) openUrl(target);
    accept();
    // Returning true keeps the release from the label itself, as the click has been dealt with
    // here.
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace vexil::app
