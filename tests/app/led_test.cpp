// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QTest>

#include "app/led.h"

namespace vexil::app {
namespace {

// Integer halves give (11, 11) for a 22 by 22 picture and (7, 11) for the 14 by 22 one, which lies
// on the face in every style.
QRgb Centre(const QImage& img) {
  return img.pixel(img.width() / 2, img.height() / 2);
}

TEST(Led, EveryStyleHasItsSizeAndALimeCentre) {
  const struct {
    TLEDStyle style;
    int w, h;
  } cases[] = {{TLEDStyle::LEDSmall, 16, 16},    {TLEDStyle::LEDLarge, 22, 22},
               {TLEDStyle::LEDSqSmall, 16, 16},  {TLEDStyle::LEDSqLarge, 22, 22},
               {TLEDStyle::LEDVertical, 14, 22}, {TLEDStyle::LEDHorizontal, 22, 14}};
  for (const auto& c : cases) {
    const QImage img = LedPicture(c.style);
    EXPECT_EQ(img.width(), c.w);
    EXPECT_EQ(img.height(), c.h);
    EXPECT_EQ(Centre(img), kLedFace);
  }
}

TEST(Led, FloodFillReplacesOnlyTheConnectedFace) {
  QImage img = LedPicture(TLEDStyle::LEDLarge);
  const QRgb corner = img.pixel(0, 0);
  FloodFill(img, 11, 11, qRgb(255, 0, 0));
  EXPECT_EQ(Centre(img), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(0, 0), corner);
  // Counting leftover face pixels shows that the face is one connected area, reached completely
  // from a single starting point.
  int lime = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      lime += img.pixel(x, y) == kLedFace;
  EXPECT_EQ(lime, 0);
}

TEST(Led, CheckedAndBlinkStates) {
  TLed led;
  EXPECT_TRUE(led.ColorTemp());  // unlit at creation
  led.SetChecked(true);
  EXPECT_FALSE(led.ColorTemp());
  EXPECT_FALSE(led.Blinking());

  TLed b;
  // Blinking needs both flags: SetBlink alone starts nothing, and clearing the check stops it and
  // returns to unlit.
  b.SetBlink(true);
  EXPECT_FALSE(b.Blinking());  // unchecked: no timer
  b.SetChecked(true);
  EXPECT_TRUE(b.Blinking());
  EXPECT_FALSE(b.ColorTemp());  // starts from lit

  b.SetTrueColor(QColor(255, 0, 0));  // rebuilds and resumes blinking
  EXPECT_TRUE(b.Blinking());
  EXPECT_EQ(Centre(b.Picture(false)), qRgb(255, 0, 0));

  b.SetChecked(false);
  EXPECT_FALSE(b.Blinking());
  EXPECT_TRUE(b.ColorTemp());
}

TEST(Led, RedOnLimeOffKeepsTheLimeFace) {
  TLed led;
  led.SetTrueColor(QColor(255, 0, 0));
  led.SetFalseColor(QColor(0, 255, 0));
  // Each picture is coloured separately, so the red chosen for the lit one must not show up in the
  // unlit one.
  EXPECT_EQ(Centre(led.Picture(true)), kLedFace);
  EXPECT_EQ(Centre(led.Picture(false)), qRgb(255, 0, 0));
}

// The picture the light shows on screen.
QRgb ShownCentre(TLed& led) {
  return Centre(led.grab().toImage().convertToFormat(QImage::Format_RGB32)) | 0xFF000000;
}

struct PaintCount : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    paints += e->type() == QEvent::Paint;
    return false;
  }
};

TEST(Led, ExchangesInABurstPaintItOnceAFrameAndAShortOneStillShowsLit) {
  TLed led;
  led.SetTrueColor(QColor(255, 0, 0));
  led.SetFalseColor(QColor(0, 0, 255));
  led.show();
  QTest::qWait(50);
  PaintCount count;
  led.installEventFilter(&count);
  // A thousand exchanges, each lighting and darkening it, with the event loop run after each.
  for (int i = 0; i < 1000; ++i) {
    led.SetChecked(true);
    QCoreApplication::processEvents();
    led.SetChecked(false);
    QCoreApplication::processEvents();
  }
  EXPECT_LE(count.paints, 3);
  EXPECT_FALSE(led.Checked());
  // Once the exchanges stop, it shows unlit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShownCentre(led) == qRgb(0, 0, 255); }, 1000));

  // One exchange shorter than a frame is painted lit, then unlit: the light paints only when
  // what it shows changes, and it showed unlit before.
  QTest::qWait(50);
  count.paints = 0;
  led.SetChecked(true);
  led.SetChecked(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return count.paints >= 2; }, 1000));
  QTest::qWait(50);
  EXPECT_EQ(count.paints, 2);
  EXPECT_EQ(ShownCentre(led), qRgb(0, 0, 255));
}

}  // namespace
}  // namespace vexil::app
