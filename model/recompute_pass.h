#pragma once
// The services a recompute calls for every object (the label operations and the sketch's bounds index), read
// once and kept for a pass that recomputes the same few objects many times over: the nodes of a transformed
// picture, the samples of a locus.
#include <cstdint>

#include "model/bounds_index.h"
#include "model/rect16.h"

struct GObj;
struct Sketch;

struct RecomputePass {
  // Null where the text folder installed none (the neutral operation would do nothing: no label is shown and
  // none has a rectangle), so that the pass skips the call.
  int (*isLabelShown)(const GObj* object);
  void (*updateLabelPlacement)(GObj* object);
  int (*getLabelRect)(const GObj* object, Rect16* rect);
  PassBoundsNotices boundsNotices;
  // Reads the services for a pass over the sketch's objects (the current sketch's without one).
  explicit RecomputePass(const Sketch* sketch);
  RecomputePass();
};
