// A new user's first session, start to finish through the real window: a construction begun and cancelled,
// a circle and a segment drawn, the segment's midpoint constructed and its length measured, the segment
// coloured red, the sketch saved under a name, closed and opened again with all of it there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "calc/measurement_display.h"
#include "interact/commands/command_actions.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace user_script_view_test {

constexpr int kRed = 1;  // entry of the 16 colours

class UserScriptTest : public ProgramTest {
 protected:
  QString PathOf(const char* name) const { return QString::fromStdString(home_.PathOf(name)); }
  // The next file dialog gets a path typed into its name box and Enter.
  void TypeIntoFileDialog(const QString& path, bool* seen) {
    WhenModalShows("QFileDialog", [path, seen](QWidget* dialog) {
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      *seen = true;
      if (!edit) {
        static_cast<QFileDialog*>(dialog)->reject();
        return;
      }
      TypeFileName(dialog, edit, path);
    });
  }
  GObj* Find(ConstraintIndex method) const {
    for (GObj* o : Objects())
      if (o->constraintIndex == method) return o;
    return nullptr;
  }
  GObj* FindClass(uint32_t objectClass) const {
    for (GObj* o : Objects())
      if (o->classIndex == objectClass) return o;
    return nullptr;
  }
};

TEST_F(UserScriptTest, ASessionFromStartToReopeningItsSavedSketch) {
  // Construct > Midpoint and Measure > Length build by construction recipe; a build without the recipe
  // command offers both items for the segment but makes nothing, and the script goes on without them.
  const bool recipes = CommandActionAt(CommandActionIndex::kRecipe) != nullptr;

  // A segment begun with one click and cancelled with Escape leaves nothing.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 300});
  PressSketchKey(Qt::Key_Escape);
  EXPECT_TRUE(Objects().empty());

  ASSERT_TRUE(ChooseTool(ToolType::kCompass));
  ClickSketch({300, 150});
  ClickSketch({350, 150});
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 300});
  ClickSketch({260, 300});
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch({500, 500});  // empty paper: nothing stays selected
  ClickSketch({180, 300});  // the segment
  GObj* segment = Find(Method::kSegment);
  ASSERT_NE(segment, nullptr);
  ASSERT_NE(segment->nextSelected, kGObjUnlinked);

  ASSERT_TRUE(ChooseMenuItem({"Construct", "Midpoint"}));
  if (recipes) {
    ASSERT_TRUE(WaitUntil([&] { return Find(Method::kMidpoint) != nullptr; }));
    // The segment's ends are the fourth and fifth objects made (after the circle's centre, rim and circle).
    const PointD a = PointGeometryOf(Objects()[3]).position, b = PointGeometryOf(Objects()[4]).position;
    const PointD middle = PointGeometryOf(Find(Method::kMidpoint)).position;
    EXPECT_NEAR(middle.x, (a.x + b.x) / 2, 1e-9);
    EXPECT_NEAR(middle.y, (a.y + b.y) / 2, 1e-9);
  }

  ClickSketch({500, 500});
  ClickSketch({140, 300});
  ASSERT_NE(segment->nextSelected, kGObjUnlinked);
  QMenu* colours = OpenSubmenu(OpenMenu("Display"), "Color");
  ASSERT_NE(colours, nullptr);
  ClickItem(colours, ItemWithId(colours, kCommandPaletteFirst + kRed));
  EXPECT_TRUE(WaitUntil([&] { return (segment->colour & 0xFFFFFF) == (CustomColours()[kRed] & 0xFFFFFF); }));
  ASSERT_TRUE(ChooseMenuItem({"Measure", "Length"}));
  double measured = 0;
  if (recipes) {
    ASSERT_TRUE(WaitUntil([&] { return FindClass(ObjClass::kMeasurement) != nullptr; }));
    ASSERT_TRUE(MeasurementObjectValue(FindClass(ObjClass::kMeasurement), &measured));
    EXPECT_GT(measured, 0);
  }

  bool saveShown = false;
  TypeIntoFileDialog(PathOf("session.vmr"), &saveShown);
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return saveShown && QFile::exists(PathOf("session.vmr")); }));
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().isEmpty(); }));

  bool openShown = false;
  TypeIntoFileDialog(PathOf("session.vmr"), &openShown);
  ASSERT_TRUE(ChooseMenuItem({"File", "Open…"}));
  ASSERT_TRUE(WaitUntil([&] { return openShown && window() && window()->appDocument()->title() == "session.vmr"; }));

  CurrentSketchScope scope(page());
  GObj* reopenedSegment = Find(Method::kSegment);
  ASSERT_NE(reopenedSegment, nullptr);
  EXPECT_EQ(reopenedSegment->colour & 0xFFFFFF, CustomColours()[kRed] & 0xFFFFFF);
  ASSERT_NE(Find(Method::kCircleByCentreAndPoint), nullptr);
  if (recipes) {
    EXPECT_NE(Find(Method::kMidpoint), nullptr);
    GObj* reopenedLength = FindClass(ObjClass::kMeasurement);
    ASSERT_NE(reopenedLength, nullptr);
    double value = 0;
    ASSERT_TRUE(MeasurementObjectValue(reopenedLength, &value));
    EXPECT_NEAR(value, measured, 1e-9);
  }
}

}  // namespace user_script_view_test
}  // namespace vmrtest
