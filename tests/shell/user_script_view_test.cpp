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
#include "interact/tool_type.h"
#include "kinds/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "shell/app_document.h"
#include "shell/child_frame.h"
#include "shell/main_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace {

constexpr int kRed = 1;  // entry of the 16 colours

class UserScriptTest : public ProgramTest {
 protected:
  QString PathOf(const char* name) const { return QString::fromStdString(home_.PathOf(name)); }
  // The next file dialog gets a path typed into its name box and Enter.
  void TypeIntoFileDialog(const QString& path, bool* seen) {
    WhenModalShows("QFileDialog", [path, seen](QWidget* widget) {
      auto* edit = widget->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      *seen = true;
      if (!edit) {
        static_cast<QFileDialog*>(widget)->reject();
        return;
      }
      edit->selectAll();
      QTest::keyClicks(edit, path);
      QTest::keyClick(edit, Qt::Key_Return);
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
  GObj* midpoint = Find(Method::kMidpoint);
  ASSERT_NE(midpoint, nullptr);
  EXPECT_NEAR(PointGeometryOf(midpoint).position.x, 180, 1);

  ClickSketch({500, 500});
  ClickSketch({140, 300});
  ASSERT_NE(segment->nextSelected, kGObjUnlinked);
  QMenu* colours = OpenSubmenu(OpenMenu("Display"), "Color");
  ASSERT_NE(colours, nullptr);
  ClickItem(colours, ItemWithId(colours, kCommandPaletteFirst + kRed));
  EXPECT_EQ(segment->colour & 0xFFFFFF, CustomColours()[kRed] & 0xFFFFFF);
  ASSERT_TRUE(ChooseMenuItem({"Measure", "Length"}));
  GObj* length = FindClass(ObjClass::kMeasurement);
  ASSERT_NE(length, nullptr);
  double measured = 0;
  ASSERT_TRUE(MeasurementObjectValue(length, &measured));
  EXPECT_GT(measured, 0);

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
  ASSERT_NE(Find(Method::kMidpoint), nullptr);
  GObj* reopenedLength = FindClass(ObjClass::kMeasurement);
  ASSERT_NE(reopenedLength, nullptr);
  double value = 0;
  ASSERT_TRUE(MeasurementObjectValue(reopenedLength, &value));
  EXPECT_NEAR(value, measured, 1e-9);
}

}  // namespace
}  // namespace vmrtest
