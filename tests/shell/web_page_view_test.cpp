// Saving the front page as a web page as a user does it: File > Save As with Shift held reads "Save as HTML…"
// and writes the page; the applet archive is copied beside it from the support folder, and without one the
// program says where the page must go (and that objects were left out, when some were); with one it offers to
// preview the page in the browser. Save As with the web-page file type writes the same page. The document keeps
// its name and its changes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/error_dialog.h"
#include "foundation/alerts.h"
#include "foundation/string_groups.h"
#include "interact/custom_tools/tool_type.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/app/app_document.h"
#include "shell/app/doc_manager.h"
#include "shell/frame/child_frame.h"
#include "storage/web_page_export.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/program_folder_entry.h"
#include "tests/shell/url_recorder.h"

namespace vmrtest {
namespace web_page_view_test {

// The text of a result's alert.
QString AlertText(ResultCode code) { return QString::fromStdU16String(GroupString(9, FindAlert(code).textIndex)); }

class WebPageViewTest : public ProgramTest {
 protected:
  QString PathOf(const char* name) const { return QString::fromStdString(home_.PathOf(name)); }
  static QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void AddPoint(QPoint at) {
    ASSERT_TRUE(ChooseTool(ToolType::kPoint));
    ClickSketch(at);
    ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  }
  // The next file dialog: the file type at typeIndex (counted from 1; 0 keeps the one shown) is chosen from
  // its list, then the name typed and Enter pressed. *shownType receives the type the dialog started with.
  void AnswerFileDialog(const QString& name, int typeIndex, QString* shownType) {
    WhenModalShows("QFileDialog", [this, name, typeIndex, shownType](QWidget* widget) {
      auto* dialog = static_cast<QFileDialog*>(widget);
      auto* edit = widget->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      auto* types = widget->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      *shownType = dialog->selectedNameFilter();
      if (!edit || !types) {
        dialog->reject();
        return;
      }
      if (typeIndex > 0) {
        types->setFocus();
        while (types->currentIndex() > typeIndex - 1) QTest::keyClick(types, Qt::Key_Up);
        while (types->currentIndex() < typeIndex - 1) QTest::keyClick(types, Qt::Key_Down);
      }
      TypeFileName(widget, edit, name);
    });
  }
  // The next question: its text is kept and the button is clicked.
  void AnswerQuestion(QString* text, QMessageBox::StandardButton button) {
    WhenModalShows("QMessageBox", [text, button](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      *text = box->text();
      QAbstractButton* chosen = box->button(button);
      if (chosen) {
        QTest::mouseClick(chosen, Qt::LeftButton);
      } else {
        box->reject();
      }
    });
  }
  // The next message: its text is kept and the button with the role is clicked (the first button when none
  // has it).
  void AnswerMessage(QString* text, QDialogButtonBox::ButtonRole role) {
    WhenMessageDialogShows([text, role](QWidget* widget) {
      auto* message = static_cast<ErrorDialog*>(widget);
      auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
      *text = label ? label->text() : QStringLiteral("(no message)");
      const QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
      QAbstractButton* chosen = buttons.isEmpty() ? nullptr : buttons.front();
      for (QAbstractButton* button : buttons) {
        if (message->buttonBox()->buttonRole(button) == role) chosen = button;
      }
      QTest::mouseClick(chosen ? static_cast<QWidget*>(chosen) : widget, Qt::LeftButton);
    });
  }
  // File > Save As with Shift held; the item's text as the menu showed it.
  QString ChooseSaveAsWithShift() {
    QTest::keyPress(viewport(), Qt::Key_Shift);
    QMenu* file = OpenMenu("File");
    QAction* item = file ? ItemOf(file, "Save as HTML") : nullptr;
    const QString text = item ? item->text().remove(u'&') : QString();
    if (item) {
      ClickItem(file, item);
    } else {
      CloseMenus();
    }
    QTest::keyRelease(viewport(), Qt::Key_Shift);
    return text;
  }
};

TEST_F(WebPageViewTest, SaveAsHtmlWritesThePageAndSaysTheAppletMustBeBesideIt) {
  AddPoint({100, 100});
  AddPoint({220, 160});
  CVMRAppDoc* document = window()->appDocument();
  ASSERT_TRUE(document->IsModified());
  QDir().mkpath(PathOf("web"));

  QString type, alert;
  AnswerFileDialog(PathOf("web/page"), 0, &type);
  AnswerMessage(&alert, QDialogButtonBox::AcceptRole);
  EXPECT_EQ(ChooseSaveAsWithShift(), "Save as HTML…");
  ASSERT_TRUE(WaitUntil([&] { return !alert.isEmpty(); }));
  EXPECT_EQ(type, SaveFileFilters()[kSaveFilterWebPage - 1]) << "the dialog starts with the web-page type";
  EXPECT_EQ(alert, AlertText(kResultWebPageAppletMissing));

  const QByteArray page = Contents(PathOf("web/page.htm"));
  EXPECT_TRUE(page.startsWith("<!--This file created by Velmorand 5.01-->\r\n"));
  EXPECT_TRUE(page.contains("<TITLE>page</TITLE>"));
  EXPECT_TRUE(page.contains("\r\n{1} Point(")) << page.toStdString();
  EXPECT_TRUE(page.contains("\r\n{2} Point("));
  EXPECT_FALSE(page.contains("{3}"));
  EXPECT_FALSE(QFile::exists(PathOf("web/wbm5.jar"))) << "the support folder holds no applet";

  EXPECT_EQ(document->title(), "Untitled 1");
  EXPECT_TRUE(document->pathName().isEmpty());
  EXPECT_TRUE(document->IsModified());
  EXPECT_TRUE(window()->isWindowModified());
  EXPECT_EQ(document->saveFormat(), kSaveCurrent);
}

// An arc through three points has no line in the page's script: without the applet the program says both that
// objects were left out and where the page must go; the arc is selected.
TEST_F(WebPageViewTest, ObjectsLeftOutOfThePageAreSaidWithoutTheAppletToo) {
  AddPoint({100, 200});
  AddPoint({200, 120});
  AddPoint({300, 200});
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Arc through 3 Points"));
  GObj* arc = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (GObj* object : Objects())
      if (object->classIndex == ObjClass::kArc) arc = object;
    return arc != nullptr;
  }));
  QDir().mkpath(PathOf("web"));

  QString type, alert;
  AnswerFileDialog(PathOf("web/arc"), 0, &type);
  AnswerMessage(&alert, QDialogButtonBox::AcceptRole);
  EXPECT_EQ(ChooseSaveAsWithShift(), "Save as HTML…");
  ASSERT_TRUE(WaitUntil([&] { return !alert.isEmpty(); }));
  EXPECT_EQ(alert, AlertText(kResultWebPageIncompleteAppletMissing));
  EXPECT_TRUE(alert.startsWith("Some objects in this sketch are not supported")) << alert.toStdString();

  const QByteArray html = Contents(PathOf("web/arc.htm"));
  EXPECT_TRUE(html.contains("\r\n{3} Point(")) << html.toStdString();
  EXPECT_FALSE(html.contains("{4}"));
  EXPECT_EQ(page()->selectionHead, arc) << "the arc left out is selected";
  EXPECT_EQ(arc->nextSelected, nullptr);
}

