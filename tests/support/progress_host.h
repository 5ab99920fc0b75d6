#pragma once
// A HostServices that records what a delayed progress shows, in order, as short event texts:
// "cursor on", "cursor off", "status <text>", "open <text> <range> <cancel>", "step <position>", "close",
// "prompt". Installed for its lifetime; the previous implementation comes back when it goes.
#include <string>
#include <vector>

#include "foundation/host_services.h"

namespace vmrtest {

class ProgressHost : public HostServices {
 public:
  ProgressHost();
  ~ProgressHost() override;
  ProgressHost(const ProgressHost&) = delete;
  ProgressHost& operator=(const ProgressHost&) = delete;

  void ShowWaitCursor(bool on) override;
  void SetStatusText(const std::u16string& text) override;
  void ShowStatusMessage(bool now) override;
  void* OpenProgressDialog(const std::u16string& text, int32_t range, bool canCancel) override;
  bool StepProgressDialog(void* dialog, int32_t position) override;
  void CloseProgressDialog(void* dialog) override;

  std::vector<std::string> events;
  bool makeWindow = true;  // false: no window can be made
  bool cancelled = false;  // the window's Cancel has been pressed
  int openWindows = 0;     // windows opened and not yet closed

 private:
  HostServices* previous_;
  int window_ = 0;
};

}  // namespace vmrtest
