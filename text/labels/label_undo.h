#pragma once
// Labels a command hands out on the way, taken back by the command's own undo step: a recorder notes every
// object's label and the sketch's label counters before the command, and afterwards adds what changed to the
// undo entry the command made, so that Undo hides (and unnames) the labels again and Redo gives them back.
#include <cstdint>
#include <vector>

#include "model/sketch.h"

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

  LabelChangeRecorder(const LabelChangeRecorder&) = delete;
  LabelChangeRecorder& operator=(const LabelChangeRecorder&) = delete;

 private:
  struct Noted;
  Sketch* sketch_;
  UndoEntry* entryBefore_;
  LabelCounterTable counters_;
  std::vector<Noted> noted_;
};
