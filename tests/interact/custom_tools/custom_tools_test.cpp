// Custom tools: defining a tool from the selection, building recorded objects into another sketch, copying
// the selection as a tool sketch and the tool lists' names and selection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/measurement_display.h"
#include "calc/tables.h"
#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/idle_tasks.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_apply.h"
#include "interact/custom_tools/tool_build.h"
#include "interact/custom_tools/tool_define.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "kinds/loci/iterations.h"
#include "model/class_flatten.h"
#include "model/genus_table.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/sketch_tick.h"
#include "model/tool_list.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/counting_idle_task.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fixture_iterations.h"
#include "tests/support/recording_host.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/text_services.h"

namespace vmrtest {
namespace custom_tools_test {

// A host that names new tools and answers questions in turn.
class ToolHost : public RecordingHost {
 public:
  // The suggested name is noted before it can be overwritten, so a test can compare what was
  // offered with what was typed over it.
  bool AskNewToolName(std::u16string* name) override {
    offered.push_back(*name);
    if (!typed.empty()) *name = typed;
    return nameTool;
  }
  std::vector<std::u16string> offered;
  std::u16string typed;  // the name typed over the offered one (none: the offered one is taken)
  bool nameTool = true;
};

// Each test works in a sketch of its own that is current from the constructor on. Further sketches
// and loose tools are put in others_, which the destructor destroys, so a test can stop at a
// failed check without leaking them.
class CustomToolsTest : public ::testing::Test {
 protected:
  vmrtest::QueuedRefreshesCleared refreshes_;
  TextServicesScope text_;
  GeometricKindsScope kinds_;
  // Measurements, calculations and tables have their classes while the sketch's objects live.
  MeasurementKindsScope measurements_;
  CalculationObjectsScope calculations_;
  TablesScope tables_;
  ToolHost host_;
  // Built after the scopes above, as members are initialised in the order written, so the object
  // classes are in place before the first sketch exists.
  Sketch* sketch_ = NewSketch(nullptr);
  Sketch* previous_ = nullptr;
  std::vector<Sketch*> others_;

  CustomToolsTest() { SetCurrentSketch(sketch_, &previous_); }
  // The other sketches go first. Then the previous sketch becomes current again before the test's
  // own is destroyed, so that the current sketch is not left pointing at a destroyed one.
  ~CustomToolsTest() override {
    for (Sketch* other : others_) DestroySketch(other);
    SetCurrentSketch(previous_, nullptr);
    DestroySketch(sketch_);
  }

  // The hidden state is passed at creation, so an object can start out hidden without a separate
  // hide action.
  static GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents, int32_t hidden = kShown) {
    ListOffset list = 0;
    for (GObj* p : parents) ListHeapAppend(&list, p->handle);
    GObj* object = NewGObj(hidden, method, list, nullptr, 0, 1, 0, nullptr);
    RecomputeGObj(object, nullptr, 0);
    return object;
  }
  static GObj* Point(double x, double y, const char16_t* label = nullptr) {
    GObj* p = Make(Method::kFree, {});
    PointGeometryOf(p).position = {x, y};
    // Computed a second time because Make ran before the position was set.
    RecomputeGObj(p, nullptr, 0);
    if (label) SetGivenLabel(p, label, 0);
    return p;
  }
  // The order of the arguments matters: tools are recorded with the newest selected object first,
  // so {a, b} and {b, a} can give different orders.
  static void Select(std::initializer_list<GObj*> objects) {
    DeselectAll();
    for (GObj* o : objects) SelectGObj(o);
  }
  // The new sketch is not made current; a caller that wants to build in it has to switch with
  // CurrentSketchScope.
  Sketch* Other() {
    Sketch* other = NewSketch(nullptr);
    others_.push_back(other);
    return other;
  }
  // Records the sketch's objects as a tool: every object's tool index is its place, the first givens are
  // the givens.
  static void RecordTool(Sketch* sketch, std::initializer_list<GObj*> objects, int32_t givens) {
    // Both arrays are handed to the sketch and are not freed here. They come from the C allocator
    // and are zeroed.
    auto* all = static_cast<GObj**>(std::calloc(objects.size(), sizeof(GObj*)));
    // At least one entry is requested, since calloc for no entries may return null.
    auto* given = static_cast<ToolGiven*>(std::calloc(std::max<int32_t>(givens, 1), sizeof(ToolGiven)));
    int32_t i = 0;
    for (GObj* o : objects) {
      all[i] = o;
      o->toolIndex = i;
      // A given asks for the genus its sample object has, so the givens have to stand first in the
      // list of objects.
      if (i < givens) given[i] = {o, o->genus};
      ++i;
    }
    sketch->toolObjects = all;
    sketch->toolObjectCount = i;
    sketch->toolGivens = given;
    sketch->givenCount = givens;
  }
  // Counts in the current sketch, so the two counts of a comparison have to be taken with the same
  // sketch current.
  static size_t CountObjects() {
    size_t count = 0;
    for (GObj* o = CurrentSketch()->firstObject; o; o = o->next) ++count;
    return count;
  }
  // The parent list is looked up in the current sketch, so this works for objects of that sketch;
  // ToolParents switches first for objects of a tool.
  static std::vector<GObj*> ParentsOf(const GObj* object) {
    std::vector<GObj*> parents;
    for (int i = 0; GObj* p = ParentObjectAt(object, i); ++i) parents.push_back(p);
    return parents;
  }
  // An object without label text gives an empty string, and a negative length is treated as 0.
  static std::u16string Label(GObj* object) {
    int length = 0;
    const char16_t* text = LabelText(LabelOf(object), &length);
    return std::u16string(text ? text : u"", static_cast<size_t>(std::max(length, 0)));
  }
  // Parents of a tool object, in the tool sketch's heap.
  static std::vector<GObj*> ToolParents(Sketch* tool, const GObj* object) {
    CurrentSketchScope current(tool);
    return ParentsOf(object);
  }
};

TEST_F(CustomToolsTest, TwoPointsAndTheirSegmentMakeATwoGivenTool) {
  GObj* a = Point(0, 0, u"A");
  GObj* b = Point(100, 0, u"B");
  GObj* ab = Make(Method::kSegment, {a, b});
  Select({a, b, ab});
  Sketch* tool = nullptr;
  ASSERT_EQ(NewTool(&tool), kResultOk);
  // NewTool returns the tool without storing it in a document, so the fixture has to destroy it.
  others_.push_back(tool);
  ASSERT_EQ(tool->toolObjectCount, 3);
  ASSERT_EQ(tool->givenCount, 2);
  EXPECT_EQ(tool->operationCode, kFinishedToolContext);
  // The objects are B, A (newest selected first), then AB; the givens A and B in selection order.
  EXPECT_EQ(Label(tool->toolObjects[0]), u"B");
  EXPECT_EQ(Label(tool->toolObjects[1]), u"A");
  EXPECT_EQ(tool->toolObjects[2]->constraintIndex, Method::kSegment);
  // The two orders differ: the objects are stored B, A, AB, while the first given is A. That makes
  // given 0 the object at index 1.
  EXPECT_EQ(tool->toolGivens[0].object, tool->toolObjects[1]);
  EXPECT_EQ(tool->toolGivens[1].object, tool->toolObjects[0]);
  EXPECT_EQ(tool->toolGivens[0].genus, Genus::kPoint);
  // The recorded segment keeps its own order of ends, A then B, although B is stored before A.
  EXPECT_EQ(ToolParents(tool, tool->toolObjects[2]), (std::vector<GObj*>{tool->toolObjects[1], tool->toolObjects[0]}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tool->toolObjects[i]->toolIndex, i);
  EXPECT_EQ(tool->toolObjects[0]->defined, 0) << "a given placeholder is never drawn";
  EXPECT_EQ(std::u16string(tool->pageName), host_.offered.empty() ? u"" : host_.offered.front());
  // The originals are left as they were: their tool index is back at -1 and their sketch has not
  // become a tool sketch.
  EXPECT_EQ(a->toolIndex, -1);
  EXPECT_EQ(sketch_->toolObjects, nullptr);
}

// With the endpoints left out of the selection, the segment has nothing selected to be built from
// and nothing selected built on it. That leaves no step, and the refusal comes before the user is
// asked for a name.
TEST_F(CustomToolsTest, ASegmentAloneDefinesNoTool) {
  GObj* a = Point(0, 0);
  GObj* b = Point(100, 0);
  GObj* ab = Make(Method::kSegment, {a, b});
  Select({ab});
  Sketch* tool = nullptr;
  EXPECT_EQ(NewTool(&tool), kResultNoTool);
  EXPECT_EQ(tool, nullptr);
  EXPECT_TRUE(host_.offered.empty());
}

TEST_F(CustomToolsTest, AHiddenMidpointThatAStepNeedsIsRecordedHidden) {
  struct Case {
    // The state of the sample midpoint and the state it should be recorded with: 2 for a shown one
    // and 3 for one the user had hidden, so the tool keeps the two apart.
    int32_t midpointHidden;
    int32_t recorded;
  };
  for (const Case& c : {Case{kShown, 2}, Case{kHiddenByUser, 3}}) {
    SCOPED_TRACE(c.midpointHidden);
    GObj* a = Point(0, 0);
    GObj* b = Point(100, 0);
    GObj* ab = Make(Method::kSegment, {a, b});
    GObj* m = Make(Method::kMidpoint, {ab}, c.midpointHidden);
    GObj* perpendicular = Make(Method::kPerpendicularLine, {m, ab});
    // The midpoint is left out on purpose. The perpendicular needs it, so it has to be added as an
    // implied step.
    Select({a, b, ab, perpendicular});
    Sketch* tool = nullptr;
    ASSERT_EQ(NewTool(&tool), kResultOk);
    others_.push_back(tool);
    // Four objects are selected and the midpoint makes five. It stands at index 3, after the
    // segment it is built on and before the perpendicular that needs it.
    ASSERT_EQ(tool->toolObjectCount, 5);
    EXPECT_EQ(tool->givenCount, 2);
    GObj* recordedMidpoint = tool->toolObjects[3];
    EXPECT_EQ(recordedMidpoint->constraintIndex, Method::kMidpoint);
    EXPECT_EQ(recordedMidpoint->hiddenState, c.recorded);
    EXPECT_EQ(tool->toolObjects[4]->constraintIndex, Method::kPerpendicularLine);
    EXPECT_EQ(m->nextSelected, kGObjUnlinked) << "an implied step is not selected again";
    EXPECT_NE(perpendicular->nextSelected, kGObjUnlinked);
    // The hidden state changes in the recorded copy alone; the sample keeps its own.
    EXPECT_EQ(m->hiddenState, c.midpointHidden);
  }
}

TEST_F(CustomToolsTest, UndefinedShownDependentsAreAskedAboutOnce) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    // The host lives through both rounds, so the question of the first round is cleared before the
    // second is counted.
    host_.questions.clear();
    host_.answer = yes;
    GObj* a = Point(0, 0);
    GObj* b = Point(100, 0);
    GObj* ab = Make(Method::kSegment, {a, b});
    GObj* first = Make(Method::kMidpoint, {ab});
    GObj* second = Make(Method::kCircleByCentreAndPoint, {a, b});
    // Set by hand, without a recompute afterwards, which would work the flag out again from the
    // geometry.
    first->defined = second->defined = 0;
    Select({a, b, ab});
    Sketch* tool = nullptr;
    ASSERT_EQ(NewTool(&tool), kResultOk);
    others_.push_back(tool);
    EXPECT_EQ(host_.questions.size(), 1u);
    // The one answer covers both dependents: yes adds the midpoint and the circle to the three
    // selected objects, no leaves the three.
    EXPECT_EQ(tool->toolObjectCount, yes ? 5 : 3);
  }
}

