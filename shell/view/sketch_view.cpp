#include "shell/view/sketch_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputDevice>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <QWindow>

#include <time.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/ink_buffer.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "platform/device_context.h"
#include "platform/large_image.h"
#include "render/colour_utils.h"
#include "render/paint_pass.h"
#include "render/stroke_tables.h"
#include "render/view_paint.h"
#include "resources/string_table.h"
#include "shell/app/app_document.h"
#include "shell/app/quit_on_expose.h"
#include "shell/app/shell_host.h"
#include "shell/frame/main_frame.h"
#include "shell/view/view_drop.h"
#include "shell/view/view_tool_entries.h"
#include "text/objects/in_place_edit.h"

namespace {

constexpr int kLineStep = 8;
constexpr ResultCode kResultNothingToPrint = 456;
constexpr int16_t kSketchLimitLow = -29999;
constexpr int16_t kSketchLimitHigh = 30000;
constexpr int kInvalidationMargin = 7;
// The first paint of a page of this many objects or more is drawn in stages: the first stage draws one band
// of the first number of rows, and the window answers after it; each of the others draws bands of the second
// number of rows or an eighth of the window, whichever is more, for about this much processor time, and the
// event loop runs between.
constexpr uint32_t kObjectsDrawnInStages = 20000;
constexpr double kStageProcessorMs = 40;
constexpr int kFirstStageRows = 16;
constexpr int kStageBandRows = 48;

double ThreadProcessorMs() {
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  return double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
}

// The print scale's upper bound, in percent.
constexpr int kMaxPrintPercent = 5000;

// Pointer events Qt makes of a pen's tablet events.
bool FromPen(const QMouseEvent* event) {
  const QPointingDevice::PointerType type = event->pointerType();
  return type == QPointingDevice::PointerType::Pen || type == QPointingDevice::PointerType::Eraser;
}

// The engine's cursor kinds as shapes of the system's cursor theme.
Qt::CursorShape CursorShapeOf(int kind) {
  switch (kind) {
    case 1:
    case 5:
    case 21:
    case 27:
    case 28:
    // A link under the pointer and a button's face: the pointing hand, as over a link in a dialog's text.
    case 3:
    case 15:
    case 20:
    case 30:
    case 31:
      return Qt::PointingHandCursor;
    case 2:
    case 16:
      return Qt::ClosedHandCursor;
    case 18:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      return Qt::CrossCursor;
    case 6:
    case 7:
    case 8:
      return Qt::SizeAllCursor;
    case 9:
      return Qt::OpenHandCursor;
    case 10:
      return Qt::DragMoveCursor;
    case 11:
      return Qt::DragCopyCursor;
    case 12:
      return Qt::IBeamCursor;
    case 13:
      return Qt::WhatsThisCursor;
    case 14:
      return Qt::ForbiddenCursor;
    case 29:
      return Qt::UpArrowCursor;
    case 32:
      return Qt::SizeHorCursor;
    case 33:
      return Qt::SizeVerCursor;
    default:
      return Qt::ArrowCursor;
  }
}

int16_t Grow(int16_t side, int by, bool lower) {
  if (lower) return side <= kSketchLimitLow ? side : ToSketchCoord(double(side) - by);
  return side >= kSketchLimitHigh ? side : ToSketchCoord(double(side) + by);
}

uint8_t PointerModifiers(Qt::KeyboardModifiers modifiers) {
  uint8_t bits = 0;
  if (modifiers & Qt::AltModifier) bits |= kToolAlt;
  if (modifiers & Qt::ShiftModifier) bits |= kToolShift;
  return bits;
}

}  // namespace

int16_t SketchFromPixel(double pixel, int origin, double scale) { return ToSketchCoord((pixel + origin) / scale); }

int16_t PixelFromSketch(double sketch, int origin, double scale) { return ToSketchCoord(sketch * scale - origin); }

namespace {

// The horizontal scroll bar, whose row can be made taller than the bar for what shares it.
class RowScrollBar : public QScrollBar {
 public:
  explicit RowScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {}
  QSize sizeHint() const override {
    QSize size = QScrollBar::sizeHint();
    size.setHeight(std::max(size.height(), rowHeight));
    return size;
  }
  int rowHeight = 0;
};

}  // namespace

void CVMRView::SetScrollBarRowHeight(int height) {
  auto* bar = dynamic_cast<RowScrollBar*>(horizontalScrollBar());
  if (!bar || bar->rowHeight == height) return;
  bar->rowHeight = height;
  bar->setMinimumHeight(height);
  bar->updateGeometry();
  // The scroll area lays its bars and viewport out again.
  setViewportMargins(viewportMargins());
}

CVMRView::CVMRView(CVMRAppDoc* document, QWidget* parent) : QAbstractScrollArea(parent), document_(document) {
  std::memset(static_cast<void*>(&port_), 0, sizeof port_);
  for (size_t i = 0; i < layers_.size(); ++i) port_.Layers[i].Image = &layers_[i];
  port_.BackgroundColour = 0xFFFFFF;
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_NoSystemBackground);
  viewport()->setMouseTracking(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setHorizontalScrollBar(new RowScrollBar(Qt::Horizontal));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnScrollAction(Qt::Horizontal, action); });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnScrollAction(Qt::Vertical, action); });
  if (document_) document_->AddView(this);
  // Pen points come as tablet events; a view gets a stylus record only where the system has a pen.
  for (const QInputDevice* device : QInputDevice::devices()) {
    if (device->type() == QInputDevice::DeviceType::Stylus || device->type() == QInputDevice::DeviceType::Airbrush ||
        device->type() == QInputDevice::DeviceType::Puck) {
      stylus_ = std::make_unique<CVMRInkEvents>();
      stylus_->dpiX = logicalDpiX() > 0 ? logicalDpiX() : 96;
      stylus_->dpiY = logicalDpiY() > 0 ? logicalDpiY() : 96;
      break;
    }
  }
}

CVMRView::~CVMRView() {
  if (inkOverlay_.linked) RemoveOverlayHandler(&inkOverlay_.handler);
  if (document_) document_->RemoveView(this);
  if (Sketch* page = sketch(); page && page->hostView == this) page->hostView = nullptr;
  DeleteBackBuffer();
  for (LayerImage& layer : layers_) DestroyLayerImage(&layer);
}

