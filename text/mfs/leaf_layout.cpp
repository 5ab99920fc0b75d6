// Layout, drawing, edge kinds and line breaks of the leaves (text runs, placeholders, symbols), of choice
// nodes and of live values.
#include <algorithm>
#include <cmath>

#include "render/symbols.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/text_runs.h"
#include "text/objects/live_values.h"

namespace {

// Measures and draws text runs, symbols, choices and live values, and splits text runs at spaces.
// Leaf layouts measure with the font already selected in the context and store a box whose edge
// ascent and descent the draw functions later pass to the glyph drawing. A choice hands its work
// to the chosen alternative's tree, a live value to the callbacks in its payload. Each layout
// returns whether the stored box changed, which LayoutNode passes up so that the parent is laid
// out again.
MfsTextRunPayload* Run(MfsNode* node) { return MfsPayload<MfsTextRunPayload>(node); }

// The leaf box from the selected font's metrics and an advance width.
int StoreLeafBox(MfsNode* node, MfsDrawContext* context, int64_t width, bool hasContent, int64_t carets) {
  int ascent = 0, descent = 0;
  GetStyleTextMetrics(&context->text, &ascent, &descent, nullptr);
  const TextStyle& style = context->text.Style;
  // A slanted style leans past its advance width: an ascent of 16 gives an overhang of 16 / 8 + 1
  // = 3.
  int64_t overhang = hasContent && style.word[kStyleSlant] >= 2 ? ascent / 8 + 1 : 0;
  int64_t boxAscent = ascent;
  // The mark's height is rounded up and added to the full ascent alone. The edge ascent stays the
  // font's, so the baseline and the centring of neighbouring fractions do not move when a mark is
  // added.
  if (style.word[kStyleOvermark] >= 2) boxAscent += int64_t(std::ceil(OvermarkHeight(context, int(width))));
  return StoreMfsBox(node, width, overhang, ascent, boxAscent, descent, carets);
}

int32_t PrefixWidth(LineBreakRecord* record, const char16_t* text, int32_t count) {
  if (count <= 0) return 0;
  int width = 0;
  MeasureTextRun(&record->context.text, nullptr, text, count, &width);
  return width;
}

// A part of a broken run: a run of the characters, or an empty placeholder marked -3 for none.
MfsNode* RunPart(const char16_t* text, int32_t count) {
  // A space at either end of a run leaves one side empty. The placeholder keeps that side
  // non-null, so the caller can read null as failure.
  if (count <= 0) return NewMfsNode(kMfsPlaceholder, nullptr, -3);
  return NewTextNode(nullptr, text, count);
}

// The chosen alternative laid out again when it is flagged or dirty.
MfsNode* PrepareChosenAlternative(MfsNode* node, MfsDrawContext* context) {
  MfsChoicePayload* choice = MfsPayload<MfsChoicePayload>(node);
  // The choice counts from 1, so 0 or a number beyond the count means nothing is chosen.
  if (choice->chosen < 1 || choice->chosen > choice->count) return nullptr;
  MfsChoiceAlternative& chosen = choice->alternatives[choice->chosen - 1];
  if (!chosen.tree) return nullptr;
  // A clean tree may still have been measured in another style. Marking the whole subtree dirty is
  // needed because LayoutNode passes over clean children.
  if (chosen.relayout || chosen.tree->layoutState != kMfsClean) {
    MarkMfsSubtreeDirty(chosen.tree);
    LayoutNode(chosen.tree, context);
    chosen.relayout = 0;
  }
  return chosen.tree;
}

}  // namespace

int TextEdgeQuery(MfsNode* node, int, int*, int* edgeAscent) {
  *edgeAscent = node->edgeAscent;
  return 1;
}

int TextRunLayout(MfsNode* node, MfsDrawContext* context) {
  MfsTextRunPayload* run = Run(node);
  int width = 0;
  // An empty run or placeholder is not measured and gets width 0, yet StoreLeafBox still gives it
  // the font's height.
  if (run->length > 0) MeasureTextRun(&context->text, &run->runKind, run->text, run->length, &width);
  int64_t carets = node->type == kMfsTextRun ? run->length : 0;
  return StoreLeafBox(node, context, width, run->length > 0, carets);
}

void TextRunDraw(MfsNode* node, MfsDrawContext* context) {
  MfsTextRunPayload* run = Run(node);
  if (run->length > 0) {
    int16_t x = context->text.X;
    DrawTextInStyleFont(run->length, &run->runKind, &context->text, run->text, node->edgeAscent, node->descent);
    // DrawOvermark starts from X, so the origin is put back whatever the text drawing left there.
    context->text.X = x;
  }
  DrawOvermark(context, node);
}

