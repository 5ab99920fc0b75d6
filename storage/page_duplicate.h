#pragma once
// Duplicating a page of a document: the page's body is written to a memory stream and read back into a new
// page of the same document, as saving and opening would.
#include "platform/result_codes.h"

struct DelayedProgress;
struct Sketch;

// Appends a copy of the page (it must belong to a document) to its document, which becomes modified. *copy
// (when given) receives it. 0, 100 when memory runs out, or the writer's or reader's error (nothing added).
ResultCode DuplicatePage(Sketch* page, DelayedProgress* progress, Sketch** copy = nullptr);
