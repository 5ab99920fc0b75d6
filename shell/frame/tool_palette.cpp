/*
 * Builds the palette's buttons from the toolbox and turns presses on them into tool commands or a
 * pop-out of variants. The bar filters its buttons' mouse events: a press begins a hold, crossing
 * the button's edge starts or stops the timer, and the hold ends in a release that sends the
 * command or in a deadline that opens the pop-out or the custom-tools menu. The pop-out runs a
 * nested event loop and returns a cell number. Buttons, actions and widgets sit in three lists
 * that share one index, where index k is toolbox entry k + 1.
 */
#include "shell/frame/tool_palette.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include "dialogs/controls/menu_button.h"
#include "interact/commands/command_slots.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_menus.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/toolbox.h"
#include "model/sketch.h"
#include "model/tool_list.h"
#include "shell/app/idle_pump.h"

namespace {

// Menu items that name the palette's state (Show/Hide Toolbox) belong to this command category.
constexpr int kToolboxCommandCategory = 9;
// The pop-out's frame: a window edge like a dialog's, then 3 pixels of 3-D frame around the buttons.
constexpr int kDialogFrame = 3;
constexpr int kInnerMargin = 3;

// Each tool type has a pair of neighbouring images: type 3 uses image 4 plain and image 5 with the
// marker.
int ImageOf(int32_t toolType, bool dropDown) { return dropDown ? 2 * toolType - 1 : 2 * toolType - 2; }

// The pop-out palette window.
class CToolMenuWnd : public QWidget {
 public:
  CToolMenuWnd(VMRToolBar* bar, int group, int orientation)
      : QWidget(bar->window(), Qt::Popup | Qt::FramelessWindowHint),
        bar_(bar),
        group_(group),
        count_(GetToolboxGroupCount(group)),
        orientation_(orientation),
        button_(bar->buttonSize()) {
    setObjectName(QStringLiteral("toolMenu"));
    // The window is a local variable of ShowToolPalette, so Qt must not delete it on closing.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    // The nested loop replaces the normal flow of control while the pop-out is open, so the window
    // keeps idle work going from its own timer.
    QObject::connect(pump_.timer(), &QTimer::timeout, this, [this] { pump_.PumpIdle(0); });
  }

  int count() const { return count_; }
  int hot() const { return hot_; }

  // Shows the window and runs its loop until it hides; the hot item.
  int Run(const QRect& frame) {
    setGeometry(frame);
    hot_ = -1;
    show();
    raise();
    activateWindow();
    pump_.PumpIdle(0);
    // The window can already be hidden again here, and quitting a loop that is not running has no
    // effect. Without this test exec() would then wait for a hide that has already happened.
    if (isVisible()) loop_.exec();
    pump_.timer()->stop();
    return hot_;
  }

