// The layout and draw drivers, edge kinds, overmarks, and the geometry of rows, style runs, delimiter
// groups, the radical, fractions and scripts.
#include "text/mfs/mfs_layout.h"

#include <algorithm>
#include <cmath>

#include "foundation/text_pixel_size.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "render/print_layout.h"
#include "render/symbols.h"
#include "render/text_pens.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/mfs_structures.h"
#include "text/mfs/style_runs.h"
#include "text/objects/live_values.h"
#include "text/styles/text_style_ops.h"

namespace {

// Computes the boxes of structural elements, places their children, draws them and splits rows and
// style runs into two lines. LayoutMfsTree and DrawMfsTree set up zoom, port and font, then
// recurse through the element table; layout runs children first, so a parent works from finished
// child boxes. Positions are relative to the parent's origin on the baseline, with y growing
// downwards. Sums are made in 64 bits and clamped when stored. Drawing relies on what layout left
// in the nodes and payloads, so a tree must be laid out before it is drawn.
int32_t ClampExtent(int64_t value) { return int32_t(std::clamp<int64_t>(value, -kMfsMaxExtent, kMfsMaxExtent)); }

// Positions are 16-bit and saturate instead of wrapping, so a far child stays at the limit rather
// than jumping to the other side.
void PlaceChild(MfsNode* child, int64_t x, int64_t y) {
  child->x = SaturateMfsPosition(x);
  child->y = SaturateMfsPosition(y);
}

MfsNode* SecondChild(MfsNode* node) { return node->firstChild ? node->firstChild->nextSibling : nullptr; }

// A missing part measures as an empty box.
struct Box {
  int64_t width = 0, overhang = 0, ascent = 0, descent = 0, carets = 0;
};
Box BoxOf(const MfsNode* node) {
  if (!node) return {};
  return {node->width, node->overhang, node->ascent, node->descent, node->caretCount};
}

// The origin of a context moved by a child's position, and back.
struct OriginShift {
  MfsDrawContext* context;
  int16_t x, y;
  // The old origin is kept and written back, not recomputed by subtraction, because a saturated
  // sum cannot be undone.
  OriginShift(MfsDrawContext* c, const MfsNode* child) : context(c), x(c->text.X), y(c->text.Y) {
    c->text.X = SaturateMfsPosition(int64_t{x} + child->x);
    c->text.Y = SaturateMfsPosition(int64_t{y} + child->y);
  }
  ~OriginShift() {
    context->text.X = x;
    context->text.Y = y;
  }
};

bool MissesClip(const MfsDrawContext* context, const MfsNode* node) {
  if (!context->hasClip) return false;
  int64_t left = context->text.X, right = left + node->width;
  int64_t top = int64_t{context->text.Y} - node->ascent, bottom = int64_t{context->text.Y} + node->descent;
  const Rect16& clip = context->clip;
  // The comparisons are strict, so a box that merely touches the clip is still drawn: a right edge
  // of 100 against a clip starting at 100 does not miss.
  return right < clip.left || left > clip.right || bottom < clip.top || top > clip.bottom;
}

// A filled rectangle in the style's colour.
void FillStyleRect(MfsDrawContext* context, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  DrawPort* port = context->text.Port;
  // Rounding or a narrow node can leave nothing between the edges; such a rectangle is dropped
  // before a brush is made.
  if (!port || right <= left || bottom <= top) return;
  PortDcModeScope dcMode(port);
  if (!port->Hdc) return;
  GdiHandle brush = CreateSolidBrush(DrawableColour(ContextStyleColour(&context->text, context->text.Opacity)));
  FillRect(port->Hdc, SaturateMfsPosition(left), SaturateMfsPosition(top), SaturateMfsPosition(right),
           SaturateMfsPosition(bottom), brush);
  // The brush is made for this one call, and GDI keeps it until it is deleted.
  DeleteObject(brush);
}

// The node a forwarding kind hands its edge query to, null when it answers itself.
MfsNode* EdgeChild(MfsNode* node, int side, bool* addY) {
  *addY = false;
  switch (node->type) {
    case kMfsRow:
    case kMfsStyle:
    case kMfsParentheses:
    case kMfsBrackets:
    case kMfsBraces:
    case kMfsBars:
    case kMfsRadical: {
      MfsNode* child = node->firstChild;
      if (!child) return nullptr;
      // The trailing edge is that of the last child. Its y has to be reported as well, because a
      // row that ends on a raised or lowered child leaves the following node at that height.
      if (side == 0) {
        while (child->nextSibling) child = child->nextSibling;
        *addY = true;
      }
      return child;
    }
    case kMfsSuperscript:
    case kMfsSubscript:
      // Both sides of a script answer with the base, so text after a superscript lines up with the
      // base and not with the raised part.
      return node->firstChild;
    case kMfsParagraph:
      // A paragraph with one child behaves like that child; with none or several it answers for
      // itself in MfsEdgeKind.
      return node->firstChild && !node->firstChild->nextSibling ? node->firstChild : nullptr;
    case kMfsChoice:
      return GetChosenAlternative(node);
    default:
      return nullptr;
  }
}

// --- geometry of the structural elements ---

// Places the children side by side from x = 0, fractions centred on half the ascent of neighbouring text;
// returns their joint box.
Box ArrangeRow(MfsNode* node) {
  // The offset is how far the running baseline is raised above the row's own. Kind 1 is text-like
  // and kind 0 is centred like a fraction. Text with an edge ascent of 20 followed by a fraction
  // puts the fraction at y = -10, and equal text after it returns to 0. A fraction at the start
  // stays at 0, and text after it moves down to y = 10 instead.
  int64_t x = 0, offset = 0, ascent = 0, descent = 0, carets = 0, overhang = 0;
  // Starting as text with half height 0 leaves a leading fraction unmoved.
  int previousKind = 1;
  int64_t previousHalf = 0;
  for (MfsNode* child = node->firstChild; child; child = child->nextSibling) {
    int leadShift = 0, h = 0;
    int kind = MfsEdgeKind(child, 1, &leadShift, &h);
    if (previousKind == 1 && kind == 0) {
      offset += previousHalf;
    } else if (kind == 1 && previousKind == 0) {
      // Going back to text takes off half of the coming text's edge ascent, not of the text before
      // the fraction.
      offset -= h / 2;
    }
    int shift = 0, trailing = 0;
    previousKind = MfsEdgeKind(child, 0, &shift, &trailing);
    if (previousKind == 1) previousHalf = trailing / 2;
    PlaceChild(child, x, -offset);
    x += child->width;
    // Raising a child adds to its ascent and takes the same amount from its descent; the row's box
    // covers the extremes.
    ascent = std::max(ascent, child->ascent + offset);
    descent = std::max(descent, child->descent - offset);
    carets += child->caretCount;
    // The last child's value wins, since an inner child's overhang lies over the next child and
    // adds nothing to the row's end.
    overhang = child->overhang;
    // A shift is negative when a nested last child is raised, so subtracting it lifts the baseline
    // for what follows. The clamp keeps long chains of shifts within the position range.
    offset = std::clamp<int64_t>(offset - shift, -kMfsMaxPosition, kMfsMaxPosition);
  }
  return {x, overhang, ascent, descent, carets};
}

int RowLayout(MfsNode* node, MfsDrawContext*) {
  Box box = ArrangeRow(node);
  return StoreMfsBox(node, box.width, box.overhang, box.ascent, box.ascent, box.descent, box.carets);
}

void ChildrenDraw(MfsNode* node, MfsDrawContext* context) { DrawMfsChildren(node, context); }

int StyleLayout(MfsNode* node, MfsDrawContext* context) {
  MfsNode* child = node->firstChild;
  if (child && child->nextSibling) return RowLayout(node, context);
  if (!child) return StoreMfsBox(node, 0, 0, 0, 0, 0, 0);
  PlaceChild(child, 0, 0);
  // A single child passes its edge ascent through. Laying it out as a row would put the full
  // ascent there, overmark included, and fractions beside the style run would be centred too high.
  return StoreMfsBox(node, child->width, child->overhang, child->edgeAscent, child->ascent, child->descent,
                     child->caretCount);
}

MfsDelimiterPayload* Delimiter(MfsNode* node) { return MfsPayload<MfsDelimiterPayload>(node); }

// Indexes of the layout words that carry the result of DelimiterLayout to DelimiterDraw. Their
// meaning depends on the mode: in stretched mode kThick1 and kThick2 hold the ascent and descent
// of the measured pair, not line thicknesses.
enum DelimiterWord { kMode, kLeftWidth, kHeight, kThick1, kThick2, kThick3, kBarWidth, kTick };
constexpr int kLinesMode = 0, kGlyphMode = 1, kStretchedMode = 2;

// Picks one of three ways to build the group. Bars and the radical are drawn as lines; the other
// groups use plain font glyphs when the content is exactly as high as the font, and a pair of
// symbols sized to the content otherwise.
int DelimiterLayout(MfsNode* node, MfsDrawContext* context) {
  // The content is the first child; several children (possible in markup) stand side by side as in a row.
  MfsNode* content = node->firstChild;
  Box c = content && content->nextSibling ? ArrangeRow(node) : BoxOf(content);
  int64_t a = c.ascent, d = c.descent, w = c.width;
  int32_t* words = Delimiter(node)->layout;
  // Words that the chosen mode does not set must read as zero, not as leftovers from an earlier
  // layout in another mode.
  std::fill(words, words + 8, 0);
  int64_t left = 0, right = 0, ascent = a, descent = d, contentX = 0;
  int mode = kLinesMode;
  if (node->type != kMfsBars && node->type != kMfsRadical) {
    int fontAscent = 0, fontDescent = 0;
    GetStyleTextMetrics(&context->text, &fontAscent, &fontDescent, nullptr);
    mode = a == fontAscent && d == fontDescent ? kGlyphMode : kStretchedMode;
  }
  int opening = 0, closing = 0;
  DelimiterCharacters(node->type, &opening, &closing);
  if (mode == kGlyphMode) {
    left = MeasureSymbolGlyph(&context->text, opening, 0);
    right = MeasureSymbolGlyph(&context->text, closing, 0);
    contentX = std::max(left, right);
  } else if (mode == kStretchedMode) {
    // Empty content has height 0, so the size is kept at 1 or more.
    int size = int(std::clamp<int64_t>(a + d, 1, kMfsMaxPixelSize));
    int w1 = 0, w2 = 0, ga = 0, gd = 0;
    MeasureSymbolPair(&w1, &w2, &context->text, opening, closing, size, &ga, &gd);
    left = w1;
    right = w2;
    int64_t extra = int64_t{ga} + gd - (a + d);
    // When the symbols come out higher than the content, the surplus is shared. Content of 20 + 5
    // with symbols of 32 leaves 7 over: 3 go to the ascent, giving 23, and 4 to the descent,
    // giving 9.
    if (extra > 0) {
      ascent = a + extra / 2;
      descent = d + (extra - extra / 2);
    }
    contentX = std::max(left, right);
    words[kHeight] = size;
    words[kThick1] = ga;
    words[kThick2] = gd;
  } else {
    // The thicknesses grow with the content but do not fall below 1. For a + d = 200, t is 240 /
    // 80 = 3, the height 206, g 226 / 40 = 5 and h 231 / 70 = 3. Bars then take g + 4t = 17 on
    // either side, and the radical takes 103 + 6 = 109 on the left and 6 on the right.
    int64_t t = std::max<int64_t>(1, (a + d + 40) / 80);
    int64_t height = a + d + 2 * t;
    int64_t g = std::max<int64_t>(1, (height + 20) / 40);
    int64_t h = std::max<int64_t>(1, (height + 25) / 70);
    words[kThick1] = words[kThick2] = words[kThick3] = ClampExtent(t);
    words[kBarWidth] = ClampExtent(g);
    words[kTick] = ClampExtent(h);
    if (node->type == kMfsBars) {
      // kThick1 has to stay t, because DelimiterDraw starts the bars that far below the top of the
      // box.
      words[kThick2] = words[kThick3] = ClampExtent(2 * t);
      left = right = g + 4 * t;
      ascent = a + 2 * t;
      descent = d + 2 * t;
      contentX = g + 4 * t;
      words[kLeftWidth] = ClampExtent(left);
      words[kHeight] = ClampExtent(height);
    } else {
      left = height / 2 + 2 * t;
      right = 2 * t;
      ascent = a + 2 * t + h;
      descent = d;
      contentX = height / 2 + 2 * t;
      words[kLeftWidth] = ClampExtent(height / 2);
      words[kHeight] = ClampExtent(height + h / 2);
    }
  }
  words[kMode] = mode;
  if (mode != kLinesMode) words[kLeftWidth] = ClampExtent(left);
  if (content && !content->nextSibling) PlaceChild(content, contentX, 0);
  if (content && content->nextSibling) {
    // ArrangeRow placed these children from x = 0 and may have raised some, so they are moved
    // sideways and keep their y.
    for (MfsNode* child = content; child; child = child->nextSibling) PlaceChild(child, child->x + contentX, child->y);
  }
  // The group adds two carets to those of its content.
  return StoreMfsBox(node, left + w + right, 0, ascent, ascent, descent, c.carets + 2);
}

void DelimiterDraw(MfsNode* node, MfsDrawContext* context) {
  DrawMfsChildren(node, context);
  const int32_t* words = Delimiter(node)->layout;
  MfsNode* content = node->firstChild;
  int64_t contentWidth = 0;
  // The width of the content is not kept by layout, so it is summed from the children again to
  // find where the closing mark goes.
  for (MfsNode* child = content; child; child = child->nextSibling) contentWidth += child->width;
  int64_t x = context->text.X, y = context->text.Y;
  int opening = 0, closing = 0;
  DelimiterCharacters(node->type, &opening, &closing);
  switch (words[kMode]) {
    case kGlyphMode: {
      int16_t savedX = context->text.X;
      DrawSymbolGlyph(&context->text, opening, node->ascent, node->descent);
      context->text.X = SaturateMfsPosition(x + (content ? content->x : 0) + contentWidth);
      DrawSymbolGlyph(&context->text, closing, node->ascent, node->descent);
      context->text.X = savedX;
      break;
    }
    case kStretchedMode: {
      int ga = words[kThick1], gd = words[kThick2];
      // Working with twice the middle avoids losing half a pixel before the final division. With y
      // = 100, ascent 23, descent 9 and a pair of 24 and 8, the doubled middle is 186 and the
      // baseline (186 + 16) / 2 = 101.
      int64_t centre2 = 2 * y + node->descent - node->ascent;  // twice the box's middle
      int64_t baseline = (centre2 - (int64_t{gd} - ga)) / 2;
      int16_t savedY = context->text.Y;
      context->text.Y = SaturateMfsPosition(baseline);
      int gap = int(std::clamp<int64_t>((content ? content->x : 0) + contentWidth, 0, kMfsMaxPosition));
      DrawSymbolCharacter(&context->text, opening, closing, words[kHeight], gap);
      context->text.Y = savedY;
      break;
    }
    default: {
      int64_t t = words[kThick1], height = words[kHeight];
      // The box reaches 2t above the content and the bars just t, so they end t short of the box
      // at top and bottom.
      int64_t top = y - node->ascent + t;
      if (node->type == kMfsBars) {
        int64_t g = words[kBarWidth];
        FillStyleRect(context, x + 2 * t, top, x + 2 * t + g, top + height);
        // The right bar is placed from the right edge of the box. Each bar so has 2t of space
        // outside and 2t towards the content, which adds up to the g + 4t reserved by layout.
        int64_t end = x + node->width - 2 * t;
        FillStyleRect(context, end - g, top, end, top + height);
        break;
      }
      DrawPort* port = context->text.Port;
      if (!port) break;
      int pen = int(std::min<int64_t>((int64_t{node->ascent} + node->descent) / 50 + 1, kMfsMaxPixelSize));
      int64_t bottom = top + height, left = x + t, l = words[kLeftWidth];
      // The points run from the short lead-in stroke down to the foot, up to the top and along the
      // line over the content. The foot stops a pen's width above the bottom, so the thick line
      // does not hang below it.
      int64_t points[5][2] = {{left, bottom - height / 3},
                              {left + l / 4, bottom - height / 3},
                              {left + l / 2, bottom - pen},
                              {left + l, top},
                              {x + node->width - t, top}};
      // The device handle is tested after the scope has been entered, and the scope must last
      // until the strokes are drawn.
      PortDcModeScope dcMode(port);
      if (!port->Hdc) break;
      SelectStylePen(&context->text, pen);
      MoveToEx(port->Hdc, SaturateMfsPosition(points[0][0]), SaturateMfsPosition(points[0][1]));
      for (int i = 1; i < 5; ++i)
        LineTo(port->Hdc, SaturateMfsPosition(points[i][0]), SaturateMfsPosition(points[i][1]));
      break;
    }
  }
}

// The fraction's y = 0 runs through the middle of the bar, which is what lets ArrangeRow centre a
// fraction by a plain shift. Missing parts count as empty boxes, so an incomplete fraction still
// gets its bar.
int FractionLayout(MfsNode* node, MfsDrawContext* context) {
  MfsNode* numerator = node->firstChild;
  MfsNode* denominator = SecondChild(node);
  Box n = BoxOf(numerator), d = BoxOf(denominator);
  int pixels = MfsPixelSize(context);
  // Large type scales the bar, 36 pixels giving 3, while sizes up to 24 use the fixed rule width.
  int64_t b = pixels > 24 ? pixels / 12 : DrawingMetrics.TextRuleWidths[0];
  int64_t margin = DrawingMetrics.TextRuleWidths[1], gap = DrawingMetrics.TextRuleWidths[2];
  // Overhang counts towards the width, so the bar also covers the end of slanted text.
  int64_t wmax = std::max(n.width + n.overhang, d.width + d.overhang);
  // The bar sticks out by u beyond the wider part on both sides: 3 for a width of 100, and 2 for
  // narrow parts.
  int64_t u = std::max<int64_t>(2, wmax / 32);
  int64_t width = wmax + 2 * margin + 2 * u;
  int64_t ascent = n.descent + b / 2 + n.ascent + gap;
  int64_t descent = gap + (b + 1) / 2 + d.descent + d.ascent;
  MfsFractionPayload* payload = MfsPayload<MfsFractionPayload>(node);
  payload->barThickness = ClampExtent(b);
  payload->barOverhang = ClampExtent(u);
  // The numerator's lower edge ends one gap above the bar. An odd thickness has its smaller half
  // above y = 0: a bar of 3 takes 1 above and 2 below.
  if (numerator) PlaceChild(numerator, (width - n.width) / 2, -(b / 2) - n.descent - gap);
  if (denominator) PlaceChild(denominator, (width - d.width) / 2, (b + 1) / 2 + d.ascent + gap);
  // Three carets belong to the fraction itself, on top of those inside its two parts.
  return StoreMfsBox(node, width, 0, ascent, ascent, descent, n.carets + d.carets + 3);
}

void FractionDraw(MfsNode* node, MfsDrawContext* context) {
  DrawMfsChildren(node, context);
  int64_t b = MfsPayload<MfsFractionPayload>(node)->barThickness;
  // The margin is not in the payload, so it has to be the same rule width that layout used, or the
  // bar no longer fits the box.
  int64_t margin = DrawingMetrics.TextRuleWidths[1];
  int64_t x = context->text.X, y = context->text.Y;
  FillStyleRect(context, x + margin, y - b / 2, x + node->width - margin, y - b / 2 + b);
}

// Here a is how far the script's baseline is raised; a negative value lowers it. Take a base of
// ascent 21 and descent 5 and a script of 10 and 4. As a superscript it starts at 21 * 3 / 7 = 9
// and rises to 11, so the tops meet. As a subscript it starts at 10 - 10 = 0 and drops to -1, so
// the lower edges meet.
int ScriptLayout(MfsNode* node, MfsDrawContext*) {
  MfsNode* base = node->firstChild;
  MfsNode* script = SecondChild(node);
  Box p = BoxOf(base), q = BoxOf(script);
  int64_t a;
  if (node->type == kMfsSuperscript) {
    a = p.ascent * 3 / 7;
    if (q.ascent + a < p.ascent) a = p.ascent - q.ascent;
    // A script with a deep descent is raised further, so that it does not reach below the base's
    // baseline.
    if (a - q.descent < 0) a = q.descent;
  } else {
    a = p.ascent / 2 - q.ascent;
    if (q.descent - a < p.descent) a = q.descent - p.descent;
  }
  if (base) PlaceChild(base, 0, 0);
  if (script) PlaceChild(script, p.width, -a);
  int64_t ascent = std::max(p.ascent, q.ascent + a);
  int64_t descent = std::max(p.descent, q.descent - a);
  return StoreMfsBox(node, p.width + q.width, q.overhang, ascent, ascent, descent, p.carets + q.carets + 2);
}

// --- line breaking of rows and style runs ---

// A new row holding copies of the nodes from `from` up to (not including) `to`, with extra appended at
// the end (atEnd) or put in front; null when memory is short (extra stays the caller's).
MfsNode* RowOfCopies(MfsNode* from, MfsNode* to, MfsNode* extra, bool atEnd) {
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return nullptr;
  // Copies are used so that the tree being broken stays as it is, whether or not the break
  // succeeds.
  for (MfsNode* node = from; node && node != to; node = node->nextSibling) {
    MfsNode* copy = CopyMfsTree(node);
    if (!copy) {
      FreeMfsNode(row);
      return nullptr;
    }
    AppendMfsChild(row, copy);
  }
  // The extra node is attached after the last step that can fail, which is why it still belongs to
  // the caller when null is returned.
  if (extra) {
    if (atEnd) {
      AppendMfsChild(row, extra);
    } else {
      extra->nextSibling = row->firstChild;
      extra->parent = row;
      row->firstChild = extra;
    }
  }
  // The copies are to be measured again in their new row rather than trusted with the old
  // positions, and the new row may hold parts that can be merged or dropped.
  MarkMfsSubtreeDirty(row);
  MarkMfsForNormalize(row);
  return row;
}

void DropParts(LineBreakRecord* record) {
  FreeMfsNode(record->first);
  FreeMfsNode(record->second);
  // Clearing the pointers keeps a later cleanup of the same record from freeing the nodes twice.
  record->first = record->second = nullptr;
}

// Finds the child in which the wanted width falls and tries to break there, then turns to its
// neighbours: later ones in mode 0, earlier ones otherwise. The two halves become new rows, made
// of the broken child's parts and copies of the siblings on either side.
int RowLineBreak(MfsNode* node, LineBreakRecord* record) {
  MfsNode* child = node->firstChild;
  if (!child) return 0;
  int32_t whole = record->width;
  int32_t remaining = whole;
  while (child->width < remaining && child->nextSibling) {
    remaining -= child->width;
    child = child->nextSibling;
  }
  // The child measures from its own left edge, so it gets what remains of the width. For children
  // of 30 and 50 and a width of 60, the second is asked to break at 30.
  record->width = remaining;
  MfsNode* broken = MfsLineBreak(child, record) ? child : nullptr;
  if (!broken && !record->failed) {
    if (record->mode == 0) {
      for (MfsNode* next = child->nextSibling; next && !record->failed; next = next->nextSibling) {
        // A width of -1 is reached by any prefix, so the next run breaks at its first space.
        record->width = -1;
        if (MfsLineBreak(next, record)) {
          broken = next;
          break;
        }
      }
    } else {
      for (MfsNode* before = PreviousMfsSibling(child); before && !record->failed;
           before = PreviousMfsSibling(before)) {
        // Searching backwards passes the child's own width, so the last space whose prefix is
        // narrower than the child is accepted.
        record->width = before->width;
        if (MfsLineBreak(before, record)) {
          broken = before;
          break;
        }
      }
    }
  }
  // The caller compares against its own width afterwards, so the changed value is put back on
  // success and failure alike.
  record->width = whole;
  if (!broken) return 0;
  MfsNode* first = RowOfCopies(node->firstChild, broken, record->first, true);
  if (!first) {
    DropParts(record);
    record->failed = 1;
    return 0;
  }
  // From here the record owns the new row, with the first part inside it, so one DropParts call
  // clears up if the second row fails.
  record->first = first;
  MfsNode* second = RowOfCopies(broken->nextSibling, nullptr, nullptr, true);
  if (!second) {
    DropParts(record);
    record->failed = 1;
    return 0;
  }
  // The rest of the broken child goes in front of the copied siblings to keep the reading order.
  if (record->second) {
    record->second->parent = second;
    record->second->nextSibling = second->firstChild;
    second->firstChild = record->second;
  }
  record->second = second;
  return 1;
}

int StyleLineBreak(MfsNode* node, LineBreakRecord* record) {
  MfsNode* child = node->firstChild;
  if (!child || child->nextSibling) return 0;  // several children are kept whole
  TextStyle saved = record->context.text.Style;
  // The text below must be measured in the style that this node sets, or the break would land at
  // the wrong width.
  MergeTextStyle(&record->context.text.Style, &saved, StyleNodeWords(node));
  // Clearing the flag makes the next text run select the font for the merged style before it
  // measures.
  record->fontSelected = 0;
  int broke = MfsLineBreak(child, record);
  if (!TextStylesEqual(&record->context.text.Style, &saved)) {
    record->context.text.Style = saved;
    // The font now selected may belong to the inner style, so the next run has to select its own
    // again.
    record->fontSelected = 0;
  }
  if (!broke) return 0;
  MfsNode* parts[2] = {record->first, record->second};
  for (MfsNode*& part : parts) {
    // Each half gets its own copy of the style node, so the text keeps its look on both lines.
    MfsNode* wrapper = CopyMfsNode(node);
    if (!wrapper) {
      DropParts(record);
      record->failed = 1;
      return 0;
    }
    AppendMfsChild(wrapper, part);
    MarkMfsForNormalize(wrapper);
    part = wrapper;
  }
  record->first = parts[0];
  record->second = parts[1];
  return 1;
}

}  // namespace

