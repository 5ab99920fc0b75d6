#pragma once
// The Draw and DrawSelected operations of the objects that are boxes rather than geometry: action buttons
// (a grey face beside a strip in the button's colour, raised or pressed, with its label), tables and
// pictures (the image through its frame, or a translucent placeholder crossed in red, with corner handles
// when selected); and the rounded highlight frame around a live reference in formatted text. What a box
// holds comes through BoxContentOps (render/box_content_ops.h); the kinds install these operations in their
// class rows. The fade amount, a table's colour and a button's framed look are changed only for the
// duration of one call.
#include <cstdint>

#include "render/box_content_ops.h"
#include "render/colour_utils.h"

struct DrawPort;
struct GObj;
struct Rect16;

// Action buttons (class 10).
void DrawActionButtonObject(DrawPort* port, GObj* object);
void DrawActionButtonObjectSelected(DrawPort* port, GObj* object);
// The face, strip, bevel, frame and label of a button: pressed while it runs (the inverted look swaps
// that), framed in the highlight colour when hot or in the selection colour in its framed look.
void DrawActionButton(GObj* object, DrawPort* port);

// Tables (class 17).
void DrawTableObject(DrawPort* port, GObj* object);
void DrawTableObjectSelected(DrawPort* port, GObj* object);

// Pictures (class 16).
void DrawPictureObject(DrawPort* port, GObj* object);
void DrawPictureObjectSelected(DrawPort* port, GObj* object);
// The image of the holder through the picture's frame; without an image (null, or a holder naming none)
// the picture's quadrilateral half-transparent in the background colour, outlined and crossed in red.
void DrawPictureOrPlaceholder(GObj* object, DrawPort* port, PictureHolder* image);
// The outline of the corners (and in the selected look the corner handles the picture's construction
// offers); 0 when nothing is drawn.
int DrawPictureFrame(DrawPort* port, GObj* object, int selectedLook);
// The corners of a picture that carry handles: the count, the first at *first; none while it is not selected.
int PictureHandleRange(const GObj* picture, int* first);
// The colour of that outline: the highlight colour when hot, else the selection colour in the selected look
// and none otherwise (0); the alpha follows the object's opacity.
int PictureFrameColour(const GObj* object, const DrawPort* port, int selectedLook, Argb* argb);

// The rounded frame around a live reference's rectangle: mode 0 a translucent highlight with its outline,
// mode 1 an outline in the selection colour; other modes draw nothing.
void DrawTextBoxHighlight(const Rect16& rect, DrawPort* port, int mode);
