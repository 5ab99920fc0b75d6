// The face of the calculator's expression editor: the formatted text of each item, the layout in wrapped
// lines with vertical scrolling, drawing with selection and error colours, the blinking caret, hit testing,
// the pointer (press, drag and double click) and the item tables of the four popup menus.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calc/calc_editor.h"
#include "calc/expression_mfs.h"
#include "calc/expression_text.h"
#include "foundation/string_groups.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "render/draw_port.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/text_runs.h"
#include "text/styles/styled_text.h"

namespace {

constexpr int kUnitStringGroup = 7;
// The kind is added to this to get the string number, so the names of the independent variables
// must stay in the order of the kinds.
constexpr int kIndependentNames = 32;  // + kind
constexpr int kNewParameterItem = 44;
constexpr int kEItem = 45;
constexpr int kKindItem = 49;
constexpr int kNotationItems = 50;  // + notation
constexpr int kBuiltinCount = 13;
constexpr int kPiSymbol = 112;
constexpr int kThetaSymbol = 113;
constexpr int kBlinkMilliseconds = 500;
constexpr int kDoubleClickMilliseconds = 500;
constexpr int kDragMilliseconds = 250;
constexpr int kDoubleClickSlop = 4;
constexpr Colorref kBlack = 0x000000;

CalcEditor& E() { return TheCalcEditor(); }

int32_t ItemWidth(const CalcEditItem& item) { return item.text ? item.text->width : 0; }

// Null when the editor has no reference list. The index is the operand part of a value or call
// token, so those tokens mean something only against this list in its present order.
GObj* ParentAt(int32_t index) {
  return E().parents ? GObjOfHandle(ListElementAt(*E().parents, static_cast<uint32_t>(index))) : nullptr;
}

MfsNode* TextNode(const std::u16string& text) {
  return NewTextNode(nullptr, text.data(), static_cast<int32_t>(text.size()));
}

// Takes over name, which goes into the new row or is freed on failure, so a caller can pass a
// freshly built node straight in. The parenthesis is made first and the name is then linked in
// front of it, giving a text such as "sin(". A function or call item thus shows its own opening
// parenthesis.
MfsNode* RowWithOpening(MfsNode* name) {
  if (!name) return nullptr;
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row || !NewTextNode(row, u"(", 1)) {
    FreeMfsNode(row);
    FreeMfsNode(name);
    return nullptr;
  }
  LinkMfsChildAfter(row, nullptr, name);
  return row;
}

MfsNode* VariableText(int32_t kind) {
  MfsNode* text = kind == ExpressionKind::kROfTheta
                      ? NewSymbolNode(nullptr, kThetaSymbol)
                      : NewTextFromGroup(kIndependentNames + kind, kCalculatorStringGroup);
  return WrapInItalic(text);
}

// The line of a caret index: index 0 on line 0, the end of the list on the last item's line.
int32_t LineOfIndex(int32_t index) {
  if (E().count == 0) return 0;
  if (index < E().count) return E().items[index].line;
  return E().items[E().count - 1].line;
}

int32_t LastLine() { return E().count > 0 ? E().items[E().count - 1].line : 0; }

// Works in two passes because the line height is known only once every item is measured: a tall
// item near the end moves the lines before it too. The first pass makes missing texts, lays out
// those not clean and assigns line and x; the second derives y. The x is in port coordinates, but
// y counts from the top of the unscrolled text, so users of y must subtract the scroll.
void LayOutItems(DrawPort* port) {
  CalcEditor& e = E();
  const int32_t left = e.control.left + 2;
  const int32_t height = e.control.bottom - e.control.top;
  int32_t x = left;
  int32_t line = 0;
  for (int32_t i = 0; i < e.count; ++i) {
    CalcEditItem& item = e.items[i];
    if (!item.text) item.text = MakeCalcItemText(item.token);
    if (item.text && item.text->layoutState != kMfsClean) {
      MfsDrawContext context = MakeMfsDrawContext(port, nullptr, 0, 0);
      LayoutMfsTree(item.text, &context);
    }
    if (item.text) {
      // The height only grows here, from the value it had before. An ascent of 12 and a descent of
      // 4 ask for 18; in a control 60 high no item can ask for more than 56, so one very tall item
      // cannot push a line beyond the control.
      e.lineHeight = std::max(e.lineHeight, std::min(item.text->ascent + item.text->descent + 2, height - 4));
      e.maxAscent = std::max(e.maxAscent, item.text->ascent);
    }
    const int32_t width = ItemWidth(item);
    // With the control from 0 to 100, lines run from 2 to 98: an item 20 wide at x 80 would end at
    // 100 and wraps. The test for x != left keeps an item wider than the whole control on the line
    // it starts, instead of leaving an empty line before it.
    if (x != left && x + width > e.control.right - 2) {
      ++line;
      x = left;
    }
    item.line = line;
    item.x = static_cast<int16_t>(x);
    x += width;
  }
  for (int32_t i = 0; i < e.count; ++i) e.items[i].y = static_cast<int16_t>(e.items[i].line * e.lineHeight + 2);
  e.lineCount = LastLine() + 1;
  // A control 60 high with lines of 18 shows 56 / 18 = 3 lines. The inner limit avoids a division
  // by zero while the line height is still 0, and the outer one keeps at least one line visible.
  e.visibleLines = std::max((e.control.bottom - e.control.top - 4) / std::max(e.lineHeight, 1), 1);
}

