/*
 * Runs the translate, rotate, dilate and reflect commands, numbered 0 to 3, on a test sketch and
 * checks the images, messages and undo steps they leave. The sketch's transformation record and
 * its marks together choose the construction method. While the dialog is open, a script edits the
 * record and calls back so that the command renews its preview; OK then keeps one result and
 * Cancel removes it. Record and marks outlast a command, so tests set what they depend on before
 * they run one.
 */
#include "interact/commands/transform_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "foundation/list_heap.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer.h"
#include "interact/tools/drop_targets.h"
#include "interact/tools/picking.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/transformations.h"
#include "model/methods.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/recording_host.h"
#include "tests/support/support.h"
#include "text/sentences/description_sentences.h"

namespace vmrtest {
namespace transform_commands_test {

using namespace MarkSlotIndex;

// Answers the transformation dialogs with a script that may edit the record and tell the command of the
// changes, then OK or Cancel.
class DialogHost : public RecordingHost {
 public:
  // The command hands over its record as data and its change callback as an untyped pointer. Both
  // casts must match the types the command passes, as the compiler cannot check them.
  bool RunDialogByKind(void* owner, void* callback, int kind, void* data, uint32_t value) override {
    kinds.push_back(kind);
    helpTopics.push_back(value);
    auto* record = static_cast<TransformationParameters*>(data);
    auto changed = reinterpret_cast<TransformChangeCallback>(callback);
    // The closure tells the command of a change with the owner it supplied. An edit without this
    // call stays unseen until the dialog closes. With no script the dialog is answered as it
    // opened.
    if (script) script(record, [&] { changed(owner, record); });
    return confirm;
  }
  std::function<void(TransformationParameters*, const std::function<void()>&)> script;
  bool confirm = true;
  std::vector<int> kinds;
  std::vector<uint32_t> helpTopics;
};

class TransformCommandsTest : public InteractTest {
 protected:
  void SetUp() override { ActivateCurrentSketch(); }
  // Runs before the scopes and host below are destroyed, while the selection and log can still be
  // cleared through them.
  void TearDown() override {
    DeselectAll();
    DiscardUndoLog();
  }
  // The sketch's own record and not a copy, so what a test writes here is what the next command
  // starts from.
  TransformationParameters& Record() { return sketch_.sketch()->transformParams; }
  void SetFields(const std::function<void(TransformRecordFields*)>& edit) {
    TransformRecordFields f = TransformFieldsOf(Record());
    edit(&f);
    SetTransformFields(&Record(), f);
  }
  static PointD At(const GObj* point) { return PointGeometryOf(point).position; }
  // Titles of the message boxes the host recorded, in order. The transformation dialogs are noted
  // apart from these, in kinds.
  std::vector<std::u16string> Titles() const {
    std::vector<std::u16string> titles;
    for (const auto& d : host_.dialogs) titles.push_back(d.title);
    return titles;
  }
  // Walks the sketch's object list, so an object that a refused or cancelled command left behind
  // shows up whatever its method.
  size_t ObjectCount() const {
    size_t n = 0;
    for (GObj* o = sketch_.sketch()->firstObject; o; o = o->next) ++n;
    return n;
  }