Sketch* CVMRView::sketch() const { return document_ ? document_->frontPage() : nullptr; }

ViewScrollInfo CVMRView::scrollInfo(Qt::Orientation orientation) const {
  return orientation == Qt::Horizontal ? horizontal_ : vertical_;
}

void CVMRView::OnInitialUpdate() {
  if (!document_) return;
  if (!document_->GetDocumentView() || document_->GetDocumentView() == this) document_->SetDocumentActiveView(this);
  if (Sketch* page = sketch()) {
    CurrentSketchScope scope(page);
    page->hostView = this;
    ReadyViewPort();
    ScrollViewTo(page, false);
    UpdateScrollBars();
    RebuildBackBuffer();
    RecomputeAllObjects(0);
    if (document_->GetDocumentView() == this) ToolEntries().PressSelectedButtons();
  }
  ready_ = true;
  UpdateSketchVisibleRect();
}

// --- coordinates ---

void CVMRView::SetViewMapping(double scaleX, double scaleY) {
  const int roundedX = std::clamp(int(std::lround(scaleX * 1000)), -30000, 30000);
  const int roundedY = std::clamp(int(std::lround(scaleY * 1000)), -30000, 30000);
  plainMapping_ = roundedX == 1000 && roundedY == 1000;
  // The drawing contexts map logical to device pixels by their origin only: the anisotropic mapping is kept
  // in the conversions.
  scaleX_ = plainMapping_ ? 1.0 : roundedX / 1000.0;
  scaleY_ = plainMapping_ ? 1.0 : roundedY / 1000.0;
}

Point16 CVMRView::ClientToSketchPoint(QPointF pixel) const {
  return {SketchFromPixel(pixel.x(), port_.WindowOriginX, scaleX_),
          SketchFromPixel(pixel.y(), port_.WindowOriginY, scaleY_)};
}

Rect16 CVMRView::ClientRectToSketch(const QRect& rect) const {
  return {SketchFromPixel(rect.left(), port_.WindowOriginX, scaleX_),
          SketchFromPixel(rect.top(), port_.WindowOriginY, scaleY_),
          SketchFromPixel(rect.left() + rect.width(), port_.WindowOriginX, scaleX_),
          SketchFromPixel(rect.top() + rect.height(), port_.WindowOriginY, scaleY_)};
}

QPoint CVMRView::SketchPointToClient(Point16 point) const {
  return {PixelFromSketch(point.x, port_.WindowOriginX, scaleX_),
          PixelFromSketch(point.y, port_.WindowOriginY, scaleY_)};
}

QRect CVMRView::SketchRectToClient(const Rect16& rect) const {
  return QRect(SketchPointToClient({rect.left, rect.top}), SketchPointToClient({rect.right, rect.bottom}));
}

QPointF CVMRView::PixelToSketchF(QPointF pixel) const {
  return {(pixel.x() + port_.WindowOriginX) / scaleX_, (pixel.y() + port_.WindowOriginY) / scaleY_};
}

bool CVMRView::GetLastPointerInSketch(float* x, float* y, float* pressure) const {
  if (pressure_ == 0) return false;
  if (x) *x = float((lastPointer_.x() + port_.WindowOriginX) / scaleX_);
  if (y) *y = float((lastPointer_.y() + port_.WindowOriginY) / scaleY_);
  if (pressure) *pressure = pressure_;
  return true;
}

// --- painting ---

void CVMRView::paintEvent(QPaintEvent* event) {
  painting_ = true;
  bool madeBuffer = false;
  if (!painted_) {
    // The window has its size now: the back buffer is made once, and the whole sketch drawn into it.
    painted_ = true;
    if (!hasBackBuffer() && ready_) {
      madeBuffer = true;
      EnsureBackBuffer();
      if (Sketch* page = sketch()) {
        CurrentSketchScope scope(page);
        const Rect16 client = ClientRectToSketch(ClientRect());
        InvalidateRectArea(&client);
        pending_ = client;
      }
    }
    // A large page's first picture is drawn in stages.
    if (Sketch* page = sketch(); page && page->ringObjects >= kObjectsDrawnInStages &&
                                 (!RectIsEmpty(pending_) || !RectIsEmpty(page->dirtyRect))) {
      inStages_ = true;
      stageDrawn_ = false;
      SetStagesPending(viewport(), true);
    }
  }
  if (Sketch* page = sketch(); page && !RectIsEmpty(page->dirtyRect)) {
    CurrentSketchScope scope(page);
    FlushSketchViews(1);
  }
  // A first paint that comes while the views are being drawn (a window laid out after its document opened,
  // as one named on the command line is, repaints at once within that drawing) is not reached by the flush
  // above: the sketch is drawn here.
  // (A first picture drawn in stages has had its first stage drawn by the flush: the others follow.)
  if (madeBuffer && !RectIsEmpty(pending_) && !stageDrawn_) RenderViewToWindow();
  QPainter painter(viewport());
  const QRect area = event->rect().adjusted(-1, -1, 1, 1) & ClientRect();
  if (hasBackBuffer()) {
    painter.drawImage(area, buffer_, area);
  } else {
    painter.fillRect(area, ColorrefToQColor(port_.BackgroundColour));
  }
  painting_ = false;
}

void CVMRView::InvalidateSketchRect(bool paintNow) {
  if (invalidating_) return;
  Sketch* page = sketch();
  if (!page || RectIsEmpty(page->dirtyRect)) return;
  invalidating_ = true;
  const int margin = LargestStrokeExtent() + kInvalidationMargin;
  Rect16 dirty = page->dirtyRect;
  dirty = {Grow(dirty.left, margin, true), Grow(dirty.top, margin, true), Grow(dirty.right, margin, false),
           Grow(dirty.bottom, margin, false)};
  if (RectIntersect(ClientRectToSketch(ClientRect()), dirty)) {
    InvalidateViewRect(&dirty, false, false);
    RectUnion(pending_, dirty);
    if (paintNow) {
      RenderViewToWindow();
      if (!painting_ && isVisible()) {
        const QRect area = SketchRectToClient(dirty).adjusted(-1, -1, 1, 1);
        // Until its window is on the screen nothing painted could be seen: the area waits for the window's
        // first paint, which draws the whole window once.
        const QWindow* shown = window()->windowHandle();
        if (shown && shown->isExposed()) {
          viewport()->repaint(area);
        } else {
          viewport()->update(area);
        }
      }
    }
  }
  invalidating_ = false;
}

