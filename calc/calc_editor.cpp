// The calculator's expression editor: the edit model (items, caret and selection, the editing keys and the
// check that yields the key availability), typed names and the preview line.
#include "calc/calc_editor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression_eval.h"
#include "calc/expression_mfs.h"
#include "calc/expression_text.h"
#include "calc/expression_tokens.h"
#include "calc/measurement_object.h"
#include "calc/value_text.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "platform/operation_record.h"
#include "text/labels/labels.h"
#include "text/labels/object_names.h"
#include "text/labels/unit_text.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/styles/styled_text.h"

namespace {

// Used both as spare room when editing begins and as the step when the array fills. GrowItems
// relies on it being the exact number of slots it has to zero.
constexpr int kItemGrowth = 20;
constexpr int kMiscStringGroup = 3;
constexpr int kUnitStringGroup = 7;
// The position of a character in this string is its edit token: "7" sits at 7 and gives token 7,
// the point sits at 10. Reordering the string would change what typing inserts.
constexpr int kCharacterTokens = 26;     // "0123456789.()πe"
// A character's position is added to EditToken::kAdd. The search takes the first match, so a typed
// minus yields position 1 and the trailing one at position 5 is not reached.
constexpr int kOperatorCharacters = 27;  // "+-*/^-"
constexpr int kVariableLetters = 28;     // "xyθr"
constexpr int kPreviewMark = 29;         // " ...?"
constexpr int kUndefinedResult = 30;
constexpr int kResultTemplate = 31;
constexpr int kHintTemplate = 46;
constexpr int kHintEntry = 47;
constexpr int kHintTab = 48;
constexpr int kPiNames = 56;
constexpr int kThetaNames = 57;
constexpr int kBuiltinCount = 13;
constexpr int kCalculatorCommandCategory = 6;
constexpr int kHintMilliseconds = 250;
constexpr int kStampMilliseconds = 500;
// Limit on the closing parentheses tried when an expression is checked or previewed. With eleven
// left open, ten closers still do not balance it, and it counts as incomplete.
constexpr int kPreviewCloseRoom = 10;

// The single editing session, shared by the functions here. It owns the item array, the item texts
// and the scratch parent list, but it borrows the parent list and the heading through pointers, so
// both must outlive the session.
CalcEditor gEditor{};

int GetTokenClass(uint16_t token) { return token & kTokenClassMask; }

// Function and call tokens carry their own opening parenthesis, so one such token needs one kClose
// just as a plain kOpen does.
bool IsOpener(uint16_t token) {
  return token == EditToken::kOpen || GetTokenClass(token) == EditToken::kFunction ||
         GetTokenClass(token) == EditToken::kCall;
}

void FreeItemText(CalcEditItem* item) {
  FreeMfsNode(item->text);
  item->text = nullptr;
}

// Checks count tokens (without output): the conversion result and the error position.
int32_t CheckTokens(int32_t kind, uint16_t* tokens, int32_t count, int32_t* errorPosition) {
  EditTokenList list{kind, count, tokens};
  *errorPosition = -1;
  // With no outputs passed, the conversion serves purely as a syntax check. The parent list is
  // read through the pointer at call time, so a parent appended during editing is seen by the next
  // check.
  return EditTokensToExpression(&list, gEditor.parents ? *gEditor.parents : 0, nullptr, nullptr, nullptr,
                                errorPosition);
}

// Works once per selection change: the first edit after the selection moved marks the commands
// dirty, and further edits skip that until SetCalcSelection or BeginCalcEditing raises the flag
// again.
void NoteEdit() {
  if (gEditor.selectionChanged) {
    gEditor.selectionChanged = 0;
    InteractionServices().MarkCommandsDirty(kCalculatorCommandCategory);
  }
}

void EndPendingWord() {
  gEditor.pendingCount = 0;
  gEditor.candidateCount = 0;
  gEditor.nameRestCount = 0;
}

// The realloc result goes to a local first, so on failure the old array and capacity stay valid
// and the caller can carry on. New slots are zeroed so that their text pointers start as null.
bool GrowItems() {
  const int32_t capacity = gEditor.capacity + kItemGrowth;
  auto* grown = static_cast<CalcEditItem*>(std::realloc(gEditor.items, sizeof(CalcEditItem) * capacity));
  if (!grown) return false;
  std::memset(grown + gEditor.capacity, 0, sizeof(CalcEditItem) * kItemGrowth);
  gEditor.items = grown;
  gEditor.capacity = capacity;
  return true;
}

void ClearKeys() {
  for (int32_t& key : gEditor.keys) key = 0;
  gEditor.keysChanged = 1;
}

// Raises the changed flag on a real difference and does not lower it. It stays up over several
// rechecks until TakeCalcKeyAvailability collects it.
void SetKey(int index, int32_t value) {
  if (gEditor.keys[index] != value) gEditor.keysChanged = 1;
  gEditor.keys[index] = value;
}

// The moving end of the selection. When anchorIsStart is set, selStart stays put and selEnd moves;
// otherwise the roles are reversed. Without a selection both ends are equal.
int32_t Caret() { return gEditor.anchorIsStart ? gEditor.selEnd : gEditor.selStart; }

// Removes the half-open range from..to. With five items, removing 1..3 moves items 3 and 4 to 1
// and 2, sets the count to 3 and zeroes slots 3 and 4. The zeroing matters because the moved
// items' text pointers would otherwise remain in two slots.
void RemoveItems(int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) FreeItemText(&gEditor.items[i]);
  std::memmove(gEditor.items + from, gEditor.items + to, sizeof(CalcEditItem) * (gEditor.count - to));
  gEditor.count -= to - from;
  std::memset(gEditor.items + gEditor.count, 0, sizeof(CalcEditItem) * (to - from));
}

}  // namespace

CalcEditor& TheCalcEditor() { return gEditor; }

// --- edit model ---

int32_t ParenthesisBalance() {
  // Positive means that openers outnumber closers. Order is not examined: a closer followed by an
  // opener also gives 0, so a zero balance does not mean the expression is valid.
  int32_t balance = 0;
  for (int32_t i = 0; i < gEditor.count; ++i) {
    if (IsOpener(gEditor.items[i].token)) ++balance;
    if (gEditor.items[i].token == EditToken::kClose) --balance;
  }
  return balance;
}