  MemoryReserveHeld reserve_;
  CommandLayerScope layer_;
  TransformCommandsScope transforms_;
  DialogHost host_;
};

TEST_F(TransformCommandsTest, ConstraintFollowsKindMethodsAndMarks) {
  GObj* a = Point(0, 0);
  GObj* b = Point(50, 0);
  GObj* c = Point(0, 50);
  GObj* measurement = sketch_.Add(ObjClass::kMeasurement, Method::kFree, Genus::kAngleMeasurement, {});
  struct Case {
    const char* name;
    TransformRecordFields fields;
    // Marks stay in the sketch from one case to the next, so the order of the table matters; a
    // case with none inherits what earlier ones marked.
    std::function<void()> marks;
    ConstraintIndex expected;
  };
  const auto none = [] {};
  // Fields not named take their defaults, so the translations leave out the kind, which is 0 for
  // them.
  const Case cases[] = {
      {"rectangular, neither distance marked", {.translateMethod = 1}, none, Method::kTranslateByStoredOffsets},
      {"rectangular, first distance marked",
       {.translateMethod = 1, .firstDistanceMarked = 1},
       none,
       Method::kTranslateByDistanceXAndStoredY},
      {"rectangular, both marked",
       {.translateMethod = 1, .firstDistanceMarked = 1, .secondDistanceMarked = 1},
       none,
       Method::kTranslateByDistances},
      {"by the marked vector", {.translateMethod = 2}, none, Method::kTranslateByVector},
      {"polar, marked angle measurement and distance",
       {.translateMethod = 0, .polarAngleMarked = 1, .firstDistanceMarked = 1},
       [&] { MarkForTransform(kAngleMeasurement, measurement, nullptr, 0); },
       Method::kTranslateByDistanceAtAngle},
      {"polar, fixed angle", {.translateMethod = 0}, none, Method::kTranslateByStoredPolar},
      {"rotate by a fixed angle", {.kind = 1}, none, Method::kRotateByStoredAngle},
      {"rotate by marked points",
       {.kind = 1, .rotationAngleMarked = 1},
       [&] {
         // The polar case above left its angle measurement marked. It goes first, so that the
         // angle can come from the three points alone.
         ClearMark(kAngleMeasurement);
         MarkForTransform(kAngleFirstPoint, a, nullptr, 0);
         MarkForTransform(kAngleVertex, b, nullptr, 0);
         MarkForTransform(kAngleLastPoint, c, nullptr, 0);
       },
       Method::kRotateByPointAngle},
      {"dilate by a fixed ratio", {.kind = 2}, none, Method::kDilateByStoredRatio},
      {"dilate by marked segments",
       {.kind = 2, .ratioMarked = 1},
       [&] {
         MarkForTransform(kRatioFirstStraight, Construct(Method::kSegment, {a, b}), nullptr, 0);
         MarkForTransform(kRatioSecondStraight, Construct(Method::kSegment, {a, c}), nullptr, 0);
       },
       Method::kDilateBySegmentRatio},
  };
  for (const Case& k : cases) {
    // Marks come before the fields because marking can itself change the record: marking a vector,
    // for one, selects the vector method. In the other order a case's fields could be overwritten.
    k.marks();
    SetTransformFields(&Record(), k.fields);
    EXPECT_EQ(TransformConstraintCode(Record()), k.expected) << k.name;
  }
  // Clearing this one slot takes away the ratio given by the two segments marked in the last case,
  // so the record asks for a marked ratio that no longer exists.
  ClearMark(kRatioByStraights);
  SetTransformFields(&Record(), {.kind = 2, .ratioMarked = 1});
  EXPECT_EQ(TransformConstraintCode(Record()), std::nullopt) << "a marked ratio of which nothing is marked";
}

TEST_F(TransformCommandsTest, MarkingAVectorOrDistanceChoosesItsMethod) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 40);
  // The order of selection gives the vector its direction, from a to b.
  Select({a, b});
  MarkCommand(kVectorStart);
  EXPECT_EQ(TransformFieldsOf(Record()).translateMethod, 2);
  // A vector needs both its ends, so unmarking the start drops method 2 and the record returns to
  // method 0, the polar one.
  UnmarkGObj(a, 0);
  EXPECT_EQ(TransformFieldsOf(Record()).translateMethod, 0);
  EXPECT_EQ(TransformFieldsOf(Record()).translateCompanion, 1);
}

