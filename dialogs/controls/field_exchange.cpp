/*
 * Carries one field record's value into its control or back, choosing the conversion by the
 * field's type. ExchangeField is the entry: it finds the controls, moves the value and then
 * applies the record's visible and enabled flags. Radio groups are handled there, since they span
 * several controls, and the other types go through MoveValue. Reading back may reject the input;
 * the edit helpers then show a message, put an acceptable or earlier value into the edit and
 * return false, which reaches the caller unchanged.
 */
#include "dialogs/controls/field_exchange.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "calc/value_text.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/vmr_dialog.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "resources/string_table.h"
#include "text/mfs/mfs_node.h"

namespace {

constexpr uint32_t kStringValueBetween = 1360;
constexpr uint32_t kStringValueNeeded = 36906;
constexpr uint32_t kStringTypeValidNumber = 36908;
// Limits the characters of a real number both when it is formatted and when it is read back; the
// buffer has one more for the terminator.
constexpr int kRealTextLength = 40;

QString Resource(uint32_t id) { return QString::fromStdU16String(std::u16string(FindResourceString(id))); }

QString TextOf(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

QString RealText(double value) {
  char16_t buffer[kRealTextLength + 1] = {};
  FormatNumber(buffer, value, kRealTextLength + 1, 1);
  return QString::fromUtf16(buffer);
}

// An unsigned decimal number: digits only (no sign), saturating far above any range.
bool ParseUnsigned(const QString& text, int64_t* number) {
  if (text.isEmpty()) return false;
  int64_t value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    // Capping at 2^40 on each step keeps the next multiplication by ten within 64 bits however
    // many digits follow. The cap lies above every 32-bit bound, so an overlong number still fails
    // the range check as too large.
    value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), int64_t(1) << 40);
  }
  *number = value;
  return true;
}

void CheckRadioButton(QAbstractButton* button, bool checked) {
  // An exclusive button cannot be unchecked directly.
  const bool exclusive = button->autoExclusive();
  // With exclusivity off, each button of a group can be set on its own, so a value that matches no
  // button, such as -1, leaves the whole group unchecked.
  button->setAutoExclusive(false);
  button->setChecked(checked);
  button->setAutoExclusive(exclusive);
}

// Empty text passes and leaves the record alone. With bounds 1 to 10, "25" shows the message, puts
// 10 into both edit and record and returns false. "abc" or "-5" does not parse: the record keeps
// its value and the edit is reset to it.
bool ExchangeIntegerEdit(QLineEdit* edit, FieldDescriptor* field) {
  const QString text = edit->text();
  if (text.isEmpty()) return true;
  int64_t number = 0;
  const bool parsed = ParseUnsigned(text, &number);
  bool result = true;
  if (!parsed || number < field->minimum || number > field->maximum) {
    QString message = Resource(kStringValueBetween);
    // Each pass replaces the first "%d" still left, so the minimum must come before the maximum.
    for (const int32_t bound : {field->minimum, field->maximum}) {
      const qsizetype at = message.indexOf(QLatin1String("%d"));
      if (at >= 0) message.replace(at, 2, QString::number(bound));
    }
    ShowDialogMessage(message);
    if (parsed) edit->setText(QString::number(number < field->minimum ? field->minimum : field->maximum));
    edit->setFocus();
    result = false;
  }
  if (parsed) {
    // The clamped number is stored even when the check failed, so the record agrees with the
    // corrected edit.
    field->value.integer = int32_t(std::clamp<int64_t>(number, field->minimum, field->maximum));
  } else {
    // The value is shown as unsigned, as when it was first put into the edit, because the parser
    // accepts no minus sign.
    edit->setText(QString::number(uint32_t(field->value.integer)));
  }
  return result;
}

