// Feeds arbitrary record bodies to the kinds' record readers: the first byte picks a class, the second a
// genus, the rest is a geometry record read into a fresh object of that class (then sized, written back and
// exchanged), and, as the stored parameter of a point on a segment and of a point on a triangle, read into
// that point and placed; the same body is also read as the triangle's own vertex record, as the stored
// values of a transformation image (in the current or the older format), which is then computed, as the
// class data of a measurement in the section version the second byte picks (its text then built again), as
// the class-data bodies of an axis and a coordinate system (in the edition the second byte's low bit picks),
// which are then recomputed and written back, as the class data of an angle marker and of a tick mark (each
// then recomputed, drawn into a small image and written back), and as the class data of a calculation over a
// measurement and a function (section version 1: the older edition), which is then computed, written back
// and re-encoded between the two layouts; as the class data of a function plot (in the edition the second
// byte's low bit picks), which is then recomputed and written back; as the class data of an iteration rule
// of one map and of one of two maps (the second byte's bit 4 picks), which is then computed with its iterated
// image, whose snapshots are walked in full and at the final level; and as the text block of a caption whose
// references name the measurement and a point (in the section version the second byte picks), which is then
// computed, written back (also as a plain caption of an older format) and renumbered; as the table of an
// older document, in the byte order the second byte's low bit picks; and as the class data of a table of the
// measurement, which is then computed, written back, copied as a record, drawn and given and taken a row. For
// the table, bit 7 of the second byte makes the body a splice: the first bytes of the stage table's own block
// (as many as the third and fourth bytes say, modulo its size plus one) followed by the input after them.
// Last, the body is read as the class data of an action button over two points (an animate button when the
// second byte says so, whose target records may then be too few, too many or of the older form), which is
// then laid out, written back and drawn.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <QImage>
#include "calc/calculation_object.h"
#include "calc/measurement_display.h"
#include "calc/tables.h"
#include "foundation/text_encodings.h"
#include "fuzz/fuzz_streams.h"
#include "fuzz/fuzz_text.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/transformations.h"
#include "kinds/kind_support.h"
#include "kinds/loci/iterations.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "motion/action_buttons.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "text/labels/labels.h"
#include "text/mfs/text_runs.h"
#include "text/objects/caption_methods.h"
#include "text/objects/live_references.h"
#include "text/objects/text_object_hits.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace {

