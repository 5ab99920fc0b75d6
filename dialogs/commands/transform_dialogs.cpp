/*
 * Runs the Translate, Rotate and Dilate dialogs over one shared transformation record. A maker
 * builds the dialog on the stack, its Build creates the controls and ends with a refresh that
 * fills them from the record and the marked objects. A radio click saves the controls into the
 * record, passes the record to the command's callback and refreshes again; a click in the sketch
 * only refreshes. The sketch captured at construction is made current around each save, refresh
 * and callback, since the mark lookups name no sketch themselves. A failed number check leaves the
 * old number in the record and clears its valid flag.
 */
#include "dialogs/commands/transform_dialogs.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>

#include "dialogs/controls/mfs_button.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/dialog_makers.h"
#include "dialogs/windows/dialog_holds.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "interact/commands/label_multiple.h"
#include "kinds/kind_support.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "resources/string_table.h"

namespace {

using namespace MarkSlotIndex;

constexpr uint32_t kStringMarkCentre = 36890;
// String group 7: the long angle unit names from index 7, the distance unit suffixes from 10 and the angle
// unit suffixes from 13, by the page's unit.
constexpr int kUnitGroup = 7;
constexpr int kAngleNameIndex = 7;
// The page's unit is added to this base: distance unit 2 reads entry 12, the last one before the
// angle suffixes begin at 13. The order of the entries in the string group must therefore match
// the unit values.
constexpr int kDistanceSuffixIndex = 10;
constexpr int kAngleSuffixIndex = 13;
// The templates of string group 17 that join marked objects: about the centre, an angle by three points, a
// ratio of two segments, a ratio of three points.
constexpr int kCentreTemplate = 30;
constexpr int kPointAngleTemplate = 31;
constexpr int kSegmentRatioTemplate = 32;
constexpr int kPointRatioTemplate = 33;
// The marked texts are at least this wide, so that the dialogs keep their size as objects are marked.
constexpr int kMarkedTextWidth = 140;

// The translation modes and choice states of the visibility table.
constexpr uint8_t kModePolar = 1;
constexpr uint8_t kModeRectangular = 2;
constexpr uint8_t kModeVector = 4;
constexpr uint8_t kDistanceFixed = 1;
constexpr uint8_t kDistanceMarked = 2;
constexpr uint8_t kAngleFixed = 4;
constexpr uint8_t kAngleMarked = 8;
constexpr uint8_t kVerticalFixed = 16;
constexpr uint8_t kVerticalMarked = 32;
// All six choice bits. A state has one bit from each of the three pairs, so a row with this mask
// matches in every state and only its mode decides.
constexpr uint8_t kAnyState = 0x3F;
constexpr uint8_t kRuleDisable = 0;
constexpr uint8_t kRuleHide = 1;
constexpr uint8_t kRuleShow = 2;

namespace T = TranslateControl;
// The fixed radios use the show rule and the marked radios the disable rule, so both radios of a
// pair stay visible while the other is chosen. The edits, units and marked texts use the hide
// rule, because the two forms of one value take turns. The three mode radios have no row, so the
// table never touches them.
constexpr TranslateVisibilityRow kTranslateVisibility[] = {
    {T::kFixedDistance, kModePolar | kModeRectangular, kDistanceFixed, kRuleShow},
    {T::kMarkedDistance, kModePolar | kModeRectangular, kDistanceMarked, kRuleDisable},
    {T::kDistanceEdit, kModePolar | kModeRectangular, kDistanceFixed, kRuleHide},
    {T::kDistanceUnit, kModePolar | kModeRectangular, kDistanceFixed, kRuleHide},
    {T::kMarkedDistanceText, kModePolar | kModeRectangular, kDistanceMarked, kRuleHide},
    {T::kHorizontalLabel, kModeRectangular, kDistanceFixed | kDistanceMarked, kRuleHide},
    {T::kByLabel, kModePolar, kDistanceFixed | kDistanceMarked, kRuleHide},
    {T::kFixedVertical, kModeRectangular, kVerticalFixed, kRuleShow},
    {T::kMarkedVertical, kModeRectangular, kVerticalMarked, kRuleDisable},
    {T::kVerticalEdit, kModeRectangular, kVerticalFixed, kRuleHide},
    {T::kVerticalUnit, kModeRectangular, kVerticalFixed, kRuleHide},
    {T::kMarkedVerticalText, kModeRectangular, kVerticalMarked, kRuleHide},
    {T::kVerticalLabel, kModeRectangular, kVerticalFixed | kVerticalMarked, kRuleHide},
    {T::kFixedAngle, kModePolar, kAngleFixed, kRuleShow},
    {T::kMarkedAngle, kModePolar, kAngleMarked, kRuleDisable},
    {T::kAngleEdit, kModePolar, kAngleFixed, kRuleHide},
    {T::kAngleUnit, kModePolar, kAngleFixed, kRuleHide},
    {T::kMarkedAngleText, kModePolar, kAngleMarked, kRuleHide},
    {T::kAtLabel, kModePolar, kAngleFixed | kAngleMarked, kRuleHide},
    {T::kFromLabel, kModeVector, kAnyState, kRuleHide},
    {T::kToLabel, kModeVector, kAnyState, kRuleHide},
    {T::kTailText, kModeVector, kAnyState, kRuleHide},
    {T::kHeadText, kModeVector, kAnyState, kRuleHide},
};

// The controls whose press does not check the numbers typed so far (zero-terminated).
constexpr uint16_t kTranslateNoCheck[] = {T::kPolar,          T::kRectangular,    T::kMarkedVector,
                                          T::kMarkedDistance, T::kMarkedVertical, 0};
constexpr uint16_t kRotateNoCheck[] = {RotateControl::kMarkedAngle, 0};
constexpr uint16_t kDilateNoCheck[] = {DilateControl::kMarkedRatio, 0};

QString Resource(uint32_t id) { return QString::fromStdU16String(std::u16string(FindResourceString(id))); }
QString UnitText(int index) { return QString::fromStdU16String(GroupString(kUnitGroup, index)); }

// The line between the numerator and the denominator of a fixed ratio: black along its top edge.
class FractionBar : public QWidget {
 public:
  explicit FractionBar(QWidget* parent) : QWidget(parent) {
    // The id lets CDilateDlg::RefreshFromData find the bar and hide it together with the two
    // edits.
    SetControlId(this, DilateControl::kFractionBar);
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.drawLine(0, 0, width() - 1, 0);
  }
};

// The page's angle for a marked angle: a marked measurement, else a marked marker, else three points. The
// points read in the order they were marked, as the rotation takes them: from the first towards the last
// about the vertex.
MfsNode* MarkedAngleText() {
  // The order decides when several kinds of mark are set at once: a measurement wins over a
  // marker, and the three points are used only when neither is set.
  if (IsMarkSet(kAngleMeasurement)) return MarkedObjectText(kAngleMeasurement);
  if (IsMarkSet(kAngleMarker)) return MarkedObjectText(kAngleMarker);
  return TransformDialogItemText(kAngleFirstPoint, kAngleVertex, kPointAngleTemplate, kAngleLastPoint);
}

MfsNode* CentreText() { return TransformDialogItemText(kCentre, kCentre, kCentreTemplate, kCentre); }

// The sketch of the record, current while a dialog works on it.
class SketchScope {
 public:
  explicit SketchScope(Sketch* sketch) {
    // The optional leaves the scope out when there is no sketch; whatever sketch is current then
    // stays current.
    if (sketch) scope_.emplace(sketch);
  }

