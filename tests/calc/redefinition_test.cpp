/*
 * Checks that a calculation or function can take a new definition while staying the same object,
 * and that its dependants, units, derivatives and shown text follow. A typed text becomes tokens,
 * then an expression with a parent list, all carried in a RedefinitionEntry. The entry is applied
 * in one of three ways: directly in place, through a hand-written undo record, or through the step
 * the editing command uses. The tests then undo and redo, and look at child counts and the list
 * heap for links left behind.
 */
#include "calc/redefinition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/derivatives/derivative_functions.h"
#include "calc/expression_tokens.h"
#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/calc/calc_test_support.h"
#include "tests/calc/calculation_fixture.h"
#include "tests/support/heap_failures.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace redefinition_test {

// The points (0, 0) and (30, 40) lie 50 apart, which is where the expected values come from: v0*2
// on the distance gives 100, and twice v0*v0 gives 5000.
class Redefinition : public CalculationTest {
 protected:
  Redefinition() {
    a_ = Point(0, 0);
    b_ = Point(30, 40);
    distance_ = Measure(Method::kMeasureDistance, {a_, b_});
  }
  // This body runs before the members and the base are destroyed, so the undo entries go while the
  // host and the sketch still exist.
  ~Redefinition() override { DiscardUndoLog(); }

  // A definition typed as text over the candidates (v<i> and f<i> index them), for an entry of the object.
  static RedefinitionEntry Definition(GObj* object, const std::string& text, std::initializer_list<GObj*> candidates,
                                      GenusIndex genus) {
    const std::vector<uint16_t> tokens = Tokens(text);
    // The edit kind is copied from the object, so a function is redefined as a function and a
    // calculation as a calculation. The token block holds two bytes a token and outlives this
    // helper, as the returned entry carries its pointer on.
    EditTokenList edit{CalculationPartOf(object)->edit.kind, static_cast<int32_t>(tokens.size()),
                       static_cast<uint16_t*>(std::malloc(2 * tokens.size()))};
    std::memcpy(edit.tokens, tokens.data(), 2 * tokens.size());
    ListOffset list = 0;
    // The order of the candidates matters: v0 or f0 in the text means the first handle appended
    // here.
    for (GObj* c : candidates) ListHeapAppend(&list, c->handle);
    Expression expression{};
    ListOffset parents = 0;
    EXPECT_EQ(EditTokensToExpression(&edit, list, &expression, &parents, nullptr, nullptr), 0) << text;
    // Only the candidate list is temporary; the parents list made by the conversion leaves with
    // the entry.
    ListHeapFree(&list);
    return {object, parents, edit, expression, CalculationPartOf(object)->notation, genus};
  }
  // Records the redefinition as one undo entry and applies it.
  static void RedefineUndoably(RedefinitionEntry entry) {
    const uint32_t size = RedefinitionPayloadSize(1);
    uint8_t* cursor = nullptr;
    // The entry must have room for exactly the payload size worked out above. NewUndoEntry sets
    // the cursor, and the header and then the payload are written through it in that order.
    UndoEntry* undo = NewUndoEntry({kUndoRedefine, UndoGenusCode(entry.object->genus, false)}, 1, size, &cursor);
    // A failed ASSERT returns from this helper only, so the calling test still runs on to its own
    // checks.
    ASSERT_NE(undo, nullptr);
    WriteUndoRecordHeader(kUndoRedefine, size, &cursor);
    ASSERT_TRUE(WriteRedefinitionPayload(&entry, 1, &cursor));
    CommitUndoEntry(undo, 1);
  }
  static std::string Text(const GObj* object) {
    const EditTokenList& edit = CalculationPartOf(object)->edit;
    return EditText(edit.tokens, edit.count);
  }
  // Counts the dependants linked to an object. The tests use it to show that a redefinition
  // neither doubles a link nor leaves an old one behind.
  static uint32_t Children(const GObj* object) {
    uint32_t count = 0;
    ListCount(object->children, &count);
    return count;
  }