// A sketch with a segment and a point on it, made once.
struct Stage {
  Sketch* sketch = nullptr;
  GObj* point = nullptr;
  GObj* triangle = nullptr;
  GObj* pointOnTriangle = nullptr;
  GObj* images[4] = {};
  GObj* measurement = nullptr;
  GObj* axis = nullptr;
  GObj* system = nullptr;
  GObj* function = nullptr;
  GObj* caption = nullptr;
  GObj* plot = nullptr;
  GObj* marker = nullptr;
  GObj* tickMark = nullptr;
  GObj* rules[2] = {};
  GObj* iterated[2] = {};
  // Labels are freed with their objects through the text services (a new button builds its caption label).
  std::optional<TextServicesScope> text;
  std::optional<CalculationObjectsScope> calculations;
  std::optional<CaptionClassScope> captions;
  std::optional<TablesScope> tables;
  std::optional<ActionButtonsScope> buttons;
  GObj* table = nullptr;
  // The table's class data as the program writes it: the distance's name over entries of its value.
  std::vector<uint8_t> tableBlock;
  Stage() {
    InstallGeometricKinds();
    InstallMeasurementKinds();
    text.emplace();
    calculations.emplace();
    captions.emplace();
    tables.emplace();
    buttons.emplace();
    // Values and captions build their texts here without laying them out.
    RegisterTextKindHandler(TextKind::kValue, nullptr);
    RegisterTextKindHandler(TextKind::kCaption, nullptr);
    sketch = NewSketch(nullptr);
    SetCurrentSketch(sketch, nullptr);
    GObj* a = Make(Method::kFree, {});
    GObj* b = Make(Method::kFree, {});
    PointGeometryOf(b).position = {100, 50};
    GObj* segment = Make(Method::kSegment, {a, b});
    point = Make(Method::kPointOnPath, {segment});
    StoreDataDouble(point, 0.5);
    GObj* c = Make(Method::kFree, {});
    PointGeometryOf(c).position = {-40, 80};
    RecomputeGObj(c, nullptr, 0);
    triangle = Make(Method::kPolygon, {a, b, c});
    pointOnTriangle = Make(Method::kPointOnPath, {triangle});
    images[0] = Make(Method::kTranslateByStoredOffsets, {c});
    images[1] = Make(Method::kTranslateByStoredPolar, {segment});
    images[2] = Make(Method::kRotateByStoredAngle, {triangle, a});
    images[3] = Make(Method::kDilateByStoredRatio, {c, b});
    ListOffset parents = 0;
    ListHeapAppend(&parents, a->handle);
    ListHeapAppend(&parents, b->handle);
    // Hidden: its text is built without being laid out.
    measurement = NewGObj(kHiddenByUser, Method::kMeasureDistance, parents, nullptr, 0, 1, 0, nullptr);
    GObj* up = Make(Method::kFree, {});
    PointGeometryOf(up).position = {0, -30};
    RecomputeGObj(up, nullptr, 0);
    axis = Make(Method::kAxisByUnitPoint, {a, b});
    GObj* vertical = Make(Method::kAxisByUnitPoint, {a, up});
    system = Make(Method::kCoordinateSystem, {axis, vertical});
    function = MakeCalculation(ExpressionKind::kYOfX, {});
    ListOffset referred = 0;
    ListHeapAppend(&referred, measurement->handle);
    ListHeapAppend(&referred, point->handle);
    TextContent content{NewMfsNode(kMfsPlaceholder, nullptr, 0), {}, 10, 10};
    caption = NewGObj(kShown, Method::kTextWithReferences, referred, &content, 0, 1, 0, nullptr);
    plot = Make(Method::kFunctionPlot, {function, system});
    marker = Make(Method::kSimpleAngleMarker, {b, a, c});
    tickMark = Make(Method::kTickMark, {segment});
    // Two rules of points of their own: p -> the midpoint of pq; and p' -> the midpoint of p'q or of p'r.
    GObj* one[] = {Make(Method::kFree, {}), nullptr};
    one[1] = Make(Method::kMidpoint, {Make(Method::kSegment, {one[0], b})});
    GObj* two[] = {Make(Method::kFree, {}), nullptr, nullptr};
    two[1] = Make(Method::kMidpoint, {Make(Method::kSegment, {two[0], b})});
    two[2] = Make(Method::kMidpoint, {Make(Method::kSegment, {two[0], c})});
    rules[0] = CreateIterationRule(1, 1, one, nullptr, 4, 0, 0, nullptr);
    rules[1] = CreateIterationRule(1, 2, two, nullptr, 3, 0, 0, nullptr);
    table = Make(Method::kTable, {measurement});
    // Compute leaves this table's cells empty here: its header and entries are given the texts compute gives
    // them, so that the block holds texts.
    auto filled = [](MfsNode* text, const char* plain) {
      return text ? text : NewTextNodeA(nullptr, plain, static_cast<int32_t>(std::strlen(plain)));
    };
    SetTableCell(table, 1, 1, filled(TableColumnHeaderText(table, 1), "AB"));
    for (int32_t row : {2, 3}) {
      AddTableRowCore(table);
      SetTableCell(table, row, 1, filled(TableCellValueText(measurement), "3.00 cm"));
    }
    tableBlock = WriteTable(table);
    for (int i = 0; i < 2 && rules[i]; ++i) {
      uint32_t count = 0;
      const uint32_t* children = ListElements(rules[i]->children, &count);
      for (uint32_t k = 0; k < count; ++k)
        if (GObj* child = GObjOfHandle(children[k]); child && child->classIndex == ObjClass::kIteratedImage)
          iterated[i] = child;
    }
  }
  // A hidden calculation of its first parent or function of x typed as "x" over the parents.
  static GObj* MakeCalculation(int32_t kind, std::initializer_list<GObj*> parents) {
    CalculationSpec spec{};
    if (!InitExpressionRecord(kind, &spec)) return nullptr;
    spec.tokens[0] = kind != ExpressionKind::kCalculation ? EditToken::kVariable
                     : parents.size() != 0                ? EditToken::kValue
                                                          : uint16_t{1};
    ListOffset list = 0;
    for (GObj* p : parents) ListHeapAppend(&list, p->handle);
    return NewGObj(kHiddenByUser, kind == ExpressionKind::kCalculation ? Method::kCalculation : Method::kFunction, list,
                   &spec, 0, 1, 0, nullptr);
  }
  // The table's class data written by its flattener; the harness stops when it cannot be written.
  static std::vector<uint8_t> WriteTable(GObj* object) {
    FlattenContext sized{};
    sized.mode = kFlattenSize;
    sized.settings.encodingIndex = kEncodingWindowsLatin;
    sized.source = {kFlattenSideObject, 0, nullptr, nullptr, object};
    sized.target = {kFlattenSideFileRecord, 0, nullptr, nullptr, nullptr};
    if (FlattenTableData(&sized) != kResultOk) std::abort();
    std::vector<uint8_t> block(sized.target.size);
    FlattenContext c = sized;
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.target = {kFlattenSideFileRecord, static_cast<uint32_t>(block.size()), block.data(), block.data(), nullptr};
    if (FlattenTableData(&c) != kResultOk) std::abort();
    return block;
  }
  static GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents) {
    ListOffset list = 0;
    for (GObj* p : parents) ListHeapAppend(&list, p->handle);
    GObj* object = NewGObj(kShown, method, list, nullptr, 0, 1, 0, nullptr);
    if (object->classIndex == ObjClass::kPoint) PointGeometryOf(object).position = {0, 0};
    RecomputeGObj(object, nullptr, 0);
    return object;
  }
};

