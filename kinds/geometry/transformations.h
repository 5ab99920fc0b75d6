#pragma once
// Transformations of geometry: translated, rotated, dilated and reflected images and the parametric colour
// of an object. An image's first parent is its pre-image; its class maps the pre-image's geometry through
// GObjClass::MapGeometry with a point map chosen by the transformation's type and the parameters computed
// from the other parents and the stored values. Also the stored values' records, the comparison that finds
// an equal transformation, the inverse mapping of a dragged image and the Mark command.
#include <cstdint>
#include <span>

#include "foundation/list_heap.h"
#include "kinds/geometric_kinds.h"
#include "model/class_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "platform/result_codes.h"

struct FlattenContext;
struct MarkServiceOps;

// The parameters of one transformation. Sines and cosines are as applied on the screen (a positive sine
// turns clockwise on the screen, y growing downwards).
struct TransformParams {
  double dx, dy;
  double sine, cosine;
  double ratio;
  PointD centre;
  PointD mirrorStart;
  PointD mirrorEnd;
};

enum TransformType : uint32_t {
  kTransformTranslate = 0,
  kTransformRotate = 1,
  kTransformDilate = 2,
  kTransformReflect = 3,
  kTransformCopy = 4,
};

// The inputs of a row, in the order in which they take the parents after the pre-image and then the stored
// values.
enum TransformInput : uint32_t {
  kInputQuarterTurnAboutOrigin = 0x8000,  // centre = the first parent's first parent, a quarter turn
  kInputCentre = 0x1,                     // centre = the next parent's position
  kInputMirror = 0x2,                     // mirror = the next parent's line
  kInputMeasuredAngle = 0x4,              // angle = the next parent's value in the sketch's angle unit
  kInputMarkerAngle = 0x20000,            // angle = the angle the next parent, an angle marker, holds
  kInputPointAngle = 0x8,                 // angle at the second of the next three points
  kInputMeasuredRatio = 0x10,             // ratio = the next parent's value
  kInputPointRatio = 0x20,                // ratio of the next three points
  kInputStraightRatio = 0x40,             // ratio of the lengths of the next two straight objects
  kInputDistanceX = 0x80,                 // dx = the next parent's distance
  kInputDistanceY = 0x100,                // dy = the next parent's distance, upwards
  kInputVector = 0x200,                   // (dx, dy) from the next two points
  kInputStoredAngle = 0x400,
  kInputStoredRatio = 0x800,
  kInputStoredX = 0x1000,
  kInputStoredY = 0x2000,  // upwards
  kInputPolar = 0x4000,    // the angle inputs give the direction of the distance dx
};

// One row per transformation row index (ConstraintRecord::TransformKind).
struct TransformDescriptor {
  uint32_t type;  // TransformType
  uint32_t inputs;
  uint16_t parentCount;
  uint16_t wordsInMemory;  // stored-value words of the data list
  uint16_t olderWords;     // stored-value words of the older record format
  uint16_t spare;
};
constexpr int kTransformRowCount = 27;
extern const TransformDescriptor TransformDescriptorTable[kTransformRowCount];

// Data-list words of the stored values in memory and in the record format.
constexpr uint32_t kStoredAngleWords = 8;
constexpr uint32_t kStoredAngleRecordWords = 7;
constexpr uint32_t kStoredRatioWords = 2;
constexpr uint32_t kStoredDistanceWords = 6;
constexpr uint32_t kStoredDistanceRecordWords = 5;

// The parameters of the row for an image with its parents and data list; false when they are undefined.
bool ComputeTransformParams(const GObj* image, const GObjHandle* parents, uint32_t parentCount, uint32_t row,
                            TransformParams* params);
// The point map of a transformation type (context: the TransformParams).
PointMapOp PointMapOfType(uint32_t type);

// A point image's transformation read once, to be applied to many positions: map(&params, xy, n) carries n
// positions (x, y pairs) exactly as recomputing the image from a pre-image at each of them would place it.
struct PointTransform {
  TransformParams params;
  PointMapOp map;
};
// True when the image is a point made by a transformation whose parameters are defined and whose parents
// after the pre-image are defined; the parameters are read from those parents and the stored values.
bool PreparePointTransform(const GObj* image, PointTransform* out);

// The stored values of a transformation image as a record (its extra flatten): a header word (the
// construction's id, written by the caller, and two bytes of zeros) and the values; the older format keeps
// sine and cosine and distances in pixels at 96 per inch. A memory-record side holds the data words alone.
ResultCode FlattenTransformData(FlattenContext* context);
// 1 when the stored values of the row (sines and cosines, ratios, pixel distances) are exactly equal.
int CompareConstraintData(uint16_t row, ListOffset existing, ListOffset fresh);

// The motion record of a dragged image: a displacement, an angle and a target point.
constexpr int kMotionDisplacement = 0;
constexpr int kMotionAngle = 2;
constexpr int kMotionTarget = 5;
// Passes a motion record through the inverse of the image's transformation: in mode 0 the displacement and
// then the target, in modes 1 and 2 the target. Undefined parameters make the image undefined.
void ApplyTransformToPoint(const GObjHandle* parents, GObj* image, double* block, int mode);

// The Mark command: marks the selected objects in the transformation mark slot and those after it.
void MarkCommand(int slot);

// What the transformation marks need of the kinds and the drawing code: the coordinate systems' was-marked
// flags, trigonometric axes and origins, and the mark feedback.
MarkServiceOps KindMarkServices();

// What InstallGeometricKinds installs for transformations.
std::span<const MethodOps> TransformationMethodOps();
