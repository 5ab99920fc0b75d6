#include "text/labels/labels.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/string_groups.h"
#include "model/class_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "text/labels/label_undo.h"
#include "text/styles/text_format_ops.h"
#include "text/text_services.h"

namespace labels_test {

using vmrtest::FixtureSketch;

std::u16string Label(GObj* object, int level = kLabelFromParents) {
  int length = 0;
  const char16_t* text = GetLabelText(object, level, &length);
  return std::u16string(text, length);
}

class LabelsTest : public ::testing::Test {
 protected:
  vmrtest::FixtureKinds kinds_;
  TextServiceOpsInstaller text_{TextServicesRecord()};
  FixtureSketch f_;
};

TEST_F(LabelsTest, PointsRunThroughTheAlphabetThenTakeNumbers) {
  std::vector<std::u16string> labels;
  for (int i = 0; i < 53; ++i) labels.push_back(Label(f_.AddFreePoint(), kLabelAutomatic));
  EXPECT_EQ(labels[0], u"A");
  EXPECT_EQ(labels[25], u"Z");
  EXPECT_EQ(labels[26], u"A[1]");
  EXPECT_EQ(labels[52], u"A[2]");
  GObj* centre = f_.AddFreePoint();
  GObj* circle = f_.Add(ObjClass::kCircle, Method::kCircleByCentreAndPoint, Genus::kCircle, {centre, centre});
  // A circle's label comes from its alphabet, not from its parents.
  EXPECT_EQ(Label(circle, kLabelAutomatic), u"c[1]");
}

TEST_F(LabelsTest, AutoLabelsWrapAtTheEndOfTheAlphabetAndStepWithoutLetters) {
  char16_t out[kAutoLabelRoom];
  LabelCounter& points = f_.sketch()->labels.counters[ObjClass::kPoint];
  points.letterIndex = 26;  // as a document may give it
  NextAutoLabel(out, ObjClass::kPoint);
  EXPECT_EQ(std::u16string(out), u"A");
  std::vector<std::u16string> buttons;
  for (int i = 0; i < 3; ++i) {
    NextAutoLabel(out, ObjClass::kButton);
    buttons.push_back(out);
  }
  EXPECT_EQ(buttons, (std::vector<std::u16string>{u"[1]", u"[2]", u"[3]"}));
}

TEST_F(LabelsTest, DerivedLabelsJoinPrimeAndSeparate) {
  GObj* a = f_.AddFreePoint();
  GObj* b = f_.AddFreePoint();
  EXPECT_EQ(Label(f_.AddSegment(a, b)), u"AB");

  GObj* p1 = f_.AddFreePoint();
  GObj* p2 = f_.AddFreePoint();
  SetGivenLabel(p1, u"P[1]", 0);
  SetGivenLabel(p2, u"P[2]", 0);
  EXPECT_EQ(Label(f_.AddSegment(p1, p2)), u"P[1]|P[2]");

  GObj* centre = f_.AddFreePoint();
  GObj* image = f_.Add(ObjClass::kPoint, Method::kRotateByStoredAngle, Genus::kPoint, {a, centre});
  GObj* second = f_.Add(ObjClass::kPoint, Method::kRotateByStoredAngle, Genus::kPoint, {image, centre});
  EXPECT_EQ(Label(second), u"A''");
  EXPECT_EQ(Label(image), u"A'");

  GObj* f = f_.Add(ObjClass::kCalculation, Method::kFunction, Genus::kFunction);
  GObj* derivative = f_.Add(ObjClass::kCalculation, Method::kDerivative, Genus::kDerivative, {f});
  EXPECT_EQ(Label(derivative), u"f'");
}

// A window that shows an object's name asks for it at the automatic level: a derived name is that object's
// name, and it keeps it, still following its parent's.
TEST_F(LabelsTest, ANameAskedForAsShownKeepsItsDerivedLabel) {
  GObj* a = f_.AddFreePoint();
  GObj* centre = f_.AddFreePoint();
  GObj* image = f_.Add(ObjClass::kPoint, Method::kRotateByStoredAngle, Genus::kPoint, {a, centre});
  GObj* f = f_.Add(ObjClass::kCalculation, Method::kFunction, Genus::kFunction);
  GObj* derivative = f_.Add(ObjClass::kCalculation, Method::kDerivative, Genus::kDerivative, {f});
  GObj* second = f_.Add(ObjClass::kCalculation, Method::kDerivative, Genus::kDerivative, {derivative});
  const struct {
    GObj* object;
    const char16_t* derived;
  } kCases[] = {
      {image, u"A'"},
      {derivative, u"f'"},
      {second, u"f''"},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(Label(c.object, kLabelDerived), c.derived);
    ASSERT_EQ(LabelOf(c.object)->level, kLabelDerived);
  }
  for (const auto& c : kCases) {
    EXPECT_EQ(Label(c.object, kLabelAutomatic), c.derived);
    EXPECT_EQ(LabelOf(c.object)->level, kLabelDerived) << c.object->handle;
  }
  SetGivenLabel(a, u"P", 0);
  SetGivenLabel(f, u"h", 0);
  EXPECT_EQ(Label(image, 0), u"P'");
  EXPECT_EQ(Label(derivative, 0), u"h'");
  SetGivenLabel(derivative, u"k'", 0);
  EXPECT_EQ(Label(second, 0), u"k''");
  // An object whose label is no derived one still takes its letter.
  GObj* b = f_.AddFreePoint();
  EXPECT_EQ(Label(b, kLabelAutomatic), u"B");
}

TEST_F(LabelsTest, FourCharactersStayInlineFiveGoToTheHeap) {
  GObj* p = f_.AddFreePoint();
  ASSERT_EQ(SetLabelText(p, u"ABCD", 0), 0);
  EXPECT_EQ(LabelOf(p)->length, 0);
  EXPECT_EQ(Label(p, 0), u"ABCD");
  ASSERT_EQ(SetLabelText(p, u"ABCDE", 0), 0);
  EXPECT_EQ(LabelOf(p)->length, 5);
  EXPECT_EQ(Label(p, 0), u"ABCDE");
  ASSERT_EQ(SetLabelText(p, u"x", 0), 0);
  EXPECT_EQ(LabelOf(p)->length, 0);
  EXPECT_EQ(Label(p, 0), u"x");
}

// Labels of every length set on many objects (more short ones than the first block of slots holds), changed
// to other lengths and back, and label records made and freed between: each object reads back its own label.
TEST_F(LabelsTest, ManyLabelsOfEveryLengthReadBackAfterChanges) {
  constexpr int kLengths[] = {0, 5, 6, 7, 8, 5, 6, 7, 9, 40, kMaxLabelLength};
  auto text = [&](size_t object, int round) {
    const int length = kLengths[(object * 7 + size_t(round) * 3) % std::size(kLengths)];
    std::u16string made;
    for (int i = 0; i < length; ++i) made.push_back(char16_t(u'a' + (object + size_t(i) + size_t(round)) % 26));
    return made;
  };
  std::vector<GObj*> points;
  for (int i = 0; i < 9000; ++i) points.push_back(f_.AddFreePoint());
  for (int round = 0; round < 4; ++round) {
    std::vector<LabelTextRecord> records(200);
    for (size_t i = 0; i < records.size(); ++i)
      ASSERT_EQ(InitLabelTextRecord(&records[i], text(i, round + 9).c_str()), 0);
    for (size_t i = 0; i < points.size(); ++i) ASSERT_EQ(SetLabelText(points[i], text(i, round).c_str(), 0), 0);
    for (size_t i = 0; i < records.size(); i += 2) FreeLabelTextRecord(&records[i]);
    for (size_t i = 0; i < points.size(); ++i) ASSERT_EQ(Label(points[i], 0), text(i, round)) << i << " " << round;
    for (size_t i = 1; i < records.size(); i += 2) {
      int length = 0;
      const char16_t* read = LabelText(LabelOf(&records[i]), &length);
      ASSERT_EQ(std::u16string(read, size_t(length)), text(i, round + 9)) << i << " " << round;
      FreeLabelTextRecord(&records[i]);
    }
  }
}

// A text that shows a label hears of its change once, and is laid out again.
struct FormatLog {
  static int refreshes;
  static int relayouts;
};
int FormatLog::refreshes = 0;
int FormatLog::relayouts = 0;
constexpr TextFormatOps kLoggingFormat = {
    .TextFormatOf = nullptr,
    .WriteObjectText = nullptr,
    .SetObjectTextFormat = nullptr,
    .TextChangeApplies =
        [](GObj*, int mode) {
          ++FormatLog::refreshes;
          return mode == kRefreshParentLabel ? 1 : 0;
        },
    .RefreshStaleTextObject = [](GObj*) { ++FormatLog::relayouts; },
};

TEST_F(LabelsTest, ALabelChangeRebuildsDerivedLabelsAndReachesTexts) {
  GObjClass row = GObjClassOf(ObjClass::kCaption);
  row.TextFormatInterface = &kLoggingFormat;
  GObjClassRowInstaller captions(ObjClass::kCaption, row);
  FormatLog::refreshes = FormatLog::relayouts = 0;

  GObj* a = f_.AddFreePoint();
  GObj* b = f_.AddFreePoint();
  GObj* segment = f_.AddSegment(a, b);
  GObj* caption = f_.Add(ObjClass::kCaption, Method::kFree, Genus::kText, {a});
  EXPECT_EQ(Label(segment), u"AB");
  SetGivenLabel(a, u"Start", 0);
  EXPECT_EQ(Label(segment, 0), u"Start|B");
  EXPECT_EQ(FormatLog::relayouts, 1);
  EXPECT_EQ(LabelOf(caption)->textChanged, 0);
  EXPECT_EQ(f_.sketch()->labels.changedTextCount, 0);
  // The same text again changes nothing.
  int before = FormatLog::refreshes;
  SetGivenLabel(a, u"Start", 0);
  EXPECT_EQ(FormatLog::refreshes, before);
}

// A label given as a step and taken back by Undo (and given again by Redo) reaches what shows it as the
// change did: the derived label and the text that names the point are built again each time.
TEST_F(LabelsTest, UndoAndRedoOfAGivenLabelReachDerivedLabelsAndTexts) {
  GObjClass row = GObjClassOf(ObjClass::kCaption);
  row.TextFormatInterface = &kLoggingFormat;
  GObjClassRowInstaller captions(ObjClass::kCaption, row);
  GObj* a = f_.AddFreePoint();
  GObj* b = f_.AddFreePoint();
  GObj* segment = f_.AddSegment(a, b);
  f_.Add(ObjClass::kCaption, Method::kFree, Genus::kText, {a});
  ASSERT_EQ(Label(segment), u"AB");
  const std::u16string before = Label(segment, 0);
  {
    LabelChangeRecorder labels;
    SetGivenLabel(a, u"P", 0);
    ASSERT_EQ(labels.RecordAsStep({kUndoChange, kUndoNoGenus}), 1);
  }
  const std::u16string given = Label(segment, 0);
  ASSERT_NE(given, before);
  FormatLog::relayouts = 0;
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Label(segment, 0), before);
  EXPECT_EQ(FormatLog::relayouts, 1) << "the text naming the point is laid out again";
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(Label(segment, 0), given);
  EXPECT_EQ(FormatLog::relayouts, 2);
}

