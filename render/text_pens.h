#pragma once
// Pens in the colour of a text style: the selected style pen (kept while colour, width and device context
// stay the same) and the pen stack for boxes and rules, whose top colour is the pushed pen colour.
#include <cstdint>

#include "platform/device_context.h"

struct DrawPort;
struct Rect16;
struct TextDrawContext;

// The style's colour words (channel + 1 each) as a colour, 0x10000 when the red word is below 1; with a
// fraction below 1 each channel is blended toward the given colour: (1 - f) * given + f * own, truncated.
uint32_t BlendStyleColor(const int16_t colourWords[3], Colorref given, float fraction);
// The style colour of a context blended toward its port's background by a fraction.
uint32_t ContextStyleColour(const TextDrawContext* context, float fraction);
// A colour that may be "none" (0x10000) as a colour a pen or text can take (none draws black).
Colorref DrawableColour(uint32_t colour);

// Selects a solid pen of width in the style colour faded by the context's opacity; nothing happens while
// the last style pen is still selected in the same device context with the same colour and width.
void SelectStylePen(TextDrawContext* context, int width);
// The same with the width rounded to the nearest integer, at least 1.
void SelectStylePenWidth(TextDrawContext* context, float width);

// Pushes a 1-pixel solid pen in the faded style colour with the null brush (the device context saved
// first); its colour becomes the pushed pen colour. Pop restores the device context and the colour.
void PushStylePen(TextDrawContext* context);
void PopStylePen(TextDrawContext* context);
// The colour of the top pushed pen (black when nothing is pushed).
Colorref PushedPenColour();
int StylePenDepth();
// Frees the pen stack (shut-down).
void FreeStylePenStack();

// A rectangle filled in the pushed pen colour, and a 1-pixel frame in it.
void FillRectPenColour(DrawPort* port, const Rect16& rect);
void FrameRectPenColour(DrawPort* port, const Rect16& rect);
