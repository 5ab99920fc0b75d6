/*
 * Stands in for the user interface: the dialog, question and popup calls store their arguments and
 * return at once with an answer the test set beforehand. The constructor installs the object and
 * the destructor puts the previous host back, so nested hosts must end in reverse order.
 */
#include "tests/support/recording_host.h"

namespace vmrtest {

RecordingHost::RecordingHost() : previous_(SetHostServices(this)) {}

RecordingHost::~RecordingHost() { SetHostServices(previous_); }

int RecordingHost::ShowMessageDialog(int notice, const std::u16string& text, const std::u16string& title,
                                     uint32_t helpLink, int keepIdle) {
  dialogs.push_back({notice, text, title, helpLink, keepIdle});
  return dialogResult;
}

bool RecordingHost::AskMessageBox(uint32_t buttonFlags, int keepIdle, const std::u16string& title,
                                  const std::u16string& text) {
  questions.push_back({buttonFlags, keepIdle, title, text});
  return answer;
}

int RecordingHost::TrackPopupMenuAtSketchPoint(PopupMenu* menu, uint32_t sketchPoint, uint32_t* command) {
  popups.push_back({menu, sketchPoint});
  if (command) *command = chosenCommand;
  // Command 0 means dismissed, so it is written out together with a 0 result.
  return chosenCommand != 0 ? 1 : 0;
}

void RecordingHost::SetStatusText(const std::u16string& text) { statusTexts.push_back(text); }

bool RecordingHost::PollArrowKeys(int* horizontal, int* vertical) {
  *horizontal = heldHorizontal;
  *vertical = heldVertical;
  // Both directions are written even when no key is held.
  return heldHorizontal != 0 || heldVertical != 0;
}

int RecordingHost::GetCurrentSketchPort(DrawPort** port) {
  if (port) *port = sketchPort;
  return sketchPort ? 1 : 0;
}

}  // namespace vmrtest
