// The editor keys: caret and selection arithmetic, Up and Down by probing the text below or above the caret,
// placeholder jumps, paragraph alignment, line breaks, symbols and structure templates.
#include <algorithm>

#include "text/editor/editor_commands.h"
#include "text/editor/mfs_editor.h"
#include "text/mfs/mfs_query.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/text_runs.h"

namespace {

// Up and Down probe in steps of this many pixels.
constexpr int32_t kVerticalProbeStep = 2;

// A negative stored count reads as 0, which keeps the bounds given to std::clamp in MoveTo in
// order.
int32_t CaretCount(const MfsEditor* editor) { return std::max(editor->tree->caretCount, 0); }

// Stores a selection given by its anchor and its moving end: ordered, the active end following the moving one.
void SelectFromAnchor(MfsEditor* editor, int32_t anchor, int32_t moving) {
  // When the moving end meets the anchor, activeEnd keeps its old value; both ends are then the
  // same caret, so the next extension works either way. With anchor 5, a moving end of 3 gives
  // 3..5 with activeEnd 0, and a moving end of 8 gives 5..8 with activeEnd 1.
  if (moving < anchor) {
    editor->activeEnd = 0;
  } else if (moving > anchor) {
    editor->activeEnd = 1;
  }
  SetEditorSelection(std::min(anchor, moving), editor, std::max(anchor, moving));
}

// With activeEnd nonzero the moving end is to and the anchor is from; with 0 they swap roles.
int32_t ActiveCaret(const MfsEditor* editor) { return editor->activeEnd ? editor->to : editor->from; }
int32_t AnchorCaret(const MfsEditor* editor) { return editor->activeEnd ? editor->from : editor->to; }

// Moves the caret, or with extend the active end, to a position.
void MoveTo(MfsEditor* editor, int32_t caret, int extend) {
  // Clamping here lets callers step one too far, such as -1 from MoveLeft at caret 0.
  caret = std::clamp(caret, 0, CaretCount(editor));
  if (extend) {
    SelectFromAnchor(editor, AnchorCaret(editor), caret);
  } else {
    editor->activeEnd = 1;
    SetEditorSelection(caret, editor, caret);
  }
}

// Without extend a selection collapses to its start and goes no further: 3..7 becomes 3, while a
// plain caret at 3 goes to 2. With extend only the active end steps, so 3..7 with activeEnd 1
// becomes 3..6.
void MoveLeft(MfsEditor* editor, int extend) {
  if (extend) {
    MoveTo(editor, ActiveCaret(editor) - 1, 1);
  } else if (editor->from < editor->to) {
    MoveTo(editor, editor->from, 0);
  } else {
    MoveTo(editor, editor->from - 1, 0);
  }
}

// Mirrors MoveLeft: without extend 3..7 collapses to 7, and a plain caret at 7 goes to 8.
void MoveRight(MfsEditor* editor, int extend) {
  if (extend) {
    MoveTo(editor, ActiveCaret(editor) + 1, 1);
  } else if (editor->from < editor->to) {
    MoveTo(editor, editor->to, 0);
  } else {
    MoveTo(editor, editor->to + 1, 0);
  }
}

// Ctrl+Right from the selection's end, Ctrl+Left from its start; with extend only that end moves.
void MoveByWord(MfsEditor* editor, bool forward, int extend) {
  const int32_t n = CaretCount(editor);
  int32_t start = 0, end = 0;
  int32_t target;
  if (forward) {
    const int32_t c = editor->to;
    // Stopping at the last caret also keeps the c + 1 lookup below within the text.
    if (c >= n) return;
    WordExtent(&start, c, editor->tree, &editor->context, &end, false);
    // A caret already at the end of its word gets that same end back, which would be no movement,
    // so the lookup is repeated one caret further on.
    if (end == c) WordExtent(&start, c + 1, editor->tree, &editor->context, &end, false);
    target = end;
  } else {
    const int32_t c = editor->from;
    if (c <= 0) return;
    WordExtent(&start, c, editor->tree, &editor->context, &end, false);
    if (start == c) WordExtent(&start, c - 1, editor->tree, &editor->context, &end, false);
    target = start;
  }
  target = std::clamp(target, 0, n);
  if (!extend) {
    editor->activeEnd = 1;
    SetEditorSelection(target, editor, target);
  } else if (forward) {
    // The anchor follows the direction, not activeEnd: 4..9 extended forward to a word end at 12
    // gives 4..12, and extended backward to a word start at 2 gives 2..9.
    SelectFromAnchor(editor, editor->from, target);
  } else {
    SelectFromAnchor(editor, editor->to, target);
  }
}

// Up and Down: from the middle of the caret line (or the point remembered by the last Up or Down), the hit
// point moves 2 pixels at a time until it finds another caret; none found goes to the start or the end.
void MoveVertically(MfsEditor* editor, bool down, int extend) {
  // This comes first because it lays out a stale tree and sets the text position that the probe
  // limits below are computed from.
  PlaceEditorOrigin(editor);
  MfsDrawContext* context = &editor->context;
  const int32_t active = ActiveCaret(editor);
  int32_t x = 0, y = 0, reference = 0;
  // The remembered point counts only while the active caret is still where the last Up or Down
  // left it, so a caret moved by the mouse starts afresh. Reusing the old x keeps the column over
  // a run of presses, even across a shorter line.
  if (editor->verticalMemory && editor->verticalCaret == active) {
    x = EditorPointX(editor->verticalPoint);
    y = EditorPointY(editor->verticalPoint);
    reference = editor->verticalCaret;
  } else {
    int32_t topX = 0, topY = 0, bottomX = 0, bottomY = 0;
    CaretRectangle(editor->tree, context, active, &topX, &topY, &bottomX, &bottomY);
    x = (topX + bottomX) / 2;
    y = (topY + bottomY) / 2;
    // The reference is the hit test's own answer at the starting point, not the active caret, so
    // the loop below compares one hit result with another.
    HitTestMfs(editor->tree, context, x, y, &reference);
  }
  const int32_t top = context->text.Y - editor->tree->ascent;
  const int32_t bottom = context->text.Y + editor->tree->descent;
  const int32_t step = down ? kVerticalProbeStep : -kVerticalProbeStep;
  int32_t target = down ? CaretCount(editor) : 0;
  // The limits are the top and bottom of the laid-out text, the bottom excluded. From y 50, Down
  // tries 52, 54, 56 and so on; if 56 is the first to report another caret, that caret is the
  // target and 56 the remembered y.
  for (int32_t probe = y + step; probe >= top && probe < bottom; probe += step) {
    int32_t caret = reference;
    HitTestMfs(editor->tree, context, x, probe, &caret);
    if (caret != reference) {
      target = caret;
      y = probe;
      break;
    }
  }
  if (target == reference) return;
  MoveTo(editor, target, extend);
  // Stored after the move, so that verticalCaret is the clamped position actually in the
  // selection. When no probe found another caret, y is still the starting height.
  editor->verticalMemory = 1;
  editor->verticalPoint = PackEditorPoint(x, y);
  editor->verticalCaret = ActiveCaret(editor);
}

// Tab: the placeholders ("?" runs) of the text in caret order.
struct PlaceholderSearch {
  int32_t from, to;
  bool backwards;
  int32_t first, last;  // -1 while none
  int32_t found;        // the one to select, -1 while none
};

// Visitor for JumpToPlaceholder: it always lets the walk go on, because the wrap-around needs the
// last placeholder as well as the first.
int32_t FindPlaceholderRun(MfsNode* node, MfsQuery* query) {
  if (node->type != kMfsTextRun) return kQueryGoOn;
  int32_t length = 0;
  const char16_t* text = GetTextNodeText(node, &length);
  if (length != 1 || text[0] != u'?') return kQueryGoOn;
  auto* search = static_cast<PlaceholderSearch*>(query->user);
  const int32_t at = query->cur;
  if (search->first < 0) search->first = at;
  search->last = at;
  // The placeholder that is already selected is not a candidate, so repeated Tab presses move on;
  // it has still been counted in first and last, so a lone placeholder stays selected.
  const bool isSelection = search->from == at && search->to == at + 1;
  if (isSelection) return kQueryGoOn;
  if (!search->backwards) {
    // Forward keeps the first match, backward overwrites until the last one that ends within the
    // selection's end. With placeholders at 3, 7 and 12 and 7..8 selected, Tab finds 12 and
    // Shift+Tab finds 3.
    if (search->found < 0 && at >= search->from) search->found = at;
  } else if (at + 1 <= search->to) {
    search->found = at;
  }
  return kQueryGoOn;
}

void JumpToPlaceholder(MfsEditor* editor, bool backwards) {
  // The search compares caret positions from the walk with the selection, so the counts are
  // brought up to date first.
  RecountMfsCarets(editor->tree);
  PlaceholderSearch search{editor->from, editor->to, backwards, -1, -1, -1};
  MfsQuery query{};
  query.context = editor->context;
  query.context.depth = 0;
  query.operation = kQueryVisit;
  query.from = 0;
  query.to = CaretCount(editor);
  query.visitor = FindPlaceholderRun;
  query.user = &search;
  if (query.to > 0) MfsQueryWalk(editor->tree, &query);
  if (search.first < 0) return;
  int32_t at = search.found;
  // Nothing left in the direction of travel: wrap to the other end of the text.
  if (at < 0) at = backwards ? search.last : search.first;
  editor->activeEnd = 1;
  SetEditorSelection(at, editor, at + 1);
}

// Whether the range touches a paragraph, asked without changing anything.
int32_t NoteParagraph(MfsNode* node, MfsQuery* query) {
  if (node->type == kMfsParagraph) *static_cast<bool*>(query->user) = true;
  return kQueryGoOn;
}

bool TouchesParagraph(MfsEditor* editor) {
  RecountMfsCarets(editor->tree);
  bool touched = false;
  MfsQuery query{};
  query.context = editor->context;
  query.context.depth = 0;
  query.operation = kQueryVisit;
  query.from = editor->from;
  query.to = editor->to;
  query.visitor = NoteParagraph;
  query.user = &touched;
  // With the caret at the very end of a tree whose root is not a paragraph, the walk is skipped
  // and the answer stays false.
  if (editor->tree->type == kMfsParagraph || editor->from < CaretCount(editor)) MfsQueryWalk(editor->tree, &query);
  return touched;
}

void AlignParagraphs(MfsEditor* editor, int32_t alignment) {
  // Asked before the snapshot, because TakeEditorSnapshot discards the redo steps; a refused
  // alignment must leave the history alone.
  if (!TouchesParagraph(editor)) {
    EditorBeep();
    return;
  }
  // The caret line is erased while its stored position still matches the screen, and the snapshot
  // copies the tree before the alignment changes it.
  HideEditorCaret(editor);
  TakeEditorSnapshot(editor, 0);
  SetAlignmentOfRange(alignment, &editor->context, editor->tree, editor->from, editor->to);
  PlaceEditorOrigin(editor);
  RedrawEditor(editor);
  ShowEditorCaret(editor);
}

void DeleteKey(MfsEditor* editor, bool backwards) {
  int32_t from = editor->from, to = editor->to;
  // An empty selection grows by one caret in the key's direction: at caret 5 Backspace deletes
  // 4..5 and Delete deletes 5..6. At the start or end of the text there is nothing to take, and
  // the key does nothing.
  if (from == to) {
    if (backwards) {
      if (from <= 0) return;
      --from;
    } else {
      if (to >= CaretCount(editor)) return;
      ++to;
    }
  }
  DeleteEditorRange(&to, editor, &from);
}

// Enter: a line break at the caret; the new line continues in the format the caret had.
void BreakLine(MfsEditor* editor) {
  // The format is read before the split, since ShowEditorCaret below clears typingFormat.
  TextStyle remembered{};
  ComputeEditorFormat(&remembered, editor);
  const bool split = SplitAtEditorCaret(editor);
  if (!split) EditorBeep();
  RedrawEditor(editor);
  ShowEditorCaret(editor);
  if (split && editor->callbacks.formatChanged) {
    // Restored only after ShowEditorCaret, which would wipe it. The level is zeroed, so the new
    // line does not carry it over, and the announcement that follows already includes the restored
    // format.
    remembered.word[kStyleLevel] = 0;
    editor->typingFormat = remembered;
  }
  AnnounceEditorFormat(editor);
}

// The element type a template key inserts.
int32_t TemplateType(int32_t code) {
  // InsertTemplate is reached only with codes from kEditorKeyFraction to kEditorKeySubscript, so
  // the default stands for the subscript key alone.
  switch (code) {
    case kEditorKeyFraction:
      return kMfsFraction;
    case kEditorKeyBrackets:
      return kMfsBrackets;
    case kEditorKeyParentheses:
      return kMfsParentheses;
    case kEditorKeyBraces:
      return kMfsBraces;
    case kEditorKeyExponent:
      return kMfsSuperscript;
    case kEditorKeySquareRoot:
      return kMfsRadical;
    case kEditorKeyAbsoluteValue:
      return kMfsBars;
    default:
      return kMfsSubscript;
  }
}

void InsertTemplate(MfsEditor* editor, int32_t code) {
  MfsNode* caretNode = nullptr;
  MfsNode* selectedCaretNode = nullptr;
  MfsNode* slot = nullptr;
  // The template builder also reports the nodes that InsertTreeAtSelection needs along with the
  // tree; a failure in either step ends in a beep.
  MfsNode* tree = NewMfsInsertionTemplate(TemplateType(code), &caretNode, &selectedCaretNode, &slot);
  if (!tree || !InsertTreeAtSelection(editor, tree, caretNode, selectedCaretNode, slot)) EditorBeep();
}

void InsertSymbol(MfsEditor* editor, int32_t code) {
  MfsNode* symbol = NewSymbolNode(nullptr, code);
  if (!symbol || !InsertTreeAtSelection(editor, symbol, nullptr, nullptr, nullptr)) EditorBeep();
}

}  // namespace

