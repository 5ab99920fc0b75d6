// The file dialogs and drops of the running program: the save format follows the chosen file's own
// extension before the chosen file type, a sketch saved as a picture draws its objects and stays as it was,
// the open dialog completes a typed name without extension and keeps the engine's idle work running, and
// picture files dropped on a view become picture objects (the first one the picture under the pointer), with
// the transparency colour keyed out unless Shift is held.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QUrl>

#include "foundation/host_services.h"
#include "foundation/idle_tasks.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "render/picture_image.h"
#include "shell/app/app_document.h"
#include "shell/app/doc_manager.h"
#include "shell/app/link_opener.h"
#include "shell/app/shell_host.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "storage/sketch_body.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/counting_idle_task.h"
#include "tests/support/widgets/widget_helpers.h"

namespace vmrtest {
namespace document_manager_view_test {

TEST(SaveFormatTest, TheFileNamesOwnExtensionChoosesBeforeTheChosenFileType) {
  const struct {
    const char* path;
    int filter;
    int format;
  } cases[] = {
      {"a.vmr", kSaveFilterPrevious, kSavePreviousVersion},
      {"a.htm", kSaveFilterDocument, kSaveWebPage},
      {"a.xyz", kSaveFilterOlder, kSaveOlderEdition},
      {"/x/a.htm files/b.vmr", kSaveFilterWebPage, kSaveCurrent},
      {"/x/a.htm files/b", kSaveFilterDocument, kSaveCurrent},
      {"a.svg", kSaveFilterDocument, kSaveMetafile},
      {"A.VM4", kSaveFilterDocument, kSaveOlderEdition},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SaveFormatFromPath(QString::fromLatin1(c.path), c.filter), c.format) << c.path << " " << c.filter;
}

TEST(ClipboardDropDataTest, AGivenPictureHasTheColourKeyedOutInTheTopFiveBitsOfEachChannel) {
  ShellHost host;
  QImage image(3, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgb(0, 255, 4));
  image.setPixel(1, 0, qRgb(0, 247, 0));
  image.setPixel(2, 0, qRgb(200, 10, 10));
  PictureHolder* given = PictureImageFromImage(1, image);
  ASSERT_NE(given, nullptr);
  const uint32_t green = 0x00FF00;
  ClipboardDropData record{given, &green, 0, 0, 0, PictureDecodeError::kNone};
  ASSERT_EQ(host.GetClipboardDropData(&record), 1);
  EXPECT_EQ(record.picture, given) << "a picture passed in is taken as it is";
  EXPECT_EQ(record.width, 3);
  EXPECT_EQ(record.height, 1);
  EXPECT_EQ(record.kind, 78);
  const QImage& pixels = (*given)->bitmap;
  EXPECT_EQ(qAlpha(pixels.pixel(1, 1)), 0);
  EXPECT_EQ(qAlpha(pixels.pixel(2, 1)), 255);
  EXPECT_EQ(qAlpha(pixels.pixel(3, 1)), 255);
  FreePictureHolder(given);
}

class DocumentManagerViewTest : public ProgramTest {
 protected:
  QString PathOf(const char* name) const { return QString::fromStdString(home_.PathOf(name)); }
  // The next file dialog is given the name typed without extension and the picture file type chosen from its
  // list, then Enter; named, when given, is set to the name the dialog then shows.
  void SaveAsPictureNamed(const char* name, QString* named = nullptr) {
    WhenModalShows("QFileDialog", [this, name, named](QWidget* widget) {
      auto* edit = widget->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      auto* types = widget->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      if (!edit || !types) {
        static_cast<QFileDialog*>(widget)->reject();
        return;
      }
      edit->selectAll();
      QTest::keyClicks(edit, PathOf(name));
      types->setFocus();
      for (int i = 0; i < kSaveFilterPicture - 1; ++i) QTest::keyClick(types, Qt::Key_Down);
      if (named) *named = edit->text();
      QTest::keyClick(edit, Qt::Key_Return);
    });
  }
  std::vector<GObj*> Pictures() const {
    std::vector<GObj*> out;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kPicture) out.push_back(o);
    return out;
  }
  static const QImage* ImageOf(const GObj* picture) {
    PictureHolder* holder = LookUpPicture(PictureHeadOf(picture)->imageId);
    return holder && *holder ? &(*holder)->bitmap : nullptr;
  }
  // The pixel at a fraction of the picture's width and height (inside the bitmap's one-pixel border).
  static QRgb PixelAt(const QImage* image, double fx, double fy) {
    return image->pixel(1 + int(fx * (image->width() - 2)), 1 + int(fy * (image->height() - 2)));
  }
  // A picture file: a square of colour with a white top-left quarter.
  QString WritePicture(const char* name, QColor colour) const {
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter(&image).fillRect(0, 0, 10, 10, Qt::white);
    const QString path = PathOf(name);
    image.save(path, "PNG");
    return path;
  }
  // A drag of the files enters the view at the point, moves and drops there.
  bool DropFiles(const QStringList& files, QPoint at, Qt::KeyboardModifiers modifiers) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files) urls.append(QUrl::fromLocalFile(file));
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport(), &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport(), &drop);
    return drop.isAccepted();
  }
};

