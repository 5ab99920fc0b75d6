/*
 * Captures the style defaults of the current sketch and of the engine in one record and lets an
 * undo step swap them. A caller takes StyleDefaultsNow before its command and hands that record to
 * one of the two recording functions, which capture again, compare and store a before/after pair.
 * The undo log gets ExchangeDefaults along with that pair, and it writes one half back through
 * GiveDefaults.
 */
#include "model/style_defaults_undo.h"

#include <cstring>

#include "model/sketch.h"
#include "model/undo_log.h"

namespace {

struct DefaultsChange {
  StyleDefaults before;
  StyleDefaults after;
};

void GiveDefaults(const StyleDefaults& defaults) {
  if (Sketch* sketch = CurrentSketch()) {
    std::memcpy(sketch->preferences.textStyles, defaults.pageTextStyles, sizeof defaults.pageTextStyles);
    std::memcpy(sketch->preferences.colourSlots, defaults.pageColours, sizeof defaults.pageColours);
  }
  // Edits a copy of the whole engine record, so fields outside the style defaults keep their
  // present values when it is installed.
  EngineDefaults engine = EngineDefaultsRecord();
  std::memcpy(engine.preferences.documentPreferences.textStyles, defaults.liveTextStyles,
              sizeof defaults.liveTextStyles);
  std::memcpy(engine.preferences.documentPreferences.colourSlots, defaults.liveColours, sizeof defaults.liveColours);
  engine.style = defaults.style;
  InstallEngineDefaults(engine);
}

void ExchangeDefaults(void* data, int undo) {
  DefaultsChange change{};
  std::memcpy(&change, data, sizeof change);
  GiveDefaults(undo ? change.before : change.after);
}

// Compares the style words field by field, so padding in their struct, if any, cannot make equal
// defaults differ.
bool SameDefaults(const StyleDefaults& a, const StyleDefaults& b) {
  return std::memcmp(a.pageTextStyles, b.pageTextStyles, sizeof a.pageTextStyles) == 0 &&
         std::memcmp(a.pageColours, b.pageColours, sizeof a.pageColours) == 0 &&
         std::memcmp(a.liveTextStyles, b.liveTextStyles, sizeof a.liveTextStyles) == 0 &&
         std::memcmp(a.liveColours, b.liveColours, sizeof a.liveColours) == 0 &&
         a.style.lineWeight == b.style.lineWeight && a.style.lineStyle == b.style.lineStyle &&
         a.style.pointStyle == b.style.pointStyle;
}

}  // namespace

StyleDefaults StyleDefaultsNow() {
  // Zeroed first: without a current sketch the page half stays zero, and two such captures compare
  // equal.
  StyleDefaults now{};
  if (const Sketch* sketch = CurrentSketch()) {
    std::memcpy(now.pageTextStyles, sketch->preferences.textStyles, sizeof now.pageTextStyles);
    std::memcpy(now.pageColours, sketch->preferences.colourSlots, sizeof now.pageColours);
  }
  const EngineDefaults& engine = EngineDefaultsRecord();
  std::memcpy(now.liveTextStyles, engine.preferences.documentPreferences.textStyles, sizeof now.liveTextStyles);
  std::memcpy(now.liveColours, engine.preferences.documentPreferences.colourSlots, sizeof now.liveColours);
  now.style = engine.style;
  return now;
}

int AddStyleDefaultsToLastUndoEntry(const StyleDefaults& before) {
  const DefaultsChange change{before, StyleDefaultsNow()};
  if (SameDefaults(change.before, change.after)) return 1;
  return AppendUndoBlockToLastEntry(sizeof change, &change, ExchangeDefaults);
}

int RecordStyleDefaultsAsStep(const StyleDefaults& before, UndoLabel label) {
  const DefaultsChange change{before, StyleDefaultsNow()};
  if (SameDefaults(change.before, change.after)) return 0;
  return PushNamedUndoBlock(label, sizeof change, &change, ExchangeDefaults, 0);
}
