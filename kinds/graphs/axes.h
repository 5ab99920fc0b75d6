#pragma once
// Axes (class ObjClass::kAxis): a straight object through an origin, horizontal or vertical, with a unit
// length in pixels. Their constructions by unit point, unit distance and unit circle, the tick-step rule on
// the 1-2-5 and pi ladders, the label format rows and margins, the class-data record, the class row and the
// axis path operations (path kind axis).
#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/text_style.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/straights.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "platform/result_codes.h"
#include "render/formatted_text_ops.h"

// A flatten that had to drop information the stored form has no room for.
constexpr ResultCode kFlattenInformationLost = 5;

// One entry of a step table: the multipliers up and down the ladder from this entry, the minor positions per
// drawn tick and the drawn ticks per label.
struct TickStepEntry {
  double up;
  double down;
  int32_t ticksPerMajor;
  int32_t majorsPerLabel;
};

extern const TickStepEntry kVerticalStepTable[3];
extern const TickStepEntry kHorizontalStepTable[3];
extern const TickStepEntry kPiStepTable[5];

// The measured extent of one label text, a window entry over label indices: where the label stands from
// the outer end of its tick, and its size.
struct LabelExtent {
  int16_t xOffset;
  int16_t yOffset;
  int32_t width;
  int32_t ascent;
  int32_t descent;
  int16_t valid;
  int16_t unused;
};
constexpr int kLabelExtentWindow = 60;
constexpr int32_t kLabelCacheBaseStart = -30;

// A parsed tick-label template: its tree and the text nodes its two slots fill.
struct TickLabelTemplate {
  MfsNode* tree;
  MfsNode* slot[2];
};
constexpr int kTickLabelTemplateCount = 10;

// The class part of an axis: the straight class part first, so the straight operations read it, then the
// axis fields.
struct AxisGeometry {
  StraightGeometry straight;
  double unitLength;  // pixels per unit; the axis is undefined unless it is positive and finite
  double originX, originY;
  TextStyle tickLabelStyle;
  uint32_t horizontal;
  uint32_t trigonometric;
  int32_t labelDigits;
  double plainMin, plainMax;
  int32_t labelWidth, labelHeight;
  Rect16 margin;  // relative to the axis line
  uint32_t tickStamp;
  double unitFactor;
  double minorStep;
  double labelSpacing;
  int32_t minorPerMajor;
  int32_t minorPerLabel;
  LabelExtent labelExtentCache[kLabelExtentWindow];
  int32_t labelCacheBase;
  // Parsed on first use, shared by every label of the axis and refilled for each; freed with the axis.
  TickLabelTemplate templates[kTickLabelTemplateCount];
};
static_assert(offsetof(AxisGeometry, straight) == 0, "the straight operations read the line record first");
constexpr uint32_t kAxisObjectSize = sizeof(GObj) + sizeof(AxisGeometry);

inline AxisGeometry& AxisGeometryOf(GObj* object) { return *static_cast<AxisGeometry*>(ClassPartOf(object)); }
inline const AxisGeometry& AxisGeometryOf(const GObj* object) {
  return *static_cast<const AxisGeometry*>(ClassPartOf(object));
}

// What the factory passes to an axis's InitData.
struct AxisInitPair {
  uint32_t horizontal;
  uint32_t trigonometric;
};

// Walks step along the ladder of the table until it lies within [low, high]; answers the minor positions per
// drawn tick and per label. A step that is not positive and finite stays as it is at entry 0; the walks stop
// after a bounded number of rungs.
void NormaliseTickStep(double* step, double low, double high, std::span<const TickStepEntry> table,
                       int32_t* ticksPerMajor, int32_t* minorPerLabel);

// The step table and unit factor of the axis: the pi ladder for a trigonometric axis, else the horizontal or
// vertical 1-2-5 ladder; pi or 1.
std::span<const TickStepEntry> AxisStepTable(const GObj* axis);
double AxisUnitFactor(const GObj* axis);
// Walks a ladder in whole rungs: at most this many each way, more than any finite double needs.
constexpr int kLadderRungLimit = 4096;

// The tick layout of the axis (unit factor, minor step, label spacing, minor positions per tick and label).
void ComputeAxisTickStep(GObj* axis);
// Recomputes the tick layout when it was made for another change stamp; every tick and label operation
// calls it first.
void RefreshAxisTicks(GObj* axis);
// The label format row from the label style's size, the label extent and the margin.
void MeasureAxisLabelMargins(GObj* axis);
// The straight line record update, with the margin added to both bounds.
void UpdateAxisLineRecord(GObj* axis);
// Margins, line record, and the tick layout made stale.
void RelayoutAxis(GObj* axis);
// Stores the trigonometric flag; whether it changed.
bool StoreAxisTrigonometric(GObj* axis, bool trigonometric);
// Takes the style as the tick-label style (its last word plus one) and relayouts the axis.
void ApplyAxisLabelStyle(GObj* axis, const TextStyle& labelStyle);

// The handler of the axis text kind when the label's style changed: the tick labels take it, then the label
// is placed again.
void AxisLabelStyleChanged(GObj* axis);

int InitAxisData(GObj* axis, void* pair);
void FreeAxisData(GObj* axis);
ResultCode FlattenAxisData(FlattenContext* context);

// The unit point of an axis by origin and unit point, when that point is a unit point construction.
int GetAxisUnitPoint(const GObj* axis, GObj** point);
// The centre point of a circle or arc construction, or null; whether two such have the same centre.
GObj* CircleCentreOf(const GObj* object);
int SameCircleCentre(const GObj* a, const GObj* b);

// What InstallGeometricKinds installs for axes.
GObjClass AxisClassOps();
std::span<const MethodOps> AxisMethodOps();
// The axis path record: the line operations, with the normalised parameter in axis units.
PathInterfaceRecord AxisPathInterface();
