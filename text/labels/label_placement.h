#pragma once
// Where an object's label sits and how it is shown: the anchor on the object (a parameter along its path,
// or the object's own position) and the offset of the label's top-left corner from it, chosen once in the
// widest free angular gap around the anchor and changed by dragging, never so far that the label loses
// contact with its anchor. Also measuring, drawing (with opacity and the print scale), hit-testing and
// showing or hiding labels.
#include <cstdint>

#include "model/rect16.h"

struct DrawPort;
struct GObj;

// The label keeps within this many pixels beside its anchor horizontally and vertically.
constexpr int kLabelReachX = 8;
constexpr int kLabelReachY = 5;

// Shows or hides an object's label, raising its text when it is first shown; nearPoint (when given) places
// a newly shown label just above and left of it. 0 or the error of the label text.
int UpdateObjectLabel(GObj* object, int show, const Point16* nearPoint, int invalidate);
// Recomputes the anchor and the label's position of an existing, shown object whose label follows it.
void UpdateLabelPlacement(GObj* object);
// Places the label with its top-left corner as near to topLeft as the reach allows.
void SetLabelPositionFromPoint(GObj* object, Point16 topLeft);
// Keeps the offset within the reach of the anchor.
void ClampLabelOffset(GObj* object);
// Lays out a shown label (measuring only) and clamps its offset; marks the size stale when it is not shown.
void RelayoutLabel(GObj* object);
// Lays the label tree out (when dirty) and, with a port, draws it with its top-left corner at (x, y);
// without a port (or with measureOnly) it only measures and caches the size.
void DrawObjectLabel(GObj* object, DrawPort* port, int x, int y, int measureOnly, float opacity);
// Draws the label at its place during the paint pass, mapped through the print scale while printing.
void DrawLabelInPaintPass(DrawPort* port, GObj* object);
// 1 and the label's rectangle when the label is shown (measured first when its size is stale).
int GetLabelRect(GObj* object, Rect16* out);
// Merges the shown label's rectangle into the sketch's dirty rectangle.
void InvalidateLabel(GObj* object);
// 1 when the point lies in the shown label's rectangle, edges included.
int HitObjectLabel(GObj* object, Point16 point);

// A label drag the arrow tool runs: the object, the press point and the press point's distance from the
// label's top-left corner.
struct LabelDrag {
  GObj* object;
  Point16 press;
  int16_t grabX, grabY;
};
void BeginLabelDrag(LabelDrag* drag, GObj* object, Point16 point);
void TrackLabelDrag(LabelDrag* drag, Point16 point);
void EndLabelDrag(LabelDrag* drag, Point16 point);

// The label-shown flag, counting a small polygon whose vertices show their labels as shown.
int LabelShowsByDefault(const GObj* object);
// Shows a visible new point's label when the preferences ask for the labels of all new points.
void RelabelShownPoint(GObj* object);
// Shows the labels an object's name is made of: those of its parents for a label derived from them, else
// its own.
void ShowLabelOrSources(GObj* object);
// Shows the labels of the object's parents (through parents whose own label is derived from theirs).
void ShowParentLabels(GObj* object);
// After an object came back into its page: its label is laid out and placed again.
void RefreshReinsertedLabel(GObj* object);
