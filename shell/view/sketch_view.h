#pragma once
// The sketch view: the window that shows the front page of a document. The page is drawn into a back
// buffer and copied to the screen; window pixels meet sketch coordinates only here. Pointer, keys, the
// input method, the wheel and the scroll bars pass through it into the tool layer, always with the view's
// sketch current. It also prints its page.
#include <QAbstractScrollArea>
#include <QImage>
#include <QPointF>

#include <array>
#include <functional>
#include <memory>

#include "model/rect16.h"
#include "render/draw_port.h"
#include "render/layer_image.h"
#include "render/print_layout.h"
#include "shell/view/view_ink.h"

class CVMRAppDoc;
class QDialog;
class QPrinter;
class QPrintPreviewWidget;
struct Sketch;

// One scroll bar as the view keeps it: the range grows to take any position (nMax is the end of the
// range, so the last position is nMax - nPage).
struct ViewScrollInfo {
  int nMin = 0, nMax = 0, nPage = 0, nPos = 0;
};

// Sketch coordinate of a pixel coordinate: (pixel + origin) / scale, rounded and clamped as every sketch
// coordinate is.
int16_t SketchFromPixel(double pixel, int origin, double scale);
// Pixel coordinate of a sketch coordinate: sketch * scale - origin, rounded and clamped the same way.
int16_t PixelFromSketch(double sketch, int origin, double scale);

// The page's printable bounds under layout option 0 and under option 1, as the preview found them when it
// came up; Print Large Plots matters only when they differ.
struct PreviewBounds {
  Rect16 option[2];
  bool differ() const;
};

class CVMRView : public QAbstractScrollArea {
 public:
  // The form of the back buffer the sketch is drawn into.
  static constexpr QImage::Format kBackBufferFormat = QImage::Format_ARGB32_Premultiplied;

  explicit CVMRView(CVMRAppDoc* document, QWidget* parent = nullptr);
  ~CVMRView() override;
  CVMRView(const CVMRView&) = delete;
  CVMRView& operator=(const CVMRView&) = delete;

  CVMRAppDoc* document() const { return document_; }
  // The document is going away before the view: the view shows nothing from now on.
  void SetDocumentGone() { document_ = nullptr; }
  // The document's front page, or null.
  Sketch* sketch() const;
  DrawPort* port() { return &port_; }
  bool ready() const { return ready_; }
  bool hasBackBuffer() const { return port_.BufferDc != nullptr; }
  QPoint scrollOrigin() const { return {port_.WindowOriginX, port_.WindowOriginY}; }
  ViewScrollInfo scrollInfo(Qt::Orientation orientation) const;
  const QImage& backBuffer() const { return buffer_; }

  // First showing: becomes the document's active view when it has none, scrolls to the page's stored
  // origin, builds the back buffer and recomputes the page.
  void OnInitialUpdate();

  // --- coordinates ---
  // Device pixels per sketch unit; a scale of 1 on both axes is the plain mapping.
  void SetViewMapping(double scaleX, double scaleY);
  bool plainMapping() const { return plainMapping_; }
  Point16 ClientToSketchPoint(QPointF pixel) const;
  Rect16 ClientRectToSketch(const QRect& rect) const;
  QPoint SketchPointToClient(Point16 point) const;
  QRect SketchRectToClient(const Rect16& rect) const;
  // The pointer last seen, in sketch units (not rounded), with its pressure; false when none is known.
  bool GetLastPointerInSketch(float* x, float* y, float* pressure) const;
  void SetLastPointer(QPointF pixel, float pressure) {
    lastPointer_ = pixel;
    pressure_ = pressure;
  }
  // A pixel in sketch units, not rounded.
  QPointF PixelToSketchF(QPointF pixel) const;

  // --- ink ---
  // The stylus record: made when the system lists a stylus or tablet, else none (the marker tool then
  // inks from the mouse alone); SetStylus replaces it.
  CVMRInkEvents* stylus() const { return stylus_.get(); }
  void SetStylus(std::unique_ptr<CVMRInkEvents> stylus) { stylus_ = std::move(stylus); }
  LayerImage* inkLayer() {
    MakeLayerImages();
    return port_.Layers[2].Image;
  }
  ViewInkOverlay& inkOverlay() { return inkOverlay_; }

