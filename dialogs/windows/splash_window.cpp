#include "dialogs/windows/splash_window.h"

#include <QBitmap>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <future>
#include <string>
#include <system_error>

#include "dialogs/controls/mfs_text_port.h"
#include "foundation/string_groups.h"
#include "platform/time_stamp.h"
#include "platform/ui/desktop_compositing.h"
#include "resources/string_table.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/paragraphs.h"

namespace {

constexpr uint32_t kLayoutTextId = 36910;
constexpr uint32_t kLinkTextId = 36911;
constexpr int kTextGroup = 5;
constexpr int kTextPixelSize = 12;
constexpr int kSmallestTextPixelSize = 9;
constexpr double kTextOpacity = 0.72;

// The pictures, compiled in under ":/splash/".
const char* PicturePath(int mode) { return mode == kSplashAboutMode ? ":/splash/about.png" : ":/splash/splash.png"; }

// The picture of a mode, in the form the window draws, and the shape an opaque window is cut to.
struct SplashPicture {
  QImage picture;
  QImage mask;
};

// The image in premultiplied ARGB, converted on the calling thread. Qt's own conversion splits a large image
// among the threads of its global pool and waits for them: at the start, with no thread to spare, that wait
// would never end.
QImage PremultipliedHere(const QImage& image) {
  if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied) return image;
  QImage premultiplied(image.size(), QImage::Format_ARGB32_Premultiplied);
  if (premultiplied.isNull()) return premultiplied;
  const bool argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
  for (int y = 0; y < image.height(); ++y) {
    auto* to = reinterpret_cast<QRgb*>(premultiplied.scanLine(y));
    const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = argb ? from[x] : image.pixel(x, y);
      to[x] = image.format() == QImage::Format_RGB32 ? (pixel | 0xFF000000u) : qPremultiply(pixel);
    }
  }
  return premultiplied;
}

SplashPicture ReadPicture(int mode, bool withMask) {
  QImageReader reader(QString::fromLatin1(PicturePath(mode)));
  SplashPicture read;
  read.picture = PremultipliedHere(reader.read());
  if (withMask && !read.picture.isNull()) read.mask = read.picture.createAlphaMask();
  return read;
}

// The one window, whether the start-up splash shows, the link asked for by a click on the splash, and the
// start-up picture while it is read ahead of the window.
struct SplashState {
  QPointer<CSplashWnd> window;
  bool enabled = true;
  bool linkRequested = false;
  std::future<SplashPicture> startPicture;
};

SplashState& State() {
  static SplashState state;
  return state;
}

// Up to count decimal numbers from the front of the text, each after optional blanks; the numbers read.
int ReadNumbers(std::u16string_view text, long* numbers, int count) {
  std::string narrow;
  for (char16_t c : text) narrow.push_back(c < 0x80 ? char(c) : '?');
  int read = 0;
  const char* at = narrow.c_str();
  while (read < count) {
    char* end = nullptr;
    const long value = std::strtol(at, &end, 10);
    if (end == at) break;
    numbers[read++] = value;
    at = end;
  }
  return read;
}

// Text index of the scrolling texts: two entries of the group read one after the other.
MfsNode* ParseScrollingText(int index) {
  const std::u16string markup = GroupString(kTextGroup, 2 * index) + GroupString(kTextGroup, 2 * index + 1);
  if (markup.empty()) return nullptr;
  MfsParseOptions options = kMfsParseWide;
  MfsNode* tree = nullptr;
  if (ParseMfs(&options, &tree, markup.data(), int32_t(markup.size())) >= kMfsParseNoMemory) return nullptr;
  return tree;
}

}  // namespace