// The caret exists only while the selection is empty. It uses the ends stored by PlaceCalcCaret,
// so that must have run since the last layout or scroll.
void DrawCaretLine(DrawPort* port) {
  const CalcEditor& e = E();
  if (!port || !e.caretVisible || e.selStart != e.selEnd) return;
  const Rect16 line{static_cast<int16_t>(e.caretTop[0]), static_cast<int16_t>(e.caretTop[1]),
                    static_cast<int16_t>(e.caretTop[0] + 1), static_cast<int16_t>(e.caretBottom[1])};
  FillRectColour(port, line, kBlack);
}

// The index of the number around the item, widened over its digits and points and a negation before it.
void NumberAround(int32_t item, int32_t* from, int32_t* to) {
  const CalcEditItem* items = E().items;
  // Relies on the token order: whatever is numbered up to kDecimalPoint counts as part of a
  // number.
  auto numeric = [&](int32_t i) { return items[i].token <= EditToken::kDecimalPoint; };
  *from = item;
  *to = item + 1;
  // An item that is no part of a number stands for itself, so a double click on an operator
  // selects just that operator.
  if (!numeric(item)) return;
  while (*from > 0 && numeric(*from - 1)) --*from;
  while (*to < E().count && numeric(*to)) ++*to;
  // A minus belongs to the number only where it cannot be a subtraction: at the start, or after an
  // operator, an opening parenthesis, a function or a call. In "(-12" the range becomes "-12",
  // while in "3-12" it stays "12".
  if (*from > 0 && items[*from - 1].token == EditToken::kMinus) {
    const int32_t minus = *from - 1;
    bool negation = minus == 0;
    if (!negation) {
      const uint16_t before = items[minus - 1].token;
      const uint16_t beforeClass = before & kTokenClassMask;
      negation = beforeClass == EditToken::kAdd || before == EditToken::kOpen || beforeClass == EditToken::kFunction ||
                 beforeClass == EditToken::kCall;
    }
    if (negation) *from = minus;
  }
}

// Keeps the anchor end fixed and moves the other one, swapping their roles when the index crosses
// the anchor. With 3 to 5 selected and the anchor at 3, index 1 gives the selection 1 to 3 with
// the anchor now at its end.
void ExtendFromAnchor(int32_t index, DrawPort* port) {
  CalcEditor& e = E();
  const int32_t anchor = e.anchorIsStart ? e.selStart : e.selEnd;
  e.anchorIsStart = anchor <= index ? 1 : 0;
  SetCalcSelection(std::min(anchor, index), std::max(anchor, index), port);
}

}  // namespace

