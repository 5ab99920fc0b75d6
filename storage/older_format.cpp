#include "storage/older_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression.h"
#include "calc/expression_tokens.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "calc/tables.h"
#include "foundation/delayed_progress.h"
#include "foundation/list_heap.h"
#include "foundation/record_format.h"
#include "foundation/text_encodings.h"
#include "foundation/text_style.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/transformations.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/graph_building.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "kinds/loci/loci.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "motion/action_buttons.h"
#include "motion/animate_targets.h"
#include "motion/running_buttons.h"
#include "render/colour_utils.h"
#include "storage/document_file.h"
#include "storage/font_name_record.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"
#include "text/mfs/paragraphs.h"
#include "text/objects/text_objects.h"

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
// A text's rectangle wider than this gives its wrap width.
constexpr int32_t kLeastWrapWidth = 10;
// The tail record of the font table and the size of one of its entries {u16 old face number, 32-byte name}.
constexpr uint16_t kFontTableTag = 2001;
constexpr uint32_t kFontEntrySize = 34;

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
  uint16_t labelStyle;               // bit 0 bold, bit 1 italic, bit 2 underline
  uint16_t labelSize;                // points in a tagged file, pixels in an untagged one
  uint16_t face;                     // the old face number (tagged files)
  int16_t left, top, right, bottom;  // a text's rectangle
  uint8_t labelOffsetFlag;           // the body's label offset applies
  uint8_t noPrefix;                  // a value's prefix text is not used
  uint8_t labelLength;
  char label[kOldLabelLimit];  // in the file's 8-bit encoding, without terminator
};

// What one class body gave.
struct ClassBody {
  float x = 0, y = 0;    // a point body's stored position
  uint8_t selector = 2;  // a straight body's exact construction of old construction 2
  uint16_t valueKind = 0;
  bool hasLabelOffset = false;  // the body stores a label offset
  int16_t labelDx = 0, labelDy = 0;
  std::string text;              // a caption's text, in the read's 8-bit encoding
  uint8_t noPrefix = 0;          // a value's no-prefix flag
  std::string prefix;            // a value's prefix text
  bool thirdText = false;        // a value's third text is not empty
  std::vector<uint16_t> tokens;  // a calculation's stored tokens
  std::vector<uint8_t> table;    // a table's length word and blocks, as stored
  double labelAt = 0;            // a straight object's or axis's label position along it
  bool hasLabelAngle = false;    // a circle's body places its label at labelAt, an angle in 0..2pi
  uint16_t samples = 0;          // a locus's sample count
  uint8_t moreSamples = 0;       // a locus's flag that asks for more samples
  uint8_t buttonKind = 0;        // an action button's old kind
  uint8_t moveSpeed = 0;         // a move button's speed code
  struct AnimateTarget {
    uint32_t point, path;  // object numbers
    uint8_t speed, direction;
  };
  std::vector<AnimateTarget> animate;  // an animate button's targets
};

// A text-like object made and the rectangle it was stored with.
struct StoredText {
  GObj* object;
  int16_t left, top, right, bottom;
};

struct OlderReader {
  StreamHandle stream;
  bool bigEndian;
  EncodingIndex encoding;       // of the labels
  uint32_t size;                // the stream's size: nothing longer than what is left is ever allocated
  std::vector<GObj*> objects;   // object number - 1 -> object, null when dropped
  std::vector<uint16_t> faces;  // object number - 1 -> its old face number
  std::vector<StoredText> texts;
  uint8_t gridShape;  // header byte: non-zero asks for a polar grid
  GObj* system;       // the coordinate system read last, and its axes
  GObj* firstAxis;
  GObj* secondAxis;
  GObj* zero;  // the hidden parameter of value 0 the lines at a coordinate value share
};

