#pragma once
// How strongly an object shows and in which drawing state: the hot flags, the global fade amount, the
// object's opacity, ARGB colours made from COLORREFs, the per-object draw state and the thinning of
// selection marks over many copies of one object.
#include <cstdint>

#include "model/genus_table.h"
#include "platform/device_context.h"

struct DrawPort;
struct GObj;
class QImage;

constexpr int32_t kMaxFadeAmount = 20;
// The fade amount while a dimmed (preview) text, button or table is drawn.
constexpr int32_t kDimmedFadeAmount = 15;
int32_t GetFadeAmount();
// Kept within 0..20.
void SetFadeAmount(int32_t amount);

float ObjectOpacity(GenusIndex genus, uint8_t hotFlags);
// Fades a COLORREF toward the port's background by the fade amount.
void FadeColour(const DrawPort* port, Colorref* colour);

// ARGB 0xAARRGGBB with alpha floor(opacity × 255) (opacity taken within 0..1).
uint32_t ColourWithAlpha(Colorref colour, float opacity);
uint32_t AreaColour(const GObj* object);     // at ObjectOpacity × fill opacity
uint32_t OutlineColour(const GObj* object);  // at ObjectOpacity
uint32_t OpaqueHighlight(const DrawPort* port);
uint32_t OpaqueSelection(const DrawPort* port);
constexpr uint32_t TransparentWhite = 0x00FFFFFF;

// The hot look: 2 pixels wider, solid, a wider selection offset, the point style's hot style.
float HotPenWidth(const GObj* object);
int32_t HotLineStyle(const GObj* object);
int32_t HotSelectionOffset(const GObj* object);
void HotPointStyle(int32_t* pointStyle);

struct ObjectDrawState {
  DrawPort* Port;
  int32_t PreviousMode;
  int32_t LineWeight;
  int32_t PointStyle;  // the hot style while the object is hot
  int32_t Saved;
  uint32_t SavedGraphicsState;
};
// The port in mode 2; traces draw aliased (interiors replacing what they cover), transformed pictures
// aliased.
void BeginObjectDrawState(DrawPort* port, ObjectDrawState* state, const GObj* object);
void EndObjectDrawState(ObjectDrawState* state);

// Sets the hatch origin to follow an object, while no more than two thinned copies have been drawn.
void SetHatchOrigin(DrawPort* port, double x, double y);

// Selection thinning: with many copies only every (period + 1)-th one gets its selection marks.
void StartThinning(DrawPort* port, const GObj* object);
void StopThinning(DrawPort* port);
bool ThinningSkip(DrawPort* port);
void ThinningPass(DrawPort* port);

// What drawing asks of plots and of iterated images, through their classes' SampleCount and
// CopiesCarryColours operations (model/class_table.h): without them an object has no samples and no copy
// carries a colour.
int32_t PlotSampleCount(const GObj* object);
int CopiesCarryColours(const GObj* object);

// A white surface of its own with a device context, for exports.
struct OffscreenBitmap {
  DeviceContext* MemoryDc;
  QImage* Bitmap;
};
// False (the record empty) when the surface cannot be made.
bool CreateOffscreenBitmap(OffscreenBitmap* bitmap, int width, int height);
void FreeOffscreenBitmap(OffscreenBitmap* bitmap);
