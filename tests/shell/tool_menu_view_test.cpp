// The palette's custom-tools button in the running program: its drop-down makes a tool of the selection,
// lists it under the document's heading, chooses it for clicking its givens, and with Alt held applies it to
// the selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "dialogs/documents/document_options_dialog.h"
#include "foundation/text_encodings.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_build.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometry/points.h"
#include "model/document_options.h"
#include "model/engine_defaults.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "shell/app/app_document.h"
#include "shell/app/shell_host.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/tool_palette.h"
#include "shell/view/page_tabs.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/program_folder_entry.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"

namespace vmrtest {
namespace tool_menu_view_test {

// Works the palette's custom-tools button and the dialogs reached from it, and checks the outcome
// in the document's tool list, the objects built and the live preferences. Most tests first draw a
// segment, select it with its ends or midpoint, and make a tool of the selection through the
// drop-down; the tool is then chosen, applied, copied or listed. UseDropDown holds the button down
// while a callback deals with the menu. Handlers for dialogs and popups have to be registered
// before the click that opens them, because they run while that click is still being handled.
class ToolMenuViewTest : public ProgramTest {
 protected:
  // The tests can leave a custom tool chosen, and the current tool is kept outside the fixture.
  // The script view is emptied and the arrow chosen again, so nothing goes on using a tool of this
  // test's document.
  ~ToolMenuViewTest() override {
    ShowToolInScriptView(nullptr, nullptr);
    SelectTool(ToolType::kArrowTranslate);
  }

  QToolButton* CustomToolsButton() const {
    int group = 0;
    // The button is found through its tool type, so the tests don't depend on its place in the
    // palette. The group is an output the call asks for and isn't used here.
    const int index = FindPaletteButtonOfTool(ToolType::kCustomToolsButton, &group);
    return frame()->toolPalette()->buttonWidget(index);
  }
  // Holds the custom-tools button down until its drop-down has shown and answer has handled it, then lets go.
  void UseDropDown(Qt::KeyboardModifiers modifiers, std::function<void(QMenu*)> answer) {
    QToolButton* button = CustomToolsButton();
    ASSERT_NE(button, nullptr);
    bool answered = false;
    // The handler is set before the press, since the drop-down appears while the button is held. A
    // failed ASSERT inside answer ends only that callback; the calling test goes on and has to
    // check the result itself.
    WhenPopupShows([&](QMenu* menu) {
      answer(menu);
      answered = true;
    });
    QTest::mousePress(button, Qt::LeftButton, modifiers, button->rect().center());
    // An EXPECT, not an ASSERT, so that the release below is sent even when no menu came and the
    // button isn't left pressed.
    EXPECT_TRUE(WaitUntil([&] { return answered; }, 8000)) << "the drop-down showed";
    QTest::mouseRelease(button, Qt::LeftButton, modifiers, button->rect().center());
    Pause(20);
  }
  static QStringList Texts(QMenu* menu) {
    QStringList texts;
    // Separators are kept as "-", so positions in the list match positions in the menu and a test
    // can look up the item that follows a heading.
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text().remove('&'));
    return texts;
  }
};

TEST_F(ToolMenuViewTest, TheDropDownMakesChoosesAndAppliesADocumentTool) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 80});
  ClickSketch({220, 80});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  const QPoint c{100, 300};
  const QPoint d{300, 300};
  const QPoint e{100, 200};
  const QPoint f{300, 200};
  for (QPoint at : {c, d, e, f}) ClickSketch(at);
  // Six free points: the two ends of the segment and the four just clicked.
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() == 6; }));
  ClickPaletteButton(kArrowButton);
  // A click in empty space clears the selection; the three that follow pick both ends and then the
  // segment at x = 160, the middle of 100 and 220. With the ends selected too, the tool's givens
  // are the two points.
  ClickSketch({40, 40});
  ClickSketch({100, 80});
  ClickSketch({220, 80}, Qt::ShiftModifier);
  ClickSketch({160, 80}, Qt::ShiftModifier);
  SketchDocument* document = page()->document;

  // Create New Tool… names the selection's construction "Edge".
  QString caption;
  // Registered before the drop-down is used, because choosing the item opens this dialog straight
  // away. The title is only stored here and is compared once the tool exists.
  WhenModalShows("QDialog", [&caption](QWidget* dialog) {
    caption = dialog->windowTitle();
    auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kToolName));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "Edge");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) {
    QAction* create = ItemOf(menu, "Create New Tool");
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->isEnabled());
    ClickItem(menu, create);
  });
  ASSERT_TRUE(WaitUntil([&] { return DocumentToolList(document) && DocumentToolList(document)->count == 1; }));
  EXPECT_EQ(std::u16string(ToolListItems(DocumentToolList(document))[0].tool->pageName), u"Edge");
  EXPECT_EQ(caption, "New Tool");

  // Listed under the document's heading and chosen, it builds its segment on the two points clicked.
  ClickPaletteButton(kArrowButton);
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) {
    const QStringList texts = Texts(menu);
    const qsizetype heading = texts.indexOf("-- This Document --");
    ASSERT_GE(heading, 0) << texts.join('|').toStdString();
    // The tool must stand directly below the heading, so it is looked up by position and not
    // merely somewhere in the menu.
    EXPECT_EQ(texts.value(heading + 1), "Edge");
    EXPECT_EQ(texts.last(), "Choose Tool Folder…");
    ClickItem(menu, ItemOf(menu, "Edge"));
  });
  // The sketch is clicked only once the custom tool is current; earlier clicks would still go to
  // the arrow.
  ASSERT_TRUE(WaitUntil([&] { return CurrentToolType() == ToolType::kCustomTool; }));
  // Both clicks fall on existing free points, which become the tool's givens; the count of
  // segments goes from 1 to 2.
  ClickSketch(c);
  ClickSketch(d);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 2; }));

  // With Alt held and two other points selected, the item applies the tool at once.
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  // The points e and f have no segment yet. They are selected before the menu opens, because with
  // Alt the tool takes its givens from the selection.
  ClickSketch(e);
  ClickSketch(f, Qt::ShiftModifier);
  UseDropDown(Qt::AltModifier, [&](QMenu* menu) {
    QAction* edge = ItemOf(menu, "Edge");
    ASSERT_NE(edge, nullptr);
    EXPECT_TRUE(edge->isEnabled());
    ClickItem(menu, edge);
  });
  // No click in the sketch comes between the menu item and this check, so the third segment can
  // only come from applying the tool to the selection.
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 3; }));
}