uint16_t Get16(const uint8_t* p, bool big) { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p, bool big) {
  return big ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
             : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
double GetDouble(const uint8_t* p, bool big) {
  const uint64_t high = Get32(big ? p : p + 4, big), low = Get32(big ? p + 4 : p, big);
  const uint64_t bits = high << 32 | low;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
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
    r.gridShape = h[321];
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
    r.gridShape = h[322];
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
  sketch->preferences.colourSlots[kBackgroundColourSlot] = 0xFFFFFF;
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
    out->face = Get16(b + 24, false);
    out->labelSize = Get16(b + 26, false);
    out->left = int16_t(Get16(b + 8, false));
    out->top = int16_t(Get16(b + 10, false));
    out->right = int16_t(Get16(b + 12, false));
    out->bottom = int16_t(Get16(b + 14, false));
    out->labelOffsetFlag = b[31];
    out->noPrefix = b[115];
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
    // The rectangle as top, left, bottom, right.
    out->top = int16_t(Get16(b, true));
    out->left = int16_t(Get16(b + 2, true));
    out->bottom = int16_t(Get16(b + 4, true));
    out->right = int16_t(Get16(b + 6, true));
    out->labelOffsetFlag = b[46];
    out->noPrefix = b[134];
    // A length byte, then the text.
    out->labelLength = static_cast<uint8_t>(std::min<uint32_t>(b[58], kOldLabelLimit));
    std::memcpy(out->label, b + 59, out->labelLength);
  }
  return kResultOk;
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
      if (textLength > Remaining(r)) return kResultDocumentDamaged;
      body->text.resize(textLength);
      if (ResultCode code = ReadExact(r, textLength, reinterpret_cast<uint8_t*>(body->text.data()))) return code;
      return Skip(r, skipAfter);
    }
    case ObjClass::kPoint:
      if (ResultCode code = ReadExact(r, 12, block)) return code;
      body->x = GetFloat(block, big);
      body->y = GetFloat(block + 4, big);
      body->hasLabelOffset = true;
      body->labelDx = int16_t(Get16(block + 8, big));
      body->labelDy = int16_t(Get16(block + 10, big));
      return kResultOk;
    case ObjClass::kStraight:
    case ObjClass::kAxis:
      if (ResultCode code = ReadExact(r, 30, block)) return code;
      body->selector = block[29];
      body->labelAt = GetDouble(block + 16, big);
      body->hasLabelOffset = true;
      body->labelDx = int16_t(Get16(block + 24, big));
      body->labelDy = int16_t(Get16(block + 26, big));
      return kResultOk;
    case ObjClass::kCircle: {
      if (ResultCode code = ReadExact(r, 20, block)) return code;
      const float x = GetFloat(block + 12, big), y = GetFloat(block + 16, big);
      // The label's direction from the circle: its place along the circle is the angle of (x, -y), and its
      // offset sixteen pixels across and ten down per unit.
      if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1000 && std::fabs(y) < 1000) {
        double angle = std::atan2(-double{y}, double{x});
        if (angle < 0) angle += 2 * std::numbers::pi;
        if (angle >= 2 * std::numbers::pi) angle = 0;
        body->hasLabelAngle = true;
        body->labelAt = angle;
        body->hasLabelOffset = true;
        body->labelDx = static_cast<int16_t>(16 * x);
        body->labelDy = static_cast<int16_t>(10 * y);
      }
      return kResultOk;
    }
    case ObjClass::kPolygon:
    case ObjClass::kCircleInterior: {
      if (ResultCode code = ReadExact(r, version == kFirstVersion ? 2 : 10, block)) return code;
      return Skip(r, 8ull * Get16(block, big));
    }
    case ObjClass::kPlot:
      if (ResultCode code = ReadExact(r, 6, block)) return code;
      body->samples = Get16(block + 2, big);
      body->moreSamples = block[5];
      return kResultOk;
    case ObjClass::kCoordinateSystem:
      return ReadExact(r, 16, block);
    case ObjClass::kArc:
    case ObjClass::kArcInterior:
      if (ResultCode code = ReadExact(r, 36 + (big ? 16 : 0), block)) return code;
      return Skip(r, 4 + (big ? 2 : 1));
    case ObjClass::kButton: {
      // The length, then {kind, byte, target count (its second byte a move button's speed), ...}; an animate
      // button's targets follow, 16 bytes each, inside the length.
      uint32_t length = 0;
      if (ResultCode code = ReadU32(r, &length)) return code;
      constexpr uint32_t kButtonBlock = 10, kTargetSize = 16, kOldAnimateKind = 3;
      if (length < kButtonBlock) return kResultDocumentDamaged;
      if (ResultCode code = ReadExact(r, kButtonBlock, block)) return code;
      body->buttonKind = block[0];
      body->moveSpeed = block[3];
      uint64_t used = kButtonBlock;
      if (body->buttonKind == kOldAnimateKind) {
        const uint32_t count = Get16(block + 2, big);
        used += uint64_t{kTargetSize} * count;
        // The targets' records share one list: a button with more than that list holds is no button this
        // program can make, and is damaged rather than a want of memory.
        if (used > length || count > kListMaxRequest / kAnimateTargetWords) return kResultDocumentDamaged;
        for (uint32_t i = 0; i < count; ++i) {
          if (ResultCode code = ReadExact(r, kTargetSize, block)) return code;
          body->animate.push_back({Get32(block, big), Get32(block + 4, big), block[14], block[15]});
        }
      }
      return Skip(r, length - used);
    }
    case ObjClass::kTable: {
      uint32_t length = 0;
      if (ResultCode code = ReadU32(r, &length)) return code;
      if (length > kTableBlockLimit || length < 17) return Skip(r, length);
      std::vector<uint8_t> first(length);
      if (ResultCode code = ReadExact(r, length, first.data())) return code;
      // The length word as stored, then the block; a table of the tagged layout keeps its values in a second
      // block, read when it fits what is left of the file.
      body->table = {uint8_t(length >> (big ? 24 : 0)), uint8_t(length >> (big ? 16 : 8)),
                     uint8_t(length >> (big ? 8 : 16)), uint8_t(length >> (big ? 0 : 24))};
      body->table.insert(body->table.end(), first.begin(), first.end());
      if (big) return kResultOk;
      const uint32_t second = Get32(first.data() + 13, false);
      if (second > kTableBlockLimit || second > Remaining(r)) return Skip(r, second);
      const size_t at = body->table.size();
      body->table.resize(at + second);
      return ReadExact(r, second, body->table.data() + at);
    }
    case ObjClass::kMeasurement:
    case ObjClass::kCalculation: {
      if (ResultCode code = ReadExact(r, 7, block)) return code;
      body->valueKind = block[4];
      body->noPrefix = block[6];
      // Three texts: a length byte and the text each; untagged files keep fixed fields (256, 252, 252 bytes).
      std::string texts[3];
      for (int i = 0; i < 3; ++i) {
        uint8_t length = 0;
        if (ResultCode code = ReadExact(r, 1, &length)) return code;
        const uint32_t field = big ? (i == 0 ? 255u : 251u) : length;
        uint8_t bytes[255];
        if (ResultCode code = ReadExact(r, field, bytes)) return code;
        texts[i].assign(reinterpret_cast<const char*>(bytes), std::min<uint32_t>(length, field));
      }
      body->prefix = texts[1];
      body->thirdText = !texts[2].empty();
      if (body->valueKind != kMeasurementCalculationKind) return kResultOk;
      if (ResultCode code = Skip(r, big ? 6 : 5)) return code;
      uint16_t tokens = 0;
      if (ResultCode code = ReadU16(r, &tokens)) return code;
      if (tokens >= kTokenCountLimit) return kResultDocumentDamaged;
      body->tokens.resize(tokens);
      for (uint16_t& token : body->tokens)
        if (ResultCode code = ReadU16(r, &token)) return code;
      return kResultOk;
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
  // The methods that need nothing beyond their parents, a stored position and the stored numbers of a
  // transformation or plotted point, and plain tables, whose values come from their own blocks.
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
      Method::kTranslateByStoredOffsets,
      Method::kTranslateByStoredXAndDistanceY,
      Method::kTranslateByDistanceXAndStoredY,
      Method::kTranslateByDistances,
      Method::kTranslateByStoredPolar,
      Method::kTranslateByStoredDistanceAtPointAngle,
      Method::kTranslateByStoredDistanceAtAngle,
      Method::kTranslateByDistanceAtStoredAngle,
      Method::kTranslateByDistanceAtPointAngle,
      Method::kTranslateByDistanceAtAngle,
      Method::kRotateByStoredAngle,
      Method::kRotateByPointAngle,
      Method::kRotateByAngle,
      Method::kDilateByStoredRatio,
      Method::kDilateByValue,
      Method::kDilateBySegmentRatio,
      Method::kDilateByPointRatio,
      Method::kReflect,
      Method::kArcOnCircle,
      Method::kArcThroughPoints,
      Method::kArcSector,
      Method::kArcSegment,
      Method::kTable,
      Method::kPlottedPoint,
      Method::kPlottedPolarPoint,
      Method::kUnitPointHorizontal,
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

// A value's prefix text without its trailing blanks and "=" signs.
std::string ValuePrefix(const std::string& text) {
  uint32_t count = static_cast<uint32_t>(text.size());
  int32_t position = static_cast<int32_t>(count);
  FindValueTextStart(text.data(), &count, &position);
  return text.substr(0, count);
}

// Stored token codes of the calculator's operators, functions and constants and the edit tokens they become.
struct TokenPair {
  int16_t stored;
  uint16_t edit;
};
constexpr TokenPair kTokenPairs[] = {
    {-1, EditToken::kAdd},
    {-2, EditToken::kMinus},
    {-3, EditToken::kMultiply},
    {-4, EditToken::kDivide},
    {-5, EditToken::kNegate},
    {-6, EditToken::kPower},
    {-7, EditToken::kClose},
    {-8, EditToken::kPi},
    {-9, EditToken::kOpen},
    {-10, EditToken::kClose},
    {-27, EditToken::kE},
    {-200, 8192},
    {-201, 8193},
    {-202, 8198},
    {-203, 8199},
    {-204, 8200},
    {-205, 8203},
    {-206, 8204},
    {-207, 8194},
    {-208, 8195},
    {-209, 8196},
    {-210, 8197},
    {-211, 8201},
    {-212, 8202},
};
constexpr int16_t kInlinePlain = -24;
constexpr int16_t kInlineAngle = -25;
constexpr int16_t kInlineDistance = -26;
constexpr int16_t kStoredUnit = -28;
constexpr int16_t kFirstReference = -100;
constexpr int16_t kLastReference = -199;
constexpr double kDegreesPerRadian = 57.295779513082195;

// Appends the digits of a whole number, without leading zeros.
void AppendDigits(uint32_t number, std::vector<uint16_t>* out) {
  char text[12];
  const auto printed = std::to_chars(text, text + sizeof text, number);
  for (const char* c = text; c < printed.ptr; ++c)
    out->push_back(static_cast<uint16_t>(EditToken::kDigit0 + (*c - '0')));
}

// Appends a number as it prints with seven significant digits (with a point whatever the locale), then the
// unit token (0 none). An exponent is written as a product with a power of ten in parentheses. False for
// a value that is no number.
bool AppendInlineNumber(double value, uint16_t unitToken, std::vector<uint16_t>* out) {
  if (!std::isfinite(value)) return false;
  char text[40];
  const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7);
  if (printed.ec != std::errc()) return false;
  const std::string_view number(text, static_cast<size_t>(printed.ptr - text));
  const size_t exponent = number.find('e');
  if (exponent != std::string_view::npos) out->push_back(EditToken::kOpen);
  for (char c : number.substr(0, exponent)) {
    if (c == '-')
      out->push_back(EditToken::kNegate);
    else if (c == '.')
      out->push_back(EditToken::kDecimalPoint);
    else
      out->push_back(static_cast<uint16_t>(EditToken::kDigit0 + (c - '0')));
  }
  if (unitToken) out->push_back(unitToken);
  if (exponent == std::string_view::npos) return true;
  out->insert(out->end(), {EditToken::kMultiply, EditToken::kDigit0 + 1, EditToken::kDigit0, EditToken::kPower});
  std::string_view power = number.substr(exponent + 1);
  if (!power.empty() && (power[0] == '-' || power[0] == '+')) {
    if (power[0] == '-') out->push_back(EditToken::kNegate);
    power.remove_prefix(1);
  }
  uint32_t digits = 0;
  for (char c : power) digits = digits * 10 + static_cast<uint32_t>(c - '0');
  AppendDigits(digits, out);
  out->push_back(EditToken::kClose);
  return true;
}

}  // namespace