TEST_F(DocumentManagerViewTest, ASketchSavedAsAPictureDrawsItsSegmentAndStaysAsItWas) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({150, 200});
  ClickSketch({350, 200});
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch({40, 40});
  ClickSketch({150, 200});
  ASSERT_NE(page()->selectionHead, nullptr);
  std::vector<GObj*> selected;
  for (GObj* o = page()->selectionHead; o; o = o->nextSelected) selected.push_back(o);
  CVMRAppDoc* document = window()->appDocument();
  const QString title = document->title();
  ASSERT_TRUE(document->IsModified());

  // The name is typed without extension; each file type chosen from the list gives it its extension.
  QString named;
  SaveAsPictureNamed("picture", &named);
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(PathOf("picture.svg")); }));
  EXPECT_EQ(named, PathOf("picture.svg"));
  EXPECT_FALSE(QFile::exists(PathOf("picture.vmr")));

  // The picture shows the segment's ink across its middle.
  QSvgRenderer renderer(PathOf("picture.svg"));
  ASSERT_TRUE(renderer.isValid());
  const QSize size = renderer.defaultSize();
  ASSERT_GT(size.width(), 200);
  QImage drawn(size, QImage::Format_ARGB32);
  drawn.fill(Qt::white);
  QPainter painter(&drawn);
  renderer.render(&painter);
  painter.end();
  int dark = 0;
  for (int y = 0; y < drawn.height(); ++y)
    if (qGray(drawn.pixel(drawn.width() / 2, y)) < 200) ++dark;
  EXPECT_GT(dark, 0) << "the segment crosses the middle column";

  std::vector<GObj*> after;
  for (GObj* o = page()->selectionHead; o; o = o->nextSelected) after.push_back(o);
  EXPECT_EQ(after, selected);
  EXPECT_EQ(document->title(), title);
  EXPECT_TRUE(document->pathName().isEmpty());
  EXPECT_TRUE(document->IsModified());
  EXPECT_EQ(document->saveFormat(), kSaveCurrent);
}

// An empty sketch makes no picture: saving it as one says the save could not be done, not that the file is
// locked, and writes nothing.
TEST_F(DocumentManagerViewTest, AnEmptySketchSavedAsAPictureGivesTheGeneralErrorAndNoFile) {
  const QString folder = QFileInfo(PathOf("empty")).absolutePath();
  const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  SaveAsPictureNamed("empty");
  QString said;
  WhenMessageDialogShows([&said](QWidget* alert) {
    for (QLabel* label : alert->findChildren<QLabel*>()) said += label->text();
    alert->close();
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return !said.isEmpty(); }));
  EXPECT_TRUE(said.contains("That operation could not complete because an error occurred.")) << said.toStdString();
  EXPECT_FALSE(said.contains("locked")) << said.toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before) << "no file is left behind";
}

