// The menu census: in the program as it starts, every item of every menu of the menu bar and of the sketch
// view's context menus, given a selection its rule takes, changes the sketch (the Edit menu names a new undo
// step), opens a window (a dialog, a sheet, a document window) or shows a message; none does nothing. The test
// builds a small construction by clicks, finds for each item a selection of it that enables the item, chooses
// the item with a click, answers what it opened with Cancel and takes its step back: the sketch's bytes are then
// as they were before the item, the step made before it is still the one to take back, and every object it made
// is one the document reader's parent templates take (a saved page reads it back). Each window an item
// opens shows its texts whole at the default font and its captions' mnemonics on their controls (every page of
// it, checked before it is answered). The items it walked are printed with what each did (and recorded as the
// test's "menu_census" property), so that a new item shows in the census.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QImage>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dialogs/windows/error_dialog.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/custom_tools/tool_type.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/url_recorder.h"
#include "tests/support/widgets/dialog_check.h"

namespace vmrtest {
namespace menu_census_view_test {

QString Plain(QString text) {
  text = text.section(u'\t', 0, 0);
  text.remove(u'&');
  return text;
}

// An item's step in a path: its command id where it has one (texts follow the selection), else its text.
QString StepOf(const QAction* action) {
  const int id = action->data().toInt();
  return id ? QStringLiteral("#%1").arg(id) : Plain(action->text());
}

// One item of the menu bar, by the steps from the bar to it.
struct Walked {
  QStringList steps;
  QString text;  // the path as a user reads it: "Construct › Midpoint"
};

// The widgets a command may show or hide: the program's top-level windows and the main window's bars.
QSet<QWidget*> ShownWindows(QWidget* frame) {
  QSet<QWidget*> shown;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && !qobject_cast<QMenu*>(window)) shown.insert(window);
  for (QWidget* bar : frame->findChildren<QDockWidget*>())
    if (bar->isVisible()) shown.insert(bar);
  for (QWidget* bar : frame->findChildren<QToolBar*>())
    if (bar->isVisible()) shown.insert(bar);
  return shown;
}

// Watches what a chosen item opens: each modal or semi-modal window is noted, its texts checked, and answered
// with Cancel as soon as it shows (from within its own loop), a message box with its Escape button.
class OpenedWindows {
 public:
  OpenedWindows() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  QStringList seen;
  // The texts shown wrong in the windows it answered.
  QStringList faults;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) modal = SemiModalMode::WatchingWindow();
    if (!modal || !modal->isVisible() || answered_.contains(modal)) return;
    answered_.insert(modal);
    faults << TextFaults(modal);
    if (const QString said = AnswerMessage(modal); !said.isNull()) {
      seen << QStringLiteral("message \"%1\"").arg(said.left(60));
      return;
    }
    seen << QStringLiteral("window %1 \"%2\"").arg(modal->metaObject()->className(), modal->windowTitle());
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  }

  QTimer timer_;
  QSet<QWidget*> answered_;
};

// The items known to do nothing in this census, each with why. The list only shrinks: an item mended, or given
// a fitting selection here, fails the test until its line is taken out.
const std::map<QString, const char*> kKnownQuiet = {};

// What the census says of an item that left the sketch changed once its undo step (if any) was taken back.
constexpr char kNotTakenBack[] = "CHANGES THE SKETCH WITHOUT A STEP THAT TAKES IT BACK";
constexpr char kNotReadBack[] = "MAKES OBJECTS THAT A SAVED PAGE DOES NOT READ BACK";

// The items known to leave the sketch changed after their step was taken back (or after Cancel), each with
// why. The list only shrinks: an item mended fails the test until its line is taken out.
const std::map<QString, const char*> kKnownNotTakenBack = {
    {"Edit › Cut",
     "Undo gives the objects cut back after every other object, in the order of their parents first, as the undo "
     "of every deletion does: the objects are as they were, their order in the sketch is not"},
};

