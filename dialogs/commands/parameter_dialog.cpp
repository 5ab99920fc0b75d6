/*
 * Exchanges a parameter's name, value and unit kind between the controls and the caller's record.
 * The constructor builds the controls, attaches the number field to the value's edit and then
 * loads the record; UpdateData runs the same three exchanges in either direction. The unit text
 * beside the value follows the checked radio through ShowUnitText and UnitTextFor, which reads the
 * preferences of the sketch current at construction. The record is written when the dialog saves,
 * so what a radio click changes before that is the unit text alone.
 */
#include "dialogs/commands/parameter_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "calc/calc_editor.h"
#include "dialogs/controls/field_exchange.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/dialog_makers.h"
#include "foundation/field_descriptor.h"
#include "foundation/string_groups.h"
#include "model/sketch.h"

namespace {

namespace P = ParameterControl;

// The layout's texts that name no control of their own.
constexpr int kNameText = -1;
constexpr int kValueText = -2;
constexpr int kEqualsText = -3;

// String group 7: the distance unit names from item 4 (pixels, cm, inches), the angle unit names from item 7
// (radians, degrees).
constexpr int kUnitGroup = 7;
// With this base, distance unit 0 is item 4, 1 is item 5 and 2 is item 6.
constexpr int kFirstDistanceName = 4;
constexpr int kRadiansName = 7;
constexpr int kDegreesName = 8;
constexpr int32_t kRadians = 0;
constexpr int32_t kUnitKindAngle = 1;
constexpr int32_t kUnitKindDistance = 2;
constexpr int kDistanceUnits = 3;

// Without the Units group the buttons keep to the dialog's bottom edge.
constexpr ResizeAnchor kButtonAnchors[] = {
    {kIdOk, kAnchorBottom, 0},
    {kIdCancel, kAnchorBottom, 0},
    {uint16_t(kIdHelp), kAnchorBottom, 0},
    {0, 0, 0},
};

QLabel* AddLabel(QWidget* dialog, int textId) { return new QLabel(DialogText(kParameterDialogLayout, textId), dialog); }

}  // namespace

RememberedPlace& ParameterDialogPlace() {
  static RememberedPlace place;
  return place;
}

ParameterDlg::ParameterDlg(FieldDescriptor* record, QWidget* parent)
    : CVMRDialog(nullptr, kParameterDialogLayout, record, false, parent), record_(record), sketch_(CurrentSketch()) {
  // The record must not be null: it is read from here on, and MakeParameterDialog turns a null one
  // away before it constructs the dialog.
  const char16_t* caption = record_[ParameterField::kCaption].value.text;
  SetCaption(caption ? QString::fromUtf16(caption) : QString());
  setWindowTitle(caption ? QString::fromUtf16(caption) : QString());

  // Name = value unit, each box under its heading.
  auto* column = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(AddLabel(this, kNameText), 0, 0);
  grid->addWidget(AddLabel(this, kValueText), 0, 2);
  name_ = new QLineEdit(this);
  SetControlId(name_, P::kName);
  // maximum counts the closing null, so a room of 32 lets 31 characters be typed; with 0 or 1 the
  // edit keeps its own default limit.
  const int32_t room = record_[ParameterField::kName].maximum;
  if (room > 1) name_->setMaxLength(room - 1);
  grid->addWidget(name_, 1, 0);
  grid->addWidget(AddLabel(this, kEqualsText), 1, 1);
  auto* value = new QLineEdit(this);
  SetControlId(value, P::kValue);
  grid->addWidget(value, 1, 2);
  unitText_ = new QLabel(DialogText(kParameterDialogLayout, P::kUnitText), this);
  SetControlId(unitText_, P::kUnitText);
  // The label keeps at least the width of "radians", so the boxes beside it do not shift when an
  // empty unit text becomes that name.
  unitText_->setMinimumWidth(unitText_->fontMetrics().horizontalAdvance(QStringLiteral("radians")));
  grid->addWidget(unitText_, 1, 3);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  column->addLayout(grid);

  units_ = new QGroupBox(DialogText(kParameterDialogLayout, P::kUnitsGroup), this);
  SetControlId(units_, P::kUnitsGroup);
  auto* radios = new QHBoxLayout(units_);
  // The three ids follow one another, and ShowUnitText takes the unit kind from the distance to
  // kUnitNone; a radio added here has to keep that order.
  for (const int id : {P::kUnitNone, P::kUnitAngle, P::kUnitDistance}) {
    auto* radio = new QRadioButton(DialogText(kParameterDialogLayout, id), units_);
    SetControlId(radio, id);
    connect(radio, &QRadioButton::clicked, this, [this, radio] {
      radio->setChecked(true);
      ShowUnitText();
    });
    radios->addWidget(radio);
  }
  column->addWidget(units_);
  column->addStretch(1);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok =
      AddDialogButton(buttons, kIdOk, DialogText(kParameterDialogLayout, kIdOk), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QPushButton* cancel =
      AddDialogButton(buttons, kIdCancel, DialogText(kParameterDialogLayout, kIdCancel), QDialogButtonBox::RejectRole);
  QPushButton* help =
      AddDialogButton(buttons, kIdHelp, DialogText(kParameterDialogLayout, kIdHelp), QDialogButtonBox::HelpRole);
  help->setEnabled(HelpTopicsAvailable());
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  column->addWidget(buttons);

  // An existing parameter keeps its unit kind: no Units group, and the dialog is shorter by it.
  if (!(record_[ParameterField::kUnitKind].flags & kFieldEnabled)) {
    // The radios are hidden, not left out, so UpdateData and ShowUnitText can run the same code
    // for a new and an existing parameter.
    units_->hide();
    SetResizeAnchors(false, kButtonAnchors);
  }

  // The value is a number field, written at the record's precision.
  value_ = AttachSmartEdit(this, P::kValue);
  // The precision comes before UpdateData(false), so that the first value shown is already written
  // with it.
  value_->SetPrecision(record_[ParameterField::kPrecision].value.integer);
  UpdateData(false);
  connect(name_, &QLineEdit::textEdited, this, [this] { LabelEditChanged(name_); });

  // The name first for a new parameter, else the value; either with all of its text selected.
  QLineEdit* first = record_[ParameterField::kNameFirst].value.integer == 1 ? name_ : value_;
  first->setFocus();
  first->selectAll();
}

bool ParameterDlg::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(ParameterDialogPlace(), store, point);
}