 protected:
  // Every way of closing goes through hide(), so this is the one place that ends the loop in Run.
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    loop_.quit();
  }
  void mouseMoveEvent(QMouseEvent* event) override { SetHot(HitTest(event->position().toPoint())); }
  void mousePressEvent(QMouseEvent* event) override { Close(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { Close(event); }
  // The pop-out opens while the left button is still held. Letting go must leave it open, so the
  // choice is made by a later press.
  void mouseReleaseEvent(QMouseEvent*) override {}
  // The wheel and the keys hide the window without changing hot_, so Run still returns the cell
  // last under the pointer.
  void wheelEvent(QWheelEvent*) override { hide(); }
  void keyPressEvent(QKeyEvent*) override { hide(); }
  void keyReleaseEvent(QKeyEvent*) override { hide(); }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Button));
    // An outer 3-D frame (highlight, text colour) and an inner one (light, shadow).
    DrawBorder3D(&painter, rect(), colours.color(QPalette::Light), colours.color(QPalette::WindowText));
    DrawBorder3D(&painter, rect().adjusted(1, 1, -1, -1), colours.color(QPalette::Midlight),
                 colours.color(QPalette::Dark));
    for (int k = 0; k <= count_; ++k) {
      const QPoint at = ButtonOrigin(k);
      DrawToolButton(bar_, at.y(), &painter, ToolTypeOf(k), at.x(), k == hot_);
    }
  }

 private:
  // The tool of cell k: 0 the group's own button (its current variant), 1..count the variants, each once.
  int32_t ToolTypeOf(int k) const {
    // GetToolboxButton takes the entry first and the group second. Cell 0 is therefore entry
    // group_ of the root group 0, and cell k is entry k of the group itself.
    ToolboxButtonState state{};
    const bool shown = k == 0 ? GetToolboxButton(group_, 0, &state) : GetToolboxButton(k, group_, &state);
    return shown ? state.toolType : 0;
  }

  // Cell k's top-left corner in the window: the group's own button nearest the palette, then the variants.
  QPoint ButtonOrigin(int k) const {
    const int edge = kDialogFrame + kInnerMargin;
    if (orientation_ == 2) return {(width() - button_.width()) / 2, edge + k * button_.height()};
    // Leftwards the order is mirrored: with three variants, cell 0 takes slot 3, at the right end
    // next to the palette.
    const int slot = orientation_ == 1 ? count_ - k : k;
    return {edge + slot * button_.width(), (height() - button_.height()) / 2};
  }

  // The cell under a point of the window: 0 the group's own button, 1..count a variant, or -1.
  int HitTest(const QPoint& point) const {
    // Measures from the leftmost or topmost cell, which is cell count_ when the pop-out runs
    // leftwards.
    const QPoint first = ButtonOrigin(orientation_ == 1 ? count_ : 0);
    const int x = point.x() - first.x();
    const int y = point.y() - first.y();
    int k = 0;
    if (orientation_ == 2) {
      // Negative offsets are turned away before the division, which rounds towards zero and would
      // count a point just before the first cell as inside it.
      if (x < 0 || x > button_.width() - 1 || y < 0) return -1;
      k = y / button_.height();
    } else {
      if (y < 0 || y > button_.height() - 1 || x < 0) return -1;
      k = x / button_.width();
      if (orientation_ == 1) k = count_ - k;
    }
    // Points in the far margin give a number past the last cell, or below 0 in the mirrored case,
    // and count as no cell.
    return k < 0 || k > count_ ? -1 : k;
  }

  void SetHot(int hot) {
    // Mouse moves within one cell end here, so the window repaints only when the hot cell changes.
    if (hot == hot_) return;
    hot_ = hot;
    repaint();
  }

  void Close(QMouseEvent* event) {
    // Takes the cell from the press itself, so a press outside the cells makes Run return -1
    // whatever was hot before.
    SetHot(HitTest(event->position().toPoint()));
    hide();
  }

  VMRToolBar* bar_;
  int group_;
  int count_;
  int orientation_;
  QSize button_;
  int hot_ = -1;
  QEventLoop loop_;
  IdlePump pump_;
};

}  // namespace

