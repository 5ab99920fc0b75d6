// Older and damaged files: a document of an older version with a coordinate system, a plotted point and an
// animate button opens through File › Open as a copy, its objects and values as stored; a damaged copy of it
// is refused with the program's alert and the open document stays as it was; a save into a folder that is not
// there says so and the document stays modified; saved where it can be and opened again, its button still sets
// its point running round its circle.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <cmath>
#include <string>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/error_dialog.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/journeys/journey_fixture.h"
#include "tests/storage/older_file_builder.h"

namespace vmrtest {
namespace older_files_journey_test {

// The program's alerts, as its strings give them.
const QString kOlderVersionAlert =
    QStringLiteral("This document was created by a previous version of Velmorand and will open as a copy.");
const QString kDamagedAlert = QStringLiteral("That document appears to be damaged, and cannot be opened.");

// O (200, 200) and U (250, 200) on a circle about O, a coordinate system on it with its two axes and P plotted
// at (2, 3); D on the circle at (200, 150), and a button that animates D round the circle.
Bytes OlderDocument() {
  OlderFileBuilder b = CoordinateSystemFile(true);
  b.objects.push_back({1, 9, 3, {3}, b.PointBody(200, 150), 5, 0, 0, 0, "D"});
  OlderFileBuilder::Object animate{7, 0, 19, {}, b.ButtonBody(3, 1, {{8, 3}}), 0, 0, 0, 0, "Animate Point"};
  animate.rect = {50, 60, 150, 80};
  b.objects.push_back(animate);
  return b.File(uint32_t(b.objects.size()));
}

bool WriteBytes(const QString& path, const Bytes& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

class OlderFilesJourney : public JourneyTest {
 protected:
  // Every message the program shows from now on is kept and answered with its first button.
  void KeepMessages() {
    WhenMessageDialogShows([this](QWidget* widget) {
      auto* message = static_cast<ErrorDialog*>(widget);
      auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
      messages_.append(label ? label->text() : QStringLiteral("(no message)"));
      const QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
      QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
    });
  }

  // File › Open with the path typed into the file dialog; whether the dialog was answered.
  bool OpenThroughFileMenu(const QString& path) {
    bool typed = false;
    WhenFileDialogShowsType(path, &typed);
    return ChooseMenuItem("File", "Open…") && WaitUntil([&] { return typed; });
  }

  // The objects of a class, or made by a method.
  std::vector<GObj*> OfClass(uint32_t kind) const {
    std::vector<GObj*> found;
    for (GObj* object : Objects())
      if (object->classIndex == kind) found.push_back(object);
    return found;
  }
  GObj* MadeOne(ConstraintIndex method) const {
    const std::vector<GObj*> made = Made(method);
    return made.size() == 1 ? made.front() : nullptr;
  }

  // The sketch as stored: a coordinate system with its axes, P at (2, 3) on it, D on the circle and the button.
  void ExpectAsStored() {
    EXPECT_EQ(OfClass(ObjClass::kCoordinateSystem).size(), 1u);
    EXPECT_EQ(OfClass(ObjClass::kAxis).size(), 2u);
    GObj* plotted = MadeOne(Method::kPlottedPoint);
    ASSERT_NE(plotted, nullptr);
    // O stands at (200, 200) with a unit of 50 pixels: P is two units right and three up.
    EXPECT_NEAR(PointGeometryOf(plotted).position.x, 300, 1e-6);
    EXPECT_NEAR(PointGeometryOf(plotted).position.y, 50, 1e-6);
    GObj* onCircle = MadeOne(Method::kPointOnPath);
    ASSERT_NE(onCircle, nullptr);
    const PointD d = PointGeometryOf(onCircle).position;
    EXPECT_NEAR(std::hypot(d.x - 200, d.y - 200), 50, 1e-6);
    EXPECT_EQ(OfClass(ObjClass::kButton).size(), 1u);
  }

  // The middle of the button's face in the view.
  QPoint ButtonFace() const {
    const std::vector<GObj*> buttons = OfClass(ObjClass::kButton);
    if (buttons.size() != 1) return {};
    GObj* button = buttons.front();
    const ButtonHead& head = *ButtonHeadOf(button);
    return view()->SketchPointToClient({int16_t(button->bounds.left + head.textLeft + head.innerWidth / 2),
                                        int16_t(button->bounds.top + head.textTop + head.innerHeight / 2)});
  }

  QStringList messages_;
};

TEST_F(OlderFilesJourney, AnOlderDocumentOpensADamagedCopyIsRefusedAndASaveIntoAMissingFolderSaysSo) {
  const Bytes older = OlderDocument();
  const QString olderPath = DocumentPath("Older.vmr");
  ASSERT_TRUE(WriteBytes(olderPath, older));

  // The older document opens as a copy, after the alert that says so.
  KeepMessages();
  ASSERT_TRUE(OpenThroughFileMenu(olderPath));
  CChildFrame* copy = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    copy = window();
    return copy && copy->appDocument() && copy->appDocument()->openedAsCopy() && !messages_.isEmpty() &&
           !QApplication::activeModalWidget();
  }));
  EXPECT_EQ(messages_, QStringList{kOlderVersionAlert});
  EXPECT_EQ(frame()->children().size(), 1) << "the untouched start-up document gave its window";
  ExpectAsStored();
  const size_t objectCount = Objects().size();
  EXPECT_EQ(objectCount, 9u);
  const bool modifiedAsOpened = copy->appDocument()->IsModified();

