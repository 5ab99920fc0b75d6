/*
 * Writes a page or a tool as a run of tagged records, reads it back, and compares sketches, bytes
 * and result codes. Tests build objects in the fixture's sketch, call Write, often split the bytes
 * into records to inspect or edit them, then join them and pass them to Read, which leaves its
 * sketch in read_. The next Read overwrites that pointer, so tests that read in a loop call
 * DropRead in between. Damage to the structure is expected to give no sketch at all, while an
 * object the reader does not recognise can be left out and the rest kept. Handles are looked up in
 * the current sketch, so the parents of a read sketch are followed inside a CurrentSketchScope.
 */
#include "storage/sketch_body.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/measurement_object.h"
#include "foundation/list_heap.h"
#include "foundation/record_format.h"
#include "interact/commands/custom_transforms.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/graph_building.h"
#include "kinds/graphs/plots.h"
#include "kinds/loci/loci.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "storage/object_records.h"
#include "storage/preference_records.h"
#include "tests/storage/preferences_fixture.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/memory_streams.h"
#include "text/formatted_text_record.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace {

using vmrtest::Bytes;
using vmrtest::Cat;
using vmrtest::Record;
using vmrtest::SplitRecords;
using vmrtest::StoredRecord;
using vmrtest::U16;
using vmrtest::U32;

// Reads four bytes low byte first, so 4, 0, 0, 0 gives 4. The top byte is widened to an unsigned
// type before the shift, because a byte of 0x80 or more moved up by 24 would not fit in a signed
// int.
uint32_t LE32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t LE16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// The way back from SplitRecords. Record writes the length anew from the payload, so an edited
// record gets a header that fits its new size, and a test damages the contents rather than the
// framing.
Bytes Join(const std::vector<StoredRecord>& records) {
  Bytes out;
  for (const StoredRecord& r : records) {
    Bytes one = Record(r.tag, r.payload);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

// Finds occurrence number nth of the tag, counted from 0, and answers records.size() when there is
// none, which the tests use to say a tag is absent. The count goes down on a matching tag alone:
// with nth 1 the first match turns 1 into 0 and the second is returned.
size_t IndexOfTag(const std::vector<StoredRecord>& records, uint32_t tag, size_t nth = 0) {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].tag == tag && nth-- == 0) return i;
  return records.size();
}

class SketchBodyTest : public vmrtest::PreferencesTest {
 protected:
  // Writes the fixture's sketch and answers the bytes.
  Bytes Write(int32_t format, int full = 1, ResultCode* result = nullptr) {
    // A full of 1 writes a page and 0 a tool. The writer's code goes out through result when a
    // caller asks for it; otherwise the bytes or a later read must tell.
    ResultCode local = kResultOk;
    StreamHandle stream = OpenMemoryWriteStream(256, 1, &local);
    EXPECT_EQ(local, kResultOk);
    ResultCode code = WriteSketchBody(stream, sketch_.sketch(), full, 0, format);
    if (result) *result = code;
    return vmrtest::TakeStreamBytes(stream);
  }

  // Reads bytes as a body; the sketch read (owned by the test) or null.
  ResultCode Read(const Bytes& bytes, int32_t format = kSaveCurrent, uint32_t kind = kSectionPage) {
    // The reader gets the format through these settings, so a test passes the same one to Write
    // and Read, and names the tool kind for a partial body.
    FormatSettings settings = InitSaveFormatSettings(format);
    settings.sectionKind = kind;
    settings.sectionVersion = SectionFormatVersion(format, kind, 1);
    StreamHandle stream = vmrtest::StreamOverBytes(bytes);
    // read_ is handed over to receive the new sketch. It is the one hold on an earlier sketch, so
    // that has to be dropped before reading again.
    ResultCode code = ReadSketchBody(settings, stream, nullptr, nullptr, &read_, 0);
    FreeStream(stream);
    return code;
  }

  // This body runs before the members are destroyed, so the objects that own the labels are still
  // there to be walked.
  ~SketchBodyTest() override {
    DropRead();
    FreeLabels(sketch_.sketch());
  }

  // The text services are not installed here: the labels the tests give are freed by hand.
  static void FreeLabels(Sketch* sketch) {
    for (GObj* o = sketch->firstObject; o; o = o->next) FreeLabelTextRecord(&o->label);
  }

  // The labels go first because finding them means walking the objects DestroySketch takes away.
  // Setting read_ to null lets the destructor call this again after a test has done so.
  void DropRead() {
    if (read_) FreeLabels(read_);
    if (read_) DestroySketch(read_);
    read_ = nullptr;
  }

  GObj* Point(double x, double y) {
    GObj* p = sketch_.AddFreePoint();
    vmrtest::SetPointPosition(p, x, y);
    return p;
  }

  // A construction made as the factory makes it: the class makes what its objects own, then it computes.
  GObj* Construct(ConstraintIndex method, std::initializer_list<GObj*> parents) {
    const ConstraintRecord& record = ConstraintAt(method);
    GObj* object = sketch_.Add(record.ResultClass, method, record.ResultGenus, parents);
    // A class without this operation is passed over.
    if (InitDataOp init = GObjClassOf(object->classIndex).InitData) {
      EXPECT_EQ(init(object, nullptr), 1);
    }
    RecomputeGObj(object, nullptr, 0);
    return object;
  }

  // Declared ahead of the sketch, so the kinds are set up before an object is made and taken down
  // after the sketch is gone.
  GeometricKindsScope kinds_;
  vmrtest::FixtureSketch sketch_;
  Sketch* read_ = nullptr;
};

// Pins the order of the records: the start record, twenty of 6 zero bytes, 2399, the creator,
// 9008, the document preferences and the end record. That is 24 before the preferences and one
// after, hence the 25 in the last check.
TEST_F(SketchBodyTest, AnEmptyPageWritesItsSettingsAndNoObjects) {
  ResultCode result = -1;
  Bytes bytes = Write(kSaveCurrent, 1, &result);
  EXPECT_EQ(result, kResultOk);
  std::vector<StoredRecord> records = SplitRecords(bytes);
  ASSERT_GE(records.size(), 25u);
  EXPECT_EQ(records[0].tag, BodyTag::kFullStart);
  EXPECT_EQ(records[0].payload.size(), 36u);
  for (uint32_t k = 0; k < 20; ++k) {
    EXPECT_EQ(records[1 + k].tag, 2400 + k);
    EXPECT_EQ(records[1 + k].payload, Bytes(6, 0));
  }
  EXPECT_EQ(records[21].tag, 2399u);
  EXPECT_EQ(records[21].payload.size(), 6u);
  EXPECT_EQ(records[22].tag, 9004u);
  Bytes creator(kCreatorText, kCreatorText + sizeof kCreatorText);
  creator.push_back(0);
  EXPECT_EQ(records[22].payload, creator);
  EXPECT_EQ(records[22].payload.size(), 26u);
  EXPECT_EQ(records[23].tag, 9008u);
  for (size_t i = 24; i + 1 < records.size(); ++i) {
    EXPECT_GE(records[i].tag, PreferenceTag::kFirstDocument) << i;
    EXPECT_LE(records[i].tag, PreferenceTag::kLastDocument) << i;
  }
  EXPECT_EQ(records.back().tag, BodyTag::kFullEnd);
  EXPECT_EQ(IndexOfTag(records, BodyTag::kFontFace), records.size());
  EXPECT_EQ(IndexOfTag(records, BodyTag::kTextStyle), records.size());

  // The preference records are those the preferences write.
  StreamHandle prefs = OpenMemoryWriteStream(256, 1, &result);
  ASSERT_EQ(WriteDocumentPreferences(sketch_.sketch()->preferences, prefs), kResultOk);
  std::vector<StoredRecord> expected = SplitRecords(vmrtest::TakeStreamBytes(prefs));
  EXPECT_EQ(records.size(), 25 + expected.size());
}

