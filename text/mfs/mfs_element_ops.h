#pragma once
// The operations that fill the slots of the MfsElementType table, and the cursor records of the markup
// reader and writers they receive. For the files of this folder; callers outside it go through the
// drivers of mfs_node.h and mfs_markup.h.
#include <cstdint>

#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

struct MfsParseCursor {
  MfsParseOptions* options;
  const void* text;
  int32_t position;  // characters
  int32_t end;       // characters
  int width;         // 2 for 16-bit text, else 1
  int depth;         // elements open around the position
  bool tooDeep;      // an element lay deeper than kMfsMaxNesting: the parse fails whatever would catch it
};

struct MfsWriteCursor {
  MfsWriteOptions* options;
  void* position;  // next output character, null while counting
  int width;       // 2 for 16-bit output, else 1
  int depth;       // nested trees (alternatives, live-value content) being written
};

struct MfsPlainTextCursor {
  char* out;       // next output byte, null while counting
  uint16_t flags;  // the writer's flags
  int depth;       // nesting of the node being exported
};

// --- carets (mfs_structures.cpp, paragraphs.cpp) ---
int32_t CaretAfterEarlierChildren(const MfsNode* node, const MfsNode* child);
int32_t DelimiterCaretOfChild(const MfsNode* node, const MfsNode* child);
int32_t FractionCaretOfChild(const MfsNode* node, const MfsNode* child);
int32_t ScriptCaretOfChild(const MfsNode* node, const MfsNode* child);
int32_t ParagraphCaretOfChild(const MfsNode* node, const MfsNode* child);
void RecountSumOfChildren(MfsNode* node);
void RecountDelimiter(MfsNode* node);
void RecountFraction(MfsNode* node);
void RecountScript(MfsNode* node);
void RecountNoCarets(MfsNode* node);
void RecountOneCaret(MfsNode* node);
void RecountTextRun(MfsNode* node);
void RecountParagraph(MfsNode* node);

// --- operands and parts (mfs_structures.cpp, text_runs.cpp, choice_nodes.cpp) ---
int AnyChildContainsOperator(const MfsNode* node, int depth);
int ScriptContainsOperator(const MfsNode* node, int depth);
int TextRunContainsOperator(const MfsNode* node, int depth);
int SymbolContainsOperator(const MfsNode* node, int depth);
int ChoiceContainsOperator(const MfsNode* node, int depth);
int KeepsFixedParts(const MfsNode* node, const MfsNode* child);
MfsNode* DelimiterTemplate(int type, MfsNode** caretPlain, MfsNode** caretSelected, MfsNode** selectionSlot);
MfsNode* TwoPartTemplate(int type, MfsNode** caretPlain, MfsNode** caretSelected, MfsNode** selectionSlot);
void ScriptStyleOfChild(const MfsNode* node, const MfsNode* child, const TextStyle* current, TextStyle* words);
void StyleRunStyleOfChild(const MfsNode* node, const MfsNode* child, const TextStyle* current, TextStyle* words);

// --- payloads ---
int DelimiterCopyPayload(MfsNode* copy, const MfsNode* original);
int TextRunInit(MfsNode* node);
void TextRunDestroy(MfsNode* node);
int TextRunCopyPayload(MfsNode* copy, const MfsNode* original);
int SymbolCopyPayload(MfsNode* copy, const MfsNode* original);
int StyleCopyPayload(MfsNode* copy, const MfsNode* original);
int ParagraphInit(MfsNode* node);
void ParagraphDestroy(MfsNode* node);
int ParagraphCopyPayload(MfsNode* copy, const MfsNode* original);
int ChoiceInit(MfsNode* node);
void ChoiceDestroy(MfsNode* node);
int ChoiceCopyPayload(MfsNode* copy, const MfsNode* original);
int LiveInit(MfsNode* node);
void LiveDestroy(MfsNode* node);
int LiveCopyPayload(MfsNode* copy, const MfsNode* original);

// The deep copy copies a choice as a shell: same choice and count, every alternative still null, for the
// copy to fill in (SetCopiedAlternative). 0 when memory is short.
int CopyChoiceShell(MfsNode* copy, const MfsNode* original);
void SetCopiedAlternative(MfsNode* choice, int32_t index, MfsNode* tree);
// Moves the alternatives of a choice being freed onto a chain linked through nextSibling; returns the
// new head of the chain.
MfsNode* TakeChoiceAlternatives(MfsNode* choice, MfsNode* chain);

// --- normalisation (mfs_normalize.cpp) ---
MfsNode* SimplifyRow(MfsNode* node, const TextStyle* style);
MfsNode* SimplifyFraction(MfsNode* node, const TextStyle* style);
MfsNode* SimplifyScript(MfsNode* node, const TextStyle* style);
MfsNode* SimplifyStyleRun(MfsNode* node, const TextStyle* style);
MfsNode* SimplifyParagraph(MfsNode* node, const TextStyle* style);

