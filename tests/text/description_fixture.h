/*
 * Builds the test objects from which sentences are described. The constructor puts its own sizes
 * and callbacks into the shared class table, EverySentenceRows lists the cases as plain data, and
 * RowObject turns one row into an object with parents, label, button state and stored numbers.
 * Text and Directive then turn the formatter's UTF-16 output into UTF-8 for comparison. The pair
 * count travels outside the object, in the global gPairs, so an object has to be described before
 * RowObject is called for the next row.
 */
#pragma once
// A sketch in which an object of every construction method, and of every state that chooses a sentence of
// its own, can be described in words: the rows name the sentence index and how to make such an object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/genera.h"
#include "model/object_factory.h"
#include "model/sketch.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/support.h"
#include "text/labels/genus_names.h"
#include "text/labels/labels.h"
#include "text/sentences/description_sentences.h"
#include "text/sentences/description_tree.h"
#include "text/text_services.h"

namespace vmrtest {

// Rows are written as positional initialisers, so a new field belongs at the end, with a default.
// A buttonKind of -1 means that no button head is filled in, and buttonFlags is then ignored.
// RowObject never reads chosenByMethod; it is false just for the rows whose sentence no method
// leads to.
struct SentenceRow {
  int index;
  ConstraintIndex method;
  uint32_t cls;
  GenusIndex genus;
  int32_t buttonKind = -1;
  uint16_t buttonFlags = 0;
  int parents = 6;  // -1: the arc
  int32_t pairs = 1;
  uint8_t firstDataByte = 0;
  bool chosenByMethod = true;
};

// Count words of iteration rules and tables in these tests.
inline int32_t gPairs = 1;
// Reads gPairs at the moment of the call, not when the object is made. Rows 14 and 16 share
// method, class and parents and differ only in this count, 1 against 2.
inline int CountWords(const GObj*, int32_t* pairs, int32_t* rows) {
  *pairs = gPairs;
  *rows = 2;
  return 1;
}
inline int PlotRange(const GObj*, double* lower, double* upper, uint32_t* measures) {
  *lower = -2;
  *upper = 3;
  *measures = 0;
  return 1;
}

class DescriptionFixture : public ::testing::Test {
 protected:
  // Each class row is copied, changed in one field and put back, so its other fields keep the
  // values they had. A class whose row is replaced here also belongs in the list given to rows_.
  DescriptionFixture()
      : rows_({ObjClass::kButton, ObjClass::kIterationRule, ObjClass::kTable, ObjClass::kPlot, ObjClass::kPicture,
               ObjClass::kPoint}) {
    LoadGenusNameForms();
    f_.sketch()->preferences.italicLabels = 0;
    // The global outlives a fixture, so a count of 2 left by an earlier test would otherwise carry
    // over into this one.
    gPairs = 1;
    GObjClass button = GObjClassOf(ObjClass::kButton);
    // Makes room for the ButtonHead behind the GObj, which RowObject writes through ButtonHeadOf.
    button.ObjectSize = sizeof(GObj) + sizeof(ButtonHead);
    ReplaceGObjClassRow(ObjClass::kButton, button);
    for (uint32_t counted : {ObjClass::kIterationRule, ObjClass::kTable}) {
      GObjClass row = GObjClassOf(counted);
      row.CountWords = CountWords;
      ReplaceGObjClassRow(counted, row);
    }
    GObjClass plot = GObjClassOf(ObjClass::kPlot);
    plot.ParameterRange = PlotRange;
    ReplaceGObjClassRow(ObjClass::kPlot, plot);
  }
  GObj* Labelled(GObj* object, const char16_t* label) {
    SetGivenLabel(object, label, 0);
    return object;
  }
  GObj* Point(const char16_t* label) { return Labelled(f_.AddFreePoint(), label); }
  std::vector<GObj*> Points(int n) {
    std::vector<GObj*> points;
    // Labels run on from A, so n = 6 gives A to F. The temporary string lives until the end of
    // this statement, so its pointer is good only during the call to Point.
    for (int i = 0; i < n; ++i) points.push_back(Point(std::u16string(1, static_cast<char16_t>(u'A' + i)).c_str()));
    return points;
  }
  // An object of a class and method over parents.
  GObj* Object(uint32_t cls, ConstraintIndex method, GenusIndex genus, const std::vector<GObj*>& parents) {
    GObj* object = f_.Add(cls, method, genus);
    ListOffset list = 0;
    for (GObj* parent : parents) ListHeapAppend(&list, parent->handle);
    SetGObjParents(object, list);
    return object;
  }
  // Owns the buffer it gets back: the text is converted before the buffer is freed. A null result
  // becomes "(null)", so a failed expansion shows up in a comparison instead of crashing.
  static std::string Text(int group, int item, GObj* object) {
    char16_t* text = FormatGroupString(group, item, object);
    std::string utf8 = text ? Utf8(text) : "(null)";
    std::free(text);
    return utf8;
  }
  static std::string Directive(char16_t letter, GObj* object, int variant = 0) {
    return Utf8(DescriptionDirectiveText(letter, variant, object, kDirectiveTextLimit));
  }