// Six objects are made and four written: the arc has no place in the older format, and the
// midpoint built on it goes too. The writer reports kResultNotSaveable yet leaves a complete body.
TEST_F(SketchBodyTest, AnUnsaveableObjectIsDroppedWithItsChildrenAndTheCountRewritten) {
  Point(1, 2);
  Point(3, 4);
  GObj* arc = sketch_.Add(ObjClass::kArc, Method::kFree, Genus::kPoint);  // no arcs in the older edition
  Point(5, 6);
  Point(7, 8);
  sketch_.Add(ObjClass::kPoint, Method::kMidpoint, Genus::kMidpoint, {arc});
  ResultCode result = kResultOk;
  std::vector<StoredRecord> records = SplitRecords(Write(kSaveOlderEdition, 1, &result));
  EXPECT_EQ(result, kResultNotSaveable);
  ASSERT_FALSE(records.empty());
  // Bytes 24 to 27 of the start record hold the object count, which has to match the headers that
  // follow.
  EXPECT_EQ(LE32(records[0].payload, 24), 4u) << "the start record counts the objects written";
  std::vector<double> xs;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].tag != ObjectTag::kHeader) continue;
    // In a header, bytes 0 and 1 hold the construction, 6 and 7 the class, and 8 and 9 the genus.
    EXPECT_EQ(LE16(records[i].payload, 6), ObjClass::kPoint);
    EXPECT_EQ(LE16(records[i].payload, 0), 0) << "only the free points remain";
    double x;
    // A free point's geometry record comes right after its header and begins with x as an 8-byte
    // double. It is copied out because the payload bytes need not be aligned for a double.
    std::memcpy(&x, records[i + 1].payload.data(), 8);
    xs.push_back(x);
  }
  EXPECT_EQ(xs, (std::vector<double>{1, 3, 5, 7}));
  EXPECT_EQ(records.back().tag, BodyTag::kFullEnd);
  EXPECT_EQ(IndexOfTag(records, ObjectTag::kParents), records.size());

  // The body reads back as its four points.
  EXPECT_EQ(Read(Join(records), kSaveOlderEdition), kResultOk);
  ASSERT_NE(read_, nullptr);
  int count = 0;
  for (GObj* o = read_->firstObject; o; o = o->next) ++count;
  EXPECT_EQ(count, 4);
}

// A constructed object that has lost its parents still writes its (empty) parents record, so the reader leaves
// out that object alone instead of finding the whole body damaged.
TEST_F(SketchBodyTest, AConstructedObjectWithoutParentsIsLeftOutAndTheRestReads) {
  GObj* a = Point(1, 2);
  GObj* b = Point(3, 4);
  GObj* segment = Construct(Method::kSegment, {a, b});
  Point(5, 6);
  // Takes the segment away from its points and empties its own list, leaving an object whose
  // method calls for two parents and which names none.
  UnlinkFromParents(segment);
  ListHeapFree(&segment->parents);
  ResultCode result = kResultOk;
  const Bytes bytes = Write(kSaveCurrent, 1, &result);
  EXPECT_EQ(result, kResultOk);
  EXPECT_NE(IndexOfTag(SplitRecords(bytes), ObjectTag::kParents), SplitRecords(bytes).size());
  // The writer reports no trouble; it is the reader that notices the segment and goes on, so the
  // point made after it arrives too.
  EXPECT_EQ(Read(bytes), kResultUnrecognisedObject);
  ASSERT_NE(read_, nullptr);
  std::vector<double> xs;
  for (GObj* o = read_->firstObject; o; o = o->next) {
    EXPECT_EQ(o->classIndex, ObjClass::kPoint);
    xs.push_back(PointGeometryOf(o).position.x);
  }
  EXPECT_EQ(xs, (std::vector<double>{1, 3, 5}));
}

// Genus 98 goes out as 78 in the previous version's format: the object is kept, and the result
// code tells of the loss.
TEST_F(SketchBodyTest, OlderFormatsMapNewerGenera) {
  GenusIndex genus98 = GenusIdToIndex(GenusId{98});
  ASSERT_TRUE(IsGenusInTable(genus98));
  sketch_.Add(ObjClass::kPoint, Method::kFree, genus98);
  ResultCode result = kResultOk;
  std::vector<StoredRecord> records = SplitRecords(Write(kSavePreviousVersion, 1, &result));
  EXPECT_EQ(result, kResultSavedWithLoss);
  size_t header = IndexOfTag(records, ObjectTag::kHeader);
  ASSERT_LT(header, records.size());
  EXPECT_EQ(records[header].payload.size(), 16u);
  EXPECT_EQ(LE16(records[header].payload, 8), 78);
}

// A written page of two free points and a segment between them, as records.
std::vector<StoredRecord> TwoPointsAndSegment(SketchBodyTest* test, vmrtest::FixtureSketch& sketch) {
  (void)test;
  // The objects get positions 1, 2 and 3 in the body, so in the tests that edit these records
  // header 2, counted from 0, is the segment's.
  GObj* a = sketch.AddFreePoint();
  GObj* b = sketch.AddFreePoint();
  vmrtest::SetPointPosition(a, 1, 2);
  vmrtest::SetPointPosition(b, 3, 4);
  sketch.AddSegment(a, b);
  ResultCode result = kResultOk;
  StreamHandle stream = OpenMemoryWriteStream(256, 1, &result);
  EXPECT_EQ(WriteSketchBody(stream, sketch.sketch(), 1, 0, kSaveCurrent), kResultOk);
  return SplitRecords(vmrtest::TakeStreamBytes(stream));
}

