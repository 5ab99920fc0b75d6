// Texts that read as what the program does, in the running program: the Rotate and Dilate dialogs name a
// marked angle and ratio in the order they were marked and apply them that way, the status line names a
// selected object by the label it shows, the Edit menu names a drag, and a context menu offers Text Style…
// only where it acts; the Help menu's About prompts in the status line.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <string>

#include "dialogs/commands/transform_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/windows/semi_modal.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"

namespace vmrtest {
namespace dialog_texts_view_test {

// View pixels: the centre O, the angle B A C (B right of A, C above it: a quarter turn counter-clockwise from
// B towards C), the point P to rotate, and two segments j (100 long) and k (50 long) to dilate by.
constexpr QPoint kO{300, 300}, kA{120, 450}, kB{220, 450}, kC{120, 350}, kP{400, 300};
constexpr QPoint kJ1{500, 500}, kJ2{600, 500}, kK1{500, 560}, kK2{550, 560};
constexpr QPoint kBlank{20, 20};

class DialogTextsTest : public ProgramTest {
 protected:
  ~DialogTextsTest() override { TransformDialogPlace() = place_; }

  QPoint PixelOf(const GObj* point) const {
    const PointD at = PointGeometryOf(point).position;
    return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)});
  }
  static bool Near(QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2; }
  // The arrow tool, nothing selected, then the objects at the points selected in their order.
  void SelectOnly(std::initializer_list<QPoint> at) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kBlank);
    bool first = true;
    for (QPoint p : at) {
      ClickSketch(p, first ? Qt::NoModifier : Qt::ShiftModifier);
      first = false;
    }
  }
  void Name(const GObj* object, const char16_t* label) {
    CurrentSketchScope scope(page());
    BuildObjectLabel(const_cast<GObj*>(object), kLabelGiven, label, 0, 0);
  }
  // The plain text a dialog's formatted-text control shows.
  static std::string ShownText(QWidget* dialog, int id) {
    auto* button = dynamic_cast<CMfsButton*>(FindControl(dialog, id));
    if (!button || !button->mfsText()) return "(none)";
    MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
    std::string text(size_t(WriteMfs(button->mfsText(), nullptr, &options)), '\0');
    WriteMfs(button->mfsText(), text.data(), &options);
    return text;
  }
  // Runs steps on the semi-modal dialog of the class once it is open and watches the sketch.
  template <typename Dialog>
  void WhenOpen(std::function<void(Dialog*)> steps) {
    WhenWindowHolds(
        frame(), [](QWidget* window) { return dynamic_cast<Dialog*>(window) != nullptr; },
        [this, steps](QWidget* window) {
          auto* dialog = static_cast<Dialog*>(window);
          dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
          steps(dialog);
        });
  }
  static void Click(QWidget* dialog, int id) {
    QWidget* control = FindControl(dialog, id);
    ASSERT_NE(control, nullptr) << id;
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
  }
  bool BackInTheWindow() const {
    return WaitUntil([&] { return QApplication::activeWindow() == frame() && view()->hasFocus(); });
  }
  GObj* Only(ConstraintIndex method) const {
    const std::vector<GObj*> made = Made(method);
    return made.size() == 1 ? made.front() : nullptr;
  }
  // The Edit menu's first item as it reads when the menu opens.
  QString UndoItemText() {
    QMenu* edit = OpenMenu("Edit");
    if (!edit) return {};
    QString text;
    WaitUntil([&] {
      const QList<QAction*> items = edit->actions();
      text = items.isEmpty() ? QString() : items.first()->text().remove('&').section('\t', 0, 0);
      return text.startsWith("Undo ");
    });
    CloseMenus();
    return text;
  }

  RememberedPlace place_ = TransformDialogPlace();
};

// Mark Angle with B, A, C: the Rotate dialog reads ∠BAC and turns P a quarter turn counter-clockwise about O,
// from B towards C. Mark Ratio with j then k: the Dilate dialog reads j/k and doubles P's distance from O.
TEST_F(DialogTextsTest, MarkedAngleAndRatioReadAsTheRotationAndDilationApplyThem) {
  ClickPaletteButton(kPointButton);
  for (QPoint p : {kO, kA, kB, kC, kP}) ClickSketch(p);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() == 5; })) << Made(Method::kFree).size();
  const std::vector<GObj*> points = Made(Method::kFree);
  const char16_t* names[] = {u"O", u"A", u"B", u"C", u"P"};
  for (int i = 0; i < 5; ++i) Name(points[size_t(i)], names[i]);
  ClickPaletteButton(kStraightObjectsButton);
  for (QPoint p : {kJ1, kJ2, kK1, kK2}) ClickSketch(p);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 2; }));
  Name(Made(Method::kSegment)[0], u"j");
  Name(Made(Method::kSegment)[1], u"k");

  SelectOnly({kO});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Center"));
  SelectOnly({kB, kA, kC});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Angle"));
  SelectOnly({kP});
  std::string angle;
  WhenOpen<CRotateDlg>([&](CRotateDlg* dialog) {
    Click(dialog, RotateControl::kMarkedAngle);
    angle = ShownText(dialog, RotateControl::kMarkedAngleText);
    Click(dialog, kIdOk);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Rotate"));
  ASSERT_TRUE(BackInTheWindow());
  EXPECT_EQ(angle, "\u2220BAC");
  GObj* turned = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (turned = Only(Method::kRotateByPointAngle)) != nullptr; }));
  EXPECT_TRUE(Near(PixelOf(turned), kO + QPoint(0, -(kP.x() - kO.x())))) << "from B towards C";

  SelectOnly({(kJ1 + kJ2) / 2, (kK1 + kK2) / 2});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Segment Ratio"));
  SelectOnly({kP});
  std::string ratio;
  WhenOpen<CDilateDlg>([&](CDilateDlg* dialog) {
    Click(dialog, DilateControl::kMarkedRatio);
    ratio = ShownText(dialog, DilateControl::kMarkedRatioText);
    Click(dialog, kIdOk);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Dilate"));
  ASSERT_TRUE(BackInTheWindow());
  EXPECT_EQ(ratio, "(j/k)");
  GObj* dilated = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (dilated = Only(Method::kDilateBySegmentRatio)) != nullptr; }));
  EXPECT_TRUE(Near(PixelOf(dilated), kO + 2 * (kP - kO))) << "by j/k = 2";
}