TEST_F(CustomToolsTest, GenusRequirementsMeetByDescent) {
  struct Case {
    GenusIndex a, b;
    ResultCode result;
    GenusIndex met;
  };
  // Two requirements meet in a genus that satisfies both, whichever is named first. Usually that
  // is the narrower of the two, but kStraight and kDistance meet in a third, kSegment. Where
  // nothing fits both, the call reports an error and the last column is not looked at.
  const Case cases[] = {
      {Genus::kObject, Genus::kSegment, kResultOk, Genus::kSegment},
      {Genus::kSegment, Genus::kObject, kResultOk, Genus::kSegment},
      {Genus::kCircle, Genus::kSegment, kResultGeneraIncompatible, {}},
      {Genus::kStraight, Genus::kDistance, kResultOk, Genus::kSegment},
      {Genus::kPoint, Genus::kPreImage, kResultOk, Genus::kPoint},
      {Genus::kCircleOrArc, Genus::kSimplePath, kResultOk, Genus::kCircleOrArc},
      {Genus::kDistance, Genus::kCircleOrInterior, kResultGeneraIncompatible, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << ToU32(c.a) << " " << ToU32(c.b));
    GenusIndex met{};
    EXPECT_EQ(MeetGenera(c.a, c.b, &met), c.result);
    if (c.result == kResultOk) {
      EXPECT_EQ(met, c.met);
    }
  }
}

TEST_F(CustomToolsTest, AGivenTakesTheMostSpecialGenusItsStepsAsk) {
  GObj* a = Point(0, 0);
  GObj* b = Point(100, 0);
  GObj* ab = Make(Method::kSegment, {a, b});
  GObj* m = Make(Method::kMidpoint, {ab});
  GObj* length = Make(Method::kMeasureLength, {ab});
  // The endpoints stay unselected, so the segment is the single given and has two steps on it,
  // whose demands have to be combined.
  Select({ab, m, length});
  // The segment is a given only when its endpoints are not selected: as the midpoint's and the length's.
  ToolMarks marks{};
  ASSERT_EQ(ClassifySelectionForTool(&marks), kResultOk);
  EXPECT_EQ(marks.givens, 1);
  EXPECT_EQ(marks.steps, 2);
  // Entry 0 is left empty because entries are numbered from 1: a visit mark of 0 means that an
  // object has no entry.
  std::vector<ToolEntry> entries{
      {}, {ab, {}, kGivenEntry, 0, 0}, {m, {}, kStepEntry, 0, 0}, {length, {}, kStepEntry, 0, 0}};
  // The visit mark leads from an object to its entry, so a step's parent can be found in the table
  // without a search.
  for (size_t i = 1; i < entries.size(); ++i) entries[i].object->visitMark = static_cast<uint32_t>(i);
  // The counts of givens and steps describe the table: one given at index 1 and two steps after
  // it.
  InferGivenGenera(1, 2, entries);
  EXPECT_EQ(entries[1].genus, Genus::kSegment);
  // A step keeps the genus of its own object; requirements are combined for givens.
  EXPECT_EQ(entries[2].genus, Genus::kMidpoint);
  // The marks are cleared again, since they are fields of the objects themselves and would mislead
  // whatever uses them next.
  for (size_t i = 1; i < entries.size(); ++i) entries[i].object->visitMark = 0;
}

class ToolBuildTest : public CustomToolsTest {
 protected:
  // Builds the recorded steps of the source tool into the current sketch in the context, the givens mapped
  // to the objects given.
  ResultCode BuildSteps(Sketch* source, std::initializer_list<GObj*> givenTargets, int32_t context,
                        std::vector<GObj*>* made, uint16_t* flags = nullptr) {
    ToolBuild build{};
    if (!NewToolBuild(&build, source, 0, 0)) return kResultOutOfMemory;
    int32_t i = 0;
    // The map is indexed by an object's place in the tool, so the targets have to come in the
    // order of the recorded givens. The flag says that they were there before the build.
    for (GObj* target : givenTargets) build.map[i++] = {target, kBuiltNotNew};
    // The sketch's operation code carries the context during the build; it is set back to 0 below,
    // also when a step fails.
    CurrentSketch()->operationCode = context;
    ResultCode result = kResultOk;
    // Starts behind the givens and stops at the first failure, because later steps may need the
    // one that failed.
    for (i = source->givenCount; i < source->toolObjectCount && result == kResultOk; ++i) {
      GObj* object = nullptr;
      result = BuildToolObject(source->toolObjects[i], &object, &build, 0);
      // Stored even when the step failed, so that a test can see the null result. Steps are
      // counted from 0 here, while the flags are indexed by the place in the tool.
      made->push_back(object);
      if (flags) flags[i] = build.map[i].flags;
    }
    CurrentSketch()->operationCode = 0;
    EndToolBuild(&build, 0);
    return result;
  }
};

TEST_F(ToolBuildTest, AnIntersectionOnAReversedPreImageIsTheOtherPoint) {
  // The recorded tool: a segment AB, a circle about C through R and their first intersection.
  Sketch* source = Other();
  GObj *a, *b, *centre, *rim, *segment, *circle, *crossing;
  {
    CurrentSketchScope current(source);
    a = Point(-100, 0);
    b = Point(100, 0);
    centre = Point(0, 0);
    rim = Point(50, 0);
    segment = Make(Method::kSegment, {a, b});
    circle = Make(Method::kCircleByCentreAndPoint, {centre, rim});
    // The circle of radius 50 cuts the segment from x = -100 to x = 100 in two points, (-50, 0)
    // and (50, 0). Which one counts as the first depends on the segment's direction.
    crossing = Make(Method::kFirstStraightCurveIntersection, {segment, circle});
    RecordTool(source, {a, b, centre, rim, segment, circle, crossing}, 4);
  }
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    // The points are new in each round, so a segment left from the round before has other parents
    // and is not taken for a match.
    GObj* a2 = Point(-100, 0);
    GObj* b2 = Point(100, 0);
    GObj* c2 = Point(0, 0);
    GObj* r2 = Point(50, 0);
    // An existing segment the other way round is reused, reversed.
    if (reversed) Make(Method::kSegment, {b2, a2});
    std::vector<GObj*> made;
    uint16_t flags[7] = {};
    ASSERT_EQ(BuildSteps(source, {a2, b2, c2, r2}, kApplyingToolContext, &made, flags), kResultOk);
    // Index 4 is the segment, the first object after the four givens.
    EXPECT_EQ((flags[4] & kBuiltReversed) != 0, reversed);
    // The steps are the segment, the circle and the crossing, so made[2] is the crossing. On a
    // reversed segment the first and second intersections change places, and the second method has
    // to be used to stay on the same point.
    EXPECT_EQ(made[2]->constraintIndex,
              reversed ? Method::kSecondStraightCurveIntersection : Method::kFirstStraightCurveIntersection);
  }
}

