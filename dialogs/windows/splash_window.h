#pragma once
// The splash and about window: a borderless picture centred on the screen. The start-up splash (mode 0)
// closes after 15 seconds or at the first key press or click anywhere; the about box (mode 1) closes the
// same way and, after 6 seconds, scrolls the credits and notices up through a band of its picture, fading
// them in and out at the band's edges. At most one such window exists.
#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string_view>

#include "foundation/idle_tasks.h"

class QEvent;
struct MfsNode;

constexpr int kSplashStartMode = 0;
constexpr int kSplashAboutMode = 1;

// Where the texts go, in pixels of the picture: the text column, the band the texts show in (from the
// column's left to the band's right edge), the line a text's bottom passes to make way for the next, and
// the rows over which a text fades in and out at the band's top and bottom.
struct SplashLayout {
  int32_t columnLeft;
  int32_t columnRight;
  int32_t bandTop;
  int32_t bandBottom;
  int32_t scrollTop;
  int32_t fadeDepth;
  int32_t bandRight;
};

// The area of the splash whose click opens the learning pages (right and bottom outside).
struct SplashLinkArea {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The layout from its text ("band top, column left, band bottom, column right, scroll top, fade depth, band
// right of the about box, band right of the splash"); without all eight numbers, one taken from the client
// rectangle.
SplashLayout ParseSplashLayout(std::u16string_view text, bool about, const QRect& client);
// The link area from its text ("top left bottom right"); false without four numbers.
bool ParseSplashLink(std::u16string_view text, SplashLinkArea* area);
// Puts the text surface (black text on white, opaque) into the band of the canvas, the surface's top left
// corner at textOrigin of the canvas: each pixel of the band under the surface becomes black with an alpha of
// the darkness of the text there, times 0.72 and the fade weight of its row, drawn over the canvas. Outside
// the band, and where the surface does not reach (white there), the canvas stays as it is.
void FadeSplashBand(QImage* canvas, const QImage& text, const SplashLayout& layout, QPoint textOrigin = QPoint(0, 0));

class CSplashWnd : public QWidget {
 public:
  // Made by ShowSplashWindow; null picture means the window could not be made (see ready()).
  CSplashWnd(QWidget* parent, int mode);
  ~CSplashWnd() override;
  CSplashWnd(const CSplashWnd&) = delete;
  CSplashWnd& operator=(const CSplashWnd&) = delete;

  bool ready() const { return !canvas_.isNull(); }
  int mode() const { return mode_; }
  bool about() const { return mode_ == kSplashAboutMode; }
  const SplashLayout& layout() const { return layout_; }
  bool hasLink() const { return hasLink_; }
  // Whether the window is opaque (white beneath the picture, cut to its shape): the desktop does not composite.
  bool opaque() const { return opaque_; }
  const SplashLinkArea& linkArea() const { return link_; }
  // What the window shows.
  const QImage& content() const { return canvas_; }
  // The top of the text shown, in pixels of the picture (kTextNotPlaced before its first drawing), and the
  // index of the text that follows it.
  int32_t textTop() const { return textTop_; }
  int32_t textHeight() const { return textHeight_; }
  // Where the text shown stands across, and how wide its picture is, in pixels of the picture.
  int32_t textLeft() const { return textLeft_; }
  int32_t textWidth() const { return textImage_.width(); }
  bool showsText() const { return text_ != nullptr; }
  int32_t nextText() const { return nextText_; }
  bool animating() const { return animation_.task.active != 0; }
  // The window's one timer: 15 s for the splash, 6 s for the about box.
  QTimer* timer() { return &timer_; }
  // What the timer does when it runs out: the splash closes; the about box starts its scrolling texts.
  void OnTimer();
  // Closes and deletes the window (later, when the event loop gets there).
  void Close();

  static constexpr int32_t kTextNotPlaced = -32767;
  static constexpr int kTextCount = 6;
  static constexpr int kStartTimerMs = 15000;
  static constexpr int kAboutTimerMs = 6000;
  static constexpr int kScrollStepMs = 30;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct AnimationTask {
    IdleTask task;  // first, so that the callback finds the window
    CSplashWnd* window;
  };
  static int StepAnimation(IdleTask* task, int flag);
  // Loads text index (0..5) in place of the one shown, and draws it.
  void LoadText(int index);
  // Draws the picture and the text into the content and shows it.
  void Redraw();

  int mode_;
  QImage picture_;
  QImage canvas_;
  QTimer timer_;
  AnimationTask animation_{};
  SplashLayout layout_{};
  SplashLinkArea link_{};
  bool hasLink_ = false;
  bool opaque_ = false;
  MfsNode* text_ = nullptr;
  int32_t textTop_ = kTextNotPlaced;
  QImage textImage_;  // the text drawn black on white at its size
  int32_t textHeight_ = 0;
  int32_t textWidth_ = 0;
  int32_t textLeft_ = 0;
  int32_t textAlignment_ = 0;
  int nextText_ = 0;
};

// Whether the start-up splash shows (on unless switched off); the about box always opens.
bool SplashWindowEnabled();
// Switches the start-up splash on or off; the previous setting.
bool EnableSplashWindow(bool enable);

// The start-up splash's setting for the scope's lifetime.
class SplashWindowSetting {
 public:
  explicit SplashWindowSetting(bool enable) : previous_(EnableSplashWindow(enable)) {}
  ~SplashWindowSetting() { EnableSplashWindow(previous_); }
  SplashWindowSetting(const SplashWindowSetting&) = delete;
  SplashWindowSetting& operator=(const SplashWindowSetting&) = delete;

 private:
  bool previous_;
};

// Opens the window in a mode (kSplashStartMode, kSplashAboutMode) over its parent: nothing while one is
// open, nor for the splash when it is switched off.
void ShowSplashWindow(QWidget* parent, int mode);
// Starts reading the start-up splash's picture on a thread of its own while the program starts, for the splash
// made later; a splash with nothing read ahead reads its picture itself.
void PrepareSplashPicture();
// The window open now, or null.
CSplashWnd* SplashWindow();
// The first look at every event of the program: a press of a mouse button or a key closes an open splash
// or about box. True when the event is to be dropped (it was aimed at that window). A left press inside
// the splash's link area asks for the link.
bool CloseSplashOnInput(QObject* receiver, QEvent* event);
// Whether the link was asked for since the last call; clears the request.
bool TakeSplashLinkRequest();
// The help link the splash's link area opens.
constexpr int kSplashHelpLink = 66;