int BeginCalcEditing(const EditTokenList* list, ListOffset* parents, const char16_t* heading, int32_t notation) {
  // A running session is discarded without handing its tokens back, and this happens before the
  // allocation, so a return of 0 still leaves the earlier session ended.
  if (gEditor.editing) EndCalcEditing(nullptr, nullptr);
  const int32_t count = list ? std::max(list->count, 0) : 0;
  auto* items = static_cast<CalcEditItem*>(std::calloc(count + kItemGrowth, sizeof(CalcEditItem)));
  if (!items) return 0;
  gEditor = CalcEditor{};
  gEditor.items = items;
  gEditor.capacity = count + kItemGrowth;
  gEditor.count = count;
  // Tokens are copied into the items, so the caller keeps its list and nothing in it changes while
  // editing goes on.
  for (int32_t i = 0; i < count; ++i) gEditor.items[i].token = list->tokens[i];
  gEditor.kind = list ? list->kind : ExpressionKind::kCalculation;
  gEditor.parents = parents;
  gEditor.heading = heading;
  gEditor.notation = notation;
  gEditor.selStart = gEditor.selEnd = count;
  gEditor.anchorIsStart = 1;
  gEditor.lineHeight = 12;
  gEditor.checkResult = ConversionResult::kEmpty;
  gEditor.errorPosition = -1;
  gEditor.editing = 1;
  // Set by hand because the caret is placed directly, not through SetCalcSelection. Without it the
  // first edit of the session would not mark the commands dirty.
  gEditor.selectionChanged = 1;
  RecheckCalcExpression();
  gEditor.redraw = 1;
  return 1;
}

// Appends one closer per pass until the converter stops reporting an unclosed expression. A
// function token followed by kOpen and a digit gets two closers, and the third check returns. The
// array is reallocated and may move, so list->tokens must come from the heap. If memory runs out
// the list is left empty.
void CloseCalcParentheses(EditTokenList* list) {
  int32_t error = 0;
  for (;;) {
    EditTokenList check{list->kind, list->count, list->tokens};
    if (EditTokensToExpression(&check, 0, nullptr, nullptr, nullptr, &error) != ConversionResult::kUnclosed) return;
    auto* grown = static_cast<uint16_t*>(std::realloc(list->tokens, sizeof(uint16_t) * (list->count + 1)));
    if (!grown) {
      std::free(list->tokens);
      list->tokens = nullptr;
      list->count = 0;
      return;
    }
    list->tokens = grown;
    list->tokens[list->count++] = EditToken::kClose;
  }
}

// A null list discards the edit. Otherwise the tokens are copied out before the items are freed,
// and the missing closers are appended. If the copy cannot be allocated, the caller's list keeps
// its former tokens. The parent list is not rolled back, so parents added during editing stay in
// it.
void EndCalcEditing(EditTokenList* list, int32_t* notation) {
  FreeCalcPopupMenu();
  for (int32_t i = 0; i < gEditor.count; ++i) FreeItemText(&gEditor.items[i]);
  ListHeapFree(&gEditor.scratchParents);
  if (notation) *notation = gEditor.notation;
  if (list && gEditor.editing) {
    auto* tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * std::max(gEditor.count, 1)));
    if (tokens) {
      for (int32_t i = 0; i < gEditor.count; ++i) tokens[i] = gEditor.items[i].token;
      std::free(list->tokens);
      list->tokens = tokens;
      list->count = gEditor.count;
      list->kind = gEditor.kind;
      CloseCalcParentheses(list);
    }
  }
  std::free(gEditor.items);
  gEditor = CalcEditor{};
}

void ReplaceCalcSelection(uint16_t token) {
  gEditor.redraw = 1;
  EndPendingWord();
  const bool selection = gEditor.selStart != gEditor.selEnd;
  // Room is checked just for a plain insertion, because replacing a selection reuses the slot of
  // its first item. The extra closer below does its own growth check.
  if (!selection && gEditor.count >= gEditor.capacity && !GrowItems()) {
    ClearKeys();
    return;
  }
  int32_t at = gEditor.selStart;
  // Typing a closer in front of an existing one steps over it if no opener is left unclosed. With
  // a function token and its closer, the caret at 1 and a balance of 0, the caret moves to 2 and
  // the items stay as they are.
  if (token == EditToken::kClose && !selection && at < gEditor.count && gEditor.items[at].token == EditToken::kClose &&
      ParenthesisBalance() <= 0) {
    ++at;
  } else {
    if (selection) {
      // Keeps the first selected slot for the new token and removes the others, so a selection of
      // one item removes nothing here. The kept slot's text must be freed separately before it is
      // overwritten.
      RemoveItems(gEditor.selStart + 1, gEditor.selEnd);
      FreeItemText(&gEditor.items[at]);
    } else {
      // After the shift, slot "at" still holds the same text pointer as slot at + 1. It is
      // therefore overwritten without being freed, since the moved item now owns that text.
      std::memmove(gEditor.items + at + 1, gEditor.items + at, sizeof(CalcEditItem) * (gEditor.count - at));
      ++gEditor.count;
    }
    gEditor.items[at] = CalcEditItem{nullptr, token, 0, 0, 0};
    ++at;
    if (IsOpener(token)) {
      // An opener gets a matching closer at the end of the expression, or when an opener is
      // unclosed and nothing but closers follows. Typing kOpen between a function token and its
      // closer gives balance 1, so a second closer is added. Before other items no closer is
      // added, as its place would be a guess.
      bool closesAll = at == gEditor.count;
      if (!closesAll && ParenthesisBalance() > 0) {
        closesAll = true;
        for (int32_t i = at; i < gEditor.count; ++i)
          closesAll = closesAll && gEditor.items[i].token == EditToken::kClose;
      }
      if (closesAll && (gEditor.count < gEditor.capacity || GrowItems())) {
        std::memmove(gEditor.items + at + 1, gEditor.items + at, sizeof(CalcEditItem) * (gEditor.count - at));
        ++gEditor.count;
        gEditor.items[at] = CalcEditItem{nullptr, EditToken::kClose, 0, 0, 0};
      }
    }
  }
  // The index was not advanced past the automatic closer, so the caret lands inside the new pair,
  // ready for the argument.
  gEditor.selStart = gEditor.selEnd = at;
  gEditor.anchorIsStart = 1;
  NoteEdit();
  RecheckCalcExpression();
}