TEST_F(DocumentManagerViewTest, OpenKeepsTheIdleWorkRunningAndCompletesANameTypedWithoutExtension) {
  // A saved document to open.
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch({120, 120});
  WhenModalShows("QFileDialog", [this](QWidget* widget) {
    auto* edit = widget->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit) TypeFileName(widget, edit, PathOf("circle"));
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(PathOf("circle.vmr")) && !window()->isWindowModified(); }));
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().isEmpty(); }));

  // While the dialog shows, a counting task goes on; Cancel opens nothing.
  CountingTask counter;
  AddIdleTask(&counter.task, CountRun, 5);
  int runsAtShow = -1, runsAtEnd = -1;
  bool cancelled = false;
  ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().size() == 1; }));
  const auto fileDialog = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); };
  WhenUp(frame(), fileDialog, [&](QWidget* dialog) {
    runsAtShow = counter.runs;
    WhenUp(
        frame(), [&, dialog] { return counter.runs >= runsAtShow + 3 ? dialog : nullptr; },
        [&](QWidget* shown) {
          runsAtEnd = counter.runs;
          QTest::keyClick(shown, Qt::Key_Escape);
          cancelled = true;
        });
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Open…"}));
  ASSERT_TRUE(WaitUntil([&] { return cancelled && !QApplication::activeModalWidget(); }, 15000));
  RemoveIdleTask(&counter.task);
  EXPECT_GE(runsAtEnd, runsAtShow + 3);
  EXPECT_EQ(frame()->children().size(), 1);

  // "circle" typed with circle.vmr in the folder opens it.
  WhenModalShows("QFileDialog", [this](QWidget* widget) {
    auto* dialog = static_cast<QFileDialog*>(widget);
    dialog->setDirectory(PathOf(""));
    auto* edit = widget->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit) TypeFileName(widget, edit, QStringLiteral("circle"));
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Open…"}));
  EXPECT_TRUE(WaitUntil([&] {
    for (CChildFrame* child : frame()->children())
      if (child->appDocument()->pathName() == PathOf("circle.vmr")) return true;
    return false;
  }));
}

TEST_F(DocumentManagerViewTest, WebPageSavesAndDocumentSavesEachStartInTheirOwnLastFolder) {
  QDir().mkpath(PathOf("docs"));
  QDir().mkpath(PathOf("web"));
  CVmrDocManager& manager = shell()->documents().docManager();
  CVMRAppDoc* document = window()->appDocument();
  struct Shown {
    QString folder, name, type;
  };
  // The save dialog of the document: what it showed, and the chosen path (empty when cancelled).
  const auto save = [&](const QString& typed, Shown* shown) {
    WhenModalShows("QFileDialog", [typed, shown](QWidget* widget) {
      auto* dialog = static_cast<QFileDialog*>(widget);
      auto* edit = widget->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      shown->folder = dialog->directory().absolutePath();
      shown->name = edit ? edit->text() : QString();
      shown->type = dialog->selectedNameFilter();
      if (edit) TypeFileName(widget, edit, typed);
    });
    QString name = QStringLiteral("Untitled 1.vmr");
    return manager.DoPromptFileName(frame(), &name, 61441, false, document) ? name : QString();
  };
  const QStringList types = SaveFileFilters();

  Shown first;
  EXPECT_EQ(save(PathOf("docs/one"), &first), PathOf("docs/one.vmr"));
  EXPECT_EQ(first.type, types[kSaveFilterDocument - 1]);
  EXPECT_EQ(manager.lastDocumentFolder(), PathOf("docs") + "/");

  // A web page starts in the web-page folder (at first the program's), under the web page's extension.
  document->SetSaveFormat(kSaveWebPage);
  Shown web;
  EXPECT_EQ(save(PathOf("web/page"), &web), PathOf("web/page.htm"));
  EXPECT_EQ(web.folder + "/", ProgramFolder());
  EXPECT_EQ(web.name, "Untitled 1.htm");
  EXPECT_EQ(web.type, types[kSaveFilterWebPage - 1]);
  EXPECT_EQ(document->saveFormat(), kSaveWebPage);
  EXPECT_EQ(manager.lastWebFolder(), PathOf("web") + "/");
  EXPECT_EQ(manager.lastDocumentFolder(), PathOf("docs") + "/");

  // The next document save starts in the documents' folder, the next web page in the web pages'.
  document->SetSaveFormat(kSaveCurrent);
  Shown second;
  EXPECT_EQ(save(PathOf("docs/two"), &second), PathOf("docs/two.vmr"));
  EXPECT_EQ(second.folder, PathOf("docs"));
  document->SetSaveFormat(kSaveWebPage);
  Shown again;
  EXPECT_EQ(save(PathOf("web/again.htm"), &again), PathOf("web/again.htm"));
  EXPECT_EQ(again.folder, PathOf("web"));
  document->SetSaveFormat(kSaveCurrent);
}

TEST_F(DocumentManagerViewTest, DroppedPictureFilesBecomePicturesTheFirstOneThePictureUnderThePointer) {
  const QString red = WritePicture("red.png", QColor(200, 0, 0));
  const QPoint centre(200, 200);
  ASSERT_TRUE(DropFiles({red}, centre, Qt::NoModifier));
  ASSERT_TRUE(WaitUntil([&] { return Pictures().size() == 1; }));
  GObj* target = Pictures().front();
  const QImage* first = ImageOf(target);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(qAlpha(PixelAt(first, 0.2, 0.2)), 0) << "without Shift the white quarter is transparent";
  EXPECT_EQ(qAlpha(PixelAt(first, 0.8, 0.8)), 255);
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), centre + QPoint(5, 5)); }));

  // Nothing selected, three files dropped with Shift on the picture.
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch({40, 40});
  ASSERT_EQ(page()->selectionHead, nullptr);
  const QString green = WritePicture("green.png", QColor(0, 160, 0));
  const QString blue = WritePicture("blue.png", QColor(0, 0, 200));
  const QString grey = WritePicture("grey.png", QColor(90, 90, 90));
  ASSERT_TRUE(DropFiles({green, blue, grey}, centre + QPoint(5, 5), Qt::ShiftModifier));
  ASSERT_TRUE(WaitUntil([&] { return Pictures().size() == 3; }));
  const std::vector<GObj*> pictures = Pictures();
  EXPECT_EQ(pictures.front(), target);
  const QColor wanted[] = {QColor(0, 160, 0), QColor(0, 0, 200), QColor(90, 90, 90)};
  for (size_t i = 0; i < 3; ++i) {
    const QImage* image = ImageOf(pictures[i]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(QColor(PixelAt(image, 0.8, 0.8)), wanted[i]) << "picture " << i;
    EXPECT_EQ(qAlpha(PixelAt(image, 0.2, 0.2)), 255) << "with Shift the white quarter stays opaque, picture " << i;
  }
}

}  // namespace document_manager_view_test
}  // namespace vmrtest
