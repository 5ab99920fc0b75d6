// The script view in the running program: a tool of two givens chosen from the palette's custom-tool menu
// shows its rows in the bar; a given dragged above the other swaps them, and back when dropped below the list;
// the row menu sets a step's line style and prints the script to a PDF file; a double click opens a step's
// Properties; Next Step applies one step; the menu's script-view item hides the bar, which ends the stepping.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/menu_button.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "dialogs/documents/script_step_list.h"
#include "dialogs/documents/script_view.h"
#include "dialogs/sheets/prop_dlg.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/drop_targets.h"
#include "interact/tools/tool_dispatch.h"
#include "model/gobj.h"
#include "model/property_page_table.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/tool_palette.h"
#include "tests/shell/program_fixture.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

namespace vmrtest {
namespace script_view_view_test {

constexpr QPoint kC{100, 300};
constexpr QPoint kD{300, 300};

class ScriptViewViewTest : public ProgramTest {
 protected:
  ~ScriptViewViewTest() override {
    ShowToolInScriptView(nullptr, nullptr);
    SelectTool(ToolType::kArrowTranslate);
  }

  CScriptView* Bar() const { return frame()->scriptView(); }
  CScriptStepListBox* List() const { return Bar()->list(); }

  QToolButton* CustomToolsButton() const {
    int group = 0;
    const int index = FindPaletteButtonOfTool(ToolType::kCustomToolsButton, &group);
    return frame()->toolPalette()->buttonWidget(index);
  }
  // Holds the custom-tools button down until its drop-down has shown and answer has handled it, then lets go.
  void UseDropDown(std::function<void(QMenu*)> answer) {
    QToolButton* button = CustomToolsButton();
    ASSERT_NE(button, nullptr);
    bool answered = false;
    WhenPopupShows([&](QMenu* menu) {
      answer(menu);
      answered = true;
    });
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    EXPECT_TRUE(WaitUntil([&] { return answered; }, 8000)) << "the drop-down showed";
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    Pause(20);
  }
  void ChooseFromDropDown(const QString& item) {
    UseDropDown([&](QMenu* menu) {
      QAction* action = ItemOf(menu, item);
      ASSERT_NE(action, nullptr) << item.toStdString();
      ClickItem(menu, action);
    });
  }
  // The rows' texts as the script model words them.
  static QStringList RowTexts() {
    QStringList texts;
    for (int32_t row = 1; row <= ScriptRowCount(); ++row) {
      ScriptRow info{};
      MfsNode* text = nullptr;
      GetScriptRowInfo(row, &info, &text);
      std::string plain;
      if (text) {
        MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText | kMfsWriteChosenOnly, 0};
        plain.assign(size_t(std::max(WriteMfs(text, nullptr, &options), 0)), '\0');
        WriteMfs(text, plain.data(), &options);
        FreeMfsNode(text);
      }
      texts << QString::fromStdString(plain);
    }
    return texts;
  }
  // A point of the list inside an item, at a fraction of its height.
  QPoint InItem(int item, double fraction = 0.5) const {
    const QRect rect = List()->visualItemRect(List()->item(item));
    return {10, rect.top() + int(rect.height() * fraction)};
  }
  // The row menu of an item, opened with the secondary button and handed to answer.
  void RowMenu(int item, std::function<void(QMenu*)> answer) {
    bool answered = false;
    WhenPopupShows([&](QMenu* menu) {
      answer(menu);
      answered = true;
    });
    QTest::mousePress(List()->viewport(), Qt::RightButton, Qt::NoModifier, InItem(item));
    EXPECT_TRUE(WaitUntil([&] { return answered; }, 8000)) << "the row menu showed";
    QTest::mouseRelease(List()->viewport(), Qt::RightButton, Qt::NoModifier, InItem(item));
    Pause(20);
  }
  void ChooseLineStyle(int item, const QString& style) {
    RowMenu(item, [&](QMenu* menu) {
      QMenu* lines = OpenSubmenu(menu, "Line Style");
      ASSERT_NE(lines, nullptr);
      ClickItem(lines, ItemOf(lines, style));
    });
  }

