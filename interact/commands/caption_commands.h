#pragma once
// Commands on captions: merging a caption to a point (the merged text then follows the point) and going
// back from a merged text to the caption it shows.
#include <cstdint>

#include "platform/result_codes.h"

struct GObj;

// Edit › Merge Text to Point over a selected caption and point (in either order): a new text of the merged
// method, with the point and the caption as parents, shows the caption's text centred on the point; the
// caption keeps its place and hidden state. The new text is recorded for undo and selected.
ResultCode MergeTextToPointCommand(uint32_t parameter);
// For a merged text: asks whether to return to the caption it shows and, on Yes, selects that caption
// (shown first when hidden). Other objects: nothing.
void OfferUnmergeTextFromPoint(GObj* object);
