#pragma once
// Paragraphs ('V'): each child is one line. A paragraph with a wrap width keeps one LineBreakEntries word
// per line for the break after it: 0 a hard break, 1 a soft break at which no character was removed, any
// other value a soft break at which that character was removed.
#include <cstdint>

#include "text/mfs/mfs_node.h"

enum ParagraphAlignment : int32_t { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

struct MfsParagraphPayload {
  int32_t alignment;  // ParagraphAlignment
  int32_t wrapWidth;  // 0 no wrapping, -1 the natural width at the next layout, else pixels
  int32_t grow;       // a line that cannot be broken narrower widens the wrap width
  int32_t entryCapacity;
  int32_t entryCount;
  uint16_t* entries;  // LineBreakEntries, null until created
};

// Entries grow in steps of this many and are created with room for at least as many.
constexpr int32_t kLineBreakEntryStep = 32;

// A new paragraph under parent with the given alignment; null when memory is short.
MfsNode* NewParagraphNode(MfsNode* parent, int32_t alignment);
// The number of lines (children).
int32_t ParagraphLineCount(const MfsNode* paragraph);
int32_t ParagraphAlignmentOf(const MfsNode* paragraph);
int32_t ParagraphWrapWidth(const MfsNode* paragraph);
// Stores the alignment, marking the node dirty when it changes.
void SetParagraphAlignment(MfsNode* paragraph, int32_t alignment);

// The tree itself when it is a paragraph, else the paragraph found by descending through leading style
// runs (first children); null when there is none.
MfsNode* FindParagraphNode(MfsNode* tree);
struct ParagraphInfo {
  MfsNode* paragraph;  // null when the tree holds none
  int32_t alignment;
  int32_t lineCount;  // 1 without a paragraph
  int32_t wrapWidth;
};
ParagraphInfo GetParagraphInfo(MfsNode* tree);
// Finds the tree's paragraph or wraps the tree in a new one (the tree becomes its only line and *tree is
// updated). When width or grow change: stores them, marks every line dirty, creates the entries when the
// old width was 0 and frees them when the new width is 0. False when memory is short (nothing changed).
bool SetParagraphWrap(MfsNode** tree, int32_t grow, int32_t width);

// Replaces the entries by fresh ones, all 0, one per line, with room for at least 32. False when memory is
// short (entries unchanged).
bool CreateLineBreakEntries(MfsNode* paragraph);
// Entry i, 0 at or past the count.
uint16_t LineBreakEntryAt(const MfsNode* paragraph, int32_t i);
int32_t LineBreakEntryCount(const MfsNode* paragraph);
// Sets entry i, growing the entries (new ones 0) as needed. False when memory is short.
bool SetLineBreakEntry(MfsNode* paragraph, int32_t i, uint16_t value);
// Inserts an entry at i, moving the later ones up. False when memory is short.
bool InsertLineBreakEntry(MfsNode* paragraph, int32_t i, uint16_t value);
// Removes entry i, moving the later ones down.
void RemoveLineBreakEntry(MfsNode* paragraph, int32_t i);
// Frees the entries.
void FreeLineBreakEntries(MfsNode* paragraph);
