#include "render/paint_pass.h"

#include <cstdlib>
#include <vector>

#include "foundation/deferred_tasks.h"
#include "foundation/delayed_progress.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "model/bounds_index.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "render/draw_port.h"
#include "render/print_layout.h"
#include "render/stroke_tables.h"
#include "render/view_paint.h"

namespace {

constexpr int kHighlightModes[kDrawLayerCount] = {2, 1, 1, 2, 0, 0, 0, 2, 1, 1, 0, 0};
constexpr int kMaxHotSetAside = 2;
constexpr int32_t kLargePlotInches = 7;

bool IsSelected(const GObj* object) { return object->nextSelected != kGObjUnlinked; }
bool IsDrawable(const GObj* object) { return object->defined && object->hiddenState == kShown; }

// Grows a rectangle by the largest stroke extent; a side that would pass the 16-bit limits keeps its value.
Rect16 GrowByStrokeExtent(Rect16 r) {
  int32_t e = LargestStrokeExtent();
  if (r.left - e > -32768) r.left = int16_t(r.left - e);
  if (r.top - e > -32768) r.top = int16_t(r.top - e);
  if (r.right + e < 32767) r.right = int16_t(r.right + e);
  if (r.bottom + e < 32767) r.bottom = int16_t(r.bottom + e);
  return r;
}

Rect16 ContentRectOf(const GObj* object) {
  return GObjClassOf(object->classIndex).IsUnbounded ? object->visibleBounds : object->bounds;
}

void AddLabelRect(const GObj* object, Rect16* rect) {
  Rect16 label;
  if (TextServices().GetLabelRect(object, &label)) RectUnion(*rect, label);
}

Rect16 TestRectOf(const GObj* object) {
  Rect16 test = object->bounds;
  AddLabelRect(object, &test);
  return test;
}

void DrawFollowingLabel(DrawPort* port, GObj* object) {
  const GObjClass& cls = GObjClassOf(object->classIndex);
  if (TextServices().IsLabelShown(object) && cls.LabelFollowsObject && cls.LabelFollowsObject(object))
    TextServices().DrawLabelAtPosition(port, object);
}

bool SameRect(const Rect16& a, const Rect16& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsLargePlot(const GObj* object) {
  if (object->classIndex != ObjClass::kPlot) return false;
  int32_t limit = kLargePlotInches * PrintScreenResolution();
  const Rect16& b = object->bounds;
  return int32_t(b.right) - b.left > limit || int32_t(b.bottom) - b.top > limit;
}

// Objects this many places ahead of the one drawn are asked of memory while it is drawn: the objects of a
// large page are each met once, and their records arrive by then instead of stalling the drawing.
constexpr size_t kFetchAhead = 6;

// Asks for an object's record and the start of its class part, which its drawing reads, ahead of their use.
void FetchAhead(const GObj* object) {
  const char* bytes = reinterpret_cast<const char*>(object);
  for (size_t offset = 0; offset < sizeof(GObj) + 64; offset += 64) __builtin_prefetch(bytes + offset);
}

// Walks a layer's ring once from its head; the visitor may not unlink objects.
template <typename Visit>
void ForEachInRing(const Sketch* sketch, int layer, Visit visit) {
  GObj* head = sketch->ringHeads[layer];
  if (!head) return;
  GObj* object = head;
  do {
    GObj* next = object->ringNext;
    visit(object);
    object = next;
  } while (object && object != kGObjUnlinked && object != head);
}

PaintProgressScope* gPaintProgress = nullptr;

// The progress is told every this many objects: telling it lets the program's window answer, which costs
// far more than drawing one small object.
constexpr int32_t kObjectsPerProgressStep = 32;

// Scaled drawing of one object for print and export.
void PaintScaled(DrawPort* port, GObj* object, int layer, int mode, const PrintScaleRecord* scale) {
  if (mode == kPaintExport && !IsSelected(object)) return;
  const GObjClass& cls = GObjClassOf(object->classIndex);
  if (!cls.DrawScaled) return;
  RedrawViewLayers(port, layer);
  cls.DrawScaled(port, object, scale);
  DrawFollowingLabel(port, object);
}

// The view's drawing of one layer: highlights in the layer's mode, hot objects after the others. forEach
// hands over the layer's objects in ring order: all of them (and their rectangles join the content bounds),
// or those an index found meeting the rectangle (content is null: the index keeps the bounds).
// drawHighlights draws the layer's highlights.
template <typename ForEach, typename DrawHighlights>
void PaintViewLayer(DrawPort* port, int layer, const Rect16& r, Rect16* content, ForEach forEach,
                    DrawHighlights drawHighlights) {
  int highlightMode = kHighlightModes[layer];
  bool started = false, needsHighlights = false;
  GObj* setAside[kMaxHotSetAside] = {};
  int setAsideCount = 0;
  // The label rectangle is asked once per object, for the content and the overlap test alike; without an
  // installed label operation no object has one, and the call is skipped.
  int (*const getLabelRect)(const GObj*, Rect16*) =
      InstalledTextServiceOps().GetLabelRect ? TextServices().GetLabelRect : nullptr;
  forEach([&](GObj* object) {
    if (!IsDrawable(object)) return;
    if (content) RectUnion(*content, ContentRectOf(object));
    Rect16 test = object->bounds;
    Rect16 label;
    if (getLabelRect && getLabelRect(object, &label)) {
      if (content) RectUnion(*content, label);
      RectUnion(test, label);
    }
    if (!RectsOverlap(test, r)) return;
    if (!started) {
      started = true;
      RedrawViewLayers(port, layer);
      if (highlightMode == 0) drawHighlights();
    }
    bool selected = IsSelected(object);
    if (!(selected && highlightMode == 2)) {
      if ((object->hotFlags & kHotFlagHot) && setAsideCount < kMaxHotSetAside) {
        setAside[setAsideCount++] = object;
      } else if (DrawOp draw = GObjClassOf(object->classIndex).Draw) {
        draw(port, object);
      }
    }
    if (object->traced && object->motionState) PaintObjectTrace(object, port, layer);
    DrawFollowingLabel(port, object);
    if (selected && highlightMode != 0) needsHighlights = true;
  });
  while (setAsideCount > 0) {
    GObj* object = setAside[--setAsideCount];
    if (DrawOp draw = GObjClassOf(object->classIndex).Draw) draw(port, object);
  }
  if (needsHighlights) drawHighlights();
}

// Draws the highlights of those objects forEach hands over that are selected, defined and meet r.
template <typename ForEach>
void DrawHighlightsOf(DrawPort* port, const Rect16& r, ForEach forEach) {
  bool saved = false;
  forEach([&](GObj* object) {
    if (!IsSelected(object) || !object->defined || !RectsOverlap(object->bounds, r)) return;
    if (!saved) {
      saved = true;
      SaveRestorePortDC(port, 1);
    }
    if (DrawOp drawSelected = GObjClassOf(object->classIndex).DrawSelected) drawSelected(port, object);
  });
  if (saved) SaveRestorePortDC(port, 0);
}

// The view's drawing of all layers, the objects found through the sketch's index where it keeps one.
void PaintViewLayers(Sketch* sketch, DrawPort* port, const Rect16& r, Rect16* content) {
  if (BoundsIndex* index = PreparedBoundsIndex(sketch)) {
    std::vector<GObj*> meeting[kDrawLayerCount];
    CollectObjectsMeeting(index, r, meeting);
    RectUnion(*content, IndexedContentBounds(index));
    for (int layer = 1; layer < kDrawLayerCount; ++layer) {
      PaintViewLayer(
          port, layer, r, nullptr,
          [&](auto visit) {
            const std::vector<GObj*>& objects = meeting[layer];
            for (size_t i = 0; i < objects.size(); ++i) {
              if (i + kFetchAhead < objects.size()) FetchAhead(objects[i + kFetchAhead]);
              visit(objects[i]);
            }
          },
          [&] {
            // The selection, not the ring, tells which objects of the layer are highlighted.
            std::vector<GObj*> selected;
            CollectSelectedOfLayer(index, sketch->selectionHead, layer, &selected);
            DrawHighlightsOf(port, r, [&](auto visit) {
              for (GObj* object : selected) visit(object);
            });
          });
    }
    return;
  }
  for (int layer = 1; layer < kDrawLayerCount; ++layer)
    PaintViewLayer(
        port, layer, r, content, [&](auto visit) { ForEachInRing(sketch, layer, visit); },
        [&] { DrawLayerHighlights(layer, port, r); });
}

}  // namespace

void PaintDirtyRegion(DrawPort* port, const Rect16& r, int mode, const PrintScaleRecord* scale) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  Rect16 savedPaintRect = sketch->paintRect;
  Rect16 content = kEmptyRect16;
  TextServices().TextEditorRect(&content);
  bool painted = !(RectIsEmpty(r) && mode != kPaintExport);
  if (painted) {
    Rect16 grown = GrowByStrokeExtent(r);
    sketch->paintRect = grown;
    if (mode == kPaintView) PaintViewLayers(sketch, port, grown, &content);
    for (int layer = 1; layer < kDrawLayerCount && mode != kPaintView; ++layer) {
      ForEachInRing(sketch, layer, [&](GObj* object) {
        if (gPaintProgress && gPaintProgress->cancelled()) return;
        if (IsDrawable(object) && RectsOverlap(TestRectOf(object), grown)) {
          PaintScaled(port, object, layer, mode, scale);
          PaintProgressScope::CountDrawnObject();
        }
      });
    }
  }
  if (HasLayersLeft(port) && !RectIsEmpty(sketch->traceRect)) DrawViewLayers(port, 1);
  if (mode == kPaintView) {
    if (!RectIsEmpty(r)) RunOverlayHandlers(&r, port, sketch);
    if (painted && !SameRect(content, sketch->contentBounds)) {
      sketch->contentBounds = content;
      if (sketch->hostView) Host().ScheduleScrollRangeUpdate(sketch);
    }
  }
  sketch->paintRect = savedPaintRect;
}

