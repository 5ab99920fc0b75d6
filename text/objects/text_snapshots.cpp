/*
 * Implements the snapshot operations for text objects. Filling a record copies and lays out the
 * object's current tree and stores its handle with the defined state and bounds. Hit tests read
 * only the records, while drawing lends each record's tree and bounds to the live object through
 * LendTextCopy and puts the object's own back afterwards. The kind context carries the live
 * object's handle from TextSnapshotMaker to RenderTextObject.
 */
#include "text/objects/text_snapshots.h"

#include <cstring>

#include "model/gobj.h"
#include "model/object_list.h"
#include "render/draw_port.h"
#include "text/mfs/mfs_layout.h"
#include "text/objects/text_objects.h"

namespace {

TextSnapshotRecord ReadRecord(const GObj* container, const uint8_t* record) {
  // The record need not start at the beginning of a copy's bytes; the container's layout gives its
  // offset. The bytes are copied out, so the record needs no particular alignment.
  const CopyLayout layout = CopyLayoutOf(container, sizeof(TextSnapshotRecord));
  TextSnapshotRecord r;
  std::memcpy(&r, record + layout.recordOffset, sizeof r);
  return r;
}

// Reads back the handle that TextSnapshotMaker stored. The result is null without a context, when
// the handle finds no object, or when that object has no text part.
GObj* TextObjectOfContext(const void* kindContext) {
  if (!kindContext) return nullptr;
  uint32_t handle = 0;
  std::memcpy(&handle, kindContext, sizeof handle);
  GObj* object = GObjOfHandle(handle);
  return object && HasTextObjectPart(object) ? object : nullptr;
}

// A laid-out copy of the text the object shows.
MfsNode* CopyShownText(const GObj* object) {
  if (!HasTextObjectPart(object)) return nullptr;
  const TextObjectPart* part = TextObjectPartOf(object);
  MfsNode* copy = CopyMfsTree(part->tree);
  if (!copy) return nullptr;
  DrawPort* port = AcquireSketchPort(nullptr);
  // The layout uses the object's text format at origin 0, 0; the copy's place is kept apart, in
  // the record's bounds.
  MfsDrawContext context = MakeMfsDrawContext(port, &part->format, 0, 0);
  LayoutMfsTree(copy, &context);
  ReleaseSketchPort(port);
  return copy;
}

void TextSnapshotSize(const GObj*, int, uint32_t* contextSize, uint32_t* recordSize) {
  *contextSize = sizeof(uint32_t);
  *recordSize = sizeof(TextSnapshotRecord);
}

uint8_t* FillTextRecord(const GObj* object, uint8_t* cursor, double, const void*) {
  // The record is written even when no copy of the tree could be made. Its tree then stays 0, the
  // cursor still advances by one full record, and LendTextCopy passes over it when drawing.
  TextSnapshotRecord r{0, object->defined ? 1 : 0, object->bounds};
  if (MfsNode* copy = CopyShownText(object)) {
    r.tree = MfsNodeHandle(copy);
    // Without a handle the record could not lead back to the copy, and FreeTextSnapshots would
    // never reach it, so it is freed at once.
    if (!r.tree) FreeMfsNode(copy);
  }
  std::memcpy(cursor, &r, sizeof r);
  return cursor + sizeof r;
}

SnapshotFillerOp TextSnapshotMaker(const GObj* object, int, void* kindContext) {
  // These four bytes are the context size that TextSnapshotSize announces.
  if (kindContext) std::memcpy(kindContext, &object->handle, sizeof(uint32_t));
  return FillTextRecord;
}

void FreeTextSnapshots(void* block, uint32_t recordSize, uint32_t count) {
  if (!block) return;
  const auto* bytes = static_cast<const uint8_t*>(block);
  // The trees go before the block, because their handles are stored in it. Records too small to
  // hold a TextSnapshotRecord are not read, but the block is still released.
  for (uint32_t i = 0; recordSize >= sizeof(TextSnapshotRecord) && i < count; ++i) {
    TextSnapshotRecord r;
    std::memcpy(&r, bytes + size_t(i) * recordSize, sizeof r);
    FreeMfsNode(MfsNodeOfHandle(r.tree));
  }
  FreeSnapshotBlock(block, recordSize, count);
}

// A walk over the defined copies: a point inside or a rectangle met.
struct TextHitWalk {
  const GObj* container;
  Point16 point;
  const Rect16* rect;
  bool hit;
};

// Returns 1 to go on to the next copy and 0 to end the walk at the first hit. Undefined copies are
// passed over, so they can never be hit.
int HitTextCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<TextHitWalk*>(context);
  const TextSnapshotRecord r = ReadRecord(walk->container, record);
  if (!r.defined) return 1;
  const Rect16& b = r.bounds;
  if (walk->rect) {
    walk->hit = RectsOverlap(b, *walk->rect) != 0;
  } else {
    const Point16 p = walk->point;
    // All four edges count as inside: bounds from 10 to 50 take a point at x 50.
    walk->hit = p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom;
  }
  return walk->hit ? 0 : 1;
}

