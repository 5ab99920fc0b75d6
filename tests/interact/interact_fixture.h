#pragma once
// The geometric kinds on a fixture sketch, with helpers that build computed points and constructions,
// select objects in order and run the commands' rule programs against a fresh census.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "interact/menus/rule_interpreter.h"
#include "interact/menus/selection_census.h"
#include "kinds/geometric_kinds.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "tests/support/fixture_sketch.h"

namespace vmrtest {

// Pick tolerance 2 and stroke margin 1: picks reach 3 pixels; snapping allows 5.
EngineDefaults PickDefaults();

// Holds the census's Shift state for the scope's lifetime.
class ShiftHeld {
 public:
  ShiftHeld() { SetCensusShiftFlag(1); }
  ~ShiftHeld() { SetCensusShiftFlag(0); }
  ShiftHeld(const ShiftHeld&) = delete;
  ShiftHeld& operator=(const ShiftHeld&) = delete;
};

// Holds the memory reserve for the scope's lifetime (commands are refused while it cannot be restored), then
// frees it unless it was held before.
class MemoryReserveHeld {
 public:
  MemoryReserveHeld();
  ~MemoryReserveHeld();
  MemoryReserveHeld(const MemoryReserveHeld&) = delete;
  MemoryReserveHeld& operator=(const MemoryReserveHeld&) = delete;

 private:
  bool held_;
};

// A command's state as a rule program gives it.
struct Command {
  int text;
  int style;
  int enabled;
  int action;
  uint32_t parameter;
  bool operator==(const Command&) const = default;
};
void PrintTo(const Command& c, std::ostream* os);

// Takes the status prompt and the command refresh out of the idle list when the scope ends: a test that
// prompts or marks commands dirty leaves no task of its own for the next test to run.
class QueuedRefreshesCleared {
 public:
  QueuedRefreshesCleared() = default;
  ~QueuedRefreshesCleared();
  QueuedRefreshesCleared(const QueuedRefreshesCleared&) = delete;
  QueuedRefreshesCleared& operator=(const QueuedRefreshesCleared&) = delete;
};

class InteractTest : public ::testing::Test {
 protected:
  QueuedRefreshesCleared refreshes_;  // first, so that it ends after the sketch
  GeometricKindsScope kinds_;
  FixtureSketch sketch_;

  GObj* Point(double x, double y);
  GObj* Construct(ConstraintIndex method, std::initializer_list<GObj*> parents);
  // Selects the objects in the order given (the first given is the earliest selected).
  static void Select(std::initializer_list<GObj*> objects);
  // Takes the census and runs the kind's program.
  static Command Run(int kind);
  static const SelectionCensus& Census() {
    TakeSelectionCensus();
    return CurrentSelectionCensus();
  }
  static uint32_t N(GenusIndex g) { return CurrentSelectionCensus().counts[ToU32(g)]; }
  // The object's parents in order.
  static std::vector<GObj*> Parents(const GObj* object);
  // The sketch's objects made by the construction method, in creation order.
  std::vector<GObj*> Made(ConstraintIndex method) const;
  // The number of entries Undo can walk back (walked back and forth again).
  static int UndoDepth();
  // The Undo item's text as the menu shows it.
  static std::u16string UndoText();
  static uint32_t Flag(int f) { return CurrentSelectionCensus().flags[f]; }
};

}  // namespace vmrtest