// The caller owns the tree. Null comes back when the referenced object is not found, the token has
// no text or a node cannot be made; such an item keeps its index but has width 0 and is not drawn,
// and the next layout tries again. References are resolved here through the parents list because
// DescribeToken gets only the token.
MfsNode* MakeCalcItemText(uint16_t token) {
  const uint16_t tokenClass = token & kTokenClassMask;
  if (token == EditToken::kPi) return WrapInItalic(NewSymbolNode(nullptr, kPiSymbol));
  if (token == EditToken::kVariable) return VariableText(E().kind);
  if (tokenClass == EditToken::kValue) {
    GObj* parent = ParentAt(token & kTokenOperandMask);
    return parent ? BuildObjectNameMfs(parent, nullptr, -1, false) : nullptr;
  }
  if (tokenClass == EditToken::kCall) {
    GObj* parent = ParentAt(token & kTokenOperandMask);
    return parent ? RowWithOpening(BuildObjectNameMfs(parent, nullptr, -1, false)) : nullptr;
  }
  int italic = 0;
  std::u16string text;
  const uint16_t described = DescribeToken(token, &italic, &text, 0);
  // The spaces belong to the operator's text, so they count in its width for wrapping, selection
  // and hit testing.
  if (described == EditToken::kAdd) return TextNode(u" " + text + u" ");
  if (described == EditToken::kFunction) return RowWithOpening(TextNode(text));
  if (described != 0 || text.empty()) return nullptr;
  MfsNode* node = TextNode(text);
  return italic ? WrapInItalic(node) : node;
}

// Without a port nothing is painted, but layout, scroll position and caret place are still brought
// up to date.
void DrawCalcExpression(const Rect16* rect, DrawPort* port) {
  CalcEditor& e = E();
  if (rect) e.control = *rect;
  if (port) FillRectBackground(e.control, port);
  LayOutItems(port);
  // Has to follow the layout, since it reads the items' lines and the number of visible lines. The
  // end opposite the anchor is the one kept in view, so the text follows the end the user is
  // moving.
  ScrollCalcToCaret(e.anchorIsStart ? e.selEnd : e.selStart);
  for (int32_t i = 0; port && i < e.count; ++i) {
    const CalcEditItem& item = e.items[i];
    if (item.line < e.firstLine || item.line >= e.firstLine + e.visibleLines) continue;
    const int32_t top = item.y - e.firstLine * e.lineHeight + e.control.top;
    if (i >= e.selStart && i < e.selEnd) {
      const Rect16 fill{item.x, static_cast<int16_t>(top), static_cast<int16_t>(item.x + ItemWidth(item)),
                        static_cast<int16_t>(top + e.lineHeight)};
      FillRectColour(port, fill, port->SelectionColour);
    }
    if (!item.text) continue;
    TextStyle style{};
    // Items from errorPosition on get the high red value; those before it get the same low value
    // in all three components.
    style.word[kStyleRed] = static_cast<int16_t>(i < e.errorPosition ? 1 : 256);
    style.word[kStyleGreen] = 1;
    style.word[kStyleBlue] = 1;
    // Adding the largest ascent of all items gives a line one common baseline, whatever the height
    // of each item.
    MfsDrawContext context = MakeMfsDrawContext(port, &style, item.x, top + e.maxAscent);
    DrawMfsTree(item.text, &context, nullptr);
  }
  // The place is worked out again at every drawing because the layout and scrolling above may have
  // moved the item the caret stands at.
  if (e.selStart == e.selEnd) {
    PlaceCalcCaret(e.selStart);
    DrawCaretLine(port);
  }
}

// Returns a caret index from 0 to count. *before tells on which side of the caret the hit item
// lies: 1 when it is the item at that index, 0 when it is the one before. CalcEditorMouseDown
// needs this to find the item again at a double click.
int32_t HitTestCalcItems(int32_t x, int32_t y, int* before) {
  const CalcEditor& e = E();
  const int32_t lineHeight = std::max(e.lineHeight, 1);
  const int32_t offset = e.firstLine * lineHeight + (y - e.control.top) - 2;
  *before = 1;
  if (offset < 0) return 0;
  const int32_t line = offset / lineHeight;
  int32_t n = 0;
  while (n < e.count) {
    const CalcEditItem& item = e.items[n];
    if (item.line > line || (item.line == line && item.x + ItemWidth(item) > x)) break;
    ++n;
  }
  if (n >= e.count) {
    *before = 0;
    return e.count;
  }
  const CalcEditItem& item = e.items[n];
  // The middle of the item decides: for item 2 at x 40 with width 20, a click at 50 gives index 2
  // with *before 1, and a click at 51 gives index 3 with *before 0.
  if (x < item.x || 2 * (x - item.x) <= ItemWidth(item)) return n;
  *before = 0;
  return n + 1;
}

