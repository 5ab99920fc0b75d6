#pragma once
// Check boxes inside formatted text: a live value whose box is sized from the font and drawn as the
// system's check box, ticked, in a third state or empty, hot or pushed.
#include <cstdint>

#include "model/rect16.h"
#include "text/mfs/mfs_node.h"

struct MfsDrawContext;

// States of a check box.
constexpr uint16_t kCheckBoxEmpty = 0;
constexpr uint16_t kCheckBoxTicked = 1;
constexpr uint16_t kCheckBoxThirdState = 2;
// Press looks.
constexpr uint16_t kCheckBoxHot = 1;
constexpr uint16_t kCheckBoxPushed = 2;

// The client data of a check box.
struct CheckBoxData {
  uint16_t state;
  uint16_t press;
};
CheckBoxData* CheckBoxOf(MfsNode* node);

// A new free check box (empty, not pressed); null when memory is short.
MfsNode* NewCheckBoxNode();
// The box from the font's ascent a (made even): a plus the minimum line thickness wide, a - a/4 above the
// baseline and a/4 below. 1 when the box changed.
int MeasureCheckBoxNode(MfsNode* node, MfsDrawContext* context);
// Draws the check box inside the node's box, inset by the minimum line thickness.
void DrawCheckBoxNode(MfsNode* node, MfsDrawContext* context);
// Draws the system's check box over a rectangle of the context's port in a state and press look.
void DrawSketchCheckBox(const Rect16& rect, uint16_t state, MfsDrawContext* context, uint16_t press);
