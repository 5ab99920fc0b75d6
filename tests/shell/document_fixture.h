#pragma once
// Documents in windows for the shell's tests: the program's host services with the messages recorded
// instead of shown, the fixture kinds drawing, and windows over documents of a template of their own.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interact/menus/menu_support.h"
#include "platform/result_codes.h"

#include "render/render_services.h"
#include "shell/app/document_template.h"
#include "shell/app/shell_host.h"
#include "shell/frame/child_frame.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/fixture_kinds.h"

struct GObj;
struct Sketch;
struct SketchDocument;

namespace vmrtest {

// Turns the event loop until done() holds or ms milliseconds have passed; whether it holds.
template <typename Done>
bool WaitUntil(Done done, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// The program's host services; messages and questions are recorded and answered at once.
class RecordingShellHost : public ShellHost {
 public:
  int ShowMessageDialog(int notice, const std::u16string& text, const std::u16string& title, uint32_t helpLink,
                        int keepIdle) override;
  bool AskMessageBox(uint32_t buttonFlags, int keepIdle, const std::u16string& title,
                     const std::u16string& text) override;
  // The program's message boxes are answered with the button that changes nothing: Cancel, No or OK.
  int ShowProgramMessageBox(const QString& text, uint32_t type, uint32_t helpId) override;
  std::vector<std::u16string> messages;
  std::vector<uint32_t> boxTypes;
};

// A document reader for the tests: a file whose text starts with "VMR4" is a document of one page, with
// "NONE" one without pages; anything else is damaged (39); a missing file gives 24.
ResultCode ReadFixtureFile(std::u16string_view path, SketchDocument** document, int* copy, void* host, int toolsOnly,
                           char16_t** noticeText);

class DocumentTest : public ShellTest {
 protected:
  DocumentTest();
  ~DocumentTest() override;

  // A window over a new document, not shown.
  CChildFrame* NewWindow();
  // Shows a window with a view client area of about 400 by 300 and waits until it is on the screen.
  static void Show(CChildFrame* window);
  // The view's client area as the screen shows it.
  static QImage Grab(CChildFrame* window);
  // A fixture point in the page at (x, y), computed.
  static GObj* AddPoint(Sketch* page, double x, double y);
  static GObj* AddSegment(Sketch* page, GObj* a, GObj* b);
  // The text of the alert of a code.
  static std::u16string AlertText(int code);

  RenderServicesScope render_;
  // The run-time menus a document window's activation builds (their slots are freed at the end).
  MenuSupportScope menus_;
  FixtureDrawing drawing_;
  RecordingShellHost host_;
  DocumentTemplate documents_;
  std::vector<std::unique_ptr<CChildFrame>> windows_;
};

}  // namespace vmrtest