namespace {

void KeyHorizontal(int key, int shift, DrawPort* port) {
  const int32_t step = key == CalcEditKey::kLeft ? -1 : 1;
  const bool selection = gEditor.selStart != gEditor.selEnd;
  if (shift) {
    // The first shifted step decides which end moves. From selection 2..3 with the start fixed,
    // shift and left give 2..2; the next step left starts afresh with the end fixed and gives
    // 1..2.
    if (!selection) gEditor.anchorIsStart = step > 0 ? 1 : 0;
    if (gEditor.anchorIsStart) {
      SetCalcSelection(gEditor.selStart, std::max(gEditor.selEnd + step, 0), port);
    } else {
      const int32_t moved = std::min(std::max(gEditor.selStart + step, 0), gEditor.count);
      SetCalcSelection(moved, gEditor.selEnd, port);
    }
  } else if (selection) {
    // Without shift an existing selection collapses to its edge in the direction of the key, and
    // the caret does not move an extra step.
    const int32_t to = step < 0 ? gEditor.selStart : gEditor.selEnd;
    gEditor.anchorIsStart = 1;
    SetCalcSelection(to, to, port);
  } else {
    const int32_t to = std::min(std::max(gEditor.selStart + step, 0), gEditor.count);
    SetCalcSelection(to, to, port);
  }
}

void KeyVertical(int key, int shift, DrawPort* port) {
  const int32_t step = key == CalcEditKey::kUp ? -2 : 2;
  // The goal position is taken at the first vertical key and kept over a run of them, so the
  // horizontal position survives passing through shorter lines. CalcEditorKey drops it on a key
  // other than up or down.
  if (!gEditor.verticalGoalKept) {
    const int32_t at = gEditor.anchorIsStart ? gEditor.selEnd : gEditor.selStart;
    PlaceCalcCaret(at);
    gEditor.goalX = gEditor.caretTop[0];
    gEditor.goalY = (gEditor.caretTop[1] + gEditor.caretBottom[1]) / 2;
    gEditor.verticalGoalKept = 1;
  }
  int before = 0;
  const int32_t start = HitTestCalcItems(gEditor.goalX, gEditor.goalY, &before);
  int32_t index = start;
  int32_t y = gEditor.goalY;
  // Line positions are not consulted: the point moves two units at a time until the hit test
  // reports another item. Leaving the control at the top selects position 0 and at the bottom the
  // end, which also guarantees that the loop finishes.
  while (index == start) {
    y += step;
    if (y < gEditor.control.top || y >= gEditor.control.bottom) {
      index = step < 0 ? 0 : gEditor.count;
      break;
    }
    index = HitTestCalcItems(gEditor.goalX, y, &before);
  }
  gEditor.goalY = y;
  if (shift) {
    if (gEditor.anchorIsStart) {
      SetCalcSelection(gEditor.selStart, index, port);
    } else {
      SetCalcSelection(index, gEditor.selEnd, port);
    }
  } else {
    gEditor.anchorIsStart = 1;
    SetCalcSelection(index, index, port);
  }
}

void KeyRemove(int key, DrawPort* port) {
  int32_t from = gEditor.selStart;
  int32_t to = gEditor.selEnd;
  if (from == to) {
    if (key == CalcEditKey::kBackspace) {
      if (from == 0) return;
      --from;
    } else {
      if (to >= gEditor.count) return;
      ++to;
    }
  }
  // Deleting an opener takes the closer right behind it too, provided the balance is below 1. For
  // a function token and its closer both go. With one opener still unclosed, as in function,
  // kOpen, kClose, the balance is 1 and the closer stays to serve the outer opener.
  if (to - from == 1 && IsOpener(gEditor.items[from].token) && to < gEditor.count &&
      gEditor.items[to].token == EditToken::kClose && ParenthesisBalance() < 1) {
    ++to;
  }
  HideCalcCaret(port);
  RemoveItems(from, to);
  gEditor.selStart = gEditor.selEnd = from;
  gEditor.anchorIsStart = 1;
  gEditor.redraw = 1;
  NoteEdit();
}

}  // namespace

// A half-typed word is dropped, not inserted, by these keys. The check runs again even after a
// pure caret move, because key availability depends on the tokens before the caret.
void CalcEditorKey(int key, int shift, DrawPort* port) {
  EndPendingWord();
  if (key != CalcEditKey::kUp && key != CalcEditKey::kDown) gEditor.verticalGoalKept = 0;
  switch (key) {
    case CalcEditKey::kLeft:
    case CalcEditKey::kRight:
      KeyHorizontal(key, shift, port);
      break;
    case CalcEditKey::kUp:
    case CalcEditKey::kDown:
      KeyVertical(key, shift, port);
      break;
    case CalcEditKey::kBackspace:
    case CalcEditKey::kDelete:
      KeyRemove(key, port);
      break;
    case CalcEditKey::kSelectAll:
      gEditor.anchorIsStart = 1;
      SetCalcSelection(0, gEditor.count, port);
      break;
    case CalcEditKey::kHome:
    case CalcEditKey::kEnd: {
      const int32_t to = key == CalcEditKey::kHome ? 0 : gEditor.count;
      // The target may lie on the far side of the fixed end. With the caret at 3 and the start
      // fixed, shift and Home ask for 3..0; SetCalcSelection swaps this to 0..3 and flips the
      // anchor, so position 3 stays fixed.
      if (shift && gEditor.anchorIsStart) {
        SetCalcSelection(gEditor.selStart, to, port);
      } else if (shift) {
        SetCalcSelection(to, gEditor.selEnd, port);
      } else {
        gEditor.anchorIsStart = 1;
        SetCalcSelection(to, to, port);
      }
      break;
    }
    default:
      break;
  }
  RecheckCalcExpression();
  gEditor.redraw = 1;
}

void SetCalcSelection(int32_t from, int32_t to, DrawPort* port) {
  if (to < from) {
    // Swapping the ends must flip the anchor as well, or the next shifted key would move the end
    // that was meant to stay fixed.
    std::swap(from, to);
    gEditor.anchorIsStart = gEditor.anchorIsStart ? 0 : 1;
  }
  to = std::min(to, gEditor.count);
  from = std::max(from, 0);
  if (from == gEditor.selStart && to == gEditor.selEnd) return;
  const bool selectionBefore = gEditor.selStart != gEditor.selEnd;
  // The caret is shown just while the selection is empty, so it is hidden before the positions
  // change and shown again below if the new selection is empty too. A plain caret move needs no
  // full redraw unless it scrolls.
  if (!selectionBefore) HideCalcCaret(port);
  gEditor.selStart = from;
  gEditor.selEnd = to;
  gEditor.selectionChanged = 1;
  EndPendingWord();
  bool redraw = selectionBefore || from != to;
  if (from == to) {
    if (ScrollCalcToCaret(from)) redraw = true;
    PlaceCalcCaret(from);
    ShowCalcCaret(port);
  }
  if (redraw) gEditor.redraw = 1;
}

