#pragma once
// Live values: elements whose measuring, drawing and content come from their creator's callbacks. Written
// as markup or plain text, a live value is replaced by its content tree.
#include <cstdint>

#include "model/rect16.h"
#include "platform/device_context.h"
#include "text/mfs/mfs_node.h"

struct TextDrawContext;

using LiveMeasureOp = int (*)(MfsNode* node, MfsDrawContext* context);
using LiveDrawOp = void (*)(MfsNode* node, MfsDrawContext* context);
// A new free tree that stands for the element in plain text and markup, or null.
using LiveContentOp = MfsNode* (*)(const MfsNode* node);
using LiveDestroyOp = void (*)(MfsNode* node);
using LiveCopyOp = int (*)(MfsNode* copy, const MfsNode* original);

constexpr int kLiveClientDataBytes = 16;

struct MfsLivePayload {
  int32_t leadingKind;  // edge kind of the leading side: 1 text, 0 fraction-like
  int32_t trailingKind;
  LiveMeasureOp measure;
  LiveDrawOp draw;
  LiveContentOp content;
  LiveDestroyOp destroy;  // frees the client data
  LiveCopyOp copy;        // copies the client data (without it the data is copied bit for bit); on
                          // failure it leaves the copy's data fit for destroy
  alignas(8) unsigned char clientData[kLiveClientDataBytes];
};

MfsLivePayload* LivePayload(MfsNode* node);
// Stores the measure operation and marks the node dirty.
void SetLiveNodeMeasure(MfsNode* node, LiveMeasureOp measure);
// Gives the node a fixed box (width, ascent and edge ascent, descent, no overhang) that layout keeps: the
// measure operation is removed. The node is marked dirty.
void SetLiveNodeFixedBox(MfsNode* node, int32_t width, int32_t ascent, int32_t descent);
// The content tree of a live value (a new free tree, the caller's to free), null when it has none.
MfsNode* LiveValueContent(const MfsNode* node);

// --- boxed values: a live value framing its first child (a parameter's value in its text) ---
// The client data of a boxed value: the last content box and the flags.
struct BoxedValueData {
  int16_t ascent, descent, width;
  uint16_t flags;  // kBoxedValueHidden
};
// The content is not shown; the box keeps the stored content size.
constexpr uint16_t kBoxedValueHidden = 0x1;
// Margins between the box and its content.
constexpr int32_t kBoxedValueMarginX = 5;
constexpr int32_t kBoxedValueMarginY = 3;

// A live node under parent (null: a free node) with the operations given and its client data cleared; null
// when memory is short.
MfsNode* NewLiveNode(MfsNode* parent, LiveMeasureOp measure, LiveDrawOp draw, LiveContentOp content);
// A boxed value under parent (null: a free node) with the boxed-value measure, draw and content operations;
// the caller appends the value tree as its child. Null when memory is short.
MfsNode* NewLiveValueNode(MfsNode* parent);
BoxedValueData* BoxedValueOf(MfsNode* node);

// Fills a rectangle of the context's port in the colour of a style whose colour words are the colour's
// channels + 1; the context's style (and so its font) is left as it was.
void FillRectInColour(const Rect16& rect, const TextDrawContext* context, Colorref colour);
