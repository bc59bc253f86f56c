// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vexil::app {
namespace {

// Paints toolbar pictures in code, each on its own transparent 32 by 32 pixmap. CommandIcon
// prepares the pixmap and a smoothing painter, and Draw picks the shapes by command name, with
// Page and Arrow supplying the parts that several pictures share. The coordinates in Draw are
// plain numbers for a 32-pixel square, so changing kSize alone would crop the pictures or leave a
// margin, not scale them. Within a picture, later shapes cover earlier ones, so the order of the
// calls matters.
constexpr int kSize = 32;  // drawn large, scaled down by the toolbar

const QColor kInk(0x30, 0x3a, 0x50);
const QColor kPaper(0xfc, 0xfc, 0xfc);
const QColor kAccent(0x2a, 0x6f, 0xc9);
const QColor kRed(0xc8, 0x30, 0x30);
const QColor kGreen(0x2e, 0x8b, 0x3e);

// Draws a sheet with text lines, the first 6 below the top edge and then one each 4 units,
// stopping 3 short of the bottom. For the rectangle (4, 3, 16, 20) the bottom is 23, so lines fall
// at 9, 13 and 17. Pen and brush stay changed for the caller.
void Page(QPainter& p, QRectF r) {
  p.setPen(QPen(kInk, 2));
  p.setBrush(kPaper);
  p.drawRect(r);
  p.setPen(QPen(kAccent, 1.6));
  for (qreal y = r.top() + 6; y < r.bottom() - 3; y += 4)
    p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c) {
  p.setPen(QPen(c, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(from, to);
  const QPointF d = to - from;
  // The length is held at 1 or more, so equal end points do not divide by zero.
  const qreal len = std::max(std::hypot(d.x(), d.y()), 1.0);
  // u points along the shaft and n across it; the two barbs run 7 back and 6 to each side. From
  // (14, 24) to (28, 24), u is (1, 0) and n is (0, 1), so they end at (21, 30) and (21, 18).
  const QPointF u = d / len, n(-u.y(), u.x());
  p.drawLine(to, to - u * 7 + n * 6);
  p.drawLine(to, to - u * 7 - n * 6);
}

// A name that matches no branch paints nothing, and the pixmap stays transparent.
void Draw(QPainter& p, const QString& name) {
  if (name == "copy") {
    Page(p, QRectF(4, 3, 16, 20));
    Page(p, QRectF(12, 10, 16, 20));
  } else if (name == "cut") {
    p.setPen(QPen(kInk, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 20, 9, 9));
    p.drawEllipse(QRectF(19, 20, 9, 9));
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 21), QPointF(23, 3));
    p.drawLine(QPointF(21, 21), QPointF(9, 3));
  } else if (name == "delete") {
    p.setPen(QPen(kRed, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(24, 24));
    p.drawLine(QPointF(24, 8), QPointF(8, 24));
  } else if (name == "paste") {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(0xc8, 0x9a, 0x5a));
    p.drawRoundedRect(QRectF(4, 5, 20, 24), 2, 2);
    p.setBrush(QColor(0x90, 0x90, 0x90));
    p.drawRect(QRectF(9, 2, 10, 6));
    Page(p, QRectF(13, 12, 15, 18));
  } else if (name == "select-all") {
    p.setPen(QPen(kInk, 2, Qt::DashLine));
    p.setBrush(QColor(0xc6, 0xda, 0xf5));
    p.drawRect(QRectF(4, 4, 24, 24));
    p.setPen(QPen(kAccent, 2));
    for (int y = 10; y <= 22; y += 6)
      p.drawLine(QPointF(9, y), QPointF(23, y));
  } else if (name == "undo") {
    QPainterPath path;
    path.moveTo(9, 14);
    path.cubicTo(14, 6, 28, 8, 27, 19);
    path.cubicTo(26, 25, 20, 27, 15, 27);
    p.setPen(QPen(kAccent, 3.5, Qt::SolidLine, Qt::RoundCap));
    // The curve is open, and a brush would fill the area between its ends.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // The arrow head is a filled triangle laid over the start of the curve at (9, 14).
    p.drawPolygon(QPolygonF({QPointF(3, 16), QPointF(13, 6), QPointF(14, 18)}));
  } else if (name == "print") {
    Page(p, QRectF(9, 2, 14, 12));
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(0xa8, 0xb0, 0xbc));
    // The printer's body covers the lower edge of the sheet behind it; the printed page is then
    // drawn over the body.
    p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
    p.setBrush(kPaper);
    p.drawRect(QRectF(9, 20, 14, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(23, 15, 3, 3));
  } else if (name == "save-as") {
    p.setPen(QPen(kInk, 2));
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(3, 3, 22, 22), 2, 2);
    p.setBrush(kPaper);
    p.drawRect(QRectF(8, 3, 12, 8));
    p.setBrush(QColor(0xe0, 0xe4, 0xea));
    p.drawRect(QRectF(7, 15, 14, 10));
    p.setPen(QPen(QColor(0xe0, 0x9a, 0x20), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 29), QPointF(29, 18));
    p.setPen(QPen(kInk, 1.5));
    p.drawLine(QPointF(16, 30), QPointF(19, 29));
  } else if (name == "close") {
    Page(p, QRectF(4, 3, 18, 24));
    p.setPen(QPen(kRed, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 18), QPointF(28, 28));
    p.drawLine(QPointF(28, 18), QPointF(18, 28));
  } else if (name == "renumber") {
    QFont f("DejaVu Sans Mono");
    // A size in pixels keeps the digits within their 15-pixel halves whatever the screen's
    // resolution.
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRectF(0, 1, 32, 15), Qt::AlignCenter, "10");
    p.setPen(kAccent);
    p.drawText(QRectF(0, 16, 32, 15), Qt::AlignCenter, "20");
  } else if (name == "compress") {
    Page(p, QRectF(3, 3, 14, 18));
    Arrow(p, QPointF(14, 24), QPointF(28, 24), kGreen);
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(0x60, 0x68, 0x78));
    p.drawRect(QRectF(21, 4, 8, 13));
  } else if (name == "decompress") {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(0x60, 0x68, 0x78));
    p.drawRect(QRectF(3, 4, 8, 13));
    Arrow(p, QPointF(4, 24), QPointF(18, 24), kAccent);
    Page(p, QRectF(15, 3, 14, 18));
  }
}

}  // namespace

QIcon CommandIcon(const QString& name) {
  QPixmap pm(kSize, kSize);
  pm.fill(Qt::transparent);
  {
    // The painter ends with this block, before the pixmap is handed to the icon.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    Draw(p, name);
  }
  return QIcon(pm);
}

}  // namespace vexil::app