// A tool whose given is a segment: two clicks in empty space build the segment and the tool's midpoint on it,
// drawn where they are, and Edit › Undo takes both (and the two points) away in one step named after the tool.
TEST_F(ToolMenuViewTest, ASegmentGivenIsBuiltFromTwoClicksWithItsMidpoint) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 80});
  ClickSketch({220, 80});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  // The segment is hit at x = 130, away from its ends at 100 and 220 and from x = 160, where the
  // midpoint will lie.
  ClickSketch({130, 80});
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMidpoint).size() == 1; }));
  ClickSketch({40, 40});
  ClickSketch({130, 80});
  // Only the segment and its midpoint are selected, without the ends, so the segment itself
  // becomes the tool's given.
  ClickSketch({160, 80}, Qt::ShiftModifier);
  SketchDocument* document = page()->document;
  WhenModalShows("QDialog", [](QWidget* dialog) {
    auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kToolName));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "Mid");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) { ClickItem(menu, ItemOf(menu, "Create New Tool")); });
  ASSERT_TRUE(WaitUntil([&] { return DocumentToolList(document) && DocumentToolList(document)->count == 1; }));
  // One given, the segment. With the two ends selected as well there would be two points to match
  // instead.
  ASSERT_EQ(ToolListItems(DocumentToolList(document))[0].tool->givenCount, 1);

  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) { ClickItem(menu, ItemOf(menu, "Mid")); });
  ASSERT_TRUE(WaitUntil([&] { return CurrentToolType() == ToolType::kCustomTool; }));
  const QPoint from{100, 300}, to{300, 300};
  // Both spots follow from the clicks to come: the midpoint of x = 100 and x = 300 is 200, and x =
  // 150 lies on the segment away from its ends and its midpoint.
  const QPoint segmentAt{150, 300}, midpointAt{200, 300};
  // Beside the new segment's line, inside the midpoint's dot.
  const QPoint besideMidpoint{200, 302};
  // Both places must be blank first, or the ink found later wouldn't prove that the new objects
  // were drawn.
  EXPECT_FALSE(Inked(Shown(), segmentAt));
  EXPECT_FALSE(Inked(Shown(), besideMidpoint));
  ClickSketch(from);
  ClickSketch(to);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 2 && Made(Method::kMidpoint).size() == 2; }));
  // Index 0 is the midpoint the tool was made from; index 1 is the one the tool has just built.
  GObj* midpoint = Made(Method::kMidpoint)[1];
  EXPECT_EQ(PointGeometryOf(midpoint).position.x, midpointAt.x());
  EXPECT_EQ(PointGeometryOf(midpoint).position.y, midpointAt.y());
  {
    // Parents are looked up in the current sketch, so the page is made current for this block.
    CurrentSketchScope current(page());
    EXPECT_EQ(ParentObjectAt(midpoint, 0), Made(Method::kSegment)[1]);
  }
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), segmentAt) && Inked(Shown(), besideMidpoint); }))
      << "the segment and its midpoint are drawn";

  QMenu* edit = OpenMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QAction* undo = ItemOf(edit, "Undo");
  ASSERT_NE(undo, nullptr);
  // The mnemonic sign and the shortcut after the tab are cut off, leaving the step's name, which
  // ends with the name of the tool.
  EXPECT_EQ(undo->text().remove('&').section('\t', 0, 0).trimmed(), "Undo Mid");
  CloseMenus();
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1 && Made(Method::kMidpoint).size() == 1; }));
  // The tool added four objects, namely two points, a segment and a midpoint, so one Undo has to
  // bring the sketch from eight back to four.
  EXPECT_EQ(Objects().size(), 4u) << "the first segment, its ends and its midpoint";
  EXPECT_TRUE(WaitUntil([&] { return !Inked(Shown(), segmentAt) && !Inked(Shown(), besideMidpoint); }));
}

