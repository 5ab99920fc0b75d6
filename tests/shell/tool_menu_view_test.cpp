// The palette's custom-tools button in the running program: its drop-down makes a tool of the selection,
// lists it under the document's heading, chooses it for clicking its givens, and with Alt held applies it to
// the selection.
#include <gtest/gtest.h>

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "model/document_options.h"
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

namespace vmrtest {
namespace {

class ToolMenuViewTest : public ProgramTest {
 protected:
  ~ToolMenuViewTest() override {
    ShowToolInScriptView(nullptr, nullptr);
    SelectTool(ToolType::kArrowTranslate);
  }

  QToolButton* CustomToolsButton() const {
    int group = 0;
    const int index = FindPaletteButtonOfTool(ToolType::kCustomToolsButton, &group);
    return frame()->toolPalette()->buttonWidget(index);
  }
  // Holds the custom-tools button down until its drop-down has shown and answer has handled it, then lets go.
  void UseDropDown(Qt::KeyboardModifiers modifiers, std::function<void(QMenu*)> answer) {
    QToolButton* button = CustomToolsButton();
    ASSERT_NE(button, nullptr);
    bool answered = false;
    WhenPopupShows([&](QMenu* menu) {
      answer(menu);
      answered = true;
    });
    QTest::mousePress(button, Qt::LeftButton, modifiers, button->rect().center());
    EXPECT_TRUE(WaitUntil([&] { return answered; }, 8000)) << "the drop-down showed";
    QTest::mouseRelease(button, Qt::LeftButton, modifiers, button->rect().center());
    Pause(20);
  }
  static QStringList Texts(QMenu* menu) {
    QStringList texts;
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
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() == 6; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  ClickSketch({100, 80});
  ClickSketch({220, 80}, Qt::ShiftModifier);
  ClickSketch({160, 80}, Qt::ShiftModifier);
  SketchDocument* document = page()->document;

  // Create New Tool… names the selection's construction "Edge".
  WhenModalShows("QInputDialog", [](QWidget* dialog) {
    auto* box = static_cast<QInputDialog*>(dialog);
    box->setTextValue("Edge");
    box->accept();
  });
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) {
    QAction* create = ItemOf(menu, "Create New Tool");
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->isEnabled());
    ClickItem(menu, create);
  });
  ASSERT_TRUE(WaitUntil([&] { return DocumentToolList(document) && DocumentToolList(document)->count == 1; }));
  EXPECT_EQ(std::u16string(ToolListItems(DocumentToolList(document))[0].tool->pageName), u"Edge");

  // Listed under the document's heading and chosen, it builds its segment on the two points clicked.
  ClickPaletteButton(kArrowButton);
  UseDropDown(Qt::NoModifier, [&](QMenu* menu) {
    const QStringList texts = Texts(menu);
    const qsizetype heading = texts.indexOf("-- This Document --");
    ASSERT_GE(heading, 0) << texts.join('|').toStdString();
    EXPECT_EQ(texts.value(heading + 1), "Edge");
    EXPECT_EQ(texts.last(), "Choose Tool Folder…");
    ClickItem(menu, ItemOf(menu, "Edge"));
  });
  ASSERT_TRUE(WaitUntil([&] { return CurrentToolType() == ToolType::kCustomTool; }));
  ClickSketch(c);
  ClickSketch(d);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 2; }));

  // With Alt held and two other points selected, the item applies the tool at once.
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  ClickSketch(e);
  ClickSketch(f, Qt::ShiftModifier);
  UseDropDown(Qt::AltModifier, [&](QMenu* menu) {
    QAction* edge = ItemOf(menu, "Edge");
    ASSERT_NE(edge, nullptr);
    EXPECT_TRUE(edge->isEnabled());
    ClickItem(menu, edge);
  });
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 3; }));
}

// The document options' dialog as a user would use it: the second page deleted, then OK.
bool DeleteSecondPage(void*, void*, void*, uint32_t) {
  DeletePage(1);
  return true;
}

TEST_F(ToolMenuViewTest, DocumentOptionsRemovesADeletedPageOnceConfirmed) {
  auto* host = dynamic_cast<ShellHost*>(&Host());
  ASSERT_NE(host, nullptr);
  const ShellHost::DialogMaker previous = host->dialogMaker(kDocumentOptionsDialog);
  host->SetDialogMaker(kDocumentOptionsDialog, DeleteSecondPage);
  SketchDocument* document = page()->document;
  Sketch* second = nullptr;
  ASSERT_EQ(AddDocumentPage(kDocumentPages, document, window()->appDocument(), 0, &second), kResultOk);
  second->document = document;
  window()->appDocument()->RebuildPageTabs();
  CPageTabCtrl* tabs = window()->splitter()->tabs();
  ASSERT_EQ(tabs->count(), 2);

  // Yes to "Your changes will permanently remove one or more pages ...".
  QString asked;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    answer.stop();
    asked = box->text();
    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) QTest::mouseClick(yes, Qt::LeftButton);
  });
  answer.start(20);
  const bool chosen = ChooseOnceEnabled("File", "Document Options");
  const bool removed = WaitUntil([&] { return DocumentPageCount(document) == 1 && !asked.isEmpty(); }, 8000);
  answer.stop();
  host->SetDialogMaker(kDocumentOptionsDialog, previous);
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(removed);
  EXPECT_TRUE(asked.startsWith("Your changes will permanently remove")) << asked.toStdString();
  EXPECT_TRUE(WaitUntil([&] { return tabs->count() <= 1 || !tabs->isVisible(); }));
}

}  // namespace
}  // namespace vmrtest
