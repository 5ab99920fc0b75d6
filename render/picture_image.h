#pragma once
// Picture images: the pixels of a picture held in a 32-bit ARGB bitmap one pixel larger than the picture on
// every side. The border repeats the picture's edge pixels, so that filtered drawing under a transformation
// does not bleed transparency in from outside. Picture records and the picture table keep holders (the
// one-word cell of render/box_content_ops.h) that name an image.
//
// Every builder leaves the border invariant: the border row and column on each side copy the adjacent edge
// pixels and each corner copies the nearest picture corner.
#include <QImage>
#include <cstddef>
#include <cstdint>

#include "foundation/global_memory.h"
#include "model/affine_map.h"
#include "model/geometry_math.h"
#include "model/rect16.h"
#include "platform/picture_decoding.h"
#include "render/box_content_ops.h"
#include "render/colour_utils.h"

struct DrawPort;
struct Rect16;

// Set at creation, never read.
constexpr int32_t kPictureImageTag = 78;
// Transformed renderings wider or taller than this are refused.
constexpr int32_t kMaxRenderedPictureSide = 2056;

struct PictureImage {
  float bounds[4];     // the bitmap's own bounds: 0, 0, width + 2, height + 2
  int32_t boundsUnit;  // pixels (2)
  int32_t width, height;
  QImage bitmap;             // Format_ARGB32, (width + 2) × (height + 2)
  int32_t pixelRect[4];      // the picture inside the bitmap: 1, 1, width, height
  GlobalBlock encodedBytes;  // image-file bytes of the picture (PNG made on demand, or the bytes read), or null
  uint32_t encodedSize;
  int32_t tag;
};

// The pixels of a picture locked for reading.
struct LockedPicture {
  PictureHolder* holder;
  const uint8_t* firstRow;  // row 0 of the picture (inside the border)
  int32_t stride;           // bytes from one row to the next
  int32_t width, height;
};

// --- creation: a new holder, or null when memory or decoding fails ---
PictureHolder* NewPictureImage(int32_t width, int32_t height);
// From decoded pixels. With useImageSize 0 the size follows the image's resolution against the picture
// resolution base of the preferences.
PictureHolder* PictureImageFromImage(int useImageSize, const QImage& image);
// Decodes image-file bytes (the block's bytes, which stay the caller's); the holder keeps a copy of them as
// its encoded bytes. *error receives the reason when there is no holder (error may be null).
PictureHolder* BitmapFromGlobalMemory(const uint8_t* bytes, size_t length, int useImageSize, PictureDecodeError* error);
// From a packed DIB of available bytes (a top-down DIB keeps its orientation); null for a DIB that does not
// measure or has a size beyond the limits.
PictureHolder* BitmapFromClipboardDib(const void* dib, size_t available);
// From the bits of an enhanced metafile, at the metafile's own size.
PictureHolder* PictureFromEnhMetafile(const uint8_t* bytes, size_t length, PictureDecodeError* error);
PictureHolder* CopyPictureImage(const PictureHolder* holder);
// The picture through an affine map into a new picture covering the rectangle; null above 2056 pixels a side.
PictureHolder* RenderPictureToBitmap(const Rect16& rect, const PictureHolder* holder, const AffineMap* affine);

// Draws the source into the target through the polygon (source pixels), the source pixel at origin landing
// on the target's pixel (0, 0); the target is cleared to transparent first and its encoded bytes dropped.
void RenderPictureClipped(PictureHolder* target, const PictureHolder* source, int32_t count, const PointD* points,
                          PointD origin);
// The source's pixels inside the polygon (source pixels) into the target, which keeps its picture when that
// already has the size of the polygon's box within the source and gets a new cleared one otherwise (null on
// failure, the old one freed). The box's top-left corner at *origin; 0 when the box is empty.
int CropPictureToPolygon(const PictureHolder* source, PictureHolder** target, int32_t count, const PointD* points,
                         Point16* origin);

// --- colours and alpha ---
// The colour of a one-colour picture (0x00RRGGBB): the pixel with the highest alpha (ties: the highest
// channel) unless some pixel's colour lies further than 15 from it, weighted by the alphas; false then.
bool FindDominantColour(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, uint32_t* rgb);
// Every non-zero pixel takes the colour (0x00RRGGBB) and keeps its alpha.
void TintImagePixels(uint8_t* pixels, int32_t stride, int32_t width, int32_t height, uint32_t rgb);
// A pixel copy of the picture in the colour: a one-colour picture recoloured, any other one copied as it is.
// Null when memory is short.
PictureHolder* CopyPictureWithPixels(const PictureHolder* source, uint32_t rgb);

// --- freeing ---
// Frees the bitmap, the encoded bytes, the image and the cell; null is ignored.
void FreePictureHolder(PictureHolder* holder);

// --- drawing and pixels ---
// Draws the picture through the affine map (image pixels to port pixels) into the port at the opacity.
void DrawImageTransformed(const AffineMap* affine, float opacity, PictureHolder* holder, DrawPort* port);
int ImageHasTransparency(const PictureImage* image);
// Keys out the pixels matching the colour in the top five bits of each channel (no colour: nothing), unless
// the picture already has transparency.
void MakeColourTransparent(const Colorref* colour, PictureImage* image);
void MakeImageOpaque(PictureImage* image);
void ReplicateImageBorder(PictureImage* image);
// 1 when both have the same size and equal picture pixels.
int PictureImagesEqual(const PictureImage* a, const PictureImage* b);
uint8_t PictureHolderImagesEqual(const PictureHolder* a, const PictureHolder* b);
// The picture's pixels; false (locked untouched) for an empty holder.
bool LockPictureBits(LockedPicture* locked, PictureHolder* holder);
void UnlockPictureBits(LockedPicture* locked);
// The address of row y counted from the top.
const uint8_t* LockedRowAddress(const LockedPicture* locked, int32_t y);

// --- export ---
// PNG bytes of the picture in a new block (its size in *size); an empty block when no PNG can be written.
GlobalBlock EncodeImageToGlobal(const PictureHolder* holder, uint32_t* size);
// The picture's encoded bytes (made first when it has none); null when there are none.
GlobalBlock CachedPictureBytes(PictureHolder* holder, uint32_t* size);
// A packed DIB (40-byte header, 32 bits, bottom-up) of rows × width pixels (B, G, R, A each, rows stride
// bytes apart from the top row) composited over the background; null when memory is short.
GlobalBlock PackedDibFromPixels(int32_t rows, Colorref background, int32_t width, int32_t stride,
                                const uint8_t* pixels);
GlobalBlock BitmapToPackedDib(PictureHolder* holder, Colorref background);