bool CVMRView::InvalidateViewRect(const Rect16* rect, bool flush, bool whole) {
  Sketch* page = sketch();
  bool invalidated = false;
  if (!rect || whole) {
    if (page) {
      CurrentSketchScope scope(page);
      const Rect16 client = ClientRectToSketch(ClientRect());
      InvalidateRectArea(&client);
    }
    viewport()->update();
    invalidated = true;
  } else if (!RectIsEmpty(*rect)) {
    const QRect pixels = SketchRectToClient(*rect).adjusted(0, 0, 1, 1) & ClientRect();
    if (!pixels.isEmpty()) {
      viewport()->update(pixels);
      invalidated = true;
    }
  }
  if (flush && page) {
    CurrentSketchScope scope(page);
    FlushSketchViews(1);
  }
  return invalidated;
}

void CVMRView::RenderViewToWindow() {
  Sketch* page = sketch();
  if (!page || !hasBackBuffer()) return;
  Rect16 area = pending_;
  if (!RectIntersect(ClientRectToSketch(ClientRect()), area)) {
    EndStages();
    return;
  }
  CurrentSketchScope scope(page);
  MakeLayerImages();
  // Drawn in one go, or band by band from the top; a band's pixels are those the whole area's paint gives
  // them (each band's paint is clipped to it).
  const double started = ThreadProcessorMs();
  const bool firstStage = inStages_ && !stageDrawn_;
  const int bandRows = !inStages_   ? 0x10000
                       : firstStage ? kFirstStageRows
                                    : std::max(kStageBandRows, (area.bottom - area.top + 1) / 8);
  stageDrawn_ = inStages_;
  Rect16 rest = area;
  while (!RectIsEmpty(rest)) {
    Rect16 band = rest;
    band.bottom = int16_t(std::min<int>(rest.bottom, rest.top + bandRows - 1));
    const Rect16 fill = {band.left, band.top, ToSketchCoord(band.right + 1.0), ToSketchCoord(band.bottom + 1.0)};
    const PortRect update = {fill.left, fill.top, fill.right, fill.bottom};
    BeginViewPaint(&fill, &update, &port_);
    PaintDirtyRegion(&port_, band, kPaintView, nullptr);
    EndViewPaint(&port_);
    if (band.bottom >= rest.bottom) {
      rest = kEmptyRect16;
    } else {
      rest.top = int16_t(band.bottom + 1);
      // The first stage is one band, so that the window answers at once; the others draw for their time.
      if (inStages_ && (firstStage || ThreadProcessorMs() - started >= kStageProcessorMs)) break;
    }
  }
  pending_ = rest;
  if (!RectIsEmpty(rest)) {
    QTimer::singleShot(0, this, &CVMRView::ContinueStages);
    return;
  }
  EndStages();
  if (document_) document_->NoteViewPainted(page->changeCounter);
}

void CVMRView::EndStages() {
  if (!inStages_) return;
  inStages_ = false;
  SetStagesPending(viewport(), false);
}

void CVMRView::ContinueStages() {
  if (!inStages_ || RectIsEmpty(pending_)) return;
  const Rect16 drawing = pending_;
  RenderViewToWindow();
  viewport()->update(SketchRectToClient(drawing).adjusted(-1, -1, 1, 1));
}

void CVMRView::DeleteBackBuffer() {
  DeleteDeviceContext(port_.WindowDc);
  DeleteDeviceContext(port_.BufferDc);
  port_.WindowDc = nullptr;
  port_.BufferDc = nullptr;
  port_.BufferBitmap = nullptr;
  buffer_ = QImage();
  bufferRect_ = QRect();
}

void CVMRView::WindowDrawn(void* owner, const QRect& deviceRect) {
  static_cast<CVMRView*>(owner)->viewport()->update(deviceRect.adjusted(-1, -1, 1, 1));
}

void CVMRView::MakeLayerImages() {
  const QRect client = ClientRect();
  const int w = client.width(), h = client.height();
  const int x0 = port_.WindowOriginX, y0 = port_.WindowOriginY;
  for (LayerSlot& slot : port_.Layers) {
    if (slot.Image) CreateLayerImage(x0 - w / 10, y0 - h / 10, x0 + w + w / 10, y0 + h + h / 10, slot.Image);
  }
}

void CVMRView::RebuildBackBuffer() {
  const QRect client = ClientRect();
  const int x0 = port_.WindowOriginX, y0 = port_.WindowOriginY;
  // Layers not made yet wait for their first use: the window may still change its size before then.
  if (std::any_of(std::begin(port_.Layers), std::end(port_.Layers),
                  [](const LayerSlot& slot) { return slot.Image && slot.Image->Pixels; }))
    MakeLayerImages();
  if (port_.BufferDc && client.size() != bufferRect_.size()) DeleteBackBuffer();
  if (!port_.BufferDc && painted_) MakeBackBuffer();
  SetScrollOrigin(x0, y0);
}

void CVMRView::EnsureBackBuffer() {
  if (port_.BufferDc) return;
  const int x0 = port_.WindowOriginX, y0 = port_.WindowOriginY;
  MakeBackBuffer();
  SetScrollOrigin(x0, y0);
}

void CVMRView::MakeBackBuffer() {
  const QRect client = ClientRect();
  const int w = client.width(), h = client.height();
  if (w > 0 && h > 0) {
    buffer_ = NewLargeImage(w, h, kBackBufferFormat);
    if (buffer_.isNull()) return;
    buffer_.fill(ColorrefToQColor(port_.BackgroundColour));
    port_.BufferDc = CreateDeviceContext(&buffer_);
    // Qt has no drawing context on a window: what is drawn on the window goes into the back buffer, and
    // the part drawn is repainted.
    port_.WindowDc = CreateDeviceContext(&buffer_);
    if (!port_.BufferDc || !port_.WindowDc) {
      DeleteBackBuffer();
      return;
    }
    SetDrawnHook(port_.WindowDc, WindowDrawn, this);
    port_.BufferBitmap = &buffer_;
    port_.Window = this;
    bufferRect_ = client;
  }
}

