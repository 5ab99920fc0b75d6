#include "model/paint_services.h"

// Stand-ins: each answers as if the owning part held nothing yet.

void DrawLabelAtPosition(DrawPort*, GObj*) {}

int TextEditorRect(Rect16*) { return 0; }

int StepMotions() { return 0; }

void BlinkCaret() {}

void ServiceButtonTimers() {}

int TickInfoBalloons() { return 0; }

int HitTestOleDragOver() { return 0; }

int IsFrontPage(const Sketch*) { return 1; }
