// Transform > Iterate… in the running program: P, Q and the midpoint M of PQ; P is selected with a click,
// the command opens the Iterate dialog (here a scripted one that drops M on the image slot through the
// sketch's drop-target session and presses OK), and M's images show at Q + (P - Q) / 2^k; Edit > Undo takes
// the rule and its images away again, and Edit > Redo brings them back.
#include <gtest/gtest.h>

#include <QPoint>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

#include "interact/commands/iterate_command.h"
#include "interact/tools/drop_targets.h"
#include "interact/tools/picking.h"
#include "kinds/geometry/points.h"
#include "kinds/loci/iterations.h"
#include "model/methods.h"
#include "model/rect16.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "shell/app/shell_host.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/fixture_iterations.h"

namespace vmrtest {
namespace iterate_command_view_test {

constexpr double kPX = 600, kPY = 300, kQX = 100, kQY = 300;

// What the scripted dialog saw and did.
struct ScriptedDialog {
  bool shown = false;
  int dropped = 0;
  uint32_t candidateMarkOnM = 0;
  GObj* m = nullptr;
};
ScriptedDialog* gDialog = nullptr;

// The Iterate dialog as a user would use it: M clicked in the sketch becomes P's image, then OK.
bool RunScriptedIterateDialog(void*, void*, void* data, uint32_t) {
  auto* mapping = static_cast<IterationMapping*>(data);
  if (!gDialog || !mapping) return false;
  gDialog->shown = true;
  gDialog->candidateMarkOnM = gDialog->m->markBits;
  const PointD at = PointGeometryOf(gDialog->m).position;
  int32_t out = 0;
  gDialog->dropped = DropOnTargetAt(&out, PackPoint(ToSketchCoord(at.x), ToSketchCoord(at.y)));
  return PreviewRuleOf(*mapping) != nullptr;
}

class IterateCommandViewTest : public ProgramTest {
 protected:
  ~IterateCommandViewTest() override {
    if (host()) host()->SetDialogMaker(kIterateDialogKind, previousMaker_);
    gDialog = nullptr;
  }
  ShellHost* host() const { return dynamic_cast<ShellHost*>(&Host()); }
  QPoint Client(double x, double y) const { return view()->SketchPointToClient({ToSketchCoord(x), ToSketchCoord(y)}); }
  // The window pixel of the k-th point of M's orbit, Q + (P - Q) / 2^k.
  QPoint Orbit(int k) const {
    const double scale = std::ldexp(1.0, -k);
    return Client(kQX + (kPX - kQX) * scale, kQY + (kPY - kQY) * scale);
  }
  bool ShowsDotAt(QPoint at) const {
    const QImage shown = Shown();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Inked(shown, at + QPoint(dx, dy))) return true;
    return false;
  }
  int Count(uint32_t classIndex) const {
    int n = 0;
    for (GObj* o : Objects()) n += o->classIndex == classIndex ? 1 : 0;
    return n;
  }

  ShellHost::DialogMaker previousMaker_ = nullptr;
};

TEST_F(IterateCommandViewTest, IteratingPToTheMidpointShowsTheOrbitAndUndoAndRedoFollow) {
  frame()->resize(1100, 900);
  ASSERT_NE(host(), nullptr);
  previousMaker_ = host()->dialogMaker(kIterateDialogKind);
  host()->SetDialogMaker(kIterateDialogKind, RunScriptedIterateDialog);

  const std::string path = home_.PathOf("midpoint.vmr");
  WriteOnePageDocument(path, [] {
    GObj* p = MakeFreePoint(kPX, kPY);
    GObj* q = MakeFreePoint(kQX, kQY);
    GObj* segment = MakeConstruction(Method::kSegment, {p, q}, kHiddenByUser);
    ASSERT_NE(MakeConstruction(Method::kMidpoint, {segment}), nullptr);
  });
  CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(opened, nullptr);
  opened->showMaximized();
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready() && viewport()->width() > 650; }));
  const std::vector<GObj*> points = Made(Method::kFree);
  const std::vector<GObj*> midpoints = Made(Method::kMidpoint);
  ASSERT_EQ(points.size(), 2u);
  ASSERT_EQ(midpoints.size(), 1u);
  GObj* p = points[0];
  GObj* m = midpoints[0];
  ASSERT_TRUE(WaitUntil([&] { return ShowsDotAt(Client(kPX, kPY)) && ShowsDotAt(Orbit(1)); }));
  ScriptedDialog dialog;
  dialog.m = m;
  gDialog = &dialog;

  // P selected with the arrow tool.
  ClickPaletteButton(kArrowButton);
  ClickSketch(Client(kPX, kPY));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == p && p->nextSelected == nullptr; }));

  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Transform"), QStringLiteral("Iterate…")));
  ASSERT_TRUE(WaitUntil([&] { return Count(ObjClass::kIterationRule) == 1; }));
  EXPECT_TRUE(dialog.shown);
  EXPECT_EQ(dialog.dropped, 1);
  EXPECT_NE(dialog.candidateMarkOnM, 0u) << "M was marked as a candidate image while the dialog was open";
  EXPECT_EQ(m->markBits, 0u) << "the marks go with the dialog";
  for (int k = 2; k <= 4; ++k) EXPECT_TRUE(WaitUntil([&] { return ShowsDotAt(Orbit(k)); })) << k;
  EXPECT_FALSE(ShowsDotAt(Orbit(5))) << "depth 3";

  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Edit"), QStringLiteral("Undo")));
  EXPECT_TRUE(WaitUntil([&] { return Count(ObjClass::kIterationRule) == 0 && Count(ObjClass::kIteratedImage) == 0; }));
  for (int k = 2; k <= 4; ++k) EXPECT_TRUE(WaitUntil([&] { return !ShowsDotAt(Orbit(k)); })) << k;
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Edit"), QStringLiteral("Redo")));
  EXPECT_TRUE(WaitUntil([&] { return Count(ObjClass::kIterationRule) == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return Count(ObjClass::kIteratedImage) == 1; }));
  for (int k = 2; k <= 4; ++k) EXPECT_TRUE(WaitUntil([&] { return ShowsDotAt(Orbit(k)); })) << k;
}

}  // namespace iterate_command_view_test
}  // namespace vmrtest
