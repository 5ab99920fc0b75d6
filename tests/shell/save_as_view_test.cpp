// Saving and opening as a user does it through the File menu and the real file dialogs: Save As always asks
// for a name (starting from the document's own), Save writes in place, the dialogs start in the documents
// folder and then in the last folder used, a folder that does not exist is named in a message closed with
// OK, the title marks a changed document, opening a file replaces an untouched new document, and the Window
// menu lists the document windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <QColor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "dialogs/windows/error_dialog.h"
#include "interact/custom_tools/tool_type.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace save_as_view_test {

class SaveAsTest : public ProgramTest {
 protected:
  SaveAsTest() : keepConfig_(qgetenv("XDG_CONFIG_HOME")) {
    // The documents folder is the one of the test's home.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home_.PathOf("config")));
    QDir().mkpath(Documents());
  }
  ~SaveAsTest() override {
    if (keepConfig_.isNull()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", keepConfig_);
    }
  }

  QString Documents() const { return QString::fromStdString(home_.PathOf("Documents")); }
  static QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // What a file dialog showed when it opened: the folder it started in and the name it proposed.
  struct Shown {
    bool seen = false;
    QString folder, name;
  };
  // The next file dialog is answered by typing name into its name box and pressing Enter.
  void AnswerFileDialog(const QString& name, Shown* shown) {
    WhenModalShows("QFileDialog", [name, shown](QWidget* widget) {
      auto* dialog = static_cast<QFileDialog*>(widget);
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      shown->seen = true;
      shown->folder = dialog->directory().absolutePath();
      shown->name = edit ? edit->text() : QString();
      if (!edit) {
        dialog->reject();
        return;
      }
      TypeFileName(dialog, edit, name);
    });
  }
  // Draws a point with the point tool and takes the arrow again: the document changes.
  void AddPoint(QPoint at) {
    ASSERT_TRUE(ChooseTool(ToolType::kPoint));
    ClickSketch(at);
    ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  }

  QByteArray keepConfig_;
};

TEST_F(SaveAsTest, SaveAsAlwaysAsksStartingFromTheDocumentsNameAndSaveWritesInPlace) {
  AddPoint({100, 100});
  CChildFrame* shown = window();
  EXPECT_TRUE(WaitUntil([&] { return shown->isWindowModified(); })) << "the title marks the change";
  EXPECT_TRUE(frame()->isWindowModified()) << "as does the main window's, which shows the document's title";

  Shown first;
  AnswerFileDialog("first", &first);
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return first.seen && QFile::exists(Documents() + "/first.vmr"); }));
  EXPECT_EQ(first.folder, Documents()) << "the first dialog starts in the documents folder";
  EXPECT_EQ(first.name, "Untitled 1.vmr");
  EXPECT_EQ(shown->appDocument()->title(), "first.vmr");
  EXPECT_TRUE(WaitUntil([&] { return !shown->isWindowModified() && !frame()->isWindowModified(); }));
  const QByteArray saved = Contents(Documents() + "/first.vmr");

  // Save As on a document that has a file asks again, proposing its name; the old file stays as it was.
  AddPoint({140, 120});
  Shown second;
  AnswerFileDialog("second", &second);
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return second.seen && QFile::exists(Documents() + "/second.vmr"); }));
  EXPECT_EQ(second.folder, Documents());
  EXPECT_EQ(second.name, "first.vmr");
  EXPECT_EQ(Contents(Documents() + "/first.vmr"), saved);
  EXPECT_EQ(shown->appDocument()->pathName(), Documents() + "/second.vmr");

  // Save writes over the document's own file without a dialog.
  AddPoint({180, 140});
  const QByteArray before = Contents(Documents() + "/second.vmr");
  bool dialogShown = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    dialogShown = true;
    static_cast<QDialog*>(dialog)->reject();
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Save"}));
  EXPECT_TRUE(WaitUntil([&] { return Contents(Documents() + "/second.vmr") != before; }));
  EXPECT_FALSE(dialogShown);
  EXPECT_FALSE(shown->appDocument()->IsModified());
}

TEST_F(SaveAsTest, SavingIntoAFolderThatIsNotThereSaysSoWithAnOkButton) {
  AddPoint({100, 100});
  Shown shown;
  AnswerFileDialog(Documents() + "/missing/third", &shown);
  QString text;
  QList<QAbstractButton*> buttons;
  QDialogButtonBox::ButtonRole role = QDialogButtonBox::InvalidRole;
  WhenMessageDialogShows([&](QWidget* widget) {
    auto* message = static_cast<ErrorDialog*>(widget);
    auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
    text = label ? label->text() : QStringLiteral("(no message)");
    buttons = message->buttonBox()->buttons();
    if (!buttons.isEmpty()) role = message->buttonBox()->buttonRole(buttons.front());
    QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return !text.isEmpty(); }));
  EXPECT_EQ(text, "The document cannot be saved, because the folder " + Documents() + "/missing does not exist.");
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(role, QDialogButtonBox::AcceptRole);
  EXPECT_FALSE(QDir(Documents() + "/missing").exists());
  EXPECT_EQ(window()->appDocument()->title(), "Untitled 1");
  EXPECT_TRUE(window()->appDocument()->IsModified());
}