void CVMRView::ReadyViewPort() {
  if (!port_.WindowDc) RebuildBackBuffer();
  Sketch* page = sketch();
  CurrentSketchScope scope(page);
  Colorref background = 0xFFFFFF;
  CurrentSketchBackgroundColour(&background);
  ContrastColours colours{};
  ComputeContrastColours(background, SystemHighlightColour(), &colours);
  WriteContrastColours(&port_, colours);
  port_.BackgroundColour = background;
}

bool CVMRView::UpdateSketchVisibleRect() {
  Sketch* page = sketch();
  if (!ready_ || !page || !document_ || document_->GetDocumentView() != this) return false;
  page->windowRect = ClientRectToSketch(ClientRect());
  return true;
}

bool CVMRView::FadeViewTraces() {
  Sketch* page = sketch();
  if (!page || RectIsEmpty(page->traceRect)) return false;
  CurrentSketchScope scope(page);
  PortRect changed{};
  const bool left = FadeViewLayers(&port_, &changed) != 0;
  if (changed.right > changed.left && changed.bottom > changed.top) {
    const Rect16 area = {ToSketchCoord(changed.left), ToSketchCoord(changed.top), ToSketchCoord(changed.right),
                         ToSketchCoord(changed.bottom)};
    InvalidateRectArea(&area);
  }
  viewport()->update();
  return left;
}

// --- scrolling ---

void CVMRView::SetScrollOrigin(int x, int y) {
  port_.WindowOriginX = ToSketchCoord(x);
  port_.WindowOriginY = ToSketchCoord(y);
  const int w = viewport()->width(), h = viewport()->height();
  port_.BufferRect = {port_.WindowOriginX, port_.WindowOriginY, port_.WindowOriginX + w, port_.WindowOriginY + h};
  port_.LineClipRect = {port_.WindowOriginX, port_.WindowOriginY, port_.WindowOriginX + w - 1,
                        port_.WindowOriginY + h - 1};
  if (port_.WindowDc) SetWindowOrg(port_.WindowDc, port_.WindowOriginX, port_.WindowOriginY);
  if (port_.BufferDc) SetWindowOrg(port_.BufferDc, port_.WindowOriginX, port_.WindowOriginY);
}

void CVMRView::WriteBar(Qt::Orientation orientation, const ViewScrollInfo& info) {
  QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
  const QSignalBlocker block(bar);
  bar->setRange(info.nMin, std::max(info.nMin, info.nMax - info.nPage));
  bar->setPageStep(std::max(1, info.nPage));
  bar->setSingleStep(kLineStep);
  bar->setValue(info.nPos);
  bar->setSliderPosition(info.nPos);
}

void CVMRView::UpdateScrollBars() {
  const QRect client = ClientRect();
  const QRect extent = contentExtent_.isValid() ? contentExtent_ : QRect(QPoint(0, 0), client.size());
  for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
    ViewScrollInfo& info = InfoOf(orientation);
    const bool across = orientation == Qt::Horizontal;
    const int size = across ? client.width() : client.height();
    const int start = across ? extent.left() : extent.top();
    const int end = across ? extent.left() + extent.width() : extent.top() + extent.height();
    info.nMin = std::min(start, info.nPos);
    info.nMax = std::max(end, info.nPos + size);
    info.nPage = size;
    WriteBar(orientation, info);
  }
  SetScrollOrigin(horizontal_.nPos, vertical_.nPos);
  Sketch* page = sketch();
  if (page && document_ && document_->GetDocumentView() == this) {
    page->windowRect.left = ToSketchCoord(horizontal_.nPos / scaleX_);
    page->windowRect.right = ToSketchCoord((horizontal_.nPos + client.width()) / scaleX_);
    page->windowRect.top = ToSketchCoord(vertical_.nPos / scaleY_);
    page->windowRect.bottom = ToSketchCoord((vertical_.nPos + client.height()) / scaleY_);
  }
}

void CVMRView::SetViewScrollPos(Qt::Orientation orientation, int pos) {
  ViewScrollInfo& info = InfoOf(orientation);
  if (info.nPos == pos) return;
  if (pos + info.nPage > info.nMax) {
    info.nMax = pos + info.nPage;
  } else if (pos < info.nMin) {
    info.nMin = pos;
  }
  info.nPos = pos;
  WriteBar(orientation, info);
}

void CVMRView::scrollContentsBy(int, int) {
  // The bars' own moves are taken in OnScrollAction; the view keeps its origin itself.
}

void CVMRView::OnScrollAction(Qt::Orientation orientation, int action) {
  QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
  ViewScrollInfo& info = InfoOf(orientation);
  const int old = orientation == Qt::Horizontal ? port_.WindowOriginX : port_.WindowOriginY;
  const int last = info.nMax - info.nPage;
  int pos = old;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      pos = old - kLineStep;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      pos = old + kLineStep;
      break;
    case QAbstractSlider::SliderPageStepSub:
      pos = std::max(old - info.nPage, info.nMin);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      pos = std::min(old + info.nPage, last);
      break;
    case QAbstractSlider::SliderMove:
      pos = std::clamp(bar->sliderPosition(), info.nMin, std::max(info.nMin, last));
      break;
    case QAbstractSlider::SliderToMinimum:
      pos = info.nMin;
      break;
    case QAbstractSlider::SliderToMaximum:
      // The last position, not the end of the range: the range does not grow at every press.
      pos = last;
      break;
    default:
      break;
  }
  SetViewScrollPos(orientation, pos);
  const int d = old - pos;
  if (d != 0) {
    if (orientation == Qt::Horizontal) {
      ScrollViewBy(d, 0);
    } else {
      ScrollViewBy(0, d);
    }
  }
  bar->setSliderPosition(info.nPos);
}

void CVMRView::ScrollViewBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  viewport()->scroll(dx, dy);
  if (hasBackBuffer()) {
    // The buffer's pixels move with the window's.
    const int w = buffer_.width(), h = buffer_.height();
    const qsizetype stride = buffer_.bytesPerLine();
    auto* bits = const_cast<uchar*>(buffer_.constBits());
    if (std::abs(dx) < w && std::abs(dy) < h) {
      const int rows = h - std::abs(dy);
      const int columns = w - std::abs(dx);
      const int fromX = dx < 0 ? -dx : 0, toX = dx < 0 ? 0 : dx;
      for (int i = 0; i < rows; ++i) {
        const int row = dy > 0 ? rows - 1 - i : i;
        const int fromY = dy < 0 ? row - dy : row, toY = dy < 0 ? row : row + dy;
        std::memmove(bits + toY * stride + toX * 4, bits + fromY * stride + fromX * 4, size_t(columns) * 4);
      }
    }
  }
  UpdateScrollBars();
  if (Sketch* page = sketch()) ScrollViewBuffers(&port_, page, dx, dy);
}

