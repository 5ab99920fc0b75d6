/*
 * Sets up document windows that tests can drive without anyone at the screen. The recording host
 * answers each message box at once and keeps its text for the test to check. The fixture lends
 * that host its document template for its own lifetime and owns the windows it opens. Points and
 * segments are made in a given page and recomputed before they are returned.
 */
#include "tests/shell/document_fixture.h"
#include "interact/commands/command_slots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWindow>

#include "foundation/alerts.h"
#include "foundation/stream_handles.h"
#include "foundation/string_groups.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/app/app_document.h"
#include "shell/app/vmr_app.h"
#include "shell/view/sketch_view.h"
#include "tests/support/fixture_sketch.h"

namespace vmrtest {

int RecordingShellHost::ShowMessageDialog(int, const std::u16string& text, const std::u16string&, uint32_t, int) {
  messages.push_back(text);
  return 1;
}

bool RecordingShellHost::AskMessageBox(uint32_t, int, const std::u16string&, const std::u16string& text) {
  messages.push_back(text);
  return true;
}

int RecordingShellHost::ShowProgramMessageBox(const QString& text, uint32_t type, uint32_t) {
  messages.push_back(text.toStdU16String());
  boxTypes.push_back(type);
  // The mask leaves just the button bits, so a Yes/No box with other flags set still gets No,
  // while boxTypes keeps the unmasked value.
  switch (type & kMbButtonsMask) {
    case kMbOk:
      return kIdOk;
    case kMbYesNo:
      return kIdNo;
    default:
      return kIdCancel;
  }
}

// The result is cleared first, so a missing or damaged file, an empty one included, leaves null.
ResultCode ReadFixtureFile(std::u16string_view path, SketchDocument** document, int*, void* host, int, char16_t**) {
  *document = nullptr;
  QFile file(QString::fromStdU16String(std::u16string(path)));
  if (!file.open(QIODevice::ReadOnly)) return kResultFileNotFound;
  const QByteArray text = file.readAll();
  if (!text.startsWith("VMR4") && !text.startsWith("NONE")) return 39;
  if (NewSketchDocument(host, document) != 0) return kResultOutOfMemory;
  Sketch* page = nullptr;
  if (text.startsWith("VMR4")) AddDocumentPage(kDocumentPages, *document, host, 0, &page);
  return 0;
}

DocumentTest::DocumentTest() { host_.SetDocumentTemplate(&documents_); }

DocumentTest::~DocumentTest() {
  // Windows go while the command slots and the host's template are still there.
  windows_.clear();
  FreeCommandSlots();
  // The slots go, and so does the refresh their building queued.
  CancelCommandRefresh();
  // documents_ is declared after host_ and so destroyed before it; the host must not keep its
  // address.
  host_.SetDocumentTemplate(nullptr);
}

CChildFrame* DocumentTest::NewWindow() {
  CChildFrame* window = CChildFrame::NewDocument(&documents_);
  // The fixture owns the window; the returned pointer is good until the destructor clears the
  // list.
  if (window) windows_.emplace_back(window);
  return window;
}

void DocumentTest::Show(CChildFrame* window) {
  window->resize(440, 360);
  window->show();
  QElapsedTimer timer;
  timer.start();
  // windowHandle() is null until the native window exists. After five seconds the wait ends
  // without failing the test.
  while (!(window->windowHandle() && window->windowHandle()->isExposed()) && timer.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::processEvents();
}

QImage DocumentTest::Grab(CChildFrame* window) { return window->view()->viewport()->grab().toImage(); }

GObj* DocumentTest::AddPoint(Sketch* page, double x, double y) {
  // The calls below name no page; they work on the one made current here.
  CurrentSketchScope scope(page);
  GObj* point = FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
  InsertIntoObjectList(point, kGObjUnlinked);
  SetPointPosition(point, x, y);
  RecomputeAllObjects(0);
  InvalidateRectArea(nullptr);
  return point;
}

GObj* DocumentTest::AddSegment(Sketch* page, GObj* a, GObj* b) {
  CurrentSketchScope scope(page);
  GObj* segment = FixtureSketch::Make(ObjClass::kStraight, Method::kSegment, Genus::kSegment, {a, b});
  InsertIntoObjectList(segment, kGObjUnlinked);
  RecomputeAllObjects(0);
  InvalidateRectArea(nullptr);
  return segment;
}

std::u16string DocumentTest::AlertText(int code) { return GroupString(9, FindAlert(code).textIndex); }

}  // namespace vmrtest