ResultCode ConvertOlderCalculationTokens(const std::vector<uint16_t>& stored, const OlderTokenUnits& units,
                                         const std::vector<int32_t>& index, std::vector<uint16_t>* out) {
  out->clear();
  for (size_t at = 0; at < stored.size(); ++at) {
    const auto code = static_cast<int16_t>(stored[at]);
    if (code >= 0) {
      AppendDigits(static_cast<uint32_t>(code), out);
    } else if (code <= kFirstReference && code >= kLastReference) {
      const auto k = static_cast<size_t>(kFirstReference - code);
      if (k >= index.size() || index[k] < 0) return kResultUnrecognisedObject;
      out->push_back(static_cast<uint16_t>(EditToken::kValue | index[k]));
    } else if (code == kInlinePlain || code == kInlineAngle || code == kInlineDistance) {
      if (stored.size() - at < 3) return kResultDocumentDamaged;
      const uint32_t bits = units.bigEndian ? uint32_t{stored[at + 1]} << 16 | stored[at + 2]
                                            : uint32_t{stored[at + 2]} << 16 | stored[at + 1];
      at += 2;
      float single;
      std::memcpy(&single, &bits, sizeof single);
      double value = single;
      uint16_t unit = 0;
      if (code == kInlineDistance) {
        // Pixels of the file's resolution into the sketch's distance unit.
        const double perInch = units.bigEndian ? 72.0 : 96.0;
        if (units.distanceUnit == 2) value /= perInch;
        if (units.distanceUnit == 1) value *= 2.54 / perInch;
        unit = static_cast<uint16_t>(EditToken::kDistanceUnit + units.distanceUnit);
      } else if (code == kInlineAngle) {
        if (units.angleUnit != 0) value *= kDegreesPerRadian;
        unit = static_cast<uint16_t>(EditToken::kAngleUnit + units.angleUnit);
      }
      if (!AppendInlineNumber(value, unit, out)) return kResultUnrecognisedObject;
    } else if (code == kStoredUnit) {
      if (stored.size() - at < 3) return kResultDocumentDamaged;
      const auto constant = static_cast<int16_t>(stored[at + 1]);
      const uint16_t unitCode = stored[at + 2];
      at += 2;
      if (constant != -8 && constant != -11) return kResultUnrecognisedObject;
      out->push_back(constant == -8 ? EditToken::kPi : EditToken::kE);
      if (unitCode <= 2)
        out->push_back(
            static_cast<uint16_t>(EditToken::kDistanceUnit + DistanceUnitOf(static_cast<uint8_t>(unitCode))));
      else if (unitCode >= 128 && unitCode <= 130)
        out->push_back(
            static_cast<uint16_t>(EditToken::kAngleUnit + AngleUnitOf(static_cast<uint8_t>(unitCode - 128))));
      else
        return kResultUnrecognisedObject;
    } else {
      const TokenPair* pair = std::find_if(std::begin(kTokenPairs), std::end(kTokenPairs),
                                           [&](const TokenPair& p) { return p.stored == code; });
      if (pair == std::end(kTokenPairs)) return kResultUnrecognisedObject;
      out->push_back(pair->edit);
    }
  }
  return out->empty() ? kResultUnrecognisedObject : kResultOk;
}

