#pragma once
// Copies of text objects (snapshot kind 8): a copy keeps a laid-out copy of the text the object shows, its
// defined state and its bounds, and draws by lending them to the live object for one drawing.
#include <cstdint>

#include "model/rect16.h"
#include "render/snapshot_kinds.h"

struct DrawPort;
struct GObj;

// One record: the copy's text (a node handle), its defined state and its bounds.
struct TextSnapshotRecord {
  uint32_t tree;
  int32_t defined;
  Rect16 bounds;
};
static_assert(sizeof(TextSnapshotRecord) == 16);

// The copies' drawing (mode kSnapshotDraw, kSnapshotDrawSelected or kSnapshotDrawScaled): every defined copy
// is drawn by the text object the kind context names, with the copy's text and bounds and the container's
// style; the object's own text and bounds come back afterwards. The last bounds lent (or the object's own).
Rect16 RenderTextObject(SnapshotEnumerateOp enumerate, DrawPort* port, int mode, const GObj* container,
                        const void* kindContext, const void* data);
// The operations of the text row.
SnapshotKind TextSnapshotOps();
