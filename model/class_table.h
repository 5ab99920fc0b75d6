#pragma once
// The object classes: one row of constants and operations per class, indexed by GObj::classIndex. An empty
// operation (null) means the class has no such operation. Kinds install their own operations row by row;
// the shared operations below are in the rows that use them from the start.
#include <cstdint>

#include "model/obj_class.h"
#include "model/rect16.h"
#include "platform/result_codes.h"

struct GObj;
struct DrawPort;
struct PrintScaleRecord;
struct FlattenContext;
struct TextRefInterface;
struct TextFormatOps;
struct PointD;
struct MarkedAngleArcs;
struct ExpressionDefinition;

constexpr int kGObjClassCount = 20;
// Snapshot kinds the engine names: text, and "none".
constexpr uint32_t kTextSnapshotKind = 8;
constexpr uint32_t kNoSnapshotKind = 10;

// Maps values in place: count points as (x, y) pairs, one length (count 0) or one angle (count -1).
using PointMapOp = void (*)(const void* context, double* values, int count);

using DrawOp = void (*)(DrawPort* port, GObj* object);
using DrawScaledOp = void (*)(DrawPort* port, GObj* object, const PrintScaleRecord* scale);
using ObjectOp = void (*)(GObj* object);
using HitTestOp = int (*)(int16_t x, int16_t y, const GObj* object);
using IntersectsRectOp = int (*)(const Rect16* rect, const GObj* object);
using InitDataOp = int (*)(GObj* object, void* context);
using FlattenOp = ResultCode (*)(FlattenContext* context);
using WriteExtraRecordsOp = ResultCode (*)(FlattenContext* context, GObj* object, int after);
using MakeTwinOp = GObj* (*)(void* ignored, GObj* object);
using CopyStateOp = void (*)(const GObj* source, GObj* target);
using MapGeometryOp = void (*)(const GObj* source, GObj* target, const void* context, PointMapOp pointMap);
using ObjectPredicateOp = int (*)(const GObj* object);
using OpacityOp = float (*)(const GObj* object);
using StyleCapsOp = uint32_t (*)(const GObj* object);
using TextRefInterfaceOp = const TextRefInterface* (*)(const GObj* object);
using StyleSlotOp = uint32_t (*)(const GObj* objectOrNull);
using HoverHandlerOp = int (*)(GObj* object, void* event);
using LabelAnchorOp = int (*)(const GObj* object, int position, int16_t* outX, int16_t* outY);
using ObjectDrawLayerOp = uint32_t (*)(const GObj* object);
using PositionOp = int (*)(const GObj* object, PointD* out);
using PathDomainOp = int (*)(const GObj* path, double* from, double* to);
using PathPointOp = int (*)(const GObj* path, double t, PointD* out);
using PathDomainInRectOp = int (*)(const GObj* path, const Rect16* rect, double* from, double* to);
using PathNearestOp = int (*)(const GObj* path, PointD point, double* t, PointD* foot);
using PathRandomPointOp = int (*)(const GObj* path, const Rect16* rect, double* t, PointD* point);
using MarkedAngleOp = int (*)(const GObj* object, MarkedAngleArcs* out);
using SampleCountOp = int32_t (*)(const GObj* object);
using ObjectValueOp = int (*)(const GObj* object, double* out);
using DefinitionOp = int (*)(const GObj* object, ExpressionDefinition* out);
using DefaultCaptionOp = int (*)(const GObj* object, char16_t* out);
using ObjectFormOp = int32_t (*)(const GObj* object);
using ShortcutKeyOp = int (*)(GObj* object, char16_t character);
using CountWordsOp = int (*)(const GObj* object, int32_t* pairCount, int32_t* rowCount);
// The drag of a plot's or locus's end point: each move hands it the pointer, the end frees it.
struct EndHandleDrag {
  void (*Move)(EndHandleDrag* drag, int16_t x, int16_t y);
  void (*End)(EndHandleDrag* drag);
};
using EndHandleAtOp = int (*)(const GObj* object, int16_t x, int16_t y);
using BeginEndHandleDragOp = EndHandleDrag* (*)(GObj* object, int end, int16_t x, int16_t y);
// The words of a number that a locus drives through a range: its value and the word that says the value is
// defined.
struct ValueWords {
  double value;
  int32_t defined;
};
using ExchangeValueOp = int (*)(GObj* object, ValueWords* words);
using UndefinedReasonOp = int (*)(const GObj* object);
// A plot's parameter range and what its values measure (kRangeOfAngles, kRangeOfDistances).
using ParameterRangeOp = int (*)(const GObj* object, double* lower, double* upper, uint32_t* measures);
constexpr uint32_t kRangeOfAngles = 0x1;
constexpr uint32_t kRangeOfDistances = 0x2;