TEST_F(ToolBuildTest, LabelTemplatesNameTheGivensCounterparts) {
  struct Case {
    const char16_t* recorded;
    const char16_t* built;
  };
  // A leading = marks a template and is dropped. Numbers in braces count the tool's objects from
  // 1, so {1}{2} become the labels of the givens, A and B. {4} is the midpoint, which is not built
  // yet when the segment is labelled, and it gives a question mark. {0}, a number too large and an
  // unclosed brace stay as they are.
  const Case cases[] = {
      {u"=m{1}{2}", u"mAB"},   {u"=x{0}", u"x{0}"},
      {u"=y{4}", u"y?"},       {u"={99999999999999999999}", u"{99999999999999999999}"},
      {u"=open{1", u"open{1"},
  };
  for (const Case& c : cases) {
    // Narrowing each character is enough for the trace, as these labels are plain ASCII.
    SCOPED_TRACE(std::string(c.built, c.built + std::char_traits<char16_t>::length(c.built)));
    Sketch* source = Other();
    GObj* segment = nullptr;
    {
      CurrentSketchScope current(source);
      GObj* a = Point(0, 0);
      GObj* b = Point(100, 0);
      segment = Make(Method::kSegment, {a, b});
      GObj* m = Make(Method::kMidpoint, {segment});
      SetGivenLabel(segment, c.recorded, 0);
      // The label is carried to the built object when the recorded one is marked to use its label,
      // so the mark is set along with the template.
      SetUsesLabelInTools(segment, 1);
      RecordTool(source, {a, b, segment, m}, 2);
    }
    std::vector<GObj*> made;
    ASSERT_EQ(BuildSteps(source, {Point(0, 0, u"A"), Point(100, 0, u"B")}, kApplyingToolContext, &made), kResultOk);
    EXPECT_EQ(Label(made[0]), c.built);
    // The result counts as a label that was given, not as one the program chose.
    EXPECT_EQ(LabelOf(made[0])->level, kLabelGiven);
  }
}

TEST_F(ToolBuildTest, AStepWhoseParentHasNoCounterpartIsNotBuilt) {
  Sketch* source = Other();
  {
    CurrentSketchScope current(source);
    GObj* a = Point(0, 0);
    GObj* b = Point(100, 0);
    RecordTool(source, {a, b, Make(Method::kSegment, {a, b})}, 2);
  }
  const size_t before = CountObjects();
  std::vector<GObj*> made;
  // The second given has no target, so the segment lacks a parent and the build reports damage
  // instead of making a segment with one end.
  EXPECT_EQ(BuildSteps(source, {Point(0, 0), nullptr}, kPastingContext, &made), kFlattenRecordDamaged);
  EXPECT_EQ(made, std::vector<GObj*>{nullptr});
  // The one object more is the point made in the call's argument list, after the count was taken.
  EXPECT_EQ(CountObjects(), before + 1) << "only the test's own point";
}

TEST_F(ToolBuildTest, AnAssumedGivenTakesTheNewestShownObjectOfItsLabel) {
  Sketch* source = Other();
  GObj* given = nullptr;
  {
    CurrentSketchScope current(source);
    given = Point(0, 0, u"c");
  }
  struct Case {
    bool allHidden;
    int expected;  // index among the candidates
  };
  for (const Case& c : {Case{false, 2}, Case{true, 1}}) {
    SCOPED_TRACE(c.allHidden);
    // A fresh sketch for each case keeps the candidates of the first from being found in the
    // second.
    CurrentSketchScope current(Other());
    std::vector<GObj*> candidates;
    // All four start with the label c, and their x is their index, which makes them easy to tell
    // apart in a debugger.
    for (int i = 0; i < 4; ++i) {
      GObj* p = Point(i, 0, u"c");
      candidates.push_back(p);
    }
    // Candidate 3 has another label; 2 is the newest shown one with its label shown.
    SetGivenLabel(candidates[3], u"d", 0);
    // Labels are now shown on candidates 1 and 2 but not on 0, so a shown label can decide between
    // objects with the same text.
    UpdateObjectLabel(candidates[1], 1, nullptr, 0);
    UpdateObjectLabel(candidates[2], 1, nullptr, 0);
    if (c.allHidden) {
      for (GObj* p : candidates) HideShowGObj(p, kHiddenByUser, 0);
      // With all objects hidden, the label of candidate 2 is switched off as well. That leaves
      // candidate 1 as the newest whose label is shown, and it is chosen although it is hidden.
      UpdateObjectLabel(candidates[2], 0, nullptr, 0);
    }
    EXPECT_EQ(FindObjectByLabel(given, Genus::kPoint), candidates[static_cast<size_t>(c.expected)]);
    // A matching label is not enough; the object must also fit the genus asked for.
    EXPECT_EQ(FindObjectByLabel(given, Genus::kSegment), nullptr);
  }
}

TEST_F(CustomToolsTest, CopyingMakesFreeCopiesOfWhatTheCopiedObjectsNeed) {
  GObj* a = Point(10, 20);
  GObj* b = Point(110, 20);
  GObj* ab = Make(Method::kSegment, {a, b});
  // Unselected givens come first in object order, then the selected ones, newest selected first.
  struct Case {
    std::initializer_list<GObj*> selected;
    int32_t objects, givens;
    double firstX;
  };
  // Worked through: a alone gives one copy at x = 10. With a, b and ab selected the newest
  // selected given, b, is first, at x = 110. With ab alone its unselected ends are added in object
  // order, so a is first, at x = 10.
  for (const Case& c : {Case{{a}, 1, 1, 10}, Case{{a, b, ab}, 3, 2, 110}, Case{{ab}, 3, 2, 10}}) {
    DeselectAll();
    for (GObj* o : c.selected) SelectGObj(o);
    Sketch* tool = nullptr;
    ASSERT_EQ(CopySelectionAsToolSketch(0, &tool), kResultOk);
    others_.push_back(tool);
    ASSERT_EQ(tool->toolObjectCount, c.objects);
    EXPECT_EQ(tool->givenCount, c.givens);
    GObj* first = tool->toolObjects[0];
    EXPECT_EQ(first->constraintIndex, Method::kFree);
    EXPECT_EQ(first->defined, 1) << "a given is copied exactly";
    EXPECT_EQ(PointGeometryOf(first).position.x, c.firstX);
    if (c.objects == 3) {
      GObj* copied = tool->toolObjects[2];
      EXPECT_EQ(copied->constraintIndex, Method::kSegment);
      // When b is stored first, the copied segment's ends are at indices 1 and 0. The check
      // follows that, because the segment itself has to keep running from a to b.
      const bool endpointsSwapped = c.firstX != 10;
      EXPECT_EQ(ToolParents(tool, copied), endpointsSwapped
                                               ? (std::vector<GObj*>{tool->toolObjects[1], tool->toolObjects[0]})
                                               : (std::vector<GObj*>{tool->toolObjects[0], tool->toolObjects[1]}));
      // A given keeps its own hidden state, selected or not.
      EXPECT_EQ(tool->toolObjects[0]->hiddenState, kShown);
    }
  }
}

TEST_F(CustomToolsTest, PastingRebuildsGivensAsFreeCopiesAndThenTheSteps) {
  GObj* a = Point(10, 20);
  GObj* b = Point(110, 20);
  GObj* ab = Make(Method::kSegment, {a, b});
  Select({a, b, ab});
  Sketch* tool = nullptr;
  ASSERT_EQ(CopySelectionAsToolSketch(0, &tool), kResultOk);
  others_.push_back(tool);
  // The paste goes into a second sketch, so nothing found there can come from the original.
  Sketch* page = Other();
  CurrentSketchScope current(page);
  // The rebuild expects its sketch to be in the pasting context; the test sets it as a caller
  // would and clears it afterwards.
  page->operationCode = kPastingContext;
  GObj* created = nullptr;
  ASSERT_EQ(RebuildPastedToolBody(tool, &created), kResultOk);
  page->operationCode = 0;
  std::vector<GObj*> chain;
  // The new objects are linked through chainLink in the order they were made.
  for (GObj* o = created; o; o = o->chainLink) chain.push_back(o);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[2]->constraintIndex, Method::kSegment);
  // The givens come first in the chain, a and then b, although the tool sketch stores b before a.
  // The point at x = 110 is therefore chain[1].
  EXPECT_EQ(ParentsOf(chain[2]), (std::vector<GObj*>{chain[0], chain[1]}));
  EXPECT_EQ(PointGeometryOf(chain[1]).position.x, 110);
}

TEST_F(CustomToolsTest, ToolListsFindByNameAndKeepTheSelectionOnItsTool) {
  ToolList* list = NewToolList(0, nullptr);
  ASSERT_NE(list, nullptr);
  // The second tool is left without a name and is found below under the default one, Construction.
  const char16_t* names[] = {u"Square", nullptr, u"Square", u"Other"};
  std::vector<Sketch*> tools;
  for (const char16_t* name : names) {
    Sketch* tool = NewSketch(nullptr);
    if (name) SetSketchName(name, tool);
    tools.push_back(tool);
    ASSERT_EQ(AppendToolListEntry(&list, tool, 0), 1);
  }
  // Adds a fifth entry, index 4, that has no tool behind it, for the checks on unavailable tools.
  ASSERT_EQ(AppendToolListEntry(&list, nullptr, 0), 1);
  EXPECT_EQ(FindToolByName(list, u"Square"), 2) << "the later of two alike";
  EXPECT_EQ(FindToolByName(list, u"Construction"), 1);
  // Names are compared with regard to case, and a null list simply contains nothing.
  EXPECT_EQ(FindToolByName(list, u"square"), -1);
  EXPECT_EQ(FindToolByName(nullptr, u"Square"), -1);
  char16_t name[6];
  // The buffer holds five characters and the terminator, so Construction is cut to "Const".
  EXPECT_EQ(GetToolListEntryName(name, 6, list, 1), 1);
  EXPECT_EQ(std::u16string(name), u"Const");
  // An entry without a tool returns 0 but still writes a text, so a menu has something to show.
  EXPECT_EQ(GetToolListEntryName(name, 6, list, 4), 0);
  EXPECT_EQ(std::u16string(name), u"(Unav");
  Sketch* acquired = nullptr;
  EXPECT_EQ(AcquireToolListEntry(list, 4, &acquired), kResultToolUnavailable);
  EXPECT_EQ(AcquireToolListEntry(list, 3, &acquired), kResultOk);
  EXPECT_EQ(acquired, tools[3]);

  // A selection of a later entry follows it down; removing the selected entry releases it.
  ++ToolListItems(list)[3].useCount;
  // Storing the selection directly does not count a use, which is why one was added by hand above.
  SetSelectedCustomTool(list, 3);
  int released = 0;
  // Taking out entry 0 moves the later ones down, so the selected index goes from 3 to 2 and still
  // names the same tool. Nothing is released, as another entry was removed.
  RemoveToolKeepingSelection(list, 0, &released);
  EXPECT_EQ(released, 0);
  EXPECT_EQ(SelectedCustomTool().index, 2);
  EXPECT_EQ(ToolListItems(list)[SelectedCustomTool().index].tool, tools[3]);
  RemoveToolKeepingSelection(list, 2, &released);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(SelectedCustomTool().list, nullptr);
  // Five entries less the two removed. What is left is the unnamed tool, the second Square and the
  // entry without a tool, so index 1 below is tools[2].
  EXPECT_EQ(list->count, 3u);

  // Selecting an entry holds one use of it and makes the custom-tool tool current for its tool; an entry
  // without a tool is refused with alert 204 and leaves nothing selected.
  const int32_t previousTool = CurrentToolType();
  ASSERT_EQ(SelectCustomTool(list, 1), 1);
  EXPECT_EQ(SelectedCustomTool().index, 1);
  EXPECT_EQ(ToolListItems(list)[1].useCount, 1u);
  EXPECT_EQ(CustomToolInUse(), tools[2]);
  EXPECT_EQ(SelectCustomTool(list, 2), 0);
  // The earlier selection gives up its use even though the new one is refused.
  EXPECT_EQ(ToolListItems(list)[1].useCount, 0u);
  EXPECT_EQ(SelectedCustomTool().list, nullptr);
  ASSERT_EQ(host_.dialogs.size(), 1u);
  // The tool in use is changed back before the list is freed, so that it does not refer to an
  // entry that is gone.
  SelectTool(previousTool);
  FreeToolList(list);
}

