// Automatic labels as a user meets them: after Select All and Show Labels the points made first get the
// first letters, shown labels keep off each other and off the points, and the status line names an object
// by its label as it reads, never by its markup.
#include <gtest/gtest.h>

#include <QString>

#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/tool_palette.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace label_view_test {

class LabelViewTest : public ProgramTest {
 protected:
  static QString Label(GObj* object) {
    int length = 0;
    const char16_t* text = GetLabelText(object, 0, &length);
    return QString::fromUtf16(text, length);
  }
  // The points of the page in the order they were made.
  std::vector<GObj*> Points() const {
    std::vector<GObj*> points;
    for (GObj* o : Objects())
      if (o->genus == Genus::kPoint) points.push_back(o);
    return points;
  }
};

TEST_F(LabelViewTest, ShownLabelsFollowTheOrderTheObjectsWereMadeInAndKeepOffEachOther) {
  // A triangle with the polygon group's tool, closed on its first vertex.
  const int polygonTool = frame()->toolPalette()->button(4).id - kToolPaletteCommandBase;
  ASSERT_TRUE(ChooseTool(polygonTool));
  for (QPoint at : {QPoint(100, 100), QPoint(200, 100), QPoint(150, 180), QPoint(100, 100)}) ClickSketch(at);
  // A circle, and three more points close together.
  ASSERT_TRUE(ChooseTool(ToolType::kCompass));
  ClickSketch({300, 200});
  ClickSketch({350, 200});
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  for (QPoint at : {QPoint(400, 300), QPoint(420, 320), QPoint(440, 300)}) ClickSketch(at);
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ASSERT_EQ(Points().size(), 8u);

  ASSERT_TRUE(ChooseMenuItem({"Edit", "Select All"}));
  ASSERT_TRUE(ChooseMenuItem({"Display", "Show Labels"}));
  CurrentSketchScope scope(page());
  QStringList labels;
  for (GObj* point : Points()) labels.append(Label(point));
  EXPECT_EQ(labels, QStringList({"A", "B", "C", "D", "E", "F", "G", "H"}));

  // No shown label covers another, nor another object's point.
  std::vector<std::pair<GObj*, Rect16>> shown;
  for (GObj* o : Objects()) {
    Rect16 rect{};
    if (GetLabelRect(o, &rect)) shown.push_back({o, rect});
  }
  EXPECT_GE(shown.size(), 9u);
  const auto covers = [](const Rect16& a, const Rect16& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(covers(shown[i].second, shown[j].second))
          << Label(shown[i].first).toStdString() << " and " << Label(shown[j].first).toStdString();
    for (GObj* point : Points()) {
      if (point == shown[i].first) continue;
      const PointD at = PointGeometryOf(point).position;
      const Rect16 dot{int16_t(at.x - 2), int16_t(at.y - 2), int16_t(at.x + 2), int16_t(at.y + 2)};
      EXPECT_FALSE(covers(shown[i].second, dot))
          << Label(shown[i].first).toStdString() << " covers " << Label(point).toStdString();
    }
  }

  // The status line names the circle under the pointer by its label as it reads.
  GObj* circle = nullptr;
  for (GObj* o : Objects())
    if (o->genus == Genus::kCircle) circle = o;
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(Label(circle), "c[1]");
  MoveTo({300, 250});
  ASSERT_TRUE(WaitUntil([&] { return StatusText().contains(QString::fromUtf16(u"c\u2081")); }))
      << StatusText().toStdString();
  EXPECT_FALSE(StatusText().contains('['));
}

}  // namespace label_view_test
}  // namespace vmrtest