// Reading consumes the changed flag: a second call without a recheck or edit in between returns 0,
// though it still fills in the keys.
int TakeCalcKeyAvailability(int32_t* keys, int32_t* valuesAllowed) {
  for (int i = 0; i < CalcKey::kCount; ++i) keys[i] = gEditor.keys[i];
  if (valuesAllowed) *valuesAllowed = gEditor.valuesAllowed;
  const int changed = gEditor.keysChanged;
  gEditor.keysChanged = 0;
  return changed;
}

void RecheckCalcExpression() {
  gEditor.valuesAllowed = 0;
  // Secures a free slot past the last item, so that the next insertion normally finds room. If
  // that fails the keys are all switched off.
  if (gEditor.count >= gEditor.capacity && !GrowItems()) {
    ClearKeys();
    return;
  }
  std::vector<uint16_t> tokens;
  try {
    // Room for the ten trial closers, plus one because a probe writes its candidate at the caret,
    // which may equal the item count.
    tokens.resize(gEditor.count + kPreviewCloseRoom + 1);
  } catch (const std::bad_alloc&) {
    ClearKeys();
    return;
  }
  for (int32_t i = 0; i < gEditor.count; ++i) tokens[i] = gEditor.items[i].token;
  int32_t error = -1;
  int32_t code = CheckTokens(gEditor.kind, tokens.data(), gEditor.count, &error);
  bool complete = code == ConversionResult::kConverted;
  if (code == ConversionResult::kUnclosed) {
    // Complete only when the closing parentheses that ending the editing appends make it convert: "sin(" whose
    // ")" was deleted closes to "sin()", which does not.
    int32_t closed = gEditor.count;
    int32_t closedError = -1;
    int32_t closedCode = code;
    while (closedCode == ConversionResult::kUnclosed && closed < gEditor.count + kPreviewCloseRoom) {
      tokens[closed++] = EditToken::kClose;
      closedCode = CheckTokens(gEditor.kind, tokens.data(), closed, &closedError);
    }
    complete = closedCode == ConversionResult::kConverted;
    if (!complete) {
      code = closedCode;
      // The trial closers are not items of the editor, so an error found on one of them is
      // reported at the end of the real expression.
      error = std::min(closedError, gEditor.count);
    }
    for (int32_t i = 0; i < gEditor.count; ++i) tokens[i] = gEditor.items[i].token;
  }
  // An expression that merely lacks closers keeps the code kUnclosed even though it counts as
  // complete. BuildCalcPreview relies on this and appends a result for kConverted alone.
  gEditor.checkResult = code;
  gEditor.errorPosition = complete ? gEditor.count : error;
  const int32_t caret = Caret();
  SetKey(CalcKey::kAfterFirst, caret >= 1 ? 1 : 0);
  SetKey(CalcKey::kComplete, complete ? 1 : 0);
  // An error already before the caret would be part of every probe below, so probing would say
  // nothing about the candidate. The keys are switched on instead, which lets the user go on
  // typing around the error.
  if ((code == ConversionResult::kUnopened || code == ConversionResult::kUnexpected) && error < caret) {
    for (int key = CalcKey::kDigit; key <= CalcKey::kUnit; ++key) gEditor.keys[key] = 1;
    gEditor.valuesAllowed = 1;
    gEditor.keysChanged = 1;
    return;
  }
  if (code == ConversionResult::kNoMemory) {
    for (int key = CalcKey::kDigit; key <= CalcKey::kUnit; ++key) gEditor.keys[key] = 0;
    gEditor.keys[CalcKey::kComplete] = 0;
    gEditor.keysChanged = 1;
    return;
  }
  // Tests a token by checking the items before the caret plus that token; what follows the caret
  // is ignored. Unclosed and missing-operand results count as accepted because later typing can
  // still complete them.
  auto accepts = [&](uint16_t candidate) {
    tokens[caret] = candidate;
    int32_t ignored = 0;
    const int32_t result = CheckTokens(gEditor.kind, tokens.data(), caret + 1, &ignored);
    return result == ConversionResult::kConverted || result == ConversionResult::kUnclosed ||
                   result == ConversionResult::kMissingOperand
               ? 1
               : 0;
  };
  SetKey(CalcKey::kDigit, accepts(EditToken::kDigit0));
  SetKey(CalcKey::kPoint, accepts(EditToken::kDecimalPoint));
  SetKey(CalcKey::kOperator, accepts(EditToken::kAdd));
  // Where a binary operator fits, so does a minus. Elsewhere the minus is probed on its own, since
  // it can also be accepted as a sign.
  SetKey(CalcKey::kMinus, gEditor.keys[CalcKey::kOperator] ? 1 : accepts(EditToken::kMinus));
  // Pi stands in for values in general: functions, parent objects and variables are offered or
  // refused by this one answer through valuesAllowed.
  SetKey(CalcKey::kValue, accepts(EditToken::kPi));
  gEditor.valuesAllowed = gEditor.keys[CalcKey::kValue];
  SetKey(CalcKey::kClose, accepts(EditToken::kClose));
  SetKey(CalcKey::kUnit, accepts(EditToken::kAngleUnit));
}

int CalcExpressionComplete() { return gEditor.keys[CalcKey::kComplete]; }

// --- typed input ---

uint16_t ValueObjectToken(GObj* object) {
  // Zero means that the object cannot be used as a value. Other results are base tokens, to which
  // the caller adds the object's index in the parent list.
  if (!object) return 0;
  if (GenusIsA(object->genus, Genus::kFunction)) return EditToken::kCall;
  if (GenusIsA(object->genus, Genus::kMeasurement)) {
    const int32_t form = MeasurementPartOf(object)->displayForm;
    if (form == kDisplayLabel || form == kDisplayValueOnly) return EditToken::kValue;
  }
  return 0;
}