FlattenSide ObjectSide(GObj* object) { return {kFlattenSideObject, 0, nullptr, nullptr, object}; }
FlattenSide RecordSide(int32_t kind, uint8_t* body, uint32_t size) { return {kind, size, body, body, nullptr}; }

ResultCode Run(FlattenOp flatten, int32_t mode, FlattenSide source, FlattenSide target, FlattenSide* after,
               uint32_t sectionVersion = 0) {
  FlattenContext c{};
  c.settings.sectionVersion = sectionVersion;
  c.mode = mode;
  c.advance = 1;
  c.source = source;
  c.target = target;
  c.settings.formatVersion = 5;
  ResultCode code = flatten(&c);
  if (after) *after = c.target;
  return code;
}

void ReadGeometry(uint32_t classIndex, GenusIndex genus, std::vector<uint8_t>& body) {
  FlattenOp flatten = GObjClassOf(classIndex).FlattenGeometry;
  if (!flatten) return;
  GObjBlueprint blueprint{};
  blueprint.constraintIndex = Method::kFree;
  GObj* object = AllocGObj(classIndex, blueprint);
  if (!object) return;
  object->genus = genus;
  object->defined = 1;
  uint32_t partSize = GObjClassOf(classIndex).ObjectSize - static_cast<uint32_t>(sizeof(GObj));
  std::memset(ClassPartOf(object), 0, partSize);
  auto size = static_cast<uint32_t>(body.size());
  Run(flatten, kFlattenTransfer, RecordSide(kFlattenSideFileRecord, body.data(), size), ObjectSide(object), nullptr);
  FlattenSide sized;
  Run(flatten, kFlattenSize, ObjectSide(object), RecordSide(kFlattenSideFileRecord, nullptr, 0), &sized);
  std::vector<uint8_t> out(std::min<uint32_t>(sized.size, 4096));
  auto outSize = static_cast<uint32_t>(out.size());
  Run(flatten, kFlattenTransfer, ObjectSide(object), RecordSide(kFlattenSideFileRecord, out.data(), outSize), nullptr);
  Run(flatten, kFlattenExchange, ObjectSide(object), RecordSide(kFlattenSideMemoryRecord, body.data(), size), nullptr);
  DestroyGObj(object, 0, 1);
}

void ReadPointParameter(GObj* point, std::vector<uint8_t>& body, int32_t sideKind) {
  FlattenOp flatten = ConstraintAt(Method::kPointOnPath).FlattenExtra;
  auto size = static_cast<uint32_t>(body.size());
  FlattenSide sized;
  Run(flatten, kFlattenSize, RecordSide(sideKind, body.data(), size), ObjectSide(point), &sized);
  Run(flatten, kFlattenTransfer, RecordSide(sideKind, body.data(), size), ObjectSide(point), nullptr);
  RecomputeGObj(point, nullptr, 0);
}