// Each case changes one thing in a body that has just been read without complaint, so the code it
// gets can be put down to the edit.
TEST_F(SketchBodyTest, ReaderCodesForDamagedAndNewerRecords) {
  const std::vector<StoredRecord> body = TwoPointsAndSegment(this, sketch_);
  ASSERT_EQ(Read(Join(body)), kResultOk);
  DropRead();

  struct Case {
    const char* what;
    void (*edit)(std::vector<StoredRecord>& records);
    ResultCode result;
  } cases[] = {
      {"start record of 35 bytes", [](auto& r) { r[0].payload.resize(35); }, 39},
      {"start record of 37 bytes", [](auto& r) { r[0].payload.push_back(0); }, 4},
      {"selection before the last object",
       [](auto& r) {
         r.insert(r.begin() + IndexOfTag(r, 2000, 1), {9000, U32(1)});
       },
       4},
      {"mark of 8 bytes",
       [](auto& r) {
         r.insert(r.end() - 1, {9005, Cat({U32(1), U32(0)})});
       },
       39},
      {"unknown construction", [](auto& r) { r[IndexOfTag(r, 2000, 2)].payload[0] = 103; }, 12},
      {"free point stored as another class", [](auto& r) { r[IndexOfTag(r, 2000)].payload[6] = 0; }, 12},
      {"parents count beyond the record",
       [](auto& r) {
         // 1000 entries would need 4000 bytes and 8 follow, so the count must be checked against
         // the payload before the entries are read.
         r[IndexOfTag(r, 2002)].payload = Cat({U32(1000), U32(1), U32(2)});
       },
       39},
      {"label text count past the record",
       [](auto& r) {
         // The label record as these cases build it: the level in bytes 0 and 1, 20 more bytes,
         // then the text count at byte 22. Here the count claims 100 characters with 2 bytes
         // behind it.
         r.insert(r.begin() + IndexOfTag(r, 2000) + 1, {2005, Cat({U16(3), Bytes(20, 0), U16(100), U16(0)})});
       },
       39},
      {"label level above 8",
       [](auto& r) {
         r.insert(r.begin() + IndexOfTag(r, 2000) + 1, {2005, Cat({U16(9), Bytes(20, 0), U16(0), U16(0)})});
       },
       12},
      {"label record shorter than its fixed part",
       [](auto& r) {
         // These 12 bytes end before the text count at byte 22 is reached.
         r.insert(r.begin() + IndexOfTag(r, 2000) + 1, {2005, Cat({U16(3), Bytes(10, 0)})});
       },
       39},
      {"newer record after an object",
       [](auto& r) {
         // Record 2007 closes an object's group, so the unknown 8500 stands between two objects.
         r.insert(r.begin() + IndexOfTag(r, 2007) + 1, {8500, U32(0)});
       },
       4},
      // A body cut short is damaged, whatever was read of it.
      {"body cut short before the objects", [](auto& r) { r.erase(r.begin() + IndexOfTag(r, 2000), r.end()); }, 39},
      {"body cut short after an object", [](auto& r) { r.erase(r.begin() + IndexOfTag(r, 2000, 1), r.end()); }, 39},
  };
  for (const Case& c : cases) {
    std::vector<StoredRecord> records = body;
    c.edit(records);
    EXPECT_EQ(Read(Join(records)), c.result) << c.what;
    // From the first failure code on no sketch may come back. Lower codes can come with one, which
    // DropRead then clears for the next case.
    if (c.result >= kResultFirstFailure) {
      EXPECT_EQ(read_, nullptr) << c.what;
    }
    DropRead();
  }
}

TEST_F(SketchBodyTest, AFuzzedBodyDropsItsLabelledObjectWithItsLabel) {
  // The body a fuzzer found: the start of a format-0 body of two points, their segment, its midpoint and a
  // point on it, then records of its own; an object that gets a label record is dropped afterwards, and its
  // label text goes with it (the sanitizer pass finds a leak otherwise).
  GObj* a = Point(0, 0);
  GObj* b = Point(100, 50);
  GObj* segment = sketch_.AddSegment(a, b);
  sketch_.AddMidpoint(segment);
  sketch_.AddPointOn(segment);
  const QByteArray decoded = QByteArray::fromBase64(
      "5CzTSBgAAADQBwAAAAAlAADkAQBVkF7BzcTk5P///////6HhLgAAANUHAAAAAAAlGAAA5AAAAADQBwAAAAAlAADkEQBVkF7BzcTq5P///"
      "////wxIGAAAACVrZWlzBw==");
  const Bytes input(decoded.begin(), decoded.end());
  ASSERT_EQ(input[0] & 0x87, 0x84);  // format 0, a full body, spliced
  const Bytes seed = Write(kSaveOlderEdition);
  // The two bytes after the first choose how much of the seed to keep. Taken modulo the size plus
  // one they give 0 up to the whole seed, and the divisor cannot be zero. The cut depends on the
  // seed's length, so a change to the objects above or to what Write puts out moves it.
  const size_t keep = (size_t{input[1]} | size_t{input[2]} << 8) % (seed.size() + 1);
  Bytes body(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(keep));
  body.insert(body.end(), input.begin() + 3, input.end());
  const ResultCode code = Read(body, kSaveOlderEdition);
  EXPECT_GE(code, kResultFirstFailure);
  EXPECT_EQ(read_, nullptr);

  // A label read for an object whose group then turns out damaged goes with the object.
  LabelOf(a)->level = kLabelAutomatic;
  SetLabelText(a, u"The apex of the figure, named at length", 0);
  std::vector<StoredRecord> records = SplitRecords(Write(kSaveCurrent));
  // Starts at the label record and moves on to the next 2007, which closes the same object's
  // group. Erasing that one leaves a label already read for an object that is never finished.
  size_t end = IndexOfTag(records, 2005);
  ASSERT_LT(end, records.size());
  while (end < records.size() && records[end].tag != 2007) ++end;
  ASSERT_LT(end, records.size());
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(end));
  EXPECT_EQ(Read(Join(records)), kFlattenRecordDamaged);
  EXPECT_EQ(read_, nullptr);
}

TEST_F(SketchBodyTest, AnUnknownConstructionDropsTheObjectAndItsRecords) {
  std::vector<StoredRecord> records = TwoPointsAndSegment(this, sketch_);
  // Changes the low byte of the construction in the segment's header to one the reader does not
  // know. The segment's later records must be skipped with it, and the two points must stay.
  records[IndexOfTag(records, 2000, 2)].payload[0] = 103;
  EXPECT_EQ(Read(Join(records)), kResultUnrecognisedObject);
  ASSERT_NE(read_, nullptr);
  int count = 0;
  for (GObj* o = read_->firstObject; o; o = o->next) ++count;
  EXPECT_EQ(count, 2);
}

TEST_F(SketchBodyTest, HostileCountsAreCheckedAgainstTheInput) {
  Bytes start(36, 0);
  // Sets the object count at bytes 24 to 27 to 4294967295. The start record takes 8 + 36 of the
  // 100 bytes, leaving 56, so a reader that sized an allocation by this count would ask for far
  // more than can follow.
  start[24] = start[25] = start[26] = start[27] = 0xFF;
  Bytes body = Cat({Record(1000, start), Record(9999, Bytes(48, 0))});
  EXPECT_EQ(body.size(), 100u);
  EXPECT_EQ(Read(body), kFlattenRecordDamaged);
  EXPECT_EQ(read_, nullptr);
  DropRead();
}