  // Collects the dialogs raised, so that a test can demand the unit warning or rule it out.
  RecordingHost host_;
  GObj* a_;
  GObj* b_;
  GObj* distance_;
};

TEST_F(Redefinition, TheSameRecordRedefinesUndoesAndRedoes) {
  GObj* c = Make("v0", {distance_});
  GObj* d = Make("v0*2", {c});
  ASSERT_EQ(c->genus, Genus::kDistanceMeasurement);
  ASSERT_EQ(d->genus, Genus::kDistanceMeasurement);
  // The expected wording is looked up through the alert's own text index, so the test doesn't
  // depend on the wording itself.
  const std::u16string unitWarning = GroupString(9, FindAlert(128).textIndex);

  // The genus passed in is that of a plain value, yet c ends as an area: the units of the new
  // expression decide, and a distance times a distance is an area.
  RedefineUndoably(Definition(c, "v0*v0", {distance_}, Genus::kValueMeasurement));
  EXPECT_EQ(Text(c), "v0*v0");
  EXPECT_EQ(c->genus, Genus::kAreaMeasurement);
  EXPECT_EQ(d->genus, Genus::kAreaMeasurement) << "the dependant's units follow";
  EXPECT_DOUBLE_EQ(MeasurementPartOf(d)->value, 5000);
  EXPECT_NE(c->nextSelected, kGObjUnlinked) << "the redefined object ends selected";
  ASSERT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(host_.dialogs[0].text, unitWarning);

  // An argument of 1 undoes the step and 0, used further down, redoes it.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Text(c), "v0");
  EXPECT_EQ(c->genus, Genus::kDistanceMeasurement);
  EXPECT_EQ(d->genus, Genus::kDistanceMeasurement);
  EXPECT_DOUBLE_EQ(MeasurementPartOf(d)->value, 100);
  // One link, although c was redefined and put back, and although the text v0*v0 names the
  // distance twice.
  EXPECT_EQ(Children(distance_), 1u);

  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(Text(c), "v0*v0");
  EXPECT_DOUBLE_EQ(MeasurementPartOf(d)->value, 5000);
  EXPECT_EQ(Children(distance_), 1u);
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(Redefinition, ParentsChangeAndTheObjectMovesBehindItsNewParents) {
  // A calculation without parents is a free parameter. It gains the calculation method with its
  // first parent and must lose it again on undo.
  GObj* c = Make("5", {});
  EXPECT_EQ(c->constraintIndex, Method::kFree);
  GObj* later = Measure(Method::kMeasureDistance, {b_, a_});
  RedefineUndoably(Definition(c, "v0+1", {later}, Genus::kValueMeasurement));
  EXPECT_EQ(c->constraintIndex, Method::kCalculation);
  EXPECT_EQ(ParentObjectAt(c, 0), later);
  bool parentFirst = false;
  // The walk stops at c, so parentFirst becomes true only if the new parent comes before it. The
  // parent was made after c, so c has to move for this to hold.
  for (GObj* o = sketch_.sketch()->firstObject; o && o != c; o = o->next) parentFirst = parentFirst || o == later;
  EXPECT_TRUE(parentFirst);
  EXPECT_EQ(Children(later), 1u);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(c->constraintIndex, Method::kFree);
  EXPECT_EQ(c->genus, Genus::kParameter);
  EXPECT_EQ(Children(later), 0u);
}

TEST_F(Redefinition, AUnitChangeCountsWhereADependantTakesTheMeasuredValue) {
  GObj* c = Make("v0", {distance_});
  GObj* plain = Make("v0*2", {c});
  EXPECT_EQ(PropagateUnitChange(c), 0) << "calculations whose units did not change";
  // The circle takes c as its radius, so it uses the measured value itself. That alone turns the
  // answer from 0 to 1, though no unit has changed in between.
  Construct(Method::kCircleByCentreAndRadius, {a_, c});
  EXPECT_EQ(PropagateUnitChange(c), 1);
  EXPECT_EQ(plain->genus, Genus::kDistanceMeasurement);
  // In place (not through the undo log) the change is not reported.
  RedefinitionEntry entry = Definition(c, "v0/v0", {distance_}, Genus::kValueMeasurement);
  // Dividing the distance by itself cancels the unit, and the dependant v0*2 must become a plain
  // value along with c.
  ASSERT_EQ(RedefineInPlace(&entry, 1), kResultOk);
  EXPECT_EQ(c->genus, Genus::kValueMeasurement);
  EXPECT_EQ(plain->genus, Genus::kValueMeasurement);
  EXPECT_EQ(MeasurementPartOf(c)->precision, MeasurementPartOf(plain)->precision);
  EXPECT_TRUE(host_.dialogs.empty());
}

TEST_F(Redefinition, AShortageOfMemoryLeavesTheObjectAsItWas) {
  GObj* c = Make("v0", {distance_});
  // Every run starts from the same c, so a run that fails must leave its text, parent and links
  // untouched for the next one.
  const HeapFailureSweep sweep = SweepHeapFailures(
      200,
      [&](int skip) {
        // The new definition is made with memory enough; only the redefinition meets the shortage.
        SetEngineHeapFailures(0, 0);
        RedefinitionEntry entry = Definition(c, "v0*3", {distance_}, Genus::kValueMeasurement);
        SetEngineHeapFailures(skip, -1);
        const ResultCode result = RedefineInPlace(&entry, 1);
        EXPECT_TRUE(result == kResultOk || result == kResultOutOfMemory);
        if (result != kResultOk) {
          EXPECT_EQ(Text(c), "v0");
          EXPECT_EQ(ParentObjectAt(c, 0), distance_);
          EXPECT_EQ(Children(distance_), 1u);
        }
        // True tells the sweep that the redefinition went through. The check on sweep.succeeded
        // needs this, or a redefinition that failed every time would pass.
        return result == kResultOk;
      },
      [&](int, bool succeeded) {
        if (succeeded) {
          EXPECT_EQ(Text(c), "v0*3");
        }
      });
  EXPECT_TRUE(sweep.succeeded);
  EXPECT_EQ(ListHeapCheck(), 1);
}

// Redefinitions through the editing command's step: one undo entry with the derivatives and plot ranges.
class UndoableRedefinition : public Redefinition {
 protected:
  // The setting is not part of the fixture, so its value is saved here and put back by the
  // destructor to keep one test from affecting the next.
  UndoableRedefinition() : declined_(RadiansDeclinedForDerivatives()) { SetUnits(0, 0); }
  ~UndoableRedefinition() override { SetRadiansDeclinedForDerivatives(declined_); }

  GObj* Function(const std::string& text, const char16_t* label, std::initializer_list<GObj*> parents = {}) {
    GObj* f = Make(text, parents, ExpressionKind::kYOfX);
    // EXPECT rather than ASSERT, since a function that returns a value can't use ASSERT; hence the
    // null test before the label is set.
    EXPECT_NE(f, nullptr) << text;
    if (f) SetGivenLabel(f, label, 0);
    return f;
  }
  // The exact derivative of a function, as Define Derivative Function leaves it.
  GObj* Derivative(GObj* function) {
    // The command works on the selection, so the function must be the only object selected. It
    // leaves the derivative at the head of the selection, where it is picked up below.
    DeselectAll();
    SelectGObj(function);
    EXPECT_EQ(DefineDerivativeCommand(), kResultOk);
    GObj* derivative = sketch_.sketch()->selectionHead;
    EXPECT_NE(derivative, function);
    return derivative;
  }
  // Redefines the object by a text over the candidates, as the editing command does.
  static ResultCode Redefine(GObj* object, const std::string& text, std::initializer_list<GObj*> candidates = {},
                             ListOffset* madeInside = nullptr) {
    RedefinitionEntry e = Definition(object, text, candidates, object->genus);
    return RedefineObjectUndoably(object, e.parents, &e.edit, &e.expression, e.notation, madeInside);
  }
  // Comparing this pointer before a step and after one undo shows whether the step made a single
  // entry.
  UndoEntry* Position() const { return sketch_.sketch()->undoPosition; }

 private:
  bool declined_;
};

TEST_F(UndoableRedefinition, AFunctionsExactDerivativeFollowsItInOneStep) {
  GObj* f = Function("x^2", u"f");
  GObj* derivative = Derivative(f);
  ASSERT_EQ(derivative->genus, Genus::kExactDerivative);
  ASSERT_EQ(Text(derivative), "2*x");
  UndoEntry* before = Position();

  ASSERT_EQ(Redefine(f, "x^3"), kResultOk);
  EXPECT_EQ(Text(f), "x^3");
  EXPECT_EQ(Text(derivative), "3*x^2");
  EXPECT_EQ(derivative->genus, Genus::kExactDerivative) << "made exact again after the step";
  EXPECT_NE(Position(), before);

  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Position(), before) << "one entry";
  EXPECT_EQ(Text(f), "x^2");
  EXPECT_EQ(Text(derivative), "2*x");
  EXPECT_EQ(derivative->genus, Genus::kExactDerivative);

  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(Text(f), "x^3");
  EXPECT_EQ(Text(derivative), "3*x^2");
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(UndoableRedefinition, ADerivativeThroughACallingFunctionIsResetToo) {
  GObj* f = Function("x^2", u"f");
  GObj* g = Function("f0(x)+1", u"g", {f});
  // The derivative belongs to g, which only calls f, so the change has to pass through g: x^2+1
  // gives 2*x and x^3+1 gives 3*x^2.
  GObj* derivative = Derivative(g);
  ASSERT_EQ(Text(derivative), "2*x");
  ASSERT_EQ(Redefine(f, "x^3"), kResultOk);
  EXPECT_EQ(Text(derivative), "3*x^2");
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Text(derivative), "2*x");
}