SplashLayout ParseSplashLayout(std::u16string_view text, bool about, const QRect& client) {
  long n[8] = {};
  SplashLayout layout{};
  if (ReadNumbers(text, n, 8) == 8) {
    layout.bandTop = int32_t(n[0]);
    layout.columnLeft = int32_t(n[1]);
    layout.bandBottom = int32_t(n[2]);
    layout.columnRight = int32_t(n[3]);
    layout.scrollTop = int32_t(n[4]);
    layout.fadeDepth = int32_t(n[5]);
    layout.bandRight = int32_t(about ? n[6] : n[7]);
    return layout;
  }
  // The client rectangle's edges, right and bottom outside.
  const int32_t left = client.left();
  const int32_t top = client.top();
  const int32_t right = client.left() + client.width();
  const int32_t bottom = client.top() + client.height();
  layout.columnLeft = left + 10;
  layout.bandTop = top + 10;
  layout.columnRight = right - 10;
  layout.bandBottom = bottom - 10;
  layout.bandRight = right;
  layout.scrollTop = bottom - 10;
  layout.fadeDepth = 0;
  return layout;
}

bool ParseSplashLink(std::u16string_view text, SplashLinkArea* area) {
  long n[4] = {};
  if (ReadNumbers(text, n, 4) != 4) return false;
  area->top = int32_t(n[0]);
  area->left = int32_t(n[1]);
  area->bottom = int32_t(n[2]);
  area->right = int32_t(n[3]);
  return true;
}

void FadeSplashBand(QImage* canvas, const QImage& text, const SplashLayout& layout, QPoint textOrigin) {
  const QRect band =
      QRect(QPoint(layout.columnLeft, layout.bandTop), QPoint(layout.bandRight - 1, layout.bandBottom - 1))
          .intersected(canvas->rect())
          .intersected(QRect(textOrigin, text.size()));
  if (band.isEmpty()) return;
  // An opaque surface reads the same in either of the two 32-bit forms.
  const bool direct = text.format() == QImage::Format_RGB32 || text.format() == QImage::Format_ARGB32_Premultiplied;
  const QImage source = direct ? text : text.convertToFormat(QImage::Format_RGB32);
  QImage shade(band.size(), QImage::Format_ARGB32_Premultiplied);
  const int rows = layout.bandBottom - layout.bandTop;
  const int depth = layout.fadeDepth;
  // The shade of each grey at the row's weight, worked out again only where the weight changes (the faded rows).
  QRgb shadeOfGrey[256];
  int tableWeight = -1;
  for (int y = band.top(); y <= band.bottom(); ++y) {
    const int row = y - layout.bandTop;
    int weight = 255;
    if (depth > 0 && row < depth) weight = 255 * row / depth;
    if (depth > 0 && row >= rows - depth) weight = std::min(weight, 255 * (rows - row - 1) / depth);
    if (weight != tableWeight) {
      tableWeight = weight;
      for (int average = 0; average < 256; ++average) {
        const int alpha = int((255 - average) * (kTextOpacity * weight) / 255.0);
        shadeOfGrey[average] = qRgba(0, 0, 0, std::clamp(alpha, 0, 255));
      }
    }
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y - textOrigin.y()));
    auto* out = reinterpret_cast<QRgb*>(shade.scanLine(y - band.top()));
    for (int x = band.left(); x <= band.right(); ++x) {
      const QRgb pixel = in[x - textOrigin.x()];
      out[x - band.left()] = shadeOfGrey[(qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3];
    }
  }
  QPainter painter(canvas);
  painter.setClipRect(band);
  painter.drawImage(band.topLeft(), shade);
}

// --- the window ---

