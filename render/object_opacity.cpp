/*
 * Turns an object's hot flags and the shared fade amount into opacity, ARGB colours and pen
 * measures, and brackets the drawing of one object with a saved and restored graphics state.
 * BeginObjectDrawState and EndObjectDrawState must be paired around the drawing, since the first
 * changes the port's mode and possibly its compositing and smoothing. Thinning keeps its counters
 * in the port, between StartThinning and StopThinning, and SetHatchOrigin reads them too. The rest
 * makes and frees an offscreen image with its device context.
 */
#include "render/object_opacity.h"

#include <QImage>
#include <cmath>
#include <new>

#include "model/class_table.h"
#include "model/gobj.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/stroke_tables.h"

namespace {

int32_t gFadeAmount = 0;

// Compound and out-of-table genera are ruled out first, so GenusIsA is asked only about a genus
// the table holds.
bool IsSimpleDescendant(GenusIndex genus, GenusIndex ancestor) {
  return !IsCompoundGenus(genus) && IsGenusInTable(genus) && GenusIsA(genus, ancestor);
}

GraphicsContext* GraphicsOf(DrawPort* port) {
  return port && port->Graphics && port->Graphics->GraphicsObject ? port->Graphics->GraphicsObject->Handle : nullptr;
}

// Stores failures only: a later success does not clear an earlier error from LastStatus.
void Record(DrawPort* port, GraphicsStatus status) {
  if (status != kGraphicsOk && port && port->Graphics && port->Graphics->GraphicsObject)
    port->Graphics->GraphicsObject->LastStatus = status;
}

}  // namespace

int32_t GetFadeAmount() { return gFadeAmount; }

void SetFadeAmount(int32_t amount) { gFadeAmount = amount < 0 ? 0 : amount > kMaxFadeAmount ? kMaxFadeAmount : amount; }

// The flags are tested in order of precedence, so fading wins over dimmed and dimmed over tracing.
// A dimmed object gets (20 - 10) / 20 = 0.5, a traced interior (20 - 5) / 20 = 0.75, and an object
// with none of these flags 1.
float ObjectOpacity(GenusIndex genus, uint8_t hotFlags) {
  int32_t k = 0;
  if (hotFlags & kHotFlagFading)
    k = gFadeAmount;
  else if (hotFlags & kHotFlagDimmed)
    k = 10;
  else if (hotFlags & kHotFlagTracing)
    k = IsSimpleDescendant(genus, Genus::kInterior) ? 5 : 10;
  return float(kMaxFadeAmount - k) / float(kMaxFadeAmount);
}

void FadeColour(const DrawPort* port, Colorref* colour) {
  int32_t a = gFadeAmount;
  if (a == 0 || !port || !colour) return;
  Colorref background = port->BackgroundColour;
  Colorref faded = *colour & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t b = (background >> shift) & 0xFF, c = (*colour >> shift) & 0xFF;
    // Integer weighted mean per channel: with a = 5, background 255 and colour 55 it gives (5 *
    // 255 + 15 * 55) / 20 = 105. The top byte of the colour is kept as it was.
    faded |= ((a * b + (kMaxFadeAmount - a) * c) / kMaxFadeAmount) << shift;
  }
  *colour = faded;
}

uint32_t ColourWithAlpha(Colorref colour, float opacity) { return ColourToArgb(colour, opacity); }

uint32_t AreaColour(const GObj* object) {
  return ColourWithAlpha(object->colour, ObjectOpacity(object->genus, object->hotFlags) * object->fillOpacity);
}

uint32_t OutlineColour(const GObj* object) {
  return ColourWithAlpha(object->colour, ObjectOpacity(object->genus, object->hotFlags));
}

uint32_t OpaqueHighlight(const DrawPort* port) { return ColourWithAlpha(port->ContrastHighlightColour, 1.0f); }
uint32_t OpaqueSelection(const DrawPort* port) { return ColourWithAlpha(port->SelectionColour, 1.0f); }

float HotPenWidth(const GObj* object) {
  return LineWeightOf(object->lineWeight).PenWidth + ((object->hotFlags & kHotFlagHot) ? 2.0f : 0.0f);
}

int32_t HotLineStyle(const GObj* object) { return (object->hotFlags & kHotFlagHot) ? 2 : object->lineStyle; }

int32_t HotSelectionOffset(const GObj* object) {
  return LineWeightOf(object->lineWeight).SelectionOffset + ((object->hotFlags & kHotFlagHot) ? 1 : 0);
}

void HotPointStyle(int32_t* pointStyle) {
  if (pointStyle) *pointStyle = PointStyleOf(*pointStyle).HotStyle;
}