  // The definition operations with a calculation's expression as plain text ("x + 1").
  static DefinitionTextOps WithExpressionText() {
    // Starts from the operations installed now and changes one entry. The result is only returned;
    // the caller has to install it.
    DefinitionTextOps ops = InstalledDefinitionTextOps();
    ops.ExpressionText = [](GObj*, char16_t* buffer, int32_t limit) -> int32_t {
      const std::u16string text = u"x + 1";
      // Copies at most limit - 1 characters but reports the full length of 5 regardless: a limit
      // of 4 copies "x +" and still returns 5. A null buffer just asks for the length.
      if (buffer && limit > 0) std::copy_n(text.data(), std::min<int32_t>(limit - 1, 5), buffer);
      return 5;
    };
    return ops;
  }
  // One row per sentence index (some indices more than once): the methods that carry their sentence's
  // index, then the sentences the object's state chooses.
  std::vector<SentenceRow> EverySentenceRows() {
    std::vector<SentenceRow> rows;
    // The methods that carry their sentence's index.
    for (int c = 0; c < kConstraintCount; ++c) {
      const ConstraintRecord& record = ConstraintAt(ConstraintIndex{static_cast<uint32_t>(c)});
      // Records with an index above 150 get no row from this loop; where the object's state
      // decides the sentence, the table below supplies the rows.
      if (record.SentenceIndex > 150) continue;
      // Result classes beyond kTickMark are made as points, so that each row names a class an
      // object can be given.
      uint32_t cls = record.ResultClass <= ObjClass::kTickMark ? record.ResultClass : ObjClass::kPoint;
      // A button becomes a caption because this row leaves buttonKind at -1, and RowObject would
      // fill no button head for it. The defaults also give it six parents and one pair.
      rows.push_back({record.SentenceIndex, ConstraintIndex{static_cast<uint32_t>(c)},
                      cls == ObjClass::kButton ? ObjClass::kCaption : cls, Genus::kPoint});
    }
    // The sentences the object's state chooses.
    const SentenceRow chosen[] = {
        {0, Method::kFree, ObjClass::kPoint, Genus::kPoint, -1, 0, 0},
        {14, Method::kIterationRule, ObjClass::kIterationRule, Genus::kIterationRule, -1, 0, 4, 1},
        {15, Method::kIterationRuleByValue, ObjClass::kIterationRule, Genus::kIterationRule, -1, 0, 4, 1},
        {16, Method::kIterationRule, ObjClass::kIterationRule, Genus::kIterationRule, -1, 0, 4, 2},
        {17, Method::kIterationRuleByValue, ObjClass::kIterationRule, Genus::kIterationRule, -1, 0, 4, 2},
        {50, Method::kMeasureArcAngle, ObjClass::kMeasurement, Genus::kMeasurement, -1, 0, 3},
        {51, Method::kMeasureArcAngle, ObjClass::kMeasurement, Genus::kMeasurement, -1, 0, 4},
        {52, Method::kMeasureArcLength, ObjClass::kMeasurement, Genus::kMeasurement, -1, 0, 3},
        {53, Method::kMeasureArcLength, ObjClass::kMeasurement, Genus::kMeasurement, -1, 0, 4},
        {56, Method::kMeasureRatio, ObjClass::kMeasurement, Genus::kMeasurement, -1, 0, 2},
        {57, Method::kMeasureRatio, ObjClass::kMeasurement, Genus::kMeasurement, -1, 0, 3},
        {58, Method::kCalculation, ObjClass::kCalculation, Genus::kMeasurement, -1, 0, 2},
        {79, Method::kFunctionPlot, ObjClass::kPlot, Genus::kFunctionPlot, -1, 0, 2},
        {101, Method::kParametricColour, ObjClass::kPoint, Genus::kPoint, -1, 0, 2},
        {102, Method::kParametricColour, ObjClass::kPoint, Genus::kPoint, -1, 0, 5, 1, 0x30},
        {103, Method::kParametricColour, ObjClass::kPoint, Genus::kPoint, -1, 0, 5, 1, 0x10},
        {109, Method::kMeasureArcLength, ObjClass::kMeasurement, Genus::kMeasurement, -1, 0, -1},
        {110, Method::kMeasureArcAngle, ObjClass::kMeasurement, Genus::kMeasurement, -1, 0, 1},
        {111, Method::kMeasureArcLength, ObjClass::kMeasurement, Genus::kMeasurement, -1, 0, 1},
        {118, Method::kFree, ObjClass::kPicture, Genus::kPicture, -1, 0, 0},
        {124, Method::kFree, ObjClass::kPicture, Genus::kDrawing, -1, 0, 0},
        {126, Method::kFree, ObjClass::kCaption, Genus::kLinkedText, -1, 0, 0},
        {127, Method::kFree, ObjClass::kCalculation, Genus::kFunction, -1, 0, 0},
        {128, Method::kFree, ObjClass::kCalculation, Genus::kMeasurement, -1, 0, 0},
        {89, Method::kFree, ObjClass::kButton, Genus::kActionButton, 5, 0, 0},
        {90, Method::kFree, ObjClass::kButton, Genus::kActionButton, 6, 0, 0},
        {94, Method::kActionButton, ObjClass::kButton, Genus::kActionButton, 3, 0, 4},
        {95, Method::kActionButton, ObjClass::kButton, Genus::kActionButton, 0, 4, 2},
        {96, Method::kActionButton, ObjClass::kButton, Genus::kActionButton, 2, 0, 1},
        {97, Method::kActionButton, ObjClass::kButton, Genus::kActionButton, 0, 0, 1},
        {98, Method::kActionButton, ObjClass::kButton, Genus::kActionButton, 1, 0, 1},
        {99, Method::kActionButton, ObjClass::kButton, Genus::kActionButton, 7, 0, 1},
        {100, Method::kActionButton, ObjClass::kButton, Genus::kActionButton, 1, 4, 1},
    };
    rows.insert(rows.end(), std::begin(chosen), std::end(chosen));
    // The index is 84 plus the kind, so kind 3 gives 87 and kind 9 gives 93. Kinds 5 and 6 are
    // left out because 89 and 90 are already in the table above, as free buttons without parents.
    for (int32_t kind : {0, 1, 2, 3, 4, 7, 8, 9})
      rows.push_back({84 + kind, Method::kActionButton, ObjClass::kButton, Genus::kActionButton, kind, 0, 2});
    for (ConstraintIndex picture : {Method::kPictureAtCorner, Method::kPictureCentred, Method::kPictureInRectangle,
                                    Method::kPictureInParallelogram, Method::kCroppedPicture}) {
      // The index follows the method's number, so this relies on the order of the picture methods.
      // The drawing sentence lies 6 above the picture one, as 124 does above 118 for free objects.
      const int index = static_cast<int>(ToU32(picture)) + 17;
      rows.push_back({index, picture, ObjClass::kPicture, Genus::kPicture, -1, 0, 3});
      rows.push_back({index + 6, picture, ObjClass::kPicture, Genus::kDrawing, -1, 0, 3});
    }

    // Sentences of angles between two directions, which no method of the table chooses: they expand for any
    // object with the parents they name.
    for (int index = 141; index <= 145; ++index)
      rows.push_back({index, Method::kFree, ObjClass::kPoint, Genus::kPoint, -1, 0, 6, 1, 0, false});
    return rows;
  }
  // An object of the row labelled K, over the row's parents, with stored numbers.
  GObj* RowObject(const SentenceRow& row) {
    // The six points and the arc are made once and shared as parents by all later rows of the same
    // fixture.
    if (p_.empty()) {
      p_ = Points(6);
      arc_ = Labelled(Object(ObjClass::kArc, Method::kFree, Genus::kArc, {}), u"c");
    }
    gPairs = row.pairs;
    // The clamp keeps -1 from forming an iterator before the start; the arc then replaces the
    // empty list. A count above 6 would run past the end of p_.
    std::vector<GObj*> parents(p_.begin(), p_.begin() + std::max(row.parents, 0));
    if (row.parents < 0) parents = {arc_};
    GObj* object = Labelled(Object(row.cls, row.method, row.genus, parents), u"K");
    if (row.buttonKind >= 0) {
      ButtonHeadOf(object)->kind = row.buttonKind;
      ButtonHeadOf(object)->flags = row.buttonFlags;
    }
    object->data = DoubleList({1.5, 2.5, 0, 0, 4.5, 5.5, 0, 7.5});
    // The byte overlays the start of the numbers just stored, so it has to be written after the
    // list is made. Rows that name no byte write 0.
    uint32_t words = 0;
    *reinterpret_cast<uint8_t*>(ListElements(object->data, &words)) = row.firstDataByte;
    return object;
  }

  // Members are built in this order before the constructor body runs and destroyed in reverse, so
  // the sketch goes before the text services and class rows it was made under.
  FixtureKinds kinds_;
  ScopedClassRows rows_;
  TextServicesScope text_;
  FixtureSketch f_;
  // Empty until the first RowObject call, which takes that as the sign that arc_ is unset too.
  std::vector<GObj*> p_;
  GObj* arc_ = nullptr;
};

}  // namespace vmrtest
