/*
 * Gives live value nodes their behaviour: a node's payload holds callbacks to measure, draw, copy
 * and destroy it and to supply its content, and the functions here set those callbacks or call
 * them. Boxed values are the kind built here, a child tree drawn on a background inside an
 * outline, with their own data kept in the payload's client bytes. Measuring settles the box that
 * drawing then uses, so changes to a node's measure or box mark it dirty.
 */
#include "text/objects/live_values.h"

#include <QPen>
#include <algorithm>
#include <cstring>

#include "model/sketch.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/primitives.h"
#include "render/print_layout.h"
#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/mfs_layout.h"

namespace {

// A new live value's box: 52 wide, 50 above the baseline.
constexpr int32_t kLiveBoxWidth = 52;
constexpr int32_t kLiveBoxAscent = 50;

}  // namespace

MfsLivePayload* LivePayload(MfsNode* node) { return MfsPayload<MfsLivePayload>(node); }

void SetLiveNodeMeasure(MfsNode* node, LiveMeasureOp measure) {
  if (!node || node->type != kMfsLiveValue) return;
  LivePayload(node)->measure = measure;
  // The present box came from the earlier measure, so the node has to be laid out again.
  MarkMfsDirty(node);
}

void SetLiveNodeFixedBox(MfsNode* node, int32_t width, int32_t ascent, int32_t descent) {
  if (!node || node->type != kMfsLiveValue) return;
  node->width = width;
  node->ascent = node->edgeAscent = ascent;
  node->descent = descent;
  node->overhang = 0;
  // Without a measure callback there is nothing of that kind to replace the box just set.
  LivePayload(node)->measure = nullptr;
  MarkMfsDirty(node);
}

void FillRectInColour(const Rect16& rect, const TextDrawContext* context, Colorref colour) {
  if (!context || !context->Port) return;
  TextStyle style = context->Style;
  // Style words hold a colour channel as its byte value plus one, and red is the lowest byte of
  // the colour: 0x0000FF is stored as 256, 1, 1.
  style.word[kStyleRed] = static_cast<int16_t>((colour & 0xFF) + 1);
  style.word[kStyleGreen] = static_cast<int16_t>(((colour >> 8) & 0xFF) + 1);
  style.word[kStyleBlue] = static_cast<int16_t>(((colour >> 16) & 0xFF) + 1);
  uint32_t fill = 0;
  // Leaves before the port's mode is changed, so there is nothing to restore.
  if (!PackStoredColour(&style.word[kStyleRed], &fill)) return;
  DrawPort* port = context->Port;
  const DrawPortMode mode = SetPortMode(kPortModeDc, port);
  if (port->Hdc) {
    const GdiHandle brush = CreateSolidBrush(fill & 0xFFFFFF);
    FillRect(port->Hdc, rect.left, rect.top, rect.right, rect.bottom, brush);
    DeleteObject(brush);
  }
  // Puts back the mode the caller had, whether or not there was a device context to fill.
  SetPortMode(mode, port);
}

int LiveInit(MfsNode* node) {
  MfsLivePayload* live = LivePayload(node);
  live->leadingKind = 1;
  live->trailingKind = 1;
  // A provisional box, so the node has a size before a measure callback has run.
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
  const MfsLivePayload* live = MfsPayload<MfsLivePayload>(original);
  // Runs last, so the callback finds the payload and box already filled in and may adjust them;
  // without one the copy counts as successful.
  return live->copy ? live->copy(copy, original) : 1;
}

MfsNode* LiveValueContent(const MfsNode* node) {
  const MfsLivePayload* live = MfsPayload<MfsLivePayload>(node);
  return live->content ? live->content(node) : nullptr;
}

// --- boxed values ---

