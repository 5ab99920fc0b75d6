#pragma once
// What the paint pass and the sketch tick need from code that other parts of the engine own (labels and
// the in-place text editor, motions and buttons, information balloons, the interaction state, documents).
// The definitions in paint_services.cpp are stand-ins until those parts land; their owners replace them.
#include <cstdint>

#include "model/rect16.h"

struct DrawPort;
struct GObj;
struct Sketch;

// Draws the object's label at its place.
void DrawLabelAtPosition(DrawPort* port, GObj* object);
// 1 and the rectangle of the current sketch's open in-place text editor; 0 when none is open.
int TextEditorRect(Rect16* rect);
// Steps the running motions and drags of the current sketch; non-zero when something ran.
int StepMotions();
// Blinks the caret of the current sketch's in-place text editor.
void BlinkCaret();
// Services the timers of the current sketch's running buttons.
void ServiceButtonTimers();
// Advances the current sketch's information balloons; non-zero when one changed.
int TickInfoBalloons();
// 1 while the interaction is an OLE drag over the view and a drop target is found again.
int HitTestOleDragOver();
// 1 when the sketch is the front page of its document.
int IsFrontPage(const Sketch* sketch);