class MenuCensusTest : public ProgramTest {
 protected:
  // The census chooses every style and colour item, and each sets what new objects take as well: that goes back
  // as it was, for the tests after this one.
  ~MenuCensusTest() override { InstallEngineDefaults(defaults_); }
  const EngineDefaults defaults_ = EngineDefaultsRecord();

  // The construction: a segment AB, a segment BC, a circle about D through E, a free point F, and the length
  // of AB measured.
  static constexpr QPoint kA{140, 140}, kB{300, 140}, kC{220, 280}, kD{520, 180}, kE{600, 180}, kF{440, 380};
  static constexpr QPoint kBlank{700, 420};
  static QPoint Middle(QPoint p, QPoint q) { return (p + q) / 2; }

  // A selection by clicks of the arrow tool (the first plain, the others with Shift), or everything.
  struct Selection {
    const char* name;
    std::vector<QPoint> clicks;
    bool everything = false;
  };

  void Build() {
    ASSERT_TRUE(ChooseTool(ToolType::kSegment));
    ClickSketch(kA);
    ClickSketch(kB);
    ClickSketch(kB);
    ClickSketch(kC);
    ClickPaletteButton(kCompassButton);
    ClickSketch(kD);
    ClickSketch(kE);
    ClickPaletteButton(kPointButton);
    ClickSketch(kF);
    ASSERT_EQ(Objects().size(), 9u) << "A, B, C, AB, BC, D, E, the circle and F";
    Select({"AB", {Middle(kA, kB)}});
    ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
    ASSERT_TRUE(WaitUntil([&] { return Measurement() != nullptr; }));
  }

  GObj* Measurement() const {
    for (GObj* object : Objects())
      if (object->classIndex == ObjClass::kMeasurement) return object;
    return nullptr;
  }
  QPoint MeasurementAt() const {
    GObj* measured = Measurement();
    if (!measured) return kBlank;
    const Rect16 box = measured->bounds;
    return view()->SketchPointToClient({int16_t((box.left + box.right) / 2), int16_t((box.top + box.bottom) / 2)});
  }

  std::vector<Selection> Selections() const {
    const QPoint ab = Middle(kA, kB), bc = Middle(kB, kC), circle = kD + QPoint(0, kE.x() - kD.x());
    return {
        {"nothing", {}},
        {"A", {kA}},
        {"A, F", {kA, kF}},
        {"A, B, C", {kA, kB, kC}},
        {"AB", {ab}},
        {"AB, BC", {ab, bc}},
        {"F, AB", {kF, ab}},
        {"circle", {circle}},
        {"F, circle", {kF, circle}},
        {"AB, circle", {ab, circle}},
        {"the measurement", {MeasurementAt()}},
        {"A, the measurement", {kA, MeasurementAt()}},
        {"everything", {}, true},
    };
  }

  int SelectedCount() const {
    int count = 0;
    for (GObj* o = page()->selectionHead; o; o = o->nextSelected) ++count;
    return count;
  }