void BeginObjectDrawState(DrawPort* port, ObjectDrawState* state, const GObj* object) {
  *state = ObjectDrawState{port, SetPortMode(kPortModeGraphics, port), object->lineWeight, object->pointStyle, 0, 0};
  if (object->hotFlags & kHotFlagHot) HotPointStyle(&state->PointStyle);
  GraphicsContext* graphics = GraphicsOf(port);
  bool tracing = object->hotFlags & kHotFlagTracing;
  if (!graphics || !(tracing || IsSimpleDescendant(object->genus, Genus::kTransformedPicture))) return;
  GraphicsStatus status = GraphicsSave(graphics, &state->SavedGraphicsState);
  Record(port, status);
  // Records whether the save worked, so that EndObjectDrawState never restores a state that was
  // not saved.
  state->Saved = status == kGraphicsOk;
  // A trace layer keeps the colour of the latest copy of an interior instead of piling up its alpha.
  if (tracing && IsSimpleDescendant(object->genus, Genus::kInterior))
    Record(port, GraphicsSetCompositingMode(graphics, kCompositingSourceCopy));
  Record(port, GraphicsSetSmoothingMode(graphics, kSmoothingNone));
}

void EndObjectDrawState(ObjectDrawState* state) {
  if (state->Saved) {
    if (GraphicsContext* graphics = GraphicsOf(state->Port))
      Record(state->Port, GraphicsRestore(graphics, state->SavedGraphicsState));
    // Cleared so that a second call cannot restore the same saved state again.
    state->Saved = 0;
  }
  // Runs even when nothing was saved, because BeginObjectDrawState switches the mode for every
  // object.
  SetPortMode(state->PreviousMode, state->Port);
}

void SetHatchOrigin(DrawPort* port, double x, double y) {
  GraphicsContext* graphics = GraphicsOf(port);
  // A NaN would pass the magnitude test below, as comparisons with it are false, so finiteness is
  // checked here.
  if (!graphics || port->ThinningCount > 2 || !std::isfinite(x) || !std::isfinite(y)) return;
  double ox = std::trunc(x) - port->WindowOriginX, oy = std::trunc(y) - port->WindowOriginY;
  // Keeps both values well inside the range of int, outside which the conversions below would be
  // undefined.
  if (std::fabs(ox) > 1e9 || std::fabs(oy) > 1e9) return;
  Record(port, GraphicsSetRenderingOrigin(graphics, int(ox), int(oy)));
}

int32_t PlotSampleCount(const GObj* object) {
  SampleCountOp samples = object ? GObjClassOf(object->classIndex).SampleCount : nullptr;
  return samples ? samples(object) : 0;
}

int CopiesCarryColours(const GObj* object) {
  ObjectPredicateOp carry = object ? GObjClassOf(object->classIndex).CopiesCarryColours : nullptr;
  return carry ? carry(object) : 0;
}

void StartThinning(DrawPort* port, const GObj* object) {
  port->ThinningCountdown = 0;
  port->ThinningCount = 1;
  int32_t samples = PlotSampleCount(object);
  // One sixteenth of the samples: 64 give a period of 4, while fewer than 16 give 0, which turns
  // skipping off.
  port->ThinningPeriod = samples > 0 ? samples >> 4 : 0;
}

void StopThinning(DrawPort* port) { port->ThinningPeriod = port->ThinningCountdown = port->ThinningCount = 0; }

// The countdown starts at 0, so the first copy passes. With a period of 4, calls 2 to 5 are
// skipped and call 6 passes again. ThinningCount starts at 1 and grows with each pass, but stays
// put when the period is 0.
bool ThinningSkip(DrawPort* port) {
  if (port->ThinningPeriod == 0) return false;
  int32_t c = port->ThinningCountdown--;
  if (c != 0) return true;
  port->ThinningCount += 1;
  port->ThinningCountdown = port->ThinningPeriod;
  return false;
}

void ThinningPass(DrawPort* port) { ThinningSkip(port); }

bool CreateOffscreenBitmap(OffscreenBitmap* bitmap, int width, int height) {
  *bitmap = OffscreenBitmap{nullptr, nullptr};
  DeviceContext* desktop = GetDesktopDC();
  if (width > 0 && height > 0 && desktop) {
    bitmap->Bitmap = new (std::nothrow) QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image, not through new, so both cases end with
    // a null Bitmap.
    if (bitmap->Bitmap && bitmap->Bitmap->isNull()) {
      delete bitmap->Bitmap;
      bitmap->Bitmap = nullptr;
    }
    if (bitmap->Bitmap) {
      bitmap->Bitmap->fill(Qt::white);
      bitmap->MemoryDc = CreateDeviceContext(bitmap->Bitmap);
      if (!bitmap->MemoryDc) {
        delete bitmap->Bitmap;
        bitmap->Bitmap = nullptr;
      }
    }
  }
  if (desktop) ReleaseDesktopDC(desktop);
  return bitmap->MemoryDc != nullptr;
}

void FreeOffscreenBitmap(OffscreenBitmap* bitmap) {
  if (!bitmap) return;
  // The context draws on the image, so it goes before the image does.
  DeleteDeviceContext(bitmap->MemoryDc);
  delete bitmap->Bitmap;
  *bitmap = OffscreenBitmap{nullptr, nullptr};
}