 private:
  std::optional<CurrentSketchScope> scope_;
};

}  // namespace

RememberedPlace& TransformDialogPlace() {
  // One static object serves all three dialogs, so a place stored by Rotate is also the one
  // Translate opens at.
  static RememberedPlace place;
  return place;
}

// --- what the three share ---

CTransformDialog::CTransformDialog(int layoutId, TransformationParameters* record, void* owner,
                                   TransformChangeCallback change, int flag, QWidget* parent)
    : CVMRDialog(record ? &CTransformDialog::Apply : nullptr, layoutId, &link_, flag == 1, parent) {
  // The base constructor received only the address of link_, whose own initialisers run after the
  // base is built, so the fields can be filled no earlier than here. Capturing the sketch now ties
  // later saves and callbacks to it, whatever sketch is current by then.
  link_.sketch = CurrentSketch();
  link_.record = record;
  link_.owner = owner;
  link_.change = change;
  // The objects the command transforms and the marks it transforms by: the dialog ends as Cancel when one
  // of them leaves the page. The preview's images, which come and go with the values, are not held; what
  // they are made from is.
  if (Sketch* sketch = record ? link_.sketch : nullptr) {
    // The selection list ends at null or at the kGObjUnlinked marker, so both must stop the walk.
    for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) {
      if (!(o->hotFlags & kHotFlagDimmed)) {
        HoldObjectInDialog(this, o);
        continue;
      }
      // A dimmed object is replaced by its parents that are not dimmed; empty parent slots are
      // skipped. An object can be held more than once this way, for instance when it is selected
      // and is also a parent of a dimmed one.
      uint32_t count = 0;
      ListElements(o->parents, &count);
      for (uint32_t slot = 0; slot < count; ++slot)
        if (GObj* parent = ParentObjectAt(o, int(slot)); parent && !(parent->hotFlags & kHotFlagDimmed))
          HoldObjectInDialog(this, parent);
    }
    // Only slots that are set and still have an object count; other slots may carry nothing to
    // hold.
    for (const MarkSlot& slot : sketch->markSlots)
      if (slot.state == kMarkSet && slot.object) HoldObjectInDialog(this, slot.object);
  }
  SetCaption(DialogText(layoutId, 0));
  setWindowTitle(DialogText(layoutId, 0));
}

