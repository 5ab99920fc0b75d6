/*
 * Turns progress calls into event texts and stands in for the dialog with the address of window_,
 * whose value is never used. The constructor installs the object and keeps the host it replaced,
 * so nested hosts must end in reverse order.
 */
#include "tests/support/progress_host.h"

#include <QString>

namespace vmrtest {

namespace {
std::string Narrow(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }
}  // namespace

ProgressHost::ProgressHost() : previous_(SetHostServices(this)) {}
ProgressHost::~ProgressHost() { SetHostServices(previous_); }

void ProgressHost::ShowWaitCursor(bool on) { events.push_back(on ? "cursor on" : "cursor off"); }
void ProgressHost::SetStatusText(const std::u16string& text) { events.push_back("status " + Narrow(text)); }
void ProgressHost::ShowStatusMessage(bool) { events.push_back("prompt"); }

void* ProgressHost::OpenProgressDialog(const std::u16string& text, int32_t range, bool canCancel) {
  events.push_back("open " + Narrow(text) + " " + std::to_string(range) + " " + (canCancel ? "1" : "0"));
  // The event is already recorded, so a refused window still shows as "open" but does not count in
  // openWindows.
  if (!makeWindow) return nullptr;
  ++openWindows;
  return &window_;
}

bool ProgressHost::StepProgressDialog(void* dialog, int32_t position) {
  // Any pointer other than the one OpenProgressDialog returned is recorded as a stranger.
  events.push_back(dialog == &window_ ? "step " + std::to_string(position) : "step on a stranger");
  return !cancelled;
}

void ProgressHost::CloseProgressDialog(void* dialog) {
  events.push_back(dialog == &window_ ? "close" : "close a stranger");
  --openWindows;
}

}  // namespace vmrtest