TEST_F(SketchBodyTest, PartialBodiesCarryTheirGivens) {
  GObj* a = Point(1, 2);
  GObj* b = Point(3, 4);
  sketch_.AddSegment(a, b);
  Sketch* tool = sketch_.sketch();
  // The sketch borrows this stack array for the write alone. It is taken out again right
  // afterwards, before a failed assertion could leave the sketch pointing at memory that is gone.
  ToolGiven givens[2] = {{a, a->genus}, {b, b->genus}};
  tool->toolGivens = givens;
  tool->givenCount = 2;
  std::vector<StoredRecord> records = SplitRecords(Write(kSaveCurrent, 0));
  tool->toolGivens = nullptr;
  tool->givenCount = 0;
  size_t at = IndexOfTag(records, BodyTag::kGivens);
  ASSERT_LT(at, records.size());
  // The count comes first, then the givens as object positions counted from 1.
  EXPECT_EQ(records[at].payload, Cat({U32(2), U32(1), U32(2)}));

  EXPECT_EQ(Read(Join(records), kSaveCurrent, kSectionTool), kResultOk);
  ASSERT_NE(read_, nullptr);
  EXPECT_EQ(read_->givenCount, 2);
  EXPECT_EQ(read_->toolObjectCount, 3);
  DropRead();

  // All of these must be refused whole. 0x40000001 times 4 is 0x100000004, which cut to 32 bits is
  // 4, so a length check done in 32 bits would let that count by. Position 3 is the segment, a
  // step built from the two givens.
  struct Case {
    const char* what;
    Bytes payload;
  } cases[] = {{"one given short", Cat({U32(1), U32(1)})},
               {"count beyond the record", Cat({U32(0x40000001), U32(1), U32(2)})},
               {"empty", Bytes{}},
               {"one object named twice", Cat({U32(2), U32(1), U32(1)})},
               {"a step named as a given", Cat({U32(2), U32(1), U32(3)})}};
  for (const Case& c : cases) {
    std::vector<StoredRecord> edited = records;
    edited[at].payload = c.payload;
    EXPECT_EQ(Read(Join(edited), kSaveCurrent, kSectionTool), kFlattenRecordDamaged) << c.what;
    EXPECT_EQ(read_, nullptr) << c.what;
  }
}

TEST_F(SketchBodyTest, AToolWithACommentReadsBackEqual) {
  GObj* a = Point(1, 2);
  GObj* b = Point(3, 4);
  sketch_.AddSegment(a, b);
  Sketch* tool = sketch_.sketch();
  SetSketchName(u"Perpendicular bisector", tool);
  // The givens run opposite to the objects, so a reader that took them in object order would be
  // caught: b is object 2 and a is object 1, and the record reads 2, 2, 1.
  ToolGiven givens[2] = {{b, b->genus}, {a, a->genus}};
  tool->toolGivens = givens;
  tool->givenCount = 2;
  const char16_t comment[] = u"Select two points.";
  tool->toolComment = const_cast<char16_t*>(comment);
  std::vector<StoredRecord> records = SplitRecords(Write(kSaveCurrent, 0));
  tool->toolComment = nullptr;
  tool->toolGivens = nullptr;
  tool->givenCount = 0;
  const size_t givenAt = IndexOfTag(records, BodyTag::kGivens);
  const size_t commentAt = IndexOfTag(records, BodyTag::kToolText);
  ASSERT_LT(givenAt, records.size());
  ASSERT_LT(commentAt, records.size());
  EXPECT_EQ(commentAt, givenAt + 1) << "the comment follows the givens";
  EXPECT_EQ(records[givenAt].payload, Cat({U32(2), U32(2), U32(1)}));

  ASSERT_EQ(Read(Join(records), kSaveCurrent, kSectionTool), kResultOk);
  ASSERT_NE(read_, nullptr);
  ASSERT_EQ(read_->toolObjectCount, 3);
  ASSERT_EQ(read_->givenCount, 2);
  EXPECT_EQ(read_->toolGivens[0].object, read_->toolObjects[1]);
  EXPECT_EQ(read_->toolGivens[1].object, read_->toolObjects[0]);
  EXPECT_EQ(read_->toolGivens[0].genus, Genus::kPoint);
  ASSERT_NE(read_->toolComment, nullptr);
  EXPECT_EQ(std::u16string(read_->toolComment), comment);
  ASSERT_NE(read_->pageName, nullptr);
  EXPECT_EQ(std::u16string(read_->pageName), u"Perpendicular bisector");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read_->toolObjects[i]->toolIndex, i);
  {
    // Parents are kept as handles, so the read sketch is made current to look one up. The block
    // ends the scope before DropRead destroys that sketch.
    CurrentSketchScope current(read_);
    EXPECT_EQ(ParentObjectAt(read_->toolObjects[2], 0), read_->toolObjects[0]);
  }
  DropRead();
}

// All three points are givens, but the last was made after the segment. The writer puts objects
// out as they stand; the reader wants the free ones ahead of the steps and refuses the tool.
TEST_F(SketchBodyTest, AToolWhoseFreeObjectFollowsAStepIsDamaged) {
  GObj* a = Point(1, 2);
  GObj* b = Point(3, 4);
  sketch_.AddSegment(a, b);
  GObj* c = Point(5, 6);
  Sketch* tool = sketch_.sketch();
  ToolGiven givens[3] = {{a, a->genus}, {b, b->genus}, {c, c->genus}};
  tool->toolGivens = givens;
  tool->givenCount = 3;
  Bytes body = Write(kSaveCurrent, 0);
  tool->toolGivens = nullptr;
  tool->givenCount = 0;
  EXPECT_EQ(Read(body, kSaveCurrent, kSectionTool), kFlattenRecordDamaged);
  EXPECT_EQ(read_, nullptr);
}

TEST_F(SketchBodyTest, CalculationGivensOfOlderToolsShowTheirLabels) {
  CalculationObjectsScope calculations;
  CalculationSpec spec{};
  ASSERT_EQ(InitExpressionRecord(ExpressionKind::kCalculation, &spec), 1);
  GObj* value = NewGObj(kShown, Method::kCalculation, 0, &spec, 0, 1, 0, nullptr);
  ASSERT_NE(value, nullptr);
  // Made without parents, the calculation comes out as a free object, and it is as a free object
  // that it serves as the tool's given.
  ASSERT_EQ(value->constraintIndex, Method::kFree);
  Sketch* tool = sketch_.sketch();
  ToolGiven givens[1] = {{value, value->genus}};
  tool->toolGivens = givens;
  tool->givenCount = 1;
  struct Case {
    int32_t format;
    int32_t displayForm;
  };
  // A tool in the previous version's format comes back set to show its label, while the current
  // format keeps the 0, though both are written from the same object.
  for (const Case& c : {Case{kSavePreviousVersion, kDisplayLabel}, Case{kSaveCurrent, 0}}) {
    ASSERT_EQ(Read(Write(c.format, 0), c.format, kSectionTool), kResultOk) << c.format;
    ASSERT_NE(read_, nullptr);
    ASSERT_EQ(read_->givenCount, 1);
    EXPECT_EQ(MeasurementPartOf(read_->toolObjects[0])->displayForm, c.displayForm) << c.format;
    DropRead();
  }
  tool->toolGivens = nullptr;
  tool->givenCount = 0;
  // The label goes before the object that holds it, and both go while the calculation classes are
  // still set up.
  FreeLabelTextRecord(&value->label);
  DestroyGObj(value, 1, 1);
}