int ScrollCalcToCaret(int32_t index) {
  CalcEditor& e = E();
  const int32_t line = LineOfIndex(index);
  int32_t first = e.firstLine;
  const int32_t visible = std::max(e.visibleLines, 1);
  if (line < first) first = line;
  if (line >= first + visible) first = line - visible + 1;
  // Keeps the last line from rising above the bottom of the view when items were deleted. The
  // limit at 0 must come last: with two lines and room for three the inner value is -1.
  first = std::max(std::min(first, LastLine() - visible + 1), 0);
  if (first == e.firstLine) return 0;
  e.firstLine = first;
  return 1;
}

// Only stores the two ends of the caret. An index inside the list takes the left edge of its item,
// so at a wrap the caret stands at the start of the new line; the end of the list takes the right
// edge of the last item, and an empty list the top left margin.
void PlaceCalcCaret(int32_t index) {
  CalcEditor& e = E();
  int32_t x = e.control.left + 2;
  int32_t y = 2;
  if (e.count > 0) {
    const CalcEditItem& item = e.items[std::min(index, e.count - 1)];
    x = index < e.count ? item.x : item.x + ItemWidth(item);
    y = item.y;
  }
  const int32_t top = y - e.firstLine * e.lineHeight + e.control.top;
  e.caretTop[0] = e.caretBottom[0] = x;
  e.caretTop[1] = top;
  e.caretBottom[1] = top + e.lineHeight;
  e.caretPlaced = 1;
}

// Restarts the blink interval as well, so the caret stays on for a full interval after it is
// shown. The port is not used: only the flag is set, and the caret appears when it is next drawn.
void ShowCalcCaret(DrawPort*) {
  CalcEditor& e = E();
  if (e.selStart != e.selEnd) return;
  e.caretVisible = 1;
  GetTimeStamp(&e.blinkTime);
  AddMilliseconds(&e.blinkTime, kBlinkMilliseconds);
}

void HideCalcCaret(DrawPort*) {
  CalcEditor& e = E();
  if (e.selStart != e.selEnd) return;
  e.caretVisible = 0;
}

void CalcEditorMouseDown(int32_t x, int32_t y, int shift, DrawPort* port) {
  CalcEditor& e = E();
  e.verticalGoalKept = 0;
  // A second click counts as a double click only near the first one, before the time set by
  // CalcEditorMouseUp has run out, and while the selection is still empty.
  if (e.doubleClickTime && !TimeStampReached(e.doubleClickTime) && std::abs(x - e.lastClickX) <= kDoubleClickSlop &&
      std::abs(y - e.lastClickY) <= kDoubleClickSlop && e.selStart == e.selEnd) {
    // Cleared so that a third quick click starts again as a first click.
    e.doubleClickTime = 0;
    // Finds the clicked item from the caret index: a click on the right half of item 2 left the
    // caret at 3 with lastClickBefore 0, so the item is 3 - 1 = 2. In an empty list the result can
    // be -1 or count, hence the range check.
    const int32_t item = e.lastClickBefore ? e.selStart : e.selStart - 1;
    if (item >= 0 && item < e.count) {
      int32_t from = 0;
      int32_t to = 0;
      NumberAround(item, &from, &to);
      e.anchorIsStart = 1;
      SetCalcSelection(from, to, port);
    }
    RecheckCalcExpression();
    // Leaves pointerDown at 0, so the rest of this click neither drags nor arms another double
    // click. CalcEditorMouseUp will then do nothing, which is why the recheck is made here.
    return;
  }
  int before = 0;
  const int32_t index = HitTestCalcItems(x, y, &before);
  if (shift) {
    ExtendFromAnchor(index, port);
  } else {
    e.anchorIsStart = 1;
    SetCalcSelection(index, index, port);
  }
  e.pointerDown = 1;
  e.dragging = 0;
  GetTimeStamp(&e.pressTime);
  // pressTime holds the moment from which the press counts as a drag, not the moment of the press.
  // Moves before it are ignored, so a small shake during a click selects nothing.
  AddMilliseconds(&e.pressTime, kDragMilliseconds);
  e.lastClickX = x;
  e.lastClickY = y;
  e.lastClickBefore = before;
}

void CalcEditorMouseMove(int32_t x, int32_t y, DrawPort* port) {
  CalcEditor& e = E();
  if (!e.pointerDown) return;
  if (!e.dragging && TimeStampReached(e.pressTime)) e.dragging = 1;
  if (!e.dragging) return;
  int before = 0;
  ExtendFromAnchor(HitTestCalcItems(x, y, &before), port);
}