// --- edge kinds, layout, drawing and line breaks (mfs_layout.cpp, leaf_layout.cpp, paragraph_layout.cpp) ---
int ForwardingEdgeQuery(MfsNode* node, int side, int* shift, int* edgeAscent);
int FractionEdgeQuery(MfsNode* node, int side, int* shift, int* edgeAscent);
int TextEdgeQuery(MfsNode* node, int side, int* shift, int* edgeAscent);
int LiveEdgeQuery(MfsNode* node, int side, int* shift, int* edgeAscent);
int MfsRowLayout(MfsNode* node, MfsDrawContext* context);
int MfsStyleLayout(MfsNode* node, MfsDrawContext* context);
int MfsDelimiterLayout(MfsNode* node, MfsDrawContext* context);
int MfsFractionLayout(MfsNode* node, MfsDrawContext* context);
int MfsScriptLayout(MfsNode* node, MfsDrawContext* context);
int TextRunLayout(MfsNode* node, MfsDrawContext* context);
int SymbolLayout(MfsNode* node, MfsDrawContext* context);
int ChoiceLayout(MfsNode* node, MfsDrawContext* context);
// One caret with a chosen alternative, none without.
void RecountChoiceCarets(MfsNode* node);
int LiveLayout(MfsNode* node, MfsDrawContext* context);
int LayoutParagraph(MfsNode* paragraph, MfsDrawContext* context);
void MfsChildrenDraw(MfsNode* node, MfsDrawContext* context);
void MfsDelimiterDraw(MfsNode* node, MfsDrawContext* context);
void MfsFractionDraw(MfsNode* node, MfsDrawContext* context);
void TextRunDraw(MfsNode* node, MfsDrawContext* context);
void SymbolDraw(MfsNode* node, MfsDrawContext* context);
void ChoiceDraw(MfsNode* node, MfsDrawContext* context);
void LiveDraw(MfsNode* node, MfsDrawContext* context);
int MfsRowLineBreak(MfsNode* node, LineBreakRecord* record);
int MfsStyleLineBreak(MfsNode* node, LineBreakRecord* record);
int TextRunLineBreak(MfsNode* node, LineBreakRecord* record);

// --- range walks and hit steps (mfs_query.cpp) ---
int MfsRowQueryWalk(MfsNode* node, MfsQuery* query);
int MfsStyleQueryWalk(MfsNode* node, MfsQuery* query);
int MfsStructureQueryWalk(MfsNode* node, MfsQuery* query);
int MfsTextRunQueryWalk(MfsNode* node, MfsQuery* query);
int MfsAtomQueryWalk(MfsNode* node, MfsQuery* query);
int MfsParagraphQueryWalk(MfsNode* node, MfsQuery* query);
int MfsAtomHit(MfsNode** holder, MfsDrawContext* context, int x, int y);
int MfsTextRunHit(MfsNode** holder, MfsDrawContext* context, int x, int y);
int MfsRowHit(MfsNode** holder, MfsDrawContext* context, int x, int y);
int MfsDelimiterHit(MfsNode** holder, MfsDrawContext* context, int x, int y);
int MfsFractionHit(MfsNode** holder, MfsDrawContext* context, int x, int y);
int MfsScriptHit(MfsNode** holder, MfsDrawContext* context, int x, int y);
int MfsStyleHit(MfsNode** holder, MfsDrawContext* context, int x, int y);
int MfsParagraphHit(MfsNode** holder, MfsDrawContext* context, int x, int y);

// --- markup reading (mfs_parse.cpp) ---
ResultCode ParseElementListBody(int type, MfsNode** node, MfsNode* parent, MfsParseCursor* cursor);
ResultCode ParseParagraphBody(int type, MfsNode** node, MfsNode* parent, MfsParseCursor* cursor);
ResultCode ParseTextRunBody(int type, MfsNode** node, MfsNode* parent, MfsParseCursor* cursor);
ResultCode ParseStyleBody(int type, MfsNode** node, MfsNode* parent, MfsParseCursor* cursor);
ResultCode ParseSymbolBody(int type, MfsNode** node, MfsNode* parent, MfsParseCursor* cursor);
ResultCode ParsePlaceholderBody(int type, MfsNode** node, MfsNode* parent, MfsParseCursor* cursor);
ResultCode ParseParameterBody(int type, MfsNode** node, MfsNode* parent, MfsParseCursor* cursor);
ResultCode ParseChoiceBody(int type, MfsNode** node, MfsNode* parent, MfsParseCursor* cursor);
ResultCode ParseEnvelopeBody(int type, MfsNode** node, MfsNode* parent, MfsParseCursor* cursor);

// --- markup writing (mfs_write.cpp) ---
int32_t WriteParagraphAttributes(const MfsNode* node, MfsWriteCursor* cursor);
int32_t WriteTextRunAttributes(const MfsNode* node, MfsWriteCursor* cursor);
int32_t WriteStyleAttributes(const MfsNode* node, MfsWriteCursor* cursor);
int32_t WriteSymbolAttributes(const MfsNode* node, MfsWriteCursor* cursor);
int32_t WriteChoiceAttributes(const MfsNode* node, MfsWriteCursor* cursor);

// --- plain text (mfs_plain_text.cpp) ---
// The plain text of one node through its row's operation, descending no deeper than kMfsWalkDepthLimit.
int32_t PlainTextOfNode(const MfsNode* node, MfsPlainTextCursor* cursor);
int32_t PlainTextOfChildren(const MfsNode* node, MfsPlainTextCursor* cursor);
int32_t PlainTextDelimited(const MfsNode* node, MfsPlainTextCursor* cursor);
int32_t PlainTextOfFraction(const MfsNode* node, MfsPlainTextCursor* cursor);
int32_t PlainTextOfSuperscript(const MfsNode* node, MfsPlainTextCursor* cursor);
int32_t PlainTextOfSubscript(const MfsNode* node, MfsPlainTextCursor* cursor);
int32_t PlainTextOfRun(const MfsNode* node, MfsPlainTextCursor* cursor);
int32_t PlainTextOfSymbol(const MfsNode* node, MfsPlainTextCursor* cursor);
int32_t PlainTextOfParagraph(const MfsNode* node, MfsPlainTextCursor* cursor);
int32_t PlainTextOfChoice(const MfsNode* node, MfsPlainTextCursor* cursor);
int32_t PlainTextOfLiveValue(const MfsNode* node, MfsPlainTextCursor* cursor);
