#pragma once
// What the drawing code gives the sketch model (RenderServiceOps of model/service_ops.h: the stroke
// extent, the snapshot kinds' locus budgets, flushing and fading the views) and its own print layout (SketchRenderLinks
// of render/print_layout.h: content bounds and the print pass). Start-up installs them once.
#include "model/service_ops.h"
#include "render/print_layout.h"

void InstallRenderServices();

// Installs them for the scope's lifetime, then puts the records installed before back (tests).
class RenderServicesScope {
 public:
  RenderServicesScope();

 private:
  RenderServiceOpsInstaller model_;
  SketchRenderLinksInstaller layout_;
};
