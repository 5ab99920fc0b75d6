/*
 * Makes GDI pens in a text style's colour, in two independent ways that share one colour route:
 * style words, blend with the port background, then "none" turned into black. SelectStylePen keeps
 * one pen selected and makes another only when colour, width, device context or current selection
 * differ. PushStylePen and PopStylePen instead nest saved device context states on a stack. All of
 * this state is global to the program, so pushes and pops must pair up in last-in, first-out
 * order.
 */
#include "render/text_pens.h"

#include <cmath>

#include "foundation/paged_array.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/text_draw.h"

namespace {

struct PushedPen {
  GdiHandle Pen;
  // What SaveDC returned; 0 means the save failed and there is nothing to restore.
  int32_t SavedLevel;
  Colorref PreviousColour;
  // Pop restores this device context and ignores the context it is given.
  DeviceContext* Dc;
};

PagedArray* gPenStack = nullptr;
int32_t gPenDepth = 0;
Colorref gPushedColour = 0;
// A style pen made while no drawing section was open: nobody else deletes it.
GdiHandle gLoosePen = 0;

DeviceContext* ContextDc(const TextDrawContext* context) {
  return context && context->Port ? context->Port->Hdc : nullptr;
}

}  // namespace

uint32_t BlendStyleColor(const int16_t colourWords[3], Colorref given, float fraction) {
  // The red word alone decides "no colour"; a green or blue word below 1 just clamps to channel 0.
  if (!colourWords || colourWords[0] < 1) return kNoPackedColour;
  uint32_t result = 0;
  for (int i = 0; i < 3; ++i) {
    int own = colourWords[i] - 1;
    own = own < 0 ? 0 : own > 255 ? 255 : own;
    int channel = own;
    if (fraction < 1.0f) {
      double other = double((given >> (8 * i)) & 0xFF);
      // With given 100, own 200 and fraction 0.25 this is 75 + 50 = 125.
      channel = int((1.0 - fraction) * other + double(fraction) * own);
      channel = channel < 0 ? 0 : channel > 255 ? 255 : channel;
    }
    result |= uint32_t(channel) << (8 * i);
  }
  return result;
}

uint32_t ContextStyleColour(const TextDrawContext* context, float fraction) {
  if (!context) return kNoPackedColour;
  Colorref background = context->Port ? context->Port->BackgroundColour : 0xFFFFFF;
  return BlendStyleColor(&context->Style.word[kStyleRed], background, fraction);
}

Colorref DrawableColour(uint32_t colour) { return colour == kNoPackedColour ? 0 : colour & 0xFFFFFF; }

void SelectStylePen(TextDrawContext* context, int width) {
  DeviceContext* dc = ContextDc(context);
  if (!dc) return;
  Colorref colour = DrawableColour(ContextStyleColour(context, context->Opacity));
  // Matching values are not enough: other code may have selected another pen since, so the device
  // context is asked too.
  if (LastStylePen.Pen && LastStylePen.Dc == dc && LastStylePen.Colour == colour && LastStylePen.Width == width &&
      GetCurrentObject(dc, kObjPen) == LastStylePen.Pen) {
    return;
  }
  GdiHandle pen = CreatePen(kPenSolid, width, colour);
  if (!pen) return;  // the previous pen stays
  SelectObject(dc, pen);
  // The old pen goes after the new one is selected, because GDI does not delete a pen still
  // selected in a device context.
  if (gLoosePen && gLoosePen != pen) DeleteObject(gLoosePen);
  gLoosePen = CachePortObject(pen) ? 0 : pen;
  LastStylePen = {pen, colour, width, dc};
}

void SelectStylePenWidth(TextDrawContext* context, float width) {
  int rounded = int(std::lround(width));
  SelectStylePen(context, rounded < 1 ? 1 : rounded);
}

void PushStylePen(TextDrawContext* context) {
  DeviceContext* dc = ContextDc(context);
  if (!dc) return;
  if (!gPenStack) gPenStack = PagedArrayCreate(8, sizeof(PushedPen), 5, 0);
  auto* entry = static_cast<PushedPen*>(gPenStack ? PagedArrayElement(gPenStack, gPenDepth) : nullptr);
  if (!entry) return;
  Colorref colour = DrawableColour(ContextStyleColour(context, context->Opacity));
  GdiHandle pen = CreatePen(kPenSolid, 1, colour);
  if (!pen) return;
  *entry = {pen, SaveDC(dc), gPushedColour, dc};
  ++gPenDepth;
  // The state was saved before these two selections, so restoring it brings back the earlier pen
  // and brush together.
  SelectObject(dc, pen);
  SelectObject(dc, GetStockObject(kNullBrush));
  gPushedColour = colour;
}

void PopStylePen(TextDrawContext*) {
  if (gPenDepth == 0) return;
  auto* entry = static_cast<PushedPen*>(PagedArrayElement(gPenStack, gPenDepth - 1));
  --gPenDepth;
  if (!entry) return;
  // Restoring first deselects the pen, which lets DeleteObject free it.
  if (entry->SavedLevel) RestoreDC(entry->Dc, entry->SavedLevel);
  DeleteObject(entry->Pen);
  gPushedColour = entry->PreviousColour;
}

Colorref PushedPenColour() { return gPushedColour; }
int StylePenDepth() { return gPenDepth; }

void FreeStylePenStack() {
  PagedArrayFree(gPenStack);
  gPenStack = nullptr;
  gPenDepth = 0;
  gPushedColour = 0;
  if (gLoosePen) DeleteObject(gLoosePen);
  gLoosePen = 0;
}

void FillRectPenColour(DrawPort* port, const Rect16& rect) { FillRectPenColour(port, rect, gPushedColour); }
void FrameRectPenColour(DrawPort* port, const Rect16& rect) { FrameRectPenColour(port, rect, gPushedColour); }
