// A document of the oldest tagged layout with a caption, a measurement, a calculation and a table of the
// measurement's stored values, opened as a user opens one through File > Open: the program says that it opens
// a copy, and the copy's view shows the three texts and the table where they were stored.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "calc/tables.h"
#include "dialogs/windows/error_dialog.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/storage/older_file_builder.h"

namespace vmrtest {
namespace older_document_view_test {

class OlderDocumentViewTest : public ProgramTest {};

TEST_F(OlderDocumentViewTest, CaptionsMeasurementsCalculationsAndTablesShowInTheOpenedCopy) {
  OlderFileBuilder b(true);
  b.objects.push_back({1, 0, 3, {}, b.PointBody(60, 250), 0, 0, 0, 0, "A"});
  b.objects.push_back({1, 0, 3, {}, b.PointBody(160, 250), 0, 0, 0, 0, "B"});
  OlderFileBuilder::Object caption{0, 0, 15, {}, b.CaptionBody("Triangle facts")};
  caption.rect = {40, 30, 200, 50};
  caption.labelSize = 12;
  b.objects.push_back(caption);
  OlderFileBuilder::Object distance{0, 0, 14, {1, 2}, b.ValueBody(1, "Length AB = ")};
  distance.rect = {40, 80, 200, 100};
  distance.labelSize = 12;
  b.objects.push_back(distance);
  OlderFileBuilder::Object twice{0, 0, 14, {4}, b.ValueBody(12, "", "", {2, -3, -100}, 1)};
  twice.rect = {40, 130, 200, 150};
  twice.labelSize = 12;
  b.objects.push_back(twice);
  OlderFileBuilder::Object table{4, 27, 0, {4}, b.TableBody({1}, {{1.5f}, {-4.0f}})};
  table.rect = {240, 80, 320, 140};
  b.objects.push_back(table);
  b.faces = {{1, "DejaVu Sans"}};
  const Bytes bytes = b.File(7);
  const std::string path = home_.PathOf("facts.vmr");
  {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
  }

  // The document comes from an earlier edition: the program says so and opens it as a copy, which the untouched
  // empty window the program started with gives way to.
  ASSERT_NE(OpenDocumentAsCopy(QString::fromStdString(path)), nullptr);

  std::vector<GObj*> texts;
  GObj* tabulated = nullptr;
  for (GObj* object : Objects()) {
    if (object->classIndex == ObjClass::kCaption || object->classIndex == ObjClass::kMeasurement ||
        object->classIndex == ObjClass::kCalculation)
      texts.push_back(object);
    if (object->classIndex == ObjClass::kTable) tabulated = object;
  }
  ASSERT_EQ(texts.size(), 3u);
  // The table keeps its two stored rows below its header and stands at its stored corner.
  ASSERT_NE(tabulated, nullptr);
  EXPECT_EQ(TablePartOf(tabulated)->rows, 4);
  EXPECT_EQ(tabulated->bounds.left, 240);
  EXPECT_EQ(tabulated->bounds.top, 80);
  texts.push_back(tabulated);
  // Each text's box holds ink: its letters show, and the table's cells.
  for (GObj* text : texts) {
    SCOPED_TRACE(text->classIndex);
    const Rect16 box = text->bounds;
    EXPECT_GT(box.right - box.left, 10);
    const QPoint topLeft = view()->SketchPointToClient({box.left, box.top});
    const QPoint bottomRight = view()->SketchPointToClient({box.right, box.bottom});
    EXPECT_TRUE(WaitUntil([&] {
      const QImage shown = Shown();
      for (int y = topLeft.y() + 2; y < bottomRight.y() - 2; ++y)
        for (int x = topLeft.x() + 2; x < bottomRight.x() - 2; x += 2)
          if (Inked(shown, {x, y})) return true;
      return false;
    }));
  }
}

}  // namespace older_document_view_test
}  // namespace vmrtest