// A circle labelled c[1] selected with the arrow tool: the status line reads its label as it shows, c₁. A
// drag of a point is named in the Edit menu.
TEST_F(DialogTextsTest, TheStatusLineAndTheEditMenuNameWhatTheUserDid) {
  ClickPaletteButton(kCompassButton);
  ClickSketch({300, 300});
  ClickSketch({400, 300});
  GObj* circle = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (circle = Only(Method::kCircleByCentreAndPoint)) != nullptr; }));
  Name(circle, u"c[1]");
  SelectOnly({{300, 200}});
  MoveTo({600, 150});  // off the circle: the line names the selection
  EXPECT_TRUE(WaitUntil([&] { return StatusText() == QString::fromUtf8("Selected: Circle c\u2081"); }))
      << StatusText().toStdString();

  ClickPaletteButton(kPointButton);
  ClickSketch({150, 500});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() == 3; }));
  SelectOnly({});
  Drag({150, 500}, {200, 520});
  ASSERT_TRUE(WaitUntil([&] { return Near(PixelOf(Made(Method::kFree)[2]), {200, 520}); }));
  EXPECT_EQ(UndoItemText().toStdString(), "Undo Translate Point");
}

// Text Style… in a context menu is enabled only where it can show and change a text format: not for a point,
// a segment or a button; a measurement's context menu offers it enabled.
TEST_F(DialogTextsTest, TextStyleInAContextMenuIsEnabledOnlyWhereItActs) {
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch({200, 300});
  ClickSketch({400, 300});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  SelectOnly({{300, 300}});
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  GObj* length = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    return (length = Only(Method::kMeasureLength)) != nullptr && length->bounds.right > length->bounds.left;
  }));
  const QPoint onLength = view()->SketchRectToClient(length->bounds).center();
  SelectOnly({{300, 300}});
  ASSERT_TRUE(ChooseButtonItem("Hide/Show"));
  ASSERT_TRUE(WaitUntil([&] { return Buttons().size() == 1 && Inked(Shown(), FaceOf(Buttons()[0])); }));
  const QPoint face = FaceOf(Buttons()[0]);

  auto offered = [&](QPoint at) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kBlank);
    int enabled = -1;
    WhenPopupShows([&](QMenu* menu) {
      QAction* item = ItemOf(menu, "Text Style");
      enabled = item ? (item->isEnabled() ? 1 : 0) : -2;
      menu->close();
    });
    RightClickSketch(at);
    WaitUntil([&] { return enabled != -1; });
    return enabled;
  };
  // A context menu leaves out what it cannot do (-2); it never offers Text Style… enabled where it does nothing.
  EXPECT_NE(offered({200, 300}), 1) << "a point";
  EXPECT_NE(offered({300, 300}), 1) << "a segment";
  EXPECT_NE(offered(face), 1) << "a button";
  EXPECT_EQ(offered(onLength), 1) << "a measurement";
}

// With every document closed, the Help menu's About item prompts in the status line as it does beside a
// document.
TEST_F(DialogTextsTest, TheHelpMenusAboutPromptsInTheStatusLineWithoutADocument) {
  const QString prompt = "Display information about this version of Velmorand";
  auto hoverAbout = [&] {
    QMenu* help = OpenMenu("Help");
    if (!help) return QString("(no Help menu)");
    QAction* about = ItemOf(help, "About");
    if (!about) return QString("(no About)");
    QTest::mouseMove(help, help->actionGeometry(about).center());
    WaitUntil([&] { return help->activeAction() == about && StatusText() == prompt; });
    const QString shown = StatusText();
    CloseMenus();
    return shown;
  };
  EXPECT_EQ(hoverAbout().toStdString(), prompt.toStdString()) << "beside a document";
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([&] { return window() == nullptr; }));
  EXPECT_EQ(hoverAbout().toStdString(), prompt.toStdString()) << "without a document";
}

// The hover text of an object goes when the pointer leaves the sketch view: the status line reads as it does
// with the pointer over empty paper.
TEST_F(DialogTextsTest, TheHoverTextGoesWhenThePointerLeavesTheView) {
  ClickPaletteButton(kPointButton);
  ClickSketch(kO);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() == 1; }));
  SelectOnly({});
  MoveTo({600, 150});
  Pause(50);
  const QString paper = StatusText();
  MoveTo(kO);
  ASSERT_TRUE(WaitUntil([&] { return StatusText() != paper; })) << "no hover text over the point";
  const QString hover = StatusText();
  // Off the view, onto the main window's status bar.
  QWidget* bar = frame()->statusBar();
  const QPoint away = bar->rect().center();
  QCursor::setPos(bar->mapToGlobal(away));
  QTest::mouseMove(bar, away);
  EXPECT_TRUE(WaitUntil([&] { return StatusText() == paper; }))
      << "over the point: " << hover.toStdString() << "; after leaving: " << StatusText().toStdString();
}

}  // namespace dialog_texts_view_test
}  // namespace vmrtest
