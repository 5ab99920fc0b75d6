#pragma once
// Drawing text-like objects (captions, measurements, calculations) in the sketch: the text in its box, a
// highlight frame when the object is under the pointer, and the selected look (a tinted box with a frame
// and, on a free caption, the width handle).
struct DrawPort;
struct GObj;

void DrawTextObjectFrame(DrawPort* port, GObj* object);
void DrawTextObjectFrameSelected(DrawPort* port, GObj* object);
