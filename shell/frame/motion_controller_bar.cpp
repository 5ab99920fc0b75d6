/*
 * Runs a tool bar for motion: a target menu, four command buttons, a speed box and a spin. User
 * input goes out through RunMotionBarCommand, ApplyMotionBarSpeed or a new selection, and the
 * controls are then set from CurrentMotionBarState by UpdateMotionBarControl. The refresh hook
 * installed by MotionBarServicesScope brings that state up to date before it updates the controls.
 * Work on objects is done inside a CurrentSketchScope for the active sketch. The flag editing_
 * keeps a refresh from overwriting a speed that is being typed.
 */
#include "shell/frame/motion_controller_bar.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>

#include "dialogs/controls/menu_button.h"
#include "dialogs/controls/smart_edit.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/census_services.h"
#include "interact/menus/selection_census.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "motion/motion_bar.h"
#include "motion/motion_engine.h"
#include "resources/string_table.h"
#include "shell/frame/main_frame.h"

namespace {

constexpr int kTargetMenuStringTitle = 1200;
constexpr int kTargetAllString = 1201;
constexpr int kTargetNoneString = 1202;
constexpr int kTargetSelectionString = 1203;
constexpr int kSpeedLabelString = 1374;
constexpr int kTargetNameLimit = 40;
constexpr int kSpinMiddle = 100;
constexpr int kSpinBottom = 200;

QString Resource(int id) { return QString::fromStdU16String(std::u16string(FindResourceString(uint32_t(id)))); }

// The status text of a command: the part of its text before the newline; the tool tip is the part after.
QString StatusPart(int id) { return Resource(id).section(QLatin1Char('\n'), 0, 0); }
// Takes everything after the first newline, so a text without one gives an empty tip.
QString TipPart(int id) { return Resource(id).section(QLatin1Char('\n'), 1); }

// Ties a button's command id to the entry of MotionBarState::states that enables and presses it.
// The place in kButtons is also the place in buttons_, and UpdateMotionBarControl relies on the
// two matching.
struct ButtonSlot {
  int id;
  const char* icon;
  int state;  // the state table's index
};
constexpr ButtonSlot kButtons[4] = {
    {kMotionBarAnimateId, ":/icons/motion_animate.svg", MotionBarCommand::kAnimate},
    {kMotionBarStopId, ":/icons/motion_stop.svg", MotionBarCommand::kStop},
    {kMotionBarReverseId, ":/icons/motion_reverse.svg", MotionBarCommand::kReverse},
    {kMotionBarPauseId, ":/icons/motion_pause.svg", MotionBarCommand::kPause},
};

CMotionBar* BarOfHost() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* frame = dynamic_cast<CMainFrame*>(top)) return frame->motionBarIfMade();
  }
  return nullptr;
}

// isHidden looks at the bar's own state, so a bar can count as shown while its window is not
// visible.
bool BarShown(const CMotionBar* bar) { return bar && !bar->isHidden(); }

}  // namespace