TEST_F(CustomToolsTest, CreateNewToolStoresTheToolInTheDocumentAndSelectsIt) {
  // The new tool shows in the script view, which forgets it when its document goes.
  ScriptViewModelScope scriptView;
  SketchDocument* document = nullptr;
  ASSERT_EQ(NewSketchDocument(nullptr, &document), kResultOk);
  Sketch* page = nullptr;
  ASSERT_EQ(AddDocumentPage(kDocumentPages, document, nullptr, 0, &page), kResultOk);
  {
    CurrentSketchScope current(page);
    ActivateCurrentSketch();
    GObj* a = Point(0, 0);
    GObj* b = Point(100, 0);
    GObj* ab = Make(Method::kSegment, {a, b});
    // A segment alone has no steps, so the command refuses it, shows its alert and creates no tool
    // list in the document.
    Select({ab});
    EXPECT_EQ(CreateNewToolCommand(), kResultNoTool);
    ASSERT_EQ(host_.dialogs.size(), 1u) << "alert 200";
    EXPECT_EQ(DocumentToolList(document), nullptr);

    // The same name twice: the user agrees to replace the first tool.
    host_.typed = u"Bisector";
    // The second run meets the name stored by the first. Replacing leaves a single entry, so the
    // count below stays at 1.
    for (int run = 0; run < 2; ++run) {
      Select({a, b, ab});
      ASSERT_EQ(CreateNewToolCommand(), kResultOk);
    }
    EXPECT_EQ(host_.questions.size(), 1u) << "the duplicate name is confirmed";
    ToolList* list = DocumentToolList(document);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1u);
    const ToolListEntry& entry = ToolListItems(list)[0];
    EXPECT_EQ(entry.flags & kToolEntryNew, kToolEntryNew);
    // The one use is that of the selection, since the new tool is made the selected one.
    EXPECT_EQ(entry.useCount, 1u);
    EXPECT_EQ(SelectedCustomTool().list, list);
    EXPECT_EQ(SelectedCustomTool().index, 0);
    EXPECT_EQ(std::u16string(entry.tool->pageName), u"Bisector");
    // The first run stored its tool as Bisector, so Tool #1 is still unused and is offered again.
    EXPECT_EQ(host_.offered, (std::vector<std::u16string>{u"Tool #1", u"Tool #1"}));
    EXPECT_NE(ab->nextSelected, kGObjUnlinked) << "the tool's objects are selected again";
  }
  DestroySketchDocument(document);
  // The selection points into the document's tool list, so it has to be cleared when the document
  // goes.
  EXPECT_EQ(SelectedCustomTool().list, nullptr);
  ActivateCurrentSketch();
}

TEST_F(CustomToolsTest, AssumedGivensComeFirstInTheirOrder) {
  Sketch* tool = Other();
  CurrentSketchScope current(tool);
  GObj* p[4] = {Point(0, 0), Point(1, 0), Point(2, 0), Point(3, 0)};
  RecordTool(tool, {p[0], p[1], p[2], p[3]}, 4);
  SetUsesLabelInTools(p[1], 1);
  SetUsesLabelInTools(p[3], 1);
  // The two groups keep their inner order: from p0, p1, p2, p3 with p1 and p3 assumed come p1, p3,
  // p0, p2.
  SortGivensMatchedFirst(tool);
  std::vector<GObj*> order;
  for (int i = 0; i < 4; ++i) order.push_back(tool->toolGivens[i].object);
  EXPECT_EQ(order, (std::vector<GObj*>{p[1], p[3], p[0], p[2]}));
}

// ---- applying a tool ----

// A host that also keeps the Missing Assumed Objects message as plain text.
class ApplyHost : public ToolHost {
 public:
  // The message is written twice: the first call has no buffer and returns the length needed, the
  // second fills a string of that size. A negative length is taken as 0.
  bool RunDialogByKind(void*, void*, int kind, void* data, uint32_t) override {
    kinds.push_back(kind);
    MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
    const auto* tree = static_cast<const MfsNode*>(data);
    std::string text(static_cast<size_t>(std::max(WriteMfs(tree, nullptr, &options), 0)), '\0');
    WriteMfs(tree, text.data(), &options);
    texts.push_back(text);
    return true;
  }
  std::vector<int> kinds;
  std::vector<std::string> texts;
};

// The second host is a member of this class, so it is built after the base fixture's host and
// takes over from it, and it is destroyed first.
class ApplyToolTest : public CustomToolsTest {
 protected:
  ApplyHost applyHost_;  // installed over the fixture's host
  // A tool of placeholder givens of the genera and free points as its steps, named T.
  Sketch* GivensTool(std::initializer_list<GenusIndex> genera, int32_t freeSteps = 0) {
    Sketch* tool = Other();
    CurrentSketchScope current(tool);
    // The givens take the first places and the free points after them serve as steps. These need
    // no parents, so a tool of any length can be made cheaply.
    const size_t count = genera.size() + static_cast<size_t>(freeSteps);
    auto* all = static_cast<GObj**>(std::calloc(count, sizeof(GObj*)));
    auto* given = static_cast<ToolGiven*>(std::calloc(genera.size(), sizeof(ToolGiven)));
    for (size_t i = 0; i < count; ++i) {
      all[i] = Point(0, 0);
      all[i]->toolIndex = static_cast<int32_t>(i);
    }
    int32_t i = 0;
    for (GenusIndex genus : genera) {
      // The genus is recorded in the given alone. The object behind it stays a free point, which
      // is enough where just the matching matters.
      given[i] = {all[i], genus};
      ++i;
    }
    tool->toolObjects = all;
    tool->toolObjectCount = static_cast<int32_t>(count);
    tool->toolGivens = given;
    tool->givenCount = i;
    SetSketchName(u"T", tool);
    return tool;
  }
  // Lists the current sketch's objects in the order of its chain, the samples of the tool
  // included. That is why the tests often look at index 1 or expect one more than was built.
  static std::vector<GObj*> Made(ConstraintIndex method) {
    std::vector<GObj*> made;
    for (GObj* o = CurrentSketch()->firstObject; o; o = o->next)
      if (o->constraintIndex == method) made.push_back(o);
    return made;
  }
  static std::u16string UndoName() {
    // The template is completed in place, and the spaces left behind by unused parts are trimmed.
    char16_t buffer[256] = u"&Undo ^A^B ^C";
    UndoMenuText(buffer, kUndoCommand);
    std::u16string text(buffer);
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
  }
  // The selection made a tool named T (kept until the test ends), or null.
  Sketch* DefineT() {
    // The name is put in the host's answer, so every tool made here is called T in undo names and
    // messages.
    applyHost_.typed = u"T";
    Sketch* tool = nullptr;
    EXPECT_EQ(NewTool(&tool), kResultOk);
    if (tool) others_.push_back(tool);
    return tool;
  }
  // The segment tool T: two point givens A, B and the segment AB, with AB's midpoint when asked.
  Sketch* SegmentTool(bool withMidpoint) {
    // The sample objects stay in the sketch after the tool is made, so counts in the tests include
    // them.
    GObj* a = Point(0, 0, u"A");
    GObj* b = Point(100, 0, u"B");
    GObj* ab = Make(Method::kSegment, {a, b});
    if (withMidpoint) {
      GObj* m = Make(Method::kMidpoint, {ab});
      Select({a, b, ab, m});
    } else {
      Select({a, b, ab});
    }
    return DefineT();
  }
};