namespace {

// Makes an object the reader needs beside the stored ones, hidden by construction (defined below).
GObj* MakeHiddenHelper(OlderReader& r, uint32_t classIndex, ConstraintIndex method, const std::vector<GObj*>& parents,
                       const std::vector<uint32_t>& data, std::vector<uint16_t>* tokens, ResultCode* result);

constexpr int16_t kAbscissaToken = -301;
constexpr int16_t kOrdinateToken = -302;
// References name at most this many stored parents.
constexpr size_t kReferenceLimit = 100;

// The abscissa or ordinate of the point in the coordinate system: one the point already has, else a new hidden
// one. Null with *result set when none can be made.
GObj* CoordinateOf(OlderReader& r, GObj* point, ConstraintIndex method, ResultCode* result) {
  uint32_t count = 0;
  const uint32_t* children = ListElements(point->children, &count);
  for (uint32_t i = 0; children && i < count; ++i) {
    GObj* child = GObjOfHandle(children[i]);
    if (child && child->constraintIndex == method && ParentObjectAt(child, 0) == point &&
        ParentObjectAt(child, 1) == r.system)
      return child;
  }
  return MakeHiddenHelper(r, ObjClass::kMeasurement, method, {point, r.system}, {}, nullptr, result);
}

// Converts a calculation's stored tokens into edit tokens. parentSlots are its stored parents (null for "no
// object"); *parents becomes those the references index, without the empty slots. A coordinate of a parent's
// point (its first parent, the parent having that point and the coordinate system) becomes a reference to
// that point's abscissa or ordinate, added as a parent once; a parent named only for such coordinates is
// left out. 39 when an operand lies past the tokens or a coordinate has no coordinate system, 12 for a token
// this reader cannot convert, a missing parent, a number that is none or an expression the calculator cannot
// read.
ResultCode ConvertOlderTokens(const std::vector<uint16_t>& storedTokens, const std::vector<GObj*>& storedSlots,
                              OlderReader& r, std::vector<uint16_t>* out, std::vector<GObj*>* parents) {
  std::vector<uint16_t> stored = storedTokens;
  std::vector<GObj*> parentSlots = storedSlots;
  std::vector<bool> throughCoordinate(parentSlots.size(), false);
  bool added = false;
  for (size_t at = 0; at < stored.size(); ++at) {
    const auto code = static_cast<int16_t>(stored[at]);
    // The operands of inline numbers and units are no tokens of their own.
    if (code == kInlinePlain || code == kInlineAngle || code == kInlineDistance || code == kStoredUnit) {
      at += 2;
      continue;
    }
    if (code != kAbscissaToken && code != kOrdinateToken) continue;
    if (at + 1 >= stored.size()) return kResultDocumentDamaged;
    const auto reference = static_cast<int16_t>(stored[at + 1]);
    if (reference > kFirstReference || reference < kLastReference) return kResultUnrecognisedObject;
    const auto k = static_cast<size_t>(kFirstReference - reference);
    if (k >= parentSlots.size() || !parentSlots[k]) return kResultUnrecognisedObject;
    uint32_t count = 0;
    ListCount(parentSlots[k]->parents, &count);
    GObj* point = count == 2 ? ParentObjectAt(parentSlots[k], 0) : nullptr;
    if (!point || !r.system) return kResultDocumentDamaged;
    ResultCode made = kResultOk;
    GObj* coordinate =
        CoordinateOf(r, point, code == kAbscissaToken ? Method::kMeasureAbscissa : Method::kMeasureOrdinate, &made);
    if (!coordinate) return made;
    if (parentSlots.size() >= kReferenceLimit) return kResultUnrecognisedObject;
    stored[at] = static_cast<uint16_t>(kFirstReference - static_cast<int16_t>(parentSlots.size()));
    stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    parentSlots.push_back(coordinate);
    if (k < throughCoordinate.size()) throughCoordinate[k] = true;
    added = true;
  }
  // A stored parent named only for its point's coordinates is no parent of the calculation: a calculation
  // reads no coordinate pair.
  for (size_t at = 0; added && at < stored.size(); ++at) {
    const auto code = static_cast<int16_t>(stored[at]);
    if (code == kInlinePlain || code == kInlineAngle || code == kInlineDistance || code == kStoredUnit) at += 2;
    const auto k = static_cast<size_t>(kFirstReference - code);
    if (code <= kFirstReference && code >= kLastReference && k < throughCoordinate.size()) throughCoordinate[k] = false;
  }
  for (size_t k = 0; k < throughCoordinate.size(); ++k)
    if (throughCoordinate[k]) parentSlots[k] = nullptr;
  const DocumentPreferences& preferences = CurrentSketch()->preferences;
  parents->clear();
  std::vector<int32_t> index(parentSlots.size(), -1);
  for (size_t i = 0; i < parentSlots.size(); ++i) {
    if (!parentSlots[i]) continue;
    // With parents added, a parent named twice is one parent.
    const auto first = std::find(parents->begin(), parents->end(), parentSlots[i]);
    if (added && first != parents->end()) {
      index[i] = static_cast<int32_t>(first - parents->begin());
      continue;
    }
    index[i] = static_cast<int32_t>(parents->size());
    parents->push_back(parentSlots[i]);
  }
  const OlderTokenUnits units{r.bigEndian, preferences.angleUnit, preferences.distanceUnit};
  if (ResultCode code = ConvertOlderCalculationTokens(stored, units, index, out)) return code;
  // Only an expression the calculator can read is made.
  ListOffset list = 0;
  bool listed = true;
  for (GObj* parent : *parents) listed = listed && ListHeapAppend(&list, parent->handle);
  EditTokenList edit{ExpressionKind::kCalculation, static_cast<int32_t>(out->size()), out->data()};
  int32_t error = 0;
  const bool converted =
      listed && EditTokensToExpression(&edit, list, nullptr, nullptr, nullptr, &error) == ConversionResult::kConverted;
  ListHeapFree(&list);
  if (!listed) return kResultOutOfMemory;
  return converted ? kResultOk : kResultUnrecognisedObject;
}

// The stored values of a transformation by stored numbers, as its data list holds them in memory: a
// direction (the stored angle x in radians, or for the polar translation the direction of the vector (x, y),
// whose length then takes the place of x), a ratio x, and distances x and y in pixels of the file's
// resolution. False when the values are no numbers.
bool StoredTransformData(ConstraintIndex method, const ObjectRecord& record, bool bigEndian,
                         std::vector<uint32_t>* words) {
  const uint16_t row = ConstraintAt(method).TransformKind;
  if (row >= kTransformRowCount) return true;
  const uint32_t inputs = TransformDescriptorTable[row].inputs;
  double first = record.x;
  const double second = record.y;
  if (!std::isfinite(first) || !std::isfinite(second)) return false;
  auto append = [&](double value) {
    uint32_t pair[2];
    DoubleToWords(value, pair);
    words->insert(words->end(), pair, pair + 2);
  };
  if (inputs & kInputStoredAngle) {
    double sine = -std::sin(first), cosine = std::cos(first);
    if (method == Method::kTranslateByStoredPolar) {
      const double length = std::hypot(first, second);
      if (!(length > 0)) return false;
      sine = -second / length;
      cosine = first / length;
      first = length;
    }
    const int unit = CurrentSketch()->preferences.angleUnit;
    double angle = -std::atan2(sine, cosine);
    if (unit != 0) angle = angle * 180.0 / std::numbers::pi;
    append(sine);
    append(cosine);
    append(angle);
    words->push_back(static_cast<uint32_t>(unit));
    words->push_back(0);
  }
  if (inputs & kInputStoredRatio) append(first);
  const double filePixelsPerInch = bigEndian ? 72.0 : 96.0;
  const int unit = CurrentSketch()->preferences.distanceUnit;
  for (uint32_t bit : {uint32_t{kInputStoredX}, uint32_t{kInputStoredY}}) {
    if (!(inputs & bit)) continue;
    const double pixels = (bit == kInputStoredX ? first : second) * DistanceUnitPixelLength(2) / filePixelsPerInch;
    append(pixels);
    append(unit == 0 ? pixels : pixels / DistanceUnitPixelLength(unit));
    words->push_back(static_cast<uint32_t>(unit));
    words->push_back(0);
  }
  return true;
}

// The text style words of a text or label from the record: the size in pixels and the emphasis.
TextStyle RecordTextStyle(const ObjectRecord& record, bool bigEndian) {
  TextStyle style{};
  style.word[kStyleSize] = static_cast<int16_t>(LabelPixelSize(record, bigEndian));
  if (record.labelStyle & 1) style.word[kStyleWeight] = 2;
  if (record.labelStyle & 2) style.word[kStyleSlant] = 2;
  if (record.labelStyle & 4) style.word[kStyleUnderline] = 2;
  return style;
}

// 8-bit text of the file as UTF-16.
std::u16string WideText(const std::string& text, EncodingIndex encoding) {
  if (text.empty()) return {};
  std::u16string wide(text.size() * 2 + 2, u'\0');
  char16_t* into = wide.data();
  int32_t inexact = 0;
  const int count = EncodingToWide(encoding, static_cast<int>(wide.size() - 1), text.data(),
                                   static_cast<int>(text.size()), &into, &inexact);
  wide.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return wide;
}

// The creation record of a text-like object, handed to the object's class when it is made.
struct TextCreation {
  TextContent caption{};
  ValueFormat value{};
  CalculationSpec calculation{};
  ~TextCreation() {
    // Whatever the class did not take is freed here.
    SetTextObjectContent(nullptr, &caption);
    SetTextObjectContent(nullptr, &value.content);
    SetTextObjectContent(nullptr, &calculation.format.content);
    std::free(calculation.tokens);
  }
};

// Fills the creation record of a caption, measurement or calculation; 12 when the text or value cannot be
// made (100 when memory is short). *context is what the class takes.
ResultCode PrepareTextCreation(const ObjectRecord& record, const ClassBody& body, uint32_t classIndex,
                               ConstraintIndex method, EncodingIndex encoding, bool bigEndian,
                               std::vector<uint16_t>* tokens, TextCreation* made, void** context) {
  TextContent* content = nullptr;
  if (classIndex == ObjClass::kCaption) {
    content = &made->caption;
    content->tree = ReadOldFormatText(body.text.data(), static_cast<uint32_t>(body.text.size()), encoding);
    if (!content->tree) return kResultOutOfMemory;
    // A rectangle wider than ten pixels gives the text's wrap width.
    const int32_t width = int32_t{record.right} - record.left;
    if (width > kLeastWrapWidth && !SetParagraphWrap(&content->tree, 0, width)) return kResultOutOfMemory;
    *context = content;
  } else if (classIndex == ObjClass::kMeasurement) {
    if (!InitValueFormat(ConstraintAt(method).ValueKind, &made->value)) return kResultOutOfMemory;
    content = &made->value.content;
    *context = &made->value;
  } else {
    if (!InitExpressionRecord(ExpressionKind::kCalculation, &made->calculation)) return kResultOutOfMemory;
    std::free(made->calculation.tokens);
    made->calculation.tokens =
        static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * std::max<size_t>(tokens->size(), 1)));
    if (!made->calculation.tokens) return kResultOutOfMemory;
    std::copy(tokens->begin(), tokens->end(), made->calculation.tokens);
    made->calculation.count = static_cast<int32_t>(tokens->size());
    content = &made->calculation.format.content;
    *context = &made->calculation;
  }
  if (classIndex != ObjClass::kCaption) {
    ValueFormat& format = classIndex == ObjClass::kMeasurement ? made->value : made->calculation.format;
    const bool prefixed = !body.noPrefix && !record.noPrefix && !body.prefix.empty();
    format.displayForm = prefixed ? kDisplayLabel : kDisplayValueOnly;
  }
  content->format = RecordTextStyle(record, bigEndian);
  content->x = record.left;
  content->y = record.top;
  return kResultOk;
}

