#pragma once
// A drag from another program passing over a sketch view (interaction state 13): the view begins it when
// the drag enters, tests each position while it moves, and ends it when the drag leaves or drops. While it
// lasts the picture, or else the point, under the pointer is highlighted as the drop target when the view
// asks for one, and the sketch's tick repeats the test so that the highlight follows objects moving under a
// pointer held still.
#include <cstdint>

struct GObj;
struct Sketch;

// Enters state 13 over the sketch: a running construction and a hover tracking callback end first, an
// earlier drag-over ends; 0 (and nothing changes) while any other interaction runs.
int BeginOleDragOver(Sketch* sketch);
// In state 13: 1 when the packed point lies inside the sketch's window; with wantTarget the highlighted
// target under it comes back in *object (null for none). The point and wantTarget are remembered for the
// tick. Outside state 13: 0 and no object.
int HitTestOleDragOver(uint32_t point, int wantTarget, GObj** object);
// Repeats the test at the remembered point when the current sketch is the one dragged over; 1 when the
// drag is over it.
int RepeatOleDragOverHit();
// Clears the highlight and ends state 13.
void EndOleDragOver();
// The highlighted drop target, or null.
GObj* OleDragOverTarget();