// A tool whose first given is assumed (the sketch must hold a point labelled Q), applied from the drop-down with
// Alt held to a point of a sketch without Q: the program says which object is missing and builds nothing.
TEST_F(ToolMenuViewTest, AToolWhoseAssumedPointIsMissingSaysSoAndBuildsNothing) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 80});
  ClickSketch({220, 80});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  const QPoint d{100, 300};
  ClickSketch(d);
  // Three free points: the two ends of the segment and d, which is the only one selected later.
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() == 3; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  ClickSketch({100, 80});
  ClickSketch({220, 80}, Qt::ShiftModifier);
  ClickSketch({160, 80}, Qt::ShiftModifier);
  SketchDocument* document = page()->document;
  WhenModalShows("QDialog", [](QWidget* dialog) {
    auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kToolName));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "Edge");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) { ClickItem(menu, ItemOf(menu, "Create New Tool")); });
  ASSERT_TRUE(WaitUntil([&] { return DocumentToolList(document) && DocumentToolList(document)->count == 1; }));
  // The tool's first given matched by its label Q.
  Sketch* tool = ToolListItems(DocumentToolList(document))[0].tool;
  // The order matters. The given is first marked as matched by label, then the sort puts matched
  // givens in front, and only after that is index 0 read again to receive its label.
  SetUsesLabelInTools(tool->toolGivens[0].object, 1);
  SortGivensMatchedFirst(tool);
  {
    // The label is set with the tool's own sketch as the current one, not the page.
    CurrentSketchScope current(tool);
    SetGivenLabel(tool->toolGivens[0].object, u"Q", 0);
  }

  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  // One selected point is enough to apply the tool: of its two givens, the one labelled Q is to be
  // found in the sketch and not in the selection.
  ClickSketch(d);
  QString caption;
  std::string message;
  // Replaces the handler's earlier role of naming the tool: this one stores the title and message
  // for the checks below and then lets the program carry on.
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    caption = dialog->windowTitle();
    auto* box = dynamic_cast<CMfsButton*>(FindControl(dialog, CustomToolControl::kMessage));
    ASSERT_NE(box, nullptr);
    MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
    // WriteMfs is called twice, first without a buffer to learn the length and then to fill the
    // string. The lower bound of 0 keeps a negative result from turning into a huge size.
    message.assign(size_t(std::max(WriteMfs(box->mfsText(), nullptr, &options), 0)), '\0');
    WriteMfs(box->mfsText(), message.data(), &options);
    QWidget* proceed = FindControl(dialog, kIdOk);
    ASSERT_NE(proceed, nullptr);
    EXPECT_EQ(static_cast<QPushButton*>(proceed)->text(), "Continue");
    QTest::mouseClick(proceed, Qt::LeftButton);
  });
  UseDropDown(Qt::AltModifier, [&](QMenu* menu) { ClickItem(menu, ItemOf(menu, "Edge")); });
  // A caption shows that the handler has run, and no active modal widget shows that the dialog has
  // closed again.
  ASSERT_TRUE(WaitUntil([&] { return !caption.isEmpty() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(caption, "Missing Assumed Objects");
  EXPECT_NE(message.find("labeled Q"), std::string::npos) << message;
  // Gives a segment built late the time to appear; without the pause the count below could be read
  // too early.
  Pause(50);
  EXPECT_EQ(Made(Method::kSegment).size(), 1u) << "nothing is built";
}

// Document Options: the second page selected and removed, then OK; the removal is confirmed.
TEST_F(ToolMenuViewTest, DocumentOptionsRemovesADeletedPageOnceConfirmed) {
  SketchDocument* document = page()->document;
  Sketch* second = nullptr;
  // The second page is added straight to the document and not through the program's menus, so the
  // tabs have to be rebuilt by hand below.
  ASSERT_EQ(AddDocumentPage(kDocumentPages, document, window()->appDocument(), 0, &second), kResultOk);
  second->document = document;
  window()->appDocument()->RebuildPageTabs();
  CPageTabCtrl* tabs = window()->splitter()->tabs();
  ASSERT_EQ(tabs->count(), 2);

  WhenModalShows("QDialog", [&](QWidget* dialog) {
    auto* list = qobject_cast<QListWidget*>(FindControl(dialog, DocOptionsControl::kList));
    QWidget* remove = FindControl(dialog, DocOptionsControl::kRemove);
    ASSERT_TRUE(list && remove);
    // The list is awaited with both pages in it before the row at index 1 is clicked.
    ASSERT_TRUE(WaitUntil([&] { return list->isVisible() && list->count() == 2; }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(1)).center());
    // Remove acts on the selected page, so the test waits until the click in the list has reached
    // the document.
    ASSERT_TRUE(WaitUntil([&] { return FrontPageIndex(document) == 1; }));
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return list->count() == 1; }));
    QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
  });
  // Yes to "Your changes will permanently remove one or more pages ...".
  QString asked;
  QTimer answer;
  // The question comes up while the Document Options handler is still inside its click on OK. A
  // timer also fires in nested event loops, so it can find the box there; until a visible message
  // box is the active modal widget, each tick returns without doing anything.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // Stopped before Yes is clicked, so that a further tick can't answer the same box twice.
    answer.stop();
    asked = box->text();
    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) QTest::mouseClick(yes, Qt::LeftButton);
  });
  answer.start(20);
  // Both results are stored first, so the timer is stopped before an ASSERT can leave the test.
  const bool chosen = ChooseOnceEnabled("File", "Document Options");
  const bool removed = WaitUntil([&] { return DocumentPageCount(document) == 1 && !asked.isEmpty(); }, 8000);
  answer.stop();
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(removed);
  EXPECT_TRUE(asked.startsWith("Your changes will permanently remove")) << asked.toStdString();
  // Either outcome will do for a document with one page: at most one tab left, or the tab strip
  // hidden.
  EXPECT_TRUE(WaitUntil([&] { return tabs->count() <= 1 || !tabs->isVisible(); }));
}

