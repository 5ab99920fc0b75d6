/*
 * Runs the dialog in which the user edits an iteration mapping. The mapping holds the state, and
 * the operations passed in by the command lay out, draw, hit-test and change it; the dialog
 * forwards input to them and shows what the mapping then says. Popup choices and keys meet in
 * ApplyChoice, while a click in the table is handed to the hit test; both end in SaveAndApply.
 * Each call of an operation is made with the command's sketch current. RefreshFromData then brings
 * OK, the status line and the held objects into step with the mapping.
 */
#include "dialogs/commands/iterate_dialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

#include "dialogs/controls/menu_button.h"
#include "dialogs/controls/mfs_text_port.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/dialog_makers.h"
#include "dialogs/windows/dialog_holds.h"
#include "foundation/string_groups.h"
#include "interact/commands/iterate_command.h"
#include "kinds/loci/iterations.h"
#include "model/object_list.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "render/draw_port.h"

namespace {

namespace I = IterateControl;

// The popups' texts are items of string group 3; their commands are the choices from 1000.
constexpr int kPopupGroup = 3;
// A menu action carries 1000 plus its choice, so choice 7 travels as 1007 and RunPopup subtracts
// the base again. The popups offer 0 to 10; 11 to 14 and 17 come from keys.
constexpr int kFirstChoiceCommand = 1000;
constexpr int kLastChoice = 17;
// A menu button reports its control id plus the offset; BuildPopup tells the two popups apart by
// these sums.
constexpr int kStructureCommand = I::kStructure + kMenuButtonCommandOffset;
constexpr int kDisplayCommand = I::kDisplay + kMenuButtonCommandOffset;

// How the controls follow the dialog's size.
constexpr ResizeAnchor kAnchors[] = {
    {I::kTable, kAnchorStretchX | kAnchorStretchY, 0},
    {I::kStatus, kAnchorStretchX | kAnchorBottom, 0},
    {I::kFrame, kAnchorStretchX | kAnchorBottom, 0},
    {I::kStructure, kAnchorCentreX | kAnchorBottom, 0},
    {I::kDisplay, kAnchorCentreX | kAnchorBottom, 0},
    {uint16_t(kIdHelp), kAnchorRight | kAnchorBottom, 0},
    {kIdCancel, kAnchorRight | kAnchorBottom, 0},
    {kIdOk, kAnchorRight | kAnchorBottom, 0},
    {0, 0, 0},
};

QString PopupText(int item) { return QString::fromStdU16String(GroupString(kPopupGroup, item)); }

// The command's sketch, current while the dialog calls the command's operations. The program's loop runs
// while the dialog is open and leaves no sketch current between its events; the preview would otherwise be
// built and discarded outside the sketch whose object list holds it.
class CommandSketchScope {
 public:
  // With a null sketch no scope is opened, and whatever is current stays so.
  explicit CommandSketchScope(Sketch* sketch) {
    if (sketch) scope_.emplace(sketch);
  }