// --- slots of the element table ---

int ForwardingEdgeQuery(MfsNode* node, int side, int* shift, int* edgeAscent) {
  // Marks a row as forwarding. MfsEdgeKind compares the slot with this very function and does not
  // call it, since the two would otherwise call each other without end.
  return MfsEdgeKind(node, side, shift, edgeAscent);
}
int FractionEdgeQuery(MfsNode* node, int, int*, int* edgeAscent) {
  *edgeAscent = node->edgeAscent;
  // Kind 0 tells ArrangeRow to centre the node on half the height of the text beside it.
  return 0;
}
int MfsRowLayout(MfsNode* node, MfsDrawContext* context) { return RowLayout(node, context); }
int MfsStyleLayout(MfsNode* node, MfsDrawContext* context) { return StyleLayout(node, context); }
int MfsDelimiterLayout(MfsNode* node, MfsDrawContext* context) { return DelimiterLayout(node, context); }
int MfsFractionLayout(MfsNode* node, MfsDrawContext* context) { return FractionLayout(node, context); }
int MfsScriptLayout(MfsNode* node, MfsDrawContext* context) { return ScriptLayout(node, context); }
void MfsChildrenDraw(MfsNode* node, MfsDrawContext* context) { ChildrenDraw(node, context); }
void MfsDelimiterDraw(MfsNode* node, MfsDrawContext* context) { DelimiterDraw(node, context); }
void MfsFractionDraw(MfsNode* node, MfsDrawContext* context) { FractionDraw(node, context); }
int MfsRowLineBreak(MfsNode* node, LineBreakRecord* record) { return RowLineBreak(node, record); }
int MfsStyleLineBreak(MfsNode* node, LineBreakRecord* record) { return StyleLineBreak(node, record); }

