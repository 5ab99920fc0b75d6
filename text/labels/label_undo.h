#pragma once
// Labels a command hands out on the way, taken back by the command's own undo step: a recorder notes every
// object's label and the sketch's label counters before the command, and afterwards adds what changed to the
// undo entry the command made (or records it as the command's step), so that Undo hides (and unnames) the
// labels again, the counters hand the same labels out again, and Redo gives them back.
#include <cstdint>
#include <vector>

#include "model/sketch.h"
#include "model/undo_log.h"

struct GObj;

class LabelChangeRecorder {
 public:
  // Notes the labels of the current sketch.
  LabelChangeRecorder();
  ~LabelChangeRecorder();
  // Adds the labels that changed since to the entry at the undo position, the command's step; nothing when
  // none changed, when the command made no new entry or when the sketch is not the one noted. 1 when recorded
  // or there was nothing to record.
  int AddToLastUndoEntry();
  // Records the labels and counters that changed since as a step of their own under the label, counted as
  // done; 1 when recorded, 0 when nothing changed (or memory is short).
  int RecordAsStep(UndoLabel label);
  // Gives the labels and counters that changed since back as they were, without a step: what a cancelled
  // dialog named while it showed is unnamed again.
  void GiveBack();
  // Gives back what changed since for a while (a save writes the page without it); the changes, to put back
  // with PutBackForNow while nothing else changed the labels.
  std::vector<uint8_t> GiveBackForNow();
  void PutBackForNow(const std::vector<uint8_t>& changes);
  // What the other recorder saw change since it was made (the labels and counters of a command that ran
  // meanwhile, with its own step) is noted here as it is now: no longer this one's to record or give back.
  void TakeIn(const LabelChangeRecorder& other);
  // Whether the command made a new entry in the noted sketch's undo log since.
  bool MadeStep() const;

  LabelChangeRecorder(const LabelChangeRecorder&) = delete;
  LabelChangeRecorder& operator=(const LabelChangeRecorder&) = delete;

 private:
  struct Noted;
  // The undo block of what changed since; empty when nothing did.
  std::vector<uint8_t> ChangeBlock() const;
  Sketch* sketch_;
  UndoEntry* entryBefore_;
  LabelCounterTable counters_;
  std::vector<Noted> noted_;
};

// Adds the change of the current sketch's label counters since before to the entry at the undo position, the
// step of a command that has just been recorded: undone, the next labels are handed out as they were before
// the command. 1 when recorded or the counters did not change; 0 without a step or when memory is short.
int AddLabelCountersToLastUndoEntry(const LabelCounterTable& before);