GObj* MakeObject(const ObjectRecord& record, const ClassBody& body, uint32_t classIndex, ConstraintIndex method,
                 const std::vector<GObj*>& parents, const std::vector<uint32_t>& data, OlderReader& r,
                 std::vector<uint16_t>* tokens, ResultCode* result) {
  std::vector<GenusIndex> genera;
  for (GObj* parent : parents) genera.push_back(parent->genus);
  // Every parent the construction reads must be there: a stored "no object" can leave one out. A locus's
  // parents are its chain, made to suit it.
  if (method != Method::kFree && method != Method::kLocusAlongPath && !CheckReadParents(genera, method)) {
    *result = kResultUnrecognisedObject;
    return nullptr;
  }
  GObjBlueprint blueprint{};
  blueprint.constraintIndex = method;
  blueprint.traced = record.trace & 1;
  blueprint.hiddenState = record.hidden ? kHiddenByUser : kShown;
  blueprint.classIndex = classIndex;
  blueprint.genus = classIndex == ObjClass::kCaption       ? Genus::kCaption
                    : classIndex == ObjClass::kCalculation ? Genus::kMeasurement
                                                           : Genus::kPoint;
  blueprint.layerOrderKey = kLayerOrderUnassigned;
  blueprint.fillOpacity = 1.0f;
  const int32_t style = record.lineStyle < 3 ? record.lineStyle : 0;
  blueprint.lineWeight = kLineStyles[style][0];
  blueprint.lineStyle = kLineStyles[style][1];
  blueprint.pointStyle = 1;
  uint32_t colourIndex = record.colour;
  if (colourIndex == 0 && record.kind == kOldPointKind && !(record.trace & 1)) colourIndex = kWhitePaletteIndex;
  blueprint.colour = colourIndex < std::size(kPalette) ? kPalette[colourIndex] : 0;

  const bool textLike =
      classIndex == ObjClass::kCaption || classIndex == ObjClass::kMeasurement || classIndex == ObjClass::kCalculation;
  TextCreation made;
  void* context = nullptr;
  if (textLike) {
    // A program without the class's own code cannot hold the text.
    const GObjClass& cls = GObjClassOf(classIndex);
    if (!cls.InitData || cls.ObjectSize < (classIndex == ObjClass::kCalculation   ? kCalculationObjectSize
                                           : classIndex == ObjClass::kMeasurement ? kMeasurementObjectSize
                                                                                  : kTextObjectSize)) {
      *result = kResultUnrecognisedObject;
      return nullptr;
    }
    *result = PrepareTextCreation(record, body, classIndex, method, r.encoding, r.bigEndian, tokens, &made, &context);
    if (*result != kResultOk) return nullptr;
  }
  // Nor can a program without the table class's own code hold a table.
  if (classIndex == ObjClass::kTable &&
      (!GObjClassOf(classIndex).InitData || GObjClassOf(classIndex).ObjectSize < kTableObjectSize)) {
    *result = kResultUnrecognisedObject;
    return nullptr;
  }
  // A table's values, when its blocks can be understood and its columns are its parents'; otherwise the table
  // starts with one row of current values.
  StoredTable table{};
  if (classIndex == ObjClass::kTable && !body.table.empty()) {
    uint32_t used = 0;
    if (ReadOlderFormatTable(body.table.data(), static_cast<uint32_t>(body.table.size()), r.bigEndian, &table, &used) ==
            kResultOk &&
        table.columns == static_cast<int32_t>(parents.size()) + 1) {
      table.left = record.left;
      table.top = record.top;
      context = &table;
    } else {
      FreeStoredTable(&table);
    }
  }
  ListOffset list = 0, dataList = 0;
  bool listed = true;
  for (GObj* parent : parents) listed = listed && ListHeapAppend(&list, parent->handle);
  for (uint32_t word : data) listed = listed && ListHeapAppend(&dataList, word);
  if (!listed) {
    ListHeapFree(&list);
    ListHeapFree(&dataList);
    FreeStoredTable(&table);
    *result = kResultOutOfMemory;
    return nullptr;
  }
  uint16_t status = 0;
  GObj* object = CreateGObjFromSpec(blueprint, context, list, dataList, nullptr, 1, 0, &status, 0);
  // The class took the record's text and tokens, or released them when it failed.
  made.caption.tree = made.value.content.tree = made.calculation.format.content.tree = nullptr;
  made.calculation.tokens = nullptr;
  FreeStoredTable(&table);  // what the table did not take
  if (!object) {
    *result = kResultOutOfMemory;
    return nullptr;
  }
  object->colour = blueprint.colour;
  const TextStyle text = RecordTextStyle(record, r.bigEndian);
  for (int word : {kStyleSize, kStyleWeight, kStyleSlant, kStyleUnderline})
    if (text.word[word]) object->textStyle[word] = static_cast<uint16_t>(text.word[word]);
  if (textLike) object->defined = classIndex == ObjClass::kCaption ? 1 : object->defined;
  // Interiors of older documents take their own fill opacity.
  if (object->classIndex == ObjClass::kPolygon || object->classIndex == ObjClass::kCircleInterior)
    object->fillOpacity = static_cast<float>(LivePreferences().olderInteriorOpacity);
  // A free point stands at its stored position; a point on a path goes to the path's point nearest it.
  if (classIndex == ObjClass::kPoint && (method == Method::kFree || method == Method::kPointOnPath))
    SetPointPosition(object, body.x, body.y, 1, nullptr, 0);
  RecomputeGObj(object, nullptr, 0);
  *result = kResultOk;
  // A value's prefix text becomes its label; an object's stored label becomes its own label.
  const std::u16string label =
      textLike && classIndex != ObjClass::kCaption
          ? WideText(MeasurementPartOf(object)->displayForm == kDisplayLabel ? ValuePrefix(body.prefix) : std::string(),
                     r.encoding)
          : WideText(std::string(record.label, record.labelLength), r.encoding);
  if (!label.empty()) SetGivenLabel(object, label.c_str(), 0);
  if (body.hasLabelAngle) LabelOf(object)->anchor = body.labelAt;
  if (body.hasLabelOffset && record.labelOffsetFlag) {
    object->labelOffsetX = body.labelDx;
    object->labelOffsetY = body.labelDy;
    ClampLabelOffset(object);
  }
  if (classIndex != ObjClass::kCaption && textLike && body.thirdText) *result = kResultRecordLong;
  return object;
}

GObj* MakeHiddenHelper(OlderReader& r, uint32_t classIndex, ConstraintIndex method, const std::vector<GObj*>& parents,
                       const std::vector<uint32_t>& data, std::vector<uint16_t>* tokens, ResultCode* result) {
  ObjectRecord record{};
  record.hidden = 1;
  record.noPrefix = 1;
  ClassBody body;
  body.valueKind = classIndex == ObjClass::kCalculation ? kMeasurementCalculationKind : 0;
  GObj* object = MakeObject(record, body, classIndex, method, parents, data, r, tokens, result);
  if (object) object->hiddenState = kHiddenByConstruction;
  return object;
}

void AppendDouble(double value, std::vector<uint32_t>* words) {
  uint32_t pair[2];
  DoubleToWords(value, pair);
  words->insert(words->end(), pair, pair + 2);
}

// The data words of the constructions that keep stored numbers: transformations, plotted points (the two
// stored numbers) and the unit point at a distance (the distance unit raised by tens to at least 10 pixels).
bool ConstructionData(ConstraintIndex method, const ObjectRecord& record, bool bigEndian,
                      std::vector<uint32_t>* words) {
  if (method == Method::kPlottedPoint || method == Method::kPlottedPolarPoint) {
    if (!std::isfinite(record.x) || !std::isfinite(record.y)) return false;
    AppendDouble(record.x, words);
    AppendDouble(record.y, words);
    return true;
  }
  if (method == Method::kUnitPointHorizontal) {
    double unit = DistanceUnitPixelLength(CurrentSketch()->preferences.distanceUnit);
    if (!(unit > 0) || !std::isfinite(unit)) unit = 1;
    while (unit < 10) unit *= 10;
    AppendDouble(unit, words);
    return true;
  }
  return StoredTransformData(method, record, bigEndian, words);
}

// Whether the chain from the object through each construction's designated parent reaches the target.
bool DesignatedChainReaches(GObj* object, const GObj* target) {
  constexpr uint16_t kNoDesignatedParent = 0xFFFF;
  for (int steps = 0; object && steps < 1000; ++steps) {
    if (object == target) return true;
    const uint16_t slot = ConstraintAt(object->constraintIndex).ToolGivenCode;
    if (slot == kNoDesignatedParent) return false;
    object = ParentObjectAt(object, slot);
  }
  return false;
}

// The creation flags of a coordinate system by its old construction: origin and unit point, unit circle,
// origin and unit distance; 0 for the others.
uint32_t CoordinateSystemFlags(uint8_t construction) {
  switch (construction) {
    case 50:
      return kCoordinateFromOrigin | kCoordinateFromUnitPoint;
    case 51:
      return kCoordinateFromCircle;
    case 55:
    case 56:
      return kCoordinateFromOrigin | kCoordinateFromDistance;
    default:
      return 0;
  }
}