CMotionBar::CMotionBar(QWidget* parent) : CImageListToolBar(Resource(kMotionBarTitleString), parent) {
  setObjectName(QStringLiteral("MotionController"));
  // Slot 0: the target menu button.
  target_ = new CMenuButton(kMotionBarTargetId, Resource(kTargetNoneString), this);
  target_->setFixedSize(201, 28);
  target_->setToolTip(TipPart(kMotionBarTargetId));
  target_->setStatusTip(StatusPart(kMotionBarTargetId));
  target_->SetCommandSink([this](int id, CMenuButton*) { OnCommand(id); });
  addWidget(target_);
  addSeparator();
  const auto addButton = [this](const ButtonSlot& slot, int k) {
    QAction* action = addAction(QIcon(QString::fromLatin1(slot.icon)), TipPart(slot.id));
    action->setStatusTip(StatusPart(slot.id));
    // commandAction finds the action again by this id.
    action->setData(slot.id);
    connect(action, &QAction::triggered, this, [this, id = slot.id] { OnCommand(id); });
    buttons_[k] = action;
  };
  addButton(kButtons[0], 0);
  addButton(kButtons[1], 1);
  addSeparator();
  addButton(kButtons[2], 2);
  addButton(kButtons[3], 3);
  addSeparator();
  label_ = new QLabel(Resource(kSpeedLabelString), this);
  label_->setFont(QApplication::font());
  addWidget(label_);
  speed_ = new SmartEdit(QString(), false, this);
  // The box shows a range of speeds with its marker between them.
  speed_->AddAcceptedChars();
  speed_->setObjectName(QStringLiteral("MotionSpeed"));
  speed_->setAlignment(Qt::AlignCenter);
  QFont font = speed_->font();
  font.setPixelSize(14);
  speed_->setFont(font);
  speed_->setToolTip(TipPart(kMotionBarSpeedId));
  speed_->setStatusTip(StatusPart(kMotionBarSpeedId));
  const int labelWidth = QFontMetrics(label_->font()).horizontalAdvance(label_->text());
  // Label and box share a fixed width: a label of 60 pixels leaves 200 - 60 - 16 = 124 for the
  // box, and one of 150 would leave 34, which is raised to 40.
  speed_->setFixedSize(std::max(40, 200 - labelWidth - 16), QFontMetrics(font).height() + 7);
  speed_->installEventFilter(this);
  connect(speed_, &QLineEdit::returnPressed, this, [this] { ApplySpeed(); });
  addWidget(speed_);
  // The spin: two arrows; the up arrow lowers the position toward 0 (faster), the down arrow raises it
  // toward 200 (slower); it rests at 100.
  spin_ = new QScrollBar(Qt::Vertical, this);
  spin_->setRange(0, kSpinBottom);
  spin_->setSingleStep(1);
  // A page step of 0 means a click on the track between the arrows does not move the position.
  spin_->setPageStep(0);
  spin_->setValue(kSpinMiddle);
  spin_->setFixedSize(16, 26);
  spin_->setToolTip(TipPart(kMotionBarSpinId));
  spin_->setStatusTip(StatusPart(kMotionBarSpinId));
  spin_->installEventFilter(this);
  connect(spin_, &QAbstractSlider::actionTriggered, this, [this] { OnSpinAction(); });
  addWidget(spin_);
}

// Gives a target that is still lit its own flags back before the bar goes.
CMotionBar::~CMotionBar() { Highlight(nullptr); }

QAction* CMotionBar::commandAction(int id) const {
  for (QAction* action : buttons_)
    if (action && action->data().toInt() == id) return action;
  return nullptr;
}

// Moves the focus from the bar's controls to the top-level window, so that further keys do not
// land in the speed box or the spin.
void CMotionBar::ReturnFocus() {
  if (QWidget* window = this->window()) window->setFocus();
}

void CMotionBar::OnCommand(int id) {
  // A pending refresh could still change the enabled states tested below, so it is run first.
  if (CommandRefreshPending()) FlushCommandRefresh();
  // The menu button reports its id plus an offset. This is handled before the range test and
  // returns without moving the focus, since the choice is made in the menu.
  if (id == kMotionBarTargetId + kMenuButtonCommandOffset) {
    if (target_->isEnabled()) RunTargetMenu();
    return;
  }
  if (id < kMotionBarFirstId || id > kMotionBarLastId) return;
  QAction* action = commandAction(id);
  // The speed command has no action of its own, so the spin's enabled state stands in for it;
  // another id without an action counts as disabled.
  const bool enabled = action ? action->isEnabled() : id == kMotionBarSpinId && spin_->isEnabled();
  if (enabled && id != kMotionBarTargetId) RunMotionBarCommand(MotionBarCommandType(id));
  ReturnFocus();
  // Cleared only after ReturnFocus: if the speed box loses the focus there, the FocusOut branch of
  // eventFilter must still find editing_ set in order to queue the typed speed.
  editing_ = false;
}

