// Pages and links: a segment made into the document's tool "Edge" through the palette's custom-tools
// drop-down, two blank pages added in File › Document Options…, a Link button that goes to Page 2 clicked
// with the arrow tool, the page tabs clicked to switch pages; saved and opened again, the document still has
// its three pages, its link still jumps and its tool is still listed and builds its segment on page 2.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/menu_button.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "dialogs/documents/document_options_dialog.h"
#include "dialogs/sheets/button_prop_pages.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "motion/action_buttons.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/tool_palette.h"
#include "shell/view/page_tabs.h"
#include "shell/view/sketch_view.h"
#include "tests/journeys/journey_fixture.h"

namespace vmrtest {
namespace pages_journey_test {

constexpr QPoint kA{140, 120}, kB{340, 200}, kBlank{560, 440};

class PagesJourney : public JourneyTest {
 protected:
  ~PagesJourney() override { SelectTool(ToolType::kArrowTranslate); }

  SketchDocument* document() const { return page()->document; }
  int PageCount() const { return DocumentPageCount(document()); }
  Sketch* PageAt(int index) const { return DocumentPage(document(), index); }
  CPageTabCtrl* Tabs() const { return window()->splitter()->tabs(); }

  // The names the custom-tools drop-down lists under the document's heading.
  QStringList DocumentToolsListed() {
    QStringList listed;
    UseDropDown([&listed](QMenu* menu) {
      bool under = false;
      for (QAction* action : menu->actions()) {
        const QString text = action->text().remove(u'&');
        if (action->isSeparator() || text.startsWith(QStringLiteral("--"))) {
          under = text == QStringLiteral("-- This Document --");
          continue;
        }
        if (under) listed << text;
      }
      menu->close();
    });
    return listed;
  }
  // Holds the custom-tools button down until its drop-down has shown and answer has handled it, then lets go.
  void UseDropDown(std::function<void(QMenu*)> answer) {
    int group = 0;
    QToolButton* button =
        frame()->toolPalette()->buttonWidget(FindPaletteButtonOfTool(ToolType::kCustomToolsButton, &group));
    ASSERT_NE(button, nullptr);
    bool answered = false;
    WhenPopupShows([&](QMenu* menu) {
      answer(menu);
      answered = true;
    });
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    EXPECT_TRUE(WaitUntil([&] { return answered; }, 8000)) << "the drop-down showed";
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    ASSERT_TRUE(WaitUntil([] { return !QApplication::activePopupWidget(); }));
  }