// Makes a coordinate system on its stored parents as the Graph menu makes one from a selection of them, with
// the header's grid shape; its axes become the reader's current ones. 12 when the parents do not suit it.
ResultCode ReadCoordinateSystem(OlderReader& r, const ObjectRecord& record, const std::vector<GObj*>& parents,
                                GObj** made) {
  *made = nullptr;
  const uint32_t flags = CoordinateSystemFlags(record.construction);
  auto isPoint = [](const GObj* o) { return o->classIndex == ObjClass::kPoint; };
  bool suits = false;
  if (flags == kCoordinateFromCircle) {
    suits = !parents.empty() && parents[0]->classIndex == ObjClass::kCircle;
  } else if (flags && parents.size() >= 2 && isPoint(parents[0])) {
    const GenusIndex genera[2] = {parents[0]->genus, parents[1]->genus};
    suits = (flags & kCoordinateFromUnitPoint) ? isPoint(parents[1])
                                               : CheckReadParents(genera, Method::kAxisByUnitDistance) != 0;
  }
  if (!suits) return kResultUnrecognisedObject;
  // The program's selection lists the last object selected first.
  DeselectAll();
  for (auto it = parents.rbegin(); it != parents.rend(); ++it) SelectGObj(*it);
  GObj* system = CreateCoordinateSystem(0, r.gridShape ? kGridPolar : kGridSquare, 0, flags, 0, 0, -1, -1);
  DeselectAll();
  // One object named twice leaves the selection short of what the flags ask for.
  if (!system) return kResultUnrecognisedObject;
  system->hiddenState = record.hidden ? kHiddenByUser : kShown;
  r.system = system;
  r.firstAxis = ParentObjectAt(system, 0);
  r.secondAxis = ParentObjectAt(system, 1);
  *made = system;
  return kResultOk;
}

// An axis record names the current coordinate system's first axis (old construction 52) or second and gives
// it its hidden state and its label's place along it. 12 without a coordinate system.
ResultCode ReadAxis(OlderReader& r, const ObjectRecord& record, const ClassBody& body, GObj** axis) {
  const bool first = record.construction == 52;
  *axis = first ? r.firstAxis : r.secondAxis;
  if (!*axis) return kResultUnrecognisedObject;
  (*axis)->hiddenState = record.hidden ? kHiddenByUser : kShown;
  const double factor = first ? 2 : -2;
  if (std::isfinite(body.labelAt) && std::fabs(body.labelAt) < 1e6)
    LabelOf(*axis)->anchor = (body.labelAt - 0.5) * factor + 0.5;
  const std::u16string label = WideText(std::string(record.label, record.labelLength), r.encoding);
  if (!label.empty()) SetGivenLabel(*axis, label.c_str(), 0);
  return kResultOk;
}

// The stored parents of a line at a coordinate value (a value and the coordinate system) become two hidden
// points of the system: the one plotted at the value (as x for order 7, as y for order 8, the other
// coordinate a hidden parameter of value 0 made once per read) and the one 100 pixels from it across that
// axis, so that the line through them is vertical or horizontal.
ResultCode LineAtCoordinateParents(OlderReader& r, uint8_t order, std::vector<GObj*>* parents) {
  if (parents->size() < 2) return kResultUnrecognisedObject;
  ResultCode result = kResultOk;
  if (!r.zero) {
    std::vector<uint16_t> zero = {EditToken::kDigit0};
    r.zero = MakeHiddenHelper(r, ObjClass::kCalculation, Method::kFree, {}, {}, &zero, &result);
    if (!r.zero) return result;
  }
  GObj* value = (*parents)[0];
  GObj* system = (*parents)[1];
  if (system->classIndex != ObjClass::kCoordinateSystem || value->classIndex == ObjClass::kCoordinateSystem)
    return kResultUnrecognisedObject;
  const bool vertical = order == 7;
  GObj* plotted =
      MakeHiddenHelper(r, ObjClass::kPoint, Method::kPlottedPointValues,
                       vertical ? std::vector<GObj*>{value, r.zero, system} : std::vector<GObj*>{r.zero, value, system},
                       {}, nullptr, &result);
  if (!plotted) return result;
  // The offsets as distances {pixels, value, unit pixels}.
  std::vector<uint32_t> offsets;
  for (double pixels : {vertical ? 0.0 : 100.0, vertical ? 100.0 : 0.0}) {
    AppendDouble(pixels, &offsets);
    AppendDouble(pixels, &offsets);
    offsets.insert(offsets.end(), {0u, 0u});
  }
  GObj* across =
      MakeHiddenHelper(r, ObjClass::kPoint, Method::kTranslateByStoredOffsets, {plotted}, offsets, nullptr, &result);
  if (!across) return result;
  (*parents)[0] = plotted;
  (*parents)[1] = across;
  return kResultOk;
}

// The parents of a locus from its stored ones: the traced object last, the path first, the driver second.
// 39 for fewer than three, 12 when one is missing or the traced object does not depend on the driver.
ResultCode LocusParents(const std::vector<GObj*>& stored, std::vector<GObj*>* parents) {
  if (stored.size() < 3) return kResultDocumentDamaged;
  if (!stored.back() || !stored[0] || !stored[1]) return kResultUnrecognisedObject;
  int code = kLocusNotDefined;
  ListOffset list = BuildLocusParents(stored.back(), stored[0], stored[1], Method::kLocusAlongPath, &code);
  if (!list) return code == kLocusOutOfMemory ? kResultOutOfMemory : kResultUnrecognisedObject;
  uint32_t count = 0;
  const uint32_t* handles = ListElements(list, &count);
  parents->clear();
  for (uint32_t i = 0; i < count; ++i) parents->push_back(GObjOfHandle(handles[i]));
  ListHeapFree(&list);
  return kResultOk;
}

// Old button kinds -> button kinds; -1 for those this reader does not convert.
int32_t ButtonKindOf(uint8_t old) {
  constexpr int32_t kKinds[] = {ButtonKind::kMove, ButtonKind::kShow, ButtonKind::kHide, ButtonKind::kAnimate,
                                ButtonKind::kPresentation};
  return old < std::size(kKinds) ? kKinds[old] : -1;
}

// Makes a button over the targets at the record's place; null when memory is short.
GObj* MakeButton(const ObjectRecord& record, OlderReader& r, int32_t kind, uint16_t flags, uint16_t option,
                 const std::vector<GObj*>& targets, const std::vector<uint32_t>& data, int32_t hidden) {
  ListOffset list = 0, dataList = 0;
  bool listed = true;
  for (GObj* target : targets) listed = listed && ListHeapAppend(&list, target->handle);
  for (uint32_t word : data) listed = listed && ListHeapAppend(&dataList, word);
  if (!listed) {
    ListHeapFree(&list);
    ListHeapFree(&dataList);
    return nullptr;
  }
  ButtonCreation creation{};
  creation.kind = kind;
  creation.flags = flags;
  creation.option = option;
  creation.x = record.left;
  creation.y = record.top;
  uint16_t status = 0;
  GObj* button = NewGObj(hidden, Method::kActionButton, list, &creation, dataList, 1, 0, &status);
  if (!button) return nullptr;
  RecomputeGObj(button, nullptr, 0);
  const std::u16string label = WideText(std::string(record.label, record.labelLength), r.encoding);
  if (!label.empty()) SetGivenLabel(button, label.c_str(), 0);
  FitButtonBounds(button);
  return button;
}

// The animation record of an old target: its speed preset and direction.
AnimateTargetRecord OldTargetRecord(const ClassBody::AnimateTarget& target) {
  AnimateTargetRecord record{};
  InitAnimateTargetRecord(&record);
  constexpr double kSpeeds[3] = {1, 3, 5};
  record.speed = EncodePackedReal(kSpeeds[target.speed < 3 ? target.speed : 1]);
  // Code 2 is forward with the bit that calls the motion random and keeps the path motion as built.
  record.flags = target.direction == 1   ? AnimateDirection::kBidirectional << AnimateTargetFlag::kDirectionShift
                 : target.direction == 2 ? AnimateTargetFlag::kKeepAsBuilt
                                         : AnimateDirection::kForward << AnimateTargetFlag::kDirectionShift;
  return record;
}

std::vector<uint32_t> RecordWords(const std::vector<AnimateTargetRecord>& records) {
  std::vector<uint32_t> words(records.size() * kAnimateTargetWords);
  if (!records.empty()) std::memcpy(words.data(), records.data(), records.size() * sizeof(AnimateTargetRecord));
  return words;
}

// Destroys the objects made for one button, last made first.
void DestroyMade(std::vector<GObj*>* made) {
  for (auto it = made->rbegin(); it != made->rend(); ++it) DestroyGObj(*it, 1, 1);
  made->clear();
}