TEST_F(UndoableRedefinition, AFunctionsTextFollowsItsDefinition) {
  GObj* a = Make("5", {});
  SetGivenLabel(a, u"a", 0);
  GObj* g = Function("x+v0", u"g", {a});
  EXPECT_EQ(Shown(g), "g(x) = x + a");
  ASSERT_EQ(Redefine(g, "x*v0", {a}), kResultOk);
  EXPECT_EQ(Shown(g), "g(x) = x*a");
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Shown(g), "g(x) = x + a");
}

TEST_F(UndoableRedefinition, ObjectsMadeForTheDefinitionComeAndGoWithIt) {
  GObj* c = Make("5", {});
  GObj* p = Make("1", {});
  ListOffset madeInside = 0;
  // Marks p as made for this definition, which is what ties it to the step: undoing the
  // redefinition also takes p off the page.
  ASSERT_TRUE(ListHeapAppend(&madeInside, p->handle));
  UndoEntry* before = Position();
  ASSERT_EQ(Redefine(c, "v0+1", {p}, &madeInside), kResultOk);
  EXPECT_EQ(madeInside, 0u) << "the marks are cleared";
  EXPECT_EQ(ParentObjectAt(c, 0), p);
  EXPECT_DOUBLE_EQ(MeasurementPartOf(c)->value, 2);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Position(), before);
  EXPECT_EQ(Text(c), "5");
  bool inPage = false;
  for (GObj* o = sketch_.sketch()->firstObject; o; o = o->next) inPage = inPage || o == p;
  EXPECT_FALSE(inPage) << "undone with the step";
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(ParentObjectAt(c, 0), p);
  EXPECT_DOUBLE_EQ(MeasurementPartOf(c)->value, 2);
  // Undone and then dropped by a new action, the step takes the object with it.
  const uint32_t handle = p->handle;
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  // With the step undone it lies on the redo side, and dropping that side destroys p. The check
  // below therefore goes by the saved handle and not by the pointer.
  DiscardRedoSide(sketch_.sketch());
  EXPECT_EQ(GObjOfHandle(handle), nullptr);
  EXPECT_EQ(ListHeapCheck(), 1);
}

}  // namespace redefinition_test
}  // namespace vmrtest