QEvent::Type ToolPaletteRefreshEvent() {
  // Registered once and kept: another registration would give a different number, and posted
  // events would no longer match the one event() compares with.
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

VMRToolBar::VMRToolBar(QWidget* parent) : CImageListToolBar(QStringLiteral("Toolbox"), parent) {
  setObjectName(QStringLiteral("toolPalette"));
  setOrientation(Qt::Vertical);
  setMovable(true);
  setFloatable(true);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  holdTimer_.setSingleShot(true);
  connect(&holdTimer_, &QTimer::timeout, this, [this] { OnHoldDeadline(); });
  RefreshBarTheme(this);
  created_ = LoadToolBarImages(this, QSize(kToolPaletteImageSize, kToolPaletteImageSize), ToolBarIcons::kToolPalette,
                               ToolBarIcons::kToolPaletteHot, ToolBarIcons::kToolPaletteStrip, nullptr, 34,
                               QSize(kToolPaletteButtonSize, kToolPaletteButtonSize));
}

VMRToolBar::~VMRToolBar() { holdTimer_.stop(); }

PaletteButton VMRToolBar::button(int index) const {
  return index >= 0 && index < buttons_.size() ? buttons_[index] : PaletteButton{};
}

QToolButton* VMRToolBar::buttonWidget(int index) const {
  return index >= 0 && index < widgets_.size() ? widgets_[index] : nullptr;
}

void VMRToolBar::SetButton(int index, const PaletteButton& button) {
  if (index < 0 || index >= buttons_.size()) return;
  buttons_[index] = button;
  actions_[index]->setIcon(ShownImage(button.image));
}

void VMRToolBar::ShowImages() {
  for (int k = 0; k < buttons_.size(); ++k) actions_[k]->setIcon(ShownImage(buttons_[k].image));
}

// Works in two passes. The loop gives each drop-down button its group's current variant and sets
// the check marks; then the tool in use, if it is a variant, overrides its group's button. The
// order matters, since the loop would otherwise put the old variant back.
void VMRToolBar::Refresh() {
  for (int k = 0; k < buttons_.size(); ++k) {
    ToolboxButtonState state{};
    if (!GetToolboxButton(k + 1, 0, &state)) continue;
    if (buttons_[k].dropDown && buttons_[k].id != kToolPaletteCommandBase + state.toolType)
      SetButton(k, {kToolPaletteCommandBase + state.toolType, ImageOf(state.toolType, true), true});
    actions_[k]->setChecked(state.pressed);
  }
  int group = 0;
  const int32_t tool = CurrentToolType();
  if (FindPaletteButtonOfTool(tool, &group) >= 0 && group != 0) UpdatePaletteButtonOfTool(tool, this);
  repaint();
}

bool VMRToolBar::event(QEvent* event) {
  if (event->type() == ToolPaletteRefreshEvent()) {
    Refresh();
    return true;
  }
  return CImageListToolBar::event(event);
}

void VMRToolBar::MarkToolboxCommandsDirty() {
  // The category's bit is tested first, so a category already waiting for a refresh is not marked
  // again.
  if (!(DirtyCommandMask() & (1u << kToolboxCommandCategory))) MarkCommandsDirty(kToolboxCommandCategory);
}

void VMRToolBar::showEvent(QShowEvent* event) {
  CImageListToolBar::showEvent(event);
  MarkToolboxCommandsDirty();
}

void VMRToolBar::hideEvent(QHideEvent* event) {
  CImageListToolBar::hideEvent(event);
  MarkToolboxCommandsDirty();
}

void VMRToolBar::SendCommand(int id) {
  if (sink_) sink_(id);
}

bool VMRToolBar::eventFilter(QObject* watched, QEvent* event) {
  // The cast pointer is only compared with the list, so an object that is not one of the buttons
  // gives -1 and goes to the base class.
  const int index = widgets_.indexOf(static_cast<QToolButton*>(watched));
  if (index < 0) return CImageListToolBar::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
      BeginHold(index);
      // Returning true keeps the event from the button, whose own press handling would otherwise
      // compete with the hold; the bar sets its down state itself. A double click counts as
      // another press.
      return true;
    case QEvent::MouseMove:
      if (held_ != index) return false;
      MoveHold(static_cast<QMouseEvent*>(event)->position().toPoint());
      return true;
    case QEvent::MouseButtonRelease:
      if (held_ != index || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
      // Brings inside_ up to the release position first, because EndHold decides by it whether to
      // send the command.
      MoveHold(static_cast<QMouseEvent*>(event)->position().toPoint());
      EndHold(true);
      return true;
    default:
      return false;
  }
}

bool VMRToolBar::IsCustomToolsButton(int index) const {
  return index >= 0 && index < buttons_.size() &&
         buttons_[index].id == kToolPaletteCommandBase + ToolType::kCustomToolsButton;
}

void VMRToolBar::BeginHold(int index) {
  held_ = index;
  inside_ = false;
  poppedOut_ = false;
  // Remembered from the moment of the press, as it decides in MoveHold whether the menu waits for
  // the deadline.
  hadLastCustomTool_ = IsCustomToolsButton(index) && SelectedCustomTool().list != nullptr;
  // inside_ was just set to false, so this move to the centre counts as entering: it presses the
  // button down and starts the timer.
  MoveHold(widgets_[index]->rect().center());
}

void VMRToolBar::MoveHold(const QPoint& position) {
  QToolButton* widget = buttonWidget(held_);
  if (!widget) return;
  const bool inside = widget->rect().contains(position);
  // Only a crossing of the edge goes further. Leaving the button cancels the deadline, and coming
  // back starts a full new one.
  if (inside == inside_) return;
  inside_ = inside;
  widget->setDown(inside);
  holdTimer_.stop();
  if (!inside || poppedOut_) return;
  // The custom-tools button drops its menu down at once without a last custom tool to take up again.
  if (IsCustomToolsButton(held_)) {
    if (hadLastCustomTool_) {
      holdTimer_.start(kToolHoldMs);
    } else {
      OnHoldDeadline();
    }
    return;
  }
  // Only a group of variants pops out; at once when the current tool is one of them.
  const int group = held_ + 1;
  if (GetToolboxGroupCount(group) < 2) return;
  int g = 0;
  int i = 0;
  // The current tool may be a variant (g is the group) or the root entry itself (g is 0 and i is
  // the entry). A delay of 0 still opens the pop-out from the event loop, after this handler has
  // returned.
  const bool current = FindToolboxButton(CurrentToolType(), &g, &i) && (g == group || (g == 0 && i == group));
  holdTimer_.start(current ? 0 : kToolHoldMs);
}

void VMRToolBar::EndHold(bool released) {
  holdTimer_.stop();
  QToolButton* widget = buttonWidget(held_);
  const int index = held_;
  const bool selectTool = released && inside_ && !poppedOut_;
  // The hold is cleared before the command goes out, so code run by the command finds no button
  // held. The index was copied above for that reason.
  held_ = -1;
  inside_ = false;
  if (widget) widget->setDown(false);
  if (selectTool) SendCommand(buttons_[index].id);
  Refresh();
}

void VMRToolBar::OnHoldDeadline() {
  QToolButton* widget = buttonWidget(held_);
  if (!widget || !inside_) return;
  // Set before the nested loop starts, so a release handled meanwhile does not also select the
  // tool. The group is copied to a local because held_ may change during that loop.
  poppedOut_ = true;
  const int group = held_ + 1;
  // Beside the bar: to the right of a vertical bar in the left half of the main window, else to its left;
  // below a horizontal bar.
  const QRect button(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  int side = 2;
  QPoint anchor(button.left(), button.bottom() + 1);
  if (orientation() == Qt::Vertical) {
    // A floating bar is a window of its own; its main window is its parent's.
    const QWidget* frame = parentWidget() ? parentWidget()->window() : window();
    const bool leftHalf = mapToGlobal(rect().center()).x() < frame->mapToGlobal(QPoint(frame->width() / 2, 0)).x();
    side = leftHalf ? 0 : 1;
    // The width of a one-cell pop-out, 47 + 12 = 59. ToolPaletteFrame moves the left edge by a
    // further 47 per variant: three variants give a width of 200 that ends just before the button.
    const int outside = button.width() + 2 * (kDialogFrame + kInnerMargin);
    anchor = leftHalf ? QPoint(button.right() + 1, button.top()) : QPoint(button.left() - outside, button.top());
  }
  // The menu and the pop-out run event loops in which the bar may be destroyed, so the pointer is
  // checked after each before any member is used.
  QPointer<VMRToolBar> self(this);
  if (IsCustomToolsButton(held_)) {
    ShowCustomToolsDropDown(button, side);
    if (!self) return;
    EndHold(false);
    return;
  }
  const int chosen = ShowToolPalette(this, anchor, group, side);
  if (!self) return;
  CurrentSketchScope front(ActiveSketch());
  ToolboxButtonState state{};
  if (chosen > 0) {
    // PressToolboxButton takes the group first, GetToolboxButton the entry first. The toolbox is
    // pressed before it is asked, and the command is built from the entry it then reports.
    PressToolboxButton(group, chosen, 0);
    if (GetToolboxButton(chosen, group, &state)) SendCommand(kToolPaletteCommandBase + state.toolType);
  } else if (chosen == 0) {
    // The group's own button: its current variant, as a click on the palette's button gives.
    PressToolboxButton(0, group, 0);
    if (GetToolboxButton(group, 0, &state)) SendCommand(kToolPaletteCommandBase + state.toolType);
  } else {
    // With no cell chosen the group's root entry is still pressed, but no command is sent.
    PressToolboxButton(0, group, 0);
  }
  // Handling goes on as for a release.
  EndHold(false);
}

void VMRToolBar::ShowCustomToolsDropDown(const QRect& button, int side) {
  // The alignment flag of a menu that ends at its x.
  constexpr uint32_t kEndsAtX = 0x08;
  // The keys are read before the menu opens, so they are those held at that moment and not at the
  // choice.
  const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
  const uint32_t keys =
      (held.testFlag(Qt::ShiftModifier) ? kDropDownShift : 0u) | (held.testFlag(Qt::AltModifier) ? kDropDownAlt : 0u);
  QPoint at(button.left(), button.bottom() + 1);
  uint32_t flags = 0;
  if (side == 0) at = QPoint(button.right() + 1, button.top());
  if (side == 1) {
    at = QPoint(button.left(), button.top());
    flags = kEndsAtX;
  }
  QPointer<VMRToolBar> self(this);
  {
    CurrentSketchScope front(ActiveSketch());
    // A tool chosen for use is the one the script view shows.
    if (ShowCustomToolDropDown(at.x(), at.y(), flags, keys) && !(keys & kDropDownAlt)) {
      const SelectedToolRef chosen = SelectedCustomTool();
      // The selection may be empty or its index outside the list, so both are checked before the
      // item is read.
      if (chosen.list && chosen.index >= 0 && uint32_t(chosen.index) < chosen.list->count)
        ShowToolInScriptView(chosen.list->owner, ToolListItems(chosen.list)[chosen.index].tool);
    }
  }
  if (!self) return;
  if (QWidget* main = parentWidget() ? parentWidget()->window() : window()) main->activateWindow();
}

// Rebuilds the bar from nothing. The lists are emptied together with the bar and grow together,
// and the loop stops at the first entry the toolbox does not give, so index i - 1 stays matched to
// entry i.
void LayoutToolPalette(VMRToolBar* bar) {
  bar->clear();
  bar->buttons_.clear();
  bar->widgets_.clear();
  bar->actions_.clear();
  const int count = GetToolboxGroupCount(0);
  for (int i = 1; i <= count; ++i) {
    ToolboxButtonState state{};
    if (!GetToolboxButton(i, 0, &state)) break;
    const bool dropDown = state.hasVariants || state.toolType == ToolType::kCustomToolsButton;
    const PaletteButton button{kToolPaletteCommandBase + state.toolType, ImageOf(state.toolType, dropDown), dropDown};
    QAction* action = bar->addAction(QString());
    action->setCheckable(true);
    auto* widget = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    if (widget) {
      widget->setFixedSize(bar->buttonSize());
      widget->setIconSize(bar->imageSize());
      widget->setFocusPolicy(Qt::NoFocus);
      widget->installEventFilter(bar);
    }
    bar->buttons_.push_back(button);
    // Stored even when null, to keep the three lists the same length; buttonWidget's callers test
    // for null.
    bar->widgets_.push_back(widget);
    bar->actions_.push_back(action);
  }
  // Refresh sets an icon only where a variant has changed, so the first images must be put on
  // here.
  bar->ShowImages();
  bar->Refresh();
}

void DrawToolButton(VMRToolBar* bar, int top, QPainter* painter, int toolType, int left, bool pressed) {
  const QRect rect(QPoint(left, top), bar->buttonSize());
  QStyleOptionButton option;
  option.initFrom(bar);
  option.rect = rect;
  option.state = QStyle::State_Enabled | (pressed ? QStyle::State_Sunken | QStyle::State_On : QStyle::State_Raised);
  bar->style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, painter, bar);
  // A cell without a tool (type 0) shows just the empty button face.
  if (toolType <= 0) return;
  const QPixmap image = bar->ShownImage(ImageOf(toolType, false)).pixmap(bar->imageSize());
  // The size in logical pixels, so that an image made for a high-density screen is not drawn too
  // large. A 40-pixel image on a 47-pixel button at 0 covers 23 - 20 + 1 = 4 to 43.
  const QSize size = image.deviceIndependentSize().toSize();
  painter->drawPixmap(QRect(rect.center() - QPoint(size.width() / 2, size.height() / 2) + QPoint(1, 1), size), image);
}

int FindPaletteButtonOfTool(int32_t toolType, int* group) {
  int g = 0;
  int i = 0;
  if (!FindToolboxButton(toolType, &g, &i)) return -1;
  *group = g;
  // Variant 2 of group 5 gives index 4 and group 5; root entry 3 gives index 2 and group 0. When
  // the tool is not found, group is left unchanged.
  return (g != 0 ? g : i) - 1;
}

void UpdatePaletteButtonOfTool(int32_t toolType, VMRToolBar* bar) {
  int group = 0;
  const int index = FindPaletteButtonOfTool(toolType, &group);
  // The toolbox may know more entries than the bar has buttons, so the index is checked against
  // the bar as well.
  if (index < 0 || index >= bar->buttonCount() || !bar->button(index).dropDown) return;
  const PaletteButton button{kToolPaletteCommandBase + toolType, ImageOf(toolType, true), true};
  if (bar->button(index) != button) bar->SetButton(index, button);
}

QRect ToolPaletteFrame(const QPoint& anchor, int count, const QSize& button, int orientation, const QRect& workArea) {
  const int edges = 2 * kDialogFrame + 2 * kInnerMargin;
  QPoint at = anchor;
  if (orientation == 2) {
    const QSize size(button.width() + edges, button.height() * (count + 1) + edges);
    // bottom() is the last row inside the area, hence the + 1. With 1000 rows from 0, a pop-out
    // 200 high anchored at 900 moves up to 800.
    if (at.y() + size.height() > workArea.bottom() + 1) at.setY(workArea.bottom() + 1 - size.height());
    // Shifted left by half the extra width, 6 pixels, so that the cells line up with the button
    // above them.
    return {QPoint(at.x() - (size.width() - button.width()) / 2, at.y()), size};
  }
  const QSize size(button.width() * (count + 1) + edges, button.height() + edges);
  // Raised by the upper frame and margin, so the cells stand level with the held button.
  const int top = at.y() - (size.height() - button.height()) / 2;
  // Leftwards the pop-out ends where a one-button pop-out anchored there would.
  const int left = orientation == 1 ? at.x() - button.width() * count : at.x();
  return {QPoint(left, top), size};
}

int ShowToolPalette(VMRToolBar* bar, const QPoint& anchor, int group, int orientation) {
  const int count = GetToolboxGroupCount(group);
  if (count < 1) return -1;
  QScreen* screen = QGuiApplication::screenAt(anchor);
  if (!screen) screen = bar->screen();
  // Without a screen a very large area is used, so the upward move does not come into play at
  // ordinary positions.
  const QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
  CToolMenuWnd window(bar, group, orientation);
  return window.Run(ToolPaletteFrame(anchor, count, bar->buttonSize(), orientation, workArea));
}