// A target that does not run on its own path chases a hidden point that does: the point A0 on the path, A1
// beside it, a move of A0 to the target, of the target to A1, the animation of A0 with the target following
// it, and the presentations that run them in turn. The last of the eight is the target's button; null, with
// none of them left, when one cannot be made.
GObj* MakeChase(const ObjectRecord& record, OlderReader& r, GObj* target, GObj* path,
                const AnimateTargetRecord& animation, ResultCode* result) {
  std::vector<GObj*> made;
  auto fail = [&]() -> GObj* {
    DestroyMade(&made);
    *result = kResultOutOfMemory;
    return nullptr;
  };
  ResultCode code = kResultOk;
  GObj* a0 = MakeHiddenHelper(r, ObjClass::kPoint, Method::kPointOnPath, {path}, {}, nullptr, &code);
  if (!a0) return fail();
  made.push_back(a0);
  // A0 starts at a random place along the path.
  const PathInterfaceRecord* along = PathInterfaceOfObject(path);
  PointD at = PointGeometryOf(target).position;
  if (along && along->RandomPoint) along->RandomPoint(path, 0, nullptr, nullptr, nullptr, &at);
  if (std::isfinite(at.x) && std::isfinite(at.y)) SetPointPosition(a0, at.x, at.y, 1, nullptr, 0);
  RecomputeGObj(a0, nullptr, 0);
  std::vector<uint32_t> offsets;
  for (double pixels : {0.001, 0.001}) {
    AppendDouble(pixels, &offsets);
    AppendDouble(pixels, &offsets);
    offsets.insert(offsets.end(), {0u, 0u});
  }
  GObj* a1 = MakeHiddenHelper(r, ObjClass::kPoint, Method::kTranslateByStoredOffsets, {a0}, offsets, nullptr, &code);
  if (!a1) return fail();
  made.push_back(a1);
  const int32_t hidden = kHiddenByConstruction;
  GObj* b0 = MakeButton(record, r, ButtonKind::kMove, kMoveSpeedInstant, 0, {a0, target}, {}, hidden);
  if (!b0) return fail();
  made.push_back(b0);
  GObj* b1 = MakeButton(record, r, ButtonKind::kMove, kMoveSpeedInstant, 0, {target, a1}, {}, hidden);
  if (!b1) return fail();
  made.push_back(b1);
  GObj* b2 = MakeButton(record, r, ButtonKind::kAnimate, 0, 0, {a0}, RecordWords({animation}), hidden);
  if (!b2) return fail();
  made.push_back(b2);
  GObj* b3 = MakeButton(record, r, ButtonKind::kMove, kMoveSpeedFast, 0, {target, a0}, {}, hidden);
  if (!b3) return fail();
  made.push_back(b3);
  GObj* b4 = MakeButton(record, r, ButtonKind::kPresentation, 0, 0, {b2, b3}, {}, hidden);
  if (!b4) return fail();
  made.push_back(b4);
  GObj* b5 = MakeButton(record, r, ButtonKind::kPresentation, kPresentationSequential, 0, {b0, b1, b4}, {}, hidden);
  if (!b5) return fail();
  return b5;
}

// Reads an action button: its kind, its data words and targets. An animate button whose targets each run on
// their own path is one button; otherwise each target gets a button of its own (an animation on its path, or
// a chase of a point on it) and a presentation of them all stands in the old button's place. 12 for kinds
// this reader does not convert or targets that are not objects read before.
ResultCode ReadButton(OlderReader& r, const ObjectRecord& record, const ClassBody& body,
                      const std::vector<GObj*>& parents, GObj** made) {
  *made = nullptr;
  const int32_t kind = ButtonKindOf(body.buttonKind);
  // A program without the button class's own code cannot hold a button.
  const GObjClass& buttonClass = GObjClassOf(ObjClass::kButton);
  if (kind < 0 || !buttonClass.InitData || buttonClass.ObjectSize < kButtonObjectSize) return kResultUnrecognisedObject;
  const int32_t hidden = record.hidden ? kHiddenByUser : kShown;
  // Only captions, points and calculations stand without parents.
  if (kind != ButtonKind::kAnimate && parents.empty()) return kResultUnrecognisedObject;
  if (kind != ButtonKind::kAnimate) {
    uint16_t flags = kind == ButtonKind::kShow || kind == ButtonKind::kPresentation ? 1 : 0;
    if (kind == ButtonKind::kMove) flags = std::min<uint16_t>(body.moveSpeed, kMoveSpeedInstant);
    const uint16_t option = kind == ButtonKind::kMove ? 1 : 0;
    *made = MakeButton(record, r, kind, flags, option, parents, {}, hidden);
    return *made ? kResultOk : kResultOutOfMemory;
  }
  std::vector<GObj*> points, paths;
  std::vector<AnimateTargetRecord> records;
  bool ownPaths = true;
  for (const ClassBody::AnimateTarget& target : body.animate) {
    auto object = [&](uint32_t number) -> GObj* {
      return number >= 1 && number <= r.objects.size() ? r.objects[number - 1] : nullptr;
    };
    GObj* point = object(target.point);
    GObj* path = object(target.path);
    if (!point || !path || point->classIndex != ObjClass::kPoint) return kResultUnrecognisedObject;
    // A point that does not run on the path chases a point made on it.
    const GenusIndex pathGenus[1] = {path->genus};
    if (!CheckReadParents(pathGenus, Method::kPointOnPath)) return kResultUnrecognisedObject;
    points.push_back(point);
    paths.push_back(path);
    records.push_back(OldTargetRecord(target));
    ownPaths = ownPaths && point->constraintIndex == Method::kPointOnPath && ParentObjectAt(point, 0) == path;
  }
  if (points.empty()) return kResultUnrecognisedObject;
  if (ownPaths) {
    *made = MakeButton(record, r, kind, 0, 0, points, RecordWords(records), hidden);
    return *made ? kResultOk : kResultOutOfMemory;
  }
  std::vector<GObj*> buttons;
  ResultCode result = kResultOk;
  for (size_t i = 0; i < points.size(); ++i) {
    GObj* button = nullptr;
    if (points[i]->constraintIndex == Method::kPointOnPath && ParentObjectAt(points[i], 0) == paths[i]) {
      ListOffset targets = 0, data = 0;
      bool listed = ListHeapAppend(&targets, points[i]->handle) != 0;
      for (uint32_t word : RecordWords({records[i]})) listed = listed && ListHeapAppend(&data, word);
      button = listed ? CreateActionButton(ButtonKind::kAnimate, targets, data, 0, 0) : nullptr;
      if (!listed) {
        ListHeapFree(&targets);
        ListHeapFree(&data);
      }
    } else {
      button = MakeChase(record, r, points[i], paths[i], records[i], &result);
    }
    if (!button) return kResultOutOfMemory;
    buttons.push_back(button);
  }
  *made = MakeButton(record, r, ButtonKind::kPresentation, 0, kPresentationDefaultTime, buttons, {}, hidden);
  return *made ? kResultOk : kResultOutOfMemory;
}