// A class-data body read into the object in an edition, then the object recomputed and its body written.
void ReadClassBody(GObj* object, std::vector<uint8_t>& body, uint32_t formatVersion) {
  FlattenOp flatten = GObjClassOf(object->classIndex).FlattenData;
  if (!flatten) return;
  FlattenContext c{};
  c.mode = kFlattenTransfer;
  c.advance = 1;
  c.settings.formatVersion = formatVersion;
  c.source = RecordSide(kFlattenSideFileRecord, body.data(), static_cast<uint32_t>(body.size()));
  c.target = ObjectSide(object);
  flatten(&c);
  RecomputeGObj(object, nullptr, 0);
  uint8_t out[64] = {};
  FlattenContext w{};
  w.mode = kFlattenTransfer;
  w.advance = 1;
  w.settings.formatVersion = formatVersion;
  w.source = ObjectSide(object);
  w.target = RecordSide(kFlattenSideFileRecord, out, sizeof out);
  flatten(&w);
}

// A small surface to draw on, made once and kept to the end of the process (the device contexts outlive
// static objects).
struct Surface {
  QImage image{64, 64, QImage::Format_ARGB32_Premultiplied};
  DeviceContext* dc = CreateDeviceContext(&image);
  DrawPort port{};
  Surface() { InitDrawPort(&port, dc); }
};

// Draws an object, so that what a damaged record leaves is painted once.
void DrawObject(GObj* object) {
  static Surface* surface = new Surface;
  DrawOp draw = GObjClassOf(object->classIndex).Draw;
  if (draw && object->defined) draw(&surface->port, object);
}

// Sizes the object's class data as a file record with the flattener, then writes it into a buffer of that size.
template <typename Flatten>
void WriteBack(GObj* object, const decltype(FlattenContext::settings)& settings, Flatten flatten) {
  FlattenContext sized{};
  sized.mode = kFlattenSize;
  sized.settings = settings;
  sized.source = ObjectSide(object);
  sized.target = RecordSide(kFlattenSideFileRecord, nullptr, 0);
  if (flatten(&sized) != kResultOk || sized.target.size > 1 << 20) return;
  std::vector<uint8_t> out(sized.target.size);
  FlattenContext w = sized;
  w.mode = kFlattenTransfer;
  w.advance = 1;
  w.target = RecordSide(kFlattenSideFileRecord, out.data(), static_cast<uint32_t>(out.size()));
  flatten(&w);
}

// The body as a calculation's class data, then its definition alone re-encoded between the layouts.
template <typename StageT>
void ReadCalculation(StageT& stage, const uint8_t* data, size_t size) {
  GObj* calculation = StageT::MakeCalculation(ExpressionKind::kCalculation, {stage.measurement, stage.function});
  if (!calculation) return;
  std::vector<uint8_t> body(data + 2, data + size);
  const uint32_t version = data[1] & 4 ? 1 : 3;
  FlattenContext c{};
  c.mode = kFlattenTransfer;
  c.advance = 1;
  c.settings.sectionVersion = version;
  c.settings.encodingIndex = 3;
  c.source = RecordSide(kFlattenSideFileRecord, body.data(), static_cast<uint32_t>(body.size()));
  c.target = ObjectSide(calculation);
  FlattenCalculationData(&c);
  RecomputeGObj(calculation, nullptr, 0);
  WriteBack(calculation, c.settings, FlattenCalculationData);
  // The text services are not installed here: a label the definition's heading built is freed by hand.
  FreeLabelTextRecord(&calculation->label);
  DestroyGObj(calculation, 1, 1);
  body.assign(data + 2, data + size);
  std::vector<uint8_t> reencoded(body.size() + 64);
  uint32_t written = 0;
  const int older = data[1] & 8 ? 1 : 0;
  ReencodeStoredCalculation(body.data(), static_cast<uint32_t>(body.size()), older, reencoded.data(),
                            static_cast<uint32_t>(reencoded.size()), !older, &written);
}