// Rotate and Dilate with the centre as the only selected object (found as the sketch's one point, or marked)
// say so before their dialog opens, and make nothing.
TEST_F(TransformCommandsTest, RotatingOrDilatingTheCentreAloneIsRefusedBeforeTheDialog) {
  GObj* centre = Point(10, 10);
  const struct {
    uint32_t kind;
    bool marked;
  } cases[] = {{2, false}, {1, true}, {2, true}};
  // The unmarked case has to run first: once a later case marks the centre, the mark stays, and
  // the sketch's single point would no longer be found by itself.
  for (const auto& c : cases) {
    // Cleared for each case so that the checks see this run's messages and dialogs and not those
    // of the one before.
    host_.dialogs.clear();
    host_.kinds.clear();
    if (c.marked) MarkForTransform(kCentre, centre, nullptr, 0);
    Select({centre});
    const size_t before = ObjectCount();
    EXPECT_EQ(TransformCommand(c.kind), kResultCancelled) << c.kind;
    EXPECT_EQ(Titles(), std::vector<std::u16string>{u"Transforming Center Only"}) << c.kind;
    EXPECT_TRUE(host_.kinds.empty()) << "no dialog opens " << c.kind;
    EXPECT_EQ(ObjectCount(), before);
    EXPECT_EQ(UndoDepth(), 0);
    DeselectAll();
  }
}

TEST_F(TransformCommandsTest, ZeroOrInfiniteRatiosAreRefused) {
  struct Case {
    double numerator, denominator;
    const char16_t* title;
    // The opening words of the message; what follows them is not compared.
    const char* text;
  };
  // 0/3 is a ratio of zero, and 3/0 has no finite value.
  const Case cases[] = {{0, 3, u"Cannot Dilate", "Dilation by a zero ratio"},
                        {3, 0, u"Cannot Dilate", "Dilation by an infinite ratio"}};
  // The centre is a different point from the one dilated, so the refusal comes from the ratio and
  // not from transforming the centre alone.
  MarkForTransform(kCentre, Point(0, 0), nullptr, 0);
  GObj* p = Point(40, 0);
  for (const Case& c : cases) {
    host_.dialogs.clear();
    Select({p});
    host_.script = [&](TransformationParameters* record, const std::function<void()>& changed) {
      record->ratio[0] = c.numerator;
      record->ratio[1] = c.denominator;
      changed();
    };
    const size_t before = ObjectCount();
    EXPECT_EQ(TransformCommand(2), kResultCancelled);
    // One message in the whole run, although the bad ratio was both announced as a change and then
    // confirmed with OK.
    ASSERT_EQ(host_.dialogs.size(), 1u);
    EXPECT_EQ(host_.dialogs[0].title, c.title);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The text is plain ASCII, so widening it character by character is enough.
    EXPECT_EQ(host_.dialogs[0].text.rfind(std::u16string(c.text, c.text + std::strlen(c.text)), 0), 0u);
    EXPECT_EQ(ObjectCount(), before);
    EXPECT_EQ(UndoDepth(), 0);
  }
}

TEST_F(TransformCommandsTest, RotationByTheDialogMakesOneImageInOneUndoStep) {
  MarkForTransform(kCentre, Point(100, 100), nullptr, 0);
  GObj* p = Point(150, 100);
  Select({p});
  host_.script = [](TransformationParameters* record, const std::function<void()>& changed) {
    // Entry 1 is the rotation's angle; entry 0 belongs to the polar translation.
    record->angle[1] = 90;  // the dialog shows degrees
    changed();
  };
  ASSERT_EQ(TransformCommand(1), kResultOk);
  EXPECT_EQ(host_.kinds, std::vector<int>{kRotateDialogKind});
  EXPECT_EQ(host_.helpTopics, std::vector<uint32_t>{3});
  const std::vector<GObj*> images = Made(Method::kRotateByStoredAngle);
  // One image: the preview shown during the dialog must not remain beside the final one.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_NEAR(At(images[0]).x, 100, 1e-9);
  // The point lies 50 to the right of the centre (100, 100). As y grows downward, a quarter turn
  // counter-clockwise takes it 50 above, to (100, 50).
  EXPECT_NEAR(At(images[0]).y, 50, 1e-9) << "a positive angle turns counter-clockwise on the screen";
  EXPECT_FALSE(images[0]->hotFlags & kHotFlagDimmed);
  EXPECT_EQ(UndoDepth(), 1);
  // The dialog's 90 degrees become 90 × π / 180 = 1.5708 in the record once the command is done.
  EXPECT_NEAR(Record().angle[1], 1.5707963267948966, 1e-12) << "kept in radians between commands";
}

