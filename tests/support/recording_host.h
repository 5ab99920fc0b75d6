#pragma once
// A HostServices that records what the engine asks of the user interface and answers from settable
// values. Installed for its lifetime; the previous implementation comes back when it goes.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/host_services.h"

namespace vmrtest {

class RecordingHost : public HostServices {
 public:
  struct MessageDialog {
    int notice;
    std::u16string text;
    std::u16string title;
    uint32_t helpLink;
    int keepIdle;
  };
  struct Question {
    uint32_t buttonFlags;
    int keepIdle;
    std::u16string title;
    std::u16string text;
  };
  struct PopupRequest {
    PopupMenu* menu;
    uint32_t sketchPoint;
  };

  RecordingHost();
  ~RecordingHost() override;
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  int ShowMessageDialog(int notice, const std::u16string& text, const std::u16string& title, uint32_t helpLink,
                        int keepIdle) override;
  bool AskMessageBox(uint32_t buttonFlags, int keepIdle, const std::u16string& title,
                     const std::u16string& text) override;
  int TrackPopupMenuAtSketchPoint(PopupMenu* menu, uint32_t sketchPoint, uint32_t* command) override;
  void SetStatusText(const std::u16string& text) override;
  bool PollArrowKeys(int* horizontal, int* vertical) override;
  void Beep() override { ++beeps; }
  int GetCurrentSketchPort(DrawPort** port) override;

  // What was asked, in order.
  std::vector<MessageDialog> dialogs;
  std::vector<Question> questions;
  std::vector<PopupRequest> popups;
  std::vector<std::u16string> statusTexts;
  int beeps = 0;

  // Answers.
  int dialogResult = 1;
  bool answer = true;          // OK or Yes
  uint32_t chosenCommand = 0;  // 0: the popup was dismissed
  // The arrow keys held: -1, 0 or +1 along each axis (none held when both are 0).
  int heldHorizontal = 0;
  int heldVertical = 0;
  // The drawing port of the current sketch's view (none when null).
  DrawPort* sketchPort = nullptr;

 private:
  HostServices* previous_;
};

}  // namespace vmrtest
