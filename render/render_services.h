#pragma once
// What the drawing code gives the sketch model (RenderServiceOps of model/service_ops.h: the stroke
// extent, flushing and fading the views) and its own print layout (SketchRenderLinks of
// render/print_layout.h: content bounds and the print pass). Start-up installs them once.
void InstallRenderServices();