// --- public ---

MfsDrawContext MakeMfsDrawContext(DrawPort* port, const TextStyle* style, int x, int y) {
  MfsDrawContext context{};
  context.text.Port = port;
  if (style) context.text.Style = *style;
  context.text.X = SaturateMfsPosition(x);
  context.text.Y = SaturateMfsPosition(y);
  context.text.Opacity = 1.0f;
  // While a page prints, text is measured and drawn in the printer's units: its pixel sizes scale with it.
  context.zoom = PrintLayoutActive() ? static_cast<float>(PrintScale()) : 1.0f;
  return context;
}

MfsZoomScope::MfsZoomScope(const MfsDrawContext* context) : previous_(TextStyleZoom()) {
  // The zoom is shared state outside the context, so the previous value is saved first and put
  // back by the destructor. Scopes can nest; a missing context or a zoom of zero or less counts as
  // 1.
  SetTextStyleZoom(context && context->zoom > 0.0f ? context->zoom : 1.0f);
}
MfsZoomScope::~MfsZoomScope() { SetTextStyleZoom(previous_); }

int16_t SaturateMfsPosition(int64_t value) {
  return int16_t(std::clamp<int64_t>(value, -kMfsMaxPosition, kMfsMaxPosition));
}

int MfsPixelSize(const MfsDrawContext* context) {
  return std::min(TextStylePixelSize(context->text.Style), kMfsMaxPixelSize);
}