// The value kinds of measurements and calculations: the construction and parent order of each.
struct OldValueKind {
  uint16_t id;
  uint8_t order;
};
constexpr OldValueKind kValueKinds[] = {
    {36, 0}, {37, 1}, {39, 0}, {40, 0}, {41, 0}, {42, 0}, {43, 4}, {44, 4}, {45, 0}, {46, 0},
    {38, 1}, {47, 0}, {48, 0}, {47, 0}, {43, 0}, {44, 0}, {49, 0}, {50, 0}, {51, 0}, {43, 0},
};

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
  std::vector<GObj*> parents, parentSlots;
  bool missing = false;
  for (uint32_t i = 0; i < record.parentCount; ++i) {
    uint16_t number = 0;
    if (ResultCode code = ReadU16(r, &number)) return code;
    if (number == kNoParent) {
      parentSlots.push_back(nullptr);
      continue;
    }
    if (number == 0 || number > r.objects.size()) return kResultDocumentDamaged;
    GObj* parent = r.objects[number - 1];
    if (!parent) missing = true;
    parents.push_back(parent);
    parentSlots.push_back(parent);
  }
  auto dropped = [&](ResultCode code) {
    r.objects.push_back(nullptr);
    r.faces.push_back(0);
    return code;
  };
  if (missing) return dropped(kResultUnrecognisedObject);
  auto kept = [&](GObj* object, ResultCode code) {
    if (!object) return dropped(code);
    r.objects.push_back(object);
    r.faces.push_back(record.face ? record.face : 1);
    return code;
  };
  if (classIndex == ObjClass::kCoordinateSystem || classIndex == ObjClass::kAxis) {
    GObj* made = nullptr;
    const ResultCode code = classIndex == ObjClass::kCoordinateSystem ? ReadCoordinateSystem(r, record, parents, &made)
                                                                      : ReadAxis(r, record, body, &made);
    return IsFailure(code) ? code : kept(made, code);
  }
  if (classIndex == ObjClass::kButton) {
    GObj* made = nullptr;
    const ResultCode code = ReadButton(r, record, body, parents, &made);
    return IsFailure(code) ? code : kept(made, code);
  }
  if (classIndex == ObjClass::kPlot) {
    std::vector<GObj*> chain;
    ResultCode code = LocusParents(parentSlots, &chain);
    if (code != kResultOk) return IsFailure(code) ? code : dropped(code);
    GObj* locus = MakeObject(record, body, classIndex, Method::kLocusAlongPath, chain, {}, r, nullptr, &code);
    if (IsFailure(code)) return code;
    // Files that asked for more samples of a sparse locus get many more.
    constexpr int32_t kManySamples = 300;
    const bool sparse = body.moreSamples && body.samples >= 40 && body.samples <= 99;
    if (locus && !SetPlotSamplesAtLeast(locus, sparse ? kManySamples : body.samples)) return kResultOutOfMemory;
    return kept(locus, code);
  }

  ConstraintIndex method{};
  uint8_t order = kConstructions[record.construction].order;
  const bool value = classIndex == ObjClass::kMeasurement || classIndex == ObjClass::kCalculation;
  std::vector<uint16_t> tokens;
  if (value) {
    // A value takes its construction from its kind; only a calculation may have no parents.
    if (body.valueKind >= std::size(kValueKinds) || kValueKinds[body.valueKind].id == kNoConstruction)
      return dropped(kResultUnrecognisedObject);
    if (parentSlots.empty() && classIndex != ObjClass::kCalculation) return dropped(kResultUnrecognisedObject);
    method = ConstraintIdToIndex(ConstraintId{kValueKinds[body.valueKind].id});
    order = kValueKinds[body.valueKind].order;
    if (classIndex == ObjClass::kCalculation) {
      const ResultCode code = ConvertOlderTokens(body.tokens, parentSlots, r, &tokens, &parents);
      if (code != kResultOk) return IsFailure(code) ? code : dropped(code);
      // A calculation of numbers alone is free.
      if (parents.empty()) method = Method::kFree;
    }
  } else if (!ConvertibleConstruction(record, body, &method)) {
    return dropped(kResultUnrecognisedObject);
  } else if (parents.empty() != (method == Method::kFree) ||
             (method == Method::kFree && classIndex != ObjClass::kPoint && classIndex != ObjClass::kCaption) ||
             (classIndex == ObjClass::kCaption && method != Method::kFree)) {
    // Only points and captions are free, and captions always.
    return dropped(kResultUnrecognisedObject);
  }
  // A stored position must be a number.
  if (classIndex == ObjClass::kPoint && (method == Method::kFree || method == Method::kPointOnPath) &&
      !(std::isfinite(body.x) && std::isfinite(body.y)))
    return dropped(kResultUnrecognisedObject);
  std::vector<uint32_t> data;
  if (!value && !ConstructionData(method, record, r.bigEndian, &data)) return dropped(kResultUnrecognisedObject);
  std::vector<GObj*> ordered = OrderParents(parents, order);
  if (order == 7 || order == 8) {
    const ResultCode code = r.system ? LineAtCoordinateParents(r, order, &ordered) : kResultUnrecognisedObject;
    if (code != kResultOk) return IsFailure(code) ? code : dropped(code);
  }
  // The intersections of a straight object that derives from the second axis: the older program counted
  // them the other way round along it.
  if ((method == Method::kFirstStraightCurveIntersection || method == Method::kSecondStraightCurveIntersection) &&
      r.secondAxis && !ordered.empty() && DesignatedChainReaches(ordered[0], r.secondAxis))
    method = method == Method::kFirstStraightCurveIntersection ? Method::kSecondStraightCurveIntersection
                                                               : Method::kFirstStraightCurveIntersection;
  // An arc on a circle whose first parent is a point is an arc about that centre.
  if (method == Method::kArcOnCircle && !ordered.empty() && ordered[0]->classIndex == ObjClass::kPoint)
    method = Method::kArcByCentre;
  ResultCode result = kResultOk;
  // Coordinates and equations are texts of their own: they take the caption's creation record.
  const uint32_t madeClass =
      value && ConstraintAt(method).ResultClass == ObjClass::kCaption ? uint32_t{ObjClass::kCaption} : classIndex;
  GObj* object = MakeObject(record, body, madeClass, method, ordered, data, r, &tokens, &result);
  if (IsFailure(result)) return result;
  r.objects.push_back(object);
  r.faces.push_back(record.face ? record.face : 1);
  if (object && (classIndex == ObjClass::kCaption || value))
    r.texts.push_back({object, record.left, record.top, record.right, record.bottom});
  return result;
}

// Gives every object the face of its old face number (untagged files: the default face; an unreadable tail
// leaves every style at the default face and nothing else) and centres each text on its stored rectangle.
void FinishObjects(OlderReader& r, bool tailRead, const std::map<uint16_t, int16_t>& faceWords) {
  for (size_t i = 0; i < r.objects.size(); ++i) {
    GObj* object = r.objects[i];
    if (!object) continue;
    int16_t face = 1;
    if (!r.bigEndian) {
      const auto found = faceWords.find(r.faces[i]);
      if (found != faceWords.end()) face = found->second;
    }
    if (!tailRead) std::memset(object->textStyle, 0, sizeof object->textStyle);
    object->textStyle[kStyleFont] = static_cast<uint16_t>(face);
    if (!HasTextObjectPart(object)) continue;
    TextStyle format = TextObjectPartOf(object)->format;
    if (!tailRead) format = TextStyle{};
    format.word[kStyleFont] = face;
    SetObjectTextFormat(object, &format);
  }
  for (const StoredText& text : r.texts) {
    GObj* object = text.object;
    RecomputeGObj(object, nullptr, 1);
    FitTextObjectBounds(object);
    if (text.right <= text.left || text.bottom <= text.top) continue;
    Rect16& b = object->bounds;
    const int32_t dx = (int32_t{text.left} + text.right) / 2 - (int32_t{b.left} + b.right) / 2;
    const int32_t dy = (int32_t{text.top} + text.bottom) / 2 - (int32_t{b.top} + b.bottom) / 2;
    b = Rect16{static_cast<int16_t>(std::clamp<int32_t>(b.left + dx, INT16_MIN, INT16_MAX)),
               static_cast<int16_t>(std::clamp<int32_t>(b.top + dy, INT16_MIN, INT16_MAX)),
               static_cast<int16_t>(std::clamp<int32_t>(b.right + dx, INT16_MIN, INT16_MAX)),
               static_cast<int16_t>(std::clamp<int32_t>(b.bottom + dy, INT16_MIN, INT16_MAX))};
  }
}

}  // namespace

ResultCode OpenOlderFormatDocument(StreamHandle stream, Sketch* sketch, SketchDocument* document,
                                   DelayedProgress* progress) {
  OlderReader r{};
  r.stream = stream;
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
  if (IsFailure(result)) return result;
  // The tail of a tagged file: extension records {u16 tag, u32 length, body} up to tag 0. The font table
  // (2001) ends it and names the faces of the old face numbers.
  bool tailRead = r.bigEndian;
  std::map<uint16_t, int16_t> faceWords;
  while (!r.bigEndian) {
    uint16_t tag = 0;
    uint32_t length = 0;
    if (ReadU16(r, &tag) != kResultOk) break;
    if (tag == 0) {
      tailRead = true;
      break;
    }
    if (ReadU32(r, &length) != kResultOk || length > Remaining(r)) break;
    if (tag != kFontTableTag) {
      if (Skip(r, length) != kResultOk) break;
      continue;
    }
    std::vector<uint8_t> table(length);
    if (ReadExact(r, length, table.data()) != kResultOk) break;
    for (uint32_t at = 0; at + kFontEntrySize <= length; at += kFontEntrySize)
      faceWords.emplace(Get16(table.data() + at, false), ReadFontNameRecord(table.data() + at, kFontEntrySize));
    tailRead = true;
    break;
  }
  FinishObjects(r, tailRead, faceWords);
  return result;
}