void CMotionBar::OnSpinAction() {
  // actionTriggered arrives when the slider position has moved but value() has not, so the new
  // place is read from sliderPosition.
  const int position = spin_->sliderPosition();
  // From 100, a step to 101 means slower and one to 99 faster. At the ends the position cannot
  // move, so an equal position counts as slower at 200 and as faster elsewhere, which keeps a held
  // arrow working at 0 as well.
  const bool slower = position > lastSpin_ || (position == lastSpin_ && position == kSpinBottom);
  if (CommandRefreshPending()) FlushCommandRefresh();
  if (spin_->isEnabled()) RunMotionBarCommand(slower ? MotionBarCommand::kSlower : MotionBarCommand::kFaster);
  lastSpin_ = position;
}

bool CMotionBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == spin_ && event->type() == QEvent::MouseButtonRelease) {
    // End of scrolling: the spin rests in the middle again.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Queued because the filter sees the release before the scroll bar does. setValue does
          // not emit actionTriggered, so recentring runs no command.
          spin_->setValue(kSpinMiddle);
          // Must be reset together with the value: with 90 left here, the next up step to 99 would
          // look like a move down and run the slower command.
          lastSpin_ = kSpinMiddle;
          ReturnFocus();
        },
        Qt::QueuedConnection);
  }
  if (watched == speed_ && event->type() == QEvent::FocusIn) {
    if (speed_->text().contains(QString::fromStdU16String(GroupString(3, 31)))) speed_->SetSelectAll(true);
    editing_ = true;
    // Remembers the sketch's change counter, so that UpdateMotionBarControl can tell when the
    // sketch has changed under an edit.
    if (Sketch* front = ActiveSketch()) editStamp_ = front->changeCounter;
  }
  // ApplySpeed clears editing_ before it gives the focus back, so the focus loss that follows
  // Enter does not apply the speed again.
  if (watched == speed_ && event->type() == QEvent::FocusOut) {
    // Leaving the edit applies what was typed (Enter already did).
    if (editing_ && speed_->isModified())
      QMetaObject::invokeMethod(
          this, [this] { ApplySpeed(); }, Qt::QueuedConnection);
  }
  return CImageListToolBar::eventFilter(watched, event);
}

// Reads the box and applies its value to the active sketch. Text that does not parse and a value
// that ApplyMotionBarSpeed refuses end alike: a beep, and the box goes back to the text of the
// current state. Without an active sketch nothing happens and editing_ stays as it was.
void CMotionBar::ApplySpeed() {
  if (writing_) return;
  Sketch* front = ActiveSketch();
  if (!front) return;
  bool applied = false;
  {
    CurrentSketchScope current(front);
    double value = 0;
    if (speed_->GetValue(&value, false) && ApplyMotionBarSpeed(value)) {
      applied = true;
      if (!editDisabled_) MarkCommandsDirty(kMotionStateCommandCategory);
    }
  }
  editing_ = false;
  if (!applied) {
    Host().Beep();
    speed_->setEnabled(!editDisabled_);
    SetSpeedText(editDisabled_ ? QString() : QString::fromStdU16String(CurrentMotionBarState().speedText));
  }
  // While the left button is down, the focus is left alone so as not to disturb a click in
  // progress.
  if (!(QApplication::mouseButtons() & Qt::LeftButton) && speed_->hasFocus()) ReturnFocus();
}

void CMotionBar::SetSpeedText(const QString& text) {
  // Writing the same text again would still reset the cursor and the modified flag.
  if (speed_->text() == text) return;
  // ApplySpeed returns at once while this is set, so text written by the program is not taken as
  // an entry.
  writing_ = true;
  speed_->setText(text);
  writing_ = false;
}