void CalcEditorMouseUp(int32_t x, int32_t y, DrawPort* port) {
  CalcEditor& e = E();
  if (!e.pointerDown) return;
  // Takes the release point into the selection if this is a drag. It must run while pointerDown is
  // still set, as the move is ignored otherwise. It also turns a press held past the drag time
  // into a drag, so a long press does not count as the first click of a double click.
  CalcEditorMouseMove(x, y, port);
  e.pointerDown = 0;
  if (!e.dragging) {
    GetTimeStamp(&e.doubleClickTime);
    AddMilliseconds(&e.doubleClickTime, kDoubleClickMilliseconds);
  }
  e.dragging = 0;
  // The key availability is brought up to date once the selection is final, not at each move.
  RecheckCalcExpression();
}

uint32_t CalcStampSum(ListOffset objects) {
  uint32_t count = 0;
  const uint32_t* handles = ListElements(objects, &count);
  uint32_t sum = 0;
  for (uint32_t i = 0; handles && i < count; ++i) {
    // Handles without an object add nothing. The sum may wrap around, which does no harm because
    // it is only compared for being different.
    if (const GObj* object = GObjOfHandle(handles[i])) sum += object->changeStamp;
  }
  return sum;
}

int CalcEditorTimerTick(DrawPort*) {
  CalcEditor& e = E();
  // Lets a press held without moving become a drag as soon as its time is up.
  if (e.pointerDown && !e.dragging && TimeStampReached(e.pressTime)) e.dragging = 1;
  if (e.selStart == e.selEnd && e.blinkTime && TimeStampReached(e.blinkTime)) {
    e.caretVisible = e.caretVisible ? 0 : 1;
    GetTimeStamp(&e.blinkTime);
    AddMilliseconds(&e.blinkTime, kBlinkMilliseconds);
  }
  // Compares at intervals, and not while a redraw is already due. The kept sum is not renewed
  // here; a difference only raises the redraw flag, which this function returns without clearing.
  if (!e.redraw && e.stampSumKept && TimeStampReached(e.stampTime)) {
    if (CalcStampSum(e.scratchParents) != e.stampSum) e.redraw = 1;
    GetTimeStamp(&e.stampTime);
    AddMilliseconds(&e.stampTime, kBlinkMilliseconds);
  }
  if (e.hintTime && TimeStampReached(e.hintTime)) {
    e.hintTime = 0;
    e.redraw = 1;
  }
  return e.redraw;
}

// --- popups ---