int StoreMfsBox(MfsNode* node, int64_t width, int64_t overhang, int64_t edgeAscent, int64_t ascent, int64_t descent,
                int64_t carets) {
  // Values are clamped before they are compared. An oversized box would otherwise differ from its
  // stored form at every layout and be reported as changed again and again.
  int32_t w = ClampExtent(width), o = ClampExtent(overhang), a = ClampExtent(ascent), d = ClampExtent(descent);
  int32_t c = ClampExtent(carets);
  int changed =
      node->width != w || node->overhang != o || node->ascent != a || node->descent != d || node->caretCount != c;
  node->width = w;
  node->overhang = o;
  node->edgeAscent = ClampExtent(edgeAscent);
  node->ascent = a;
  node->descent = d;
  node->caretCount = c;
  return changed;
}

// Follows forwarding nodes down to the one that decides the edge. Shifts met on the way are added
// to the caller's value, not assigned, so the caller has to start it at 0.
int MfsEdgeKind(MfsNode* node, int side, int* shift, int* edgeAscent) {
  int localShift = 0, localAscent = 0;
  if (!shift) shift = &localShift;
  if (!edgeAscent) edgeAscent = &localAscent;
  if (!node) {
    *edgeAscent = 0;
    return 1;
  }
  for (int depth = 0; depth < kMfsWalkDepthLimit; ++depth) {
    bool addY = false;
    MfsNode* next = EdgeChild(node, side, &addY);
    if (!next) break;
    if (addY) *shift += next->y;
    node = next;
  }
  // A choice has no child to forward to when nothing is chosen; it then counts as text without
  // height.
  if (node->type == kMfsChoice) {  // nothing chosen
    *edgeAscent = 0;
    return 1;
  }
  const MfsElementType* row = MfsElementTypeOf(node->type);
  if (row && row->edgeQuery && row->edgeQuery != ForwardingEdgeQuery) {
    return row->edgeQuery(node, side, shift, edgeAscent);
  }
  *edgeAscent = node->edgeAscent;
  // A paragraph that did not forward is treated like a fraction, so it is centred beside text;
  // other nodes count as text.
  return node->type == kMfsParagraph ? 0 : 1;
}

