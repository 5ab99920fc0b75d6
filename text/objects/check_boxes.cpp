/*
 * Sizes and paints a check box that sits in formatted text as a live value. Measuring stores the
 * box in the node; drawing reads it back with the state and press kept in the node's client data,
 * so a node must be measured before it is drawn.
 */
#include "text/objects/check_boxes.h"

#include <algorithm>

#include "platform/frame_control.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "render/text_draw.h"
#include "text/mfs/mfs_layout.h"
#include "text/objects/live_values.h"

namespace {

int32_t MinimumLineThickness() { return std::max(1, DrawingMetrics.TextRuleWidths[0]); }

}  // namespace

CheckBoxData* CheckBoxOf(MfsNode* node) {
  // The data is laid directly over the payload's client bytes, so a larger struct must fail to
  // compile, not overrun them.
  static_assert(sizeof(CheckBoxData) <= kLiveClientDataBytes);
  return reinterpret_cast<CheckBoxData*>(LivePayload(node)->clientData);
}

MfsNode* NewCheckBoxNode() { return NewLiveNode(nullptr, MeasureCheckBoxNode, DrawCheckBoxNode, nullptr); }

int MeasureCheckBoxNode(MfsNode* node, MfsDrawContext* context) {
  int ascent = 0;
  GetStyleTextMetrics(&context->text, &ascent, nullptr, nullptr);
  // An ascent of 13 becomes 14: 14 / 4 = 3 below the baseline, 11 above.
  if (ascent & 1) ++ascent;
  const int32_t before[5] = {node->width, node->overhang, node->edgeAscent, node->ascent, node->descent};
  node->width = ascent + MinimumLineThickness();
  node->overhang = 0;
  node->edgeAscent = node->ascent = ascent - ascent / 4;
  node->descent = ascent / 4;
  const int32_t after[5] = {node->width, node->overhang, node->edgeAscent, node->ascent, node->descent};
  return std::equal(before, before + 5, after) ? 0 : 1;
}

void DrawCheckBoxNode(MfsNode* node, MfsDrawContext* context) {
  const int32_t m = MinimumLineThickness();
  const int32_t x = context->text.X, y = context->text.Y;
  // The bottom isn't inset because the width already holds one extra thickness m: with ascent 14
  // and m = 1 the rectangle is 13 by 13.
  const Rect16 box{SaturateMfsPosition(int64_t{x} + m), SaturateMfsPosition(int64_t{y} - node->ascent + m),
                   SaturateMfsPosition(int64_t{x} + node->width - m), SaturateMfsPosition(int64_t{y} + node->descent)};
  const CheckBoxData* data = CheckBoxOf(node);
  DrawSketchCheckBox(box, data->state, context, data->press);
}

void DrawSketchCheckBox(const Rect16& rect, uint16_t state, MfsDrawContext* context, uint16_t press) {
  DrawPort* port = context ? context->text.Port : nullptr;
  if (!port) return;
  uint32_t flags = kFrameCheckBox | kFrameTransparent;
  if (state == kCheckBoxTicked) flags |= kFrameChecked;
  if (state == kCheckBoxThirdState) flags |= kFrameThreeState;
  if (press == kCheckBoxHot) flags |= kFrameHot;
  if (press == kCheckBoxPushed) flags |= kFramePushed;
  // The frame is drawn through the raw Hdc, so the port enters DC mode first and gets its previous
  // mode back afterwards.
  const DrawPortMode mode = SetPortMode(kPortModeDc, port);
  DrawFrameControl(port->Hdc, rect.left, rect.top, rect.right, rect.bottom, kFrameControlButton, flags);
  SetPortMode(mode, port);
}
