#pragma once
// The command layer at engine start: the command slots and their refresh behind the model's interaction
// record, the freeing of the slots at shut-down, and the command actions of this layer and of the kinds
// below it registered in the action table; the hot object, which the links of the information balloons
// highlight, reached through the text code's record.
#include <memory>

#include "model/service_ops.h"
#include "platform/result_codes.h"

// The interaction record the command layer gives the model: the dirty marks of the command categories, the
// Shift state the commands follow and the arranging of two rays or segments for marking their angle; the
// other fields are left to their neutral operations.
InteractionServiceOps CommandLayerInteractionOps();

// Deletes the selected objects and everything built on them as one undo entry; 0 when nothing was deleted.
ResultCode DeleteSelection();
// The Escape key: ends text editing, a balloon, ink or a tracking callback, or else empties the selection,
// stops the sound buttons, the motions or erases the traces, the first that applies.
void EscapeKeyCommand();
// The page keys: 0 next, 1 previous, 2 last, 3 first page of the active document (a beep when the page does
// not change).
void PageKeyCommand(int type);

// Installs the command layer for the scope's lifetime and puts back everything it replaced.
class CommandLayerScope {
 public:
  CommandLayerScope();
  ~CommandLayerScope();
  CommandLayerScope(const CommandLayerScope&) = delete;
  CommandLayerScope& operator=(const CommandLayerScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
