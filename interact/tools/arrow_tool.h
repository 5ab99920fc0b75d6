#pragma once
// The arrow tool (tool types 1 to 3, which differ only in their drag mode): a click on an unselected object
// adds it to the selection, a click in empty space clears it, a drag of an unselected object drags that
// object alone and a drag of a selected one the whole selection; labels are dragged, a press on a crossing
// of two paths makes the intersection point, and a press in empty space drags a selection marquee. The
// pointer dispatch calls these in the states the tool owns.
#include <cstdint>

#include "interact/tools/interaction_state.h"
#include "platform/result_codes.h"

struct GObj;

// The alert of a selection whose dependency traversal refuses the drag.
constexpr ResultCode kAlertCannotDrag = 138;

void ArrowHover(uint8_t flags);
void ArrowPress(uint8_t flags);
// A move in one of the arrow tool's pressed states.
void ArrowMove(InteractionState state, uint8_t flags);
// The end of a pressed state: release set when the pointer came up, else a cancel.
void ArrowEndStep(InteractionState state, int release, uint8_t flags);
// A double click on the press's object; false when nothing handled it.
bool ArrowDoubleClick(uint8_t flags);

// The arrow tool's hover prompt over an object: the hint says what a click or drag would do.
void ArrowHoverHint(int intersection, int otherSelectedUnder, GObj* object);
// Deselects the object the first click of a double click selected, and keeps the coming release from
// toggling the selection again; the object.
GObj* UndoFirstClickSelection();
// Reselects the objects selected before the marquee and selects every selectable object the marquee meets.
void SelectInMarquee();