TEST_F(LabelsTest, ALongChainOfImagesIsBoundedNotOverflowing) {
  GObj* centre = f_.AddFreePoint();
  GObj* image = f_.AddFreePoint();
  for (int i = 0; i < 400; ++i)
    image = f_.Add(ObjClass::kPoint, Method::kRotateByStoredAngle, Genus::kPoint, {image, centre});
  int length = 0;
  GetLabelText(image, kLabelFromParents, &length);
  EXPECT_LE(length, kMaxLabelLength);
}

TEST_F(LabelsTest, ResetGivesNewObjectsANumberedOrPlaceholderLabel) {
  GObj* p = f_.AddFreePoint();
  ResetObjectLabel(p);
  EXPECT_EQ(LabelOf(p)->level, kLabelNumbered);
  EXPECT_EQ(Label(p, 0), u"#1");
  EXPECT_EQ(p->labelOffsetX, kDefaultLabelOffsetX);
  LabelTextRecord record;
  ASSERT_EQ(InitLabelTextRecord(&record, u"radius"), 0);
  EXPECT_EQ(LabelOf(&record)->level, kLabelAutomatic);
  FreeLabelTextRecord(&record);
  EXPECT_EQ(LabelOf(&record)->length, 0);
}

// A numbered label is the program's form with the counter in place of its "%d", whatever the counter holds (a
// document may give any), and the counter steps by one; each class counts on its own.
TEST_F(LabelsTest, NumberedLabelsPutTheCounterInTheFormAndStepIt) {
  std::u16string form = GroupString(10, 20);
  const size_t at = form.find(u"%d");
  ASSERT_NE(at, std::u16string::npos);
  for (const int32_t counter : {1, 9, 10, 99, 100, 12345, 99999, 100000, 999999999, 1000000000, 0, -7, -10, INT32_MIN,
                                INT32_MIN + 1, INT32_MAX - 1}) {
    SCOPED_TRACE(counter);
    LabelCounter& points = f_.sketch()->labels.counters[ObjClass::kPoint];
    points.numberedCounter = counter;
    const int32_t segments = f_.sketch()->labels.counters[ObjClass::kStraight].numberedCounter;
    GObj* p = f_.AddFreePoint();
    ResetObjectLabel(p);
    std::u16string number;
    for (char c : std::to_string(counter)) number.push_back(static_cast<char16_t>(c));
    std::u16string expected = form;
    expected.replace(at, 2, number);
    EXPECT_EQ(LabelOf(p)->level, kLabelNumbered);
    EXPECT_EQ(Label(p, 0), expected);
    EXPECT_EQ(points.numberedCounter, counter + 1);
    EXPECT_EQ(f_.sketch()->labels.counters[ObjClass::kStraight].numberedCounter, segments);
  }
}