TEST_F(ApplyToolTest, TheSelectionFillsTheGivensFromTheLastAndExtrasRunAgain) {
  GObj* p1 = Point(0, 0);
  GObj* p2 = Point(100, 0);
  GObj* p3 = Point(0, 100);
  GObj* circle = Make(Method::kCircleByCentreAndPoint, {p1, p2});
  GObj* ray = Make(Method::kRay, {p1, p3});
  GObj* segment = Make(Method::kSegment, {p2, p3});
  struct Case {
    const char* what;
    std::initializer_list<GenusIndex> givens;
    std::initializer_list<GObj*> selected;
    int runs;
    std::u16string undoName;
  };
  // Extra objects lead to further runs when it is clear which given they replace. With a circle
  // given and a point given, the circle and three points make 1 + 2 = 3 runs. Three points for two
  // point givens could go either way, so nothing runs. A missing object or one of the wrong genus
  // gives 0 as well.
  const Case cases[] = {
      {"two points", {Genus::kPoint, Genus::kPoint}, {p1, p2}, 1, u"T"},
      {"a third point fits either given", {Genus::kPoint, Genus::kPoint}, {p1, p2, p3}, 0, u""},
      {"each extra point runs once more", {Genus::kCircle, Genus::kPoint}, {circle, p1, p2, p3}, 3, u"T (3x)"},
      {"a ray is no segment", {Genus::kSegment}, {ray}, 0, u""},
      {"a segment is a straight object", {Genus::kStraight}, {segment}, 1, u"T"},
      {"a point too few", {Genus::kPoint, Genus::kPoint}, {p1}, 0, u""},
  };
  for (const Case& c : cases) {
    Sketch* tool = GivensTool(c.givens);
    Select(c.selected);
    std::vector<GObj*> matched, extras;
    int32_t extraIndex = 0;
    EXPECT_EQ(MatchToolGivens(tool, &matched, &extraIndex, &extras), c.runs) << c.what;
    // There is nothing to name when the tool does not run, so the rest is checked for matches
    // only.
    if (c.runs == 0) continue;
    char16_t name[kToolUndoNameLength + 1] = {};
    BuildToolUndoName(c.runs, tool, name);
    EXPECT_EQ(std::u16string(name), c.undoName) << c.what;
    // The first run uses the matched objects, and each further run takes one extra.
    EXPECT_EQ(extras.size(), static_cast<size_t>(c.runs - 1)) << c.what;
  }
  // The newest selected object goes to the last given; the extras fit the point given.
  Sketch* tool = GivensTool({Genus::kCircle, Genus::kPoint});
  Select({circle, p1, p2, p3});
  std::vector<GObj*> matched, extras;
  int32_t extraIndex = -1;
  ASSERT_EQ(MatchToolGivens(tool, &matched, &extraIndex, &extras), 3);
  EXPECT_EQ(matched, (std::vector<GObj*>{circle, p3}));
  // The index names the given that changes from run to run, here the point given at 1; the circle
  // stays the same.
  EXPECT_EQ(extraIndex, 1);
  EXPECT_EQ(extras, (std::vector<GObj*>{p2, p1}));
  char16_t unnamed[kToolUndoNameLength + 1] = {};
  // Without a tool the name falls back to the default.
  BuildToolUndoName(1, nullptr, unnamed);
  EXPECT_EQ(std::u16string(unnamed), u"Construction");
}

TEST_F(ApplyToolTest, ApplyingBuildsTheStepsOnEveryRunInOneUndoStep) {
  // The tool T: the midpoint of a given segment.
  GObj* ab = Make(Method::kSegment, {Point(0, 0), Point(100, 0)});
  // The endpoints are not selected, so the tool has one given, the segment, and the midpoint as
  // its step.
  Select({ab, Make(Method::kMidpoint, {ab})});
  Sketch* tool = DefineT();
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(tool->givenCount, 1);
  GObj* c = Point(0, 200);
  GObj* cd = Make(Method::kSegment, {c, Point(100, 200)});
  GObj* ce = Make(Method::kSegment, {c, Point(0, 300)});
  const size_t before = CountObjects();
  // One given and two segments that fit it make two runs.
  Select({cd, ce});
  ASSERT_EQ(ApplyCustomTool(tool), kResultOk);
  const std::vector<GObj*> made = Made(Method::kMidpoint);
  // The sample's midpoint comes first in the sketch, so the results are at indices 1 and 2.
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(ParentObjectAt(made[1], 0), ce) << "the newest selected segment first";
  EXPECT_EQ(ParentObjectAt(made[2], 0), cd);
  EXPECT_EQ(CountObjects(), before + 2);
  EXPECT_EQ(UndoName(), u"&Undo T (2x)");
  EXPECT_NE(made[1]->nextSelected, kGObjUnlinked) << "the results are selected";
  EXPECT_EQ(cd->nextSelected, kGObjUnlinked) << "the givens are not";
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  // Both runs belong to a single entry, so one undo brings the count back.
  EXPECT_EQ(CountObjects(), before);
}

TEST_F(ApplyToolTest, AStepEqualToAHiddenObjectIsShownAndHiddenAgainByUndo) {
  Sketch* tool = SegmentTool(true);
  ASSERT_NE(tool, nullptr);
  GObj* c = Point(0, 200);
  GObj* d = Point(100, 200);
  // This hidden segment is what the tool's first step would build from c and d, so the step finds
  // an equal object already there.
  GObj* cd = Make(Method::kSegment, {c, d}, kHiddenByUser);
  const size_t before = CountObjects();
  Select({c, d});
  ASSERT_EQ(ApplyCustomTool(tool), kResultOk);
  EXPECT_EQ(cd->hiddenState, kShown) << "the segment is reused and shown";
  // The two segments are the sample and cd; no third one was built. The midpoint is the one new
  // object.
  EXPECT_EQ(Made(Method::kSegment).size(), 2u);
  ASSERT_EQ(Made(Method::kMidpoint).size(), 2u);
  EXPECT_EQ(ParentObjectAt(Made(Method::kMidpoint)[1], 0), cd);
  EXPECT_EQ(CountObjects(), before + 1);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(CountObjects(), before);
  // Showing the segment belongs to the same undo entry as building the midpoint, so one undo
  // reverses both.
  EXPECT_EQ(cd->hiddenState, kHiddenByUser);
}

