#pragma once
// The paint pass: a rectangle of the current sketch drawn into a drawing port layer by layer, the content
// bounds that set the view's scroll range, and erasing traces.
#include <cstdint>

#include "model/rect16.h"

struct DelayedProgress;
struct DrawPort;
struct GObj;
struct PrintScaleRecord;
struct Sketch;

// Paint modes.
constexpr int kPaintView = 0;
constexpr int kPaintPrint = 1;
constexpr int kPaintExport = 2;

// The command category mask marked dirty when traces are erased (category 13), and the command category of
// trace commands.
constexpr uint32_t kRefreshTracesErased = 0x2000;
constexpr int kTraceCommandCategory = 13;

// Paints r of the current sketch (grown by the largest stroke extent) into the port: mode 0 the view
// (traces, highlights, hot objects last, overlay feedback, content bounds), mode 1 print and mode 2 the
// export of the selection (through the classes' scaled drawing).
void PaintDirtyRegion(DrawPort* port, const Rect16& r, int mode, const PrintScaleRecord* scale);
// While it lives, the print and export passes count the objects they draw on the progress of a long
// operation (one step per object: the progress's range is the number of objects to draw), and stop drawing
// once the user cancels it.
class PaintProgressScope {
 public:
  explicit PaintProgressScope(DelayedProgress* progress);
  ~PaintProgressScope();
  PaintProgressScope(const PaintProgressScope&) = delete;
  PaintProgressScope& operator=(const PaintProgressScope&) = delete;

  // Whether the user cancelled: what was drawn is not the whole.
  bool cancelled() const { return cancelled_; }
  // The pass drew an object: counted on the innermost scope that lives, if any.
  static void CountDrawnObject();

 private:
  DelayedProgress* progress_;
  int32_t drawn_ = 0;
  bool cancelled_ = false;
  PaintProgressScope* outer_;
};

// The highlights of the layer's selected, defined objects whose bounds meet r.
void DrawLayerHighlights(int layer, DrawPort* port, const Rect16& r);
// Draws the object's trace into the view's image layers and grows the sketch's trace rectangle.
void PaintObjectTrace(GObj* object, DrawPort* port, int layer);

// The union of the defined, shown objects' bounds (only selected ones with onlySelected; visible bounds of
// unbounded classes with useVisibleBounds; large plots clipped to the window with clipLargePlots) and
// their label rectangles. Empty when nothing qualifies.
void ComputeContentBounds(int onlySelected, int useVisibleBounds, int clipLargePlots, Rect16* out);
void UpdateContentBounds(int clipLargePlots);
// Updates the content bounds; when they changed, the view's scroll range is updated a little later.
void CheckContentBoundsChanged();
// Clears the trace layers of the sketch's views and repaints where the traces were.
void EraseSketchTraces(Sketch* sketch);
