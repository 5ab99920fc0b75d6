// Pictures through the main window as a user handles them: a picture on the clipboard pasted with Edit >
// Paste shows its pixels in the view; Copy and Paste again draw a second copy 20 pixels further on; the
// pictures come back with their pixels after File > Save As and File > Open; a picture too large to read is
// named in a message and changes nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <cmath>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/error_dialog.h"
#include "kinds/geometry/points.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "render/picture_image.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "storage/clipboard_formats.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace picture_view_test {

constexpr QRgb kPictureColour = 0xFF20C040;

class PictureViewTest : public ProgramTest {
 protected:
  // The clipboard is given up at the end: a program started later would wait on this process for it.
  ~PictureViewTest() override { QApplication::clipboard()->clear(); }

  std::vector<GObj*> Pictures() const {
    std::vector<GObj*> pictures;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kPicture) pictures.push_back(o);
    return pictures;
  }
  // How many pixels of the view show the picture's colour.
  int ShownPixels() const {
    const QImage shot = viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) count += shot.pixel(x, y) == kPictureColour ? 1 : 0;
    return count;
  }
  // Pastes a w × h picture of the colour with Edit > Paste Picture; the picture once it shows, else null.
  GObj* PasteFilledPicture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(kPictureColour);
    QApplication::clipboard()->setImage(image);
    if (!ChooseOnceEnabled("Edit", "Paste Picture")) return nullptr;
    if (!WaitUntil([&] { return Pictures().size() == 1 && Pictures()[0]->defined; })) return nullptr;
    return Pictures()[0];
  }
  // A sketch position in the view's coordinates.
  QPoint InView(PointD p) const {
    const Rect16 shown = page()->windowRect;
    return QPoint(int(std::lround(p.x)) - shown.left, int(std::lround(p.y)) - shown.top);
  }
  static void PutImage() {
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(kPictureColour);
    QApplication::clipboard()->setImage(image);
  }
};

TEST_F(PictureViewTest, APastedPictureShowsIsCopiedSavedAndOpensAgain) {
  PutImage();
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste Picture"));
  // The selected picture's frame covers its edge pixels.
  ASSERT_TRUE(WaitUntil([&] { return Pictures().size() == 1 && ShownPixels() >= 40 * 30 * 2 / 3; }))
      << "the pasted picture's pixels show in the view: " << Pictures().size() << " pictures, " << ShownPixels()
      << " pixels";
  const Rect16 first = Pictures()[0]->bounds;
  const int one = ShownPixels();

  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Copy"));
  // With the picture selected Paste would replace its image: a click on an empty spot lets it go.
  ClickSketch({600, 500});
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste Picture"));
  ASSERT_TRUE(WaitUntil([&] { return Pictures().size() == 2 && ShownPixels() >= one + 40 * 30 / 2; }))
      << Pictures().size() << " pictures, " << ShownPixels() << " pixels against " << one << "; "
      << (Pictures().size() == 2 ? Pictures()[1]->defined : -1) << " at "
      << (Pictures().size() == 2 ? Pictures()[1]->bounds.left : -1) << " from " << first.left;
  const Rect16 second = Pictures()[1]->bounds;
  EXPECT_EQ(second.left - first.left, 20);
  EXPECT_EQ(second.top - first.top, 20);
  EXPECT_EQ(PictureHeadOf(Pictures()[0])->imageId, PictureHeadOf(Pictures()[1])->imageId)
      << "the copy shows the same image";
  const int shown = ShownPixels();

  const QString path = QString::fromStdString(home_.PathOf("pictures"));
  WhenModalShows("QFileDialog", [path](QWidget* dialog) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name) TypeFileName(dialog, name, path);
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(path + ".vmr") && !window()->appDocument()->IsModified(); }));
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(
      WaitUntil([&] { return frame()->children().empty() || window()->appDocument()->pathName() != path + ".vmr"; }));

  CChildFrame* opened = OpenDocumentFile(path + ".vmr");
  ASSERT_NE(opened, nullptr);
  // Nothing is selected in the opened document: no frame covers the pictures' edges.
  ASSERT_TRUE(WaitUntil([&] { return Pictures().size() == 2 && ShownPixels() >= shown; }))
      << "the opened document shows the pictures' pixels: " << ShownPixels() << " of " << shown;
}

