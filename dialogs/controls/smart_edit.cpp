#include "dialogs/controls/smart_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <cmath>

#include "calc/value_text.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/prop_sheet.h"
#include "dialogs/vmr_dialog.h"
#include "foundation/host_services.h"
#include "foundation/os_layer.h"
#include "foundation/string_groups.h"
#include "model/sketch.h"
#include "resources/string_table.h"
#include "text/typed_letters.h"

namespace {

constexpr uint32_t kStringValueNeeded = 36906;
constexpr uint32_t kStringValidExpression = 36907;
constexpr int kTextLimit = 256;
// The extra accepted characters among the miscellaneous interface texts.
constexpr int kExtraCharsGroup = 3;
constexpr int kExtraCharsIndex = 30;

// The field whose invalid text is being reported, and whether a report is on screen.
QPointer<SmartEdit> gReported;
bool gReporting = false;

std::u16string Resource(uint32_t id) { return std::u16string(FindResourceString(id)); }

QChar Substituted(QChar c) {
  char16_t code = c.unicode();
  SubstituteGreekLetter(&code);
  return QChar(code);
}

// The text as the engine's number routines write and read it: with the decimal separator they use.
std::u16string EngineText(const QString& text) {
  QString engine = text.left(kTextLimit);
  const QChar ours = SmartEdit::Separator();
  if (ours != QChar(DecimalSeparator())) engine.replace(ours, QChar(DecimalSeparator()));
  return engine.toStdU16String();
}

// Reads the text as a number expression; *decimals (when given) gets what the number parser reports: the
// digits after the decimal point of a plain number, else -1.
bool Evaluate(const QString& text, double* value, int* decimals = nullptr) {
  const std::u16string engine = EngineText(text);
  // The labels of the front sketch may be named in the text.
  Sketch* front = CurrentSketch() ? CurrentSketch() : ActiveSketch();
  CurrentSketchScope scope(front);
  int digits = -1;
  const bool parsed = ParseNumericText(engine.c_str(), value, &digits) != 0;
  if (decimals) *decimals = parsed ? digits : -1;
  return parsed;
}

}  // namespace

QChar SmartEdit::Separator() {
  const QString point = QLocale().decimalPoint();
  return point.isEmpty() ? QChar(u'.') : point.front();
}

// The number parser's characters: e is the constant e, so "1e400" reads as the parser reads it (and is refused)
// rather than as 1400 with the e dropped.
QString SmartEdit::DefaultAcceptedChars() { return QString(Separator()) + QStringLiteral("01234567890.+-*/^()pe"); }

SmartEdit::SmartEdit(const QString& accepted, bool escape, QWidget* parent) : QLineEdit(parent), escape_(escape) {
  for (const QChar c : accepted.isEmpty() ? DefaultAcceptedChars() : accepted) accepted_ += Substituted(c);
  gReporting = false;
  connect(this, &QLineEdit::textChanged, this, [this] { OnTextChanged(); });
}

bool SmartEdit::IsAcceptedChar(QChar c) const { return accepted_.contains(c); }

void SmartEdit::AddAcceptedChars() {
  char16_t buffer[kTextLimit] = {};
  const int length = LoadGroupString(kExtraCharsGroup, kExtraCharsIndex, buffer, kTextLimit);
  for (int i = 0; i < length && buffer[i]; ++i) accepted_ += Substituted(QChar(buffer[i]));
}

void SmartEdit::SetTextQuietly(const QString& text) {
  settingText_ = true;
  setText(text);
  settingText_ = false;
}

void SmartEdit::OnTextChanged() {
  if (settingText_) return;
  modified_ = true;
  const QString text = this->text().left(kTextLimit);
  QString cleaned;
  for (const QChar c : text)
    if (IsAcceptedChar(c)) cleaned += c;
  if (cleaned != this->text()) {
    Host().Beep();
    SetTextQuietly(cleaned);
    setCursorPosition(int(cleaned.size()));
  }
  NotifyParent();
}

void SmartEdit::NotifyParent() {
  if (notifying_) return;
  notifying_ = true;
  if (auto* dialog = dynamic_cast<CVMRDialog*>(window())) {
    dialog->PostChangeNotice();
  } else if (QWidget* parent = parentWidget()) {
    QCoreApplication::postEvent(parent, new QEvent(kNumberFieldChanged));
  }
  notifying_ = false;
}

void SmartEdit::SetValue(double value) {
  value_ = value;
  char16_t buffer[kTextLimit + 1] = {};
  FormatNumber(buffer, value, kTextLimit + 1, precision_);
  QString text = QString::fromUtf16(buffer);
  const QChar separator = Separator();
  if (separator != QChar(DecimalSeparator())) text.replace(QChar(DecimalSeparator()), separator);
  if (!accepted_.contains(separator)) {
    const qsizetype at = text.lastIndexOf(separator);
    if (at >= 0) text.truncate(at);
    if (text.isEmpty()) text = QStringLiteral("0");
  }
  double parsed = 0;
  Evaluate(text, &parsed, &parseResult_);
  SetTextQuietly(text);
  modified_ = false;
}

void SmartEdit::Empty() {
  SetTextQuietly(QString());
  parseResult_ = -1;
  modified_ = false;
}