  // A segment between two points and its midpoint become the tool "Edge" of two givens, made with the
  // drop-down's Create New Tool… (its Show Script View ticked when asked); two more points to apply it to.
  Sketch* MakeTool(bool showScript = false) {
    EXPECT_TRUE(ChooseTool(ToolType::kSegment));
    ClickSketch({100, 80});
    ClickSketch({260, 80});
    EXPECT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
    ClickPaletteButton(kArrowButton);
    ClickSketch({40, 40});
    ClickSketch({180, 80});
    EXPECT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
    EXPECT_TRUE(ChooseMenuItem({"Edit", "Select All"}));
    WhenModalShows("QDialog", [showScript](QWidget* dialog) {
      auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kToolName));
      if (!edit) {
        dialog->close();
        return;
      }
      auto* show = qobject_cast<QCheckBox*>(FindControl(dialog, CustomToolControl::kShowScriptView));
      if (showScript && show && !show->isChecked())
        QTest::mouseClick(show, Qt::LeftButton, Qt::NoModifier, QPoint(8, show->height() / 2));
      edit->selectAll();
      QTest::keyClicks(edit, "Edge");
      QTest::keyClick(edit, Qt::Key_Return);
    });
    ChooseFromDropDown("Create New Tool");
    SketchDocument* document = page()->document;
    EXPECT_TRUE(WaitUntil([&] { return DocumentToolList(document) && DocumentToolList(document)->count == 1; }));
    if (!DocumentToolList(document) || DocumentToolList(document)->count != 1) return nullptr;
    EXPECT_TRUE(ChooseTool(ToolType::kPoint));
    ClickSketch(kC);
    ClickSketch(kD);
    EXPECT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() == 4; }));
    ClickPaletteButton(kArrowButton);
    ClickSketch({40, 40});
    return ToolListItems(DocumentToolList(document))[0].tool;
  }
};