TEST_F(SketchBodyTest, SelectionPageIdAndMarkFollowTheLastObjectInEveryFormat) {
  GObj* a = Point(1, 2);
  GObj* b = Point(3, 4);
  GObj* segment = sketch_.AddSegment(a, b);
  // A newly selected object goes to the head of the list, so the segment, chosen last, is expected
  // first below.
  SelectGObj(a);
  SelectGObj(segment);
  sketch_.sketch()->pageId = 0x1234;
  sketch_.sketch()->markSlots[kBodyMarkSlot] = {b, 1};
  struct Case {
    int32_t format;
    // 0x9234 is 0x1234 with the top bit, 0x8000, set.
    uint16_t pageId;  // the older edition keeps it in record 9001, marked as read from there
  } cases[] = {{kSaveOlderEdition, 0x9234}, {kSavePreviousVersion, 0x1234}, {kSaveCurrent, 0x1234}};
  for (const Case& c : cases) {
    ASSERT_EQ(Read(Write(c.format), c.format), kResultOk) << c.format;
    ASSERT_NE(read_, nullptr);
    std::vector<GObj*> objects;
    for (GObj* o = read_->firstObject; o; o = o->next) objects.push_back(o);
    ASSERT_EQ(objects.size(), 3u) << c.format;
    std::vector<GObj*> selected;
    // The chain may end in null or in the kGObjUnlinked marker, so both stop the walk.
    for (GObj* o = read_->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) selected.push_back(o);
    EXPECT_EQ(selected, (std::vector<GObj*>{objects[2], objects[0]})) << c.format;
    EXPECT_EQ(read_->pageId, c.pageId) << c.format;
    EXPECT_EQ(read_->markSlots[kBodyMarkSlot].object, objects[1]) << c.format;
    DropRead();
  }
  sketch_.sketch()->markSlots[kBodyMarkSlot] = {nullptr, 0};
  DeselectAll();
}

TEST_F(SketchBodyTest, AnOffTraceFadingOfAnOlderEditionReadsBackSigned) {
  // The value is negative, so a reader that widened the stored word without its sign would bring
  // back a large positive number instead of -7.
  sketch_.sketch()->preferences.traceFading = -7;
  Bytes bytes = Write(kSaveOlderEdition);
  ASSERT_EQ(Read(bytes, kSaveOlderEdition), kResultOk);
  ASSERT_NE(read_, nullptr);
  EXPECT_EQ(read_->preferences.traceFading, -7);
}

// A defined coordinate system and Snap Points travel in every later format (the oldest keeps the window's
// corner where Snap Points stands).
TEST_F(SketchBodyTest, ADefinedCoordinateSystemAndSnapPointsReadBack) {
  sketch_.sketch()->windowRect = {0, 0, 400, 300};
  ASSERT_NE(CreateCoordinateSystem(0, kGridSquare, 0, 0, 0, 0, -1, -1), nullptr);
  struct Case {
    int32_t format;
    int32_t snap, read;
  } cases[] = {{kSaveCurrent, 1, 1}, {kSavePreviousVersion, 1, 1}, {kSaveCurrent, 0, 0}};
  for (const Case& c : cases) {
    sketch_.sketch()->snapPoints = c.snap;
    ResultCode written = -1;
    const Bytes bytes = Write(c.format, 1, &written);
    EXPECT_EQ(written, kResultOk) << c.format;
    ASSERT_EQ(Read(bytes, c.format), kResultOk) << c.format;
    ASSERT_NE(read_, nullptr);
    EXPECT_EQ(read_->snapPoints, c.read) << c.format << " " << c.snap;
    int count = 0;
    for (GObj* o = read_->firstObject; o; o = o->next) ++count;
    EXPECT_EQ(count, 6) << c.format;
    // The system comes back as the page's current one.
    const MarkSlot& mark = read_->markSlots[kBodyMarkSlot];
    EXPECT_EQ(mark.state, kMarkSlotMarked) << c.format;
    ASSERT_NE(mark.object, nullptr);
    EXPECT_EQ(mark.object->classIndex, ObjClass::kCoordinateSystem);
    DropRead();
  }
  sketch_.sketch()->snapPoints = 0;
}

// Axes are called x and y as they are made, or what the user named them, and come back from the file so;
// axes a file holds without names are named by their direction as they are read.
TEST_F(SketchBodyTest, AxesKeepTheirNamesThroughSaveAndRead) {
  TextServicesScope services;
  FormattedTextScope text;
  sketch_.sketch()->windowRect = {0, 0, 400, 300};
  GObj* system = CreateCoordinateSystem(0, kGridSquare, 0, 0, 0, 0, -1, -1);
  ASSERT_NE(system, nullptr);
  // Puts h or v in front of the name by the axis's own geometry, so names swapped between the axes
  // would be noticed. The axes are parents 0 and 1 of the system, looked up in whichever sketch is
  // current.
  auto names = [](GObj* axes) {
    std::vector<std::u16string> out;
    for (int i = 0; i < 2; ++i) {
      GObj* axis = ParentObjectAt(axes, i);
      int length = 0;
      const char16_t* label = GetLabelText(axis, kLabelGiven, &length);
      out.push_back((AxisGeometryOf(axis).horizontal ? u"h:" : u"v:") + std::u16string(label, length));
    }
    return out;
  };
  EXPECT_EQ(names(system), (std::vector<std::u16string>{u"h:x", u"v:y"})) << "as made";
  struct Case {
    const char16_t* first;  // the names the user gives, or none
    const char16_t* second;
    bool unnamedInFile;  // written with no name kept
    std::vector<std::u16string> expected;
  } cases[] = {
      {nullptr, nullptr, false, {u"h:x", u"v:y"}},
      {u"time", u"speed", false, {u"h:time", u"v:speed"}},
      {nullptr, nullptr, true, {u"h:x", u"v:y"}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 2; ++i) {
      GObj* axis = ParentObjectAt(system, i);
      // A null name leaves the axis as it is. The cases run in order on the same system, so the
      // third starts with the names time and speed.
      if (const char16_t* name = i == 0 ? c.first : c.second) SetGivenLabel(axis, name, 0);
      // The text stays in memory, but at this level no name goes into the file. The x and y
      // expected of this case must therefore come from the reader's own naming.
      if (c.unnamedInFile) LabelOf(axis)->level = kLabelNumbered;
    }
    for (int32_t format : {kSaveCurrent, kSavePreviousVersion}) {
      ASSERT_EQ(Read(Write(format), format), kResultOk) << format;
      GObj* read = nullptr;
      for (GObj* o = read_->firstObject; o; o = o->next)
        if (o->classIndex == ObjClass::kCoordinateSystem) read = o;
      ASSERT_NE(read, nullptr) << format;
      CurrentSketchScope current(read_);
      EXPECT_EQ(names(read), c.expected) << "format " << format << (c.unnamedInFile ? ", unnamed" : "");
      DropRead();
    }
  }
  // The axes' tick-label texts go back through the formatted-text services installed here, last made first.
  std::vector<GObj*> made;
  // Collected first, because an object destroyed during the walk would take its next pointer with
  // it. Going backwards then removes an object before the ones it was built on.
  for (GObj* o = sketch_.sketch()->firstObject; o; o = o->next) made.push_back(o);
  for (auto o = made.rbegin(); o != made.rend(); ++o) DestroyGObj(*o, 1, 1);
}

