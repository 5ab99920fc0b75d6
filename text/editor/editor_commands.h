#pragma once
// What the user can do to the text of an open editor: the editor keys (caret moves by character, word, line
// and text, deletion, line breaks, "?" placeholder jumps, paragraph alignment, symbols and structure
// templates), typing and plain-text insertion, format changes and the clipboard. Refusals (nothing to paste,
// a failed split or insertion, no paragraph to align) sound the host's beep and change nothing else.
#include <cstdint>

#include "foundation/text_style.h"
#include "text/editor/editor_key_codes.h"
#include "text/editor/mfs_editor.h"
#include "text/mfs/mfs_node.h"

struct ClipboardTextRecord;

// Runs an editor key; 1 when the code is one of the editor's (Escape and unknown codes are not).
int HandleEditorKey(MfsEditor* editor, int32_t code, int extend);

// Inserts a free tree at the caret, or in place of the selection. The three nodes, when given, are "?" runs
// of the tree: the one selected after inserting at a caret, the one selected after inserting over a selection,
// and the one the selected content replaces. Without them the caret lands after the tree. False when the
// insertion failed (the tree is then freed).
bool InsertTreeAtSelection(MfsEditor* editor, MfsNode* tree, MfsNode* caretNode, MfsNode* selectedCaretNode,
                           MfsNode* selectionSlot);
// Typing and plain-text paste: the text up to its first NUL, each CR, LF, CR LF or LF CR a line break. True
// when something was inserted; a failed insertion beeps.
bool InsertPlainText(int32_t count, const char16_t* characters, MfsEditor* editor);
// One text run, styled as the selection it replaces.
bool InsertStyledRun(const char16_t* characters, MfsEditor* editor, int32_t count);
// Deletes [from, to) and leaves the caret at the start of the range (both set to it).
void DeleteEditorRange(int32_t* to, MfsEditor* editor, int32_t* from);
// With a caret the format's words go to the typing format; a range takes them at once.
void ApplyFormatToEditor(const TextStyle* format, MfsEditor* editor);

// The selection for the clipboard: UTF-8 markup (zero-terminated; its length counts the zero) into *markup,
// and in texts the plain text (utf8) and the plain text with symbols as words (alternative), likewise. The
// blocks are engine memory (std::free). False, with nothing produced, for an empty selection or a failure
// (which beeps). A cut removes the range only once the three texts are made.
bool CopySelectionAsMfs(MfsEditor* editor, char** markup, uint32_t* markupLength, ClipboardTextRecord* texts);
bool CutSelectionAsMfs(MfsEditor* editor, char** markup, uint32_t* markupLength, ClipboardTextRecord* texts);
// Pastes UTF-8 markup (count bytes; read in the default 8-bit encoding when it is no UTF-8 markup) or plain
// text (count UTF-16 units). Beeps when nothing was pasted.
bool PasteIntoEditor(const void* text, MfsEditor* editor, int32_t count, bool isMarkup);
// Pastes a free tree (laid out, normalised, then inserted); false when it was not inserted (it is freed).
bool PasteTreeIntoEditor(MfsNode* tree, MfsEditor* editor);

// --- for the editor's own files ---
// Breaks the line at the caret (the selection deleted first) and moves the caret on to the new line, keeping an
// undo step; the caret stays hidden. False when the split failed.
bool SplitAtEditorCaret(MfsEditor* editor);
// InsertPlainText without its beep: *failed tells whether an insertion failed.
bool InsertTextSegments(int32_t count, const char16_t* characters, MfsEditor* editor, bool* failed);
// True when a node between the node and its tree's root keeps its child as a fixed part.
bool HasGroupingAncestor(const MfsNode* node);
// Replaces every paragraph inside the tree by a row of its lines; *tree receives the node that stands in its
// place. False when memory ran short (paragraphs may remain).
bool FlattenParagraphsInside(MfsNode** tree);