bool ExchangeRealEdit(QLineEdit* edit, FieldDescriptor* field, bool strict) {
  const QString text = edit->text().left(kRealTextLength);
  double value = 0;
  if (!text.isEmpty() && ParseNumericText(text.toStdU16String().c_str(), &value, nullptr)) {
    field->value.real = value;
    return true;
  }
  // Empty text is accepted only when not strict, and the record then keeps its value. Other
  // failures restore the record's value in the edit, so the rejected text is lost.
  if (text.isEmpty() && !strict) return true;
  edit->setText(RealText(field->value.real));
  edit->selectAll();
  Host().ShowMessageDialog(1, Resource(kStringTypeValidNumber).toStdU16String(),
                           Resource(kStringValueNeeded).toStdU16String(), 0, 0);
  // The focus is set after the message, so that it ends on the edit once the message has been
  // shown.
  edit->setFocus();
  return false;
}

// A new engine copy of the text, null when memory is short.
char16_t* CopyText(const QString& text) {
  // Two bytes for each UTF-16 unit and two for the terminator: "abc" takes 8. The caller owns the
  // copy.
  const size_t bytes = size_t(text.size()) * 2 + 2;
  auto* copy = static_cast<char16_t*>(EngineAlloc(bytes, 0));
  if (!copy) return nullptr;
  std::memcpy(copy, text.utf16(), size_t(text.size()) * 2);
  copy[text.size()] = 0;
  return copy;
}

bool MoveValue(QWidget* control, FieldDescriptor* field, bool into, bool strict) {
  auto* edit = qobject_cast<QLineEdit*>(control);
  switch (field->type) {
    case kFieldRadioGroup:
      // Handled by the caller, which owns the group's buttons.
      return true;
    case kFieldCheckBox:
      if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        auto* box = qobject_cast<QCheckBox*>(control);
        if (into) {
          if (box) {
            // The value 2 is the mixed state; the box is made tristate only when the record asks
            // for it.
            if (field->value.integer == 2) box->setTristate(true);
            box->setCheckState(field->value.integer == 2 ? Qt::PartiallyChecked
                               : field->value.integer    ? Qt::Checked
                                                         : Qt::Unchecked);
          } else {
            button->setChecked(field->value.integer != 0);
          }
        } else if (!qobject_cast<QPushButton*>(control)) {
          // Any state but unchecked reads as 1, so a box left mixed turns a 2 into 1. Push buttons
          // are excluded above, and their fields keep their value.
          field->value.integer = box ? (box->checkState() != Qt::Unchecked ? 1 : 0) : (button->isChecked() ? 1 : 0);
        }
      }
      return true;
    case kFieldListIndex:
    case kFieldComboIndex:
      if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (into) {
          // Qt uses -1 for no selection in combo boxes and lists alike, so -1 clears the choice
          // and is also what comes back when nothing is chosen.
          combo->setCurrentIndex(field->value.integer);
        } else {
          field->value.integer = combo->currentIndex();
        }
      } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        if (into) {
          list->setCurrentRow(field->value.integer);
        } else {
          field->value.integer = list->currentRow();
        }
      }
      return true;
    case kFieldStaticText:
      if (into) {
        if (auto* label = qobject_cast<QLabel*>(control)) label->setText(TextOf(field->value.text));
        if (edit) edit->setText(TextOf(field->value.text));
      }
      return true;
    case kFieldInteger:
      if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        if (into) {
          // The range must be set first, because the slider clamps each value to its current
          // range: with Qt's default of 0 to 99, a value of 150 would become 99.
          slider->setRange(field->minimum, field->maximum);
          slider->setValue(field->value.integer);
        } else {
          field->value.integer = slider->value();
        }
        return true;
      }
      if (!edit) return true;
      if (into) {
        edit->setText(QString::number(uint32_t(field->value.integer)));
        return true;
      }
      return ExchangeIntegerEdit(edit, field);
    case kFieldReal:
      if (!edit) return true;
      if (auto* number = dynamic_cast<SmartEdit*>(edit)) {
        if (into) {
          number->SetValue(field->value.real);
          return true;
        }
        // Reading into a local leaves the record untouched when the edit reports failure.
        double value = 0;
        if (!number->GetValue(&value, true)) return false;
        field->value.real = value;
        return true;
      }
      if (into) {
        edit->setText(RealText(field->value.real));
        return true;
      }
      return ExchangeRealEdit(edit, field, strict);
    case kFieldText:
      if (into) {
        if (edit) edit->setText(TextOf(field->value.text));
        if (auto* label = qobject_cast<QLabel*>(control)) label->setText(TextOf(field->value.text));
      } else if (edit && field->value.text && field->maximum > 0) {
        // At most maximum - 1 characters and the terminator: the buffer holds maximum.
        const QString text = edit->text().left(field->maximum - 1);
        std::memcpy(field->value.text, text.utf16(), size_t(text.size()) * 2);
        field->value.text[text.size()] = 0;
      }
      return true;
    case kFieldOwnedText:
      if (!edit) return true;
      if (into) {
        edit->setText(TextOf(field->value.text));
      } else {
        const QString text = edit->text();
        // A null text and an empty edit count as equal, so an unused field allocates nothing.
        const bool differs = field->value.text ? text != TextOf(field->value.text) : !text.isEmpty();
        if (differs) {
          // The copy is made before the old text is freed, so a failed allocation leaves the
          // record with its old text.
          char16_t* copy = CopyText(text);
          if (!copy) return false;
          std::free(field->value.text);
          field->value.text = copy;
        }
      }
      return true;
    case kFieldMfsTree:
      if (auto* window = dynamic_cast<CMfsButton*>(control); window && into)
        window->SetMfsText(field->value.tree ? CopyMfsTree(field->value.tree) : nullptr);
      return true;
    default:
      // Values carried for the panel's own code, and formatted-text trees, which have no control here.
      return true;
  }
}