// Lays out the children that need it, then the node itself if its children or its own state call
// for it. The font of the context's style must be selected on entry. The result says whether the
// box changed, so a subtree that comes out the same size does not force its ancestors to be laid
// out again.
int LayoutNode(MfsNode* node, MfsDrawContext* context) {
  if (!node) return 0;
  const MfsElementType* row = MfsElementTypeOf(node->type);
  if (!row || context->depth >= kMfsWalkDepthLimit) {
    // Too deep to lay out: an empty box, with the caret count the subtree has.
    RecountMfsCarets(node);
    int changed = StoreMfsBox(node, 0, 0, 0, 0, 0, node->caretCount);
    node->layoutState = kMfsClean;
    return changed;
  }
  ++context->depth;
  int result = 0;
  if (row->laysOutChildren) {
    // A paragraph handles its own children, so a clean one is left alone.
    if (node->layoutState != kMfsClean && row->layout) result = row->layout(node, context);
  } else {
    int32_t count = 0;
    bool childChanged = false;
    bool styles = row->styleOfNode != nullptr;
    bool fontChanged = false;
    TextStyle saved = context->text.Style;
    for (MfsNode* child = node->firstChild; child; child = child->nextSibling) {
      ++count;
      if (child->layoutState == kMfsClean) continue;
      if (styles) {
        TextStyle words;
        // Each child's style is built from the style saved on entry, so nothing set for one child
        // reaches the next.
        MfsStyleOfChild(node, child, &saved, &words);
        MergeTextStyle(&context->text.Style, &saved, &words);
        // An earlier child may have left its own font selected.
        if (fontChanged || !TextStylesEqual(&context->text.Style, &saved)) {
          SelectTextStyleFont(&context->text);
          fontChanged = true;
        }
      }
      if (LayoutNode(child, context)) childChanged = true;
      context->text.Style = saved;
    }
    // The caller goes on measuring with its own style, which needs its own font back.
    if (fontChanged) SelectTextStyleFont(&context->text);
    // A removed child, or an added one that is already clean, shows up in the count alone, so a
    // different count forces a layout.
    if (count != node->childCount) {
      node->childCount = count;
      if (row->layout) result = row->layout(node, context);
    } else if ((node->layoutState == kMfsDirty || childChanged) && row->layout) {
      result = row->layout(node, context);
    }
  }
  node->layoutState = kMfsClean;
  --context->depth;
  return result;
}