TEST_F(WebPageViewTest, WithTheAppletInTheSupportFolderYesPreviewsThePageAndTheFileTypeWritesTheSamePage) {
  ProgramFolderEntry support("Support Files");
  ASSERT_TRUE(support.made());
  ASSERT_TRUE(support.Write("wbm5.jar", "dummy applet"));
  UrlRecorder urls({"file"});
  AddPoint({120, 90});
  CVMRAppDoc* document = window()->appDocument();
  QDir().mkpath(PathOf("one"));
  QDir().mkpath(PathOf("two"));

  QString type, alert;
  AnswerFileDialog(PathOf("one/page"), 0, &type);
  AnswerQuestion(&alert, QMessageBox::Yes);
  EXPECT_EQ(ChooseSaveAsWithShift(), "Save as HTML…");
  ASSERT_TRUE(WaitUntil([&] { return !alert.isEmpty() && !urls.urls.isEmpty(); }));
  EXPECT_EQ(alert, AlertText(kResultWebPageMade));
  EXPECT_EQ(urls.urls, QStringList{QUrl::fromLocalFile(PathOf("one/page.htm")).toString()});
  EXPECT_EQ(Contents(PathOf("one/wbm5.jar")), "dummy applet") << "the applet is copied beside the page";

  // Save As with the web-page type chosen from the list writes the same page; No previews nothing.
  QString second;
  AnswerFileDialog(PathOf("two/page"), kSaveFilterWebPage, &type);
  AnswerQuestion(&second, QMessageBox::No);
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return !second.isEmpty(); }));
  EXPECT_EQ(type, SaveFileFilters()[kSaveFilterDocument - 1]);
  EXPECT_EQ(second, AlertText(kResultWebPageMade));
  ASSERT_TRUE(QFile::exists(PathOf("two/page.htm")));
  EXPECT_EQ(Contents(PathOf("two/page.htm")), Contents(PathOf("one/page.htm")));
  EXPECT_EQ(urls.urls.size(), 1);
  EXPECT_FALSE(QFile::exists(PathOf("two/page.vmr")));

  EXPECT_EQ(document->title(), "Untitled 1");
  EXPECT_TRUE(document->pathName().isEmpty());
  EXPECT_TRUE(document->IsModified());
}

}  // namespace web_page_view_test
}  // namespace vmrtest