// Every field the records carry, object by object, with parents as positions.
struct ObjectDump {
  // Kept as plain values and positions, without pointers or handles, so that dumps of two
  // different sketches can be compared.
  uint32_t constraint, classIndex, genus;
  int32_t hidden, weight, style, pointStyle, order;
  uint32_t flags, colour;
  // An opacity of 0.5 times 65535 is 32767.5, cut to 32767. Comparing this form leaves out
  // differences that come from the rounding alone.
  uint32_t opacity;  // as the header stores it
  int32_t selectable;
  std::vector<size_t> parents;
  std::vector<uint32_t> data;
  std::vector<uint8_t> geometry;
  // The label as record 2005 keeps it (levels from 3 on).
  std::u16string label;
  int32_t labelLevel = 0, labelShown = 0;
  int16_t labelX = 0, labelY = 0;
  double anchor = 0;
  // Compares all members, so a field added above joins the comparison by itself. Doubles have to
  // match exactly, and a NaN anchor would make an object differ even from a perfect copy.
  bool operator==(const ObjectDump&) const = default;
};

std::vector<ObjectDump> Dump(Sketch* sketch) {
  CurrentSketchScope current(sketch);
  std::vector<GObj*> order;
  for (GObj* o = sketch->firstObject; o; o = o->next) order.push_back(o);
  std::vector<ObjectDump> dump;
  for (GObj* o : order) {
    // Filled by position, so these values must stay in the order of the struct's members.
    ObjectDump d{ToU32(o->constraintIndex),
                 o->classIndex,
                 ToU32(o->genus),
                 o->hiddenState,
                 o->lineWeight,
                 o->lineStyle,
                 o->pointStyle,
                 o->layerOrderKey,
                 o->styleFlags,
                 o->colour & 0xFFFFFF,
                 static_cast<uint32_t>(o->fillOpacity * 65535.0f),
                 o->selectable,
                 {},
                 {},
                 {},
                 {},
                 0,
                 0,
                 0,
                 0,
                 0};
    uint32_t count = 0;
    const uint32_t* parents = ListElements(o->parents, &count);
    for (uint32_t i = 0; i < count; ++i) {
      GObj* parent = GObjOfHandle(parents[i]);
      // A handle means something within its own sketch, so the parent's place in the list is kept
      // instead. A parent that is not in the list yields order.size(), which no object has.
      d.parents.push_back(static_cast<size_t>(std::find(order.begin(), order.end(), parent) - order.begin()));
    }
    const uint32_t* data = ListElements(o->data, &count);
    if (data) d.data.assign(data, data + count);
    // A free object's geometry cannot be worked out from anything else, so it is compared; a
    // constructed one's follows from its parents and is left out.
    if (o->constraintIndex == Method::kFree) {
      uint32_t size = GObjClassOf(o->classIndex).ObjectSize - sizeof(GObj);
      auto* part = static_cast<const uint8_t*>(ClassPartOf(o));
      // Takes what follows the common GObj part, up to 32 bytes, so anything further on in a
      // larger class is not compared.
      d.geometry.assign(part, part + std::min<uint32_t>(size, 32));
    }
    // Below this level the label fields stay empty and 0, so differences there do not count.
    if (const LabelBlock* label = LabelOf(o); label->level >= kLabelRequest) {
      int length = 0;
      const char16_t* text = LabelText(label, &length);
      d.label.assign(text, length);
      d.labelLevel = label->level;
      d.labelShown = label->shown;
      d.labelX = o->labelOffsetX;
      d.labelY = o->labelOffsetY;
      d.anchor = label->anchor;
    }
    dump.push_back(d);
  }
  return dump;
}

TEST_F(SketchBodyTest, EveryKindWithFlattenOperationsRoundTrips) {
  GObj* a = Point(1.5, -2);
  GObj* b = Point(30, 40);
  a->colour = 0x123456;
  b->lineWeight = 3;
  b->pointStyle = 2;
  b->hiddenState = kHiddenByUser;
  b->selectable = 0;
  GObj* segment = sketch_.AddSegment(a, b);
  segment->fillOpacity = 0.5f;
  segment->styleFlags = 1;
  sketch_.AddMidpoint(segment);
  GObj* on = sketch_.AddPointOn(segment);
  on->data = vmrtest::DoubleList({0.25});
  sketch_.Add(ObjClass::kStraight, Method::kFree, Genus::kLine);
  // Labelled objects: a shown given label on the heap, moved by hand, and an automatic one kept hidden.
  SetGivenLabel(a, u"Start", 0);
  LabelOf(a)->shown = 1;
  a->labelOffsetX = -12;
  a->labelOffsetY = 3;
  LabelOf(a)->anchor = 0;  // placed: a point anchors at itself
  LabelOf(segment)->level = kLabelAutomatic;
  SetLabelText(segment, u"j", 0);
  for (int32_t format : {kSaveCurrent, kSavePreviousVersion}) {
    ResultCode result = kResultOk;
    Bytes first = Write(format, 1, &result);
    EXPECT_EQ(result, kResultOk) << format;
    ASSERT_EQ(Read(first, format), kResultOk) << format;
    ASSERT_NE(read_, nullptr);
    std::vector<ObjectDump> before = Dump(sketch_.sketch());
    std::vector<ObjectDump> after = Dump(read_);
    // Equality field by field is asked of the current format; the previous one is held to the
    // object count and to the second write below.
    if (format == kSaveCurrent) {
      ASSERT_EQ(before.size(), after.size());
      for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(before[i] == after[i]) << "object " << i;
      }
    } else {
      EXPECT_EQ(after.size(), before.size());
    }
    EXPECT_EQ(read_->preferences.traceFading, sketch_.sketch()->preferences.traceFading);
    StreamHandle again = OpenMemoryWriteStream(256, 1, &result);
    // Writing the read sketch again catches differences a dump does not list, such as the document
    // preferences or the order of records.
    EXPECT_EQ(WriteSketchBody(again, read_, 1, 0, format), kResultOk);
    EXPECT_EQ(vmrtest::TakeStreamBytes(again), first) << "the same bytes on a second write, format " << format;
    DropRead();
  }
}