  // A damaged copy: the file cut in the middle of an object.
  Bytes damaged(older.begin(), older.begin() + std::ptrdiff_t(older.size() / 2));
  ASSERT_TRUE(WriteBytes(DocumentPath("Damaged.vmr"), damaged));
  messages_.clear();
  KeepMessages();
  ASSERT_TRUE(OpenThroughFileMenu(DocumentPath("Damaged.vmr")));
  ASSERT_TRUE(WaitUntil([&] { return !messages_.isEmpty() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(messages_, QStringList{kDamagedAlert});
  EXPECT_EQ(frame()->children().size(), 1) << "no window for the damaged file";
  EXPECT_EQ(window(), copy) << "the open document stays in front";
  EXPECT_EQ(Objects().size(), objectCount);
  EXPECT_EQ(copy->appDocument()->IsModified(), modifiedAsOpened);
  ExpectAsStored();

  // A point added, then Save As… into a folder that is not there: the program says so, and the document
  // keeps its changes.
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch({600, 400});
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == objectCount + 1; }));
  ASSERT_TRUE(copy->appDocument()->IsModified());
  const QString missing = Documents() + QStringLiteral("/Missing");
  bool typed = false;
  WhenModalShows("QFileDialog", [&typed, missing](QWidget* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) {
      static_cast<QFileDialog*>(dialog)->reject();
      return;
    }
    TypeFileName(dialog, edit, missing + QStringLiteral("/Older.vmr"));
    typed = true;
  });
  messages_.clear();
  KeepMessages();
  ASSERT_TRUE(ChooseMenuItem("File", "Save As…"));
  ASSERT_TRUE(WaitUntil([&] { return typed && !messages_.isEmpty() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(
      messages_,
      QStringList{QStringLiteral("The document cannot be saved, because the folder %1 does not exist.").arg(missing)});
  EXPECT_FALSE(QDir(missing).exists());
  EXPECT_TRUE(copy->appDocument()->IsModified());
  EXPECT_TRUE(window()->isWindowModified());

  // Saved where it can be and opened again: as stored, with the new point, and the button still runs.
  messages_.clear();
  KeepMessages();
  const bool reopened = SaveCloseAndReopen("Older saved.vmr");
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
  ASSERT_TRUE(reopened);
  ExpectAsStored();
  EXPECT_EQ(Objects().size(), objectCount + 1);
  EXPECT_FALSE(window()->appDocument()->openedAsCopy());
  GObj* onCircle = MadeOne(Method::kPointOnPath);
  ASSERT_NE(onCircle, nullptr);
  const QPoint face = ButtonFace();
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), face); })) << "the button shows";
  const PointD start = PointGeometryOf(onCircle).position;
  ClickSketch(face);
  EXPECT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(onCircle).position;
    return std::hypot(at.x - start.x, at.y - start.y) > 20;
  })) << "the point runs round its circle";
  const PointD at = PointGeometryOf(onCircle).position;
  EXPECT_NEAR(std::hypot(at.x - 200, at.y - 200), 50, 1e-6);

  // A second press stops it, and Edit › Undo puts the point back where it started.
  ClickSketch(face);
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] {
    const PointD now = PointGeometryOf(onCircle).position;
    return std::hypot(now.x - start.x, now.y - start.y) < 1e-6;
  }));
  Pause(300);
  EXPECT_LT(std::hypot(PointGeometryOf(onCircle).position.x - start.x, PointGeometryOf(onCircle).position.y - start.y),
            1e-6)
      << "the animation stopped";

  MoveTo({700, 520});
  ExpectLooksLike("older-files-1-reopened");
}

}  // namespace older_files_journey_test
}  // namespace vmrtest