// Brings one control into line with its state entry; a negative index does so for every entry in
// turn.
void CMotionBar::UpdateMotionBarControl(int index) {
  if (index < 0) {
    for (int i = 0; i < kMotionBarStateCount; ++i) UpdateMotionBarControl(i);
    return;
  }
  const MotionBarState& state = CurrentMotionBarState();
  const int32_t s = state.states[index];
  switch (index) {
    // The faster entry governs the label and the whole spin, which is why the slower entry has
    // nothing to do.
    case MotionBarCommand::kFaster:
      label_->setEnabled(s != kMotionControlDisabled);
      spin_->setEnabled(s != kMotionControlDisabled);
      return;
    case MotionBarCommand::kSlower:
      return;
    case MotionBarCommand::kSpeed: {
      const Sketch* front = ActiveSketch();
      // An edit ends when the sketch has changed since it began, but a box that still has the
      // focus is marked as edited again just below. So if the counter goes from 7 to 8, the text
      // is replaced only once the focus is elsewhere.
      if (editing_ && front && front->changeCounter != editStamp_) editing_ = false;
      editDisabled_ = s == kMotionControlDisabled;
      speed_->setEnabled(!editDisabled_);
      if (speed_->hasFocus()) editing_ = true;
      if (!editing_) SetSpeedText(editDisabled_ ? QString() : QString::fromStdU16String(state.speedText));
      return;
    }
    case MotionBarCommand::kTarget:
      target_->setEnabled(s != kMotionTargetNone);
      target_->SetArrowHidden(s == kMotionTargetNone);
      UpdateTargetCaption();
      return;
    default:
      for (int k = 0; k < 4; ++k) {
        // An index that matches none of the four buttons falls through without effect.
        if (kButtons[k].state != index) continue;
        buttons_[k]->setEnabled(s != kMotionControlDisabled);
        buttons_[k]->setCheckable(true);
        // A click toggles a checkable action by itself; this puts the mark back to what the state
        // says.
        buttons_[k]->setChecked(s == kMotionControlPressed);
      }
  }
}

void CMotionBar::UpdateTargetCaption() {
  const int32_t target = CurrentMotionBarState().states[MotionBarCommand::kTarget];
  QString caption;
  if (target == kMotionTargetAll) {
    caption = Resource(kTargetAllString);
  } else if (target == kMotionTargetNone) {
    caption = Resource(kTargetNoneString);
  } else {
    GenusIndex genus{};
    int plural = 0;
    const QString name =
        CensusGenus(&genus, &plural) ? QString::fromStdU16String(GenusTitle(genus, plural)) : QString();
    caption = Resource(kTargetSelectionString) + name;
    // The button is 201 wide, so a caption over 173 pixels loses its leading words and shows the
    // name alone.
    if (target_->fontMetrics().horizontalAdvance(caption) > target_->width() - 28) caption = name;
  }
  if (target_->text() != caption) target_->setText(caption);
}

// Lights one object at a time, or none for null. A hidden target is shown while lit, with its own
// hiddenState kept in highlightedHidden_.
void CMotionBar::Highlight(GObj* object) {
  if (object == highlighted_) return;
  Sketch* front = ActiveSketch();
  // The old object is restored before the new one is lit, because both use the single
  // highlightedHidden_.
  if (highlighted_ && front) {
    CurrentSketchScope current(front);
    highlighted_->hotFlags &= static_cast<uint8_t>(~kHotFlagHot);
    highlighted_->hiddenState = highlightedHidden_;
    InvalidateObject(highlighted_);
  }
  highlighted_ = object;
  if (object && front) {
    CurrentSketchScope current(front);
    highlightedHidden_ = object->hiddenState;
    object->hotFlags |= kHotFlagHot;
    object->hiddenState = kShown;
    InvalidateObject(object);
  }
  if (front) {
    CurrentSketchScope current(front);
    // One flush draws both the object that went dark and the one that was lit.
    RenderServices().FlushSketchViews(1);
  }
}