namespace {

struct Candidate {
  std::u16string name;
  uint16_t token;
};

// Collects the names that start with word (exact: equal it), in the typing order.
struct Matcher {
  const std::u16string& word;
  bool exact;
  int32_t found = 0;
  std::vector<Candidate> kept;

  void Offer(const std::u16string& name, uint16_t token) {
    if (exact ? name != word : name.compare(0, word.size(), word) != 0 || name.size() < word.size()) return;
    // Matches are counted past the limit, but just the first kCalcHintCandidates are stored. The
    // count thus tells a unique match from several, and the order of the offers decides which one
    // comes first.
    if (found++ < kCalcHintCandidates) kept.push_back(Candidate{name, token});
  }
};

// Cuts one group string into alternative names at "#". A string without the mark gives one name,
// and an empty piece is kept as an empty name.
std::vector<std::u16string> SplitNames(int group, int item) {
  std::vector<std::u16string> names;
  const std::u16string all = GroupString(group, item);
  size_t start = 0;
  for (;;) {
    const size_t hash = all.find(u'#', start);
    names.push_back(all.substr(start, hash == std::u16string::npos ? std::u16string::npos : hash - start));
    if (hash == std::u16string::npos) break;
    start = hash + 1;
  }
  return names;
}

std::u16string ObjectLabel(GObj* object) {
  int length = 0;
  const char16_t* text = LabelText(LabelOf(object), &length);
  return text && length > 0 ? std::u16string(text, length) : std::u16string();
}

// Step 1 to 4 of the matcher over word; startsWord when no word was pending before its last character.
void CollectCandidates(Matcher* matcher, bool startsWord) {
  const std::u16string& word = matcher->word;
  const bool values = gEditor.valuesAllowed != 0;
  // The string is indexed by expression kind, so just the letter belonging to the current kind
  // matches. It is tried for a lone first character, which keeps the letter from matching inside a
  // longer word.
  if (IsFunctionKind(gEditor.kind) && values && startsWord && word.size() == 1) {
    const std::u16string letters = GroupString(kCalculatorStringGroup, kVariableLetters);
    if (gEditor.kind < static_cast<int32_t>(letters.size()) && word[0] == letters[gEditor.kind]) {
      matcher->Offer(word, EditToken::kVariable);
    }
  }
  if (values) {
    for (int n = 0; n < kBuiltinCount; ++n) {
      // The string item number doubles as the function's token offset, so the order of the strings
      // and of the function tokens must stay in step.
      matcher->Offer(GroupString(kCalculatorStringGroup, n), static_cast<uint16_t>(EditToken::kFunction + n));
    }
    uint32_t parentCount = 0;
    const uint32_t* parents = gEditor.parents ? ListElements(*gEditor.parents, &parentCount) : nullptr;
    for (uint32_t i = 0; parents && i < parentCount; ++i) {
      GObj* object = GObjOfHandle(parents[i]);
      const uint16_t base = ValueObjectToken(object);
      // The token stores the place in the parent list, not the object itself: a measurement at
      // index 2 becomes its base plus 2. Inserting or removing earlier parents would make existing
      // tokens point elsewhere.
      if (base) matcher->Offer(ObjectLabel(object), static_cast<uint16_t>(base + i));
    }
    if (gEditor.kind == ExpressionKind::kROfTheta) {
      for (const std::u16string& name : SplitNames(kMiscStringGroup, kThetaNames)) {
        matcher->Offer(name, EditToken::kVariable);
      }
    }
    for (const std::u16string& name : SplitNames(kMiscStringGroup, kPiNames)) matcher->Offer(name, EditToken::kPi);
  }
  if (gEditor.keys[CalcKey::kUnit]) {
    matcher->Offer(GroupString(kUnitStringGroup, 5), EditToken::kDistanceUnit + 1);
    matcher->Offer(GroupString(kUnitStringGroup, 6), EditToken::kDistanceUnit + 2);
    matcher->Offer(GroupString(kUnitStringGroup, 7), EditToken::kAngleUnit + 0);
    matcher->Offer(GroupString(kUnitStringGroup, 8), EditToken::kAngleUnit + 1);
  }
  if (startsWord && word.size() == 1) {
    const std::u16string characters = GroupString(kCalculatorStringGroup, kCharacterTokens);
    const size_t position = characters.find(word[0]);
    if (position != std::u16string::npos) {
      int flag = CalcKey::kValue;
      if (position <= 9) flag = CalcKey::kDigit;
      if (position == EditToken::kDecimalPoint) flag = CalcKey::kPoint;
      if (position == EditToken::kClose) flag = CalcKey::kClose;
      if (gEditor.keys[flag]) matcher->Offer(word, static_cast<uint16_t>(position));
    } else {
      const std::u16string operators = GroupString(kCalculatorStringGroup, kOperatorCharacters);
      const size_t k = operators.find(word[0]);
      // A minus is still accepted when operators in general are not, provided its own key is
      // available, so that a negative sign can be typed.
      if (k != std::u16string::npos &&
          (gEditor.keys[CalcKey::kOperator] || (k == 1 && gEditor.keys[CalcKey::kMinus]))) {
        matcher->Offer(word, static_cast<uint16_t>(EditToken::kAdd + k));
      }
    }
  }
}

void InsertTyped(uint16_t token, int* handled, int* inserted, uint16_t* out) {
  ReplaceCalcSelection(token);
  *handled = 1;
  *inserted = 1;
  *out = token;
}

// After a name inserted from its first typed characters, the characters of the name still to come.
void KeepNameRest(const std::u16string& name, size_t typed) {
  // If a four-character name is inserted after two typed characters, the last two are kept. The
  // length is capped to the size of the candidate buffer.
  const size_t rest = name.size() > typed ? std::min<size_t>(name.size() - typed, kCalcCandidateLength) : 0;
  std::copy_n(name.begin() + static_cast<std::ptrdiff_t>(typed), rest, gEditor.nameRest);
  gEditor.nameRestCount = static_cast<int32_t>(rest);
}

}  // namespace