void CVMRView::ScrollViewTo(Sketch* page, bool smooth) {
  if (!page) return;
  CurrentSketchScope scope(page);
  const int targetX = ToSketchCoord(page->windowRect.left * scaleX_);
  const int targetY = ToSketchCoord(page->windowRect.top * scaleY_);
  const int dx = horizontal_.nPos - targetX, dy = vertical_.nPos - targetY;
  SetViewScrollPos(Qt::Horizontal, targetX);
  SetViewScrollPos(Qt::Vertical, targetY);
  if (smooth) {
    ScrollViewBy(dx, dy);
  } else {
    UpdateScrollBars();
    InvalidateViewRect(nullptr, false, true);
  }
  RebuildBackBuffer();
  FlushSketchViews(smooth ? 1 : 0);
}

void CVMRView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (!ready_) return;
  Sketch* page = sketch();
  CurrentSketchScope scope(page);
  UpdateScrollBars();
  RebuildBackBuffer();
  if (!page) return;
  const Rect16 client = ClientRectToSketch(ClientRect());
  InvalidateRectArea(&client);
  pending_ = client;
  FlushSketchViews(1);
}

void CVMRView::wheelEvent(QWheelEvent* event) {
  event->accept();
  Sketch* page = sketch();
  if (!page || !document_) return;
  const int lines = QApplication::wheelScrollLines() > 0 ? QApplication::wheelScrollLines() : 3;
  const QPoint delta = event->angleDelta();
  CurrentSketchScope scope(page);
  // The amount rounds as a multiply-then-divide of 32-bit integers does.
  auto amountOf = [lines](int d) { return int(std::lround(double(d) * lines * kLineStep / 120.0)); };
  if (delta.y() != 0) {
    const int amount = amountOf(delta.y());
    page->windowRect.top = ToSketchCoord(double(page->windowRect.top) - amount);
    page->windowRect.bottom = ToSketchCoord(double(page->windowRect.bottom) - amount);
  }
  if (delta.x() != 0) {
    const int amount = amountOf(delta.x());
    page->windowRect.left = ToSketchCoord(double(page->windowRect.left) + amount);
    page->windowRect.right = ToSketchCoord(double(page->windowRect.right) + amount);
  }
  document_->RepositionDocumentView();
}

