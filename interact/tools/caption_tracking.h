#pragma once
// Captions under the pointer: the width handle of a selected caption, dragged to change where its text
// wraps, and the live references inside a caption's text, pressed to show the object they name.
#include <cstdint>

#include "model/rect16.h"
#include "platform/result_codes.h"

struct GObj;

// The record of a caption's width change, kept for undo: the caption, its top-left corner and wrap width.
struct CaptionWidthRecord {
  uint32_t object;
  int16_t left, top;
  int32_t wrapWidth;
};
static_assert(sizeof(CaptionWidthRecord) == 12, "the width record is three words");

// Sets a caption's top-left corner and wrap width from the record and keeps the present ones in it (the
// record is its own inverse).
ResultCode SetCaptionWrapWidth(uint8_t* payload);
// 1 when the point lies on the width handle of a selected caption: the 6 x 6 square whose right and bottom
// edges are the caption's.
int HitCaptionResizeHandle(const GObj* object, Point16 point);
// The caption class's hover handler: over the width handle it takes the pointer with the width drag, over
// a live reference with the reference press; 0 elsewhere.
int CaptionHoverHandler(GObj* object, void* event);

// Installs the hover handler in the caption class's row and the replay of width records for the scope's
// lifetime.
class CaptionTrackingScope {
 public:
  CaptionTrackingScope();
  ~CaptionTrackingScope();
  CaptionTrackingScope(const CaptionTrackingScope&) = delete;
  CaptionTrackingScope& operator=(const CaptionTrackingScope&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};