TEST_F(ApplyToolTest, AMissingAssumedObjectBuildsNothingAndNamesItsLabel) {
  Sketch* tool = SegmentTool(false);
  ASSERT_NE(tool, nullptr);
  // Given A is assumed: the sketch must hold a point labelled A.
  SetUsesLabelInTools(tool->toolGivens[0].object, 1);
  // Brings the assumed given to index 0, where it is labelled next.
  SortGivensMatchedFirst(tool);
  {
    CurrentSketchScope current(tool);
    SetGivenLabel(tool->toolGivens[0].object, u"Q", 0);
  }
  GObj* d = Point(100, 200);
  const size_t before = CountObjects();
  Select({d});
  // Assumed givens are left out of the matching, so the one selected point is enough for a run.
  // The missing Q is noticed when the tool is applied.
  EXPECT_EQ(MatchToolGivens(tool, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(ApplyCustomTool(tool), kResultAssumedGivensMissing);
  EXPECT_EQ(CountObjects(), before);
  EXPECT_TRUE(applyHost_.dialogs.empty()) << "no alert besides the message";
  ASSERT_EQ(applyHost_.kinds, (std::vector<int>{kMissingAssumedObjectsDialog}));
  EXPECT_NE(applyHost_.texts[0].find("T"), std::string::npos) << applyHost_.texts[0];
  EXPECT_NE(applyHost_.texts[0].find("labeled Q"), std::string::npos) << applyHost_.texts[0];
  // The message has already explained the failure, so the general alert for this result stays
  // silent.
  EXPECT_EQ(ShowAlert(kResultAssumedGivensMissing, 0), 0);

  // With Q in the sketch the tool runs on it.
  GObj* q = Point(0, 200, u"Q");
  (void)q;
  Select({d});
  ASSERT_EQ(ApplyCustomTool(tool), kResultOk);
  // One segment is the sample and the other is the one just built between Q and the selected
  // point.
  ASSERT_EQ(Made(Method::kSegment).size(), 2u);
  EXPECT_EQ(ParentsOf(Made(Method::kSegment)[1]).size(), 2u);
}

// ---- the script view model ----

class ScriptViewTest : public ApplyToolTest {
 protected:
  ScriptViewModelScope model_;
  // Stepping starts only with the memory reserve in place.
  bool reserveHeld_ = SmallReserveHeld() && LargeReserveHeld();
  // The member above has already noted whether a reserve was held, so allocating one here does not
  // disturb that.
  ScriptViewTest() {
    AllocateMemoryReserve();
    ActivateCurrentSketch();
  }
  ~ScriptViewTest() override {
    // The view lets go of its tool before the base fixture destroys it.
    ShowToolInScriptView(nullptr, nullptr);
    // A reserve that was there before the test is left in place.
    if (!reserveHeld_) FreeMemoryReserve();
    // Activating with no current sketch makes the engine forget the test's sketch before it is
    // destroyed. The scope ends with this body, so the base destructor finds the sketch current
    // again.
    CurrentSketchScope none(nullptr);
    ActivateCurrentSketch();
  }
  // T: givens A and B, then the segment AB, its midpoint M (hidden when asked) and the segment AM.
  Sketch* ThreeStepTool(bool hiddenMidpoint) {
    // Five objects are recorded either way. A hidden midpoint is not selected, but AM needs it, so
    // it becomes an implied step at the same place, index 3.
    GObj* a = Point(0, 0, u"A");
    GObj* b = Point(100, 0, u"B");
    GObj* ab = Make(Method::kSegment, {a, b});
    GObj* m = Make(Method::kMidpoint, {ab}, hiddenMidpoint ? kHiddenByUser : kShown);
    GObj* am = Make(Method::kSegment, {a, m});
    if (hiddenMidpoint)
      Select({a, b, ab, am});
    else
      Select({a, b, ab, m, am});
    return DefineT();
  }
};

TEST_F(ScriptViewTest, RowsFollowTheGivensAndTheSelectionFillsThem) {
  Sketch* tool = ThreeStepTool(false);
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(tool->toolObjectCount, 5);
  ShowToolInScriptView(nullptr, tool);
  // The rows count from 1: a heading, the two givens in rows 2 and 3, a blank row 4, the steps
  // heading in row 5 and the three steps in rows 6 to 8.
  EXPECT_EQ(ScriptRowCount(), 8);
  ScriptRow row{};
  ASSERT_TRUE(GetScriptRowInfo(5, &row, nullptr));
  EXPECT_EQ(row.textId, 154) << "Steps:";
  ASSERT_TRUE(GetScriptRowInfo(6, &row, nullptr));
  EXPECT_EQ(row.object, tool->toolObjects[2]);
  EXPECT_EQ(RowOfObject(tool->toolObjects[2]), 6);
  ASSERT_TRUE(GetScriptRowInfo(4, &row, nullptr));
  EXPECT_EQ(row.kind, kScriptRowBlankBeforeSteps);

  GObj* c = Point(0, 200);
  GObj* d = Point(100, 200);
  GObj* e = Point(200, 200);
  struct Case {
    std::initializer_list<GObj*> selected;
    int32_t next;
    bool enabled;
  };
  // The value counts the givens filled so far: 1 of 2 with c, and 2 with c and d, when stepping
  // may begin. Three points cannot be matched to two givens, which gives -1.
  for (const Case& k : {Case{{c}, 1, false}, Case{{c, d}, 2, true}, Case{{c, d, e}, -1, false}}) {
    Select(k.selected);
    UpdateMatchProgress();
    EXPECT_EQ(ScriptNextGiven(), k.next);
    std::u16string text;
    bool enabled = false;
    GetScriptStepButtonState(&text, &enabled);
    EXPECT_EQ(enabled, k.enabled);
    if (k.next < 0) {
      EXPECT_EQ(text.rfind(u"To apply to selections, first select", 0), 0u) << std::string(text.begin(), text.end());
    }
  }

  // One assumed given: a heading and a blank row more.
  ShowToolInScriptView(nullptr, nullptr);
  SetUsesLabelInTools(tool->toolGivens[1].object, 1);
  // The givens were changed while the view showed nothing, and showing the tool again builds the
  // rows from the new order.
  SortGivensMatchedFirst(tool);
  ShowToolInScriptView(nullptr, tool);
  // The ten rows are the assumed heading, one given, a blank, the ordinary heading, one given, a
  // blank, the steps heading and three steps.
  EXPECT_EQ(ScriptRowCount(), 10);
  ASSERT_TRUE(GetScriptRowInfo(1, &row, nullptr));
  EXPECT_EQ(row.textId, 152) << "Assuming:";
  ASSERT_TRUE(GetScriptRowInfo(3, &row, nullptr));
  EXPECT_EQ(row.kind, kScriptRowBlankBetweenGivens);
}

TEST_F(ScriptViewTest, AHiddenStepShowsWhileSteppingAndHidesInOneStepAtTheEnd) {
  Sketch* tool = ThreeStepTool(true);
  ASSERT_NE(tool, nullptr);
  ShowToolInScriptView(nullptr, tool);
  GObj* c = Point(0, 200);
  GObj* d = Point(100, 200);
  Select({c, d});
  UpdateMatchProgress();
  // Two single steps build the segment and then the midpoint, which leaves AM still to do.
  StepCustomTool(0);
  StepCustomTool(0);
  EXPECT_EQ(ScriptStepState(), ScriptState::kStepping);
  ASSERT_EQ(Made(Method::kMidpoint).size(), 2u);
  // Index 0 is the midpoint of the sample the tool was made from.
  GObj* midpoint = Made(Method::kMidpoint)[1];
  EXPECT_EQ(midpoint->hiddenState, kShown) << "shown while stepping";
  // The third step is the last one, so the view goes back to matching and the midpoint takes its
  // recorded hidden state.
  StepCustomTool(0);
  EXPECT_EQ(ScriptStepState(), ScriptState::kMatching);
  EXPECT_EQ(midpoint->hiddenState, kHiddenByUser);
  // Two of the segments belong to the sample, AB and AM, and two were built by stepping.
  EXPECT_EQ(Made(Method::kSegment).size(), 4u);
  // Hiding has an undo entry of its own on top of the steps, so the first undo brings the midpoint
  // back and takes no step away.
  EXPECT_EQ(UndoName().rfind(u"&Undo Hide", 0), 0u) << std::string(UndoName().begin(), UndoName().end());
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(midpoint->hiddenState, kShown) << "one hide record";
}

TEST_F(ScriptViewTest, UndoingAStepMovesBackAndUndoingTheFirstEndsStepping) {
  Sketch* tool = ThreeStepTool(false);
  ASSERT_NE(tool, nullptr);
  ShowToolInScriptView(nullptr, tool);
  Select({Point(0, 200), Point(100, 200)});
  UpdateMatchProgress();
  StepCustomTool(0);
  StepCustomTool(0);
  // The position is the index of the next step among the tool's objects. It starts at 2, after the
  // two givens, and is 4 after two steps.
  EXPECT_EQ(ScriptStepPosition(), 4);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(ScriptStepState(), ScriptState::kStepping);
  EXPECT_EQ(ScriptStepPosition(), 3);
  // Undoing the first step would bring the position back to the givens, so stepping ends and the
  // view matches the selection again.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(ScriptStepState(), ScriptState::kMatching);
}

TEST_F(ScriptViewTest, ASelectedSystemFillsAGivenThatIsNotAssumed) {
  // Both systems are made straight from a blueprint, as Make has no argument for the class and the
  // genus.
  auto system = [] {
    GObjBlueprint blueprint{
        Method::kFree, 0, kShown, ObjClass::kCoordinateSystem, Genus::kCoordinateSystem, 0, 1.0f, 1, 0, 0, 0, 0};
    return CreateGObjFromSpec(blueprint, nullptr, 0, 0, nullptr, 1, 0, nullptr, 0);
  };
  GObj* marked = system();
  ASSERT_NE(marked, nullptr);
  // Marking one system makes it a rival for the system given; the selected one has to win, as that
  // given is not assumed.
  MarkForTransform(MarkSlotIndex::kCoordinateSystem, marked, nullptr, 0);
  GObj* selectedSystem = system();
  GObj* p = Point(10, 10);
  // The given's genus is a coordinate system although the object behind it is a point, since
  // matching goes by the recorded genus.
  Sketch* tool = GivensTool({Genus::kPoint, Genus::kCoordinateSystem}, 2);
  ShowToolInScriptView(nullptr, tool);
  Select({p, selectedSystem});
  UpdateMatchProgress();
  ASSERT_EQ(ScriptNextGiven(), 2);
  StepCustomTool(0);
  ASSERT_EQ(ScriptStepState(), ScriptState::kStepping);
  // The flag marks are stored as bits counted from the first flag mark, so the index has to be
  // reduced by that one before shifting.
  const uint32_t stepMark = 1u << (MarkSlotIndex::kFlagMarkToolStep - kFirstFlagMark);
  EXPECT_TRUE(p->markBits & stepMark) << "the point fills the point given";
  EXPECT_TRUE(selectedSystem->markBits & stepMark) << "the selected system fills the system given";
  EXPECT_FALSE(marked->markBits & stepMark);
  EndToolStepping(0, 0, 0);
  // The marks last as long as stepping does, so ending it has to clear them.
  EXPECT_FALSE(p->markBits & stepMark);
}

TEST_F(ScriptViewTest, DraggingAGivenMovesItOnePlaceOrChangesItsKind) {
  struct Case {
    std::initializer_list<int> assumed;  // givens that start assumed
    // The assumed givens are named by their places in the new tool, while the dragged one, the
    // target and the order after the drag are named by their places after sorting. In the last
    // case given 2 is sorted to the front, so place 1 is the first original given.
    int dragged, target;
    std::vector<int> order;  // the givens afterwards, by their first places
    std::vector<bool> assumedAfter;
    int32_t rows;
  } cases[] = {
      {{}, 0, 2, {1, 0, 2}, {false, false, false}, 7},  // swaps with its neighbour of the same kind
      {{}, 2, 0, {0, 2, 1}, {false, false, false}, 7},
      {{0, 1}, 1, 0, {1, 0, 2}, {true, true, false}, 9},   // assumed ones swap among themselves
      {{0, 1}, 1, 2, {0, 1, 2}, {true, false, false}, 9},  // below the heading it becomes an ordinary given
      {{0}, 0, 2, {0, 1, 2}, {false, false, false}, 7},    // the last assumed one: two rows fewer
      {{2}, 1, 0, {0, 1, 2}, {true, true, false}, 9},      // above it an ordinary given becomes assumed
  };
  // Three point givens and one step: 7 rows of one kind, 9 with both kinds.
  for (const Case& c : cases) {
    // One kind of given takes 1 + 3 rows, followed by a blank, the steps heading and the step: 7.
    // A second kind adds a heading and a blank row: 9.
    Sketch* tool = GivensTool({Genus::kPoint, Genus::kPoint, Genus::kPoint}, 1);
    GObj* givens[3] = {tool->toolGivens[0].object, tool->toolGivens[1].object, tool->toolGivens[2].object};
    for (int i : c.assumed) SetUsesLabelInTools(givens[i], 1);
    SortGivensMatchedFirst(tool);
    // Noted after sorting and before the drag, so that the expected order can be checked against
    // fixed objects while the tool's own array changes.
    GObj* placed[3] = {tool->toolGivens[0].object, tool->toolGivens[1].object, tool->toolGivens[2].object};
    ShowToolInScriptView(nullptr, tool);
    int32_t rows = 0;
    // Returns 1 when the given was moved or changed its kind, and passes back the new number of
    // rows.
    ASSERT_EQ(MoveScriptGiven(placed[c.dragged], placed[c.target], &rows), 1);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(ScriptRowCount(), c.rows);
    for (int i = 0; i < 3; ++i) {
      // In the first case the given dragged from place 0 to place 2 ends at place 1: a drag moves
      // it one place, however far the target is.
      EXPECT_EQ(tool->toolGivens[i].object, placed[c.order[i]]) << i;
      EXPECT_EQ(UsesLabelInTools(tool->toolGivens[i].object) != 0, c.assumedAfter[i]) << i;
    }
    EXPECT_EQ(MoveScriptGiven(placed[0], tool->toolObjects[3], &rows), 0) << "a step is no given";
    // The view is emptied before the next round shows another tool.
    ShowToolInScriptView(nullptr, nullptr);
  }
}

TEST_F(ScriptViewTest, TheStepUnderThePointerHighlightsItsResultWhileStepping) {
  Sketch* tool = ThreeStepTool(false);
  ASSERT_NE(tool, nullptr);
  ShowToolInScriptView(nullptr, tool);
  Select({Point(0, 200), Point(100, 200)});
  UpdateMatchProgress();
  // No step has been built yet, so pointing at one in the script has no result to highlight.
  HighlightScriptStepObject(tool->toolObjects[2]);
  for (GObj* o = CurrentSketch()->firstObject; o; o = o->next)
    EXPECT_FALSE(o->hotFlags & kHotFlagHot) << "nothing is highlighted before stepping";
  StepCustomTool(0);
  StepCustomTool(0);
  ASSERT_EQ(ScriptStepPosition(), 4);
  // The sample's AB and AM are at indices 0 and 1, so the segment built by the first step is at 2.
  GObj* segment = Made(Method::kSegment)[2];
  GObj* midpoint = Made(Method::kMidpoint)[1];
  HighlightScriptStepObject(tool->toolObjects[2]);
  EXPECT_TRUE(segment->hotFlags & kHotFlagHot);
  HighlightScriptStepObject(tool->toolObjects[3]);
  EXPECT_FALSE(segment->hotFlags & kHotFlagHot) << "one highlighted result at a time";
  EXPECT_TRUE(midpoint->hotFlags & kHotFlagHot);
  // The last step is still to come at this point. Pointing at it has to remove the old highlight
  // all the same.
  HighlightScriptStepObject(tool->toolObjects[4]);
  EXPECT_FALSE(midpoint->hotFlags & kHotFlagHot) << "a step not built yet has no result";
  HighlightScriptStepObject(tool->toolObjects[3]);
  EndToolStepping(0, 0, 0);
  EXPECT_FALSE(midpoint->hotFlags & kHotFlagHot) << "the end of stepping removes the highlight";
}

TEST_F(ScriptViewTest, EditingAToolObjectRebuildsTheRowsAndTellsTheToolsOwner) {
  Sketch* tool = GivensTool({Genus::kPoint, Genus::kPoint}, 1);
  GObj* second = tool->toolGivens[1].object;
  SetUsesLabelInTools(second, 1);
  SortGivensMatchedFirst(tool);
  // An empty document is enough as an owner, because just its modified flag is looked at.
  SketchDocument owner{};
  ShowToolInScriptView(&owner, tool);
  // With one given of each kind there are two headings, two givens, two blank rows, the steps
  // heading and one step, 8 rows. When both givens are of one kind, a heading and a blank row fall
  // away, leaving 6.
  ASSERT_EQ(ScriptRowCount(), 8);
  SetUsesLabelInTools(second, 0);
  // The tool is not the current sketch here, so the call has to leave both the rows and the
  // owner's flag alone.
  RefreshScriptViewForObject(second, 1);
  EXPECT_EQ(ScriptRowCount(), 8) << "only while the tool is the current sketch";
  EXPECT_EQ(owner.modified, 0);
  {
    CurrentSketchScope current(tool);
    RefreshScriptViewForObject(second, 1);
  }
  EXPECT_EQ(ScriptRowCount(), 6);
  EXPECT_EQ(owner.modified, 1);

  // A tool of the tool folder warns once per showing that its changes are not kept.
  ShowToolInScriptView(nullptr, nullptr);
  // Shown without an owner, the tool counts as one from the tool folder.
  ShowToolInScriptView(nullptr, tool);
  applyHost_.dialogs.clear();
  // Two requests follow each other to show that the warning comes once for one showing.
  RequestScriptViewRefresh();
  RequestScriptViewRefresh();
  ASSERT_EQ(applyHost_.dialogs.size(), 1u);
  EXPECT_EQ(applyHost_.dialogs[0].text.rfind(u"Changes to Tool Folder tools will not be saved", 0), 0u);
  // Hiding the tool and showing it again arms the warning anew, which makes a second dialog.
  ShowToolInScriptView(nullptr, nullptr);
  ShowToolInScriptView(nullptr, tool);
  RequestScriptViewRefresh();
  EXPECT_EQ(applyHost_.dialogs.size(), 2u);
}

TEST_F(ScriptViewTest, PropertiesOfAToolObjectOpenInTheToolSketch) {
  Sketch* tool = GivensTool({Genus::kPoint}, 1);
  ShowToolInScriptView(nullptr, tool);
  // The replacement operation is a plain function pointer, so its lambda cannot capture; it
  // reports through static variables. They outlast the test, so they are reset before use.
  static GObj* opened;
  static Sketch* currentThen;
  opened = nullptr;
  currentThen = nullptr;
  PropertiesSheetOps sheet = InstalledPropertiesSheetOps();
  sheet.RunPropertiesDialog = [](GObj* object, int32_t, int32_t, int32_t*) {
    opened = object;
    // Notes which sketch is current while the dialog runs, since the object's data belongs to the
    // tool's sketch.
    currentThen = CurrentSketch();
    return 1;
  };
  PropertiesSheetOpsInstaller installed(sheet);
  OpenPropertiesFromScript(Point(5, 5));
  EXPECT_EQ(opened, nullptr) << "an object outside the tool";
  OpenPropertiesFromScript(tool->toolObjects[1]);
  EXPECT_EQ(opened, tool->toolObjects[1]);
  EXPECT_EQ(currentThen, tool);
  // The switch to the tool's sketch lasts for the dialog only.
  EXPECT_EQ(CurrentSketch(), sketch_);
}

TEST_F(ScriptViewTest, SteppingAnIterationComputesTheNewImageFromItsOwnGivens) {
  // T: P and Q, the hidden segment PQ, its midpoint M, the rule P -> M of depth 3 and M's iterated image.
  const MidpointIteration it = MakeMidpointIteration({600, 300}, {100, 300}, 3);
  ASSERT_NE(it.image, nullptr);
  // The hidden segment is left out of the selection and enters the tool as an implied step, as the
  // midpoint needs it.
  Select({it.p, it.q, it.midpoint, it.rule, it.image});
  Sketch* tool = DefineT();
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(tool->givenCount, 2);
  ShowToolInScriptView(nullptr, tool);
  GObj* c = Point(600, 500);
  GObj* d = Point(100, 500);
  Select({c, d});
  UpdateMatchProgress();
  // The argument 1 builds all the remaining steps in one call, so the view is back to matching
  // when it returns.
  StepCustomTool(1);
  ASSERT_EQ(ScriptStepState(), ScriptState::kMatching);
  std::vector<GObj*> images;
  for (GObj* o = CurrentSketch()->firstObject; o; o = o->next)
    if (o->classIndex == ObjClass::kIteratedImage) images.push_back(o);
  ASSERT_EQ(images.size(), 2u);
  // The sample's image comes first in the sketch, the new one second.
  GObj* image = images[1];
  ASSERT_NE(image, it.image);
  EXPECT_TRUE(image->defined);
  const IteratedImageData& data = IteratedImageOf(image);
  ASSERT_TRUE(data.finalDefined);
  // The orbit of the new midpoint runs on the new givens' line y = 500, between them.
  EXPECT_EQ(data.finalPosition.y, 500);
  // The new midpoint starts at x = (600 + 100) / 2 = 350, and each repetition halves the distance
  // to the point at 100. The last position therefore lies between these two values.
  EXPECT_GT(data.finalPosition.x, 100);
  EXPECT_LT(data.finalPosition.x, 350);
  EXPECT_EQ(IteratedImageOf(it.image).finalPosition.y, 300) << "the original is left alone";
}

TEST_F(ScriptViewTest, SteppingAnIterationWithATableFillsTheNewTableFromItsOwnGivens) {
  // T: P and Q, the hidden segment PQ, its midpoint M, the distance PQ, the rule P -> M of depth 3 with the
  // table of the distance at each step, and M's iterated image.
  GObj* p = Point(600, 300);
  GObj* q = Point(100, 300);
  GObj* pq = Make(Method::kSegment, {p, q}, kHiddenByUser);
  GObj* m = Make(Method::kMidpoint, {pq});
  GObj* distance = Make(Method::kMeasureDistance, {p, q});
  // The mapping is a pair: the point p is replaced by the midpoint m at each repetition.
  GObj* mapping[] = {p, m};
  GObj* rule = CreateIterationRule(1, 1, mapping, nullptr, 3, kIterateTabulate, 0, nullptr);
  ASSERT_NE(rule, nullptr);
  auto tables = [] {
    std::vector<GObj*> found;
    for (GObj* o = CurrentSketch()->firstObject; o; o = o->next)
      if (o->constraintIndex == Method::kIterationTable) found.push_back(o);
    return found;
  };
  ASSERT_EQ(tables().size(), 1u) << "the distance is tabulated";
  GObj* table = tables()[0];
  // The rule is computed before the table, which takes its rows from it.
  RecomputeGObj(rule, nullptr, 0);
  RecomputeGObj(table, nullptr, 0);
  ASSERT_EQ(TablePartOf(table)->rows, 6) << "the header and steps 0 to 3";
  Select({p, q, pq, m, distance, rule, IteratedImageOfSource(rule, m), table});
  Sketch* tool = DefineT();
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(tool->givenCount, 2);
  ShowToolInScriptView(nullptr, tool);
  GObj* c = Point(600, 500);
  // The new points are 200 apart and the sample's 500. The distance halves at each step in both,
  // so no row of the new table can equal the sample's row by chance.
  GObj* d = Point(400, 500);
  Select({c, d});
  UpdateMatchProgress();
  StepCustomTool(1);
  ASSERT_EQ(ScriptStepState(), ScriptState::kMatching);
  ASSERT_EQ(tables().size(), 2u);
  // The tables stand in the order they were made, so the second is the one stepping built.
  GObj* stepped = tables()[1];
  EXPECT_TRUE(stepped->defined);
  ASSERT_EQ(TablePartOf(stepped)->rows, 6) << "the rows of the new iteration";
  // Gives the cell's plain text, measured by a first call without a buffer; a cell without text
  // gives an empty string.
  auto cell = [](GObj* t, int32_t row, int32_t column) {
    const MfsNode* text = TableCellAt(t, row, column).text;
    MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
    std::string out(static_cast<size_t>(text ? std::max(WriteMfs(text, nullptr, &options), 0) : 0), '\0');
    if (text) WriteMfs(text, out.data(), &options);
    return out;
  };
  // Rows 2 to 5 hold steps 0 to 3, with the step's number in column 1 and the distance in column
  // 2.
  for (int32_t row = 2; row < 6; ++row) {
    EXPECT_EQ(cell(stepped, row, 1), std::to_string(row - 2)) << row;
    EXPECT_FALSE(cell(stepped, row, 2).empty()) << row;
    EXPECT_NE(cell(stepped, row, 2), cell(table, row, 2)) << "the new givens' distance at step " << row - 2;
  }
}

// ---- the pacing of stepping ----

TEST(SteppingRefreshPacing, ApplyingAllRefreshesLessOftenPastAHundredStepsAndSingleStepsAlways) {
  struct Case {
    const char* what;
    int all;
    int32_t from, to;                // the positions after each step, in order
    std::vector<int32_t> refreshed;  // the positions whose step refreshed
    int32_t everyAfter;
  };
  // Up to position 100 each step refreshes. Beyond it, when all steps are applied, the gaps are 2,
  // 3, 4 and 5, which gives 102, 105, 109 and 114, and the next gap would be 6. Position 115 falls
  // inside that gap. Single steps refresh each time, however far along they are.
  const Case cases[] = {
      {"all steps below 100: each", 1, 2, 8, {2, 3, 4, 5, 6, 7, 8}, 1},
      {"all steps from 100: the gap grows by one", 1, 98, 115, {98, 99, 100, 102, 105, 109, 114}, 6},
      {"single steps past 100: each", 0, 150, 154, {150, 151, 152, 153, 154}, 1},
  };
  for (const Case& c : cases) {
    // The pacing remembers its last refresh and its gap, so each case needs a fresh one.
    StepRefreshPacing pacing;
    std::vector<int32_t> refreshed;
    for (int32_t position = c.from; position <= c.to; ++position)
      if (CountSteppingRefresh(&pacing, position, c.all)) refreshed.push_back(position);
    EXPECT_EQ(refreshed, c.refreshed) << c.what;
    EXPECT_EQ(pacing.every, c.everyAfter) << c.what;
  }
}

class SteppingPacingTest : public ScriptViewTest {
 protected:
  // The recording functions cannot capture, so the records are static members shared by the tests
  // of this class.
  static inline std::vector<int32_t> scrolled_;
  static inline int controls_ = 0;
  static inline int turns_ = 0;
  static ScriptViewOps Recorder() {
    // Starts from the operations in place and replaces two, so that the rest of the view works as
    // before while scrolling and control updates are noted.
    ScriptViewOps ops = ScriptView();
    ops.ScrollScriptStepIntoView = [](int32_t row) { scrolled_.push_back(row); };
    ops.UpdateScriptApplyControls = [] { ++controls_; };
    return ops;
  }
  ScriptViewOpsInstaller view_{Recorder()};
  SteppingClock clock_{10};
  // The delay is a setting of the whole program that stepping changes, so the value found here is
  // put back by the destructor.
  int32_t delay_ = BackgroundTickDelay();
  // Above the program's own tasks, so that every turn runs it.
  static constexpr int32_t kCounterPriority = 1 << 20;
  IdleTask counter_{};
  SteppingPacingTest() {
    // Static records outlast a test, so they are emptied before each one.
    scrolled_.clear();
    controls_ = 0;
    turns_ = 0;
    AddIdleTask(
        &counter_,
        [](IdleTask*, int) {
          ++turns_;
          return 1;
        },
        kCounterPriority);
  }
  ~SteppingPacingTest() override {
    // The idle list refers to counter_, which is a member, so the task has to be taken out before
    // the fixture is gone.
    RemoveIdleTask(&counter_);
    SetBackgroundTickDelay(delay_);
  }
  // T of one point given and free points as its steps, shown and matched by a selected point.
  Sketch* ShownTool(int32_t steps) {
    Sketch* tool = GivensTool({Genus::kPoint}, steps);
    ShowToolInScriptView(nullptr, tool);
    Select({Point(0, 200)});
    UpdateMatchProgress();
    // Showing the tool and matching the selection can scroll and update controls too. Clearing the
    // records afterwards leaves just what stepping does.
    scrolled_.clear();
    controls_ = 0;
    turns_ = 0;
    return tool;
  }
};

TEST_F(SteppingPacingTest, ASingleStepRefreshesOnceAndTheLastStepLingersBeforeTheEnd) {
  ShownTool(2);
  // A known starting value, so that the drop to 45 after one turn can be checked.
  SetBackgroundTickDelay(60);
  StepCustomTool(0);
  ASSERT_EQ(ScriptStepState(), ScriptState::kStepping);
  // One given: the steps heading is row 4, the next step (position 2) row 6.
  EXPECT_EQ(scrolled_, (std::vector<int32_t>{6}));
  EXPECT_EQ(controls_, 1);
  EXPECT_EQ(turns_, 1) << "one idle turn";
  EXPECT_EQ(BackgroundTickDelay(), 45) << "a turn on time lowers the background delay";
  turns_ = 0;
  StepCustomTool(0);
  EXPECT_EQ(ScriptStepState(), ScriptState::kMatching);
  // The last step stays visible for a while before stepping ends, and idle turns go on during that
  // time. Compare the single turn of the step before.
  EXPECT_GT(turns_, 1) << "idle turns run on after the last step";
  EXPECT_EQ(scrolled_.back(), 1) << "the end of stepping shows the first row";
}

TEST_F(SteppingPacingTest, ApplyingAllStepsOfALongToolScrollsLessOftenPastAHundred) {
  ShownTool(150);
  // The sample points and the matched point are free points too, so they are counted beforehand.
  const size_t before = Made(Method::kFree).size();
  StepCustomTool(1);
  ASSERT_EQ(ScriptStepState(), ScriptState::kMatching);
  // The position goes back to 0 when stepping ends.
  EXPECT_EQ(ScriptStepPosition(), 0);
  EXPECT_EQ(Made(Method::kFree).size(), before + 150) << "every step was built";
  std::vector<int32_t> rows;
  // With one given, the step at index p of the tool is in row p + 4. The first refresh comes after
  // the first step, at position 2.
  for (int32_t position = 2; position <= 100; ++position) rows.push_back(position + 4);
  // The gaps grow from 2 to 9. The next refresh would be at 144 + 10 = 154, past the end position
  // 151 of a tool with one given and 150 steps.
  for (int32_t position : {102, 105, 109, 114, 120, 127, 135, 144}) rows.push_back(position + 4);
  rows.push_back(1);  // the end of stepping
  EXPECT_EQ(scrolled_, rows);
  // The last row comes from the end of stepping, so it is left out when the refreshes are counted;
  // the turns beyond that number come from the linger.
  EXPECT_GT(turns_, static_cast<int>(rows.size()) - 1) << "each refresh ran a turn, and the end lingered";
}

// The linger after the last step on the program's own clock.
class SteppingLingerTest : public ScriptViewTest {
 protected:
  CountingTask counter_;
  ~SteppingLingerTest() override {
    // The test takes the task out itself on the way through, so this acts only if it is still
    // active.
    if (counter_.task.active) RemoveIdleTask(&counter_.task);
  }
};

TEST_F(SteppingLingerTest, TheLastStepLingersWithSpacedIdleTurnsNotABusyLoop) {
  Sketch* tool = GivensTool({Genus::kPoint}, 1);
  ShowToolInScriptView(nullptr, tool);
  // One given is filled and there is one step, so the first call to StepCustomTool is also the
  // last step and runs into the linger.
  Select({Point(0, 200)});
  UpdateMatchProgress();
  AddIdleTask(&counter_.task, CountRun, 1 << 20);
  // The steady clock is used because it does not jump when the system time is changed.
  const auto start = std::chrono::steady_clock::now();
  StepCustomTool(0);
  // Read straight after the call, so that removing the task is not part of the measured time.
  const auto lingered = std::chrono::steady_clock::now() - start;
  RemoveIdleTask(&counter_.task);
  EXPECT_EQ(ScriptStepState(), ScriptState::kMatching);
  EXPECT_GE(lingered, std::chrono::milliseconds(300));
  EXPECT_GE(counter_.runs, 2) << "the idle work goes on while the last step shows";
  // At one turn every 5 ms, 300 ms allow 60 turns, and the first one makes 61. A loop that ran
  // turns without waiting would go far beyond that.
  EXPECT_LE(counter_.runs, 300 / 5 + 1) << "one turn to begin with, then at most one every 5 ms";
}

}  // namespace custom_tools_test
}  // namespace vmrtest