// Offers the motion targets in a menu, lights the one under the pointer and selects the one
// chosen. The targets are copied into a vector so that the list can be freed before the menu
// starts its own event loop. Handles that give no object are left out, and without targets no menu
// opens.
void CMotionBar::RunTargetMenu() {
  Sketch* front = ActiveSketch();
  if (!front) return;
  std::vector<GObj*> targets;
  {
    CurrentSketchScope current(front);
    ListOffset list = CollectMotionTargets();
    uint32_t count = 0;
    const uint32_t* elements = list ? ListElements(list, &count) : nullptr;
    for (uint32_t i = 0; i < count; ++i)
      if (GObj* object = GObjOfHandle(GObjHandle{elements[i]})) targets.push_back(object);
    ListHeapFree(&list);
  }
  if (targets.empty()) return;
  QMenu menu(this);
  menu.addAction(Resource(kTargetMenuStringTitle))->setEnabled(false);
  menu.addSeparator();
  for (size_t i = 0; i < targets.size(); ++i) {
    char16_t name[kTargetNameLimit + 1] = {};
    {
      CurrentSketchScope current(front);
      CensusTextServices().ObjectName(targets[i], name, kTargetNameLimit + 1);
    }
    // The data holds the target's index plus a base, which the hover and choice code subtract
    // again. The title and separator carry no data, so they match no target.
    menu.addAction(QString::fromStdU16String(std::u16string(name)))->setData(kMotionTargetItemFirst + int(i));
  }
  connect(&menu, &QMenu::hovered, this, [&](QAction* action) {
    const int item = action->data().isValid() ? action->data().toInt() - kMotionTargetItemFirst : -1;
    Highlight(item >= 0 && item < int(targets.size()) ? targets[size_t(item)] : nullptr);
  });
  if (menuShown_) {
    connect(&menu, &QMenu::aboutToShow, this, [&] {
      // exec blocks until the menu closes, so the callback is queued to run from the menu's event
      // loop.
      QMetaObject::invokeMethod(
          this, [this, m = &menu] { menuShown_(m); }, Qt::QueuedConnection);
    });
  }
  QPoint at = target_->mapToGlobal(QPoint(0, target_->height()));
  const QPoint cursor = QCursor::pos();
  // The menu starts at the button's left edge but moves right to stay within 90 pixels of the
  // pointer: with the edge at 300, a pointer at 450 gives 360, while one at 350 leaves it at 300.
  if (cursor.x() - 90 > at.x()) at.setX(cursor.x() - 90);
  QAction* chosen = menu.exec(at);
  // Done whether or not a target was chosen, and before selecting, so the object has its own
  // hidden state back by then.
  Highlight(nullptr);
  if (!chosen || !chosen->data().isValid()) return;
  const int item = chosen->data().toInt() - kMotionTargetItemFirst;
  if (item < 0 || item >= int(targets.size())) return;
  CurrentSketchScope current(front);
  // The choice replaces the selection, and is not reached when the menu is dismissed.
  DeselectAll();
  SelectGObj(targets[size_t(item)]);
}

void CMotionBar::showEvent(QShowEvent* event) {
  CImageListToolBar::showEvent(event);
  // The first showing sets each control at once from the state as it stands.
  if (!initialised_) {
    initialised_ = true;
    UpdateMotionBarControl(-1);
  }
  // RefreshMotionBar passes over a hidden bar, so its controls may be out of date when it is shown
  // again.
  MarkCommandsDirty(kMotionStateCommandCategory);
}

void CMotionBar::hideEvent(QHideEvent* event) {
  CImageListToolBar::hideEvent(event);
  MarkCommandsDirty(kMotionStateCommandCategory);
}

// ---- what the census asks of the bar ----

struct MotionBarServicesScope::Saved {
  CommandHostServiceOpsInstaller host{[] {
    // Starts from the operations already installed and replaces two of them, so the others keep
    // working.
    CommandHostServiceOps ops = InstalledCommandHostServiceOps();
    ops.MotionBarVisible = [] { return BarShown(BarOfHost()) ? 1 : 0; };
    ops.RefreshMotionBar = [] {
      // The bar is looked up at each call, so the hooks can be installed before it exists.
      CMotionBar* bar = BarOfHost();
      if (!BarShown(bar)) return;
      // The state must be worked out first, as UpdateMotionBarControl only copies it to the
      // controls.
      UpdateMotionBarState();
      bar->UpdateMotionBarControl(-1);
    };
    return ops;
  }()};
};

MotionBarServicesScope::MotionBarServicesScope() : saved_(new Saved) {}
MotionBarServicesScope::~MotionBarServicesScope() { delete saved_; }