 private:
  std::optional<CurrentSketchScope> scope_;
};

// Red goes into the lowest byte and blue into the third, so pure blue becomes 0xFF0000.
Colorref ColorrefOf(const QColor& colour) {
  return Colorref(colour.red()) | Colorref(colour.green()) << 8 | Colorref(colour.blue()) << 16;
}

// The ground of a table cell: an image slot's cell is raised, light red while it is the cursor's, with a
// sunken double border; any other cell is plain button face. The text goes inside the border.
void PaintTableCell(DrawPort* port, const Rect16& cell, bool raised, bool highlighted, Rect16* inner) {
  const QPalette palette = QGuiApplication::palette();
  const Colorref face = ColorrefOf(palette.color(QPalette::Button));
  *inner = cell;
  // A plain cell has no border, so its text may use the whole cell.
  if (!raised) {
    FillRectColour(port, cell, face);
    return;
  }
  FillRectColour(port, cell, highlighted ? kRaisedHighlightColour : face);
  auto border = [port](const Rect16& r, Colorref topLeft, Colorref bottomRight) {
    // A rectangle under two pixels in either direction has no room for two opposite edges and gets
    // none.
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    const auto at = [](int left, int top, int right, int bottom) {
      return Rect16{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    };
    FillRectColour(port, at(r.left, r.top, r.right, r.top + 1), topLeft);
    FillRectColour(port, at(r.left, r.top, r.left + 1, r.bottom), topLeft);
    // The bottom and right edges are drawn after the other two, so they own the corners they share
    // with them.
    FillRectColour(port, at(r.left, r.bottom - 1, r.right, r.bottom), bottomRight);
    FillRectColour(port, at(r.right - 1, r.top, r.right, r.bottom), bottomRight);
  };
  border(cell, ColorrefOf(palette.color(QPalette::ButtonText)), ColorrefOf(palette.color(QPalette::Light)));
  // The second ring lies one pixel inside the first, and the text two pixels inside the cell: a
  // cell from 0,0 to 40,20 leaves 2,2 to 38,18.
  const Rect16 second{int16_t(cell.left + 1), int16_t(cell.top + 1), int16_t(cell.right - 1), int16_t(cell.bottom - 1)};
  border(second, ColorrefOf(palette.color(QPalette::Dark)), ColorrefOf(palette.color(QPalette::Midlight)));
  *inner = Rect16{int16_t(cell.left + 2), int16_t(cell.top + 2), int16_t(cell.right - 2), int16_t(cell.bottom - 2)};
}

// The table of pre-images and images: drawn and hit by the command's operations.
class IterationTable : public QWidget {
 public:
  IterationTable(CIterateDlg* dialog, const IterateDialogOps* ops) : QWidget(dialog), dialog_(dialog), ops_(ops) {
    SetControlId(this, I::kTable);
    // Without tracking, moves would arrive only while a button is down, and the cursor could not
    // change over a cell.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(120, 60);
  }

 protected:
  // The table is drawn into an image through a text port, and the image is then copied to the
  // widget. If the port is not ready, only the plain ground appears.
  void paintEvent(QPaintEvent*) override {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Button));
    IterationMapping* m = dialog_->mapping();
    if (m && ops_) {
      CommandSketchScope scope(dialog_->sketch());
      MfsTextPort port(&image, font());
      if (port.ready()) {
        // The rows are measured again at each paint, because the heights used below and the size
        // FitTable needs come from the mapping as it is now.
        ops_->LayoutMapRows(m, port.port(), IterationCellStyle{});
        // A table that needs more room grows the dialog first; it is drawn at the next paint.
        if (!dialog_->FitTable()) {
          // Rows are stacked by their measured heights: heights of 20 and 24 put the rows at 0 and
          // 20.
          int top = 0;
          for (size_t r = 0; r < m->rowHeights.size(); ++r) {
            ops_->DrawMapRow(m, port.port(), int(r), 0, top, PaintTableCell);
            top += m->rowHeights[r];
          }
        }
      }
    }
    QPainter(this).drawImage(0, 0, image);
  }
  // A move changes only the cursor; saving is left to the press.
  void mouseMoveEvent(QMouseEvent* event) override {
    IterationMapping* m = dialog_->mapping();
    const QPoint at = event->position().toPoint();
    CommandSketchScope scope(dialog_->sketch());
    if (m && ops_ && ops_->HitMapRow(m, at.x(), at.y(), 0, 0, 0))
      setCursor(ProgramCursorShape(kTableCellCursor));
    else
      unsetCursor();
  }
  void mousePressEvent(QMouseEvent* event) override {
    IterationMapping* m = dialog_->mapping();
    const QPoint at = event->position().toPoint();
    CommandSketchScope scope(dialog_->sketch());
    // The tests are ordered so that the hit test runs only for the left button and with both a
    // mapping and operations present. A press that hits nothing changes nothing here.
    if (event->button() == Qt::LeftButton && m && ops_ && ops_->HitMapRow(m, at.x(), at.y(), 1, 0, 0)) {
      dialog_->SaveAndApply(true);
      update();
    }
  }

