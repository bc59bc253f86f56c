// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/led.h"

#include <QPainter>
#include <algorithm>
#include <vector>

namespace vexil::app {
namespace {

// Draws a small light as two ready-made pictures, one lit and one unlit, and chooses which of them
// a widget paints. The artwork has one flat face colour, and a flood fill from the centre pixel
// turns that face into the colour of each state. State changes pass through a frame limiter, while
// a blink timer swaps the pictures directly. A change of style or colour has to rebuild the
// pictures, since painting only scales them to the widget.
QSize StyleSize(TLEDStyle style) {
  switch (style) {
    case TLEDStyle::LEDSmall:
    case TLEDStyle::LEDSqSmall:
      return {16, 16};
    case TLEDStyle::LEDLarge:
    case TLEDStyle::LEDSqLarge:
      return {22, 22};
    case TLEDStyle::LEDVertical:
      return {14, 22};
    case TLEDStyle::LEDHorizontal:
      return {22, 14};
  }
  return {16, 16};
}

bool IsRound(TLEDStyle style) {
  return style == TLEDStyle::LEDSmall || style == TLEDStyle::LEDLarge;
}

}  // namespace

QImage LedPicture(TLEDStyle style) {
  const QSize size = StyleSize(style);
  QImage img(size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  // No anti-aliasing: the face must be one exact colour for the recolouring fill.
  p.setRenderHint(QPainter::Antialiasing, false);
  // An outline drawn with a pen reaches one pixel past the rectangle's size, hence the minus one.
  // For a 16 by 16 style the face is 11 by 11 from (2, 2), which holds the centre pixel (8, 8)
  // where the recolouring starts.
  const QRect outer(0, 0, size.width() - 1, size.height() - 1);
  const QRect face = outer.adjusted(2, 2, -2, -2);
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(QColor(0x80, 0x80, 0x80));
  if (IsRound(style)) {
    p.drawEllipse(outer);
  } else {
    p.drawRect(outer);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgb(kLedFace));
  if (IsRound(style)) {
    p.drawEllipse(face);
  } else {
    p.drawRect(face);
  }
  // A highlight in the upper left of the face, never on the centre pixel.
  p.setBrush(QColor(0xF0, 0xFF, 0xF0));
  const int hw = std::max(2, face.width() / 4);
  const int hh = std::max(2, face.height() / 4);
  p.drawRect(face.left() + 1, face.top() + 1, hw - 1, hh - 1);
  p.end();
  return img;
}

void FloodFill(QImage& image, int x, int y, QRgb colour) {
  if (!image.rect().contains(x, y)) return;
  const QRgb from = image.pixel(x, y);
  // Without this return a repainted pixel would still match the old colour and the loop would
  // never end.
  if (from == colour) return;
  std::vector<QPoint> stack{{x, y}};
  while (!stack.empty()) {
    const QPoint pt = stack.back();
    stack.pop_back();
    if (!image.rect().contains(pt) || image.pixel(pt) != from) continue;
    image.setPixel(pt, colour);
    stack.push_back({pt.x() + 1, pt.y()});
    stack.push_back({pt.x() - 1, pt.y()});
    stack.push_back({pt.x(), pt.y() + 1});
    stack.push_back({pt.x(), pt.y() - 1});
  }
}

TLed::TLed(QWidget* parent) : QWidget(parent) {
  BuildPictures();
  resize(16, 16);
  frame_.setSingleShot(true);
  connect(&frame_, &QTimer::timeout, this, &TLed::ShowFrame);
  sinceFrame_.start();
}

TLed::~TLed() {
  StopBlinking();
}

// Slot 0 is the lit picture and slot 1 the unlit one; paintEvent picks by the same index.
void TLed::BuildPictures() {
  for (int unlit = 0; unlit < 2; ++unlit) {
    QImage img = LedPicture(style_);
    FloodFill(img, img.width() / 2, img.height() / 2, (unlit ? falseColor_ : trueColor_).rgba());
    pictures_[static_cast<size_t>(unlit)] = img;
  }
}

void TLed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(rect(), pictures_[shownUnlit_ ? 1 : 0]);
}

void TLed::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  emit mouseEntered();
}

void TLed::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  emit mouseLeft();
}

void TLed::Show(bool lit) {
  colorTemp_ = !lit;
  // Every exchange lights and darkens the light: it is painted at most once a frame, lit for a
  // frame when it was lit at all since the last one, so that a short exchange still shows.
  litSeen_ = litSeen_ || lit;
  // With the last frame 5 ms ago, 11 ms remain. A timer already running is left alone, so further
  // calls cannot push the frame back.
  const qint64 wait = kFrameMs - sinceFrame_.elapsed();
  // Under a steady stream of exchanges the timer may wait long: a due frame is shown at once.
  if (wait <= 0) {
    frame_.stop();
    ShowFrame();
  } else if (!frame_.isActive()) {
    frame_.start(static_cast<int>(wait));
  }
}

// Paints the unlit picture only when the light is dark now and was not lit since the last frame.
// After Show(true) and Show(false) within one frame it paints lit, then starts the timer again,
// and the next frame goes dark.
void TLed::ShowFrame() {
  sinceFrame_.restart();
  const bool unlit = colorTemp_ && !litSeen_;
  litSeen_ = false;
  if (unlit != shownUnlit_) {
    shownUnlit_ = unlit;
    update();
  }
  if (shownUnlit_ != colorTemp_) frame_.start(kFrameMs);  // the latest state follows
}

void TLed::StartBlinking() {
  if (timer_) return;
  colorTemp_ = false;
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(interval_);
  connect(timer_.get(), &QTimer::timeout, this, [this] {
    colorTemp_ = !colorTemp_;
    shownUnlit_ = colorTemp_;
    repaint();
    if (onTimer) onTimer();
  });
  timer_->start();
}

// Leaves the light in whichever phase it had reached, so callers use Show to set the steady state.
void TLed::StopBlinking() {
  timer_.reset();
}

void TLed::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  if (on) {
    Show(true);
    if (blink_) StartBlinking();
  } else {
    StopBlinking();
    Show(false);
  }
}

void TLed::SetBlink(bool on) {
  if (on == blink_) return;
  Show(checked_);
  blink_ = on;
  if (on && checked_) {
    StartBlinking();
  } else {
    StopBlinking();
  }
}

void TLed::SetLEDStyle(TLEDStyle style) {
  if (style == style_) return;
  style_ = style;
  BuildPictures();
  resize(pictures_[0].size());
  update();
}

void TLed::SetTrueColor(const QColor& c) {
  if (c == trueColor_) return;
  // Blinking is stopped for the rebuild and then resumed, which starts again from the lit phase.
  // When it was off, both SetBlink steps change nothing.
  const bool wasBlinking = blink_;
  if (wasBlinking) SetBlink(false);
  trueColor_ = c;
  BuildPictures();
  SetBlink(wasBlinking);
  update();
}

void TLed::SetFalseColor(const QColor& c) {
  if (c == falseColor_) return;
  const bool wasBlinking = blink_;
  if (wasBlinking) SetBlink(false);
  falseColor_ = c;
  BuildPictures();
  SetBlink(wasBlinking);
  update();
}

void TLed::SetInterval(int ms) {
  interval_ = ms;
  if (timer_) timer_->setInterval(ms);
}

}  // namespace vexil::app