TEST_F(ScriptViewViewTest, AChosenToolShowsItsRowsWhichTheUserRearrangesStepsAndCloses) {
  ASSERT_NE(Bar(), nullptr);
  EXPECT_FALSE(Bar()->isVisible());
  Sketch* tool = MakeTool();
  ASSERT_TRUE(tool && tool->givenCount == 2 && tool->toolObjectCount == 4);

  // Show Script View from the menu, then the tool chosen from it: its rows show.
  ChooseFromDropDown("Show Script View");
  ASSERT_TRUE(WaitUntil([&] { return Bar()->isVisible(); }));
  EXPECT_TRUE(WaitUntil([&] { return List()->count() == 7; })) << "the new tool shows";
  ChooseFromDropDown("Edge");
  ASSERT_TRUE(WaitUntil([&] { return CurrentToolType() == ToolType::kCustomTool; }));
  ASSERT_TRUE(WaitUntil([&] { return List()->count() == 7; })) << List()->count();
  EXPECT_EQ(ScriptRowCount(), 7);
  EXPECT_TRUE(Bar()->helpText()->isHidden());
  EXPECT_EQ(Bar()->windowTitle().toStdString(), "Edge Script");
  EXPECT_EQ(Bar()->commentEdit()->toPlainText().toStdString(), "");
  EXPECT_EQ(Bar()->commentEdit()->placeholderText().toStdString(), "Type your comments here.");
  for (int item = 0; item < 7; ++item) EXPECT_GT(List()->visualItemRect(List()->item(item)).height(), 0);

  // The second given dragged above the first: the two swap.
  GObj* first = tool->toolGivens[0].object;
  GObj* second = tool->toolGivens[1].object;
  QWidget* rows = List()->viewport();
  QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, InItem(2));
  EXPECT_EQ(Bar()->boldRow(), 3) << "the dragged row is drawn bold";
  QTest::mouseMove(rows, InItem(2, 0.2));
  QTest::mouseMove(rows, InItem(1, 0.3));
  EXPECT_EQ(List()->insertMark(), 1);
  QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, InItem(1, 0.3));
  EXPECT_EQ(tool->toolGivens[0].object, second);
  EXPECT_EQ(tool->toolGivens[1].object, first);
  EXPECT_EQ(Bar()->boldRow(), 0);
  // Dropped below the list, the first given goes to the last given place: the two swap back.
  QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, InItem(1));
  QTest::mouseMove(rows, InItem(2));
  QTest::mouseMove(rows, QPoint(10, rows->height() + 30));
  EXPECT_EQ(List()->insertMark(), 3) << "the mark stands after the last given";
  QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, QPoint(10, rows->height() + 30));
  EXPECT_EQ(tool->toolGivens[0].object, first);
  EXPECT_EQ(tool->toolGivens[1].object, second);

  // The row menu of the first step (the segment): Solid, then Dotted, each checked the next time.
  GObj* segmentStep = tool->toolObjects[2];
  ChooseLineStyle(5, "Solid");
  EXPECT_EQ(segmentStep->lineStyle, 2);
  bool solidChecked = false;
  RowMenu(5, [&](QMenu* menu) {
    QMenu* lines = OpenSubmenu(menu, "Line Style");
    ASSERT_NE(lines, nullptr);
    solidChecked = ItemOf(lines, "Solid")->isChecked();
    ClickItem(lines, ItemOf(lines, "Dotted"));
  });
  EXPECT_TRUE(solidChecked);
  EXPECT_EQ(segmentStep->lineStyle, 0);
  // A given's menu has no style, colour or trace items.
  QStringList givenItems;
  RowMenu(1, [&](QMenu* menu) {
    for (QAction* action : menu->actions()) givenItems << action->text().remove('&');
    menu->close();
  });
  EXPECT_TRUE(givenItems.contains("Properties…")) << givenItems.join('|').toStdString();
  for (const char* absent : {"Line Style", "Point", "Color", "Trace"})
    EXPECT_FALSE(givenItems.contains(absent)) << absent;

  // A double click on the step opens its Properties.
  GObj* shown = nullptr;
  auto* watch = new QTimer(frame());
  QObject::connect(watch, &QTimer::timeout, watch, [&shown, watch] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* sheet = dynamic_cast<CPropDlg*>(w);
      if (!sheet || !sheet->isVisible()) continue;
      watch->stop();
      shown = PropertyPageObject(sheet->records());
      if (auto* cancel = qobject_cast<QAbstractButton*>(FindControl(sheet, kIdCancel))) {
        QTest::mouseClick(cancel, Qt::LeftButton);
      } else {
        sheet->close();
      }
      return;
    }
  });
  watch->start(20);
  QTest::mouseDClick(rows, Qt::LeftButton, Qt::NoModifier, InItem(5));
  EXPECT_TRUE(WaitUntil([&] { return shown != nullptr && !QApplication::activeModalWidget(); }, 10000));
  watch->stop();
  watch->deleteLater();
  EXPECT_EQ(shown, segmentStep);

  // The two points selected with the arrow match the givens; Next Step builds the segment alone.
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  ClickSketch(kC);
  ClickSketch(kD, Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return Bar()->nextStepButton()->isVisible(); }));
  QTest::mouseClick(Bar()->nextStepButton(), Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 2; }));
  EXPECT_EQ(ScriptStepState(), ScriptState::kStepping);
  EXPECT_EQ(Made(Method::kMidpoint).size(), 1u) << "one step at a time";

  // Hide Script View from the menu hides the bar and ends the stepping.
  ChooseFromDropDown("Hide Script View");
  EXPECT_TRUE(WaitUntil([&] { return !Bar()->isVisible(); }));
  EXPECT_TRUE(WaitUntil([&] { return ScriptStepState() != ScriptState::kStepping; }));
  EXPECT_EQ(Made(Method::kSegment).size(), 2u) << "the step applied stays";
}