PaintProgressScope::PaintProgressScope(DelayedProgress* progress) : progress_(progress), outer_(gPaintProgress) {
  gPaintProgress = this;
}

PaintProgressScope::~PaintProgressScope() { gPaintProgress = outer_; }

void PaintProgressScope::CountDrawnObject() {
  PaintProgressScope* scope = gPaintProgress;
  if (!scope || !scope->progress_) return;
  if (++scope->drawn_ % kObjectsPerProgressStep == 0 && !UpdateDelayedProgress(scope->progress_, scope->drawn_))
    scope->cancelled_ = true;
}

void DrawLayerHighlights(int layer, DrawPort* port, const Rect16& r) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || layer < 0 || layer >= kDrawLayerCount) return;
  // Without a selection there is nothing to highlight: the ring is not walked.
  if (!sketch->selectionHead || sketch->selectionHead == kGObjUnlinked) return;
  DrawHighlightsOf(port, r, [&](auto visit) { ForEachInRing(sketch, layer, visit); });
}

void PaintObjectTrace(GObj* object, DrawPort* port, int layer) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object) return;
  Rect16 rect = GrowByStrokeExtent(object->bounds);
  DrawObjectIntoLayer(object, port, layer, &rect);
  bool wasEmpty = RectIsEmpty(sketch->traceRect);
  RectUnion(sketch->traceRect, rect);
  if (wasEmpty && !RectIsEmpty(sketch->traceRect) && CurrentIsActive())
    InteractionServices().MarkCommandsDirty(kTraceCommandCategory);
}