TEST_F(PictureViewTest, APictureTooLargeToReadIsNamedAndChangesNothing) {
  // A PNG whose header declares 100,000 × 100,000 pixels, offered as the program's own image file.
  QImage one(1, 1, QImage::Format_ARGB32);
  one.fill(kPictureColour);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    one.save(&buffer, "PNG");
  }
  const char huge[4] = {0x00, 0x01, static_cast<char>(0x86), static_cast<char>(0xA0)};
  png.replace(16, 4, huge, 4);
  png.replace(20, 4, huge, 4);
  png.truncate(60);
  auto* data = new QMimeData;
  data->setData(ClipboardFormatName(kClipboardImageFile), png);
  QApplication::clipboard()->setMimeData(data);

  QString text;
  WhenMessageDialogShows([&](QWidget* widget) {
    auto* message = static_cast<ErrorDialog*>(widget);
    auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
    text = label ? label->text() : QStringLiteral("(no message)");
    const QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
    QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste Picture"));
  ASSERT_TRUE(WaitUntil([&] { return !text.isEmpty(); }));
  EXPECT_TRUE(text.contains("too large")) << text.toStdString();
  EXPECT_TRUE(Pictures().empty());
  EXPECT_FALSE(window()->appDocument()->IsModified());
}

// The same from another program's PNG: the picture is named too large, whatever its declared size beyond
// the limits, and the clipboard's bytes are what the program decodes.
TEST_F(PictureViewTest, APNGTooLargeFromAnotherProgramIsNamedTooLarge) {
  QImage one(1, 1, QImage::Format_ARGB32);
  one.fill(kPictureColour);
  QByteArray small;
  {
    QBuffer buffer(&small);
    buffer.open(QIODevice::WriteOnly);
    one.save(&buffer, "PNG");
  }
  const struct {
    const char* format;
    uint32_t side;
  } cases[] = {{"image/png", 60000}, {"image/png", 16384}, {nullptr, 16384}};
  for (const auto& c : cases) {
    QByteArray png = small;
    const char side[4] = {char(c.side >> 24), char(c.side >> 16), char(c.side >> 8), char(c.side)};
    png.replace(16, 4, side, 4);
    png.replace(20, 4, side, 4);
    png.truncate(60);
    auto* data = new QMimeData;
    data->setData(c.format ? QString::fromLatin1(c.format) : ClipboardFormatName(kClipboardImageFile), png);
    QApplication::clipboard()->setMimeData(data);

    QString text;
    WhenMessageDialogShows([&](QWidget* widget) {
      auto* message = static_cast<ErrorDialog*>(widget);
      auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
      text = label ? label->text() : QStringLiteral("(no message)");
      const QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
      QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
    });
    ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste Picture")) << c.side;
    ASSERT_TRUE(WaitUntil([&] { return !text.isEmpty(); })) << c.side;
    EXPECT_TRUE(text.contains("too large")) << c.side << ": " << text.toStdString();
    EXPECT_TRUE(Pictures().empty());
  }
  QApplication::clipboard()->clear();
}

// Image bytes another program offers, as the system's clipboard hands them on: the bytes under their own type,
// and the image the clipboard makes of them itself (with its own cap on their size) under its image form.
class OtherProgramImage : public QMimeData {
 public:
  OtherProgramImage(const QString& type, const QByteArray& bytes) : type_(type), bytes_(bytes) {}
  QStringList formats() const override { return {type_, QStringLiteral("application/x-qt-image")}; }
  bool hasFormat(const QString& format) const override { return formats().contains(format); }

 protected:
  QVariant retrieveData(const QString& format, QMetaType) const override {
    if (format == QStringLiteral("application/x-qt-image")) return QImage::fromData(bytes_);
    return format == type_ ? QVariant(bytes_) : QVariant();
  }

 private:
  QString type_;
  QByteArray bytes_;
};

// A black bitmap file of 16 bits a pixel; only the first rows' bytes are there when rows is less than the height.
QByteArray BitmapFile(uint32_t width, uint32_t height, uint32_t rows) {
  const uint32_t stride = (width * 2 + 3) / 4 * 4;
  QByteArray file(54 + qsizetype(stride) * rows, '\0');
  auto put = [&](int at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at + i] = char(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, uint32_t(file.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, width, 4);
  put(22, height, 4);
  put(26, 1, 2);
  put(28, 16, 2);
  put(34, stride * height, 4);
  return file;
}

// A bitmap from another program goes through the program's own reading and its limits: one of 8,000 × 5,000
// pixels (beyond what the clipboard's own reading takes, within the program's limits) is pasted, one whose
// header says 60,000 × 60,000 is named too large.
TEST_F(PictureViewTest, ABitmapFromAnotherProgramIsReadWithinTheProgramsLimits) {
  QApplication::clipboard()->setMimeData(new OtherProgramImage("image/bmp", BitmapFile(8000, 5000, 5000)));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste Picture"));
  ASSERT_TRUE(WaitUntil([&] { return Pictures().size() == 1; }, 20000)) << "the large bitmap is pasted";
  PictureHolder* holder = LookUpPicture(PictureHeadOf(Pictures()[0])->imageId);
  ASSERT_TRUE(holder && *holder);
  // At the screen's resolution, to within the rounding of the bitmap's own (in dots a metre).
  EXPECT_NEAR((*holder)->width, 8000, 2);
  EXPECT_NEAR((*holder)->height, 5000, 2);

  // With the picture selected Paste would replace its image: a click on an empty spot lets it go.
  ClickSketch({600, 500});
  QApplication::clipboard()->setMimeData(new OtherProgramImage("image/bmp", BitmapFile(60000, 60000, 1)));
  QString text;
  WhenMessageDialogShows([&](QWidget* widget) {
    auto* message = static_cast<ErrorDialog*>(widget);
    auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
    text = label ? label->text() : QStringLiteral("(no message)");
    const QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
    QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste Picture"));
  ASSERT_TRUE(WaitUntil([&] { return !text.isEmpty(); }));
  EXPECT_TRUE(text.contains("too large")) << text.toStdString();
  EXPECT_EQ(Pictures().size(), 1u);
}

// The arrow tool drags the bottom-right handle of a selected picture to twice its size and Edit > Undo puts it
// back; a triangle drawn over the picture and chosen with it crops the picture to the pixels inside it
// (Edit > Crop Picture to Polygon, named after the selection).
TEST_F(PictureViewTest, AHandleDragResizesAPictureAndACropKeepsThePixelsInsideATriangle) {
  GObj* picture = PasteFilledPicture(120, 80);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(page()->selectionHead, picture);
  ClickPaletteButton(kArrowButton);
  auto width = [&] {
    const PointD* c = PictureHeadOf(picture)->corners;
    return c[1].x - c[0].x;
  };
  const PointD topLeft = PictureHeadOf(picture)->corners[0];
  const QPoint corner = InView(PictureHeadOf(picture)->corners[2]);
  MoveTo(corner);
  ASSERT_TRUE(WaitUntil([&] { return PictureHeadOf(picture)->activeHandle == 2; }))
      << "the pointer over the corner takes its handle";
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, corner);
  for (int step = 1; step <= 4; ++step) MoveTo(corner + QPoint(30 * step, 20 * step));
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, corner + QPoint(120, 80));
  ASSERT_TRUE(WaitUntil([&] { return std::abs(width() - 240) < 1e-6; })) << width();
  EXPECT_NEAR(PictureHeadOf(picture)->corners[0].x, topLeft.x, 1e-6) << "the opposite corner stays";
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return std::abs(width() - 120) < 1e-6; })) << width();

  // Three points inside the picture, their triangle, and the triangle with the picture.
  const QPoint origin = InView(topLeft);
  const QPoint a = origin + QPoint(10, 10), b = origin + QPoint(90, 10), c = origin + QPoint(10, 70);
  ClickPaletteButton(kPointButton);
  for (QPoint at : {a, b, c}) ClickSketch(at);
  ClickPaletteButton(kArrowButton);
  ClickSketch({600, 500});
  for (QPoint at : {a, b, c}) ClickSketch(at, Qt::ShiftModifier);
  ASSERT_TRUE(ChooseMenuItem("Construct", "Triangle Interior"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPolygon).size() == 1; }));
  ClickSketch({600, 500});
  ClickSketch(origin + QPoint(30, 30));
  ClickSketch(origin + QPoint(110, 70), Qt::ShiftModifier);
  // The item names what is selected ("Crop ^A to ^B"): the picture, then the polygon it is cropped to.
  QMenu* edit = OpenMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QAction* cropItem = nullptr;
  for (QAction* action : edit->actions())
    if (action->text().startsWith("Crop ")) cropItem = action;
  ASSERT_NE(cropItem, nullptr);
  EXPECT_EQ(cropItem->text().toStdString(), "Crop Picture to Triangle");
  ASSERT_TRUE(cropItem->isEnabled());
  ClickItem(edit, cropItem);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kCroppedPicture).size() == 1; }));
  GObj* crop = Made(Method::kCroppedPicture)[0];
  EXPECT_TRUE(crop->defined);
  EXPECT_EQ(PictureHeadOf(crop)->pixelWidth, 80);
  EXPECT_EQ(PictureHeadOf(crop)->pixelHeight, 60);
  LockedPicture locked{};
  ASSERT_TRUE(LockPictureBits(&locked, LookUpPicture(PictureHeadOf(crop)->imageId)));
  EXPECT_EQ(LockedRowAddress(&locked, 5)[4 * 5 + 3], 0xFF) << "inside the triangle";
  EXPECT_EQ(LockedRowAddress(&locked, 50)[4 * 70 + 3], 0) << "outside the triangle";
  UnlockPictureBits(&locked);
}