bool ParameterDlg::UpdateData(bool save) {
  if (!record_) return true;
  // The exchanges stop at the first that fails: a value that is refused leaves the name and the
  // unit kind unexchanged, and false goes back to the caller.
  bool ok = ExchangeField(this, &record_[ParameterField::kValue], P::kValue, !save, false);
  if (ok) ok = ExchangeField(this, &record_[ParameterField::kName], P::kName, !save, false);
  if (ok) ok = ExchangeField(this, &record_[ParameterField::kUnitKind], P::kUnitNone, !save, false);
  if (!save) {
    ShowUnitText();
    ApplyFontSubstitution(name_);
  } else if (ok && value_->modified() && value_->ParseResult() >= 0) {
    // A typed plain number gives the parameter its digits; a calculation ("2p", "1/3") leaves them.
    record_[ParameterField::kPrecision].value.integer = value_->ParseResult();
  }
  return ok;
}

QString ParameterDlg::UnitTextFor(int32_t kind) const {
  if (kind != kUnitKindAngle && kind != kUnitKindDistance) return {};
  // The scope lasts to the end of the method, so PreferencesInForce answers for the dialog's
  // sketch.
  std::optional<CurrentSketchScope> scope;
  if (sketch_) scope.emplace(sketch_);
  const DocumentPreferences& preferences = PreferencesInForce();
  int item = 0;
  if (kind == kUnitKindAngle) {
    item = preferences.angleUnit == kRadians ? kRadiansName : kDegreesName;
  } else {
    // The clamp keeps an unexpected unit inside the three names: 2 gives item 6, and 5 is taken as
    // 2 and gives item 6 too.
    item = kFirstDistanceName + std::clamp(preferences.distanceUnit, 0, kDistanceUnits - 1);
  }
  return QString::fromStdU16String(GroupString(kUnitGroup, item));
}

void ParameterDlg::ShowUnitText() {
  // The record's kind stands until a checked radio replaces it; kUnitDistance, 1268, less
  // kUnitNone, 1266, gives kind 2.
  int32_t kind = record_[ParameterField::kUnitKind].value.integer;
  for (const int id : {P::kUnitNone, P::kUnitAngle, P::kUnitDistance}) {
    auto* radio = qobject_cast<QRadioButton*>(FindControl(this, id));
    if (radio && radio->isChecked()) kind = id - P::kUnitNone;
  }
  unitText_->setText(UnitTextFor(kind));
}

bool MakeParameterDialog(void*, void*, void* data, uint32_t value) {
  if (!data) return false;
  // The command goes on in the sketch it asked from, whichever the dialog's loop made current.
  CurrentSketchScope keep(CurrentSketch());
  ParameterDlg dialog(static_cast<FieldDescriptor*>(data));
  return RunMadeDialog(&dialog, value);
}