int HitTextSnapshots(Point16 point, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                     const void* data) {
  if (!enumerate) return 0;
  TextHitWalk walk{container, point, nullptr, false};
  enumerate(data, HitTextCopy, &walk);
  return walk.hit ? 1 : 0;
}

int TextSnapshotsMeetRect(const Rect16* rect, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                          const void* data) {
  if (!enumerate || !rect) return 0;
  TextHitWalk walk{container, {}, rect, false};
  enumerate(data, HitTextCopy, &walk);
  return walk.hit ? 1 : 0;
}

// Makes the live object look like one copy. The tree is only lent and still belongs to the record,
// so RenderTextObject must put the object's own tree back. Returns 0, leaving the object
// untouched, for an undefined copy or one without a tree.
int LendTextCopy(GObj* templateObject, const uint8_t* record, const void* fillData) {
  const TextSnapshotRecord r = ReadRecord(static_cast<const GObj*>(fillData), record);
  MfsNode* tree = MfsNodeOfHandle(r.tree);
  if (!r.defined || !tree) return 0;
  TextObjectPartOf(templateObject)->tree = tree;
  templateObject->bounds = r.bounds;
  templateObject->defined = 1;
  return 1;
}

void DrawTextSnapshots(DrawPort* port, const GObj* container, const void* kindContext, SnapshotEnumerateOp enumerate,
                       const void* data) {
  RenderTextObject(enumerate, port, kSnapshotDraw, container, kindContext, data);
}
void DrawTextSnapshotsSelected(DrawPort* port, const GObj* container, const void* kindContext,
                               SnapshotEnumerateOp enumerate, const void* data) {
  RenderTextObject(enumerate, port, kSnapshotDrawSelected, container, kindContext, data);
}
void DrawTextSnapshotsScaled(DrawPort* port, const GObj* container, const void* kindContext,
                             SnapshotEnumerateOp enumerate, const void* data) {
  RenderTextObject(enumerate, port, kSnapshotDrawScaled, container, kindContext, data);
}

}  // namespace

Rect16 RenderTextObject(SnapshotEnumerateOp enumerate, DrawPort* port, int mode, const GObj* container,
                        const void* kindContext, const void* data) {
  GObj* object = TextObjectOfContext(kindContext);
  // Without a live text object there is nothing to lend the copies to, so nothing is drawn and the
  // container's bounds are the answer, or an empty rectangle without a container.
  if (!object) return container ? container->bounds : Rect16{};
  TextObjectPart* part = TextObjectPartOf(object);
  MfsNode* const tree = part->tree;
  const Rect16 bounds = object->bounds;
  const int32_t highlighted = part->highlightedReference;
  // A copy's text shows no highlighted reference of the live text.
  part->highlightedReference = 0;
  DrawWithStyleOf(container, object, mode, port, enumerate, data, LendTextCopy, container);
  // Read before the restore below, which would overwrite the bounds of the last copy lent.
  const Rect16 last = object->bounds;
  // Left in place, the lent tree would be shared by the live object and the record, and freeing
  // the snapshots would leave the object pointing at freed memory.
  part->tree = tree;
  object->bounds = bounds;
  part->highlightedReference = highlighted;
  return last;
}

SnapshotKind TextSnapshotOps() {
  // Value-initialised, so operations not assigned below stay null.
  SnapshotKind ops{};
  ops.SnapshotSize = TextSnapshotSize;
  ops.FreeSnapshot = FreeTextSnapshots;
  ops.GetSnapshotMaker = TextSnapshotMaker;
  ops.DrawSnapshot = DrawTextSnapshots;
  ops.DrawSnapshotSelected = DrawTextSnapshotsSelected;
  ops.DrawSnapshotScaled = DrawTextSnapshotsScaled;
  ops.HitSnapshot = HitTextSnapshots;
  ops.SnapshotMeetsRect = TextSnapshotsMeetRect;
  return ops;
}