TEST_F(SketchBodyTest, CurvesAxesAndPointsOnThemRoundTrip) {
  GObj* centre = Point(10, 10);
  GObj* rim = Point(40, 50);
  GObj* circle = sketch_.Add(ObjClass::kCircle, Method::kCircleByCentreAndPoint, Genus::kCircle, {centre, rim});
  ASSERT_NE(circle, nullptr);
  RecomputeGObj(circle, nullptr, 0);
  GObj* interior = sketch_.Add(ObjClass::kCircleInterior, Method::kCircleInterior, Genus::kCircleInterior, {circle});
  RecomputeGObj(interior, nullptr, 0);
  // A point on a circle keeps the cosine and sine of its angle.
  GObj* on = sketch_.AddPointOn(circle);
  // 0.6 squared plus 0.8 squared is 1, so the pair is a true cosine and sine.
  on->data = vmrtest::DoubleList({0.6, 0.8});
  RecomputeGObj(on, nullptr, 0);
  // A point on an arc keeps one share, a point on a polygon its edge share and edge index.
  GObj* arc = Construct(Method::kArcByCentre, {Point(0, 0), Point(10, 0), Point(0, -20)});
  GObj* onArc = sketch_.AddPointOn(arc);
  onArc->data = vmrtest::DoubleList({0.5});
  RecomputeGObj(onArc, nullptr, 0);
  GObj* triangle = Construct(Method::kPolygon, {Point(0, 0), Point(30, 0), Point(0, 40)});
  GObj* onTriangle = sketch_.AddPointOn(triangle);
  // A quarter of the way along the edge with index 1.
  onTriangle->data = vmrtest::DoubleList({0.25, 1});
  RecomputeGObj(onTriangle, nullptr, 0);
  // Two axes through one origin and their coordinate system, with a point plotted on the horizontal axis.
  GObj* origin = Point(200, 300);
  GObj* horizontal = Construct(Method::kAxisByUnitPoint, {origin, Point(260, 300)});
  GObj* vertical = Construct(Method::kAxisByUnitPoint, {origin, Point(200, 240)});
  Construct(Method::kCoordinateSystem, {horizontal, vertical});
  GObj* onAxis = sketch_.AddPointOn(horizontal);
  onAxis->data = vmrtest::DoubleList({0.75});
  RecomputeGObj(onAxis, nullptr, 0);
  // The automatic label counters travel with the page.
  sketch_.sketch()->labels.counters[0] = {2, 1, 0};
  sketch_.sketch()->labels.counters[20] = {0, 3, 0};
  ResultCode result = kResultOk;
  Bytes first = Write(kSaveCurrent, 1, &result);
  EXPECT_EQ(result, kResultOk);
  ASSERT_EQ(Read(first), kResultOk);
  for (int k : {0, 1, 20}) {
    EXPECT_EQ(read_->labels.counters[k].letterIndex, sketch_.sketch()->labels.counters[k].letterIndex) << k;
    EXPECT_EQ(read_->labels.counters[k].number, sketch_.sketch()->labels.counters[k].number) << k;
  }
  ASSERT_NE(read_, nullptr);
  std::vector<ObjectDump> before = Dump(sketch_.sketch());
  std::vector<ObjectDump> after = Dump(read_);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(before[i] == after[i]) << "object " << i;
  StreamHandle again = OpenMemoryWriteStream(256, 1, &result);
  EXPECT_EQ(WriteSketchBody(again, read_, 1, 0, kSaveCurrent), kResultOk);
  EXPECT_EQ(vmrtest::TakeStreamBytes(again), first);
}

// A locus keeps its chain as parents; read back, it samples the same curve again.
TEST_F(SketchBodyTest, ALocusReadsBackWithItsChainAndSamplesTheSameCurve) {
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(100, 100), Point(150, 100)});
  GObj* a = sketch_.AddPointOn(circle);
  a->data = vmrtest::DoubleList({0.6, 0.8});
  RecomputeGObj(a, nullptr, 0);
  GObj* midpoint = sketch_.AddMidpoint(sketch_.AddSegment(a, Point(200, 100)));
  RecomputeGObj(midpoint, nullptr, 0);
  GObj* locus = CreateLocus(circle, 0, midpoint, a, nullptr);
  ASSERT_NE(locus, nullptr);
  ASSERT_EQ(SetPlotSampleCount(locus, 100), 1);
  ResultCode result = kResultOk;
  const Bytes written = Write(kSaveCurrent, 1, &result);
  EXPECT_EQ(result, kResultOk);
  ASSERT_EQ(Read(written), kResultOk);
  ASSERT_NE(read_, nullptr);
  std::vector<ObjectDump> before = Dump(sketch_.sketch());
  std::vector<ObjectDump> after = Dump(read_);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(before[i] == after[i]) << "object " << i;
  CurrentSketchScope current(read_);
  // Fills the read locus with samples worked out from its chain, so that they can be held against
  // the original's. The sketch has to be current while this runs.
  RecomputeAllObjects(0);
  GObj* again = read_->lastObject;
  ASSERT_EQ(again->constraintIndex, Method::kLocusAlongPath);
  ASSERT_TRUE(again->defined);
  const PlotGeometry& g = PlotGeometryOf(again);
  ASSERT_EQ(g.sampleCount, 100);
  EXPECT_EQ(g.plotEnds, PathEndCount::kClosed);
  // Exact equality can be asked because both curves come from the same numbers through the same
  // computation; a chain read back in another order or with a changed value would give other
  // bytes.
  EXPECT_EQ(std::memcmp(g.samples, PlotGeometryOf(locus).samples, size_t(g.sampleCount) * g.sampleStride), 0);
}

TEST_F(SketchBodyTest, ACustomTransformationReadsBackUnderItsName) {
  GObj* p = Point(100, 100);
  ListOffset parents = 0;
  // The order matters: the point to move, then the start and the end of the vector, which here is
  // (30, 40).
  for (GObj* o : {p, Point(0, 0), Point(30, 40)}) ListHeapAppend(&parents, o->handle);
  uint16_t status = 0;
  GObj* image = NewGObj(kShown, Method::kTranslateByVector, parents, nullptr, 0, 1, 0, &status);
  ASSERT_NE(image, nullptr);
  RecomputeGObj(image, nullptr, 0);
  auto* entry = static_cast<CustomTransform*>(std::calloc(1, sizeof(CustomTransform)));
  *entry = {nullptr, u"T", p, image, sketch_.sketch()};
  AddCustomTransform(entry);
  const Bytes written = Write(kSaveCurrent);
  // Released after the write and before the read, so the transformation found on the read sketch
  // comes from the file.
  FreeCustomTransform(entry, true);
  const std::vector<StoredRecord> records = SplitRecords(written);
  const size_t at = IndexOfTag(records, BodyTag::kCustomTransformation);
  ASSERT_LT(at, records.size());
  EXPECT_EQ(records[at].payload.size(), 20u) << "the name's one byte and 19 more";
  ASSERT_EQ(Read(written), kResultOk);
  ASSERT_NE(read_, nullptr);
  ASSERT_EQ(CustomTransformCount(read_), 1);
  EXPECT_EQ(CustomTransformName(read_, 0), u"T");
  const CustomTransform* back = CustomTransformsOf(read_);
  // p was made first and the image last, so these two ends of the object list stand for them.
  EXPECT_EQ(back->preImage, read_->firstObject);
  EXPECT_EQ(back->image, read_->lastObject);
}

}  // namespace