// Document Options › Tools › Copy Tool: a tool of another open document, chosen from the popup, is copied into
// this document and listed; OK keeps it.
TEST_F(ToolMenuViewTest, DocumentOptionsCopiesAToolOfAnotherOpenDocument) {
  // Kept now, because window() and page() answer for the new sketch once it is in front.
  CChildFrame* first = window();
  SketchDocument* firstDocument = page()->document;
  ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
  ASSERT_TRUE(WaitUntil([&] { return window() && window() != first && page(); }));
  SketchDocument* second = page()->document;
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 80});
  ClickSketch({220, 80});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  ClickSketch({100, 80});
  ClickSketch({220, 80}, Qt::ShiftModifier);
  ClickSketch({160, 80}, Qt::ShiftModifier);
  WhenModalShows("QDialog", [](QWidget* dialog) {
    auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kToolName));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "Edge");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) { ClickItem(menu, ItemOf(menu, "Create New Tool")); });
  ASSERT_TRUE(WaitUntil([&] { return DocumentToolList(second) && DocumentToolList(second)->count == 1; }));

  // The tool was made in the second document. Bringing the first window back to the front makes
  // Document Options work on the document that has no tools yet.
  frame()->mdiArea()->setActiveSubWindow(first);
  ASSERT_TRUE(WaitUntil([&] { return window() == first; }));
  QStringList offered;
  bool answered = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    auto* list = qobject_cast<QListWidget*>(FindControl(dialog, DocOptionsControl::kList));
    QWidget* tools = FindControl(dialog, DocOptionsControl::kToolsView);
    QWidget* copy = FindControl(dialog, DocOptionsControl::kAdd);
    ASSERT_TRUE(list && tools && copy);
    QTest::mouseClick(tools, Qt::LeftButton, Qt::NoModifier, QPoint(6, tools->height() / 2));
    // The notice about having no tools shows that the Tools view is up and that this document's
    // list starts empty.
    ASSERT_TRUE(WaitUntil([&] { return FindControl(dialog, DocOptionsControl::kNoTools)->isVisible(); }));
    ASSERT_TRUE(WaitUntil([&] { return copy->isEnabled(); }));
    // The popup opens from the click on the copy button, so its handler is set up first, from
    // within the dialog's own handler.
    WhenPopupShows([&](QMenu* menu) {
      // Under "-- From Other Document --", the other document's submenu of its tools.
      offered = Texts(menu);
      const qsizetype heading = offered.indexOf("-- From Other Document --");
      // The submenu carries the other document's name, which the test doesn't know; it is
      // therefore taken as the item just after the heading.
      QMenu* tools = heading >= 0 ? OpenSubmenu(menu, offered.value(heading + 1)) : nullptr;
      QAction* edge = ItemOf(tools, "Edge");
      // The popup is closed before the ASSERT leaves this handler; left open, it would keep the
      // dialog's handler waiting behind it.
      if (!edge) CloseMenus();
      ASSERT_NE(edge, nullptr) << offered.join('|').toStdString();
      ClickItem(tools, edge);
    });
    QTest::mouseClick(copy, Qt::LeftButton, Qt::NoModifier, QPoint(10, copy->height() / 2));
    // The copied tool has to be in the dialog's list before OK is clicked, as OK is what keeps it.
    ASSERT_TRUE(WaitUntil([&] { return list->isVisible() && list->count() == 1; }));
    EXPECT_EQ(list->item(0)->text(), "Edge");
    QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
    answered = true;
  });
  ASSERT_TRUE(ChooseOnceEnabled("File", "Document Options"));
  ASSERT_TRUE(WaitUntil([&] { return answered && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(offered.value(0), "Copy Tool") << offered.join('|').toStdString();
  ASSERT_TRUE(
      WaitUntil([&] { return DocumentToolList(firstDocument) && DocumentToolList(firstDocument)->count == 1; }));
  EXPECT_EQ(std::u16string(ToolListItems(DocumentToolList(firstDocument))[0].tool->pageName), u"Edge");
}

// Choose Tool Folder… from the drop-down: the folder dialog opens on the present tool folder; the subfolder chosen
// becomes the tool folder (the program reports the tools found there), and Escape leaves the folder as it was.
TEST_F(ToolMenuViewTest, ChooseToolFolderTakesTheChosenFolderAndCancelKeepsIt) {
  // The live preferences belong to the whole program. The destructor puts them back on every way
  // out, including an ASSERT that returns early.
  struct KeepPreferences {
    PreferencesRecord kept = LivePreferences();
    ~KeepPreferences() { InstallLivePreferences(kept); }
  } keep;
  const PreferencesRecord& before = keep.kept;
  const QString folder = QString::fromStdString(home_.PathOf("tools"));
  ASSERT_TRUE(QDir().mkpath(folder + "/geometry"));
  ASSERT_TRUE(QDir().mkpath(folder + "/algebra"));
  PreferencesRecord start = before;
  // The array is cleared first so that the copied path ends with a zero byte. The path must
  // therefore be shorter than the array.
  std::memset(start.toolFolder, 0, sizeof start.toolFolder);
  const QByteArray bytes = folder.toUtf8();
  std::memcpy(start.toolFolder, bytes.constData(), size_t(bytes.size()));
  InstallLivePreferences(start);

  // In the dialog: the subfolder clicked, the example-tools box cleared, then Choose or Escape.
  QString title;
  auto answerWith = [&](const QString& subfolder, bool choose) {
    // The subfolder and the choice are captured by value, since the handler runs after answerWith
    // has returned; the title and the folder belong to the test and may be captured by reference.
    WhenModalShows("QFileDialog", [&, subfolder, choose](QWidget* shown) {
      auto* dialog = static_cast<QFileDialog*>(shown);
      title = dialog->windowTitle();
      if (!choose) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
      }
      auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
      auto* model = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
      const QString path = folder + "/" + subfolder;
      // The file system model fills in the background, so a row has a rectangle to click only
      // after its folder has been read.
      ASSERT_TRUE(WaitUntil([&] { return model && !view->visualRect(model->index(path)).isEmpty(); }));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                        view->visualRect(model->index(path)).center());
      auto* check = dialog->findChild<QCheckBox*>();
      ASSERT_NE(check, nullptr);
      // Turned off so that this test deals with the folder alone; the copying of example tools is
      // tested separately below.
      if (check->isChecked()) {
        QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(6, check->height() / 2));
      }
      for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons()) {
        if (button->text().remove('&') == "Choose") QTest::mouseClick(button, Qt::LeftButton);
      }
    });
  };
  auto chooseFolderItem = [&] {
    UseDropDown(Qt::NoModifier, [&](QMenu* menu) {
      QAction* item = ItemOf(menu, "Choose Tool Folder");
      ASSERT_NE(item, nullptr);
      ClickItem(menu, item);
    });
  };

  answerWith("geometry", true);
  bool reported = false;
  // The program reports what it found after the folder is chosen, so this second handler must also
  // be waiting before the menu item is clicked.
  WhenMessageDialogShows([&reported](QWidget* widget) {
    reported = true;
    QTest::keyClick(widget, Qt::Key_Return);
  });
  chooseFolderItem();
  auto toolFolder = [] { return QString::fromUtf8(LivePreferences().toolFolder); };
  // The outcomes are stored and checked at the end, so a failure in the first round doesn't keep
  // the second from running.
  const bool chosen = WaitUntil([&] { return toolFolder() == folder + "/geometry"; });
  const bool told = WaitUntil([&] { return reported && !QApplication::activeModalWidget(); });
  EXPECT_EQ(title, "Choose Tool Folder");

  // Cleared so that a title found later proves the dialog opened a second time.
  title.clear();
  // The empty subfolder is never used, because with choose false the handler presses Escape before
  // it looks at the list.
  answerWith(QString(), false);
  chooseFolderItem();
  const bool closed = WaitUntil([&] { return !title.isEmpty() && !QApplication::activeModalWidget(); });
  EXPECT_TRUE(chosen) << "the chosen subfolder is the tool folder";
  EXPECT_TRUE(told) << "the program says what it found there";
  EXPECT_TRUE(closed);
  // The folder is still the one from the first round, so Escape neither cleared it nor went back
  // to the starting folder.
  EXPECT_EQ(toolFolder(), folder + "/geometry") << "Escape keeps the tool folder";
}

