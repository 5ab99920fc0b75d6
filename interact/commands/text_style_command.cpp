#include "interact/commands/text_style_command.h"

#include "foundation/host_services.h"
#include "foundation/text_style.h"
#include "interact/commands/command_slots.h"
#include "model/sketch.h"
#include "text/styles/current_text_format.h"

ResultCode TextStyleCommand(uint32_t) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultOk;
  TextStyle format{};
  if (!CurrentTextFormat().GetCurrentTextFormat(&format)) return kResultOk;
  TextStyle edited = format;
  if (!Host().RunDialogByKind(nullptr, nullptr, kTextStyleDialogKind, &edited, 0)) return kResultCancelled;
  // Only the words the user changed go to the selection: a mixed word the dialog left alone stays mixed.
  TextStyle change{};
  bool changed = false;
  for (int i = 0; i < kTextStyleWordCount; ++i) {
    if (edited.word[i] == format.word[i]) continue;
    change.word[i] = edited.word[i];
    changed = true;
  }
  if (!changed) return kResultOk;
  CurrentSketchScope scope(sketch);
  CurrentTextFormat().SetCurrentTextFormat(&change, ShiftCommandState(), 0);
  return kResultOk;
}