// The typed distance and angle of a translation keep their units as the words the image's data list has for
// them (a 32-bit unit and a word of padding), which its document record stores and reads back.
TEST_F(TransformCommandsTest, ATranslationByTypedValuesKeepsTheirUnitsAsWordsOfItsData) {
  sketch_.sketch()->preferences.distanceUnit = 1;  // centimetres
  sketch_.sketch()->preferences.angleUnit = 1;     // degrees
  GObj* p = Point(150, 100);
  Select({p});
  SetTransformFields(&Record(), {.translateMethod = 0});
  host_.script = [](TransformationParameters* record, const std::function<void()>& changed) {
    record->distance[0] = 1;
    record->angle[0] = 90;
    changed();
  };
  ASSERT_EQ(TransformCommand(0), kResultOk);
  const std::vector<GObj*> images = Made(Method::kTranslateByStoredPolar);
  ASSERT_EQ(images.size(), 1u);
  uint32_t count = 0;
  const uint32_t* words = ListElements(images[0]->data, &count);
  // The angle takes words 0 to 7, with its unit in word 6 and padding in word 7. The distance
  // follows in words 8 to 13, with its unit in word 12 and padding in word 13.
  ASSERT_EQ(count, 14u) << "an angle of 8 words and a distance of 6";
  EXPECT_EQ(words[6], 1u) << "the angle unit";
  EXPECT_EQ(words[7], 0u);
  EXPECT_EQ(words[12], 1u) << "the distance unit";
  EXPECT_EQ(words[13], 0u);
}

TEST_F(TransformCommandsTest, ThePreviewShowsOnlyWhileTheDialogsValuesAreValid) {
  MarkForTransform(kCentre, Point(100, 100), nullptr, 0);
  Select({Point(150, 100)});
  std::vector<size_t> previews;
  host_.confirm = false;
  host_.script = [&](TransformationParameters* record, const std::function<void()>& changed) {
    // At opening the record's own values count as valid.
    previews.push_back(Made(Method::kRotateByStoredAngle).size());
    // The command learns of the new flag through changed(): 0 must remove the preview and 1 must
    // bring it back, which gives the counts 1, 0, 1.
    for (int32_t valid : {0, 1}) {
      TransformRecordFields f = TransformFieldsOf(*record);
      f.valuesValid = valid;
      SetTransformFields(record, f);
      changed();
      previews.push_back(Made(Method::kRotateByStoredAngle).size());
    }
  };
  EXPECT_EQ(TransformCommand(1), kResultCancelled);
  EXPECT_EQ(previews, (std::vector<size_t>{1, 0, 1}));
  // The last preview was on show when the dialog was cancelled, so Cancel has to delete it.
  EXPECT_TRUE(Made(Method::kRotateByStoredAngle).empty());
}

TEST_F(TransformCommandsTest, ChangesThenCancelLeaveTheUndoLogAsItWas) {
  MarkForTransform(kCentre, Point(100, 100), nullptr, 0);
  GObj* p = Point(150, 100);
  Select({p});
  const int depth = UndoDepth();
  const size_t before = ObjectCount();
  std::vector<size_t> during;
  host_.confirm = false;
  host_.script = [&](TransformationParameters* record, const std::function<void()>& changed) {
    // Counted once at opening and once after each of the two angles. A growing count would mean
    // that old previews were left in the sketch.
    during.push_back(Made(Method::kRotateByStoredAngle).size());
    for (double angle : {30.0, 60.0}) {
      record->angle[1] = angle;
      changed();
      during.push_back(Made(Method::kRotateByStoredAngle).size());
    }
  };
  EXPECT_EQ(TransformCommand(1), kResultCancelled);
  EXPECT_EQ(during, (std::vector<size_t>{1, 1, 1})) << "each change replaces the preview";
  EXPECT_EQ(UndoDepth(), depth);
  EXPECT_EQ(ObjectCount(), before);
  // The command works on the selection while it previews, so the point must be selected again
  // after Cancel.
  EXPECT_EQ(sketch_.sketch()->selectionHead, p);
}