void CalcEditorTypeChar(char16_t character, DrawPort* port, int keystroke, int* handled, int* inserted,
                        uint16_t* token) {
  (void)keystroke;
  (void)port;
  *handled = 0;
  *inserted = 0;
  *token = 0;
  // A name is read whole: the rest of one already inserted completes it ("pi" is pi, not pi inches).
  if (gEditor.nameRestCount > 0) {
    if (character == gEditor.nameRest[0]) {
      // The remaining characters move down by one. The ranges overlap, which a forward copy allows
      // because the destination lies before the source.
      std::copy_n(gEditor.nameRest + 1, gEditor.nameRestCount - 1, gEditor.nameRest);
      --gEditor.nameRestCount;
      *handled = 1;
      return;
    }
    gEditor.nameRestCount = 0;
  }
  const int32_t n = gEditor.pendingCount;
  std::u16string word(gEditor.pending, n);
  word.push_back(character);
  Matcher matcher{word, false, 0, {}};
  CollectCandidates(&matcher, n == 0);
  // One match is inserted at once, before the name is fully typed. The rest of the name has to be
  // stored after the insertion, because ReplaceCalcSelection clears it through EndPendingWord.
  if (matcher.found == 1) {
    InsertTyped(matcher.kept[0].token, handled, inserted, token);
    KeepNameRest(matcher.kept[0].name, word.size());
    return;
  }
  if (matcher.found >= 2) {
    *handled = 1;
    // A word that reaches the limit while still ambiguous is dropped: the character counts as
    // handled, but nothing is inserted.
    if (n >= kCalcPendingLimit) {
      EndPendingWord();
    } else {
      gEditor.pending[n] = character;
      gEditor.pendingCount = n + 1;
      gEditor.candidateCount = static_cast<int32_t>(matcher.kept.size());
      for (size_t i = 0; i < matcher.kept.size(); ++i) {
        const std::u16string& name = matcher.kept[i].name;
        const size_t length = std::min<size_t>(name.size(), kCalcCandidateLength);
        std::copy(name.begin(), name.begin() + length, gEditor.candidates[i]);
        gEditor.candidates[i][length] = 0;
        gEditor.candidateTyped[i] = n + 1;
      }
    }
    GetTimeStamp(&gEditor.hintTime);
    AddMilliseconds(&gEditor.hintTime, kHintMilliseconds);
    gEditor.redraw = 1;
    return;
  }
  // The new character fits no name, so the pending word is settled without it. A longer word must
  // equal a name, while a single pending letter matches by prefix, and the first match in the
  // order of the offers is taken.
  if (n > 0) {
    const std::u16string pendingWord(gEditor.pending, n);
    Matcher exact{pendingWord, n > 1, 0, {}};
    CollectCandidates(&exact, n == 1);
    EndPendingWord();
    gEditor.redraw = 1;
    if (exact.found >= 1) {
      InsertTyped(exact.kept[0].token, handled, inserted, token);
      // Tab serves as the confirming key here and is used up by the insertion. After a beep for an
      // unknown word it is tried again like other characters.
      if (character == u'\t') return;
    } else {
      Host().Beep();
    }
    int again = 0;
    int againInserted = 0;
    uint16_t againToken = 0;
    // The character is tried again as the start of a new word, against the availability that the
    // insertion has just updated. Since the pending word is already cleared, the nested call
    // cannot come back here, so the recursion is one level deep. It has its own outputs because it
    // resets them on entry.
    CalcEditorTypeChar(character, port, keystroke, &again, &againInserted, &againToken);
    if (again) *handled = 1;
    if (againInserted) {
      *inserted = 1;
      *token = againToken;
    }
    return;
  }
  Host().Beep();
}

// --- preview ---

