// Description sentences: the sentence chosen for an object, its caret directives expanded into plain text,
// and the clause that says why an object does not exist.
#include "text/sentences/description_sentences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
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
#include "tests/text/description_fixture.h"
#include "text/labels/genus_names.h"
#include "text/labels/labels.h"
#include "text/sentences/description_tree.h"
#include "text/text_services.h"

namespace description_sentences_test {

using vmrtest::gPairs;
using DescriptionSentencesTest = vmrtest::DescriptionFixture;

// With the second argument at 0, DescriptionStringIndex is asked for the Information sentence of
// an object. The table covers three grounds for the choice: the method, the class and the parents'
// number or class. A ratio over three points is described by sentence 57, over two by 56.
TEST_F(DescriptionSentencesTest, PlaceholderIndicesFollowTheObjectsState) {
  std::vector<GObj*> p = Points(4);
  GObj* arc = Object(ObjClass::kArc, Method::kFree, Genus::kArc, {});
  struct Case {
    ConstraintIndex method;
    uint32_t cls;
    std::vector<GObj*> parents;
    int index;
  };
  // Rows that share a method isolate what else decides. kMeasureArcLength gives 53 for four
  // points, 52 for three, 109 for one arc and 111 for one point, so for a single parent the
  // parent's own class counts as well as the number. kFree without parents gives 0 for a point but
  // 126 for a caption, so there the object's class decides.
  const Case cases[] = {
      {Method::kMeasureRatio, ObjClass::kMeasurement, {p[0], p[1], p[2]}, 57},
      {Method::kMeasureRatio, ObjClass::kMeasurement, {p[0], p[1]}, 56},
      {Method::kMeasureArcLength, ObjClass::kMeasurement, {p[0], p[1], p[2], p[3]}, 53},
      {Method::kMeasureArcLength, ObjClass::kMeasurement, {p[0], p[1], p[2]}, 52},
      {Method::kMeasureArcLength, ObjClass::kMeasurement, {arc}, 109},
      {Method::kMeasureArcLength, ObjClass::kMeasurement, {p[0]}, 111},
      {Method::kMeasureArcAngle, ObjClass::kMeasurement, {p[0], p[1], p[2], p[3]}, 51},
      {Method::kMeasureArcAngle, ObjClass::kMeasurement, {p[0], p[1], p[2]}, 50},
      {Method::kMeasureArcAngle, ObjClass::kMeasurement, {arc}, 110},
      {Method::kFree, ObjClass::kPoint, {}, 0},
      {Method::kFree, ObjClass::kCaption, {}, 126},
      {Method::kPictureInRectangle, ObjClass::kPicture, {p[0], p[1]}, 115},
  };
  for (const Case& c : cases) {
    // The genus is kMeasurement in every row, the point, caption and picture rows included, so a
    // differing index can't come from it.
    GObj* object = Object(c.cls, c.method, Genus::kMeasurement, c.parents);
    EXPECT_EQ(DescriptionStringIndex(object, 0), c.index) << ToU32(c.method) << " " << c.parents.size();
  }
}

TEST_F(DescriptionSentencesTest, ButtonsAreDescribedByKindToggleAndTargets) {
  std::vector<GObj*> p = Points(3);
  struct Case {
    int32_t kind;
    uint16_t flags;
    int targets;
    int index;
  };
  // Kind 0 shows the order of choice: two targets give 84, one target gives 97, and flag 0x4 with
  // two targets gives 95. Kind 3 moves from 87 to 94 when a third target is added. In the last row
  // 0x104 masked to its low byte is 0x4, hence 95 again.
  const Case cases[] = {
      {0, 0, 2, 84}, {1, 0, 2, 85}, {2, 0, 2, 86},    {3, 0, 2, 87},     {4, 0, 1, 88},   {5, 0, 0, 89}, {6, 0, 0, 90},
      {7, 0, 2, 91}, {8, 0, 1, 92}, {9, 0, 2, 93},    {3, 0, 3, 94},     {0, 0x4, 2, 95}, {2, 0, 1, 96}, {0, 0, 1, 97},
      {1, 0, 1, 98}, {7, 0, 1, 99}, {1, 0x4, 1, 100}, {0, 0x104, 2, 95},  // only the low byte holds flags
  };
  for (const Case& c : cases) {
    // The targets are the first c.targets of the three points made above, so a new row can't ask
    // for more than three without making more points first.
    GObj* button = Object(ObjClass::kButton, Method::kActionButton, Genus::kActionButton,
                          std::vector<GObj*>(p.begin(), p.begin() + c.targets));
    // Kind and flags are written into the button's head after the object is built, and must be in
    // place before the index is asked for.
    ButtonHeadOf(button)->kind = c.kind;
    ButtonHeadOf(button)->flags = c.flags;
    EXPECT_EQ(DescriptionStringIndex(button, 0), c.index) << c.kind << " " << c.targets;
  }
}

TEST_F(DescriptionSentencesTest, MidpointNamesItsSegmentWithGenusNames) {
  GObj* segment = Labelled(f_.AddSegment(Point(u"P"), Point(u"Q")), u"AB");
  GObj* midpoint = Labelled(f_.AddMidpoint(segment), u"M");
  EXPECT_EQ(vmrtest::Utf8(DescribeObjectText(midpoint)), "Midpoint M is the midpoint of Segment AB.");
  // Sentence 2 is expanded here by its number, without going through the choice that
  // DescribeObjectText makes for the midpoint.
  EXPECT_EQ(Text(kSentenceGroup, 2, segment), "Segment AB connects Point P and Point Q.");
}

TEST_F(DescriptionSentencesTest, AClauseSaysWhyAnObjectDoesNotExist) {
  GObj* a = Point(u"A");
  GObj* b = Point(u"B");
  GObj* segment = Labelled(f_.AddSegment(a, b), u"AB");
  GObj* midpoint = Labelled(f_.AddMidpoint(segment), u"M");
  midpoint->defined = 0;
  // No missing parent: the method's own reason (a midpoint's is clause 1).
  EXPECT_EQ(Text(kSentenceGroup, 1, midpoint),
            "Midpoint M is the midpoint of Segment AB. It does not currently exist.");
  // One missing parent: clause 2 names it.
  a->defined = 0;
  // Point A is undefined too, yet the clause counts one missing parent and names the segment,
  // because A is a parent of the segment and not of the midpoint. A is counted further down, where
  // an object has both A and the segment as parents.
  segment->defined = 0;
  std::u16string clause;
  int one = 0;
  GObj* missing = nullptr;
  EXPECT_EQ(UndefinedClause(midpoint, &clause, &one, &missing), 1);
  EXPECT_EQ(one, 1);
  EXPECT_EQ(missing, segment);
  std::string text = vmrtest::Utf8(DescribeObjectText(midpoint));
  EXPECT_TRUE(text.ends_with(". It does not currently exist because Segment AB does not exist.")) << text;
  // Several missing parents: clause 3.
  GObj* both = Object(ObjClass::kStraight, Method::kSegment, Genus::kSegment, {a, segment});
  both->defined = 0;
  EXPECT_TRUE(Text(kSentenceGroup, 2, both).ends_with("because some of its parents do not exist."))
      << Text(kSentenceGroup, 2, both);
  // Nothing while the sketch is busy, nor for an object that exists.
  f_.sketch()->pendingDefaults = 1;
  // The midpoint is still undefined here, so the empty text comes from pendingDefaults alone. The
  // flag is put back at once so that the last check depends on the object's own state.
  EXPECT_EQ(Directive(u'#', midpoint), "");
  f_.sketch()->pendingDefaults = 0;
  // A was made undefined above, so the conditional picks B, which exists. For such an object the
  // result is 0 and the three outputs may be null.
  EXPECT_EQ(UndefinedClause(a->defined ? a : b, nullptr, nullptr, nullptr), 0);
}

TEST_F(DescriptionSentencesTest, APointPlacedByAValueAsksItsClassWhy) {
  GObj* axis = Point(u"x");
  GObj* point = Labelled(Object(ObjClass::kPoint, Method::kPlottedStoredValue, Genus::kPoint, {axis}), u"P");
  // Checks the premise: the method's own entry is 21, while the class row installed below answers
  // 16. The two numbers differ, so the expanded sentence shows that the class was asked.
  ASSERT_EQ(ConstraintAt(Method::kPlottedStoredValue).UndefinedTextIndex, 21);
  point->defined = 0;
  // The row is copied from the table and put back with just WhyUndefined changed, so the rest of
  // the class's behaviour stays as it was.
  GObjClass row = GObjClassOf(ObjClass::kPoint);
  row.WhyUndefined = [](const GObj*) { return 16; };
  ReplaceGObjClassRow(ObjClass::kPoint, row);
  EXPECT_EQ(Directive(u'#', point), " It does not currently exist because the parameter value is out of range.");
}

TEST_F(DescriptionSentencesTest, LabelListsShowSixLabelsAtMost) {
  std::vector<GObj*> p = Points(7);
  // The inner braces hold two iterators, which build a vector of the first six points, A to F.
  // That is the longest list shown without an ellipsis; the polygon over seven points is one past
  // the limit.
  GObj* six = Object(ObjClass::kPolygon, Method::kPolygon, Genus::kPolygon, {p.begin(), p.begin() + 6});
  GObj* seven = Object(ObjClass::kPolygon, Method::kPolygon, Genus::kPolygon, p);
  EXPECT_EQ(Directive(u'y', six), "A, B, C, D, E, F");
  // The three escaped bytes are the UTF-8 form of "…", which replaces the seventh label.
  EXPECT_EQ(Directive(u'y', seven), "A, B, C, D, E, F, \xE2\x80\xA6");
  EXPECT_EQ(Directive(u'x', seven), "7");
  EXPECT_EQ(Directive(u'Y', seven, 2), "points");
  // W and w share the parents out by position, counted from 0: even positions give A, C, E, G and
  // odd ones B, D, F. The genus name in front is that of the parents, not of the polygon.
  EXPECT_EQ(Directive(u'W', seven, 0), "Points A, C, E, G");
  EXPECT_EQ(Directive(u'w', seven, 0), "Points B, D, F");
  EXPECT_EQ(Directive(u'v', six), "A to B, C to D, E to F");
}

TEST_F(DescriptionSentencesTest, ParentsAndStoredNumbersBeyondTheListsGiveNothing) {
  std::vector<GObj*> p = Points(2);
  GObj* object = Object(ObjClass::kStraight, Method::kSegment, Genus::kSegment, p);
  // The object has two parents. C reads the second, Point B, while E and e ask for parents past
  // the end and must give an empty text rather than read beyond the list.
  EXPECT_EQ(Directive(u'E', object), "");
  EXPECT_EQ(Directive(u'e', object), "");
  EXPECT_EQ(Directive(u'C', object), "Point B");
  // Two data words hold the real at byte 0 only.
  object->data = vmrtest::DoubleList({2.5});
  // Letters marked true can be answered from the one stored real; the others need numbers that lie
  // past it and must come out empty.
  struct Case {
    char16_t letter;
    bool shown;
  } cases[] = {{u'6', true}, {u'7', false}, {u'1', false}, {u'2', false}, {u'4', false}, {u'9', false}, {u'Q', true}};
  for (const Case& c : cases) EXPECT_EQ(!Directive(c.letter, object).empty(), c.shown) << static_cast<char>(c.letter);
  // The stored 2.5 is written by this directive as 250, a hundred times the number.
  EXPECT_EQ(Directive(u'8', object), "250");
}

TEST_F(DescriptionSentencesTest, IterationRulesListTheirMappings) {
  std::vector<GObj*> p = Points(4);
  GObj* rule = Labelled(Object(ObjClass::kIterationRule, Method::kIterationRule, Genus::kIterationRule, p), u"R");
  // The pair count splits the parents: the first gPairs are the starting objects and the next
  // gPairs their images. With 2, A and B go to C and D. With 1, A goes to B, C and D are not
  // mentioned, and the sentence changes from 16 to 14.
  gPairs = 2;
  EXPECT_EQ(DescriptionStringIndex(rule, 0), 16);
  EXPECT_EQ(Directive(u'V', rule), "A to C, B to D");
  EXPECT_EQ(Directive(u'I', rule), "A, B");
  EXPECT_EQ(Directive(u'i', rule), "C, D");
  EXPECT_EQ(Directive(u't', rule, 2), "points");
  EXPECT_EQ(Directive(u':', rule), "2");
  gPairs = 1;
  EXPECT_EQ(DescriptionStringIndex(rule, 0), 14);
  EXPECT_EQ(Text(kSentenceGroup, 14, rule), "Rule R iterates A to B.");
}

// Every Information sentence expands for an object of a method that uses it: no directive is left over and
// every directive but the clause gives a text.
TEST_F(DescriptionSentencesTest, EverySentenceExpandsForAnObjectOfItsMethod) {
  // Stays installed until the test ends, because objects described by their expression need a
  // definition text during both expansions below.
  DefinitionTextOpsInstaller definitions{WithExpressionText()};
  std::set<int> covered;
  for (const vmrtest::SentenceRow& row : EverySentenceRows()) {
    GObj* object = RowObject(row);
    // Rows that their method doesn't choose are still expanded by number, so they count as covered
    // without the check on the choice.
    if (row.chosenByMethod) {
      ASSERT_EQ(DescriptionStringIndex(object, 0), row.index) << ToU32(row.method);
    }
    const std::u16string sentence = GroupString(kSentenceGroup, row.index);
    ASSERT_FALSE(sentence.empty()) << row.index;
    const std::string text = Text(kSentenceGroup, row.index, object);
    EXPECT_EQ(text.find('^'), std::string::npos) << row.index << ": " << text;
    // Walks the raw sentence and expands each directive alone, which catches one that gives
    // nothing and would go unnoticed in the full text. A caret at the very end would read the
    // terminating null, which std::u16string allows.
    for (size_t at = sentence.find(u'^'); at != std::u16string::npos; at = sentence.find(u'^', at + 1)) {
      const char16_t letter = sentence[at + 1];
      if (letter == u'#') continue;
      EXPECT_FALSE(Directive(letter, object).empty()) << row.index << " ^" << static_cast<char>(letter);
    }
    covered.insert(row.index);
  }
  // Coverage runs from 0 to 150 inclusive, so a new sentence needs both a row in EverySentenceRows
  // and a higher bound here.
  for (int index = 0; index <= 150; ++index) EXPECT_TRUE(covered.count(index)) << "no object describes " << index;
}

}  // namespace description_sentences_test