CSplashWnd::CSplashWnd(QWidget* parent, int mode)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), mode_(mode) {
  // See-through where the desktop composites windows; elsewhere an opaque window cut to the picture's shape.
  opaque_ = !DesktopComposites();
  if (!opaque_) setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setCursor(Qt::ArrowCursor);
  std::future<SplashPicture>& ahead = State().startPicture;
  SplashPicture read = !about() && ahead.valid() ? ahead.get() : ReadPicture(mode, opaque_);
  picture_ = std::move(read.picture);
  if (picture_.isNull()) return;
  setFixedSize(picture_.size());
  if (opaque_) setMask(QBitmap::fromImage(std::move(read.mask)));
  // Centred on the screen the parent shows on (the primary screen without one).
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    QRect placed(QPoint(0, 0), picture_.size());
    placed.moveCenter(screen->geometry().center());
    move(placed.topLeft());
  }
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &CSplashWnd::OnTimer);
  timer_.start(about() ? kAboutTimerMs : kStartTimerMs);
  if (!about()) hasLink_ = ParseSplashLink(FindResourceString(kLinkTextId), &link_);
  animation_.window = this;
  // The band is known before the first text is laid out in it.
  layout_ = ParseSplashLayout(FindResourceString(kLayoutTextId), about(), rect());
  LoadText(0);
  textTop_ = kTextNotPlaced;
  nextText_ = 1;
  Redraw();
}

CSplashWnd::~CSplashWnd() {
  if (animation_.task.active) RemoveIdleTask(&animation_.task);
  FreeMfsNode(text_);
  if (State().window == this) State().window = nullptr;
}

void CSplashWnd::LoadText(int index) {
  FreeMfsNode(text_);
  text_ = ParseScrollingText(index);
  textImage_ = QImage();
  textHeight_ = 0;
  if (!text_) return;
  // The text is laid out and drawn once, black on white, plain at size 12; each drawing of the window
  // places that picture of it.
  QFont font = QWidget::font();
  font.setPixelSize(kTextPixelSize);
  const auto prepare = [](MfsTextPort* port) {
    TextStyle& style = port->style();
    style.word[kStyleSize] = kTextPixelSize;
    style.word[kStyleWeight] = 0;
    style.word[kStyleSlant] = 0;
    style.word[kStyleUnderline] = 0;
    style.word[kStyleRed] = 1;
    style.word[kStyleGreen] = 1;
    style.word[kStyleBlue] = 1;
  };
  QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
  // A text wider than the band is laid out a size smaller, down to a size still read easily, until it fits.
  const int32_t room = layout_.bandRight - layout_.columnLeft;
  for (int size = kTextPixelSize;; --size) {
    font.setPixelSize(size);
    MfsTextPort port(&scratch, font);
    if (!port.ready()) return;
    prepare(&port);
    port.style().word[kStyleSize] = size;
    MfsDrawContext measure = port.Context(0, 0);
    LayoutMfsTree(text_, &measure);
    if (size <= kSmallestTextPixelSize || room <= 0 || text_->width + std::max(0, text_->overhang) < room) break;
  }
  textHeight_ = text_->ascent + text_->descent;
  textWidth_ = text_->width;
  textAlignment_ = GetParagraphInfo(text_).alignment;
  textImage_ = QImage(std::max(1, text_->width + std::max(0, text_->overhang) + 1), std::max(1, textHeight_),
                      QImage::Format_ARGB32_Premultiplied);
  textImage_.fill(Qt::white);
  MfsTextPort port(&textImage_, font);
  if (!port.ready()) return;
  prepare(&port);
  port.style().word[kStyleSize] = font.pixelSize();
  MfsDrawContext draw = port.Context(0, text_->ascent);
  DrawMfsTree(text_, &draw, nullptr);
}

void CSplashWnd::OnTimer() {
  timer_.stop();
  if (!about()) {
    Close();
    return;
  }
  if (animation_.task.active) return;
  AddIdleTask(&animation_.task, &CSplashWnd::StepAnimation, 0);
  animation_.task.interval = kScrollStepMs;
  GetTimeStamp(&animation_.task.deadline);
  AddMilliseconds(&animation_.task.deadline, kScrollStepMs);
}

int CSplashWnd::StepAnimation(IdleTask* task, int) {
  CSplashWnd* window = reinterpret_cast<AnimationTask*>(task)->window;
  if (window->textTop_ != kTextNotPlaced) --window->textTop_;
  window->Redraw();
  return 1;
}