// With the example-tools box left on, choosing a tool folder puts the program's "Example Tools.vmr" there, and
// the drop-down then offers its tools.
TEST_F(ToolMenuViewTest, ChoosingAToolFolderCopiesTheExampleTools) {
  // The support folder as the program has it beside itself.
  ProgramFolderEntry support("Support Files");
  ASSERT_TRUE(support.made());
  // The example file has to be in the program's support folder before the tool folder is chosen,
  // since that is where the program copies it from.
  ASSERT_TRUE(support.CopyIn(VMR_EXAMPLE_TOOLS_PATH, "Example Tools.vmr"));
  struct KeepPreferences {
    PreferencesRecord kept = LivePreferences();
    ~KeepPreferences() { InstallLivePreferences(kept); }
  } keep;
  const QString folder = QString::fromStdString(home_.PathOf("lesson tools"));
  ASSERT_TRUE(QDir().mkpath(folder + "/examples"));
  PreferencesRecord start = keep.kept;
  std::memset(start.toolFolder, 0, sizeof start.toolFolder);
  const QByteArray bytes = folder.toUtf8();
  std::memcpy(start.toolFolder, bytes.constData(), size_t(bytes.size()));
  InstallLivePreferences(start);

  bool boxOn = false;
  WhenModalShows("QFileDialog", [&](QWidget* shown) {
    auto* dialog = static_cast<QFileDialog*>(shown);
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    auto* model = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
    const QString path = folder + "/examples";
    ASSERT_TRUE(WaitUntil([&] { return model && !view->visualRect(model->index(path)).isEmpty(); }));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(model->index(path)).center());
    auto* check = dialog->findChild<QCheckBox*>();
    ASSERT_NE(check, nullptr);
    // Only read, not changed: the copying depends on the box being on from the start.
    boxOn = check->isChecked();
    for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons()) {
      if (button->text().remove('&') == "Choose") QTest::mouseClick(button, Qt::LeftButton);
    }
  });
  QString report;
  WhenMessageDialogShows([&report](QWidget* widget) {
    // The texts of all labels are joined, so the check on the report doesn't depend on which label
    // holds which part.
    for (const QLabel* label : widget->findChildren<QLabel*>()) report += "|" + label->text();
    QTest::keyClick(widget, Qt::Key_Return);
  });
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) {
    QAction* item = ItemOf(menu, "Choose Tool Folder");
    ASSERT_NE(item, nullptr);
    ClickItem(menu, item);
  });
  const QString copy = folder + "/examples/Example Tools.vmr";
  EXPECT_TRUE(boxOn) << "the box starts on";
  // The copy must land in the chosen subfolder "examples", not in the folder on which the dialog
  // opened.
  ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(copy); })) << "the example tools are copied";
  ASSERT_TRUE(WaitUntil([&] { return !report.isEmpty() && !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(report.contains("2")) << report.toStdString();

  QStringList offered;
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) {
    offered = Texts(menu);
    // Tools from a folder may sit one level down in submenus, so the texts of each submenu are
    // added to those of the menu itself.
    for (QAction* action : menu->actions()) {
      if (action->menu()) offered << Texts(action->menu());
    }
    // The menu was only read, so it is closed without choosing a tool.
    menu->close();
  });
  EXPECT_TRUE(offered.contains("Midpoint of Two Points")) << offered.join('|').toStdString();
  EXPECT_TRUE(offered.contains("Perpendicular Bisector")) << offered.join('|').toStdString();
}

