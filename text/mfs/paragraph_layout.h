#pragma once
// Layout and re-flow of paragraphs: lines are stacked and aligned; with a wrap width, lines that are too
// wide break at blanks and soft-broken lines join again when there is room.
#include <cstdint>

#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"

// Sets whether paragraphs re-flow at layout (initially set); answers the previous value.
bool SetReflowEnabled(bool enabled);

// Lays the paragraph's lines out (re-flowing them when it has a wrap width) and stacks them; 1 when its box
// or caret count changed.
int LayoutParagraph(MfsNode* paragraph, MfsDrawContext* context);
// Re-flows the lines at the paragraph's wrap width.
void ReflowParagraph(MfsNode* paragraph, MfsDrawContext* context);
// Breaks a line at a width in a mode (1 the last fitting break, 0 the first at or past the width). On
// success the two parts (normalised free trees) and the break character come back; outOfMemory is set when
// memory ran short.
bool BreakLineAtWidth(MfsNode* line, int32_t width, int32_t mode, MfsDrawContext* context, MfsNode** first,
                      MfsNode** second, uint16_t* breakCharacter, bool* outOfMemory = nullptr);
// Puts the character of a soft break (entry value 2 and up) back at the end of a line as a one-character
// run; the line becomes a row when it is not one. Returns the line (the row) or null when memory is short.
MfsNode* AppendBreakCharacter(MfsNode* line, uint16_t entry);

// Gives a wrapped paragraph its natural width (wrap width -1, grow flag set), or for a one-line paragraph
// with oneLine set no wrapping at all; lays it out again and returns how far its left edge must move to keep
// its alignment.
int32_t UnwrapParagraphShift(MfsNode* tree, MfsDrawContext* context, bool oneLine);
// Joins every soft-broken line with the line before it (the removed character put back), drops the
// entries, sets the wrap width to 0 and normalises; *tree receives the node that stands in its place.
void UnwrapParagraph(MfsNode** tree);
// Replaces a paragraph by a row of copies of its lines (soft breaks put back as their characters); *holder
// receives the row. Nothing changes when memory is short.
void FlattenParagraph(MfsNode** holder);