// The body as a caption's text block: read, computed (its references refreshed), written back in the current
// format and for an older one, and its references renumbered against its parents.
void ReadCaption(GObj* caption, const uint8_t* data, size_t size) {
  std::vector<uint8_t> body(data + 2, data + size);
  FlattenContext c{};
  c.mode = kFlattenTransfer;
  c.advance = 1;
  c.settings = {1, 3, 1 + (data[1] & 3u) * 2u, 5};
  c.source = RecordSide(kFlattenSideFileRecord, body.data(), static_cast<uint32_t>(body.size()));
  c.target = ObjectSide(caption);
  FlattenTextContent(&c);
  RecomputeGObj(caption, nullptr, 0);
  RefreshLiveReferences(caption);
  WriteBack(caption, c.settings, FlattenTextContent);
  FlattenContext older{};
  older.settings.formatVersion = 4;
  TransferTextObjectRefs(&older, caption, 0);
  TransferTextObjectRefs(&older, caption, 1);
  GObj* hit = nullptr;
  uint32_t word = 0;
  HitCaptionReference(caption, {20, 20}, &hit, &word);
  Rect16 rect{};
  GetLiveReferenceRect(data[1] % 16u, caption, &rect);
  ListOffset parents = 0;
  ListHeapCopyList(caption->parents, &parents);
  MfsNode* edited = CopyMfsTree(TextObjectPartOf(caption)->tree);
  ListOffset list = 0;
  CompactReferenceList(&parents, &list, edited);
  FreeMfsNode(edited);
  ListHeapFree(&parents);
  ListHeapFree(&list);
}

// The body as a table's class data: sized and read into the table, which is then computed, written back,
// drawn, given a row and its last entry taken; and copied as a record to a record.
void ReadTable(GObj* table, std::vector<uint8_t>& body) {
  FlattenContext c{};
  c.mode = kFlattenSize;
  c.advance = 1;
  c.settings.encodingIndex = kEncodingWindowsLatin;
  const auto size = static_cast<uint32_t>(body.size());
  c.source = RecordSide(kFlattenSideFileRecord, body.data(), size);
  c.target = RecordSide(kFlattenSideFileRecord, nullptr, 0);
  if (FlattenTableData(&c) == kResultOk && c.target.size > size) std::abort();
  c.mode = kFlattenTransfer;
  c.target = ObjectSide(table);
  const ResultCode read = FlattenTableData(&c);
  if (!IsFailure(read) && c.source.cursor > body.data() + size) std::abort();
  RecomputeGObj(table, nullptr, 0);
  WriteBack(table, c.settings, FlattenTableData);
  DrawObject(table);
  if (AddTableRowCore(table)) RemoveTableRow(table);
  std::vector<uint8_t> copy(body.size());
  FlattenContext r = c;
  r.source = RecordSide(kFlattenSideFileRecord, body.data(), size);
  r.target = RecordSide(kFlattenSideFileRecord, copy.data(), size);
  if (FlattenTableData(&r) == kResultOk && r.target.cursor > copy.data() + size) std::abort();
}

// The body as an action button's class data over two points, with a data list of as many words as the second
// byte's high bits say (an animate button reads it as its target records); then laid out, written back in the
// current and the older format, and drawn.
void ReadButton(Stage& stage, const uint8_t* data, size_t size) {
  ListOffset targets = 0;
  ListHeapAppend(&targets, stage.point->handle);
  ListHeapAppend(&targets, stage.pointOnTriangle->handle);
  ListOffset words = 0;
  for (uint32_t i = 0; i < (data[1] >> 3); ++i) ListHeapAppend(&words, 0x01000003u + i);
  GObj* button = CreateActionButton(data[1] & 4 ? ButtonKind::kAnimate : ButtonKind::kHide, targets, words, 0, 0);
  if (!button) return;
  std::vector<uint8_t> body(data + 2, data + size);
  ReadClassBody(button, body, data[1] & 2 ? 4 : 5);
  FitButtonBounds(button);
  FormatSettings settings{};
  settings.encodingIndex = kEncodingWindowsLatin;
  settings.formatVersion = 5;
  WriteBack(button, settings, FlattenButtonData);
  DrawObject(button);
  DestroyGObj(button, 1, 1);
}

}  // namespace

