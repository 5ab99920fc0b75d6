/*
 * Compares the labels and counters noted when a recorder was made with the present ones and packs
 * the differences into one byte block. The block is a BlockHead followed by before and after
 * states, and ExchangeLabels reads it for undo, for redo and for GiveBack, which applies it
 * directly without a step. The recorder has to be made before the command runs, and its sketch
 * must still be the current one when the changes are recorded or given back.
 */
#include "text/labels/label_undo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/gobj.h"
#include "model/object_list.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"

namespace {

// One object's label as the undo block keeps it.
struct LabelState {
  // The handle, not a pointer, identifies the object, so a block can outlive it. The struct is
  // copied as raw bytes and must stay trivially copyable.
  uint32_t object;
  int32_t level;
  int32_t shown;
  int32_t useLabel;
  double anchor;
  int16_t offsetX, offsetY;
  int16_t length;
  char16_t text[kMaxLabelLength];
};

LabelState StateOf(GObj* object) {
  LabelState state{};
  const LabelBlock* label = LabelOf(object);
  state.object = object->handle;
  state.level = label->level;
  state.shown = label->shown;
  state.useLabel = label->useLabel;
  state.anchor = label->anchor;
  state.offsetX = object->labelOffsetX;
  state.offsetY = object->labelOffsetY;
  int length = 0;
  const char16_t* text = LabelText(label, &length);
  // Leaves at least one zero unit after the text, which GiveState needs to pass it on as a
  // terminated string.
  length = std::clamp(length, 0, kMaxLabelLength - 1);
  std::copy_n(text, length, state.text);
  state.length = static_cast<int16_t>(length);
  return state;
}

bool SameState(const LabelState& a, const LabelState& b) {
  return a.level == b.level && a.shown == b.shown && a.useLabel == b.useLabel && a.anchor == b.anchor &&
         a.offsetX == b.offsetX && a.offsetY == b.offsetY && a.length == b.length &&
         std::equal(a.text, a.text + a.length, b.text);
}

void GiveState(const LabelState& state) {
  GObj* object = GObjOfHandle(state.object);
  if (!object) return;
  // The old area is invalidated while the label still has its old text and offsets; the new one
  // follows after the relayout.
  if (LabelOf(object)->shown) InvalidateLabel(object);
  char16_t text[kMaxLabelLength] = {};
  std::copy_n(state.text, state.length, text);
  // Propagation is off because other labels of the block may not be restored yet; ExchangeLabels
  // propagates once they all are.
  SetLabelText(object, text, 0);
  LabelBlock* label = LabelOf(object);
  label->level = state.level;
  label->shown = state.shown;
  label->useLabel = state.useLabel;
  label->anchor = state.anchor;
  object->labelOffsetX = state.offsetX;
  object->labelOffsetY = state.offsetY;
  RelayoutLabel(object);
  if (label->shown) InvalidateLabel(object);
}

// The block: the counters before and after, a count, then {before, after} per object.
struct BlockHead {
  LabelCounterTable before;
  LabelCounterTable after;
  uint32_t count;
};

void ExchangeLabels(void* data, int undo) {
  BlockHead head{};
  std::memcpy(&head, data, sizeof head);
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  const auto* bytes = static_cast<const uint8_t*>(data) + sizeof head;
  std::vector<GObjHandle> given;
  for (uint32_t i = 0; i < head.count; ++i) {
    LabelState state{};
    // The states alternate, before then after: for the second object, i = 1, undo reads state 2
    // and redo state 3.
    std::memcpy(&state, bytes + (2 * i + (undo ? 0 : 1)) * sizeof(LabelState), sizeof state);
    GiveState(state);
    given.push_back(state.object);
  }
  // Set before the propagation below, which rebuilds derived labels and may draw new ones from
  // these counters.
  std::memcpy(sketch->labels.counters, undo ? head.before : head.after, sizeof(LabelCounterTable));
  // What shows the labels (a measurement's name made of its points' labels, a calculation's text) follows
  // them, as it followed the change.
  for (GObjHandle handle : given)
    if (GObj* object = GObjOfHandle(handle)) PropagateLabelChange(object);
}

}  // namespace