CTransformDialog::CTransformDialog(int layoutId, QWidget* parent)
    : CTransformDialog(layoutId, nullptr, nullptr, nullptr, 0, parent) {}

// A static function, because the base takes a plain callback plus a data pointer, which here is
// the address of link_. It returns 0 whether or not the command was called, and without a record
// or callback it does nothing.
int CTransformDialog::Apply(void* data) {
  const auto* link = static_cast<const Link*>(data);
  if (!link->record || !link->change) return 0;
  SketchScope scope(link->sketch);
  link->change(link->owner, link->record);
  return 0;
}

QWidget* CTransformDialog::Control(int id) const { return FindControl(this, id); }

void CTransformDialog::DeliverSketchClick(DialogApplyCallback) { RefreshFromData(); }

bool CTransformDialog::SaveAndApply(bool save) {
  const bool result = CVMRDialog::SaveAndApply(save);
  // The base call has reported failure, so the command is told from here. Dropping this line would
  // leave its preview showing the last valid values while the edit holds a rejected one.
  if (save && !result) Apply(&link_);
  return result;
}

bool CTransformDialog::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(TransformDialogPlace(), store, point);
}

bool CTransformDialog::UpdateData(bool save) {
  // Without a record there is nothing to read or store, and that counts as success. This check
  // also protects Save, which uses the record without testing it.
  if (!link_.record) return true;
  SketchScope scope(link_.sketch);
  if (save) return Save();
  RefreshFromData();
  return true;
}

void CTransformDialog::OnRadio() {
  // The result is ignored on purpose of the refresh that follows: it shows the record, so an edit
  // whose text was rejected gets its last good number back. In Rotate and Dilate a save stopped by
  // the missing centre stores nothing, and the refresh moves the radio back to the stored choice.
  SaveAndApply(true);
  RefreshFromData();
}

QAbstractButton* CTransformDialog::AddRadio(int id) {
  auto* radio = new QRadioButton(DialogText(layoutId(), id), this);
  SetControlId(radio, id);
  // The clicked signal comes from the user and not from setChecked. With toggled instead, the
  // CheckRadio calls of a refresh would start another save in the middle of updating the controls.
  connect(radio, &QRadioButton::clicked, this, [this] { OnRadio(); });
  return radio;
}

QLabel* CTransformDialog::AddLabel(int id) {
  auto* label = new QLabel(DialogText(layoutId(), id), this);
  SetControlId(label, id);
  return label;
}

SmartEdit* CTransformDialog::AddNumberEdit(int id) {
  auto* edit = new QLineEdit(this);
  SetControlId(edit, id);
  // The number field takes the edit's place, with the edit's font in the dialogs' face.
  SmartEdit* field = AttachSmartEdit(this, id);
  field->setHidden(false);
  return field;
}

CMfsButton* CTransformDialog::AddMarkedText(int id) {
  auto* text = new CMfsButton(0, this);
  SetControlId(text, id);
  text->setText(DialogText(layoutId(), id));
  // The text is a button class used for display, so it is kept out of the tab order. Its layout
  // caption stands until ShowText replaces it.
  text->setFocusPolicy(Qt::NoFocus);
  text->SetWrap(false);
  text->SetAlignment(0);
  text->setMinimumWidth(kMarkedTextWidth);
  return text;
}

