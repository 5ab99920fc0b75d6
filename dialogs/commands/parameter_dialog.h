#pragma once
// The Parameter dialog: the name and value of a new parameter, with the kind of unit it measures in, or the
// name and value of an existing one (its unit kind then stays as it is and the Units group is not shown).
// It exchanges its controls with the six-field record of the parameter commands (calc/calc_editor.h).
#include <QPoint>

#include <cstdint>

#include "dialogs/vmr_dialog.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class SmartEdit;
struct FieldDescriptor;
struct Sketch;

constexpr int kParameterDialogLayout = 244;

// The controls.
namespace ParameterControl {
enum : int {
  kValue = 1252,
  kName = 1255,
  kUnitNone = 1266,  // the unit radios: none, angle, distance
  kUnitAngle = 1267,
  kUnitDistance = 1268,
  kUnitsGroup = 1305,
  kUnitText = 1306,
};
}  // namespace ParameterControl

// The place the dialog remembers on the screen while the program runs.
RememberedPlace& ParameterDialogPlace();

class ParameterDlg : public CVMRDialog {
 public:
  // Over the record (kParameterFieldCount fields); the units the unit text names are those of the sketch
  // current when the dialog is made.
  explicit ParameterDlg(FieldDescriptor* record, QWidget* parent = nullptr);

  bool RememberedPosition(bool store, QPoint* point) override;

  // The unit text for a unit kind (0 none, 1 angle, 2 distance) in the dialog's sketch: the angle unit's or
  // the distance unit's name, empty for none.
  QString UnitTextFor(int32_t kind) const;

 protected:
  bool UpdateData(bool save) override;

 private:
  // Shows the unit text of the checked unit radio (the record's kind while none is checked).
  void ShowUnitText();

  FieldDescriptor* record_ = nullptr;
  Sketch* sketch_ = nullptr;
  QLineEdit* name_ = nullptr;
  SmartEdit* value_ = nullptr;
  QLabel* unitText_ = nullptr;
  QGroupBox* units_ = nullptr;
};

// The maker of dialog kind 11: the record is the data, the value the help topic; true when the dialog ended
// with OK (the record then holds what the user chose).
bool MakeParameterDialog(void* owner, void* callback, void* data, uint32_t value);