bool SmartEdit::IsExpressionValid() const {
  double value = 0;
  return Evaluate(text(), &value);
}

bool SmartEdit::ParentCancelling() const {
  for (const QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
    if (auto* dialog = dynamic_cast<const CVMRDialog*>(widget)) return dialog->cancelling();
    if (auto* page = dynamic_cast<const VMRPropPage*>(widget)) return page->cancelling();
  }
  return false;
}

bool SmartEdit::GetValue(double* value, bool exchange) {
  if (!modified_) {
    *value = value_;
    return true;
  }
  double parsed = 0;
  if (Evaluate(text(), &parsed, &parseResult_)) {
    *value = parsed;
    return true;
  }
  if (exchange && !notifying_ && !quiet_ && !ParentCancelling()) {
    gReported = this;
    gReporting = true;
    setFocus();
    Host().ShowMessageDialog(1, Resource(kStringValidExpression), Resource(kStringValueNeeded), 0, 0);
    if (text().isEmpty()) {
      SetValue(value_);
      selectAll();
    }
    gReporting = false;
    setFocus();
  }
  return false;
}

bool SmartEdit::GetFloatValue(float* value, bool exchange) {
  double number = 0;
  if (!GetValue(&number, exchange)) return false;
  *value = float(number);
  return true;
}

void SmartEdit::RoundToTenth() {
  double value = 0;
  if (!GetValue(&value, false)) return;
  // std::round rounds halves away from zero.
  SetValue(std::round(value * 10.0) / 10.0);
}

void SmartEdit::PostSelectAll() {
  QTimer::singleShot(0, this, [this] {
    selectAll();
    setCursorPosition(0);
    end(true);
  });
}

void SmartEdit::keyPressEvent(QKeyEvent* event) {
  if (escape_ && event->key() == Qt::Key_Escape) {
    QMainWindow* main = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if ((main = qobject_cast<QMainWindow*>(top))) break;
    if (main) {
      main->activateWindow();
      main->setFocus();
    } else {
      clearFocus();
    }
    event->accept();
    return;
  }
  const QString typed = event->text();
  if (typed.size() == 1 && typed.front().isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    QChar c = Substituted(typed.front());
    if (c == QChar(u'.')) c = Separator();
    if (c != typed.front()) {
      // The replacement is typed in place of the key's own character.
      insert(QString(c));
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
  if (selectAll_ && event->key() >= Qt::Key_Left && event->key() <= Qt::Key_Down) PostSelectAll();
}

void SmartEdit::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  if (selectAll_ && event->button() == Qt::LeftButton) PostSelectAll();
}

void SmartEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  if (selectAll_ && event->button() == Qt::LeftButton) PostSelectAll();
}

void SmartEdit::RepaintSurroundings() {
  if (QWidget* parent = parentWidget()) parent->update(geometry().adjusted(-2, -2, 2, 2));
}

void SmartEdit::focusInEvent(QFocusEvent* event) {
  if (gReported == this && !gReporting) gReported = nullptr;
  if (focusRepaint_) RepaintSurroundings();
  QLineEdit::focusInEvent(event);
}

void SmartEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (gReporting) return;
  if (gReported) {
    gReported = nullptr;
    OnValueCommitted();
    return;
  }
  // The check runs once the focus has settled: a press on Cancel (or Escape) marks the dialog as
  // cancelling first, and a report must not open inside the focus change.
  QTimer::singleShot(0, this, [this] { CheckAfterFocusLoss(); });
}

void SmartEdit::CheckAfterFocusLoss() {
  if (gReporting || hasFocus() || !isVisible()) return;
  if (gReported) {
    gReported = nullptr;
    OnValueCommitted();
    return;
  }
  if (!ParentCancelling()) {
    double value = 0;
    GetValue(&value, true);
  }
  if (focusRepaint_) RepaintSurroundings();
  OnValueCommitted();
}

SmartEdit* AttachSmartEdit(QWidget* dialog, int controlId, const QString& accepted) {
  QWidget* control = FindControl(dialog, controlId);
  if (auto* already = dynamic_cast<SmartEdit*>(control)) return already;
  auto* edit = qobject_cast<QLineEdit*>(control);
  if (!edit) return nullptr;
  QWidget* parent = edit->parentWidget();
  const QString text = edit->text();
  auto* field = new SmartEdit(accepted, false, parent);
  field->setObjectName(edit->objectName());
  SetControlId(field, ControlId(edit));
  // The edit's font in the dialogs' face, so that Greek letters show.
  field->setFont(edit->font());
  UseDialogFace(field);
  field->setGeometry(edit->geometry());
  field->setMaxLength(edit->maxLength());
  field->setToolTip(edit->toolTip());
  field->setEnabled(edit->isEnabled());
  field->setVisible(!edit->isHidden());
  if (parent && parent->layout()) delete parent->layout()->replaceWidget(edit, field, Qt::FindChildrenRecursively);
  QWidget::setTabOrder(edit, field);
  const bool focused = edit->hasFocus();
  delete edit;
  // The text counts as typed: it is read as an expression.
  field->setText(text);
  if (focused) field->setFocus();
  return field;
}