// Whether objects of a class are curves: a constant 0 or -1, or (with a predicate) asked per object.
struct CurveTest {
  int32_t constant;
  ObjectPredicateOp predicate;

  bool operator==(const CurveTest&) const = default;
};

struct GObjClass {
  uint32_t ClassId;
  uint32_t ObjectSize;
  uint32_t SnapshotKind;
  DrawOp Draw;
  DrawOp DrawSelected;
  DrawScaledOp DrawScaled;
  ObjectOp RemeasureText;
  HitTestOp HitTest;
  IntersectsRectOp IntersectsRect;
  InitDataOp InitData;
  ObjectOp FreeData;
  FlattenOp FlattenGeometry;
  WriteExtraRecordsOp WriteExtraRecords;
  MakeTwinOp MakeTwin;
  CopyStateOp CopyState;
  MapGeometryOp MapGeometry;
  uint32_t ImageClass;
  FlattenOp FlattenData;
  ObjectPredicateOp LabelFollowsObject;
  OpacityOp Opacity;
  uint32_t DrawLayer;  // 0..11, or DrawLayer::kDerived
  StyleCapsOp StyleCaps;
  uint32_t IsTextLike;
  uint32_t IsUnbounded;
  uint32_t TextKind;
  CurveTest IsCurve;
  uint32_t PlacementKind;
  TextRefInterfaceOp GetTextRefInterface;
  const TextFormatOps* TextFormatInterface;
  StyleSlotOp DefaultStyleSlot;
  HoverHandlerOp HoverHandler;
  LabelAnchorOp LabelAnchor;
  uint32_t ClassFlags;

  // The program's own operations, after the 33 words above. A null operation answers as noted.
  // The drawing layer of an object whose class layer is DrawLayer::kDerived (0 when null).
  ObjectDrawLayerOp ObjectDrawLayer;
  // An object's area flag, for the selection's count of geometric objects (0 when null).
  ObjectPredicateOp AreaFlag;
  // A point's position; 0 when the object has none (also when null).
  PositionOp Position;
  // A path's parameter domain and its point at a parameter; 0 when unavailable (also when null).
  PathDomainOp PathDomain;
  PathPointOp PathPoint;
  // A path's parameter domain over the part seen in a rectangle, the parameter and point of the path nearest
  // to a point, and a random point of the path seen in a rectangle; 0 when unavailable (also when null).
  PathDomainInRectOp PathDomainInRect;
  PathNearestOp PathNearest;
  PathRandomPointOp PathRandomPoint;
  // The arcs of a marked angle measurement (render/mark_feedback.h); 0 when unavailable (also when null).
  MarkedAngleOp MarkedAngle;
  // The number of samples a plot keeps (0 when null).
  SampleCountOp SampleCount;
  // Plots with coloured samples and iterated images whose copies carry colours (0 when null).
  ObjectPredicateOp CopiesCarryColours;
  // A value object's value: 1 with *out set when the value is valid, 0 when it is not (also when null).
  ObjectValueOp ObjectValue;
  // The typed definition of a calculation, parameter or function (calc/expression.h): 1 with *out filled, 0
  // for an object without one (also when null).
  DefinitionOp Definition;
  // An action button's default caption, written into out (room for 256 characters and the terminator);
  // its length (0 when null).
  DefaultCaptionOp DefaultCaption;
  // A function plot's form: 0 y = f(x), 1 x = f(y), 2 r = f(theta), 3 theta = f(r); of a function, the form
  // its plots take (0 when null).
  ObjectFormOp PlotForm;
  // The count words of iteration rules and tables: the pair count (n) and the row count (m) their parents
  // are laid out by; 0 when the object has none (also when null).
  CountWordsOp CountWords;
  // The end-point handle of a plot or locus under the point: 1 the low end of its domain, 2 the high end, 0
  // none (also when null, and when the object shows no end points).
  EndHandleAtOp EndHandleAt;
  // Starts dragging that end from the point; null when the drag cannot start (also when null).
  BeginEndHandleDragOp BeginEndHandleDrag;
  // Exchanges a number's value words with *words (the number takes the given words, *words the ones it
  // held); 0 for an object whose value cannot be set (also when null).
  ExchangeValueOp ExchangeValue;
  // Why an object of a construction that places it on a path by a value does not exist: the item of the
  // explanations' string group (0 when null).
  UndefinedReasonOp WhyUndefined;
  // A plot's parameter range, lowest and highest value as the sentences about it show them; 0 when the
  // object has none (also when null).
  ParameterRangeOp ParameterRange;
  // Takes the accelerator character found in a user caption as the object's shortcut: 0 when the object
  // refuses it (the caption is then read without an accelerator; also when null).
  ShortcutKeyOp SetShortcutKey;

