/*
 * Switches one place in a dialog between a number edit and an object window, with the record's
 * object pointer deciding which of the two shows. Creation puts a stacked layout with both windows
 * where the dialog's own edit was and ends by showing the fitting one. Later changes of the record
 * reach the screen through ShowValueObjectField, which typing also uses after the object is
 * dropped. An event filter on both windows recolours the edit as the focus comes and goes and
 * turns a printable key on the object window into a number entry.
 */
#include "dialogs/controls/value_object_field.h"

#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QStackedLayout>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/controls/smart_edit.h"

namespace {

// Keeps the edit's background with its focus, and hands a key typed on the object window to the field.
class FieldWatcher : public QObject {
 public:
  FieldWatcher(ValueObjectField* field) : field_(field) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        if (watched == field_->edit) {
          QColor colour;
          if (FieldEditColor(field_, field_->edit, &colour)) {
            QPalette palette = field_->edit->palette();
            palette.setColor(QPalette::Base, colour);
            field_->edit->setPalette(palette);
          }
        }
        break;
      case QEvent::KeyPress:
        if (watched == field_->window) {
          const QString text = static_cast<QKeyEvent*>(event)->text();
          // Arrow and modifier keys carry no text, and Tab or Return carry a control character, so
          // these stay with the object window.
          if (text.size() == 1 && text.front().isPrint()) {
            TypeIntoField(field_, text.front());
            return true;
          }
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  ValueObjectField* field_;
};

// The layout that holds the widget itself, searched through the nested layouts.
QLayout* HoldingLayout(QLayout* layout, const QWidget* widget) {
  // Widget and spacer items have no nested layout, so the recursion passes null for them and ends
  // here.
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == widget) return layout;
    if (QLayout* inner = HoldingLayout(item->layout(), widget)) return inner;
  }
  return nullptr;
}

// The focus is parked on the top-level window first, because Qt hands the focus of a widget being
// disabled to the next one in the tab order. The hidden window stays disabled so that it takes no
// input.
void Swap(ValueObjectField* field, QWidget* hide, QWidget* show, bool hadFocus) {
  auto* stack = static_cast<QStackedLayout*>(field->place->layout());
  if (hadFocus) field->place->window()->setFocus();
  hide->setEnabled(false);
  stack->setCurrentWidget(show);
  show->setEnabled(true);
  if (hadFocus) show->setFocus();
}

}  // namespace

ValueObjectField* CreateValueObjectField(QLineEdit* edit, QWidget* objectControl, ValueFieldRecord* record) {
  if (!edit || !objectControl || !record) return nullptr;
  QWidget* parent = edit->parentWidget();
  // The field keeps the pointer and reads the record on each call, so the record must outlive the
  // field.
  auto* field = new ValueObjectField{record, nullptr, nullptr, nullptr, nullptr};
  field->place = new QWidget(parent);
  field->place->setGeometry(edit->geometry());
  auto* number = new SmartEdit(QString(), false, field->place);
  SetControlId(number, ControlId(edit));
  number->setObjectName(edit->objectName());
  number->SetQuiet(false);
  // replaceWidget gives back the old layout item, which now belongs to the caller. Deleting the
  // item leaves the edit itself alive, hence the separate delete. Without a layout, the geometry
  // copied above places the field.
  if (parent && parent->layout())
    delete parent->layout()->replaceWidget(edit, field->place, Qt::FindChildrenRecursively);
  delete edit;
  field->edit = number;
  // The object window shares the edit's place: the object control's own place goes.
  if (QLayout* holder = HoldingLayout(objectControl->parentWidget() ? objectControl->parentWidget()->layout() : nullptr,
                                      objectControl))
    holder->removeWidget(objectControl);
  field->window = new CMFSGObjWnd(objectControl, &record->object, CMFSGObjWnd::kModeName, 2);
  auto* stack = new QStackedLayout(field->place);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(number);
  stack->addWidget(field->window);
  // Takes the larger width and the larger height, so that a switch never needs more room: 120 x 20
  // and 80 x 26 give 120 x 26.
  field->place->setMinimumSize(field->window->replacedRect().size().expandedTo(number->sizeHint()));
  field->watcher = new FieldWatcher(field);
  field->watcher->setParent(field->place);
  number->installEventFilter(field->watcher);
  field->window->installEventFilter(field->watcher);
  ShowValueObjectField(field);
  return field;
}

void DestroyValueObjectField(ValueObjectField* field) {
  if (!field) return;
  // Both windows and the watcher are children of the place and go with it; the record stays with
  // its owner.
  delete field->place;
  delete field;
}

void ShowValueObjectField(ValueObjectField* field) {
  // Must be read before Swap, which moves the focus.
  const bool hadFocus = FieldHasFocus(field);
  if (field->record->object) {
    field->window->RefreshObjectText();
    field->edit->clear();
    Swap(field, field->edit, field->window, hadFocus);
  } else {
    field->edit->SetValue(field->record->value);
    field->window->SetMfsText(nullptr);
    Swap(field, field->window, field->edit, hadFocus);
  }
}

bool GetFieldValue(ValueObjectField* field, bool exchange) {
  // With an object in the record, its number is left untouched.
  if (field->record->object) return true;
  return field->edit->GetValue(&field->record->value, exchange);
}

bool IsFieldValid(const ValueObjectField* field) { return field->record->object || field->edit->IsExpressionValid(); }

QWidget* FieldWindow(const ValueObjectField* field) {
  return field->record->object ? static_cast<QWidget*>(field->window) : field->edit;
}

void MoveField(ValueObjectField* field, const QRect& rect) { field->place->setGeometry(rect); }

void ClearField(ValueObjectField* field) {
  field->window->Clear();
  field->edit->Empty();
}

bool FieldHasFocus(const ValueObjectField* field) { return field->edit->hasFocus() || field->window->hasFocus(); }

void FocusField(ValueObjectField* field) {
  QWidget* window = FieldWindow(field);
  window->setFocus();
  if (window == field->edit) {
    field->edit->selectAll();
    field->edit->end(true);
  }
}

void TypeIntoField(ValueObjectField* field, QChar c) {
  // The object must be gone before the field is shown again, since ShowValueObjectField goes by
  // it. That call writes the record's number into the edit: with 2.5 stored, an accepted 7
  // replaces the 2.5, while a refused character leaves it standing.
  field->window->Clear();
  ShowValueObjectField(field);
  if (field->edit->IsAcceptedChar(c)) {
    field->edit->setText(QString(c));
    field->edit->setCursorPosition(1);
  }
}

bool FieldEditColor(const ValueObjectField* field, const QWidget* control, QColor* colour) {
  if (control != field->edit) return false;
  *colour = field->edit->hasFocus() ? field->window->backgroundColor() : QColor(Qt::white);
  return true;
}