namespace {

// The options must stay the first member: the parser hands the callback a pointer to them, and the
// callback casts it back to the whole structure to find its candidate.
struct HintParse {
  MfsParseOptions options;
  int32_t candidate;
};

MfsNode* TextOrPlaceholder(const std::u16string& text, MfsNode* parent) {
  if (text.empty()) return NewMfsNode(kMfsPlaceholder, parent, 0);
  return NewTextNode(parent, text.data(), static_cast<int32_t>(text.size()));
}

ResultCode ParseGroupTemplate(MfsNode** out, int item, MfsParseOptions* options) {
  const std::u16string markup = GroupString(kCalculatorStringGroup, item);
  return ParseMfs(options, out, markup.data(), static_cast<int32_t>(markup.size()));
}

ResultCode HintCallback(MfsNode** node, const void* code, int32_t length, MfsNode* parent, MfsParseOptions* options) {
  auto* parse = reinterpret_cast<HintParse*>(options);
  const char16_t c = length > 0 ? static_cast<const char16_t*>(code)[0] : u'\0';
  *node = nullptr;
  if (c == u'0') {
    MfsNode* row = NewMfsNode(kMfsRow, parent, 0);
    if (!row) return kMfsParseNoMemory;
    for (int32_t i = 0; i < gEditor.candidateCount; ++i) {
      // The copied options keep the callback, while the index differs per entry, so the nested
      // template resolves its codes for candidate i.
      HintParse entry{*options, i};
      MfsNode* made = nullptr;
      if (ParseGroupTemplate(&made, kHintEntry, &entry.options) >= kMfsParseNoMemory) return kMfsParseNoMemory;
      AppendMfsChild(row, made);
    }
    *node = row;
    return kMfsParseOk;
  }
  // Splits the name for display. With "sin" and one character typed, code 1 gives "s", code 2
  // gives "i" and the remaining code gives "n". Once the name is typed in full, code 2 shows the
  // Tab template instead and the remainder becomes a placeholder.
  const std::u16string name(gEditor.candidates[parse->candidate]);
  const size_t typed = std::min<size_t>(gEditor.candidateTyped[parse->candidate], name.size());
  if (c == u'1') {
    *node = TextOrPlaceholder(name.substr(0, typed), parent);
  } else if (c == u'2') {
    if (typed < name.size()) {
      *node = TextOrPlaceholder(name.substr(typed, 1), parent);
    } else {
      if (ParseGroupTemplate(node, kHintTab, options) >= kMfsParseNoMemory) return kMfsParseNoMemory;
      if (parent) AppendMfsChild(parent, *node);
    }
  } else {
    *node = TextOrPlaceholder(typed + 1 < name.size() ? name.substr(typed + 1) : std::u16string(), parent);
  }
  return *node ? kMfsParseOk : kMfsParseNoMemory;
}

// An owner whose parents are the scratch list, for the names of the preview's references.
struct ScratchOwner {
  GObj object;
};

MfsNode* PreviewName(GObj* object, void*) { return BuildObjectNameMfs(object, nullptr, -1, false); }

struct ResultParse {
  MfsParseOptions options;
  double value;
  UnitDimensions units;
};

ResultCode ResultCallback(MfsNode** node, const void* code, int32_t length, MfsNode* parent, MfsParseOptions* options) {
  auto* parse = reinterpret_cast<ResultParse*>(options);
  const char16_t c = length > 0 ? static_cast<const char16_t*>(code)[0] : u'\0';
  if (c == u'V') {
    *node = BuildMeasurementText(parse->value, -1, 0);
    if (!*node) return kMfsParseNoMemory;
    if (parent) AppendMfsChild(parent, *node);
    return kMfsParseOk;
  }
  // Mismatched units and a result without dimensions both leave the unit empty, but a node is
  // still made because a null one is reported as out of memory.
  if (parse->units.mismatch || (parse->units.angle == 0 && parse->units.length == 0)) {
    *node = NewMfsNode(kMfsPlaceholder, parent, 0);
  } else {
    *node = UnitText(parse->units.angle, parse->units.length, parent);
  }
  return *node ? kMfsParseOk : kMfsParseNoMemory;
}

// Accepts one leading sign followed by digits, the decimal point, or class-0 tokens with a bit of
// 0xF00 set. An empty list and a lone sign are refused.
bool OnlyNumber(const uint16_t* tokens, int32_t count) {
  int32_t i = 0;
  if (i < count && (tokens[i] == EditToken::kMinus || tokens[i] == EditToken::kNegate)) ++i;
  if (i >= count) return false;
  for (; i < count; ++i) {
    const uint16_t t = tokens[i];
    const bool number = t <= EditToken::kDecimalPoint || (GetTokenClass(t) == 0 && (t & 0xF00) != 0);
    if (!number) return false;
  }
  return true;
}

// Converts the first count tokens (closing what is open when there is room); the code, with the expression
// made and the scratch parents set on success.
int32_t ConvertForPreview(int32_t count, Expression* expression) {
  std::vector<uint16_t> tokens(count + kPreviewCloseRoom);
  for (int32_t i = 0; i < count; ++i) tokens[i] = gEditor.items[i].token;
  int32_t n = count;
  int32_t error = 0;
  for (;;) {
    // Each attempt fills the scratch parents and the expression anew, so what the previous attempt
    // left is cleared first. After ten added closers the unclosed code is returned as it is.
    ListHeapFree(&gEditor.scratchParents);
    EditTokenList list{gEditor.kind, n, tokens.data()};
    *expression = Expression{};
    const int32_t code = EditTokensToExpression(&list, gEditor.parents ? *gEditor.parents : 0, expression,
                                                &gEditor.scratchParents, nullptr, &error);
    if (code != ConversionResult::kUnclosed || n >= count + kPreviewCloseRoom) return code;
    tokens[n++] = EditToken::kClose;
  }
}

MfsNode* MarkedPreview(MfsNode* preview, bool marked) {
  if (!preview) preview = NewMfsNode(kMfsRow, nullptr, 0);
  if (!preview) return nullptr;
  preview = WrapInGlobalTextStyle(preview);
  if (!marked) return preview;
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  TextStyle words{};
  words.word[kStyleWeight] = 2;
  words.word[kStyleRed] = 200;
  words.word[kStyleGreen] = 1;
  words.word[kStyleBlue] = 1;
  MfsNode* style = row ? NewStyleNode(row, &words) : nullptr;
  MfsNode* mark = style ? NewTextFromGroup(kPreviewMark, kCalculatorStringGroup) : nullptr;
  // If the mark cannot be built, the plain preview is returned, so a shortage of memory costs the
  // mark and not the expression.
  if (!mark) {
    FreeMfsNode(row);
    return preview;
  }
  AppendMfsChild(style, mark);
  LinkMfsChildAfter(row, nullptr, preview);
  return row;
}

}  // namespace

MfsNode* BuildPendingWordHint() {
  if (gEditor.pendingCount == 0) return nullptr;
  HintParse parse{kMfsParseWide, 0};
  parse.options.parameter = HintCallback;
  MfsNode* hint = nullptr;
  if (ParseGroupTemplate(&hint, kHintTemplate, &parse.options) >= kMfsParseNoMemory) return nullptr;
  return hint;
}

