// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bus-activity light: a small picture whose lime face is recoloured for the lit and the
// unlit state, optionally blinking.

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

namespace vexil::app {

enum class TLEDStyle { LEDSmall, LEDLarge, LEDSqSmall, LEDSqLarge, LEDVertical, LEDHorizontal };

// The face colour of every picture, replaced by the state's colour.
inline constexpr QRgb kLedFace = 0xFF00FF00;

// The style's artwork, face in pure lime, centre pixel on the face.
QImage LedPicture(TLEDStyle style);
// Replaces the connected area of the colour at (x, y) with colour (a fill by surface colour).
void FloodFill(QImage& image, int x, int y, QRgb colour);

class TLed : public QWidget {
  Q_OBJECT
 public:
  explicit TLed(QWidget* parent = nullptr);
  ~TLed() override;

  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  void SetBlink(bool on);
  TLEDStyle LEDStyle() const { return style_; }
  void SetLEDStyle(TLEDStyle style);
  QColor TrueColor() const { return trueColor_; }
  void SetTrueColor(const QColor& c);
  QColor FalseColor() const { return falseColor_; }
  void SetFalseColor(const QColor& c);
  int Interval() const { return interval_; }
  void SetInterval(int ms);

  bool Blinking() const { return timer_ != nullptr; }
  // Which picture shows: false the lit one, true the unlit one.
  bool ColorTemp() const { return colorTemp_; }
  const QImage& Picture(bool unlit) const { return pictures_[unlit ? 1 : 0]; }

  std::function<void()> onTimer;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 signals:
  void mouseEntered();
  void mouseLeft();

 private:
  void BuildPictures();
  void Show(bool lit);
  void StartBlinking();
  void StopBlinking();

  std::array<QImage, 2> pictures_;
  std::unique_ptr<QTimer> timer_;
  QColor trueColor_{0x00, 0xFF, 0x00};
  QColor falseColor_{0xC0, 0xC0, 0xC0};
  bool blink_ = false;
  bool checked_ = false;
  TLEDStyle style_ = TLEDStyle::LEDSmall;
  int interval_ = 1000;
  bool colorTemp_ = true;
  bool shownUnlit_ = true;  // what is painted: colorTemp_ as of the last frame
  bool litSeen_ = false;    // lit since the last frame
  static constexpr int kFrameMs = 16;
  QTimer frame_;
  QElapsedTimer sinceFrame_;
  void ShowFrame();
};

}  // namespace vexil::app
