/*
 * Builds objects on the fixture sketch and recomputes them at once, so a test can read their
 * geometry straight away, then selects them and runs rule programs on a census of that selection.
 * The undo helpers work on the real log and leave it where it was. The two scope classes undo what
 * a test does to state outside the sketch: the memory reserve and the queued idle tasks.
 */
#include "tests/interact/interact_fixture.h"

#include <ostream>

#include "foundation/engine_memory.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/status_prompts.h"
#include "kinds/geometry/points.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/undo_log.h"

namespace vmrtest {

EngineDefaults PickDefaults() {
  EngineDefaults d = EngineDefaultsRecord();
  d.preferences.selectionMagnetism = 2;
  d.strokeExtent = 1;
  return d;
}

// held_ is read before the allocation, so a scope inside another finds the reserve present and
// leaves freeing it to the outer one.
MemoryReserveHeld::MemoryReserveHeld() : held_(SmallReserveHeld() && LargeReserveHeld()) { AllocateMemoryReserve(); }

MemoryReserveHeld::~MemoryReserveHeld() {
  if (!held_) FreeMemoryReserve();
}

QueuedRefreshesCleared::~QueuedRefreshesCleared() {
  CancelCommandRefresh();
  FreeStatusPrompt();
}

void PrintTo(const Command& c, std::ostream* os) {
  *os << "(text " << c.text << ", style " << c.style << ", enabled " << c.enabled << ", action " << c.action
      << ", parameter 0x" << std::hex << c.parameter << std::dec << ")";
}

GObj* InteractTest::Point(double x, double y) {
  GObj* p = sketch_.AddFreePoint();
  PointGeometryOf(p).position = {x, y};
  RecomputeGObj(p, nullptr, 0);
  return p;
}

GObj* InteractTest::Construct(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  // The record supplies the result's class and genus, so callers give only the method and its
  // parents.
  const ConstraintRecord& record = ConstraintAt(method);
  GObj* object = sketch_.Add(record.ResultClass, method, record.ResultGenus, parents);
  RecomputeGObj(object, nullptr, 0);
  return object;
}

void InteractTest::Select(std::initializer_list<GObj*> objects) {
  DeselectAll();
  for (GObj* o : objects) SelectGObj(o);
}

std::vector<GObj*> InteractTest::Parents(const GObj* object) {
  std::vector<GObj*> parents;
  // The first null parent ends the list.
  for (int i = 0; GObj* p = ParentObjectAt(object, i); ++i) parents.push_back(p);
  return parents;
}

std::vector<GObj*> InteractTest::Made(ConstraintIndex method) const {
  std::vector<GObj*> made;
  for (GObj* o : sketch_.ListOrder())
    if (o->constraintIndex == method) made.push_back(o);
  return made;
}

int InteractTest::UndoDepth() {
  int depth = 0;
  ResultCode result = kResultOk;
  // Really undoes each entry (1), then redoes as many (0): three entries mean three steps back,
  // three forward and a result of 3.
  for (UndoEntry* e = GetUndoEntry(1, &result); e && ApplyUndoEntry(1) == kResultOk; e = GetUndoEntry(1, &result))
    ++depth;
  for (int i = 0; i < depth; ++i) ApplyUndoEntry(0);
  return depth;
}

std::u16string InteractTest::UndoText() {
  char16_t buffer[256] = u"&Undo ^A^B ^C";
  UndoMenuText(buffer, kUndoCommand);
  std::u16string text(buffer);
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

Command InteractTest::Run(int kind) {
  // The rule program reads the census, so it must be taken after the last selection change.
  TakeSelectionCensus();
  RuleResult r = {};
  const int enabled = RunRuleProgram({kind, kind}, &r);
  EXPECT_EQ(enabled, r.enabled);
  return {r.text, r.style, r.enabled, r.action, r.parameter};
}

}  // namespace vmrtest