void LayoutMfsTree(MfsNode* tree, MfsDrawContext* context) {
  if (!tree || !context) return;
  MfsZoomScope zoom(context);
  DrawPort* port = context->text.Port;
  if (port) PushPortMode(port);
  SelectTextStyleFont(&context->text);
  int depth = context->depth;
  // The context may already be in use by an outer walk, so the tree counts its depth from zero and
  // the old depth is put back afterwards.
  context->depth = 0;
  LayoutNode(tree, context);
  context->depth = depth;
  if (port) PopPortMode(port);
}

void DrawMfsNode(MfsNode* node, MfsDrawContext* context) {
  if (!node || context->depth >= kMfsWalkDepthLimit) return;
  const MfsElementType* row = MfsElementTypeOf(node->type);
  if (!row || !row->draw) return;
  ++context->depth;
  row->draw(node, context);
  --context->depth;
}

void DrawMfsChildren(MfsNode* node, MfsDrawContext* context) {
  const MfsElementType* row = MfsElementTypeOf(node->type);
  bool styles = row && row->styleOfNode;
  TextStyle saved = context->text.Style;
  bool fontChanged = false;
  for (MfsNode* child = node->firstChild; child; child = child->nextSibling) {
    // The destructor restores the origin on the continue path too, so a clipped child does not
    // displace its siblings.
    OriginShift origin(context, child);
    if (MissesClip(context, child)) continue;
    if (styles) {
      TextStyle words;
      MfsStyleOfChild(node, child, &saved, &words);
      MergeTextStyle(&context->text.Style, &saved, &words);
      if (!TextStylesEqual(&context->text.Style, &saved) || fontChanged) {
        SelectTextStyleFont(&context->text);
        fontChanged = true;
      }
    }
    DrawMfsNode(child, context);
    context->text.Style = saved;
  }
  if (fontChanged) SelectTextStyleFont(&context->text);
}

