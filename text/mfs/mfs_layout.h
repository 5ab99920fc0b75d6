#pragma once
// Layout and drawing of formatted text. Layout is incremental: a node is laid out again only when it is
// dirty, a child's box changed or its child count changed, and only the dirty paths are visited. Every
// measure goes through the drawing port's text routines with the font of the style in force selected.
// Coordinates are 16-bit pixels of the port, y downward; a node's origin is on its baseline at its left edge.
#include <cstdint>

#include "foundation/text_pixel_size.h"
#include "foundation/text_style.h"
#include "model/rect16.h"
#include "render/text_draw.h"
#include "text/mfs/mfs_node.h"

// What layout, drawing and walks carry down a tree: the port, the style words in force and the origin of
// the node being visited (in text), the zoom, and for drawing a clip rectangle.
struct MfsDrawContext {
  TextDrawContext text;  // port, style in force, origin X and Y, opacity
  float zoom;            // text zoom; 0 counts as 1.0
  Rect16 clip;           // drawing skips every child whose box misses it, when hasClip is set
  int32_t hasClip;
  int32_t depth;  // nesting of the node being visited; a subtree deeper than kMfsWalkDepthLimit is skipped
};

// A context over a port (null: measures on the desktop) with a style (all 0 when null) and origin; its zoom
// is the print scale while a page prints, else 1.
MfsDrawContext MakeMfsDrawContext(DrawPort* port, const TextStyle* style, int x, int y);

// The text zoom of a context in force for the scope's lifetime; the previous zoom comes back at its end.
class MfsZoomScope {
 public:
  explicit MfsZoomScope(const MfsDrawContext* context);
  ~MfsZoomScope();
  MfsZoomScope(const MfsZoomScope&) = delete;
  MfsZoomScope& operator=(const MfsZoomScope&) = delete;

 private:
  float previous_;
};

// Node positions stay within +-30000 and box sizes within 2^30.
constexpr int32_t kMfsMaxPosition = 30000;
constexpr int32_t kMfsMaxExtent = 1 << 30;
// Pixel sizes handed to fonts, stretched delimiters and pens stop here.
constexpr int32_t kMfsMaxPixelSize = kMaxTextPixelSize;
int16_t SaturateMfsPosition(int64_t value);

// Lays the node out (recursively through its dirty paths); 1 when its box or caret count changed.
int LayoutNode(MfsNode* node, MfsDrawContext* context);
// Lays a tree out at the context's style and zoom (0 counts as 1.0, so a style without a size is 12 pixels).
void LayoutMfsTree(MfsNode* tree, MfsDrawContext* context);
// Lays the tree out when it is not clean, then draws it at the context's origin unless its box misses the
// clip (null: no clip).
void DrawMfsTree(MfsNode* tree, MfsDrawContext* context, const Rect16* clip);
// Runs a node's draw operation with the context's origin at the node.
void DrawMfsNode(MfsNode* node, MfsDrawContext* context);
// Draws the children at their positions, skipping those whose box misses the clip; applies the words
// that the node gives each child (style runs, scripts).
void DrawMfsChildren(MfsNode* node, MfsDrawContext* context);
// The node's box in its root's coordinates; false when the node or an ancestor is not clean.
bool NodeBoxInRoot(const MfsNode* node, Rect16* box);

// The edge kind of a node's side (1 leading, 0 trailing): 1 text-like, 0 a fraction edge; the edge ascent
// and the vertical position of the edge element (added to shift) come back.
int MfsEdgeKind(MfsNode* node, int side, int* shift, int* edgeAscent);

// The opening and closing characters of a delimiter group (Symbol face codes).
void DelimiterCharacters(int type, int* opening, int* closing);
// The height that the style's overmark adds above an element of the width; 0 for no overmark.
float OvermarkHeight(MfsDrawContext* context, int width);
// Draws the style's overmark over a laid-out element at the context's origin.
void DrawOvermark(MfsDrawContext* context, const MfsNode* node);
// The pixel size of the context's style, at most kMfsMaxPixelSize.
int MfsPixelSize(const MfsDrawContext* context);
// Stores a leaf's or container's box; 1 when width, overhang, ascent, descent or caret count changed.
int StoreMfsBox(MfsNode* node, int64_t width, int64_t overhang, int64_t edgeAscent, int64_t ascent, int64_t descent,
                int64_t carets);

// The record of a line break for the paragraph re-flow.
struct LineBreakRecord {
  MfsDrawContext context;  // port and style words in force at the node being broken
  int32_t width;           // available width; -1 breaks at the first blank
  int32_t mode;            // 1 the last fitting break, 0 the first break at or past the width
  int32_t failed;          // memory ran short: the break ends without result
  uint16_t breakCharacter;
  MfsNode* first;        // the part before the break (a new free tree)
  MfsNode* second;       // the part after it
  int32_t fontSelected;  // the port's font matches the record's style
};
// A node's line break; 1 when it broke (first, second and the break character are set).
int MfsLineBreak(MfsNode* node, LineBreakRecord* record);
