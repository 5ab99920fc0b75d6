// Opening and saving a large document in the running program, on a clock that moves on 300 ms at every
// look: the status line says "Opening…" or "Saving…", the progress window with that title shows over the
// disabled main window, and afterwards no window, no wait cursor and an enabled main window are left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/windows/delay_dialog.h"
#include "foundation/delayed_progress.h"
#include "foundation/string_groups.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "storage/document_file.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fixture_iterations.h"

namespace vmrtest {
namespace progress_view_test {

constexpr int kPoints = 2000;

// What the user saw of a long operation: the status line's texts, the progress windows' titles and whether
// the main window was disabled under each.
class ProgressWitness : public QObject {
 public:
  explicit ProgressWitness(CMainFrame* frame) : frame_(frame) {
    connect(frame->statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
      if (!text.isEmpty()) statusTexts.push_back(text);
    });
    qApp->installEventFilter(this);
  }
  ~ProgressWitness() override { qApp->removeEventFilter(this); }

  std::vector<QString> statusTexts;
  std::vector<QString> windowTitles;
  bool mainWindowDisabled = true;
  // Each window with a bar and a Cancel button shown; with cancel set, its Cancel is clicked once it shows.
  bool barAndCancelShown = false;
  bool cancel = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* shown = qobject_cast<QDialog*>(watched); shown && dynamic_cast<DelayDialog*>(shown)) {
        auto* window = dynamic_cast<DelayDialog*>(shown);
        windowTitles.push_back(shown->windowTitle());
        mainWindowDisabled = mainWindowDisabled && !frame_->isEnabled();
        barAndCancelShown = window->bar() && !window->bar()->isHidden() && window->cancelButton() &&
                            !window->cancelButton()->isHidden();
        if (cancel && window->cancelButton()) {
          QPushButton* button = window->cancelButton();
          QMetaObject::invokeMethod(
              button, [button] { QTest::mouseClick(button, Qt::LeftButton); }, Qt::QueuedConnection);
        }
      }
    }
    return false;
  }

 private:
  CMainFrame* frame_;
};

bool Contains(const std::vector<QString>& texts, const QString& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class ProgressViewTest : public ProgramTest {
 protected:
  // The free points of a page with their positions.
  static std::vector<PointD> Positions(Sketch* sketch) {
    std::vector<PointD> positions;
    for (GObj* o = sketch ? sketch->firstObject : nullptr; o; o = o->next)
      if (o->classIndex == ObjClass::kPoint && !o->provisional) positions.push_back(PointGeometryOf(o).position);
    return positions;
  }
  void ExpectNothingLeft() {
    EXPECT_TRUE(shell()->host().progressDialogs().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(frame()->isEnabled());
  }
};

TEST_F(ProgressViewTest, OpeningAndSavingALargeDocumentShowTheirProgressAndLeaveNothingBehind) {
  const std::string path = home_.PathOf("many.vmr");
  WriteOnePageDocument(path, [] {
    for (int i = 0; i < kPoints; ++i) ASSERT_NE(MakeFreePoint(20 + i % 50 * 4, 20 + i / 50 * 4), nullptr);
  });
  const QString opening = QString::fromStdU16String(GroupString(19, kProgressOpening));
  const QString saving = QString::fromStdU16String(GroupString(19, kProgressSaving));

  CChildFrame* opened = nullptr;
  {
    ProgressWitness witness(frame());
    SteppingClock clock(300);
    opened = OpenDocumentFile(QString::fromStdString(path));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(Contains(witness.statusTexts, opening));
    EXPECT_TRUE(Contains(witness.windowTitles, opening));
    EXPECT_TRUE(witness.mainWindowDisabled);
  }
  ExpectNothingLeft();
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready() && Positions(page()).size() == size_t{kPoints}; }));

  // One point more, then File > Save writes the document in place.
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch({350, 260});
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ASSERT_EQ(Positions(page()).size(), size_t{kPoints + 1});
  {
    ProgressWitness witness(frame());
    SteppingClock clock(300);
    ASSERT_TRUE(ChooseMenuItem({"File", "Save"}));
    EXPECT_TRUE(WaitUntil([&] { return !opened->appDocument()->IsModified(); }));
    EXPECT_TRUE(Contains(witness.statusTexts, saving));
    EXPECT_TRUE(Contains(witness.windowTitles, saving));
    EXPECT_TRUE(witness.mainWindowDisabled);
  }
  ExpectNothingLeft();

  SketchDocument* reread = nullptr;
  int copy = 0;
  char16_t* notice = nullptr;
  ASSERT_LT(ReadDocumentFile(std::u16string(path.begin(), path.end()), &reread, &copy, nullptr, 0, &notice),
            kResultFirstFailure);
  std::free(notice);
  ASSERT_NE(reread, nullptr);
  ASSERT_EQ(DocumentPageCount(reread), 1);
  const std::vector<PointD> shown = Positions(page());
  const std::vector<PointD> read = Positions(DocumentPage(reread, 0));
  ASSERT_EQ(read.size(), shown.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].x, shown[i].x) << i;
    EXPECT_EQ(read[i].y, shown[i].y) << i;
  }
  DestroySketchDocument(reread);
}

// File > Save As a picture of a large page: the progress window shows how far the picture is, with its bar and
// Cancel, as a long read does; Cancel stops it and no file is left.
TEST_F(ProgressViewTest, APictureOfALargePageShowsItsProgressAndCancelStopsIt) {
  const std::string path = home_.PathOf("many.vmr");
  WriteOnePageDocument(path, [] {
    for (int i = 0; i < kPoints; ++i) ASSERT_NE(MakeFreePoint(20 + i % 50 * 4, 20 + i / 50 * 4), nullptr);
  });
  ASSERT_NE(OpenDocumentFile(QString::fromStdString(path)), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready() && Positions(page()).size() == size_t{kPoints}; }));
  const QString saving = QString::fromStdU16String(GroupString(19, kProgressSaving));

  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "to the end");
    const QString picture = QString::fromStdString(home_.PathOf(cancel ? "cancelled.svg" : "page.svg"));
    WhenModalShows("QFileDialog", [picture](QWidget* dialog) {
      if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) TypeFileName(dialog, box, picture);
    });
    {
      ProgressWitness witness(frame());
      witness.cancel = cancel;
      SteppingClock clock(300);
      ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
      ASSERT_TRUE(
          WaitUntil([&] { return !witness.windowTitles.empty() && shell()->host().progressDialogs().empty(); }));
      EXPECT_TRUE(Contains(witness.windowTitles, saving));
      EXPECT_TRUE(witness.barAndCancelShown);
      EXPECT_TRUE(witness.mainWindowDisabled);
    }
    ExpectNothingLeft();
    if (cancel) {
      EXPECT_FALSE(QFileInfo::exists(picture));
    } else {
      EXPECT_TRUE(WaitUntil([&] { return QFileInfo(picture).size() > 0; }));
    }
  }
  EXPECT_EQ(QDir(QString::fromStdString(home_.Path())).entryList({"*.svg*", ".*svg*"}, QDir::Files | QDir::Hidden),
            QStringList{"page.svg"})
      << "no file is left of the cancelled picture";
}

}  // namespace progress_view_test
}  // namespace vmrtest
