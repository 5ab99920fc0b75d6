/*
 * Gives a live value node its starting box and passes destroying, copying and content requests on
 * to function pointers in its payload. A missing hook is allowed: destroying then does nothing
 * extra, copying succeeds and the content is null.
 */
#include "text/live_values.h"

#include "text/mfs_element_ops.h"

namespace {

// A new live value's box: 52 wide, 50 above the baseline.
constexpr int32_t kLiveBoxWidth = 52;
constexpr int32_t kLiveBoxAscent = 50;

}  // namespace

MfsLivePayload* LivePayload(MfsNode* node) { return MfsPayload<MfsLivePayload>(node); }

int LiveInit(MfsNode* node) {
  MfsLivePayload* live = LivePayload(node);
  live->leadingKind = 1;
  live->trailingKind = 1;
  node->width = kLiveBoxWidth;
  node->ascent = node->edgeAscent = kLiveBoxAscent;
  node->descent = 0;
  node->overhang = 0;
  MarkMfsDirty(node);
  return 1;
}

void LiveDestroy(MfsNode* node) {
  MfsLivePayload* live = LivePayload(node);
  if (live->destroy) live->destroy(node);
}

int LiveCopyPayload(MfsNode* copy, const MfsNode* original) {
  *LivePayload(copy) = *MfsPayload<MfsLivePayload>(original);
  copy->width = original->width;
  copy->overhang = original->overhang;
  copy->edgeAscent = original->edgeAscent;
  copy->ascent = original->ascent;
  copy->descent = original->descent;
  copy->caretCount = original->caretCount;
  // The hook runs last, when the copy already has the payload and box. The payload was assigned
  // member by member, so its pointers are still shared with the original until the hook replaces
  // them.
  const MfsLivePayload* live = MfsPayload<MfsLivePayload>(original);
  return live->copy ? live->copy(copy, original) : 1;
}

MfsNode* LiveValueContent(const MfsNode* node) {
  const MfsLivePayload* live = MfsPayload<MfsLivePayload>(node);
  return live->content ? live->content(node) : nullptr;
}