// The controls of a field: the radio group's buttons, or the one control.
QList<QWidget*> FieldControls(const FieldDescriptor* field, int controlId, const QWidget* dialog) {
  QList<QWidget*> controls;
  if (field->type == kFieldRadioGroup) {
    // The buttons of a group have consecutive ids: with controlId 100 and maximum 2 they are 100,
    // 101 and 102. Ids without a control are left out of the list.
    for (int k = 0; k <= std::max(0, field->maximum); ++k)
      if (QWidget* button = FindControl(dialog, controlId + k)) controls.push_back(button);
  } else if (QWidget* control = FindControl(dialog, controlId)) {
    controls.push_back(control);
  }
  return controls;
}

}  // namespace

bool IsFieldEnabled(const FieldDescriptor* field, int controlId, const QWidget* dialog) {
  for (QWidget* control : FieldControls(field, controlId, dialog))
    if (control->isEnabled()) return true;
  return false;
}

bool ExchangeField(QWidget* dialog, FieldDescriptor* field, int controlId, bool intoControl, bool strict) {
  if (!dialog || !field || controlId == 0) return true;
  const QList<QWidget*> controls = FieldControls(field, controlId, dialog);
  if (controls.isEmpty()) return true;
  // Leaving here also skips the flags below, so reading back cannot re-enable a disabled control;
  // that takes a pass into the control.
  if (!intoControl && !IsFieldEnabled(field, controlId, dialog)) return true;
  bool result = true;
  if (field->type == kFieldRadioGroup) {
    for (int k = 0; k <= std::max(0, field->maximum); ++k) {
      // Buttons are looked up again by id because the list closes up over missing ones, and its
      // positions would no longer equal the value k.
      auto* button = qobject_cast<QAbstractButton*>(FindControl(dialog, controlId + k));
      if (!button) continue;
      if (intoControl) {
        CheckRadioButton(button, k == field->value.integer);
      } else if (button->isChecked()) {
        // If no button is checked, the loop ends without a write and the record keeps its value.
        field->value.integer = k;
        break;
      }
    }
  } else {
    result = MoveValue(controls.front(), field, intoControl, strict);
  }
  // The flags are applied in both directions, even after a failed check. They come last because
  // the enabled test above needs the state the user worked with.
  for (QWidget* control : controls) {
    control->setVisible(field->flags & kFieldVisible);
    control->setEnabled(field->flags & kFieldEnabled);
  }
  return result;
}
