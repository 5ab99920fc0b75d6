#pragma once
// Object codes of description templates, resolved as MFS parameters over a described object: an optional
// prefix letter and one parent digit (0 the object itself, 1..9 its parents from the first) give a name,
// "L" and a digit the name with its genus name, "X" or "Y" and a digit the name of the horizontal or vertical
// axis of the coordinate system named, and "R" or "I" followed by markup embed that markup (in italics for
// "I" when labels are italic).
#include <cstdint>

#include "foundation/result_codes.h"
#include "text/mfs_markup.h"

struct GObj;

// The parse record of description templates: the parse options first, then the described object.
struct DescriptionParseRecord {
  MfsParseOptions options;
  GObj* object;
};

// The parameter callback of description templates; options must be the options of a
// DescriptionParseRecord (or of a record that starts with one).
ResultCode DescriptionParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                MfsParseOptions* options);
// The shared resolver of object codes. 0 ok, 1 warning (an unknown code or a parent beyond the object's
// parents gives a placeholder), 2 out of memory, 3 syntax.
ResultCode BuildDescriptionTree(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                MfsParseOptions* options);
// The node in italics when the document's labels are italic (the node itself otherwise); null, with the
// node freed, when memory is short.
MfsNode* WrapInItalic(MfsNode* node);
// The code's characters widened to UTF-16 (8-bit codes are taken byte for byte), at most room - 1 of them,
// terminated; the count.
int32_t WidenParameterCode(const void* code, int32_t length, const MfsParseOptions* options, char16_t* out,
                           int32_t room);