void CSplashWnd::Close() {
  if (animation_.task.active) RemoveIdleTask(&animation_.task);
  timer_.stop();
  if (State().window == this) State().window = nullptr;
  QWidget* owner = parentWidget();
  hide();
  deleteLater();
  if (owner) owner->update();
}

void CSplashWnd::Redraw() {
  // The start-up splash is drawn once, so its picture becomes what it shows; the about box draws on a copy
  // of its picture at each step of its scrolling texts.
  canvas_ = about() ? picture_.copy() : std::move(picture_);
  if (text_) {
    // First placed centred between the scroll limit and the band's bottom; across the column by the
    // paragraph's alignment.
    if (textTop_ == kTextNotPlaced) textTop_ = (layout_.scrollTop + layout_.bandBottom - textHeight_) / 2;
    int x = layout_.columnLeft;
    if (textAlignment_ == kAlignCentre) x = (layout_.columnLeft + layout_.columnRight - textWidth_) / 2;
    if (textAlignment_ == kAlignRight) x = layout_.columnRight - textWidth_;
    // A text wider than the column keeps within the band: from the column's left at the most, and ending
    // inside the band's right edge where it can.
    x = std::max(std::min(x, layout_.bandRight - textImage_.width()), layout_.columnLeft);
    textLeft_ = x;
    // The text's picture is faded into the band where it stands (the band is white around it).
    const QImage shown = textImage_;
    const QPoint at(x, textTop_);
    // A text that has left the band at the top makes way for the next, which comes in from below.
    if (textTop_ + textHeight_ < layout_.scrollTop) {
      LoadText(nextText_);
      nextText_ = (nextText_ + 1) % kTextCount;
      textTop_ = layout_.bandBottom + 1;
    }
    FadeSplashBand(&canvas_, shown, layout_, at);
  }
  update();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (opaque_) {
    painter.fillRect(rect(), Qt::white);
  } else {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
  }
  painter.drawImage(0, 0, canvas_);
}

// --- opening and closing ---

bool SplashWindowEnabled() { return State().enabled; }

bool EnableSplashWindow(bool enable) {
  const bool previous = State().enabled;
  State().enabled = enable;
  return previous;
}

CSplashWnd* SplashWindow() { return State().window.data(); }

void PrepareSplashPicture() {
  SplashState& state = State();
  if (!state.enabled || state.window || state.startPicture.valid()) return;
  // The shape is cut out ahead too, in case the window turns out opaque. Without a thread to spare the window
  // reads its picture itself.
  try {
    state.startPicture = std::async(std::launch::async, [] { return ReadPicture(kSplashStartMode, true); });
  } catch (const std::system_error&) {
  }
}

void ShowSplashWindow(QWidget* parent, int mode) {
  SplashState& state = State();
  if (state.window) return;
  if (mode != kSplashAboutMode && !state.enabled) return;
  auto* window = new CSplashWnd(parent, mode);
  if (!window->ready()) {
    delete window;
    return;
  }
  state.window = window;
  window->show();
}

bool CloseSplashOnInput(QObject* receiver, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: {
      const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
      if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton) return false;
      break;
    }
    case QEvent::KeyPress:
      break;
    default:
      return false;
  }
  CSplashWnd* window = State().window.data();
  if (!window) return false;
  auto* widget = qobject_cast<QWidget*>(receiver);
  const bool aimed = widget && widget->window() == window;
  if (aimed && event->type() == QEvent::MouseButtonPress && window->hasLink()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPoint at = widget->mapTo(window, press->position().toPoint());
    const SplashLinkArea& link = window->linkArea();
    if (press->button() == Qt::LeftButton && at.x() >= link.left && at.x() < link.right && at.y() >= link.top &&
        at.y() < link.bottom)
      State().linkRequested = true;
  }
  window->Close();
  return aimed;
}

bool TakeSplashLinkRequest() {
  const bool requested = State().linkRequested;
  State().linkRequested = false;
  return requested;
}