std::string ItemTexts(QMenu* menu) {
  std::string texts;
  for (QAction* action : menu->actions()) texts += action->text().toStdString() + "; ";
  return texts;
}

// The item of the open menu whose text starts with the word; null when there is none.
QAction* ItemStartingWith(QMenu* menu, const char* word) {
  for (QAction* action : menu->actions())
    if (QString(action->text()).remove('&').startsWith(word)) return action;
  return nullptr;
}

// A pasted picture and a point chosen together: Edit > Merge centres the picture on the point, a drag of the
// point with the arrow tool takes the picture along, and Edit > Split frees it again.
TEST_F(PictureViewTest, APictureMergedOntoAPointFollowsItsDragAndSplitFreesIt) {
  GObj* picture = PasteFilledPicture(100, 50);
  ASSERT_NE(picture, nullptr);
  auto centre = [&] {
    const PointD* c = PictureHeadOf(picture)->corners;
    return PointD{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
  };
  const QPoint inside = InView(PictureHeadOf(picture)->corners[0]) + QPoint(20, 20);
  const QPoint spot = InView(PictureHeadOf(picture)->corners[2]) + QPoint(150, 100);
  ClickPaletteButton(kPointButton);
  ClickSketch(spot);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() == 2; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch({600, 500});
  ClickSketch(inside);
  ClickSketch(spot, Qt::ShiftModifier);
  ASSERT_EQ(page()->selectionHead ? page()->selectionHead->classIndex : ObjClass::kCaption, ObjClass::kPoint);

  QMenu* edit = OpenMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QAction* merge = ItemStartingWith(edit, "Merge ");
  ASSERT_NE(merge, nullptr) << ItemTexts(edit);
  ASSERT_TRUE(merge->isEnabled());
  ClickItem(edit, merge);
  ASSERT_TRUE(WaitUntil([&] { return picture->constraintIndex == Method::kPictureCentred; }));
  GObj* point = nullptr;
  {
    CurrentSketchScope scope(page());
    point = ParentObjectAt(picture, 0);
  }
  ASSERT_NE(point, nullptr);
  const PointD at = PointGeometryOf(point).position;
  EXPECT_NEAR(centre().x, at.x, 1e-6);
  EXPECT_NEAR(centre().y, at.y, 1e-6);

  // The arrow tool drags the point 60 right and 40 up; the picture's centre stays on it.
  const QPoint from = InView(at);
  MoveTo(from);
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step) MoveTo(from + QPoint(15 * step, -10 * step));
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(60, -40));
  ASSERT_TRUE(WaitUntil([&] { return std::abs(PointGeometryOf(point).position.x - (at.x + 60)) < 1e-6; }))
      << PointGeometryOf(point).position.x << " from " << at.x;
  EXPECT_NEAR(centre().x, at.x + 60, 1e-6);
  EXPECT_NEAR(centre().y, at.y - 40, 1e-6);

  // The picture alone: Split frees it ten pixels right and down.
  ClickSketch({600, 500});
  ClickSketch(InView(PictureHeadOf(picture)->corners[0]) + QPoint(8, 8));
  ASSERT_EQ(page()->selectionHead, picture);
  edit = OpenMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QAction* split = ItemStartingWith(edit, "Split ");
  ASSERT_NE(split, nullptr);
  ClickItem(edit, split);
  ASSERT_TRUE(WaitUntil([&] { return picture->constraintIndex == Method::kFree; }));
  EXPECT_NEAR(centre().x, at.x + 70, 1e-6);
  EXPECT_NEAR(centre().y, at.y - 30, 1e-6);
}

}  // namespace picture_view_test
}  // namespace vmrtest