 private:
  CIterateDlg* dialog_;
  const IterateDialogOps* ops_;
};

}  // namespace

RememberedPlace& IterateDialogPlace() {
  static RememberedPlace place;
  return place;
}

// Gives the choice number that ApplyChoice takes, or -1 for a key the dialog does not use. The
// numbers must agree with BuildPopup: Ctrl+A is 0, as in the structure popup, and plus and minus
// are 7 and 8, the depth items.
int IterateChoiceForKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  if (key == Qt::Key_A && (modifiers & Qt::ControlModifier)) return 0;
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      return 17;
    case Qt::Key_Left:
      return 13;
    case Qt::Key_Up:
      return 11;
    case Qt::Key_Right:
      return 14;
    case Qt::Key_Down:
      return 12;
    default:
      break;
  }
  // This comes after the arrows and Delete, which count with or without Ctrl, and before plus and
  // minus, which do not count with it.
  if (modifiers & Qt::ControlModifier) return -1;
  // The typed text is tested as well as the key code, so a key that produces the sign under
  // another code still counts.
  if (key == Qt::Key_Plus || text == QStringLiteral("+")) return 7;
  if (key == Qt::Key_Minus || text == QStringLiteral("-")) return 8;
  return -1;
}

CIterateDlg::CIterateDlg(IterationMapping* mapping, const IterateDialogOps* ops, QWidget* parent)
    : CVMRDialog(&CIterateDlg::Apply, kIterateDialogLayout, &link_, true, parent) {
  // The base class was given the address of link_ before these fields were set. They are filled
  // first because UpdateData and FitTable below read them.
  link_.mapping = mapping;
  link_.ops = ops;
  link_.sketch = CurrentSketch();
  const QString caption = DialogText(kIterateDialogLayout, 0);
  SetCaption(caption);
  setWindowTitle(caption);

  auto* layout = new QVBoxLayout(this);
  table_ = new IterationTable(this, ops);
  layout->addWidget(table_, 1);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::HLine);
  SetControlId(frame, I::kFrame);
  layout->addWidget(frame);
  status_ = new QLabel(this);
  SetControlId(status_, I::kStatus);
  layout->addWidget(status_);
  auto* menus = new QHBoxLayout;
  menus->addStretch(1);
  for (int id : {I::kStructure, I::kDisplay}) {
    auto* button = new CMenuButton(id, DialogText(kIterateDialogLayout, id), this);
    SetControlId(button, id);
    // Both menu buttons report to one handler, which tells them apart by the command.
    button->SetCommandSink([this](int command, CMenuButton* from) { RunPopup(command, from); });
    menus->addWidget(button);
  }
  menus->addStretch(1);
  layout->addLayout(menus);

  auto* buttons = new QDialogButtonBox(this);
  ok_ = AddDialogButton(buttons, kIdOk, DialogText(kIterateDialogLayout, kIdOk), QDialogButtonBox::AcceptRole);
  cancel_ =
      AddDialogButton(buttons, kIdCancel, DialogText(kIterateDialogLayout, kIdCancel), QDialogButtonBox::RejectRole);
  QPushButton* help =
      AddDialogButton(buttons, kIdHelp, DialogText(kIterateDialogLayout, kIdHelp), QDialogButtonBox::HelpRole);
  help->setEnabled(HelpTopicsAvailable());
  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  layout->addWidget(buttons);

  SetResizeAnchors(false, kAnchors);
  // The keys reach the dialog before any of its controls.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  // Loading comes after all controls exist, since it writes to the buttons, the status line and
  // the table. FitTable then makes room for the table before the dialog is first shown.
  UpdateData(false);
  FitTable();
}

CIterateDlg::~CIterateDlg() = default;

// The base class holds this as a plain function with link_ as its data, so it reaches the command
// through the link and not through the dialog. It gives 0 when there is nothing to notify.
int CIterateDlg::Apply(void* data) {
  const auto* link = static_cast<const Link*>(data);
  if (!link->mapping || !link->ops) return 0;
  CommandSketchScope scope(link->sketch);
  link->ops->DialogChanged(link->mapping);
  return 1;
}

