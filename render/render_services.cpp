/*
 * Fills two records of function pointers, one for the sketch model and one for the print layout,
 * and installs them so that both can call drawing code through the records. The small functions in
 * the unnamed namespace adapt existing operations to the signatures of the print layout record.
 * InstallRenderServices and RenderServicesScope build their records with the same two functions,
 * so both put the same operations in place.
 */
#include "render/render_services.h"

#include "model/class_table.h"
#include "model/gobj.h"
#include "model/recompute.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "render/paint_pass.h"
#include "render/snapshot_kinds.h"
#include "render/stroke_tables.h"
#include "render/view_paint.h"

namespace {

// The update has to come before the read, because the rectangle is taken from the sketch
// afterwards. Without a current sketch the answer is kEmptyRect16.
Rect16 LayoutContentBounds(int option) {
  UpdateContentBounds(option);
  Sketch* sketch = CurrentSketch();
  return sketch ? sketch->contentBounds : kEmptyRect16;
}

Rect16 PrintableBoundsOf(const Sketch* sketch) { return sketch->contentBounds; }

void PrintPass(DrawPort* port, const Rect16& pageRect, const PrintScaleRecord* record) {
  PaintDirtyRegion(port, pageRect, kPaintPrint, record);
}

RenderServiceOps ModelServices() {
  RenderServiceOps model{};
  model.LargestStrokeExtent = LargestStrokeExtent;
  model.SnapshotBudgetRowOf = SnapshotBudgetRowOfKind;
  model.FlushSketchViews = FlushSketchViews;
  model.FadeSketchTraces = FadeSketchTraces;
  return model;
}

// Printing stops what runs in the sketch first.
void StopActivitiesForPrinting() { MotionServices().StopOtherActivities(0); }

// After printing, text is measured again at the screen's resolution and everything recomputed.
void RemeasureAllObjects() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  for (GObj* object = sketch->firstObject; object; object = object->next) {
    // Classes whose row has no RemeasureText are passed over.
    if (ObjectOp remeasure = GObjClassOf(object->classIndex).RemeasureText) remeasure(object);
  }
}
void RecomputeEveryObject() {
  if (CurrentSketch()) RecomputeAllObjects(0);
}

SketchRenderLinks LayoutLinks() {
  SketchRenderLinks layout{};
  layout.ComputeContentBounds = LayoutContentBounds;
  layout.PrintableBounds = PrintableBoundsOf;
  layout.StopActivities = StopActivitiesForPrinting;
  layout.PaintPass = PrintPass;
  layout.RemeasureObjects = RemeasureAllObjects;
  layout.RecomputeObjects = RecomputeEveryObject;
  return layout;
}

}  // namespace

void InstallRenderServices() {
  InstallRenderServiceOps(ModelServices());
  InstallSketchRenderLinks(LayoutLinks());
}

// Members are destroyed in reverse order of declaration, so layout_ ends before model_.
RenderServicesScope::RenderServicesScope() : model_(ModelServices()), layout_(LayoutLinks()) {}