QWidget* CTransformDialog::AddButtons() {
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = AddDialogButton(buttons, kIdOk, DialogText(layoutId(), kIdOk), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QPushButton* cancel =
      AddDialogButton(buttons, kIdCancel, DialogText(layoutId(), kIdCancel), QDialogButtonBox::RejectRole);
  QPushButton* help = AddDialogButton(buttons, kIdHelp, DialogText(layoutId(), kIdHelp), QDialogButtonBox::HelpRole);
  // Checked once while building; the button does not follow later changes of the help topics.
  help->setEnabled(HelpTopicsAvailable());
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  return buttons;
}

// Returns a copy, so a change to it reaches the record only through SetFields. Both need a record,
// which the callers make sure of first.
TransformRecordFields CTransformDialog::Fields() const { return TransformFieldsOf(*link_.record); }

void CTransformDialog::SetFields(const TransformRecordFields& fields) { SetTransformFields(link_.record, fields); }

// The caller gives the text away: it goes to the button, or is freed here when the id has no such
// button. The result tells the callers whether to enable the radio that uses the marked value.
bool CTransformDialog::ShowText(int id, MfsNode* text) {
  auto* button = dynamic_cast<CMfsButton*>(Control(id));
  if (!button) {
    FreeMfsNode(text);
    return false;
  }
  const bool has = button->SetMfsText(text);
  // The new text may need another size, so the layout is asked to measure the button again.
  button->updateGeometry();
  return has;
}

bool CTransformDialog::ReadEdit(int id, double* value) {
  auto* edit = dynamic_cast<SmartEdit*>(Control(id));
  // The number goes to a local first, so a failed read leaves the caller's value, usually a field
  // of the record, as it was. A missing control counts as a failed read.
  double read = 0;
  if (!edit || !edit->GetValue(&read, true)) return false;
  *value = read;
  return true;
}

void CTransformDialog::WriteEdit(int id, double value) {
  if (auto* edit = dynamic_cast<SmartEdit*>(Control(id))) edit->SetValue(value);
}

bool CTransformDialog::CentreMarkedOrSay() {
  if (IsMarkSet(kCentre)) return true;
  ShowDialogMessage(Resource(kStringMarkCentre));
  return false;
}

namespace {

void Check(const QWidget* dialog, int id, bool on) {
  if (auto* button = qobject_cast<QAbstractButton*>(FindControl(dialog, id))) button->setChecked(on);
}
bool Checked(const QWidget* dialog, int id) {
  const auto* button = qobject_cast<const QAbstractButton*>(FindControl(dialog, id));
  return button && button->isChecked();
}
void Show(const QWidget* dialog, int id, bool on) {
  if (QWidget* control = FindControl(dialog, id)) control->setVisible(on);
}
void Enable(const QWidget* dialog, int id, bool on) {
  if (QWidget* control = FindControl(dialog, id)) control->setEnabled(on);
}
bool Shown(const QWidget* dialog, int id) {
  const QWidget* control = FindControl(dialog, id);
  // isHidden reports only the control's own hidden state. isVisible would also be false while the
  // dialog itself is not yet on the screen.
  return control && !control->isHidden();
}
// The first of a pair or group of radios checked by the value (0 the first).
void CheckRadio(const QWidget* dialog, int first, int count, int value) {
  // The ids must be consecutive. With first 1016, count 3 and value 2, radio 1018 is checked. Qt
  // ignores unchecking the checked button of an exclusive group, so the old radio goes off when
  // the new one is checked, and a value out of range leaves the old one checked.
  for (int i = 0; i < count; ++i) Check(dialog, first + i, i == value);
}
// Which of them is checked (the first when none is).
int CheckedRadio(const QWidget* dialog, int first, int count) {
  for (int i = 0; i < count; ++i)
    if (Checked(dialog, first + i)) return i;
  return 0;
}
// A radio group of the ids: one checked at a time.
void Group(QWidget* dialog, std::initializer_list<int> ids) {
  // The dialog owns the group. Ids without a button are skipped, so the controls must exist before
  // this is called.
  auto* group = new QButtonGroup(dialog);
  for (int id : ids)
    if (auto* button = qobject_cast<QAbstractButton*>(FindControl(dialog, id))) group->addButton(button);
}

}  // namespace

// --- Translate ---

CTranslateDlg::CTranslateDlg(QWidget* parent) : CTransformDialog(kTranslateDialogLayout, parent) { Build(); }

CTranslateDlg::CTranslateDlg(TransformationParameters* record, void* owner, TransformChangeCallback change, int flag,
                             QWidget* parent)
    : CTransformDialog(kTranslateDialogLayout, record, owner, change, flag, parent) {
  // Build runs in the derived constructor because it ends in a virtual refresh; called from the
  // base constructor, that would not reach this class's override.
  Build();
}

void CTranslateDlg::Build() {
  auto* layout = new QVBoxLayout(this);
  auto* modes = new QGroupBox(DialogText(kTranslateDialogLayout, -1), this);
  auto* modeRow = new QHBoxLayout(modes);
  for (int id : {T::kPolar, T::kRectangular, T::kMarkedVector}) modeRow->addWidget(AddRadio(id));
  layout->addWidget(modes);

  // Rows of the polar and rectangular modes share their places: the distance (horizontal distance) first,
  // then the angle (vertical distance); the marked vector's rows come last.
  auto* grid = new QGridLayout;
  // Two controls can share a cell because their table rows have no mode in common: the horizontal
  // label shows only in rectangular mode and the by label only in polar mode. A control moved into
  // a shared cell needs a row that keeps it apart in the same way.
  grid->addWidget(AddLabel(T::kHorizontalLabel), 0, 0);
  grid->addWidget(AddLabel(T::kByLabel), 0, 0);
  grid->addWidget(AddRadio(T::kFixedDistance), 0, 1);
  grid->addWidget(AddNumberEdit(T::kDistanceEdit), 0, 2);
  grid->addWidget(AddLabel(T::kDistanceUnit), 0, 3);
  grid->addWidget(AddRadio(T::kMarkedDistance), 1, 1);
  grid->addWidget(AddMarkedText(T::kMarkedDistanceText), 1, 2, 1, 2);
  grid->addWidget(AddLabel(T::kVerticalLabel), 2, 0);
  grid->addWidget(AddLabel(T::kAtLabel), 2, 0);
  grid->addWidget(AddRadio(T::kFixedVertical), 2, 1);
  grid->addWidget(AddNumberEdit(T::kVerticalEdit), 2, 2);
  grid->addWidget(AddLabel(T::kVerticalUnit), 2, 3);
  grid->addWidget(AddRadio(T::kMarkedVertical), 3, 1);
  grid->addWidget(AddMarkedText(T::kMarkedVerticalText), 3, 2, 1, 2);
  grid->addWidget(AddRadio(T::kFixedAngle), 2, 1);
  grid->addWidget(AddNumberEdit(T::kAngleEdit), 2, 2);
  grid->addWidget(AddLabel(T::kAngleUnit), 2, 3);
  grid->addWidget(AddRadio(T::kMarkedAngle), 3, 1);
  grid->addWidget(AddMarkedText(T::kMarkedAngleText), 3, 2, 1, 2);
  grid->addWidget(AddLabel(T::kFromLabel), 4, 0);
  grid->addWidget(AddMarkedText(T::kTailText), 4, 1, 1, 3);
  grid->addWidget(AddLabel(T::kToLabel), 5, 0);
  grid->addWidget(AddMarkedText(T::kHeadText), 5, 1, 1, 3);
  grid->setColumnStretch(2, 1);
  layout->addLayout(grid);
  layout->addWidget(AddButtons());
  Group(this, {T::kPolar, T::kRectangular, T::kMarkedVector});
  // These radios are all children of the dialog, and Qt makes sibling radios exclusive by default.
  // Without a group for each pair, choosing a fixed angle would uncheck the distance choice.
  Group(this, {T::kFixedDistance, T::kMarkedDistance});
  Group(this, {T::kFixedVertical, T::kMarkedVertical});
  Group(this, {T::kFixedAngle, T::kMarkedAngle});
  SetNoCheckControls(kTranslateNoCheck);
  // Comes last, since the refresh looks up every control by id and relies on the groups.
  UpdateData(false);
}

void CTranslateDlg::RefreshFromData() {
  if (!record()) return;
  SketchScope scope(sketch());
  const TransformRecordFields f = Fields();
  CheckRadio(this, T::kPolar, 3, f.translateMethod);
  CheckRadio(this, T::kFixedDistance, 2, f.firstDistanceMarked ? 1 : 0);
  CheckRadio(this, T::kFixedVertical, 2, f.secondDistanceMarked ? 1 : 0);
  CheckRadio(this, T::kFixedAngle, 2, f.polarAngleMarked ? 1 : 0);

  // Read at each refresh, so the suffixes follow the units in force at that moment.
  const int distanceUnit = DistanceUnitInForce();
  const int angleUnit = AngleUnitInForce();
  if (auto* unit = qobject_cast<QLabel*>(Control(T::kDistanceUnit)))
    unit->setText(UnitText(kDistanceSuffixIndex + distanceUnit));
  if (auto* unit = qobject_cast<QLabel*>(Control(T::kVerticalUnit)))
    unit->setText(UnitText(kDistanceSuffixIndex + distanceUnit));
  if (auto* unit = qobject_cast<QLabel*>(Control(T::kAngleUnit)))
    unit->setText(UnitText(kAngleSuffixIndex + angleUnit));

  const uint8_t mode = f.translateMethod == 1 ? kModeRectangular : f.translateMethod == 2 ? kModeVector : kModePolar;
  // Each choice sets one bit of its pair. A marked distance with a fixed angle and a fixed
  // vertical distance gives 2 + 4 + 16 = 22, even in polar mode, where the vertical bit has no
  // effect because no polar row tests it.
  const uint8_t state = (f.firstDistanceMarked ? kDistanceMarked : kDistanceFixed) |
                        (f.polarAngleMarked ? kAngleMarked : kAngleFixed) |
                        (f.secondDistanceMarked ? kVerticalMarked : kVerticalFixed);
  // With polar mode (1) and state 22, the distance edit wants bit 1, misses it and is hidden by
  // its rule. The fixed distance radio misses the same bit but its rule keeps it enabled, so the
  // user can go back. The vertical edit would match bit 16, but its row is for mode 2 only, so it
  // is hidden.
  for (const TranslateVisibilityRow& row : kTranslateVisibility) {
    bool shown = false, enabled = false;
    if (row.modes & mode) {
      if (state & row.states) {
        shown = enabled = true;
      } else {
        shown = row.rule != kRuleHide;
        enabled = row.rule == kRuleShow;
      }
    }
    Show(this, row.control, shown);
    Enable(this, row.control, enabled);
  }

  WriteEdit(T::kDistanceEdit, record()->distance[0]);
  WriteEdit(T::kVerticalEdit, record()->distance[1]);
  // The translation uses angle[0] and the rotation angle[1], so each dialog keeps its own number
  // in the shared record.
  WriteEdit(T::kAngleEdit, record()->angle[0]);
  ShowText(T::kHeadText, MarkedObjectText(kVectorEnd));
  ShowText(T::kTailText, MarkedObjectText(kVectorStart));
  // The marked vector is offered only when the command allows it.
  Enable(this, T::kMarkedVector, f.translateCompanion > 1);
  // Must follow the table loop, which has just disabled this radio if the fixed value is chosen. A
  // marked object enables it again so it can be picked; without one it is disabled even when it is
  // the current choice.
  Enable(this, T::kMarkedDistance, ShowText(T::kMarkedDistanceText, MarkedObjectText(kFirstDistance)));
  Enable(this, T::kMarkedVertical, ShowText(T::kMarkedVerticalText, MarkedObjectText(kSecondDistance)));
  Enable(this, T::kMarkedAngle, ShowText(T::kMarkedAngleText, MarkedAngleText()));
}

bool CTranslateDlg::Save() {
  TransformRecordFields f = Fields();
  TransformationParameters* r = record();
  f.translateMethod = CheckedRadio(this, T::kPolar, 3);
  struct Pair {
    int marked, edit;
    // Numbers are written straight into the record, while the marked flags go into the local copy
    // and reach the record with SetFields.
    double* value;
    int32_t* markedField;
  };
  const Pair pairs[] = {{T::kMarkedDistance, T::kDistanceEdit, &r->distance[0], &f.firstDistanceMarked},
                        {T::kMarkedVertical, T::kVerticalEdit, &r->distance[1], &f.secondDistanceMarked},
                        {T::kMarkedAngle, T::kAngleEdit, &r->angle[0], &f.polarAngleMarked}};
  bool valid = true;
  for (const Pair& pair : pairs) {
    const bool marked = Checked(this, pair.marked);
    // A value taken from a mark, or one whose edit does not show, is not read; a failure stops the reading.
    if (!marked && Shown(this, pair.edit) && valid) valid = ReadEdit(pair.edit, pair.value);
    *pair.markedField = marked ? 1 : 0;
  }
  // The mode and all three marked flags are stored even when a number failed. If the distance is
  // rejected, the later edits are skipped, the record keeps their old numbers and this flag
  // becomes 0.
  f.valuesValid = valid ? 1 : 0;
  SetFields(f);
  return valid;
}

// --- Rotate ---

namespace R = RotateControl;

CRotateDlg::CRotateDlg(QWidget* parent) : CTransformDialog(kRotateDialogLayout, parent) { Build(); }

CRotateDlg::CRotateDlg(TransformationParameters* record, void* owner, TransformChangeCallback change, int flag,
                       QWidget* parent)
    : CTransformDialog(kRotateDialogLayout, record, owner, change, flag, parent) {
  Build();
}

void CRotateDlg::Build() {
  auto* layout = new QVBoxLayout(this);
  // The centre stands outside the box because both the fixed and the marked angle need it.
  layout->addWidget(AddMarkedText(R::kCentreText));
  auto* box = new QGroupBox(DialogText(kRotateDialogLayout, -1), this);
  auto* grid = new QGridLayout(box);
  grid->addWidget(AddRadio(R::kFixedAngle), 0, 0);
  grid->addWidget(AddNumberEdit(R::kAngleEdit), 0, 1);
  grid->addWidget(AddLabel(R::kAngleUnit), 0, 2);
  grid->addWidget(AddRadio(R::kMarkedAngle), 1, 0);
  grid->addWidget(AddMarkedText(R::kMarkedAngleText), 1, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  layout->addWidget(box);
  layout->addWidget(AddButtons());
  Group(this, {R::kFixedAngle, R::kMarkedAngle});
  SetNoCheckControls(kRotateNoCheck);
  UpdateData(false);
}

void CRotateDlg::RefreshFromData() {
  if (!record()) return;
  SketchScope scope(sketch());
  const TransformRecordFields f = Fields();
  const bool fixed = !f.rotationAngleMarked;
  CheckRadio(this, R::kFixedAngle, 2, fixed ? 0 : 1);
  Show(this, R::kAngleEdit, fixed);
  Show(this, R::kAngleUnit, fixed);
  Show(this, R::kMarkedAngleText, !fixed);
  if (auto* unit = qobject_cast<QLabel*>(Control(R::kAngleUnit)))
    unit->setText(UnitText(kAngleNameIndex + AngleUnitInForce()));
  WriteEdit(R::kAngleEdit, record()->angle[1]);
  ShowText(R::kCentreText, CentreText());
  const bool angle = ShowText(R::kMarkedAngleText, MarkedAngleText());
  Enable(this, R::kFixedAngle, true);
  Enable(this, R::kMarkedAngle, angle);
}

bool CRotateDlg::Save() {
  // Comes before any reading, so without a centre the record stays entirely unchanged, including
  // its valid flag.
  if (!CentreMarkedOrSay()) return false;
  TransformRecordFields f = Fields();
  // The radio's position serves as the flag: 0 for the fixed angle, 1 for the marked one. A marked
  // angle needs no reading, so it counts as valid and the typed number in the record is kept for
  // later.
  f.rotationAngleMarked = CheckedRadio(this, R::kFixedAngle, 2);
  const bool valid = f.rotationAngleMarked ? true : ReadEdit(R::kAngleEdit, &record()->angle[1]);
  f.valuesValid = valid ? 1 : 0;
  SetFields(f);
  return valid;
}

// --- Dilate ---

namespace D = DilateControl;

CDilateDlg::CDilateDlg(QWidget* parent) : CTransformDialog(kDilateDialogLayout, parent) { Build(); }

CDilateDlg::CDilateDlg(TransformationParameters* record, void* owner, TransformChangeCallback change, int flag,
                       QWidget* parent)
    : CTransformDialog(kDilateDialogLayout, record, owner, change, flag, parent) {
  Build();
}

void CDilateDlg::Build() {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddMarkedText(D::kCentreText));
  auto* box = new QGroupBox(DialogText(kDilateDialogLayout, -1), this);
  auto* grid = new QGridLayout(box);
  grid->addWidget(AddRadio(D::kFixedRatio), 0, 0);
  grid->addWidget(AddNumberEdit(D::kNumeratorEdit), 0, 1);
  // The bar has a grid row of its own between the edits and only their column, so it is as wide as
  // that column and leaves the radio's column clear.
  grid->addWidget(new FractionBar(this), 1, 1);
  grid->addWidget(AddNumberEdit(D::kDenominatorEdit), 2, 1);
  grid->addWidget(AddRadio(D::kMarkedRatio), 3, 0);
  grid->addWidget(AddMarkedText(D::kMarkedRatioText), 3, 1);
  grid->setColumnStretch(1, 1);
  layout->addWidget(box);
  layout->addWidget(AddButtons());
  Group(this, {D::kFixedRatio, D::kMarkedRatio});
  SetNoCheckControls(kDilateNoCheck);
  UpdateData(false);
}

void CDilateDlg::RefreshFromData() {
  if (!record()) return;
  SketchScope scope(sketch());
  const TransformRecordFields f = Fields();
  const bool fixed = !f.ratioMarked;
  CheckRadio(this, D::kFixedRatio, 2, fixed ? 0 : 1);
  Show(this, D::kNumeratorEdit, fixed);
  Show(this, D::kDenominatorEdit, fixed);
  Show(this, D::kFractionBar, fixed);
  Show(this, D::kMarkedRatioText, !fixed);
  WriteEdit(D::kNumeratorEdit, record()->ratio[0]);
  WriteEdit(D::kDenominatorEdit, record()->ratio[1]);
  ShowText(D::kCentreText, CentreText());
  // Stays null when no ratio is marked, and the marked radio then ends up disabled. With several
  // kinds set, the measurement comes first, then the two straights, then the three points.
  MfsNode* ratio = nullptr;
  if (IsMarkSet(kRatioMeasurement)) {
    ratio = MarkedObjectText(kRatioMeasurement);
  } else if (IsMarkSet(kRatioByStraights)) {
    ratio =
        TransformDialogItemText(kRatioFirstStraight, kRatioSecondStraight, kSegmentRatioTemplate, kRatioFirstStraight);
  } else if (IsMarkSet(kRatioByPoints)) {
    ratio = TransformDialogItemText(kRatioFirstPoint, kRatioSecondPoint, kPointRatioTemplate, kRatioThirdPoint);
  }
  const bool marked = ShowText(D::kMarkedRatioText, ratio);
  Enable(this, D::kFixedRatio, true);
  Enable(this, D::kMarkedRatio, marked);
}

bool CDilateDlg::Save() {
  if (!CentreMarkedOrSay()) return false;
  TransformRecordFields f = Fields();
  f.ratioMarked = CheckedRadio(this, D::kFixedRatio, 2);
  bool valid = true;
  // A marked ratio skips both edits and keeps their numbers. When only the denominator fails, the
  // new numerator is already in the record, so the valid flag has to be looked at before the pair
  // is used.
  if (!f.ratioMarked) {
    // The denominator is read only when the numerator was.
    valid = ReadEdit(D::kNumeratorEdit, &record()->ratio[0]) && ReadEdit(D::kDenominatorEdit, &record()->ratio[1]);
  }
  f.valuesValid = valid ? 1 : 0;
  SetFields(f);
  return valid;
}

// --- the makers ---

namespace {

template <typename Dialog>
bool RunTransformDialogOf(void* owner, void* callback, void* data, uint32_t value) {
  // Without a record no dialog is built, and the caller gets the same false as for a dialog that
  // did not end with OK.
  if (!data) return false;
  // The callback arrives as an untyped pointer and must really be a TransformChangeCallback, as
  // nothing here can check it. The dialog lives on the stack, so the record and owner have to
  // outlast this call only.
  Dialog dialog(static_cast<TransformationParameters*>(data), owner,
                reinterpret_cast<TransformChangeCallback>(callback), 1);
  return RunMadeDialog(&dialog, value);
}

}  // namespace

// The three entry points differ only in the dialog class. Owner, callback and data pass through
// unchanged and belong together, because the callback is later called with exactly this owner and
// record.
bool RunTranslateDialog(void* owner, void* callback, void* data, uint32_t value) {
  return RunTransformDialogOf<CTranslateDlg>(owner, callback, data, value);
}
bool RunRotateDialog(void* owner, void* callback, void* data, uint32_t value) {
  return RunTransformDialogOf<CRotateDlg>(owner, callback, data, value);
}
bool RunDilateDialog(void* owner, void* callback, void* data, uint32_t value) {
  return RunTransformDialogOf<CDilateDlg>(owner, callback, data, value);
}