void DrawMfsTree(MfsNode* tree, MfsDrawContext* context, const Rect16* clip) {
  if (!tree || !context) return;
  // Layout comes first, since both the clip test and the drawing read the stored boxes; it also
  // happens when there is no port to draw on.
  if (tree->layoutState != kMfsClean) LayoutMfsTree(tree, context);
  MfsZoomScope zoom(context);
  // The clip and depth are set on a copy, so the caller's context keeps its own.
  MfsDrawContext drawing = *context;
  drawing.depth = 0;
  drawing.hasClip = clip != nullptr;
  if (clip) {
    drawing.clip = *clip;
    if (MissesClip(&drawing, tree)) return;
  }
  if (!drawing.text.Port) return;
  BeginTextDrawing(&drawing.text);
  SelectTextStyleFont(&drawing.text);
  DrawMfsNode(tree, &drawing);
  EndTextDrawing(&drawing.text);
}

// The box is relative to the root's origin, so the root's own x and y are left out. One node on
// the way up that is not clean makes the answer false, because its positions may be out of date.
bool NodeBoxInRoot(const MfsNode* node, Rect16* box) {
  if (!node) return false;
  int64_t x = 0, y = 0;
  for (const MfsNode* n = node; n; n = n->parent) {
    if (n->layoutState != kMfsClean) return false;
    if (n->parent) {
      x += n->x;
      y += n->y;
    }
  }
  if (box) {
    box->left = SaturateMfsPosition(x);
    // The summed y is the baseline, so the top lies one ascent above it.
    box->top = SaturateMfsPosition(y - node->ascent);
    box->right = SaturateMfsPosition(x + node->width);
    box->bottom = SaturateMfsPosition(y + node->descent);
  }
  return true;
}