void ComputeContentBounds(int onlySelected, int useVisibleBounds, int clipLargePlots, Rect16* out) {
  Rect16 bounds = kEmptyRect16;
  Sketch* sketch = CurrentSketch();
  // The bounds of every drawable object as a paint counts them: the sketch's index keeps that union up to
  // date with each change, so a large page is not walked again after every step of a drag. The index holds
  // the layers 1 and up; a page with objects in layer 0 is walked, and so is a page no paint has indexed
  // yet and no view shows (a walk costs less than building the index). A page a view shows has its index
  // built here when it has none yet, as its first paint would build it next.
  if (!onlySelected && useVisibleBounds && !clipLargePlots && sketch && !sketch->ringHeads[0]) {
    if (BoundsIndex* index = sketch->hostView ? PreparedBoundsIndex(sketch) : PreparedBoundsIndexOnceBuilt(sketch)) {
      if (out) *out = IndexedContentBounds(index);
      return;
    }
  }
  for (const GObj* object = sketch ? sketch->firstObject : nullptr; object; object = object->next) {
    if (!IsDrawable(object) || (onlySelected && !IsSelected(object))) continue;
    Rect16 own = useVisibleBounds ? ContentRectOf(object) : object->bounds;
    if (clipLargePlots && IsLargePlot(object)) RectIntersect(sketch->windowRect, own);
    RectUnion(bounds, own);
    AddLabelRect(object, &bounds);
  }
  if (out) *out = bounds;
}

void UpdateContentBounds(int clipLargePlots) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  Rect16 bounds;
  ComputeContentBounds(0, 1, clipLargePlots, &bounds);
  Rect16 editor;
  if (TextServices().TextEditorRect(&editor)) RectUnion(bounds, editor);
  if (PrintLayoutActive() && !RectIsEmpty(sketch->traceRect)) {
    Rect16 traces = sketch->traceRect;
    if (RectIntersect(sketch->windowRect, traces)) RectUnion(bounds, traces);
  }
  sketch->contentBounds = bounds;
}

void CheckContentBoundsChanged() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  Rect16 before = sketch->contentBounds;
  UpdateContentBounds(0);
  if (!SameRect(before, sketch->contentBounds) && sketch->hostView) Host().ScheduleScrollRangeUpdate(sketch);
}

void EraseSketchTraces(Sketch* sketch) {
  if (!sketch) return;
  if (sketch == ActiveSketch()) InteractionServices().MarkCommandMaskDirty(kRefreshTracesErased);
  CurrentSketchScope current(sketch);
  Host().ClearDocumentTraceLayers(sketch);
  Rect16 traces = sketch->traceRect;
  if (RectIntersect(sketch->windowRect, traces)) InvalidateRectArea(&traces);
  sketch->traceRect = kEmptyRect16;
}