  // Field by field (every field, the ones added later included).
  bool operator==(const GObjClass&) const = default;
};

// The row of a class (0..19); an index outside the table gives a row without operations.
const GObjClass& GObjClassOf(uint32_t classIndex);
// Installs a kind's operations into its class row: every non-null operation (and a non-zero object size, a
// curve predicate, a text-format interface) of ops replaces the row's; the constants stay as they are.
void RegisterGObjClass(uint32_t classIndex, const GObjClass& ops);
// The row RegisterGObjClass makes of a row and a kind's operations.
GObjClass MergeGObjClassOps(const GObjClass& row, const GObjClass& ops);

// Puts a whole row in place of a class's row and returns the row it replaced (an index outside the table
// changes nothing and gives a row without operations).
GObjClass ReplaceGObjClassRow(uint32_t classIndex, const GObjClass& row);

// Puts a whole row in place of a class's row for the installer's lifetime, then the previous row back.
class GObjClassRowInstaller {
 public:
  GObjClassRowInstaller(uint32_t classIndex, const GObjClass& row);
  ~GObjClassRowInstaller();
  GObjClassRowInstaller(const GObjClassRowInstaller&) = delete;
  GObjClassRowInstaller& operator=(const GObjClassRowInstaller&) = delete;

 private:
  uint32_t classIndex_;
  GObjClass previous_;
};

// Shared class operations (the shared flatten operations are in model/class_flatten.h).
int PointInObjectBounds(int16_t x, int16_t y, const GObj* object);
int BoundsOverlapHitTest(const Rect16* rect, const GObj* object);
int CopyRect16(Rect16* target, const Rect16* source);
void MapBoundsThroughTransform(const GObj* source, GObj* target, const void* context, PointMapOp pointMap);
int AlwaysTrue(const GObj* object);
int AlwaysFalse(const GObj* object);
int AlwaysFalse(int16_t x, int16_t y, const GObj* object);  // the hit test that never hits
void DoNothing(DrawPort* port, GObj* object);
float DefaultOpacity(const GObj* object);
float LayerOpacity(const GObj* object);
int LabelAnchorPoint(const GObj* object, int position, int16_t* outX, int16_t* outY);
int DefaultLabelAnchor(const GObj* object, int position, int16_t* outX, int16_t* outY);
uint32_t StraightStyleFlags(const GObj* object);
uint32_t AreaStyleFlags(const GObj* object);
uint32_t PointStyleFlags(const GObj* object);
uint32_t StyleSlotLines(const GObj* object);
uint32_t StyleSlotAreas(const GObj* object);
uint32_t StyleSlotNone(const GObj* object);
