#include "render/render_services.h"

#include "model/sketch.h"
#include "render/paint_pass.h"
#include "render/snapshot_kinds.h"
#include "render/stroke_tables.h"
#include "render/view_paint.h"

namespace {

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

SketchRenderLinks LayoutLinks() {
  SketchRenderLinks layout{};
  layout.ComputeContentBounds = LayoutContentBounds;
  layout.PrintableBounds = PrintableBoundsOf;
  layout.PaintPass = PrintPass;
  return layout;
}

}  // namespace

void InstallRenderServices() {
  InstallRenderServiceOps(ModelServices());
  InstallSketchRenderLinks(LayoutLinks());
}

RenderServicesScope::RenderServicesScope() : model_(ModelServices()), layout_(LayoutLinks()) {}