namespace {

// The options must stay the first member: the parser hands the callback a pointer to them, and the
// callback casts it back to the whole record.
struct PopupNames {
  MfsParseOptions options;
  int32_t kind;
  bool functionHeading;  // code 0 is the function's heading "f(x)" instead of its independent variable
};

// Called by ParseMfs for a parameter in a popup template. Code 0 gives the independent variable or
// the function's heading, code 1 the dependent variable, and other codes the independent variable.
// A code that starts with "<" is markup itself and is parsed with the same options, so parameters
// inside it come back here.
ResultCode PopupNameCallback(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                             MfsParseOptions* options) {
  const auto* names = reinterpret_cast<PopupNames*>(options);
  const char16_t* chars = static_cast<const char16_t*>(code);
  *node = nullptr;
  if (length > 0 && chars[0] == u'<') {
    const ResultCode result = ParseMfs(options, node, code, length);
    if (result >= kMfsParseNoMemory) return result;
    if (parent) AppendMfsChild(parent, *node);
    return kMfsParseOk;
  }
  std::u16string independent;
  std::u16string dependent;
  GetFunctionVariableNames(&independent, names->kind, &dependent);
  if (length > 0 && chars[0] == u'0' && names->functionHeading) {
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    // A missing or empty heading is replaced by "f", so the notation item still has a name to
    // show.
    const char16_t* heading = E().heading && E().heading[0] ? E().heading : u"f";
    if (!row || !BuildFunctionHeading(heading, independent.c_str(), true, false, row)) {
      FreeMfsNode(row);
      return kMfsParseNoMemory;
    }
    *node = row;
  } else {
    const std::u16string& text = length > 0 && chars[0] == u'1' ? dependent : independent;
    *node = WrapInItalic(TextNode(text));
  }
  if (!*node) return kMfsParseNoMemory;
  if (parent) AppendMfsChild(parent, *node);
  return kMfsParseOk;
}

MfsNode* ExpandPopupTemplate(int item, int32_t kind, bool functionHeading) {
  PopupNames names{kMfsParseWide, kind, functionHeading};
  names.options.parameter = PopupNameCallback;
  const std::u16string markup = GroupString(kCalculatorStringGroup, item);
  MfsNode* tree = nullptr;
  if (ParseMfs(&names.options, &tree, markup.data(), static_cast<int32_t>(markup.size())) >= kMfsParseNoMemory) {
    return nullptr;
  }
  return WrapInGlobalTextStyle(tree);
}

// Takes over text, freeing it when the table cannot grow, and fails on null, so callers can pass a
// builder's result without checking it. Growing may move the table, so pointers to earlier items
// do not survive the call.
bool AddPopupItem(MfsNode* text, uint16_t token, int checked) {
  CalcEditor& e = E();
  if (!text) return false;
  auto* grown = static_cast<CalcPopupItem*>(std::realloc(e.popup, sizeof(CalcPopupItem) * (e.popupCount + 1)));
  if (!grown) {
    FreeMfsNode(text);
    return false;
  }
  e.popup = grown;
  // The command follows from the place in the table: the third item gets 1 + 2 = 3. The pending
  // separator goes to this item and is then cleared, so setting popupSeparator affects just the
  // next item added.
  e.popup[e.popupCount] = CalcPopupItem{kCalcPopupFirstCommand + static_cast<uint32_t>(e.popupCount), token, text,
                                        e.popupSeparator, checked};
  ++e.popupCount;
  e.popupSeparator = 0;
  return true;
}

MfsNode* GroupText(int item, int group, bool italic) {
  MfsNode* text = NewTextFromGroup(item, group);
  if (italic) text = WrapInItalic(text);
  return WrapInGlobalTextStyle(text);
}

// The token is built from the position in the whole parents list, counting the objects passed
// over, because ParentAt looks it up there. If entry 0 is of another genus and entry 1 fits, the
// first item gets base + 1.
bool AddParents(GenusIndex genus, uint16_t base) {
  CalcEditor& e = E();
  uint32_t count = 0;
  const uint32_t* handles = e.parents ? ListElements(*e.parents, &count) : nullptr;
  bool any = false;
  for (uint32_t i = 0; handles && i < count; ++i) {
    GObj* object = GObjOfHandle(handles[i]);
    if (!object || !GenusIsA(object->genus, genus)) continue;
    if (!AddPopupItem(BuildDefinitionText(object), static_cast<uint16_t>(base + i), 0)) return false;
    any = true;
  }
  if (any) e.popupSeparator = 1;
  return true;
}

// Stops at the first item that fails and leaves a partly built table, which ShowCalcPopupMenu
// frees.
bool BuildPopup(int which) {
  CalcEditor& e = E();
  switch (which) {
    case CalcPopup::kValues:
      if (IsFunctionKind(e.kind)) {
        if (!AddPopupItem(WrapInGlobalTextStyle(VariableText(e.kind)), EditToken::kVariable, 0)) return false;
        e.popupSeparator = 1;
      }
      if (!AddParents(Genus::kMeasurement, EditToken::kValue)) return false;
      if (!AddPopupItem(GroupText(kNewParameterItem, kCalculatorStringGroup, false), CalcPopupCommand::kNewParameter,
                        0)) {
        return false;
      }
      e.popupSeparator = 1;
      return AddPopupItem(WrapInGlobalTextStyle(WrapInItalic(NewSymbolNode(nullptr, kPiSymbol))), EditToken::kPi, 0) &&
             AddPopupItem(GroupText(kEItem, kCalculatorStringGroup, true), EditToken::kE, 0);
    case CalcPopup::kFunctions:
      if (!AddParents(Genus::kFunction, EditToken::kCall)) return false;
      for (int n = 0; n < kBuiltinCount; ++n) {
        if (n == 6) e.popupSeparator = 1;
        // The same number picks the name and the function token, so both must keep the same order.
        if (!AddPopupItem(GroupText(n, kCalculatorStringGroup, false), static_cast<uint16_t>(EditToken::kFunction + n),
                          0)) {
          return false;
        }
      }
      return true;
    case CalcPopup::kUnits:
      for (int u = 0; u < 5; ++u) {
        if (u == 3) e.popupSeparator = 1;
        // The strings are consecutive while the tokens come from two classes: u = 2 gives string 6
        // with distance unit 2, and u = 4 gives string 8 with angle unit 1.
        const uint16_t token = u < 3 ? static_cast<uint16_t>(EditToken::kDistanceUnit + u)
                                     : static_cast<uint16_t>(EditToken::kAngleUnit + u - 3);
        if (!AddPopupItem(GroupText(4 + u, kUnitStringGroup, false), token, 0)) return false;
      }
      return true;
    case CalcPopup::kNotation:
      for (int notation = 0; notation < 2; ++notation) {
        if (!AddPopupItem(ExpandPopupTemplate(kNotationItems + notation, e.kind, notation == 1),
                          static_cast<uint16_t>(CalcPopupCommand::kNotation + notation), e.notation == notation)) {
          return false;
        }
      }
      e.popupSeparator = 1;
      for (int kind = 0; kind < 4; ++kind) {
        // One template serves the four kinds; the kind passed along chooses the variable names
        // filled into it.
        if (!AddPopupItem(ExpandPopupTemplate(kKindItem, kind, false),
                          static_cast<uint16_t>(CalcPopupCommand::kKind + kind), e.kind == kind)) {
          return false;
        }
      }
      return true;
    default:
      return false;
  }
}

const CalcPopupItem* FindPopupItem(uint32_t command) {
  for (int32_t i = 0; i < E().popupCount; ++i) {
    if (E().popup[i].command == command) return &E().popup[i];
  }
  return nullptr;
}

}  // namespace