bool CVMRView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      tabletEvent(static_cast<QTabletEvent*>(event));
      return false;
    default:
      break;
  }
  if (event->type() == QEvent::Show && !ready_) {
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    OnInitialUpdate();
    return handled;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// --- pointer ---

void CVMRView::MakeActiveView() {
  if (!document_ || document_->GetDocumentView() == this) return;
  document_->SetDocumentActiveView(this);
  UpdateSketchVisibleRect();
}

void CVMRView::mousePressEvent(QMouseEvent* event) {
  Sketch* page = sketch();
  if (!page || !document_) return;
  const QPointF pixel = event->position();
  if (event->button() == Qt::RightButton) {
    CurrentSketchScope scope(page);
    const Point16 point = ClientToSketchPoint(pixel);
    const uint8_t bits = (event->modifiers() & Qt::ShiftModifier) ? kToolShift | kToolRightButton : kToolRightButton;
    ToolEntries().ToolMouseDown(bits, PackSketchPoint(point.x, point.y));
    event->ignore();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // The press that brings another document's window to the front only activates it.
  if (!document_->isActive()) document_->Activate(true);
  if (document_->clickActivation()) {
    document_->ClearClickActivation();
    return;
  }
  if (document_->activationInProgress()) {
    document_->SetActivationInProgress(false);
    UpdateViewCursor();
  }
  CurrentSketchScope scope(page);
  uint8_t bits = 0;
  if (event->modifiers() & Qt::AltModifier) {
    bits |= kToolAlt;
    altPress_ = true;
  }
  if (event->modifiers() & Qt::ShiftModifier) bits |= kToolShift;
  lastPointer_ = pixel;
  pressure_ = 0.5f;
  const Point16 point = ClientToSketchPoint(pixel);
  ToolEntries().ToolMouseMove(bits, PackSketchPoint(point.x, point.y));
  ToolEntries().ToolMouseDown(bits, PackSketchPoint(point.x, point.y));
  Host().RunIdleStep(0);
  MakeActiveView();
  UpdateViewCursor();
  Host().RunIdleStep(0);
}

void CVMRView::HandlePointerMove(QPointF pixel, Qt::KeyboardModifiers modifiers, bool fromPen) {
  Sketch* page = sketch();
  CurrentSketchScope scope(page);
  lastPointer_ = pixel;
  pressure_ = kMousePressure;
  // While a stroke collects, the mouse inks; a pen's points come through the stylus ring, drained and drawn
  // as the pen moves.
  if (CurrentInkBuffer().collecting && fromPen && stylus_) {
    DrainInkPoints(this, 0);
    DrawWetInkStroke(this, 0);
  } else if (CurrentInkBuffer().collecting) {
    const QPointF at = PixelToSketchF(pixel);
    AddInkPoint({float(at.x()), float(at.y()), kMousePressure});
  }
  const Point16 point = ClientToSketchPoint(pixel);
  ToolEntries().ToolMouseMove(PointerModifiers(modifiers), PackSketchPoint(point.x, point.y));
  Host().RunIdleStep(0);
  FlushSketchViews(1);
}

void CVMRView::mouseMoveEvent(QMouseEvent* event) {
  Sketch* page = sketch();
  if (!page || page != ActiveSketch() || !isActiveWindow()) return;
  if (document_ && document_->activationInProgress() && (event->buttons() & Qt::LeftButton)) return;
  // The pointer as it is now, not as the event saw it.
  HandlePointerMove(viewport()->mapFromGlobal(QCursor::pos()), event->modifiers(), FromPen(event));
  UpdateViewCursor();
}

void CVMRView::mouseReleaseEvent(QMouseEvent* event) {
  Sketch* page = sketch();
  if (!page || event->button() != Qt::LeftButton) return;
  if (document_ && document_->activationInProgress()) {
    // The release of the click that closed a menu only moves the pointer.
    document_->SetActivationInProgress(false);
    document_->ClearClickActivation();
    if (page == ActiveSketch()) HandlePointerMove(event->position(), event->modifiers(), FromPen(event));
    return;
  }
  CurrentSketchScope scope(page);
  const uint8_t bits = (event->modifiers() & Qt::ShiftModifier) ? kToolShift : 0;
  const Point16 point = ClientToSketchPoint(event->position());
  altPress_ = false;
  ToolEntries().ToolMouseUp(bits, PackSketchPoint(point.x, point.y));
  Host().RunIdleStep(0);
  MakeActiveView();
  // Editing may have begun or ended: the input method asks again whether it is wanted and where.
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
}

// A pen's packets go to the stylus ring; the pointer events Qt makes of them drive the tools as the mouse
// does.
void CVMRView::tabletEvent(QTabletEvent* event) {
  if (stylus_) {
    const QPointF at = event->position();
    const bool hasPressure =
        event->pointingDevice() && event->pointingDevice()->capabilities().testFlag(QInputDevice::Capability::Pressure);
    AppendInkPacket(stylus_.get(), float(at.x()), float(at.y()), hasPressure, float(event->pressure()));
    if (event->type() == QEvent::TabletRelease) AppendInkStrokeEnd(stylus_.get());
  }
  event->ignore();
}

void CVMRView::mouseDoubleClickEvent(QMouseEvent* event) {
  Sketch* page = sketch();
  if (!page || event->button() != Qt::LeftButton) return;
  CurrentSketchScope scope(page);
  const uint8_t bits = (event->modifiers() & Qt::ShiftModifier) ? kToolShift : 0;
  const Point16 point = ClientToSketchPoint(event->position());
  ToolEntries().ToolDoubleClick(bits, PackSketchPoint(point.x, point.y));
  Host().RunIdleStep(0);
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
}

// --- keys and the input method ---

void CVMRView::Type(const QString& text) {
  Sketch* page = sketch();
  if (!page) return;
  CurrentSketchScope scope(page);
  for (QChar unit : text) {
    if (unit.unicode() < 32) {
      const int key = unit.unicode() == 8    ? Qt::Key_Backspace
                      : unit.unicode() == 9  ? Qt::Key_Tab
                      : unit.unicode() == 13 ? Qt::Key_Return
                      : unit.unicode() == 27 ? Qt::Key_Escape
                                             : 0;
      if (key) Host().TranslateSketchKey(key, 0);
      continue;
    }
    ToolEntries().TypeCharacter(unit.unicode());
    Host().RunIdleStep(0);
  }
}

void CVMRView::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool control = !text.isEmpty() && text.at(0).unicode() < 32;
  if (text.isEmpty() || control || ShellHost::SketchKeyCode(event->key(), event->modifiers())) {
    if (!Host().TranslateSketchKey(event->key(), event->modifiers())) QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  Type(text);
}

void CVMRView::inputMethodEvent(QInputMethodEvent* event) {
  Sketch* page = sketch();
  if (page) {
    CurrentSketchScope scope(page);
    if (CurrentTextEditor()) {
      // A caption being edited takes the composition as it is typed, and the committed text as one typing.
      const std::u16string commit = event->commitString().toStdU16String();
      const std::u16string preedit = event->preeditString().toStdU16String();
      if (!commit.empty()) CommitEditorComposition(commit.data(), int32_t(commit.size()));
      if (!preedit.empty() || EditorComposing()) SetEditorComposition(preedit.data(), int32_t(preedit.size()));
      Host().RunIdleStep(0);
      event->accept();
      return;
    }
  }
  // Every input method's committed text is typed.
  if (!event->commitString().isEmpty()) Type(event->commitString());
  event->accept();
}

QVariant CVMRView::inputMethodQuery(Qt::InputMethodQuery query) const {
  Sketch* page = sketch();
  if (!page || (query != Qt::ImEnabled && query != Qt::ImCursorRectangle))
    return QAbstractScrollArea::inputMethodQuery(query);
  CurrentSketchScope scope(page);
  const bool editing = CurrentTextEditor() != nullptr;
  if (query == Qt::ImEnabled) return editing;
  Rect16 line{};
  if (!editing || !EditorCaretLine(&line)) return QAbstractScrollArea::inputMethodQuery(query);
  QRect rect = SketchRectToClient(line);
  rect.setWidth(std::max(rect.width(), 1));
  return QRect(viewport()->mapTo(this, rect.topLeft()), rect.size());
}

void CVMRView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  Sketch* page = sketch();
  if (!page || !document_) return;
  // The view's sketch comes to the front when the window is activated or another sketch was in front; focus
  // coming back to the front sketch's view from a bar of the same window leaves what runs in it alone (a
  // construction the palette began goes on with the click that gave the focus). A tool the palette chose that
  // waits for its first click stays chosen when the window's activation follows the click that chose it.
  const bool toolWaiting = CurrentToolTracking().tool != 0 && CurrentToolTracking().firstClick;
  if (page != ActiveSketch() || (event->reason() == Qt::ActiveWindowFocusReason && !toolWaiting)) {
    CurrentSketchScope scope(page);
    ActivateCurrentSketch();
  }
  if (!document_->isActive()) document_->Activate(event->reason() == Qt::MouseFocusReason);
  if (document_->menusReady()) Host().RunIdleStep(0);
}

// --- cursor ---

void CVMRView::SetViewCursor(int kind) { viewport()->setCursor(CursorShapeOf(kind)); }

void CVMRView::UpdateViewCursor() {
  Sketch* page = sketch();
  const bool holding =
      document_ && document_->activationInProgress() && (QGuiApplication::mouseButtons() & Qt::LeftButton);
  if (page && page == ActiveSketch() && !holding) {
    CurrentSketchScope scope(page);
    SetViewCursor(ToolEntries().CurrentCursorKind());
  } else {
    viewport()->setCursor(Qt::ArrowCursor);
  }
}

// --- printing ---

void CVMRView::OnFilePrint() {
  if (document_) PrintSketch(document_->printer(), true);
}

void CVMRView::OnFilePageSetup() {
  if (!document_) return;
  QPageSetupDialog dialog(document_->printer(), this);
  dialog.exec();
}

namespace {

// The print state from the printer as it is set now: its printable page and resolution, the page at its
// screen size; the pages across and down.
// The page laid out for the printer's printable area at the view's print settings; a percentage fitted to
// the page is kept, truncated.
void ReadPrinterPage(QPrinter* printer, Sketch* page, SketchPrintSettings* settings, PrintScaleRecord* state,
                     int16_t* across, int16_t* down) {
  std::memset(static_cast<void*>(state), 0, sizeof *state);
  InitPrintScaleRecord(state);
  // A percentage never set (or below 1 %) prints at the screen size.
  if (!(settings->percent >= 1)) settings->percent = 100;
  state->Percent = settings->percent;
  state->FitToPage = settings->fitToPage;
  const int resolution = printer->resolution();
  const QRect pageRect = printer->pageLayout().paintRectPixels(resolution);
  state->PageWidth = int16_t(std::min(pageRect.width(), 32767));
  state->PageHeight = int16_t(std::min(pageRect.height(), 32767));
  state->Resolution = resolution;
  BeginPrintLayout(settings->layoutOption);
  SetPrintScale(state, page);
  if (settings->fitToPage) settings->percent = std::trunc(state->Percent);
  CountPrintPages(page, state, across, down);
}

}  // namespace

int CVMRView::PrintSketch(QPrinter* printer, bool ask) {
  Sketch* page = sketch();
  if (!page || !printer) return 0;
  CurrentSketchScope scope(page);
  SketchPrintSettings& settings = page->printSettings;
  if (!BeginPrintLayout(settings.layoutOption)) {
    ShowAlert(kResultNothingToPrint, 0);
    return 0;
  }
  int16_t across = 0, down = 0;
  ReadPrinterPage(printer, page, &settings, &printState_, &across, &down);
  int pages = across < 1 || down < 1 ? 0 : across * down;
  if (pages == 0) {
    EndPrintLayout(page);
    return 0;
  }
  printer->setFromTo(1, pages);
  if (ask) {
    QPrintDialog dialog(printer, this);
    dialog.setMinMax(1, pages);
    if (dialog.exec() != QDialog::Accepted) {
      EndPrintLayout(page);
      return pages;
    }
    // The dialog may have chosen another printer, paper or orientation: the pages are laid out afresh on
    // the page as it is now.
    ReadPrinterPage(printer, page, &settings, &printState_, &across, &down);
    pages = across < 1 || down < 1 ? 0 : across * down;
  }
  const int first = printer->fromPage() > 0 ? printer->fromPage() : 1;
  const int last = printer->toPage() > 0 ? std::min(printer->toPage(), pages) : pages;
  DeviceContext* dc = first <= last ? CreateDeviceContext(printer) : nullptr;
  if (dc) {
    // Nothing is drawn outside the printer's printable area, whatever the page's own clip; each page draws
    // from the corner of its margin.
    IntersectClipRect(dc, 0, 0, printState_.PageWidth, printState_.PageHeight);
    const int margin = PrintDeviceMargin(&printState_);
    SetWindowOrg(dc, -margin, -margin);
    for (int number = first; number <= last; ++number) {
      if (number > first) printer->newPage();
      printState_.PageNumber = number;
      DrawPort copy = port_;
      std::memset(static_cast<void*>(copy.Layers), 0, sizeof copy.Layers);
      copy.WindowDc = dc;
      copy.BufferDc = nullptr;
      copy.Graphics = nullptr;
      copy.Mode = kPortModeNone;
      GraphicsHolder* holder = MakeDcGraphicsHolder(dc);
      if (!holder) break;
      AttachGraphicsToPort(&copy, holder);
      PrintSketchPage(page, &copy, &printState_);
      FreeGraphicsHolder(&copy);
    }
    DeleteDeviceContext(dc);
  }
  EndPrintLayout(page);
  return pages;
}

bool PreviewBounds::differ() const {
  const Rect16 &a = option[0], &b = option[1];
  return a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom;
}

namespace {

QLineEdit* PreviewScaleField(QDialog* dialog) { return dialog->findChild<QLineEdit*>("printScale"); }

}  // namespace

void CVMRView::AddPreviewScaleBar(QDialog* dialog, QPrintPreviewWidget* preview, const PreviewBounds& bounds) {
  auto* bar = dialog->findChild<QToolBar*>();
  Sketch* page = sketch();
  if (!bar || !preview || !page) return;
  const auto text = [](int control) { return QString::fromStdU16String(std::u16string(FindDialogText(237, control))); };
  bar->addSeparator();
  auto* fit = new QPushButton(text(58119), bar);
  fit->setObjectName("fitToPage");
  // Return in the scale field applies the scale typed there: the button is never the dialog's default.
  fit->setAutoDefault(false);
  auto* label = new QLabel(text(-1), bar);
  auto* scale = new QLineEdit(bar);
  scale->setObjectName("printScale");
  scale->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,6}"), scale));
  scale->setMaximumWidth(scale->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  label->setBuddy(scale);
  auto* large = new QCheckBox(text(1261), bar);
  large->setObjectName("printLargePlots");
  large->setChecked(page->printSettings.layoutOption == 0);
  large->setEnabled(bounds.differ());
  bar->addWidget(fit);
  bar->addWidget(label);
  bar->addWidget(scale);
  bar->addWidget(large);
  // The bar shows all it holds: the preview is never narrower than the bar.
  const QMargins margins = dialog->layout() ? dialog->layout()->contentsMargins() : QMargins();
  dialog->setMinimumWidth(std::max(dialog->minimumWidth(), bar->sizeHint().width() + margins.left() + margins.right()));
  // The page's settings change live; the preview lays the pages out again from them (the print path reads
  // them), and a fitted percentage comes back to the field.
  const auto apply = [page, scale, preview](const QString& typed) {
    int value = typed.toInt();
    if (value <= 0 || value > kMaxPrintPercent) {
      value = value <= 0 ? 100 : kMaxPrintPercent;
      scale->setText(QString::number(value));
      Host().Beep();
    }
    page->printSettings.fitToPage = 0;
    page->printSettings.percent = value;
    preview->updatePreview();
  };
  connect(scale, &QLineEdit::textEdited, this, apply);
  connect(scale, &QLineEdit::returnPressed, this, [scale, apply] { apply(scale->text()); });
  connect(fit, &QPushButton::clicked, this, [page, scale, preview] {
    page->printSettings.fitToPage = 1;
    preview->updatePreview();
    scale->setText(QString::number(int(page->printSettings.percent)));
  });
  connect(large, &QCheckBox::toggled, this, [page, scale, preview, bounds](bool checked) {
    page->printSettings.layoutOption = checked ? 0 : 1;
    page->contentBounds = bounds.option[page->printSettings.layoutOption];
    preview->updatePreview();
    scale->setText(QString::number(int(page->printSettings.percent)));
  });
}

void CVMRView::OnActivateView(QDialog* dialog, QPrintPreviewWidget* preview, const PreviewBounds& bounds) {
  Sketch* page = sketch();
  if (!page || !preview) return;
  if (QLineEdit* scale = PreviewScaleField(dialog)) scale->setText(QString::number(int(page->printSettings.percent)));
  page->contentBounds = bounds.option[page->printSettings.layoutOption == 1 ? 1 : 0];
  preview->updatePreview();
}

void CVMRView::OnFilePrintPreview() {
  if (document_) RunPrintPreview(document_->printer());
}

int CVMRView::RunPrintPreview(QPrinter* printer, const std::function<void(QDialog*)>& shown) {
  Sketch* page = sketch();
  if (!page || !printer) return 0;
  {
    CurrentSketchScope scope(page);
    const bool printable = BeginPrintLayout(0);
    EndPrintLayout(page);
    if (!printable) {
      ShowAlert(kResultNothingToPrint, 0);
      return 0;
    }
  }
  if (!(page->printSettings.percent >= 1)) page->printSettings.percent = 100;
  // The printable bounds under both layouts; the page's own bounds are put back afterwards.
  PreviewBounds bounds{};
  {
    CurrentSketchScope scope(page);
    const Rect16 kept = page->contentBounds;
    PrepareViewPrintPages(&bounds.option[0], &bounds.option[1]);
    page->contentBounds = kept;
  }
  int pages = 0;
  QPrintPreviewDialog dialog(printer, this);
  auto* preview = dialog.findChild<QPrintPreviewWidget*>();
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this, &pages, preview](QPrinter* target) {
    // Every page, as the print path draws it.
    target->setFromTo(0, 0);
    pages = PrintSketch(target, false);
    // Two pages side by side when there are several.
    const auto mode = pages > 1 ? QPrintPreviewWidget::FacingPagesView : QPrintPreviewWidget::SinglePageView;
    if (preview && preview->viewMode() != mode)
      QMetaObject::invokeMethod(
          preview, [preview, mode] { preview->setViewMode(mode); }, Qt::QueuedConnection);
  });
  AddPreviewScaleBar(&dialog, preview, bounds);
  QTimer::singleShot(0, &dialog, [this, &dialog, preview, &bounds, &shown] {
    OnActivateView(&dialog, preview, bounds);
    if (shown) shown(&dialog);
  });
  dialog.exec();
  return pages;
}