// Room made for many labels ahead, while some texts of the room in use are out and some were given back,
// serves every text of every length apart: each reads back after others change.
TEST_F(LabelsTest, LabelsBuiltAfterTheirRoomWasMadeAheadReadBackApart) {
  std::vector<GObj*> objects;
  std::vector<std::u16string> texts;
  auto label = [&](int i) {
    std::u16string text = u"L" + std::u16string(size_t(i % 9), u'a' + char16_t(i % 26));
    for (char c : std::to_string(i)) text.push_back(char16_t(c));
    GObj* object = f_.AddFreePoint();
    SetGivenLabel(object, text.c_str(), 0);
    objects.push_back(object);
    texts.push_back(text);
  };
  for (int i = 0; i < 300; ++i) label(i);
  for (int i = 0; i < 300; i += 3) {
    SetGivenLabel(objects[size_t(i)], u"", 0);
    texts[size_t(i)].clear();
  }
  for (const uint32_t count : {0u, 10u, 5000u, 70000u}) {
    SCOPED_TRACE(count);
    ExpectObjectLabels(count);
    for (int i = 0; i < 400; ++i) label(int(objects.size()));
  }
  for (size_t i = 0; i < objects.size(); i += 7) {
    texts[i] = u"#" + texts[i];
    SetGivenLabel(objects[i], texts[i].c_str(), 0);
  }
  for (size_t i = 0; i < objects.size(); ++i) ASSERT_EQ(Label(objects[i], 0), texts[i]) << i;
}

}  // namespace labels_test