  // Clicks the tab of a page; whether that page is then the one in front.
  bool ClickPageTab(int index) {
    CPageTabCtrl* tabs = Tabs();
    if (!WaitUntil([&] { return tabs->isVisible() && tabs->count() > index && tabs->tabRect(index).width() > 0; }))
      return false;
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
    Sketch* wanted = PageAt(index);
    return WaitUntil([&] { return page() == wanted && document()->frontPage == wanted; });
  }
  // Clicks the link button with the arrow tool; whether the page it goes to comes to the front.
  bool ClickLinkAndLand(int targetIndex) {
    const std::vector<GObj*> buttons = Buttons();
    if (buttons.size() != 1) return false;
    GObj* link = buttons[0];
    if (!WaitUntil([&] { return Inked(Shown(), FaceOf(link)); })) return false;
    ClickSketch(FaceOf(link));
    Sketch* wanted = PageAt(targetIndex);
    return WaitUntil([&] { return page() == wanted && document()->frontPage == wanted; });
  }
};

TEST_F(PagesJourney, ThreePagesALinkAndTheDocumentsToolTravelWithTheSavedDocument) {
  // A segment and its ends, made into the tool "Edge" kept in the document.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kA);
  ClickSketch(kB);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch(kBlank);
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("Edit"), QStringLiteral("Select All")));
  QString toolDialog;
  WhenModalShows("QDialog", [&toolDialog](QWidget* dialog) {
    toolDialog = dialog->windowTitle();
    auto* name = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kToolName));
    if (!name) {
      dialog->close();
      return;
    }
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Edge"));
    QTest::keyClick(name, Qt::Key_Return);
  });
  UseDropDown([this](QMenu* menu) {
    QAction* create = ItemOf(menu, QStringLiteral("Create New Tool"));
    ASSERT_NE(create, nullptr);
    ClickItem(menu, create);
  });
  ASSERT_TRUE(WaitUntil([&] {
    return DocumentToolList(document()) && DocumentToolList(document())->count == 1 &&
           !QApplication::activeModalWidget();
  }));
  EXPECT_EQ(toolDialog, QStringLiteral("New Tool"));
  EXPECT_EQ(std::u16string(ToolListItems(DocumentToolList(document()))[0].tool->pageName), u"Edge");
  ClickSketch(kBlank);

  // Document Options: two blank pages added.
  bool added = false;
  WhenModalShows("QDialog", [this, &added](QWidget* dialog) {
    auto* list = qobject_cast<QListWidget*>(FindControl(dialog, DocOptionsControl::kList));
    QWidget* add = FindControl(dialog, DocOptionsControl::kAdd);
    if (!list || !add || !WaitUntil([&] { return add->isVisible(); })) {
      dialog->close();
      return;
    }
    for (int pages = 2; pages <= 3; ++pages) {
      bool chosen = false;
      WhenPopupShows([this, &chosen](QMenu* menu) {
        if (QAction* blank = ItemOf(menu, QStringLiteral("Blank Page"))) {
          ClickItem(menu, blank);
          chosen = true;
        } else {
          menu->close();
        }
      });
      QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, QPoint(10, add->height() / 2));
      if (!WaitUntil([&] { return chosen && list->count() == pages; })) break;
    }
    added = list->count() == 3;
    QTest::mouseClick(FindControl(dialog, added ? kIdOk : kIdCancel), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseOnceEnabled(QStringLiteral("File"), QStringLiteral("Document Options")));
  ASSERT_TRUE(WaitUntil([&] { return added && !QApplication::activeModalWidget(); }, 10000));
  ASSERT_EQ(PageCount(), 3);
  ASSERT_TRUE(WaitUntil([&] { return Tabs()->isVisible() && Tabs()->count() == 3; }));
  if (page() != PageAt(0)) {
    ASSERT_TRUE(ClickPageTab(0));
  }

  // A Link button to Page 2, chosen on its Link page.
  bool linked = false;
  WhenSheetShows([this, &linked](CPropDlg* sheet) {
    auto* linkPage = dynamic_cast<PropLinkButtonPage*>(sheet->tabs()->currentWidget());
    if (!linkPage) {
      QTest::mouseClick(FindControl(sheet, kIdCancel), Qt::LeftButton);
      return;
    }
    WhenPopupShows([](QMenu* menu) {
      QAction* second = ItemOf(menu, QStringLiteral("Page 2"));
      if (!second) {
        menu->close();
        return;
      }
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(second).center());
    });
    QTest::mouseClick(linkPage->pageButton(), Qt::LeftButton);
    linked = WaitUntil([&] { return linkPage->pageButton()->text() == QStringLiteral("Page 2"); });
    auto* ok = qobject_cast<QAbstractButton*>(FindControl(sheet, kIdOk));
    QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
  });
  ASSERT_TRUE(ChooseButtonItem(QStringLiteral("Link")));
  ASSERT_TRUE(WaitUntil([&] { return Buttons().size() == 1 && !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(linked) << "Page 2 was chosen on the Link page";
  GObj* link = Buttons()[0];
  EXPECT_EQ(ButtonHeadOf(link)->kind, ButtonKind::kLinkToPage);
  EXPECT_EQ(ButtonDataOf(link)->targetPage, PageAt(1)->pageId);
  ClickSketch(kBlank);

  // The link jumps to page 2; the tabs go to page 3 and back to page 1.
  ASSERT_TRUE(ClickLinkAndLand(1)) << "the link shows page 2";
  EXPECT_EQ(Tabs()->currentIndex(), 1) << "the tab follows the page";
  ASSERT_TRUE(ClickPageTab(2));
  ASSERT_TRUE(ClickPageTab(0));
  EXPECT_EQ(DocumentToolsListed(), QStringList{QStringLiteral("Edge")});

  // Saved and opened again: three pages, the link still jumps, the tool still listed.
  ASSERT_TRUE(SaveCloseAndReopen(QStringLiteral("Pages.vmr")));
  ASSERT_EQ(PageCount(), 3);
  ASSERT_EQ(page(), PageAt(0));
  ASSERT_TRUE(WaitUntil([&] { return Tabs()->isVisible() && Tabs()->count() == 3; }));
  EXPECT_EQ(Made(Method::kSegment).size(), 1u);
  ASSERT_TRUE(DocumentToolList(document()) && DocumentToolList(document())->count == 1);
  EXPECT_EQ(std::u16string(ToolListItems(DocumentToolList(document()))[0].tool->pageName), u"Edge");
  EXPECT_EQ(DocumentToolsListed(), QStringList{QStringLiteral("Edge")});
  ASSERT_EQ(Buttons().size(), 1u);
  EXPECT_EQ(ButtonDataOf(Buttons()[0])->targetPage, PageAt(1)->pageId);
  ASSERT_TRUE(ClickLinkAndLand(1)) << "the reopened link shows page 2";
  // On page 2 the reopened document's tool, chosen from the drop-down, builds its segment on two clicks.
  UseDropDown([this](QMenu* menu) {
    QAction* edge = ItemOf(menu, QStringLiteral("Edge"));
    ASSERT_NE(edge, nullptr);
    ClickItem(menu, edge);
  });
  ASSERT_TRUE(WaitUntil([&] { return CurrentToolType() == ToolType::kCustomTool; }));
  ClickSketch(kA);
  ClickSketch(kB);
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1 && Objects().size() == 3; }))
      << Objects().size() << " objects on page 2";
  ClickPaletteButton(kArrowButton);
  ASSERT_TRUE(ClickPageTab(0));

  MoveTo(kBlank);
  ExpectLooksLike("pages-three-tabs-and-a-link");
}

}  // namespace pages_journey_test
}  // namespace vmrtest