namespace {

// The outline's pen width; the outline runs half of it inside the box.
constexpr double kBoxedOutlineWidth = 1.5;
constexpr double kBoxedOutlineInset = 0.75;

// Limits a value to the 16-bit range instead of letting it wrap: 40000 becomes 32767.
int16_t Clamp16(int32_t value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// Takes the box from the child, or from the size stored at an earlier measure while the value is
// hidden, so hiding a value does not shrink its box. The result is 1 when the box changed.
int MeasureBoxedValue(MfsNode* node, MfsDrawContext* context) {
  BoxedValueData* data = BoxedValueOf(node);
  MfsNode* child = node->firstChild;
  // No edge ascent is stored, so the stored ascent stands in for it when the child is not
  // measured.
  int32_t width = data->width, ascent = data->ascent, descent = data->descent, edgeAscent = data->ascent;
  if (child && !(data->flags & kBoxedValueHidden)) {
    LayoutNode(child, context);
    // The child's overhang is counted into the width, so the box encloses it and the node itself
    // has none: width 30 with overhang 2 gives 32 plus the margins.
    width = child->width + child->overhang;
    ascent = child->ascent;
    descent = child->descent;
    edgeAscent = child->edgeAscent;
    data->width = Clamp16(width);
    data->ascent = Clamp16(ascent);
    data->descent = Clamp16(descent);
  }
  if (child) {
    child->x = static_cast<int16_t>(kBoxedValueMarginX);
    child->y = 0;
  }
  // Saved before the fields are overwritten, for the comparison that decides the result.
  const int32_t before[5] = {node->width, node->overhang, node->edgeAscent, node->ascent, node->descent};
  node->width = width + 2 * kBoxedValueMarginX;
  node->overhang = 0;
  node->edgeAscent = edgeAscent + kBoxedValueMarginY;
  node->ascent = ascent + kBoxedValueMarginY;
  node->descent = descent + kBoxedValueMarginY;
  node->caretCount = 1;
  const int32_t after[5] = {node->width, node->overhang, node->edgeAscent, node->ascent, node->descent};
  return std::equal(before, before + 5, after) ? 0 : 1;
}

void DrawBoxedValue(MfsNode* node, MfsDrawContext* context) {
  DrawPort* port = context->text.Port;
  const int32_t x = context->text.X, y = context->text.Y;
  // X is the left edge and Y the baseline, so the top lies edgeAscent above Y and the bottom
  // descent below it.
  const Rect16 box{SaturateMfsPosition(x), SaturateMfsPosition(int64_t{y} - node->edgeAscent),
                   SaturateMfsPosition(int64_t{x} + node->width), SaturateMfsPosition(int64_t{y} + node->descent)};
  if (port && CurrentSketch()) {
    // The port's own background colour is the starting value in case the sketch call leaves it
    // unchanged.
    Colorref background = port->BackgroundColour;
    CurrentSketchBackgroundColour(&background);
    FillRectInColour(box, &context->text, background);
  }
  // Hiding leaves out the children alone; the background and the outline are still drawn.
  if (!(BoxedValueOf(node)->flags & kBoxedValueHidden)) DrawMfsChildren(node, context);
  if (!port) return;
  uint32_t colour = 0;
  // A text colour that cannot be packed gives a black outline.
  if (!PackStoredColour(&context->text.Style.word[kStyleRed], &colour)) colour = 0;
  QPen pen(ColorrefToQColor(colour), kBoxedOutlineWidth);
  const double d = kBoxedOutlineInset;
  const QPointF corners[4] = {{box.left + d, box.top + d},
                              {box.right - d, box.top + d},
                              {box.right - d, box.bottom - d},
                              {box.left + d, box.bottom - d}};
  const DrawPortMode mode = SetPortMode(kPortModeGraphics, port);
  DrawPolygonPoints(port, corners, 4, pen);
  SetPortMode(mode, port);
}

// Hands out a copy, so the caller's tree is independent of the node's child; an empty box yields a
// placeholder.
MfsNode* BoxedValueContent(const MfsNode* node) {
  return node->firstChild ? CopyMfsTree(node->firstChild) : NewMfsNode(kMfsPlaceholder, nullptr, 0);
}

}  // namespace

BoxedValueData* BoxedValueOf(MfsNode* node) {
  // The data lives inside the payload's fixed client bytes, so a field added to BoxedValueData
  // must still fit there.
  static_assert(sizeof(BoxedValueData) <= kLiveClientDataBytes);
  return reinterpret_cast<BoxedValueData*>(LivePayload(node)->clientData);
}

MfsNode* NewLiveNode(MfsNode* parent, LiveMeasureOp measure, LiveDrawOp draw, LiveContentOp content) {
  MfsNode* node = NewMfsNode(kMfsLiveValue, parent, 0);
  if (!node) return nullptr;
  MfsLivePayload* live = LivePayload(node);
  live->measure = measure;
  live->draw = draw;
  live->content = content;
  // Zeroed client data gives a new boxed value no flags and a stored size of 0, so until it has a
  // child it measures as its margins alone.
  std::memset(live->clientData, 0, sizeof live->clientData);
  MarkMfsDirty(node);
  return node;
}

MfsNode* NewLiveValueNode(MfsNode* parent) {
  return NewLiveNode(parent, MeasureBoxedValue, DrawBoxedValue, BoxedValueContent);
}
