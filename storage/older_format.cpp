#include "storage/older_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include "foundation/delayed_progress.h"
#include "foundation/list_heap.h"
#include "foundation/record_format.h"
#include "foundation/text_encodings.h"
#include "foundation/text_style.h"
#include "kinds/points.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "storage/document_file.h"
#include "text/labels.h"

namespace {

constexpr char kTaggedOlderTag[4] = {'V', 'M', 'R', 'k'};
constexpr uint32_t kFirstVersion = 10;
constexpr uint32_t kLastVersion = 12;
constexpr uint8_t kEndOfObjects = 0xFF;
constexpr uint32_t kOldKindLimit = 16;
constexpr uint32_t kOldConstructionLimit = 68;
constexpr uint32_t kOldGenusLimit = 41;
constexpr uint32_t kTraceCodeLimit = 4;
constexpr uint16_t kNoParent = 0xFFFF;
constexpr uint32_t kTableBlockLimit = 64000;
constexpr uint32_t kTokenCountLimit = 41;
constexpr uint32_t kMaxPrecision = 5;
constexpr uint32_t kOldLabelLimit = 33;
constexpr int kPrecisionKinds = 3;

// The palette of colour indexes (0x00BBGGRR); indexes beyond it are black.
constexpr uint32_t kPalette[] = {
    0x000000, 0x404040, 0x808080, 0xC0C0C0, 0x0000C0, 0x0000FF, 0x6060FF, 0xA0A0FF, 0xC000C0, 0xFF00FF,
    0xFF60FF, 0xFFA0FF, 0xC00000, 0xFF0000, 0xFF6060, 0xFFA0A0, 0x00C0C0, 0x00FFFF, 0x60FFFF, 0xA0FFFF,
    0x00C000, 0x00FF00, 0x60FF60, 0xA0FFA0, 0xC0C000, 0xFFFF00, 0xFFFF60, 0xFFFFA0, 0xFFFFFF,
};
constexpr uint32_t kWhitePaletteIndex = 28;

// The class of each old kind; none for the kinds that have none.
constexpr uint32_t kClassOfKind[kOldKindLimit] = {
    ObjClass::kCaption, ObjClass::kPoint,       ObjClass::kStraight,         ObjClass::kCircle, ObjClass::kTable,
    ObjClass::kPolygon, ObjClass::kNone,        ObjClass::kButton,           ObjClass::kNone,   ObjClass::kNone,
    ObjClass::kArc,     ObjClass::kArcInterior, ObjClass::kCoordinateSystem, ObjClass::kAxis,   ObjClass::kPlot,
    ObjClass::kPlot,
};
constexpr uint8_t kOldPointKind = 1;

// The stable genus id of each old genus code (0: none, the construction decides).
constexpr uint16_t kGenusOfCode[kOldGenusLimit] = {
    0, 0, 0, 4,  0,  0,  0,  11, 12, 13, 14, 15, 16, 17, 18, 19, 0,  0, 83, 23, 0,
    0, 0, 0, 28, 66, 67, 68, 69, 18, 34, 0,  36, 37, 38, 39, 40, 41, 0, 42, 43,
};
constexpr uint32_t kMeasurementGenusId = 18;
constexpr uint32_t kAnalyticMeasureGenusId = 27;

// Each old construction: its stable construction id and parent-order type; kNoConstruction when none.
struct OldConstruction {
  uint16_t id;
  uint8_t order;
};
constexpr uint16_t kNoConstruction = 0xFFFF;
constexpr OldConstruction kConstructions[kOldConstructionLimit] = {
    {0, 0},
    {1, 0},
    {2, 1},
    {34, 0},
    {9, 0},
    {30, 0},
    {5, 1},
    {6, 1},
    {3, 0},
    {15, 0},
    {15, 0},
    {11, 0},
    {12, 0},
    {17, 0},
    {27, 0},
    {13, 0},
    {14, 0},
    {kNoConstruction, 0},
    {8, 0},
    {4, 0},
    {7, 0},
    {10, 0},
    {36, 0},
    {kNoConstruction, 0},
    {16, 0},
    {28, 0},
    {32, 0},
    {91, 0},
    {62, 1},
    {31, 0},
    {kNoConstruction, 0},
    {kNoConstruction, 0},
    {81, 0},
    {15, 0},
    {79, 0},
    {82, 0},
    {83, 0},
    {29, 0},
    {33, 0},
    {23, 0},
    {22, 0},
    {26, 0},
    {25, 3},
    {24, 0},
    {19, 0},
    {18, 0},
    {20, 2},
    {21, 0},
    {20, 0},
    {kNoConstruction, 0},
    {61, 0},
    {61, 0},
    {58, 0},
    {58, 0},
    {52, 0},
    {61, 0},
    {61, 0},
    {63, 7},
    {63, 8},
    {69, 6},
    {70, 6},
    {kNoConstruction, 0},
    {kNoConstruction, 0},
    {35, 5},
    {15, 0},
    {15, 0},
    {67, 0},
    {68, 0},
};
constexpr uint8_t kSegmentConstruction = 2;  // old construction 2: its body's selector picks the straight kind
constexpr uint16_t kMeasurementCalculationKind = 12;

// Line style codes: (line width, pattern).
constexpr int32_t kLineStyles[3][2] = {{1, 2}, {2, 2}, {1, 1}};

// The fields of an object record that the reader uses, from either layout.
struct ObjectRecord {
  uint16_t genusCode;
  uint32_t length;  // tagged files: the record, the parent numbers and the body; 0 otherwise
  uint16_t parentCount;
  float x, y;
  uint8_t kind;
  uint8_t colour;
  uint8_t construction;
  uint8_t trace;
  uint8_t hidden;
  uint8_t lineStyle;
  uint16_t labelStyle;  // bit 0 bold, bit 1 italic, bit 2 underline
  uint16_t labelSize;   // points in a tagged file, pixels in an untagged one
  uint8_t labelLength;
  char label[kOldLabelLimit];  // in the file's 8-bit encoding, without terminator
};

// What one class body gave.
struct ClassBody {
  float x = 0, y = 0;    // a point body's stored position
  uint8_t selector = 2;  // a straight body's exact construction of old construction 2
  uint16_t valueKind = 0;
};

struct OlderReader {
  StreamHandle stream;
  bool bigEndian;
  EncodingIndex encoding;      // of the labels
  uint32_t size;               // the stream's size: nothing longer than what is left is ever allocated
  std::vector<GObj*> objects;  // object number - 1 -> object, null when dropped
};

uint16_t Get16(const uint8_t* p, bool big) { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p, bool big) {
  return big ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
             : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
float GetFloat(const uint8_t* p, bool big) {
  const uint32_t bits = Get32(p, big);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint32_t Remaining(const OlderReader& r) {
  uint32_t position = 0;
  TellStream(r.stream, &position);
  return r.size > position ? r.size - position : 0;
}

// Reads exactly count bytes; the end of the data inside an object is damage.
ResultCode ReadExact(OlderReader& r, uint32_t count, uint8_t* into) {
  if (count == 0) return kResultOk;
  if (count > Remaining(r)) return kResultDocumentDamaged;
  const ResultCode code = StreamRead(r.stream, count, into);
  return code == kResultEndOfData ? kResultDocumentDamaged : code;
}

ResultCode Skip(OlderReader& r, uint64_t count) {
  if (count > Remaining(r)) return kResultDocumentDamaged;
  return count ? SeekStream(r.stream, static_cast<int64_t>(count), kSeekRelative) : kResultOk;
}

ResultCode ReadU16(OlderReader& r, uint16_t* value) {
  uint8_t bytes[2];
  if (ResultCode code = ReadExact(r, 2, bytes)) return code;
  *value = Get16(bytes, r.bigEndian);
  return kResultOk;
}

ResultCode ReadU32(OlderReader& r, uint32_t* value) {
  uint8_t bytes[4];
  if (ResultCode code = ReadExact(r, 4, bytes)) return code;
  *value = Get32(bytes, r.bigEndian);
  return kResultOk;
}

// Unit codes of the file -> the sketch's unit codes.
int32_t AngleUnitOf(uint8_t code) { return code == 0 ? 1 : code == 1 ? 2 : 0; }
int32_t DistanceUnitOf(uint8_t code) { return code == 0 ? 2 : code == 1 ? 1 : 0; }

ResultCode ReadHeader(OlderReader& r, Sketch* sketch, SketchDocument* document, uint32_t* count, uint32_t* versionOut) {
  uint8_t first[4];
  if (ResultCode code = ReadExact(r, 4, first)) return code;
  r.bigEndian = std::memcmp(first, kTaggedOlderTag, 4) != 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t version = 0;
  uint16_t precisions[kPrecisionKinds] = {};
  uint8_t angleCode = 0, distanceCode = 0;
  if (!r.bigEndian) {
    uint8_t h[kOlderHeaderSize];
    if (ResultCode code = ReadExact(r, sizeof h, h)) return code;
    if (Get16(h + 8, false) != kOlderHeaderStoredSize) return kResultOtherVersion;
    *count = Get32(h, false);
    version = Get16(h + 4, false);
    x = int16_t(Get16(h + 10, false));
    y = int16_t(Get16(h + 12, false));
    width = int16_t(Get16(h + 14, false));
    height = int16_t(Get16(h + 16, false));
    for (int i = 0; i < kPrecisionKinds; ++i) precisions[i] = Get16(h + 312 + 2 * i, false);
    angleCode = h[318];
    distanceCode = h[319];
  } else {
    uint8_t h[kUntaggedHeaderSize];
    if (ResultCode code = ReadExact(r, sizeof h, h)) return code;
    *count = Get32(first, true);
    version = Get16(h, true);
    // The window: a rectangle (top, left, bottom, right) and its origin as a point (vertical, horizontal).
    const int32_t top = int16_t(Get16(h + 2, true)), left = int16_t(Get16(h + 4, true));
    const int32_t bottom = int16_t(Get16(h + 6, true)), right = int16_t(Get16(h + 8, true));
    width = right - left - 16 - (h[18] ? 32 : 0);
    height = bottom - top - 16;
    y = int16_t(Get16(h + 20, true));
    x = int16_t(Get16(h + 22, true));
    for (int i = 0; i < kPrecisionKinds; ++i) precisions[i] = Get16(h + 328 + 2 * i, true);
    angleCode = h[334];
    distanceCode = h[335];
  }
  if (*count >= kOlderObjectLimit || version < kFirstVersion || version > kLastVersion) return kResultOtherVersion;
  *versionOut = version;

  width = std::clamp<int32_t>(width, kSmallestDocumentWindow, INT16_MAX);
  height = std::clamp<int32_t>(height, kSmallestDocumentWindow, INT16_MAX);
  sketch->windowRect = Rect16{static_cast<int16_t>(x), static_cast<int16_t>(y),
                              static_cast<int16_t>(std::clamp<int32_t>(x + width, INT16_MIN, INT16_MAX)),
                              static_cast<int16_t>(std::clamp<int32_t>(y + height, INT16_MIN, INT16_MAX))};
  if (document) {
    document->windowWidth = static_cast<int16_t>(width);
    document->windowHeight = static_cast<int16_t>(height);
  }
  sketch->preferences.angleUnit = AngleUnitOf(angleCode);
  sketch->preferences.distanceUnit = DistanceUnitOf(distanceCode);
  for (int i = 0; i < kPrecisionKinds; ++i)
    sketch->preferences.precisions[i] = static_cast<int32_t>(std::min<uint32_t>(precisions[i], kMaxPrecision));
  return kResultOk;
}

ResultCode ReadObjectRecord(OlderReader& r, ObjectRecord* out) {
  *out = ObjectRecord{};
  const bool big = r.bigEndian;
  uint8_t b[kUntaggedObjectRecordSize];
  if (!big) {
    if (ResultCode code = ReadExact(r, kOlderObjectRecordSize, b)) return code;
    out->genusCode = Get16(b, false);
    out->length = Get32(b + 2, false);
    out->parentCount = Get16(b + 16, false);
    out->x = GetFloat(b + 18, false);
    out->kind = b[28];
    out->colour = b[29];
    out->construction = b[30];
    out->trace = b[32];
    out->hidden = b[33];
    out->lineStyle = b[34];
    out->y = GetFloat(b + 36, false);
    out->labelStyle = Get16(b + 22, false);
    out->labelSize = Get16(b + 26, false);
    // A NUL-ended text of at most 33 bytes.
    while (out->labelLength < kOldLabelLimit && b[41 + out->labelLength]) ++out->labelLength;
    std::memcpy(out->label, b + 41, out->labelLength);
  } else {
    if (ResultCode code = ReadExact(r, kUntaggedObjectRecordSize, b)) return code;
    out->parentCount = Get16(b + 8, true);
    out->x = GetFloat(b + 10, true);
    out->genusCode = Get16(b + 14, true);
    out->colour = b[39];
    out->construction = b[40];
    out->kind = b[43];
    out->trace = b[47];
    out->hidden = b[48];
    out->lineStyle = b[49];
    out->y = GetFloat(b + 52, true);
    out->labelStyle = b[16];
    out->labelSize = Get16(b + 20, true);
    // A length byte, then the text.
    out->labelLength = static_cast<uint8_t>(std::min<uint32_t>(b[58], kOldLabelLimit));
    std::memcpy(out->label, b + 59, out->labelLength);
  }
  return kResultOk;
}

// Skips count length-prefixed strings (a length byte, then that many bytes).
ResultCode SkipCountedString(OlderReader& r) {
  uint8_t length = 0;
  if (ResultCode code = ReadExact(r, 1, &length)) return code;
  return Skip(r, length);
}

// A body this reader does not know: a tagged object names its whole length, else two words {length, 0}
// precede the body.
ResultCode SkipUnknownBody(OlderReader& r, const ObjectRecord& record) {
  if (record.length > kOlderObjectRecordSize) {
    const uint64_t parents = 2ull * record.parentCount;
    if (record.length < kOlderObjectRecordSize + parents) return kResultDocumentDamaged;
    return Skip(r, record.length - parents - kOlderObjectRecordSize);
  }
  if (record.length != 0) return kResultDocumentDamaged;
  uint16_t length = 0, zero = 0;
  if (ResultCode code = ReadU16(r, &length)) return code;
  if (ResultCode code = ReadU16(r, &zero)) return code;
  if (zero != 0) return kResultDocumentDamaged;
  return Skip(r, length);
}

// Reads (or steps over) the class body of an object; the fields the conversion uses land in body.
ResultCode ReadClassBody(OlderReader& r, const ObjectRecord& record, uint32_t classIndex, uint32_t version,
                         ClassBody* body) {
  const bool big = r.bigEndian;
  uint8_t block[64];
  switch (classIndex) {
    case ObjClass::kCaption: {
      uint32_t skipAfter = 0;
      uint16_t textLength = 0;
      if (!big) {
        if (ResultCode code = ReadExact(r, 14, block)) return code;
        const uint32_t bodyLength = Get32(block, false);
        const uint32_t words = Get16(block + 10, false);
        for (uint32_t i = 0; i <= words; ++i)
          if (ResultCode code = ReadU16(r, &textLength)) return code;
        const uint64_t used = 2ull * words + 12 + textLength;
        if (bodyLength < used) return kResultDocumentDamaged;
        skipAfter = static_cast<uint32_t>(bodyLength - used);
      } else {
        if (ResultCode code = ReadExact(r, 6, block)) return code;
        textLength = Get16(block + 4, true);
      }
      if (ResultCode code = Skip(r, textLength)) return code;
      return Skip(r, skipAfter);
    }
    case ObjClass::kPoint:
      if (ResultCode code = ReadExact(r, 12, block)) return code;
      body->x = GetFloat(block, big);
      body->y = GetFloat(block + 4, big);
      return kResultOk;
    case ObjClass::kStraight:
    case ObjClass::kAxis:
      if (ResultCode code = ReadExact(r, 30, block)) return code;
      body->selector = block[29];
      return kResultOk;
    case ObjClass::kCircle:
      return ReadExact(r, 20, block);
    case ObjClass::kPolygon:
    case ObjClass::kCircleInterior: {
      if (ResultCode code = ReadExact(r, version == kFirstVersion ? 2 : 10, block)) return code;
      return Skip(r, 8ull * Get16(block, big));
    }
    case ObjClass::kPlot:
      return ReadExact(r, 6, block);
    case ObjClass::kCoordinateSystem:
      return ReadExact(r, 16, block);
    case ObjClass::kArc:
    case ObjClass::kArcInterior:
      if (ResultCode code = ReadExact(r, 36 + (big ? 16 : 0), block)) return code;
      return Skip(r, 4 + (big ? 2 : 1));
    case ObjClass::kButton: {
      uint32_t length = 0;
      if (ResultCode code = ReadU32(r, &length)) return code;
      return Skip(r, length);
    }
    case ObjClass::kTable: {
      uint32_t length = 0;
      if (ResultCode code = ReadU32(r, &length)) return code;
      if (length > kTableBlockLimit || length < 17) return Skip(r, length);
      std::vector<uint8_t> first(length);
      if (ResultCode code = ReadExact(r, length, first.data())) return code;
      // A table of the tagged layout keeps its values in a second block.
      if (!big) return Skip(r, Get32(first.data() + 13, false));
      return kResultOk;
    }
    case ObjClass::kMeasurement:
    case ObjClass::kCalculation: {
      if (ResultCode code = ReadExact(r, 7, block)) return code;
      body->valueKind = block[4];
      if (!big) {
        for (int i = 0; i < 3; ++i)
          if (ResultCode code = SkipCountedString(r)) return code;
      } else if (ResultCode code = Skip(r, 256 + 252 + 252)) {
        return code;
      }
      if (body->valueKind != kMeasurementCalculationKind) return kResultOk;
      if (ResultCode code = Skip(r, big ? 6 : 5)) return code;
      uint16_t tokens = 0;
      if (ResultCode code = ReadU16(r, &tokens)) return code;
      if (tokens >= kTokenCountLimit) return kResultDocumentDamaged;
      return Skip(r, 2ull * tokens);
    }
    default:
      return SkipUnknownBody(r, record);
  }
}

// The construction a recognised object converts to, or none for those this reader does not convert.
bool ConvertibleConstruction(const ObjectRecord& record, const ClassBody& body, ConstraintIndex* method) {
  const OldConstruction& old = kConstructions[record.construction];
  if (old.id == kNoConstruction) return false;
  ConstraintIndex index = ConstraintIdToIndex(ConstraintId{old.id});
  if (record.construction == kSegmentConstruction) {
    static constexpr ConstraintIndex kBySelector[3] = {Method::kLine, Method::kRay, Method::kSegment};
    if (body.selector > 2) return false;
    index = kBySelector[body.selector];
  }
  // The methods that need nothing beyond their parents and a stored position. Intersections are taken as
  // stored: without coordinate systems no axis chain asks for the other one.
  static constexpr ConstraintIndex kConverted[] = {
      Method::kFree,
      Method::kMidpoint,
      Method::kSegment,
      Method::kLine,
      Method::kRay,
      Method::kCircleByCentreAndPoint,
      Method::kCircleByCentreAndRadius,
      Method::kAngleBisector,
      Method::kPolygon,
      Method::kCircleInterior,
      Method::kPerpendicularLine,
      Method::kParallelLine,
      Method::kStraightIntersection,
      Method::kFirstStraightCurveIntersection,
      Method::kSecondStraightCurveIntersection,
      Method::kFirstCurveIntersection,
      Method::kSecondCurveIntersection,
      Method::kPointOnPath,
      Method::kTranslateByVector,
      Method::kTranslateByDistances,
      Method::kRotateByPointAngle,
      Method::kDilateBySegmentRatio,
      Method::kDilateByPointRatio,
      Method::kReflect,
      Method::kArcOnCircle,
      Method::kArcThroughPoints,
      Method::kArcSector,
      Method::kArcSegment,
  };
  if (std::find(std::begin(kConverted), std::end(kConverted), index) == std::end(kConverted)) return false;
  *method = index;
  return true;
}

// Puts the stored parent list into the construction's order.
std::vector<GObj*> OrderParents(const std::vector<GObj*>& stored, uint8_t order) {
  std::vector<GObj*> out = stored;
  switch (order) {
    case 1:
      std::reverse(out.begin(), out.end());
      break;
    case 2:
      if (stored.size() >= 2) out = {stored[0], stored[1], stored[1]};
      break;
    case 3:
      if (stored.size() >= 2) {
        out = {stored[0]};
        out.insert(out.end(), stored.begin() + 2, stored.end());
        out.push_back(stored[1]);
      }
      break;
    case 4:
      if (stored.size() >= 2) std::swap(out[0], out[1]);
      break;
    case 5:
      if (!stored.empty()) {
        out = {stored.back()};
        out.insert(out.end(), stored.begin(), stored.end());
      }
      break;
    case 6:
      if (stored.size() >= 3) out = {stored[2], stored[0], stored[1]};
      break;
    default:
      break;
  }
  return out;
}

// Makes the object; null when its parents do not suit the construction (12) or memory is short (100).
// The label's text size in pixels: a tagged file stores points, rounded to pixels at 96 per inch; sizes
// outside 8..127 become 12.
uint16_t LabelPixelSize(const ObjectRecord& record, bool bigEndian) {
  const uint32_t size = bigEndian ? record.labelSize : (96u * record.labelSize + 36) / 72;
  return size < 8 || size > 127 ? 12 : static_cast<uint16_t>(size);
}

// The parents a construction reads where its genus template takes any number of points: a straight object
// or circle through two points and an axis through its origin and unit point read the first two.
size_t LeastParents(ConstraintIndex method) {
  constexpr ConstraintIndex kTwoPoints[] = {Method::kSegment, Method::kRay, Method::kLine,
                                            Method::kCircleByCentreAndPoint, Method::kAxisByUnitPoint};
  return std::find(std::begin(kTwoPoints), std::end(kTwoPoints), method) != std::end(kTwoPoints) ? 2 : 0;
}

GObj* MakeObject(const ObjectRecord& record, const ClassBody& body, uint32_t classIndex, ConstraintIndex method,
                 const std::vector<GObj*>& parents, EncodingIndex encoding, bool bigEndian, ResultCode* result) {
  std::vector<GenusIndex> genera;
  for (GObj* parent : parents) genera.push_back(parent->genus);
  // Every parent the construction reads must be there: a stored "no object" can leave one out.
  if (method != Method::kFree && (!CheckParentGenera(genera, method) || parents.size() < LeastParents(method))) {
    *result = kResultUnrecognisedObject;
    return nullptr;
  }
  GObjBlueprint blueprint{};
  blueprint.constraintIndex = method;
  blueprint.traced = record.trace & 1;
  blueprint.hiddenState = record.hidden ? kHiddenByUser : kShown;
  blueprint.classIndex = classIndex;
  blueprint.genus = Genus::kPoint;
  blueprint.layerOrderKey = kLayerOrderUnassigned;
  blueprint.fillOpacity = 1.0f;
  const int32_t style = record.lineStyle < 3 ? record.lineStyle : 0;
  blueprint.lineWeight = kLineStyles[style][0];
  blueprint.lineStyle = kLineStyles[style][1];
  blueprint.pointStyle = 1;
  uint32_t colourIndex = record.colour;
  if (colourIndex == 0 && record.kind == kOldPointKind && !(record.trace & 1)) colourIndex = kWhitePaletteIndex;
  blueprint.colour = colourIndex < std::size(kPalette) ? kPalette[colourIndex] : 0;

  ListOffset list = 0;
  for (GObj* parent : parents) {
    if (!ListHeapAppend(&list, parent->handle)) {
      ListHeapFree(&list);
      *result = kResultOutOfMemory;
      return nullptr;
    }
  }
  uint16_t status = 0;
  GObj* object = CreateGObjFromSpec(blueprint, nullptr, list, 0, nullptr, 1, 0, &status, 0);
  if (!object) {
    *result = kResultOutOfMemory;
    return nullptr;
  }
  object->colour = blueprint.colour;
  object->textStyle[kStyleSize] = LabelPixelSize(record, bigEndian);
  if (record.labelStyle & 1) object->textStyle[kStyleWeight] = 2;
  if (record.labelStyle & 2) object->textStyle[kStyleSlant] = 2;
  if (record.labelStyle & 4) object->textStyle[kStyleUnderline] = 2;
  // Interiors of older documents take their own fill opacity.
  if (object->classIndex == ObjClass::kPolygon || object->classIndex == ObjClass::kCircleInterior)
    object->fillOpacity = static_cast<float>(LivePreferences().olderInteriorOpacity);
  // A free point stands at its stored position; a point on a path goes to the path's point nearest it.
  if (method == Method::kFree || method == Method::kPointOnPath)
    SetPointPosition(object, body.x, body.y, 1, nullptr, 0);
  RecomputeGObj(object, nullptr, 0);
  *result = kResultOk;
  if (record.labelLength) {
    // The stored label becomes the object's own label.
    char16_t text[kOldLabelLimit + 1] = {};
    char16_t* into = text;
    int32_t inexact = 0;
    const int count = EncodingToWide(encoding, kOldLabelLimit, record.label, record.labelLength, &into, &inexact);
    if (count > 0) SetGivenLabel(object, text, 0);
  }
  return object;
}

// Reads one object. *ended is set when its record ends the object list.
ResultCode ReadOneObject(OlderReader& r, uint32_t version, bool* ended) {
  ObjectRecord record;
  if (ResultCode code = ReadObjectRecord(r, &record)) return code;
  if (record.kind == kEndOfObjects) {
    *ended = true;
    return kResultOk;
  }
  if (record.kind >= kOldKindLimit || record.construction >= kOldConstructionLimit ||
      record.genusCode >= kOldGenusLimit || record.trace >= kTraceCodeLimit) {
    *ended = true;
    return kResultUnrecognisedObject;
  }
  uint32_t classIndex = kClassOfKind[record.kind];
  if (const uint16_t genusId = kGenusOfCode[record.genusCode]) {
    const GenusIndex genus = GenusIdToIndex(GenusId{genusId});
    if (GenusIsA(genus, GenusIdToIndex(GenusId{kMeasurementGenusId})) ||
        GenusIsA(genus, GenusIdToIndex(GenusId{kAnalyticMeasureGenusId})))
      classIndex = ObjClass::kMeasurement;
  }
  ClassBody body;
  if (ResultCode code = ReadClassBody(r, record, classIndex, version, &body)) return code;
  if (classIndex == ObjClass::kMeasurement && body.valueKind == kMeasurementCalculationKind)
    classIndex = ObjClass::kCalculation;

  // The parent numbers: 1-based, 0xFFFF for none; only objects read before may be named.
  if (2ull * record.parentCount > Remaining(r)) return kResultDocumentDamaged;
  std::vector<GObj*> parents;
  bool missing = false;
  for (uint32_t i = 0; i < record.parentCount; ++i) {
    uint16_t number = 0;
    if (ResultCode code = ReadU16(r, &number)) return code;
    if (number == kNoParent) continue;
    if (number == 0 || number > r.objects.size()) return kResultDocumentDamaged;
    GObj* parent = r.objects[number - 1];
    if (!parent) missing = true;
    parents.push_back(parent);
  }

  ConstraintIndex method{};
  if (missing || !ConvertibleConstruction(record, body, &method)) {
    r.objects.push_back(nullptr);
    return kResultUnrecognisedObject;
  }
  if (parents.empty() != (method == Method::kFree) || (method == Method::kFree && classIndex != ObjClass::kPoint)) {
    r.objects.push_back(nullptr);
    return kResultUnrecognisedObject;
  }
  // A stored position must be a number.
  if ((method == Method::kFree || method == Method::kPointOnPath) &&
      !(std::isfinite(body.x) && std::isfinite(body.y))) {
    r.objects.push_back(nullptr);
    return kResultUnrecognisedObject;
  }
  std::vector<GObj*> ordered = OrderParents(parents, kConstructions[record.construction].order);
  // An arc on a circle whose first parent is a point is an arc about that centre.
  if (method == Method::kArcOnCircle && !ordered.empty() && ordered[0]->classIndex == ObjClass::kPoint)
    method = Method::kArcByCentre;
  ResultCode result = kResultOk;
  GObj* object = MakeObject(record, body, classIndex, method, ordered, r.encoding, r.bigEndian, &result);
  if (IsFailure(result)) return result;
  r.objects.push_back(object);
  return result;
}

}  // namespace

ResultCode OpenOlderFormatDocument(StreamHandle stream, Sketch* sketch, SketchDocument* document,
                                   DelayedProgress* progress) {
  OlderReader r{stream, false, 0, 0, {}};
  GetStreamSize(stream, &r.size);
  if (ResultCode code = SeekStream(stream, 0, kSeekAbsolute)) return code;
  uint32_t count = 0, version = 0;
  ResultCode result = ReadHeader(r, sketch, document, &count, &version);
  if (result != kResultOk) return result;
  // The 8-bit texts: the encoding the preferences name for older documents, else the platform's.
  const PreferencesRecord& preferences = LivePreferences();
  r.encoding = preferences.useOlderDocumentEncoding ? EncodingIndex(preferences.olderDocumentEncoding)
               : r.bigEndian                        ? kEncodingMacRoman
                                                    : kEncodingWindowsLatin;
  if (r.encoding < 0 || r.encoding >= kEncodingCount) r.encoding = DefaultEncodingIndex();
  // Every object takes at least its record: a count beyond what the data holds reserves no more.
  const uint32_t recordSize = r.bigEndian ? kUntaggedObjectRecordSize : kOlderObjectRecordSize;
  r.objects.reserve(std::min(count, Remaining(r) / recordSize));
  CurrentSketchScope current(sketch);
  for (uint32_t i = 0; i < count; ++i) {
    if (progress) {
      uint32_t position = 0;
      TellStream(stream, &position);
      UpdateDelayedProgress(progress, static_cast<int32_t>(position / 16));
    }
    bool ended = false;
    if (!AccumulateResult(result, ReadOneObject(r, version, &ended)) || ended) break;
  }
  if (IsFailure(result) || r.bigEndian) return result;
  // The tail of a tagged file: extension records {u16 tag, u32 length, body} up to tag 0. The font table
  // (2001) ends it; this reader keeps the texts' own faces.
  constexpr uint16_t kFontTableTag = 2001;
  for (;;) {
    uint16_t tag = 0;
    uint32_t length = 0;
    if (Remaining(r) == 0 || ReadU16(r, &tag) != kResultOk || tag == 0) break;
    if (ReadU32(r, &length) != kResultOk || Skip(r, length) != kResultOk || tag == kFontTableTag) break;
  }
  return result;
}