  void Select(const Selection& selection) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kBlank);
    for (size_t i = 0; i < selection.clicks.size(); ++i)
      ClickSketch(selection.clicks[i], i == 0 ? Qt::NoModifier : Qt::ShiftModifier);
    if (selection.everything) PressSketchKey(Qt::Key_A, Qt::ControlModifier);
    const int wanted = selection.everything ? int(Objects().size()) : int(selection.clicks.size());
    EXPECT_TRUE(WaitUntil([&] { return selection.everything ? SelectedCount() > 0 : SelectedCount() == wanted; }))
        << selection.name << ": " << SelectedCount() << " selected";
  }

  // Every item of the bar's menus, depth first, with whether it is enabled now (the menus brought up to date
  // by opening one of them).
  std::vector<std::pair<Walked, bool>> WalkBar() {
    QMenu* edit = OpenMenu("Edit");
    EXPECT_NE(edit, nullptr);
    std::vector<std::pair<Walked, bool>> items;
    for (QAction* top : frame()->menuBar()->actions())
      if (top->menu()) Walk(top->menu(), {StepOf(top)}, Plain(top->text()), true, &items);
    CloseMenus();
    return items;
  }
  static void Walk(QMenu* menu, const QStringList& steps, const QString& text, bool enabled,
                   std::vector<std::pair<Walked, bool>>* items) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || !action->isVisible()) continue;
      const QStringList here = steps + QStringList{StepOf(action)};
      const QString path = text + QStringLiteral(" › ") + Plain(action->text());
      if (action->menu())
        Walk(action->menu(), here, path, enabled && action->isEnabled(), items);
      else
        items->push_back({{here, path}, enabled && action->isEnabled()});
    }
  }

  static QAction* Find(QMenu* menu, const QString& step) {
    if (!menu) return nullptr;
    for (QAction* action : menu->actions())
      if (!action->isSeparator() && StepOf(action) == step) return action;
    return nullptr;
  }

  // Opens the menus along the steps with clicks and clicks the item; false when a step was missing or the item
  // is not enabled. *checked tells whether the item showed a check mark (the selection has what it sets).
  bool Choose(const QStringList& steps, bool* checked) {
    QMenu* menu = nullptr;
    for (QAction* top : frame()->menuBar()->actions())
      if (StepOf(top) == steps.first()) menu = OpenMenu(Plain(top->text()));
    for (qsizetype i = 1; menu && i + 1 < steps.size(); ++i) {
      QAction* sub = Find(menu, steps[i]);
      menu = sub ? OpenSubmenu(menu, Plain(sub->text())) : nullptr;
    }
    QAction* item = Find(menu, steps.last());
    if (!item || !WaitUntil([item] { return item->isEnabled(); }, 2000)) {
      CloseMenus();
      return false;
    }
    *checked = item->isChecked();
    ClickItem(menu, item);
    return true;
  }

  // What the objects show of the marks, traces and labels that change without an undo step.
  std::vector<QByteArray> ObjectMarks() const {
    std::vector<QByteArray> marks;
    for (GObj* o : Objects()) {
      QByteArray mark(reinterpret_cast<const char*>(&o->markBits), sizeof o->markBits);
      mark.append(reinterpret_cast<const char*>(&o->traced), sizeof o->traced);
      mark.append(reinterpret_cast<const char*>(o->label.raw), sizeof o->label.raw);
      marks.push_back(mark);
    }
    return marks;
  }
  std::vector<GObj*> Selected() const {
    std::vector<GObj*> selected;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) selected.push_back(o);
    return selected;
  }

  // Takes back the last step from the Edit menu, which names it; the text of its Undo item.
  QString UndoFromEditMenu() {
    QMenu* edit = OpenMenu("Edit");
    QAction* undo = edit && !edit->actions().isEmpty() ? edit->actions().first() : nullptr;
    const QString text = undo ? Plain(undo->text()) : QString();
    if (undo && undo->isEnabled()) {
      ClickItem(edit, undo);
      WaitUntil([edit] { return !edit->isVisible(); }, 2000);
    } else {
      CloseMenus();
    }
    return text;
  }

  // Runs what choose does with the item and says what came of it, then puts the program back as it was: the
  // step undone (or, for Undo, redone), the windows it opened closed, the bars it showed or hid as they were.
  QString Outcome(const std::function<bool(bool*)>& choose, bool undoes = false) {
    Sketch* sketch = page();
    CChildFrame* window = this->window();
    UndoEntry* const undo = sketch->undoPosition;
    const QSet<QWidget*> shownBefore = ShownWindows(frame());
    const QList<CChildFrame*> windowsBefore = frame()->children();
    const std::vector<GObj*> selectedBefore = Selected();
    // The page's bytes, with the selection as it is now, the first selected first.
    const std::vector<GObj*> selectionOrder(selectedBefore.rbegin(), selectedBefore.rend());
    const QByteArray bytesBefore = PageBytesSelecting(selectionOrder);
    const std::vector<QByteArray> marksBefore = ObjectMarks();
    const qsizetype urlsBefore = desktop_.urls.size();
    const std::vector<QRect> placesBefore = WindowPlaces();
    const bool tracesBefore = !RectIsEmpty(sketch->traceRect);
    int clipboardChanges = 0;
    QMetaObject::Connection copied = QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged,
                                                      [&clipboardChanges] { ++clipboardChanges; });
    OpenedWindows opened;
    bool checked = false;
    if (!choose(&checked)) {
      QObject::disconnect(copied);
      return {};
    }
    // The same document windows, two or more, stand elsewhere (one alone moves and resizes with the area as
    // bars show and hide).
    const auto arranged = [&] {
      const std::vector<QRect> places = WindowPlaces();
      return placesBefore.size() > 1 && places.size() == placesBefore.size() && places != placesBefore;
    };
    const auto changed = [&] {
      return !opened.seen.isEmpty() || sketch->undoPosition != undo || ShownWindows(frame()) != shownBefore ||
             frame()->children() != windowsBefore || frame()->activeChild() != window || Selected() != selectedBefore ||
             ObjectMarks() != marksBefore || desktop_.urls.size() != urlsBefore || clipboardChanges > 0 || arranged() ||
             (tracesBefore && RectIsEmpty(sketch->traceRect));
    };
    WaitUntil(changed, 1000);
    QObject::disconnect(copied);
    CloseMenus();
    QStringList did = opened.seen;
    // What the item made is read back from a saved page: the reader's parent templates take every object.
    if (page() == sketch && !ObjectsTheReaderRefuses().empty()) did << QString::fromLatin1(kNotReadBack);
    textFaults_ << opened.faults;
    if (sketch->undoPosition != undo && undoes) {
      did << QStringLiteral("takes a step back");
      // Redo, as the Edit menu names it, puts the step back.
      QMenu* edit = OpenMenu("Edit");
      QAction* redo = edit ? ItemOf(edit, "Redo") : nullptr;
      EXPECT_TRUE(redo && redo->isEnabled()) << "nothing to redo";
      if (redo && redo->isEnabled()) {
        did << QStringLiteral("then \"%1\" puts it back").arg(Plain(redo->text()));
        ClickItem(edit, redo);
      }
      CloseMenus();
      EXPECT_TRUE(WaitUntil([&] { return sketch->undoPosition == undo; }, 2000)) << "Redo put nothing back";
    } else if (sketch->undoPosition != undo) {
      const QString undoText = UndoFromEditMenu();
      did << QStringLiteral("undo step \"%1\"").arg(undoText);
      EXPECT_TRUE(undoText.startsWith("Undo ")) << undoText.toStdString();
      for (int i = 0; i < 3 && !WaitUntil([&] { return sketch->undoPosition == undo; }, 1000); ++i) UndoFromEditMenu();
      EXPECT_EQ(sketch->undoPosition, undo) << "the step was not taken back";
    }
    for (CChildFrame* child : frame()->children()) {
      if (windowsBefore.contains(child)) continue;
      did << QStringLiteral("document window \"%1\"").arg(child->windowTitle());
      EXPECT_TRUE(CloseDocumentWindow(child)) << "the new window is still open";
    }
    WaitUntil([&] { return frame()->children() == windowsBefore; }, 2000);
    if (frame()->activeChild() != window) {
      did << QStringLiteral("another window to the front");
      frame()->mdiArea()->setActiveSubWindow(window);
      WaitUntil([&] { return frame()->activeChild() == window; }, 2000);
    }
    const QSet<QWidget*> shownAfter = ShownWindows(frame());
    for (QWidget* widget : shownAfter - shownBefore) {
      if (frame()->children().contains(static_cast<CChildFrame*>(widget))) continue;
      did << QStringLiteral("shows %1 \"%2\"").arg(widget->metaObject()->className(), widget->windowTitle());
      if (widget->isWindow()) textFaults_ << TextFaults(widget);
      widget->hide();
    }
    for (QWidget* widget : shownBefore - shownAfter) {
      did << QStringLiteral("hides %1 \"%2\"").arg(widget->metaObject()->className(), widget->windowTitle());
      widget->show();
    }
    if (desktop_.urls.size() != urlsBefore) did << QStringLiteral("hands %1 to the desktop").arg(desktop_.urls.last());
    if (clipboardChanges > 0) did << QStringLiteral("copies to the clipboard");
    if (arranged()) did << QStringLiteral("arranges the document windows");
    if (tracesBefore && RectIsEmpty(sketch->traceRect)) did << QStringLiteral("erases the traces");
    // Whatever the item changed in the sketch, its undo step took back: the page is as it was, and the step
    // made before the item is the one Undo takes back next.
    if (page() == sketch && PageBytesSelecting(selectionOrder) != bytesBefore) {
      did << QString::fromLatin1(kNotTakenBack);
    }
    EXPECT_EQ(sketch->undoPosition, undo) << "the step before is no longer the one to take back";
    if (did.isEmpty() && Selected() != selectedBefore)
      did << QStringLiteral("selects %1 objects").arg(Selected().size());
    if (did.isEmpty() && ObjectMarks() != marksBefore) did << QStringLiteral("marks, traces or labels objects");
    if (did.isEmpty() && checked) did << QStringLiteral("(checked: the selection has it already)");
    frame()->activateWindow();
    view()->setFocus();
    return did.isEmpty() ? QStringLiteral("NOTHING") : did.join(QStringLiteral("; "));
  }

  // Where the document windows that show stand in the main window, in their order.
  std::vector<QRect> WindowPlaces() const {
    std::vector<QRect> places;
    for (CChildFrame* child : frame()->children())
      if (child->isVisible()) places.push_back(child->geometry());
    return places;
  }

  // A second document window by File › New Sketch, so that the Window menu has windows to arrange; the census's
  // window is brought back to the front.
  void OpenSecondWindow() {
    censusWindow_ = window();
    censusWindowState_ = censusWindow_->windowState();
    censusWindowPlace_ = censusWindow_->geometry();
    const qsizetype before = frame()->children().size();
    ASSERT_TRUE(ChooseMenuItem("File", "New Sketch"));
    ASSERT_TRUE(WaitUntil([&] { return frame()->children().size() == before + 1 && window() != censusWindow_; }));
    secondWindow_ = window();
    frame()->mdiArea()->setActiveSubWindow(censusWindow_);
    ASSERT_TRUE(WaitUntil([&] { return window() == censusWindow_; }));
    view()->setFocus();
  }
  // Closes that window and puts the census's window back where it stood.
  void CloseSecondWindow() {
    ASSERT_TRUE(CloseDocumentWindow(secondWindow_)) << "the second window is still open";
    frame()->mdiArea()->setActiveSubWindow(censusWindow_);
    ASSERT_TRUE(WaitUntil([&] { return window() == censusWindow_; }));
    if (censusWindowState_ & Qt::WindowMaximized) {
      censusWindow_->showMaximized();
    } else {
      censusWindow_->showNormal();
      censusWindow_->setGeometry(censusWindowPlace_);
    }
    ASSERT_TRUE(WaitUntil([&] {
      return censusWindow_->windowState() == censusWindowState_ &&
             ((censusWindowState_ & Qt::WindowMaximized) || censusWindow_->geometry() == censusWindowPlace_);
    }));
    frame()->activateWindow();
    view()->setFocus();
  }

  // A trace of the tracing point: dragged away and back along the same line (the steps taken back after), so
  // that the construction stands as it was with the trace drawn. What went wrong, empty when the trace shows.
  std::string DrawTrace(QPoint tracing) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kBlank);
    UndoEntry* const undo = page()->undoPosition;
    // Upwards, clear of the point's label.
    const QPoint away = tracing - QPoint(0, 60);
    traceStrip_ = QRect(away - QPoint(6, 0), tracing + QPoint(6, -8));
    Drag(tracing, away);
    if (!WaitUntil([&] { return page()->undoPosition != undo; })) return "the point did not move";
    Drag(away, tracing);
    for (int i = 0; i < 4 && page()->undoPosition != undo; ++i) UndoFromEditMenu();
    if (!WaitUntil([&] { return page()->undoPosition == undo; })) return "the drags were not taken back";
    ClickSketch(kBlank);
    if (RectIsEmpty(page()->traceRect)) return "no trace was drawn";
    if (!WaitUntil([&] { return TraceShows(); })) return "the trace does not show";
    return {};
  }
  // Whether the view shows anything but the paper along the drag, where nothing of the construction stands.
  bool TraceShows() const {
    const QImage shown = Shown();
    const QRgb paper = shown.pixel(8, 8);
    for (int y = traceStrip_.top(); y <= traceStrip_.bottom(); ++y)
      for (int x = traceStrip_.left(); x <= traceStrip_.right(); ++x)
        if (shown.pixel(x, y) != paper) return true;
    return false;
  }
  QRect traceStrip_;

  QPointer<CChildFrame> censusWindow_, secondWindow_;
  Qt::WindowStates censusWindowState_;
  QRect censusWindowPlace_;

  // The texts shown wrong in the windows the items opened.
  QStringList textFaults_;

  // The help items hand their pages to the desktop: recorded here, not opened.
  UrlRecorder desktop_;
};

