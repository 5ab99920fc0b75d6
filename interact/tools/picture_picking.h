#pragma once
// Finding the picture a command acts on: the one under a point or the one selected.
#include <cstdint>

struct GObj;

// With a packed point, the object picked there among points and objects that show a picture, unless it is
// a point; without one (point null), the only selected object. 1 with the object and the picture whose
// image it shows; 0 (both null) when there is no such object.
int FindPictureAt(const uint32_t* point, GObj** object, GObj** picture);