void DelimiterCharacters(int type, int* opening, int* closing) {
  int open = '(', close = ')';
  if (type == kMfsBrackets) {
    open = '[';
    close = ']';
  } else if (type == kMfsBraces) {
    open = '{';
    close = '}';
  } else if (type == kMfsBars) {
    open = close = '|';
  }
  if (opening) *opening = open;
  if (closing) *closing = close;
}

float OvermarkHeight(MfsDrawContext* context, int width) {
  // Marks scale with the type, with 13 pixels as one unit: at 26 pixels s is 2, and kinds 3 and 4
  // take 5 * 2 + 2 = 12.
  float s = float(MfsPixelSize(context)) / 13.0f;
  switch (context->text.Style.word[kStyleOvermark]) {
    case 2:
      return s;
    case 3:
    case 4:
      return 5 * s + 2;
    case 5:
      // A circle whose diameter is the square root of 2 times the width reaches past it by (1.4142
      // - 1) / 2 of the width on either side, about 20.7 for a width of 100.
      return s + float(0.2071067839860916 * width);
    case 6:
      return s + 0.25f * float(width);
    default:
      return 0.0f;
  }
}

void DrawOvermark(MfsDrawContext* context, const MfsNode* node) {
  int kind = context->text.Style.word[kStyleOvermark];
  if (kind < 2 || kind > 6 || !context->text.Port) return;
  float s = float(MfsPixelSize(context)) / 13.0f;
  float pen = std::max(1.0f, std::round(s));
  int64_t w = node->width, a = node->ascent;
  // With slant 2 the mark moves right by a ninth of the ascent to follow the lean of the letters.
  int64_t x = context->text.X + (context->text.Style.word[kStyleSlant] == 2 ? a / 9 : 0);
  int64_t top = int64_t{context->text.Y} - a;
  PortDcModeScope dcMode(context->text.Port);
  if (kind <= 4) {
    Rect16 line = {SaturateMfsPosition(x), SaturateMfsPosition(top + 1), SaturateMfsPosition(x + w - 1),
                   SaturateMfsPosition(top + 1)};
    PolylineGdi(&context->text, line, kind == 2 ? pen : std::max(1.0f, std::floor(s)), kind == 4, kind >= 3);
  } else if (kind == 5) {
    // The square around the circle is centred on the node and wider than it: a width of 100 gives
    // 141 and starts 20 to the left of x.
    int64_t q = int64_t(double(w) * 1.414213562731);
    int64_t left = x + w / 2 - q / 2;
    Rect16 square = {SaturateMfsPosition(left), SaturateMfsPosition(top), SaturateMfsPosition(left + q),
                     SaturateMfsPosition(top + q)};
    ArcGdi(square, &context->text, pen);
  } else {
    // The hat is a quarter of the width high, but a node narrower than its ascent gets a third of
    // the ascent.
    int64_t hh = w < a ? a / 3 : w / 4;
    Rect16 hat = {SaturateMfsPosition(x), SaturateMfsPosition(top), SaturateMfsPosition(x + w),
                  SaturateMfsPosition(top + hh)};
    PolygonGdi(hat, &context->text, pen);
  }
}

// A return of 0 means that there was no place to break or that memory ran out; record->failed
// tells the two apart. Once it is set, further attempts return at once.
int MfsLineBreak(MfsNode* node, LineBreakRecord* record) {
  if (!node || record->failed) return 0;
  const MfsElementType* row = MfsElementTypeOf(node->type);
  if (!row || !row->lineBreak || record->context.depth >= kMfsWalkDepthLimit) return 0;
  // The depth is counted in the record's own context, so nested rows and style runs stop at the
  // same limit as layout and drawing.
  ++record->context.depth;
  int broke = row->lineBreak(node, record);
  --record->context.depth;
  return broke;
}