TEST_F(MenuCensusTest, EveryMenuItemChangesTheSketchOpensAWindowOrShowsAMessage) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const std::vector<Selection> selections = Selections();

  // The first selection that enables each item, and the items in the order of the menus.
  std::vector<Walked> order;
  std::map<QStringList, int> fitting;
  for (int s = 0; s < int(selections.size()); ++s) {
    Select(selections[s]);
    for (const auto& [item, enabled] : WalkBar()) {
      if (!fitting.count(item.steps)) {
        fitting[item.steps] = -1;
        order.push_back(item);
      }
      if (enabled && fitting[item.steps] < 0) fitting[item.steps] = s;
    }
  }

  QStringList census, nothing, notTakenBack, notReadBack;
  std::printf("Menu census:\n");
  // Each line is printed as it is found, so that a run that stops shows where.
  const auto note = [&census](const QString& line) {
    census << line;
    std::printf("  %s\n", line.toUtf8().constData());
    std::fflush(stdout);
  };
  QSet<QString> runTexts;
  int current = -1;
  std::vector<GObj*> currentSelection;
  // The Window menu arranges the document windows: a second one stands beside the census's while it is
  // walked.
  const auto inWindowMenu = [](const Walked& item) { return item.text.startsWith(QStringLiteral("Window › ")); };
  for (const Walked& item : order) {
    if (inWindowMenu(item) && !secondWindow_) {
      ASSERT_NO_FATAL_FAILURE(OpenSecondWindow());
    }
    if (!inWindowMenu(item) && secondWindow_) {
      ASSERT_NO_FATAL_FAILURE(CloseSecondWindow());
    }
    const int s = fitting[item.steps];
    const bool undoItem = item.text.startsWith(QStringLiteral("Edit › Undo"));
    if (s < 0) {
      // Redo is run after Undo, which enables it.
      if (!item.text.startsWith(QStringLiteral("Edit › Redo")))
        note(item.text + QStringLiteral(" [no selection of the construction enables it]"));
      continue;
    }
    // The selection is made again only when the last item changed it.
    if (s != current || Selected() != currentSelection) {
      Select(selections[s]);
      current = s;
      currentSelection = Selected();
    }
    const QString did = Outcome([&](bool* checked) { return Choose(item.steps, checked); }, undoItem);
    note(QStringLiteral("%1 [%2]: %3").arg(item.text, selections[s].name, did.isEmpty() ? "not chosen" : did));
    if (did.isEmpty() || did == u"NOTHING") nothing << item.text;
    if (did.contains(QString::fromLatin1(kNotTakenBack))) notTakenBack << item.text;
    if (did.contains(QString::fromLatin1(kNotReadBack))) notReadBack << item.text;
    runTexts.insert(item.text.section(QStringLiteral(" › "), -1));
  }
  if (secondWindow_) {
    ASSERT_NO_FATAL_FAILURE(CloseSecondWindow());
  }

  // The context menus, over empty space and over each kind of object, offer items of the menu bar's menus and
  // a few of their own: each item not run from the bar above is run from the context menu.
  const std::vector<std::pair<const char*, QPoint>> places = {
      {"empty space", kBlank}, {"point", kA}, {"segment", Middle(kA, kB)}, {"measurement", MeasurementAt()}};
  for (const auto& [where, at] : places) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kBlank);
    QStringList texts;
    WhenPopupShows([&texts](QMenu* menu) {
      for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << Plain(action->text());
      menu->close();
    });
    RightClickSketch(at);
    EXPECT_TRUE(WaitUntil([&] { return !texts.isEmpty(); })) << "no context menu over " << where;
    CloseMenus();
    for (const QString& text : texts) {
      const QString path = QStringLiteral("context menu over %1 › %2").arg(where, text);
      if (runTexts.contains(text)) {
        note(path + QStringLiteral(": as from the menu bar"));
        continue;
      }
      // Erase Traces is offered once a point traces (A, by Display › Trace): a trace is drawn first.
      if (text == u"Erase Traces") {
        EXPECT_EQ(DrawTrace(kA), "");
        const QString did = Outcome([&](bool*) { return ChooseContextMenuItem(at, text); });
        EXPECT_TRUE(WaitUntil([&] { return !TraceShows(); })) << "the trace of A still shows";
        note(QStringLiteral("%1: %2").arg(path, did.isEmpty() ? "not chosen" : did));
        if (did.isEmpty() || did == u"NOTHING") nothing << path;
        runTexts.insert(text);
        continue;
      }
      ClickSketch(kBlank);
      const QString did =
          Outcome([&](bool*) { return ChooseContextMenuItem(at, text); }, text.startsWith(QStringLiteral("Undo")));
      note(QStringLiteral("%1: %2").arg(path, did.isEmpty() ? "not chosen" : did));
      if (did.isEmpty() || did == u"NOTHING") nothing << path;
      if (did.contains(QString::fromLatin1(kNotTakenBack))) notTakenBack << path;
      if (did.contains(QString::fromLatin1(kNotReadBack))) notReadBack << path;
      runTexts.insert(text);
    }
  }

  std::printf("(%d items)\n", int(census.size()));
  RecordProperty("menu_census", census.join(QStringLiteral("\n")).toStdString());
  QStringList unexpected;
  for (const QString& item : nothing)
    if (!kKnownQuiet.count(item)) unexpected << item;
  QStringList mended;
  for (const auto& [item, why] : kKnownQuiet)
    if (!nothing.contains(item)) mended << item;
  QStringList notTakenBackUnexpected, takenBackNow;
  for (const QString& item : notTakenBack)
    if (!kKnownNotTakenBack.count(item)) notTakenBackUnexpected << item;
  for (const auto& [item, why] : kKnownNotTakenBack)
    if (!notTakenBack.contains(item)) takenBackNow << item;
  EXPECT_TRUE(notReadBack.isEmpty()) << "items that make objects a saved page does not read back:\n  "
                                     << notReadBack.join("\n  ").toStdString();
  EXPECT_TRUE(notTakenBackUnexpected.isEmpty())
      << "items whose change Undo does not take back:\n  " << notTakenBackUnexpected.join("\n  ").toStdString();
  EXPECT_TRUE(takenBackNow.isEmpty()) << "items taken back now (take them out of kKnownNotTakenBack):\n  "
                                      << takenBackNow.join("\n  ").toStdString();
  EXPECT_TRUE(unexpected.isEmpty()) << "items that did nothing:\n  " << unexpected.join("\n  ").toStdString();
  EXPECT_TRUE(mended.isEmpty()) << "items that do something now (take them out of kKnownQuiet):\n  "
                                << mended.join("\n  ").toStdString();
  EXPECT_TRUE(textFaults_.isEmpty()) << "texts shown wrong in the windows the items opened:\n  "
                                     << textFaults_.join("\n  ").toStdString();
}

}  // namespace menu_census_view_test
}  // namespace vmrtest