  // --- painting ---
  // Brings the window up to date with the sketch's dirty rectangle; paintNow renders at once.
  void InvalidateSketchRect(bool paintNow);
  // Invalidates a sketch rectangle (none, or whole: the client area); flush pushes the sketch's dirty
  // rectangle to the views. True when anything was invalidated.
  bool InvalidateViewRect(const Rect16* rect, bool flush, bool whole);
  // Renders the pending repaint rectangle into the back buffer. While the first paint of a large page is
  // drawn in stages, only as many bands from the top as a stage's processor time allows; the rest stays
  // pending and the next stage follows from the event loop.
  void RenderViewToWindow();
  // Draws the next stage of a first paint drawn in stages, and shows what it drew.
  void ContinueStages();
  // Ends the drawing in stages: nothing of the first picture is left to draw.
  void EndStages();
  // Fits the back buffer to the client area. Until the view's first paint the window is still settling its
  // size, so a buffer of the wrong size is only dropped: the first paint (or EnsureBackBuffer) makes it.
  void RebuildBackBuffer();
  // Makes the back buffer at the client area's size if there is none, painted or not.
  void EnsureBackBuffer();
  // The layer images are made when they are first needed (the first paint, or ink), at the size the window
  // has then; once made, they follow the window's size and scrolling.
  void MakeLayerImages();
  // Takes the window drawing context and computes the port's contrast colours for the page.
  void ReadyViewPort();
  // For the document's active view once ready: the sketch's visible rectangle becomes the client area.
  bool UpdateSketchVisibleRect();
  // One fading step of the trace layers; true while fading is left.
  bool FadeViewTraces();

  // --- scrolling ---
  void UpdateScrollBars();
  // The row of the horizontal scroll bar is at least this tall (the page tabs it holds need room for their
  // text); 0 leaves it as tall as the scroll bar.
  void SetScrollBarRowHeight(int height);
  void SetViewScrollPos(Qt::Orientation orientation, int pos);
  void ScrollViewBy(int dx, int dy);
  // Scrolls so that the sketch's stored scroll origin is at the top left.
  void ScrollViewTo(Sketch* sketch, bool smooth);
  // The document's content extent in pixels changed: the bars take it.
  void SetContentExtent(const QRect& extent) { contentExtent_ = extent; }

  // --- cursor ---
  void SetViewCursor(int kind);
  void UpdateViewCursor();

  // --- printing ---
  // The Print command: alert 456 when nothing is printable, else the print dialog and the print job.
  void OnFilePrint();
  // Prints the page on a printer set up by the caller; with ask, the print dialog runs first (it offers
  // pages 1 to across × down). Returns the number of pages offered (0: nothing printable, nothing printed).
  int PrintSketch(QPrinter* printer, bool ask);
  // The Page Setup command: the page set-up dialog over the document's printer settings, which Print and
  // Print Preview then use.
  void OnFilePageSetup();
  // The Print Preview command: alert 456 when nothing is printable, else the preview of the pages as the
  // print path draws them, from which they may be printed.
  void OnFilePrintPreview();
  // The preview over a printer, with a bar that sets the print scale, fits the sketch to the page and
  // chooses whether large plots print whole; two pages side by side when there are several. shown is called
  // once the preview dialog is up (tests look at it and close it). The number of pages offered (0: nothing
  // printable, no preview).
  int RunPrintPreview(QPrinter* printer, const std::function<void(QDialog*)>& shown = {});

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  // While a caption is edited: the input method is enabled and its cursor is the caret line.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void focusInEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void MakeBackBuffer();
  void OnScrollAction(Qt::Orientation orientation, int action);
  void WriteBar(Qt::Orientation orientation, const ViewScrollInfo& info);
  ViewScrollInfo& InfoOf(Qt::Orientation orientation) {
    return orientation == Qt::Horizontal ? horizontal_ : vertical_;
  }
  void SetScrollOrigin(int x, int y);
  // The preview's scale field, Fit To Page button and Print Large Plots box, on its tool bar; they edit the
  // page's print settings.
  void AddPreviewScaleBar(QDialog* dialog, QPrintPreviewWidget* preview, const PreviewBounds& bounds);
  // The preview comes up: its field shows the page's print percentage, the page's printable bounds become
  // those of its layout option, and the pages are laid out again.
  void OnActivateView(QDialog* dialog, QPrintPreviewWidget* preview, const PreviewBounds& bounds);
  void DeleteBackBuffer();
  static void WindowDrawn(void* owner, const QRect& deviceRect);
  void HandlePointerMove(QPointF pixel, Qt::KeyboardModifiers modifiers, bool fromPen = false);
  void Type(const QString& text);
  void MakeActiveView();
  QRect ClientRect() const { return viewport()->rect(); }

  CVMRAppDoc* document_;
  DrawPort port_{};
  QImage buffer_;
  QRect bufferRect_;
  std::array<LayerImage, 3> layers_{};
  ViewScrollInfo horizontal_, vertical_;
  QRect contentExtent_;
  bool ready_ = false;
  bool plainMapping_ = true;
  bool painting_ = false;
  bool painted_ = false;     // the view has had its first paint
  bool inStages_ = false;    // the first paint of a large page is being drawn in stages
  bool stageDrawn_ = false;  // a stage of it has been drawn
  bool invalidating_ = false;
  bool altPress_ = false;
  double scaleX_ = 1, scaleY_ = 1;
  Rect16 pending_ = kEmptyRect16;
  QPointF lastPointer_;
  float pressure_ = 0;
  PrintScaleRecord printState_{};
  std::unique_ptr<CVMRInkEvents> stylus_;
  ViewInkOverlay inkOverlay_{};
  // A drag from another program: the pictures it carries, and whether the tool layer took it.
  int dropCount_ = 0;
  bool dragAccepted_ = false;
};
