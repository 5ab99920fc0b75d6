#pragma once
// The leading fields of the class parts that code outside their kinds reads. The kinds' own records start
// with exactly these fields; everything after them belongs to the kind.
#include <cstddef>
#include <cstdint>

#include "model/affine_map.h"
#include "model/geometry_math.h"
#include "model/gobj.h"

// Straight objects (class 2) and axes (class 9) start with their line record.
inline LineRecord* LineRecordOf(GObj* object) { return static_cast<LineRecord*>(ClassPartOf(object)); }
inline const LineRecord* LineRecordOf(const GObj* object) {
  return static_cast<const LineRecord*>(ClassPartOf(object));
}

// Arcs (class 12) and their interiors (class 13) start with the circle they lie on and their orientation.
// A degenerate arc (its three points collinear, orientation 0) is the segment from its first point, kept in
// centre, to its second point, kept as (radius, startAngle).
struct ArcHead {
  PointD centre;
  double radius;
  double startAngle;
  double endAngle;
  int32_t orientation;  // 1 or -1: the direction in which the parameter runs; 0 degenerate
};

inline const ArcHead* ArcHeadOf(const GObj* object) { return static_cast<const ArcHead*>(ClassPartOf(object)); }
inline ArcHead* ArcHeadOf(GObj* object) { return static_cast<ArcHead*>(ClassPartOf(object)); }

// Points (class 1) start with their position.
struct PointHead {
  PointD position;
};
inline const PointHead* PointHeadOf(const GObj* object) { return static_cast<const PointHead*>(ClassPartOf(object)); }

// Circles (class 3) and circle interiors (class 5) start with their centre and radius.
struct CircleHead {
  PointD centre;
  double radius;
};
inline const CircleHead* CircleHeadOf(const GObj* object) {
  return static_cast<const CircleHead*>(ClassPartOf(object));
}

// Polygons (class 4) start with their vertex count and the blocks of their vertices and rounded vertices.
struct PolygonHead {
  uint16_t count;
  PointD* vertices;
  Point16* screenVertices;
};
inline const PolygonHead* PolygonHeadOf(const GObj* object) {
  return static_cast<const PolygonHead*>(ClassPartOf(object));
}

// Tick marks (class 19) start with their 24 bytes of data (what creation copies, undo swaps and the record
// stores), then their placement: the path point, the step along the path, the rounded point and the four
// corners of the quadrilateral their strokes fill.
struct TickMarkHead {
  double position;    // parameter on the path
  int32_t tickCount;  // 1 to 4
  int32_t style;      // 0 plain strokes; 1 open, 2 hollow, 3 solid arrows
  int32_t reversed;
  int32_t spare;
  PointD point;
  PointD along;
  Point16 screenPoint;
  Point16 corners[4];
};
static_assert(offsetof(TickMarkHead, point) == 24, "the data block is the first 24 bytes");
inline const TickMarkHead* TickMarkHeadOf(const GObj* object) {
  return static_cast<const TickMarkHead*>(ClassPartOf(object));
}

// Action buttons (class 10) start with their kind and options, their link text, their stored position, the
// count of their running activities and the place of their label and face inside their bounds.
struct ButtonHead {
  int32_t kind;          // 0 hide, 1 show, 2 animate, 3 move, 4 scroll, 5 link to page, 6 link to URL, 7 presentation,
                         // 8 sound of one function, 9 sound of two functions
  int32_t spare;         // kept with the button, not interpreted
  uint16_t flags;        // by kind; the low byte holds the flag bits (bit 2 of hide and show: toggle)
  uint16_t option;       // by kind
  char16_t* linkText;    // the URL of a link-to-URL button, owned by the button
  int32_t x, y;          // the stored top-left position
  int32_t runningCount;  // the on state: activities of the button that run; above 0 it draws pressed
  int16_t textLeft, textTop;        // the label's offsets inside the button
  int16_t innerWidth, innerHeight;  // the size of the face that presses the button
};
inline const ButtonHead* ButtonHeadOf(const GObj* object) {
  return static_cast<const ButtonHead*>(ClassPartOf(object));
}
inline ButtonHead* ButtonHeadOf(GObj* object) { return static_cast<ButtonHead*>(ClassPartOf(object)); }

// Whether a point lies on a button's face (edges included): a press there presses the button, elsewhere on
// the button it selects it.
inline bool IsPointInButton(const GObj* button, Point16 point) {
  const ButtonHead* head = ButtonHeadOf(button);
  const int left = button->bounds.left + head->textLeft, top = button->bounds.top + head->textTop;
  return point.x >= left && point.x <= left + head->innerWidth && point.y >= top && point.y <= top + head->innerHeight;
}
// Gives a button its pressed look (on) or its raised look back, redrawing it when the look changes.
void SetButtonPressed(GObj* button, bool on);

// Pictures (class 16) start with their frame (image pixels to sketch pixels), its corners, the cached
// inverse, their sizes, the id of their image in the picture table and the corner handle in use.
constexpr int32_t kNoPictureHandle = 4;
struct PictureHead {
  AffineMap frame;
  // The frame applied to (0, 0), (w, 0), (w, h) and (0, h) of the image: top-left, top-right, bottom-right
  // and bottom-left of the unrotated picture.
  PointD corners[4];
  AffineMap inverseFrame;
  int32_t inverseValid;                 // 1 when the frame could be inverted
  uint32_t inverseStamp;                // the object's change stamp when the inverse was made
  int16_t displayWidth, displayHeight;  // sketch pixels, of a picture anchored at a corner
  int16_t pixelWidth, pixelHeight;      // the image's size
  int32_t imageId;                      // 1-based entry of the picture table; 0 none
  int32_t imageChangeCount;             // raised whenever the image changes
  int32_t activeHandle;                 // the corner handle under the pointer or dragged, 0..3; kNoPictureHandle none
  // 1 when the picture stands on points (or comes from a picture that does), 0 for a free one.
  int32_t inheritedFlag;
};
inline const PictureHead* PictureHeadOf(const GObj* object) {
  return static_cast<const PictureHead*>(ClassPartOf(object));
}
inline PictureHead* PictureHeadOf(GObj* object) { return static_cast<PictureHead*>(ClassPartOf(object)); }