// --- pictures and documents dropped on the view ---

// While a drag passes over the view the tool layer follows it (the pointer's interaction is suspended). A
// drag that carries pictures may drop them on the sketch; a dropped document is opened.
void CVMRView::dragEnterEvent(QDragEnterEvent* event) {
  dropCount_ = CountDroppableItems(event->mimeData());
  dragAccepted_ = false;
  if (Sketch* page = sketch()) {
    CurrentSketchScope scope(page);
    dragAccepted_ = ToolEntries().BeginDragOver(page) != 0;
  }
  dragMoveEvent(event);
}

void CVMRView::dragMoveEvent(QDragMoveEvent* event) {
  bool inside = false;
  if (Sketch* page = sketch(); page && dragAccepted_) {
    CurrentSketchScope scope(page);
    const Point16 point = ClientToSketchPoint(event->position());
    // With exactly one picture the object under the pointer that would take it is highlighted.
    inside = ToolEntries().DragOver(PackSketchPoint(point.x, point.y), dropCount_ == 1 ? 1 : 0, nullptr) != 0;
    FlushSketchViews(0);
  }
  if (dropCount_ > 0 && inside) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  CMainFrame::AcceptDocumentDrag(event);
}

// The pointer off the view: hover texts and the hover an object tracks end with it.
void CVMRView::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  Sketch* page = sketch();
  if (!page || page != ActiveSketch() || !ToolEntries().ToolPointerLeft) return;
  CurrentSketchScope scope(page);
  ToolEntries().ToolPointerLeft();
  Host().RunIdleStep(0);
  FlushSketchViews(1);
}