MfsNode* BuildCalcPreview() {
  gEditor.redraw = 0;
  gEditor.stampSumKept = 0;
  ListHeapFree(&gEditor.scratchParents);
  // While a word is pending its hint takes the place of the expression, and no evaluation takes
  // place.
  if (gEditor.pendingCount > 0) return WrapInGlobalTextStyle(BuildPendingWordHint());
  const bool function = IsFunctionKind(gEditor.kind);
  std::u16string independent;
  std::u16string dependent;
  if (function) GetFunctionVariableNames(&independent, gEditor.kind, &dependent);
  const char16_t* name = function && gEditor.notation == 1 ? gEditor.heading : nullptr;
  // These pointers refer to the two local strings above, which therefore have to live until the
  // display has been built.
  const char16_t* argument = function ? (gEditor.notation == 1 ? independent.c_str() : dependent.c_str()) : nullptr;
  bool headingOnly = false;
  MfsNode* preview = nullptr;
  if (gEditor.count > 0) {
    Expression expression{};
    int32_t used = gEditor.count;
    int32_t code = ConvertForPreview(used, &expression);
    // Shows the longest leading part that converts. If five tokens fail and the first four
    // convert, four are displayed. The loop stops with one token left, whose code then decides
    // whether just a heading is shown.
    while (code >= ConversionResult::kUnclosed && code <= ConversionResult::kUnexpected && used >= 2) {
      --used;
      code = ConvertForPreview(used, &expression);
    }
    if (code == ConversionResult::kConverted) {
      ScratchOwner owner{};
      // The converted expression refers to entries of the scratch parent list, so a temporary
      // object carrying that list lets the display look up their names.
      owner.object.parents = gEditor.scratchParents;
      ExpressionTextContext context{&owner.object, &expression, PreviewName, nullptr,
                                    function ? independent.c_str() : nullptr};
      preview = BuildFunctionDisplay(&context, name, argument, nullptr);
      if (preview && !function && gEditor.checkResult == ConversionResult::kConverted) {
        std::vector<uint16_t> tokens(gEditor.count);
        for (int32_t i = 0; i < gEditor.count; ++i) tokens[i] = gEditor.items[i].token;
        MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
        if (!row) {
          FreeMfsNode(preview);
          preview = nullptr;
        } else if (OnlyNumber(tokens.data(), gEditor.count)) {
          if (gEditor.heading && gEditor.heading[0]) {
            const std::u16string head = std::u16string(gEditor.heading) + u" = ";
            NewTextNode(row, head.data(), static_cast<int32_t>(head.size()));
          }
          AppendMfsChild(row, preview);
          preview = row;
        } else {
          uint32_t parentCount = 0;
          const uint32_t* parents = ListElements(gEditor.scratchParents, &parentCount);
          ResultParse parse{kMfsParseWide, 0.0, expression.units};
          parse.options.parameter = ResultCallback;
          const bool defined = EvaluateTokenStream(&expression, parents, parentCount, nullptr, &parse.value) != 0;
          MfsNode* result = nullptr;
          ParseGroupTemplate(&result, defined ? kResultTemplate : kUndefinedResult, &parse.options);
          AppendMfsChild(row, preview);
          if (result) AppendMfsChild(row, result);
          preview = row;
          // Recorded on this branch alone, where a result was evaluated. The flag was cleared on
          // entry, so a preview without a result leaves no sum marked as valid.
          gEditor.stampSum = CalcStampSum(gEditor.scratchParents);
          gEditor.stampSumKept = 1;
          GetTimeStamp(&gEditor.stampTime);
          AddMilliseconds(&gEditor.stampTime, kStampMilliseconds);
        }
      }
    } else if (used <= 1 && code == ConversionResult::kUnexpected && function) {
      headingOnly = true;
    }
    FreeExpression(&expression);
  } else if (function) {
    headingOnly = true;
  }
  if (headingOnly) {
    preview = NewMfsNode(kMfsRow, nullptr, 0);
    if (preview && !BuildFunctionHeading(name, argument, true, true, preview)) {
      FreeMfsNode(preview);
      preview = nullptr;
    }
  }
  const int32_t check = gEditor.checkResult;
  // The range begins at kUnopened and not at kUnclosed as in the loop above. A function reduced to
  // its heading is marked when it has items that could not be shown, but not when it is simply
  // empty.
  const bool marked = (headingOnly && gEditor.count > 0) ||
                      (check >= ConversionResult::kUnopened && check <= ConversionResult::kUnexpected);
  return MarkedPreview(preview, marked);
}

// --- the Parameter dialog ---

namespace {

int RunParameterDialogNeutral(CalculationSpec*, char16_t*, GObj**) { return 0; }
int NumberToEditTokensNeutral(int32_t, int32_t, double, uint16_t*, int32_t*) { return 0; }
void SetParameterKindNeutral(GObj*, int32_t) {}
int SetParameterValueNeutral(GObj*, int, double) { return 0; }
constexpr CalcParameterOps kNeutralCalcParameterOps = {RunParameterDialogNeutral, NumberToEditTokensNeutral,
                                                       SetParameterKindNeutral, SetParameterValueNeutral};
// Constant initialization makes the neutral record valid before dynamic initializers run, so an
// installation during start-up cannot be overwritten by a later constructor.
constinit OperationRecord<CalcParameterOps> gCalcParameterOps{kNeutralCalcParameterOps};
const OperationRecordListing kCalcParameterOpsListed{gCalcParameterOps};

constexpr int32_t kNewParameterTokens = 39;
constexpr int kLabelRoom = 256;

}  // namespace

const CalcParameterOps& CalcParameterServices() { return gCalcParameterOps.Active(); }
const CalcParameterOps& CalcParameterServicesGiven() { return gCalcParameterOps.Given(); }
CalcParameterOps InstallCalcParameterOps(const CalcParameterOps& ops) { return gCalcParameterOps.Install(ops); }

// Builds a parameter starting at 1.0, lets the dialog edit it and appends the new object to the
// parent list. The result is its value token, or 0 on failure or cancellation. The token is not
// inserted here; the caller does that.
uint16_t NewParameterFromEditor() {
  if (!gEditor.parents) return 0;
  auto* tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * kNewParameterTokens));
  if (!tokens) return 0;
  int32_t count = 0;
  if (!CalcParameterServices().NumberToEditTokens(kNewParameterTokens, static_cast<int32_t>(ToU32(Genus::kMeasurement)),
                                                  1.0, tokens, &count)) {
    std::free(tokens);
    return 0;
  }
  CalculationSpec spec{};
  spec.kind = ExpressionKind::kCalculation;
  spec.count = count;
  spec.tokens = tokens;
  spec.flags = kCalculationParameter;
  char16_t label[kLabelRoom] = {};
  GObj* parameter = nullptr;
  const int confirmed = CalcParameterServices().RunParameterDialog(&spec, label, &parameter);
  // Freed through the specification, not the local pointer, because the dialog receives the
  // specification by address and may have replaced the array.
  if (spec.tokens) std::free(spec.tokens);
  if (!confirmed || !parameter) return 0;
  uint32_t index = 0;
  // The count has to be read before the append: with two parents present the new one gets index 2,
  // and the token is kValue + 2.
  ListCount(*gEditor.parents, &index);
  if (gEditor.madeInside && !ListHeapAppend(gEditor.madeInside, parameter->handle)) return 0;
  if (!ListHeapAppend(gEditor.parents, parameter->handle)) return 0;
  return static_cast<uint16_t>(EditToken::kValue + index);
}

int EditTokensArePlainNumber(const EditTokenList* list) {
  return list && list->tokens && OnlyNumber(list->tokens, list->count) ? 1 : 0;
}

int InsertDroppedCalcToken(void* engineData) {
  auto* editor = static_cast<CalcEditor*>(engineData);
  if (!editor || editor != &gEditor || !gEditor.editing || !gEditor.droppedToken) return 0;
  const uint16_t token = gEditor.droppedToken;
  // Cleared before the insertion so that one drop yields one token; a repeated call finds zero and
  // returns 0.
  gEditor.droppedToken = 0;
  ReplaceCalcSelection(token);
  return 1;
}

int InsertNewParameter(int* done) {
  *done = 0;
  // Relies on the last recheck, so no dialog opens where a value could not be placed at the caret.
  if (!gEditor.valuesAllowed) return 0;
  const uint16_t token = NewParameterFromEditor();
  if (!token) return 0;
  ReplaceCalcSelection(token);
  *done = 1;
  return 1;
}