bool CIterateDlg::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(IterateDialogPlace(), store, point);
}

// Saving has nothing to collect: choices and clicks have already changed the mapping itself, so it
// always succeeds.
bool CIterateDlg::UpdateData(bool save) {
  if (!save) RefreshFromData();
  return true;
}

void CIterateDlg::RefreshFromData() {
  IterationMapping* m = link_.mapping;
  if (!m) return;
  HoldTableObjects();
  // OK makes the iteration once a new image exists; it is then the default button.
  const bool ready = PreviewRuleOf(*m) != nullptr;
  ok_->setEnabled(ready);
  // The default moves to OK once there is something to make; while there is not, the default
  // buttons are left as they are.
  if (ready) {
    cancel_->setDefault(false);
    ok_->setDefault(true);
  }
  status_->setText(QString::fromStdU16String(m->status));
  // Clearing the flag records that the status text has been shown.
  m->statusChanged = false;
  table_->update();
}

void CIterateDlg::HoldTableObjects() {
  const IterationMapping* m = link_.mapping;
  if (!m) return;
  // The pre-images and the images the table names: when one leaves the page (Undo in the main window), the
  // dialog ends as Cancel rather than iterate what is no longer there.
  CommandSketchScope scope(link_.sketch);
  // All holds are dropped and taken afresh, so an object that the table no longer names cannot end
  // the dialog. Handles that lead to no object are passed over.
  ReleaseObjectsOfDialog(this);
  for (GObjHandle handle : m->preimages)
    if (GObj* object = GObjOfHandle(handle)) HoldObjectInDialog(this, object);
  for (const std::vector<GObjHandle>& map : m->maps)
    for (GObjHandle handle : map)
      if (GObj* object = GObjOfHandle(handle)) HoldObjectInDialog(this, object);
  if (GObj* depth = GObjOfHandle(m->depthValue)) HoldObjectInDialog(this, depth);
}

void CIterateDlg::DeliverSketchClick(DialogApplyCallback value) {
  // The base class handles the click first; the refresh must follow it to show what the click
  // changed in the mapping.
  CVMRDialog::DeliverSketchClick(value);
  RefreshFromData();
}

bool CIterateDlg::FitTable() {
  IterationMapping* m = link_.mapping;
  if (!m || !link_.ops) return false;
  // One pixel is enough, because the port serves here only to measure text.
  QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
  {
    CommandSketchScope scope(link_.sketch);
    MfsTextPort port(&scratch, table_->font());
    if (!port.ready()) return false;
    link_.ops->LayoutMapRows(m, port.port(), IterationCellStyle{});
  }
  // The table only grows. If it is 200 by 100 and needs 260 by 90, dx is 60 and dy is -10: the
  // dialog becomes 60 wider and keeps its height. True tells paintEvent to leave the drawing to
  // the next paint.
  const int dx = m->tableWidth - table_->width(), dy = m->tableHeight - table_->height();
  if (dx <= 0 && dy <= 0) return false;
  // Raising the minimum keeps the user from later shrinking the dialog until the table is cut off.
  table_->setMinimumSize(std::max(table_->minimumWidth(), m->tableWidth),
                         std::max(table_->minimumHeight(), m->tableHeight));
  resize(width() + std::max(dx, 0), height() + std::max(dy, 0));
  table_->update();
  return true;
}

void CIterateDlg::ApplyChoice(int choice) {
  // A popup closed without a choice arrives as -1 and ends here.
  if (choice < 0 || choice > kLastChoice || !link_.mapping || !link_.ops) return;
  {
    CommandSketchScope scope(link_.sketch);
    link_.ops->ApplyMenuChoice(link_.mapping, choice);
  }
  // The scope above has closed by now; Apply opens its own when it notifies the command.
  SaveAndApply(true);
}

