#pragma once
// Functions defined by a drawing: a picture of a graph read in a coordinate system. The compute operation of
// their construction samples the top edge of the picture's opaque pixels into the function's sample table,
// converted to the system's units and optionally smoothed, and samples again only when the picture or the
// system changed. The smoothing level and the notation of such functions, as their Properties page sets them.
#include <cstdint>

#include "model/gobj.h"

// The samples a function keeps of its picture.
constexpr int32_t kSampledValueCapacity = 512;

// The compute operation of functions defined by a drawing; parents: the picture, then the coordinate system.
// The function is defined when its picture could be sampled (an image at least two columns wide).
void ComputeDataDefinedFunction(GObj* object, const GObjHandle* parents);

// 1 with the smoothing level (0..7, 0 without data words: no smoothing) of a function defined by a drawing;
// 0 for any other object.
int GetSmoothingLevel(const GObj* object, int32_t* level);
// Sets the smoothing level (0..7) of a function defined by a drawing: 1 when it changed (the next compute
// samples again), 0 when it is the level already, out of range, the object is no such function or memory is
// short.
int SetSmoothingLevel(int32_t level, GObj* object);

// Switches a function between "name(x) = ..." and "name: y = ..." and rebuilds its text; the derivatives
// built on it follow, and theirs in turn.
void ToggleNotationFlag(GObj* object);
// The same as one undoable step ("Change Function Notation"). 1 when done, 0 when memory is short (nothing
// changes).
int PostNotationFlagToggle(GObj* object);