TEST_F(TransformCommandsTest, TranslatingTheVectorStartReusesTheEndPoint) {
  GObj* start = Point(0, 0);
  GObj* end = Point(30, 40);
  GObj* other = Point(100, 0);
  Select({start, end});
  MarkCommand(kVectorStart);
  // The start moved by its own vector lands exactly on the end point, which therefore serves as
  // its image.
  Select({start, other});
  // No script is set: marking the vector has already chosen the vector method, so the dialog is
  // confirmed as it opens.
  ASSERT_EQ(TransformCommand(0), kResultOk);
  const std::vector<GObj*> images = Made(Method::kTranslateByVector);
  ASSERT_EQ(images.size(), 1u) << "only the other point gets a new image";
  EXPECT_EQ(Parents(images[0])[0], other);
  // The vector is (30, 40), so (100, 0) moves to (130, 40).
  EXPECT_NEAR(At(images[0]).x, 130, 1e-9);
  EXPECT_NEAR(At(images[0]).y, 40, 1e-9);
  // An object that is not in the selection has kGObjUnlinked here, so this says that the end point
  // was selected along with the results.
  EXPECT_TRUE(end->nextSelected != kGObjUnlinked) << "the end point stands for the start's image";
}

TEST_F(TransformCommandsTest, ReflectNeedsAMarkedMirror) {
  GObj* p = Point(10, 20);
  Select({p});
  // With no mirror marked the command stops with a message and makes nothing.
  EXPECT_EQ(TransformCommand(3), kResultCancelled);
  EXPECT_EQ(Titles(), std::vector<std::u16string>{u"Reflect"});
  // The mirror lies on the line x = 0, so the image of (10, 20) is (-10, 20).
  GObj* mirror = Construct(Method::kSegment, {Point(0, 0), Point(0, 100)});
  MarkForTransform(kMirror, mirror, nullptr, 0);
  Select({p});
  ASSERT_EQ(TransformCommand(3), kResultOk);
  const std::vector<GObj*> images = Made(Method::kReflect);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_NEAR(At(images[0]).x, -10, 1e-9);
  EXPECT_NEAR(At(images[0]).y, 20, 1e-9);
}

TEST_F(TransformCommandsTest, APointClickedWhileTheDialogIsOpenBecomesTheCentre) {
  EngineDefaultsInstaller defaults{PickDefaults()};
  MarkForTransform(kCentre, Point(100, 100), nullptr, 0);
  GObj* other = Point(300, 100);
  GObj* p = Point(200, 100);
  Select({p});
  host_.script = [&](TransformationParameters* record, const std::function<void()>& changed) {
    record->angle[1] = 90;
    changed();
    // The click comes after the last changed() call, so the drop itself must mark the new centre
    // and renew the preview.
    EXPECT_EQ(DropOnTargetAt(nullptr, PackPoint(300, 100)), 1);
  };
  ASSERT_EQ(TransformCommand(1), kResultOk);
  EXPECT_EQ(sketch_.sketch()->markSlots[kCentre].object, other);
  const std::vector<GObj*> images = Made(Method::kRotateByStoredAngle);
  ASSERT_EQ(images.size(), 1u) << "the preview about the first centre went";
  EXPECT_EQ(Parents(images[0]), (std::vector<GObj*>{p, other}));
  // The point lies 100 to the left of the new centre (300, 100), and a quarter turn
  // counter-clockwise takes it 100 below, to (300, 200). About the first centre it would have been
  // (100, 0).
  EXPECT_NEAR(At(images[0]).x, 300, 1e-9);
  EXPECT_NEAR(At(images[0]).y, 200, 1e-9);
  // Marking another centre and renewing the preview add no undo steps of their own.
  EXPECT_EQ(UndoDepth(), 1);
}