TEST_F(SaveAsTest, FileDialogsStartInTheDocumentsFolderAndThenInTheLastFolderUsed) {
  // The folder File > Open… starts in; the dialog is cancelled.
  const auto openDialogFolder = [this] {
    bool cancelled = false;
    QString folder;
    WhenModalShows("QFileDialog", [&](QWidget* dialog) {
      folder = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
      cancelled = true;
      static_cast<QFileDialog*>(dialog)->reject();
    });
    if (!ChooseMenuItem({"File", "Open…"}) || !WaitUntil([&] { return cancelled; }))
      return QStringLiteral("(no dialog)");
    return folder;
  };
  EXPECT_EQ(openDialogFolder(), Documents());

  const QString elsewhere = QString::fromStdString(home_.PathOf("elsewhere"));
  QDir().mkpath(elsewhere);
  AddPoint({100, 100});
  Shown saved;
  AnswerFileDialog(elsewhere + "/two", &saved);
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(elsewhere + "/two.vmr"); }));
  EXPECT_EQ(openDialogFolder(), elsewhere);
}

TEST_F(SaveAsTest, OpeningAFileReplacesAnUntouchedNewDocumentAndTheWindowMenuListsTheWindows) {
  AddPoint({100, 100});
  Shown saved;
  AnswerFileDialog("one", &saved);
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Documents() + "/one.vmr"); }));
  ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().size() == 2; }));

  // The Window menu lists both windows, the active one checked.
  QMenu* windows = OpenMenu("Window");
  ASSERT_NE(windows, nullptr);
  QAction* first = ItemOf(windows, "1 one.vmr");
  QAction* second = ItemOf(windows, "2 Untitled 2");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->isChecked());
  EXPECT_TRUE(second->isChecked());
  ClickItem(windows, first);
  ASSERT_TRUE(WaitUntil([&] { return window() && window()->appDocument()->title() == "one.vmr"; }));
  windows = OpenMenu("Window");
  ASSERT_NE(windows, nullptr);
  EXPECT_TRUE(ItemOf(windows, "1 one.vmr")->isChecked());
  CloseMenus();

  // With "one.vmr" closed the untouched new document is the only window; opening a file takes its place.
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().size() == 1; }));
  Shown open;
  AnswerFileDialog("one.vmr", &open);
  ASSERT_TRUE(ChooseMenuItem({"File", "Open…"}));
  ASSERT_TRUE(WaitUntil([&] {
    return open.seen && frame()->children().size() == 1 && window() && window()->appDocument()->title() == "one.vmr";
  }));
  EXPECT_EQ(open.folder, Documents()) << "the dialog starts in the last folder used";
}

// A measurement recoloured red with Display > Color draws its text red, and keeps its colour, face and size
// through Save As, Close and Open.
TEST_F(SaveAsTest, AMeasurementsTextColourFaceAndSizeSurviveSavingAndOpening) {
  AddPoint({100, 100});
  AddPoint({260, 110});
  ClickSketch({40, 40});
  ClickSketch({100, 100});
  ClickSketch({260, 110}, Qt::ShiftModifier);
  ASSERT_TRUE(ChooseMenuItem("Measure", "Distance"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureDistance).size() == 1; }));
  GObj* measurement = Made(Method::kMeasureDistance).front();
  ASSERT_TRUE(WaitUntil([&] { return measurement->bounds.right > measurement->bounds.left; }));
  // The measurement alone selected, as a click on its text leaves it.
  const Rect16 b = measurement->bounds;
  const QPoint middle((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  ClickSketch({40, 40});
  ClickSketch(middle);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == measurement && !measurement->nextSelected; }));

  QMenu* colours = OpenSubmenu(OpenMenu("Display"), "Color");
  ASSERT_NE(colours, nullptr);
  QAction* red = ItemWithId(colours, kCommandPaletteFirst + 1);
  ASSERT_NE(red, nullptr);
  ClickItem(colours, red);
  const uint32_t rgb = CustomColours()[1] & 0xFFFFFF;
  ASSERT_TRUE(WaitUntil([&] { return (measurement->colour & 0xFFFFFF) == rgb; }));
  const uint16_t want[3] = {uint16_t((rgb & 0xFF) + 1), uint16_t(((rgb >> 8) & 0xFF) + 1),
                            uint16_t(((rgb >> 16) & 0xFF) + 1)};
  EXPECT_EQ(measurement->textStyle[kStyleRed], want[0]);
  EXPECT_EQ(measurement->textStyle[kStyleGreen], want[1]);
  EXPECT_EQ(measurement->textStyle[kStyleBlue], want[2]);
  const QColor ink = QColor::fromRgb(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
  // Some pixel of the text shows the red (the selection's frame is drawn in other colours).
  auto near = [&](const QColor& c) {
    return std::abs(c.red() - ink.red()) <= 8 && std::abs(c.green() - ink.green()) <= 8 &&
           std::abs(c.blue() - ink.blue()) <= 8;
  };
  auto drawsRed = [&](const Rect16& r) {
    const QImage image = ProgramTest::Shown();
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (image.rect().contains(x, y) && near(image.pixelColor(x, y))) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil([&] { return drawsRed(measurement->bounds); }));
  uint16_t style[kTextStyleWordCount];
  std::memcpy(style, measurement->textStyle, sizeof style);

  Shown saved;
  AnswerFileDialog("styled", &saved);
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Documents() + "/styled.vmr") && !window()->isWindowModified(); }));
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(OpenDocumentFile(Documents() + "/styled.vmr"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureDistance).size() == 1; }));
  GObj* opened = Made(Method::kMeasureDistance).front();
  for (int w = 0; w < kStyleLevel; ++w) EXPECT_EQ(opened->textStyle[w], style[w]) << "word " << w;
  EXPECT_EQ(opened->colour & 0xFFFFFF, rgb);
  EXPECT_TRUE(WaitUntil([&] { return drawsRed(opened->bounds); }));
}

}  // namespace save_as_view_test
}  // namespace vmrtest