// The caller deletes the menu. Without a mapping it is empty.
QMenu* CIterateDlg::BuildPopup(int command) {
  IterationMapping* m = link_.mapping;
  auto* menu = new QMenu(this);
  if (!m) return menu;
  using namespace IterationDialogOption;
  const auto title = [&](int item) { menu->addAction(PopupText(item))->setEnabled(false); };
  // A checked value of -1 makes a plain command; 0 or 1 makes a checkable item in that state.
  const auto item = [&](int text, int choice, bool enabled, int checked) {
    QAction* action = menu->addAction(PopupText(text));
    action->setData(kFirstChoiceCommand + choice);
    action->setEnabled(enabled);
    if (checked >= 0) {
      action->setCheckable(true);
      action->setChecked(checked == 1);
    }
  };
  const uint32_t on = m->enabled, options = m->options;
  if (command == kStructureCommand) {
    title(33);
    item(34, 0, on & kAddMap, -1);
    item(35, 1, on & kRemoveMap, -1);
    menu->addSeparator();
    title(36);
    // This item and the next are two faces of one option bit: clear checks the first, set checks
    // the second, so exactly one of them is marked. The relocation and final-only pairs work the
    // same way.
    item(37, 2, on & kNonPointOnly, !(options & kIterateNonPointImagesOnly));
    item(38, 3, on & kNonPointOnly, (options & kIterateNonPointImagesOnly) != 0);
    menu->addSeparator();
    item(39, 4, on & kTabulate, (options & kIterateTabulate) != 0);
    menu->addSeparator();
    title(40);
    item(41, 5, on & kRandomRelocation, !(options & kIterateRandomRelocation));
    item(42, 6, on & kRandomRelocation, (options & kIterateRandomRelocation) != 0);
  } else if (command == kDisplayCommand) {
    // A depth given by a value cannot be changed here.
    const bool free = m->depthValue == 0;
    title(43);
    // Depth can step only inside its limits: at a depth of 3 with a maximum of 3, this item is
    // disabled while the next still works if the minimum is lower.
    item(44, 7, free && m->depth < m->maximumDepth, -1);
    item(45, 8, free && m->depth > m->minimumDepth, -1);
    menu->addSeparator();
    title(46);
    item(47, 9, true, !(options & kIterateFinalOnly));
    item(48, 10, true, (options & kIterateFinalOnly) != 0);
  }
  return menu;
}

void CIterateDlg::RunPopup(int command, CMenuButton* button) {
  QMenu* menu = BuildPopup(command);
  QAction* chosen = menu->exec(button->mapToGlobal(QPoint(0, 0)));
  // The number is read before the menu is deleted, because the menu owns its actions.
  const int choice = chosen ? chosen->data().toInt() - kFirstChoiceCommand : -1;
  delete menu;
  ApplyChoice(choice);
}

bool CIterateDlg::HandleKey(QKeyEvent* event) {
  const int choice = IterateChoiceForKey(event->key(), event->modifiers(), event->text());
  if (choice < 0) return false;
  ApplyChoice(choice);
  return true;
}

bool CIterateDlg::eventFilter(QObject* watched, QEvent* event) {
  // Returning true keeps the key from the control that has the focus, so an arrow acts on the
  // mapping instead of moving between buttons.
  if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event))) return true;
  return CVMRDialog::eventFilter(watched, event);
}

// Serves keys sent to the dialog itself, which the filters on its children do not see.
void CIterateDlg::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(event)) return;
  CVMRDialog::keyPressEvent(event);
}

bool RunIterateDialog(void*, void* callback, void* data, uint32_t value) {
  // The callback argument carries the table of operations, not a function; without it or the
  // mapping there is nothing to edit, and the result is false as for a cancelled dialog.
  if (!data || !callback) return false;
  // The command goes on in the sketch it asked from, whichever the dialog's loop made current.
  CurrentSketchScope keep(CurrentSketch());
  CIterateDlg dialog(static_cast<IterationMapping*>(data), static_cast<const IterateDialogOps*>(callback));
  return RunMadeDialog(&dialog, value);
}