int SymbolLayout(MfsNode* node, MfsDrawContext* context) {
  int ascent = 0;
  GetStyleTextMetrics(&context->text, &ascent, nullptr, nullptr);
  int width = MeasureSymbolGlyph(&context->text, SymbolNodeCode(node), ascent);
  return StoreLeafBox(node, context, width, true, 1);
}

void SymbolDraw(MfsNode* node, MfsDrawContext* context) {
  int16_t x = context->text.X;
  DrawSymbolGlyph(&context->text, SymbolNodeCode(node), node->edgeAscent, node->descent);
  context->text.X = x;
  DrawOvermark(context, node);
}

// Mode 1 takes the last space whose prefix is narrower than the width, the other mode the first
// space whose prefix reaches it. With "ab cd ef", prefixes of 20 and 50 and a width of 40, mode 1
// breaks at index 2 and the other at index 5.
int TextRunLineBreak(MfsNode* node, LineBreakRecord* record) {
  MfsTextRunPayload* run = Run(node);
  if (run->length <= 0) return 0;
  if (!record->fontSelected) {
    SelectTextStyleFont(&record->context.text);
    record->fontSelected = 1;
  }
  int32_t found = -1;
  for (int32_t k = 0; k < run->length; ++k) {
    if (run->text[k] != u' ') continue;
    int32_t width = PrefixWidth(record, run->text, k);
    if (record->mode == 1) {
      if (width >= record->width) break;  // prefixes only grow
      found = k;
    } else if (width >= record->width) {
      found = k;
      break;
    }
  }
  if (found < 0) return 0;
  MfsNode* first = RunPart(run->text, found);
  // The space itself belongs to neither part; it is reported in breakCharacter.
  MfsNode* second = RunPart(run->text + found + 1, run->length - found - 1);
  if (!first || !second) {
    FreeMfsNode(first);
    FreeMfsNode(second);
    record->failed = 1;
    return 0;
  }
  record->breakCharacter = u' ';
  record->first = first;
  record->second = second;
  return 1;
}

int ChoiceLayout(MfsNode* node, MfsDrawContext* context) {
  MfsChoicePayload* choice = MfsPayload<MfsChoicePayload>(node);
  // Flagging the unchosen alternatives too means that one picked later is laid out afresh on first
  // use.
  for (int32_t i = 0; i < choice->count; ++i) choice->alternatives[i].relayout = 1;
  MfsNode* tree = PrepareChosenAlternative(node, context);
  if (!tree) return StoreMfsBox(node, 0, 0, 0, 0, 0, 0);  // nothing chosen: no size and no caret
  // ChoiceDraw draws the tree at the choice's own origin, so the tree must sit at zero.
  tree->x = tree->y = 0;
  return StoreMfsBox(node, tree->width, tree->overhang, tree->edgeAscent, tree->ascent, tree->descent, 1);
}

void RecountChoiceCarets(MfsNode* node) { node->caretCount = GetChosenAlternative(node) ? 1 : 0; }

void ChoiceDraw(MfsNode* node, MfsDrawContext* context) {
  if (MfsNode* tree = PrepareChosenAlternative(node, context)) DrawMfsNode(tree, context);
}

int LiveEdgeQuery(MfsNode* node, int side, int*, int* edgeAscent) {
  *edgeAscent = node->edgeAscent;
  MfsLivePayload* live = LivePayload(node);
  return side ? live->leadingKind : live->trailingKind;
}

int LiveLayout(MfsNode* node, MfsDrawContext* context) {
  MfsLivePayload* live = LivePayload(node);
  // The measure callback may write straight into the node, and StoreMfsBox would then compare the
  // new values with themselves. The copies taken before and after reveal such a change.
  int32_t before[5] = {node->width, node->overhang, node->ascent, node->descent, node->caretCount};
  if (live->measure) live->measure(node, context);
  int changed = StoreMfsBox(node, node->width, node->overhang, node->edgeAscent, node->ascent, node->descent, 1);
  int32_t after[5] = {node->width, node->overhang, node->ascent, node->descent, node->caretCount};
  return changed || !std::equal(before, before + 5, after);
}

void LiveDraw(MfsNode* node, MfsDrawContext* context) {
  MfsLivePayload* live = LivePayload(node);
  if (live->draw) live->draw(node, context);
}