int32_t EditorKeyOfMenuCommand(int32_t command) {
  // 0 is free to mean "no key" because the key codes start at 1. Command 32813, for example,
  // yields 0x800 | 0x70 = 0x870, which HandleEditorKey turns back into symbol code 0x70.
  for (const EditorMenuCommandKey& row : kEditorMenuCommandKeys) {
    if (row.command == command) return row.key;
  }
  return 0;
}

// Returns 1 when the key belongs to the editor, even if it changed nothing, as with Left at caret
// 0. Escape, unknown codes and a missing editor or tree return 0, leaving the key to the caller.
int HandleEditorKey(MfsEditor* editor, int32_t code, int extend) {
  if (!editor || !editor->tree) return 0;
  // Any other key ends a run of Up and Down, so the next one starts from the caret's own position.
  if (code != kEditorKeyUp && code != kEditorKeyDown) editor->verticalMemory = 0;
  // Symbol keys are tested before the switch, since their codes lie above all the listed keys.
  if (code >= kEditorSymbolKey) {
    InsertSymbol(editor, code - kEditorSymbolKey);
    return 1;
  }
  switch (code) {
    case kEditorKeyLeft:
      MoveLeft(editor, extend);
      return 1;
    case kEditorKeyRight:
      MoveRight(editor, extend);
      return 1;
    case kEditorKeyUp:
    case kEditorKeyDown:
      MoveVertically(editor, code == kEditorKeyDown, extend);
      return 1;
    case kEditorKeyBackspace:
    case kEditorKeyDelete:
      DeleteKey(editor, code == kEditorKeyBackspace);
      return 1;
    case kEditorKeyEnter:
      BreakLine(editor);
      return 1;
    case kEditorKeyTab:
      JumpToPlaceholder(editor, extend != 0);
      return 1;
    case kEditorKeySelectAll:
      // SetEditorSelection does not touch activeEnd, so it is set here; a following Shift+Left
      // then shrinks the selection from its end.
      editor->activeEnd = 1;
      SelectAllInEditor(editor);
      return 1;
    case kEditorKeyHome:
      MoveTo(editor, 0, extend);
      return 1;
    case kEditorKeyEnd:
      MoveTo(editor, CaretCount(editor), extend);
      return 1;
    case kEditorKeyAlignLeft:
      AlignParagraphs(editor, kAlignLeft);
      return 1;
    case kEditorKeyAlignRight:
      AlignParagraphs(editor, kAlignRight);
      return 1;
    case kEditorKeyAlignCentreUp:
    case kEditorKeyAlignCentreDown:
      AlignParagraphs(editor, kAlignCentre);
      return 1;
    case kEditorKeyWordEnd:
    case kEditorKeyWordStart:
      MoveByWord(editor, code == kEditorKeyWordEnd, extend);
      return 1;
    case kEditorKeyPageUp:
    case kEditorKeyPageDown:
      return 1;
    default:
      break;
  }
  // This range test relies on the template keys being contiguous in EditorKeyCode, from
  // kEditorKeyFraction to kEditorKeySubscript.
  if (code >= kEditorKeyFraction && code <= kEditorKeySubscript) {
    InsertTemplate(editor, code);
    return 1;
  }
  return 0;
}