// The numbers a transformation stores (angle, distances, ratio) read back in its sentences as they were
// entered, in the page's units: the command writes each unit where the sentence reads it.
TEST_F(TransformCommandsTest, SentencesReadTheNumbersTheCommandStoredInTheirUnits) {
  MarkForTransform(kCentre, Point(100, 100), nullptr, 0);
  GObj* p = Point(150, 100);
  struct Shown {
    char16_t letter;
    const char* text;
  };
  struct Case {
    const char* name;
    // As the expected texts show, angle unit 1 is degrees and 0 radians; distance unit 1 is
    // centimetres and 2 inches.
    int angleUnit, distanceUnit;
    TransformRecordFields fields;
    std::function<void(TransformationParameters*)> entered;  // in the dialog's units
    ConstraintIndex method;
    std::vector<Shown> shown;
  };
  const Case cases[] = {
      {"rotate in degrees", 1, 0, {.kind = 1}, [](auto* r) { r->angle[1] = 90; }, Method::kRotateByStoredAngle,
       {{u'4', "90\u00B0"}}},
      {"rotate in radians", 0, 0, {.kind = 1}, [](auto* r) { r->angle[1] = 1.5; }, Method::kRotateByStoredAngle,
       {{u'4', "1.5 radians"}}},
      {"translate by centimetres",
       1, 1, {.kind = 0, .translateMethod = 1},
       [](auto* r) {
         // For stored offsets, entry 0 is read back by directive 1 and entry 1 by directive 3.
         r->distance[0] = 2;
         r->distance[1] = 3;
       },
       Method::kTranslateByStoredOffsets, {{u'1', "2 cm"}, {u'3', "3 cm"}}},
      {"translate polar in inches and degrees",
       1, 2, {.kind = 0, .translateMethod = 0},
       [](auto* r) {
         // The polar translation uses entry 0 of both arrays: its distance is read by directive 2
         // and its angle by directive 4.
         r->distance[0] = 2;
         r->angle[0] = 30;
       },
       Method::kTranslateByStoredPolar, {{u'2', "2 in."}, {u'4', "30\u00B0"}}},
      {"dilate", 1, 1, {.kind = 2},
       [](auto* r) {
         // 1/4 is read back as a percentage, 25.
         r->ratio[0] = 1;
         r->ratio[1] = 4;
       },
       Method::kDilateByStoredRatio, {{u'8', "25"}}},
  };
  for (const Case& c : cases) {
    // The units are set before the command runs, since the numbers entered in the dialog are taken
    // in these units.
    sketch_.sketch()->preferences.angleUnit = c.angleUnit;
    sketch_.sketch()->preferences.distanceUnit = c.distanceUnit;
    SetTransformFields(&Record(), c.fields);
    host_.script = [&](TransformationParameters* record, const std::function<void()>& changed) {
      c.entered(record);
      changed();
    };
    Select({p});
    // The record's kind and the command's number are the same code, so a case names it once.
    ASSERT_EQ(TransformCommand(static_cast<uint32_t>(c.fields.kind)), kResultOk) << c.name;
    const std::vector<GObj*> images = Made(c.method);
    // Images of earlier cases stay in the sketch, and two cases share the rotation method, so the
    // count is not fixed and the last image is the one checked.
    ASSERT_FALSE(images.empty()) << c.name;
    for (const Shown& s : c.shown) {
      EXPECT_EQ(Utf8(DescriptionDirectiveText(s.letter, 0, images.back(), kDirectiveTextLimit)), s.text)
          << c.name << " ^" << static_cast<char>(s.letter);
    }
  }
  sketch_.sketch()->preferences.angleUnit = 0;
  sketch_.sketch()->preferences.distanceUnit = 0;
}

}  // namespace transform_commands_test
}  // namespace vmrtest