// Tool Options… in the drop-down opens Document Options on its Tools view, listing the document's tool.
TEST_F(ToolMenuViewTest, ToolOptionsOpensDocumentOptionsOnTheToolsView) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 80});
  ClickSketch({220, 80});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  ClickSketch({100, 80});
  ClickSketch({220, 80}, Qt::ShiftModifier);
  // With both ends and the segment selected, the selection holds a whole construction, which
  // Create New Tool needs.
  ClickSketch({160, 80}, Qt::ShiftModifier);
  SketchDocument* document = page()->document;
  WhenModalShows("QDialog", [](QWidget* dialog) {
    auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kToolName));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "Edge");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) { ClickItem(menu, ItemOf(menu, "Create New Tool")); });
  ASSERT_TRUE(WaitUntil([&] { return DocumentToolList(document) && DocumentToolList(document)->count == 1; }));

  bool toolsView = false;
  QStringList listed;
  bool closed = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    // The cast gives null if the control is missing or of another kind; toolsView then stays false
    // and the check after the dialog fails.
    auto* tools = qobject_cast<QRadioButton*>(FindControl(dialog, DocOptionsControl::kToolsView));
    auto* list = qobject_cast<QListWidget*>(FindControl(dialog, DocOptionsControl::kList));
    toolsView = tools && tools->isChecked();
    // The names are read before Escape closes the dialog, and a null list is passed over by the
    // loop's condition.
    for (int i = 0; list && i < list->count(); ++i) listed << list->item(i)->text();
    QTest::keyClick(dialog, Qt::Key_Escape);
    closed = true;
  });
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) { ClickItem(menu, ItemOf(menu, "Tool Options")); });
  ASSERT_TRUE(WaitUntil([&] { return closed && !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(toolsView);
  // Comparing the whole list also proves that no page name or second tool is shown beside "Edge".
  EXPECT_EQ(listed, QStringList{"Edge"});
}

}  // namespace tool_menu_view_test
}  // namespace vmrtest