// The pointer beside the handle lets ChangeBlock tell whether the handle still leads to the same
// object.
struct LabelChangeRecorder::Noted {
  GObj* object;
  LabelState state;
};

LabelChangeRecorder::LabelChangeRecorder() : sketch_(CurrentSketch()), entryBefore_(nullptr), counters_{} {
  if (!sketch_) return;
  entryBefore_ = sketch_->undoPosition;
  std::memcpy(counters_, sketch_->labels.counters, sizeof counters_);
  for (GObj* o = sketch_->firstObject; o; o = o->next) noted_.push_back({o, StateOf(o)});
}

// Defined here because destroying the vector needs Noted complete, and the header only declares
// it.
LabelChangeRecorder::~LabelChangeRecorder() = default;

// Callers check sketch_ first, since it is used here unchecked. Objects made after the recorder
// are not in noted_ and so not in the block. A change of the counters alone still gives a block,
// with count 0.
std::vector<uint8_t> LabelChangeRecorder::ChangeBlock() const {
  std::vector<LabelState> pairs;
  for (const Noted& noted : noted_) {
    // Only objects still in the page: those the command took out are the entry's own to bring back.
    if (GObjOfHandle(noted.state.object) != noted.object || noted.object->next == kGObjUnlinked) continue;
    const LabelState now = StateOf(noted.object);
    if (SameState(noted.state, now)) continue;
    pairs.push_back(noted.state);
    pairs.push_back(now);
  }
  const bool countersChanged = std::memcmp(counters_, sketch_->labels.counters, sizeof counters_) != 0;
  if (pairs.empty() && !countersChanged) return {};
  BlockHead head{};
  std::memcpy(head.before, counters_, sizeof head.before);
  std::memcpy(head.after, sketch_->labels.counters, sizeof head.after);
  head.count = static_cast<uint32_t>(pairs.size() / 2);
  std::vector<uint8_t> block(sizeof head + pairs.size() * sizeof(LabelState));
  std::memcpy(block.data(), &head, sizeof head);
  if (!pairs.empty()) std::memcpy(block.data() + sizeof head, pairs.data(), pairs.size() * sizeof(LabelState));
  return block;
}

int LabelChangeRecorder::AddToLastUndoEntry() {
  // Without a new entry, the block would attach to the step of some earlier command.
  if (!sketch_ || sketch_ != CurrentSketch() || !sketch_->undoPosition || sketch_->undoPosition == entryBefore_)
    return 1;
  const std::vector<uint8_t> block = ChangeBlock();
  if (block.empty()) return 1;
  return AppendUndoBlockToLastEntry(static_cast<uint32_t>(block.size()), block.data(), ExchangeLabels);
}

int LabelChangeRecorder::RecordAsStep(UndoLabel label) {
  if (!sketch_ || sketch_ != CurrentSketch()) return 0;
  const std::vector<uint8_t> block = ChangeBlock();
  if (block.empty()) return 0;
  return PushNamedUndoBlock(label, static_cast<uint32_t>(block.size()), block.data(), ExchangeLabels, 0);
}

void LabelChangeRecorder::GiveBack() {
  if (!sketch_ || sketch_ != CurrentSketch()) return;
  std::vector<uint8_t> block = ChangeBlock();
  if (!block.empty()) ExchangeLabels(block.data(), 1);
}

bool LabelChangeRecorder::MadeStep() const {
  return sketch_ && sketch_->undoPosition && sketch_->undoPosition != entryBefore_;
}

int AddLabelCountersToLastUndoEntry(const LabelCounterTable& before) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return 0;
  if (std::memcmp(before, sketch->labels.counters, sizeof(LabelCounterTable)) == 0) return 1;
  BlockHead head{};
  std::memcpy(head.before, before, sizeof head.before);
  std::memcpy(head.after, sketch->labels.counters, sizeof head.after);
  // With no pairs, ExchangeLabels just puts the counters back.
  head.count = 0;
  return AppendUndoBlockToLastEntry(sizeof head, &head, ExchangeLabels);
}