// Create New Tool with Show Script View ticked shows the new tool in it at once. Its comment box prompts "Type your
// comments here." and what the user types is the comment alone; the instruction names the given once.
TEST_F(ScriptViewViewTest, ANewToolShowsInTheViewWithACommentPromptAndAnInstructionThatReadRight) {
  Sketch* tool = MakeTool(true);
  ASSERT_NE(tool, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Bar()->isVisible(); }));
  ASSERT_TRUE(WaitUntil([&] { return List()->count() == 7; })) << "the new tool: " << List()->count();
  EXPECT_EQ(Bar()->windowTitle().toStdString(), "Edge Script");

  QPlainTextEdit* comment = Bar()->commentEdit();
  EXPECT_TRUE(comment->toPlainText().isEmpty());
  EXPECT_EQ(comment->placeholderText().toStdString(), "Type your comments here.");
  QTest::mouseClick(comment->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QTest::keyClicks(comment, "Halves it");
  EXPECT_EQ(comment->toPlainText().toStdString(), "Halves it");
  StoreScriptComment();  // as a save does: the shown tool keeps what was typed
  ASSERT_NE(tool->toolComment, nullptr);
  EXPECT_EQ(std::u16string(tool->toolComment), u"Halves it");

  // Chosen: the instruction asks for the first given by its genus and label, each said once.
  ChooseFromDropDown("Edge");
  ASSERT_TRUE(WaitUntil([&] { return Bar()->statusText()->isVisible(); }));
  const QString instruction = Bar()->statusText()->text();
  EXPECT_TRUE(instruction.contains(QRegularExpression("match Given Point [A-Z]\\.$"))) << instruction.toStdString();
}

TEST_F(ScriptViewViewTest, AToolChosenBeforeTheViewFirstShowsIsInItWhenItShows) {
  Sketch* tool = MakeTool();
  ASSERT_TRUE(tool && tool->givenCount == 2 && tool->toolObjectCount == 4);
  // The tool chosen first, then Show Script View: the view shows the tool's rows and title.
  ChooseFromDropDown("Edge");
  ASSERT_TRUE(WaitUntil([&] { return CurrentToolType() == ToolType::kCustomTool; }));
  ChooseFromDropDown("Show Script View");
  auto* bar = frame()->findChild<CScriptView*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return bar->isVisible(); }));
  EXPECT_EQ(bar, Bar());
  ASSERT_TRUE(WaitUntil([&] { return bar->list()->count() == 7; })) << bar->list()->count();
  EXPECT_TRUE(bar->helpText()->isHidden());
  EXPECT_EQ(bar->windowTitle().toStdString(), "Edge Script");
  EXPECT_EQ(bar->commentEdit()->placeholderText().toStdString(), "Type your comments here.");
  // It stands inside the main window's right half, near its top.
  const QRect window = frame()->geometry();
  EXPECT_GT(bar->geometry().right(), window.center().x());
  EXPECT_LT(bar->geometry().top(), window.center().y());
}

TEST_F(ScriptViewViewTest, PrintFromTheRowMenuWritesTheScriptToAPdfFile) {
  Sketch* tool = MakeTool();
  ASSERT_NE(tool, nullptr);
  ChooseFromDropDown("Show Script View");
  ChooseFromDropDown("Edge");
  ASSERT_TRUE(WaitUntil([&] { return Bar()->isVisible() && List()->count() == 7; }));
  const QString pdf = QString::fromStdString(home_.PathOf("Script.pdf"));

  QString shown;
  WhenModalShows("QDialog", [&](QWidget* widget) {
    auto* dialog = static_cast<QDialog*>(widget);
    shown = QString::fromLatin1(dialog->metaObject()->className());
    if (!dialog->inherits("QPrintDialog")) {
      dialog->reject();
      return;
    }
    for (QComboBox* printers : dialog->findChildren<QComboBox*>()) {
      const int pdfEntry = printers->findText("PDF", Qt::MatchContains);
      if (pdfEntry >= 0) printers->setCurrentIndex(pdfEntry);
    }
    if (auto* name = dialog->findChild<QLineEdit*>("filename")) name->setText(pdf);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QPushButton* print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    if (print) {
      QTest::mouseClick(print, Qt::LeftButton);
    } else {
      dialog->reject();
    }
  });
  RowMenu(5, [&](QMenu* menu) { ClickItem(menu, ItemOf(menu, "Print")); });
  ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty() && !QApplication::activeModalWidget(); }, 15000));
  EXPECT_EQ(shown.toStdString(), "QPrintDialog");
  ASSERT_TRUE(WaitUntil([&] { return QFile(pdf).size() > 0; }));
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
}

