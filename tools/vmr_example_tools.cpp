// Writes "Example Tools.vmr", the document of custom tools the program ships in its support folder and copies
// into a newly chosen tool folder. The tools are made as a user makes them: a small construction on a page,
// selected, then Create New Tool with a name.
//
// Usage: vmr_example_tools <output path>
#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "interact/custom_tools/tool_define.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "storage/document_file.h"
#include "storage/engine_start.h"
#include "storage/sketch_body.h"

namespace {

// Names each new tool as told.
class NamingHost : public HostServices {
 public:
  // Stands in for asking the user: MakeTool stores the name in next before it runs the command,
  // and true accepts it.
  bool AskNewToolName(std::u16string* name) override {
    *name = next;
    return true;
  }
  std::u16string next;
};

// Parents must not be null, as each one's handle is read. Their order matters to the method: the
// perpendicular line is given its point first, then the line. The object is recomputed at once so
// that later constructions can build on it.
GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  GObj* object = NewGObj(kShown, method, list, nullptr, 0, 1, 0, nullptr);
  if (object) RecomputeGObj(object, nullptr, 0);
  return object;
}

GObj* Point(double x, double y) {
  GObj* p = Make(Method::kFree, {});
  if (!p) return nullptr;
  PointGeometryOf(p).position = {x, y};
  // Make recomputed the point before it had this position, so it is done again.
  RecomputeGObj(p, nullptr, 0);
  return p;
}

bool MakeTool(NamingHost* host, const std::u16string& name, std::initializer_list<GObj*> objects) {
  // Clears what the previous tool left selected, so that only the given objects go into this one.
  DeselectAll();
  for (GObj* o : objects) {
    // A construction step that failed arrives here as null and ends the attempt before the command
    // runs.
    if (!o) return false;
    SelectGObj(o);
  }
  host->next = name;
  return CreateNewToolCommand() == kResultOk;
}

// Returns 0 on success and non-zero on failure, which main passes on as the exit code.
int Write(const char* path) {
  SketchDocument* document = nullptr;
  if (NewSketchDocument(nullptr, &document) != kResultOk) return 1;
  Sketch* page = nullptr;
  int failed = AddDocumentPage(kDocumentPages, document, nullptr, 0, &page) != kResultOk;
  if (!failed) {
    CurrentSketchScope current(page);
    ActivateCurrentSketch();
    NamingHost host;
    HostServices* previous = SetHostServices(&host);
    GObj* a = Point(100, 200);
    GObj* b = Point(300, 200);
    GObj* ab = Make(Method::kSegment, {a, b});
    GObj* m = ab ? Make(Method::kMidpoint, {ab}) : nullptr;
    failed = !MakeTool(&host, u"Midpoint of Two Points", {a, b, ab, m});
    GObj* c = Point(100, 400);
    GObj* d = Point(300, 400);
    GObj* cd = Make(Method::kSegment, {c, d});
    GObj* n = cd ? Make(Method::kMidpoint, {cd}) : nullptr;
    // The midpoint of (100, 400) and (300, 400) is (200, 400), so the line is vertical there.
    GObj* bisector = n ? Make(Method::kPerpendicularLine, {n, cd}) : nullptr;
    // Once the first tool has failed, the second is not attempted.
    failed = failed || !MakeTool(&host, u"Perpendicular Bisector", {c, d, cd, n, bisector});
    // The host is a local of this block, so the previous one must be back before the block ends.
    SetHostServices(previous);
  }
  // Nothing is saved unless both tools were made.
  if (!failed) {
    const std::u16string target = QString::fromUtf8(path).toStdU16String();
    failed = SaveDocumentFile(target, document, kSaveCurrent) != kResultOk;
  }
  // Runs on failure too, and only after the scope that made the page current has ended.
  DestroySketchDocument(document);
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vmr_example_tools <output path>\n");
    return 2;
  }
  QGuiApplication application(argc, argv);
  if (!StartEngine()) return 1;
  const int result = Write(argv[1]);
  ShutDownEngine();
  if (result) std::fprintf(stderr, "vmr_example_tools: could not write %s\n", argv[1]);
  return result;
}