// Tables lay out their cells: an offscreen application and the fixed text device give them fonts to measure with.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartTextFuzzing(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Stage stage;
  if (size < 2 || size > 4096) return 0;
  uint32_t classIndex = data[0] % (kGObjClassCount + 1);
  GenusIndex genus{data[1] % 95u};
  std::vector<uint8_t> body(data + 2, data + size);
  ReadGeometry(classIndex, genus, body);
  body.assign(data + 2, data + size);
  ReadPointParameter(stage.point, body, data[0] & 0x80 ? kFlattenSideMemoryRecord : kFlattenSideFileRecord);
  body.assign(data + 2, data + size);
  ReadPointParameter(stage.pointOnTriangle, body, data[0] & 0x80 ? kFlattenSideMemoryRecord : kFlattenSideFileRecord);
  body.assign(data + 2, data + size);
  Run(GObjClassOf(ObjClass::kPolygon).FlattenGeometry, kFlattenTransfer,
      RecordSide(kFlattenSideFileRecord, body.data(), static_cast<uint32_t>(body.size())), ObjectSide(stage.triangle),
      nullptr);
  RecomputeGObj(stage.pointOnTriangle, nullptr, 0);
  body.assign(data + 2, data + size);
  GObj* image = stage.images[data[1] % 4];
  Run(FlattenTransformData, kFlattenTransfer,
      RecordSide(kFlattenSideFileRecord, body.data(), static_cast<uint32_t>(body.size())), ObjectSide(image), nullptr,
      data[0] & 0x40 ? 1 : 5);
  RecomputeGObj(image, nullptr, 0);
  body.assign(data + 2, data + size);
  FlattenContext c{};
  c.mode = kFlattenTransfer;
  c.advance = 1;
  c.settings.sectionVersion = 1 + (data[1] & 3);
  c.settings.encodingIndex = 3;
  c.source = RecordSide(kFlattenSideFileRecord, body.data(), static_cast<uint32_t>(body.size()));
  c.target = ObjectSide(stage.measurement);
  GObjClassOf(ObjClass::kMeasurement).FlattenData(&c);
  BuildMeasurementTextTree(stage.measurement);
  const uint32_t edition = data[1] & 1 ? 4 : 5;
  body.assign(data + 2, data + size);
  ReadClassBody(stage.axis, body, edition);
  body.assign(data + 2, data + size);
  ReadClassBody(stage.system, body, edition);
  body.assign(data + 2, data + size);
  ReadClassBody(stage.plot, body, data[1] & 1 ? 1 : 5);
  for (GObj* marked : {stage.marker, stage.tickMark}) {
    body.assign(data + 2, data + size);
    ReadClassBody(marked, body, edition);
    DrawObject(marked);
  }
  ReadCalculation(stage, data, size);
  const int which = data[1] & 0x10 ? 1 : 0;
  if (stage.rules[which] && stage.iterated[which]) {
    body.assign(data + 2, data + size);
    ReadClassBody(stage.rules[which], body, 5);
    RecomputeGObj(stage.iterated[which], nullptr, 0);
    uint32_t walked = 0;
    auto count = [](void* context, const uint8_t*) {
      ++*static_cast<uint32_t*>(context);
      return 1;
    };
    EnumerateIteratedSnapshots(stage.iterated[which], count, &walked);
    SetIterationOption(stage.rules[which], data[0] & 1, IterationOptionKind::kFinalOnly);
    EnumerateIteratedSnapshots(stage.iterated[which], count, &walked);
  }
  ReadCaption(stage.caption, data, size);
  // The body as an older document's table (byte-swapped when the second byte's low bit is set).
  StoredTable table{};
  uint32_t used = 0;
  if (ReadOlderFormatTable(data + 2, static_cast<uint32_t>(size - 2), data[1] & 1, &table, &used) == kResultOk &&
      (used > size - 2 || table.rows < 3 || table.columns < 2 || !table.cells))
    std::abort();
  FreeStoredTable(&table);
  if (stage.table && fuzz::SpliceInput(data + 1, size - 1, stage.tableBlock, &body)) ReadTable(stage.table, body);
  ReadButton(stage, data, size);
  return 0;
}