void CVMRView::dragLeaveEvent(QDragLeaveEvent* event) {
  if (Sketch* page = sketch(); page && dragAccepted_) {
    CurrentSketchScope scope(page);
    ToolEntries().EndDragOver();
    FlushSketchViews(0);
  }
  dragAccepted_ = false;
  event->accept();
}

void CVMRView::dropEvent(QDropEvent* event) {
  Sketch* page = sketch();
  PictureDropState state{nullptr, 0, 0, 0, 0, 0};
  if (page && dragAccepted_) {
    CurrentSketchScope scope(page);
    const Point16 point = ClientToSketchPoint(event->position());
    state.x = point.x;
    state.y = point.y;
    // The first picture goes into the picture (or onto the point) under the pointer.
    if (dropCount_ > 0 && ToolEntries().DragOver(PackSketchPoint(point.x, point.y), 1, &state.target)) {
      const Qt::KeyboardModifiers modifiers = event->modifiers();
      state.withoutShift = (modifiers & Qt::ShiftModifier) ? 0 : 1;
      ForEachDataObjectPicture(event->mimeData(), PlaceDroppedPicture, &state, (modifiers & Qt::AltModifier) ? 1 : 0);
    }
    ToolEntries().EndDragOver();
    if (state.placed) FlushSketchViews(1);
  }
  dragAccepted_ = false;
  // Documents open when no picture was placed.
  auto* frame = dynamic_cast<CMainFrame*>(window());
  if (!state.placed && (!frame || !frame->OpenDroppedDocuments(event->mimeData()))) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}