// The table stays the editor's property and is valid until the next ShowCalcPopupMenu or
// FreeCalcPopupMenu.
int ShowCalcPopupMenu(int which, const CalcPopupItem** items) {
  CalcEditor& e = E();
  FreeCalcPopupMenu();
  e.popupWhich = which;
  if (!BuildPopup(which)) {
    FreeCalcPopupMenu();
    *items = nullptr;
    return 0;
  }
  *items = e.popup;
  return e.popupCount;
}

// Null for items that stand for no object, such as pi, a built-in function or a command.
GObj* FindPopupMenuObject(uint32_t command) {
  const CalcPopupItem* item = FindPopupItem(command);
  if (!item) return nullptr;
  const uint16_t tokenClass = item->token & kTokenClassMask;
  const bool refers = (E().popupWhich == CalcPopup::kValues && tokenClass == EditToken::kValue) ||
                      (E().popupWhich == CalcPopup::kFunctions && tokenClass == EditToken::kCall);
  return refers ? ParentAt(item->token & kTokenOperandMask) : nullptr;
}

int InsertPopupMenuChoice(uint32_t command) {
  CalcEditor& e = E();
  const CalcPopupItem* item = FindPopupItem(command);
  if (!item) return 0;
  const uint16_t token = item->token;
  // The popup has to be tested along with the token, since kNewParameter and kKind are both
  // 0x8000.
  if (e.popupWhich == CalcPopup::kValues && token == CalcPopupCommand::kNewParameter) {
    int done = 0;
    return InsertNewParameter(&done);
  }
  if (e.popupWhich == CalcPopup::kNotation) {
    // Notation commands lie above the kinds: 0x8011 sets notation 1 and 0x8002 sets kind 2.
    const bool notation = token >= CalcPopupCommand::kNotation;
    const int32_t value = notation ? token - CalcPopupCommand::kNotation : token - CalcPopupCommand::kKind;
    int32_t& field = notation ? e.notation : e.kind;
    if (field != value) {
      field = value;
      e.redraw = 1;
      for (int32_t i = 0; i < e.count; ++i) {
        // The variable's text depends on the kind and is kept with the item. Freeing it and
        // setting it to null makes the next layout build it again; without the null the item would
        // point to freed memory.
        if (e.items[i].token == EditToken::kVariable) {
          FreeMfsNode(e.items[i].text);
          e.items[i].text = nullptr;
        }
      }
      RecheckCalcExpression();
    }
    return 1;
  }
  ReplaceCalcSelection(token);
  return 1;
}

// May be called with no popup built. Clearing the pending separator matters after a failed build,
// which could otherwise pass it on to the first item of the next popup.
void FreeCalcPopupMenu() {
  CalcEditor& e = E();
  for (int32_t i = 0; i < e.popupCount; ++i) FreeMfsNode(e.popup[i].text);
  std::free(e.popup);
  e.popup = nullptr;
  e.popupCount = 0;
  e.popupSeparator = 0;
}