// A tool of the first document seen in the script view while a second document is in front: a step's row
// menu and the Parents menu of a step's Properties name the steps as their rows do, and leave their names
// alone, so that no two steps read alike.
TEST_F(ScriptViewViewTest, MenusOfAToolFromAnotherDocumentNameItsStepsAsTheirRowsDo) {
  // A segment AB, a point C and the perpendiculars to AB through A, B and C: the tool "Perp".
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 80});
  ClickSketch({300, 80});
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch({200, 250});
  ClickPaletteButton(kArrowButton);
  ClickSketch({600, 40});
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Select All"}));
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Perpendicular Lines"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 7; })) << Objects().size();
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Select All"}));
  WhenModalShows("QDialog", [](QWidget* dialog) {
    auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kToolName));
    if (!edit) {
      dialog->close();
      return;
    }
    edit->selectAll();
    QTest::keyClicks(edit, "Perp");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  ChooseFromDropDown("Create New Tool");
  SketchDocument* first = page()->document;
  ASSERT_TRUE(WaitUntil([&] { return DocumentToolList(first) && DocumentToolList(first)->count == 1; }));

  // A second document in front, the script view shown and the first document's tool chosen from it.
  ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
  ASSERT_TRUE(WaitUntil([&] { return page() && page()->document != first; }));
  ChooseFromDropDown("Show Script View");
  ASSERT_TRUE(WaitUntil([&] { return Bar()->isVisible(); }));
  UseDropDown([&](QMenu* menu) {
    QMenu* other = OpenSubmenu(menu, "Untitled 1");
    ASSERT_NE(other, nullptr);
    ClickItem(other, ItemOf(other, "Perp"));
  });
  ASSERT_TRUE(WaitUntil([&] { return List()->count() == 10; })) << List()->count();
  const QStringList before = RowTexts();
  ASSERT_EQ(before.value(6).toStdString(), "1. Let AB connect Point A and Point B.");
  ASSERT_TRUE(before.value(7).startsWith("2. Let j = ")) << before.value(7).toStdString();

  // The segment's row menu: its title names the segment AB, and afterwards every row reads as before.
  QString title;
  RowMenu(6, [&](QMenu* menu) {
    title = menu->actions().value(0) ? menu->actions()[0]->text() : QString();
    menu->close();
  });
  EXPECT_EQ(title.toStdString(), "Segment AB");
  EXPECT_EQ(RowTexts().join(u'|').toStdString(), before.join(u'|').toStdString());

  // The line j's Properties from a double click on its row: its Parents menu names the segment AB as well,
  // and after OK every row reads as before.
  QStringList parents;
  bool highlighted = false;
  bool pressed = false;
  auto* watch = new QTimer(frame());
  QObject::connect(watch, &QTimer::timeout, watch, [&, watch] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* sheet = dynamic_cast<CPropDlg*>(w);
      if (!sheet || !sheet->isVisible()) continue;
      watch->stop();
      if (auto* objectPage = dynamic_cast<PropObjectPage*>(sheet->tabs()->widget(0))) {
        WhenPopupShows([&](QMenu* menu) {
          for (QAction* action : menu->actions()) parents << action->text();
          // The pointer over a relative of a tool's step highlights nothing in the sketch in front.
          const QList<QAction*> items = menu->actions();
          if (items.size() > 2) {
            const QPoint at = menu->actionGeometry(items[2]).center();
            QTest::mouseMove(menu, at + QPoint(1, 0));
            QTest::mouseMove(menu, at);
            highlighted = HotObject() != nullptr;
          }
          menu->close();
        });
        QTest::mouseClick(objectPage->parentsButton(), Qt::LeftButton);
      }
      QTest::mouseClick(FindControl(sheet, kIdOk), Qt::LeftButton);
      pressed = true;
      return;
    }
  });
  watch->start(20);
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, InItem(7));
  EXPECT_TRUE(WaitUntil([&] { return pressed && !QApplication::activeModalWidget(); }, 10000));
  watch->stop();
  watch->deleteLater();
  EXPECT_EQ(parents.join(u'|').toStdString(), "Parents||A|AB");
  EXPECT_FALSE(highlighted) << "a tool's object was highlighted as an object of the sketch";
  EXPECT_EQ(RowTexts().join(u'|').toStdString(), before.join(u'|').toStdString());
}

}  // namespace script_view_view_test
}  // namespace vmrtest
