#pragma once
// The services a recompute calls for every object (the label operations and the sketch's bounds index), read
// once and kept for a pass that recomputes the same few objects many times over: the nodes of a transformed
// picture, the samples of a locus.
#include <cstdint>

#include "model/bounds_index.h"
#include "model/rect16.h"

struct GObj;
struct Sketch;

namespace recompute_pass_detail {
extern bool gDisplayDataDeferred;
}
// Whether the compute running may leave out its object's display-only data: the pixel boxes and rounded screen
// positions that drawing and hit-testing read. A prepared pass (model/prepared_recompute.h) sets it around the
// compute of an object whose such data no compute of the pass reads and which is recomputed in full before
// anything else reads it; a compute reads it to skip that work, and keeps the object's geometry and exists
// flag exact either way.
inline bool DisplayDataDeferred() { return recompute_pass_detail::gDisplayDataDeferred; }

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