namespace {

// Three labelled points in two text styles: the first two in DejaVu Sans, the third in Geneva.
class TextStyleBodyTest : public SketchBodyTest {
 protected:
  TextStyleBodyTest() {
    host_.faces.push_back(u"Geneva");  // position 4: font word 5
    const uint16_t plain[kTextStyleWordCount] = {2, 14, 2, 1, 1, 0, 0, 1, 1, 1, 0};
    const uint16_t coloured[kTextStyleWordCount] = {5, 20, 1, 2, 2, 0, 0, 256, 129, 1, 0};
    const uint16_t* styles[] = {plain, plain, coloured};
    for (int i = 0; i < 3; ++i) {
      GObj* p = Point(10.0 * i, 5);
      LabelOf(p)->level = kLabelAutomatic;
      SetLabelText(p, i == 2 ? u"C" : i == 1 ? u"B" : u"A", 0);
      std::memcpy(p->textStyle, styles[i], sizeof plain);
      points_.push_back(p);
    }
  }

  std::vector<GObj*> ReadObjects() const {
    std::vector<GObj*> out;
    // With no sketch read the list comes out empty, so a test's size check fails instead of a null
    // being followed.
    for (GObj* o = read_ ? read_->firstObject : nullptr; o; o = o->next) out.push_back(o);
    return out;
  }

  vmrtest::FontTableHost host_;
  std::vector<GObj*> points_;
};

TEST_F(TextStyleBodyTest, ObjectStylesTravelThroughTheFaceAndStyleTables) {
  std::vector<StoredRecord> records = SplitRecords(Write(kSaveCurrent));
  size_t faces = 0, styles = 0, indexes = 0;
  for (const StoredRecord& r : records) {
    faces += r.tag == BodyTag::kFontFace;
    styles += r.tag == BodyTag::kTextStyle;
    indexes += r.tag == ObjectTag::kStyleIndex;
  }
  // Points A and B share a style, so three objects need two faces and two styles, while the index
  // records stay one to an object.
  EXPECT_EQ(faces, 2u);
  EXPECT_EQ(styles, 2u);
  EXPECT_EQ(indexes, 3u);
  EXPECT_EQ(records[IndexOfTag(records, BodyTag::kTextStyle)].payload.size(), 20u);
  EXPECT_LT(IndexOfTag(records, BodyTag::kTextStyle), IndexOfTag(records, PreferenceTag::kFirstDocument));

  host_.faces.pop_back();  // Geneva is not installed where the document opens
  ASSERT_EQ(Read(Join(records)), kResultOk);
  const std::vector<GObj*> read = ReadObjects();
  ASSERT_EQ(read.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The font word is checked apart, since it depends on the faces installed where the document
    // is opened; the words compared here must come back as they were.
    for (int w = kStyleSize; w < kStyleLevel; ++w) EXPECT_EQ(read[i]->textStyle[w], points_[i]->textStyle[w]) << i;
  }
  EXPECT_EQ(read[0]->textStyle[kStyleFont], 2);
  EXPECT_EQ(read[1]->textStyle[kStyleFont], 2);
  EXPECT_EQ(read[2]->textStyle[kStyleFont], 3) << "an unknown Geneva takes the substitute face";
}

TEST_F(TextStyleBodyTest, TheOlderLayoutKeepsEmphasisSizeAndFace) {
  std::vector<StoredRecord> records = SplitRecords(Write(kSaveOlderEdition));
  EXPECT_EQ(IndexOfTag(records, ObjectTag::kStyleIndex), records.size());
  EXPECT_EQ(IndexOfTag(records, BodyTag::kTextStyle), records.size());
  const StoredRecord& old = records[IndexOfTag(records, ObjectTag::kOldStyle, 2)];
  // Three 16-bit words: emphasis, size and face. Slant and underline are folded into the one
  // number 6, and the face is a number inside the file, 2, where the object's own font word is 5.
  EXPECT_EQ(old.payload, (Bytes{6, 0, 20, 0, 2, 0}));
  ASSERT_EQ(Read(Join(records), kSaveOlderEdition), kResultOk);
  const std::vector<GObj*> read = ReadObjects();
  ASSERT_EQ(read.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    for (int w : {kStyleFont, kStyleSize, kStyleWeight, kStyleSlant, kStyleUnderline})
      EXPECT_EQ(read[i]->textStyle[w], points_[i]->textStyle[w]) << i << " word " << w;
  }
}

TEST_F(TextStyleBodyTest, StyleSlotsOutsideTheTablesKeepTheObjectsReadable) {
  std::vector<StoredRecord> records = SplitRecords(Write(kSaveCurrent));
  // An index past the two styles: the object keeps its default style and the body reads on.
  std::vector<StoredRecord> badIndex = records;
  badIndex[IndexOfTag(badIndex, ObjectTag::kStyleIndex, 1)].payload = {5, 0};
  ASSERT_EQ(Read(Join(badIndex)), kResultUnrecognisedObject);
  std::vector<GObj*> read = ReadObjects();
  ASSERT_EQ(read.size(), 3u);
  // The object falls back to the first text style of the page's preferences, while point C after
  // it still gets its own size of 20.
  for (int w = 0; w < kStyleLevel; ++w) EXPECT_EQ(read[1]->textStyle[w], read_->preferences.textStyles[0][w]) << w;
  EXPECT_EQ(read[2]->textStyle[kStyleSize], 20);
  DropRead();

  // A face slot past the face table counts as slot 0.
  std::vector<StoredRecord> badFace = records;
  Bytes& style = badFace[IndexOfTag(badFace, BodyTag::kTextStyle, 1)].payload;
  // 900 is 0x0384, stored low byte first as 0x84 and 0x03, and far beyond the two faces in the
  // file.
  style[0] = 900 & 0xFF;
  style[1] = 900 >> 8;
  ASSERT_EQ(Read(Join(badFace)), kResultOk);
  read = ReadObjects();
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[2]->textStyle[kStyleFont], 2);
  EXPECT_EQ(read[2]->textStyle[kStyleSize], 20);
  DropRead();

  // An empty style record has no payload: its style's words stay unset and the body reads on.
  std::vector<StoredRecord> empty = records;
  empty[IndexOfTag(empty, BodyTag::kTextStyle, 1)].payload.clear();
  ASSERT_EQ(Read(Join(empty)), kResultRecordLong);
  read = ReadObjects();
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1]->textStyle[kStyleSize], points_[1]->textStyle[kStyleSize]) << "the other style is whole";
  DropRead();

  // A short older record takes no emphasis, size 12 and the file's first face for what it lacks.
  std::vector<StoredRecord> older = SplitRecords(Write(kSaveOlderEdition));
  // Keeps the emphasis word and cuts off size and face. The 2 alone stands for the slant, where
  // the 6 of the whole record stood for slant and underline.
  older[IndexOfTag(older, ObjectTag::kOldStyle, 2)].payload = {2, 0};
  ASSERT_EQ(Read(Join(older), kSaveOlderEdition), kResultOk);
  read = ReadObjects();
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[2]->textStyle[kStyleSlant], 2);
  EXPECT_EQ(read[2]->textStyle[kStyleWeight], 1);
  EXPECT_EQ(read[2]->textStyle[kStyleSize], 12);
  EXPECT_EQ(read[2]->textStyle[kStyleFont], 2) << "the file's first face";
}

}  // namespace
