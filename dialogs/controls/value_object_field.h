#pragma once
// A dialog field that holds either a typed number or a sketch object: a number field and an object window
// share one place, and the one that fits the field's record shows. A key typed while the object shows
// turns the field back into a number field holding that key's character.
#include <QColor>
#include <QRect>
#include <QSize>

class CMFSGObjWnd;
class QLineEdit;
class QObject;
class QWidget;
class SmartEdit;
struct GObj;

// The record of such a field: its number, and the object it holds instead (none: the number counts).
struct ValueFieldRecord {
  double value = 0;
  GObj* object = nullptr;
};

struct ValueObjectField {
  ValueFieldRecord* record;
  SmartEdit* edit;
  CMFSGObjWnd* window;
  QWidget* place;    // the widget whose stacked layout holds both
  QObject* watcher;  // follows the focus and the keys of both windows
};

// Makes the field over a dialog's edit and object control (both replaced): a number field that reports its
// changes and checks its expression, and a framed object window showing the record's object by name. Null
// when either control is missing.
ValueObjectField* CreateValueObjectField(QLineEdit* edit, QWidget* objectControl, ValueFieldRecord* record);
// Deletes both windows and the field.
void DestroyValueObjectField(ValueObjectField* field);
// Shows the window that fits the record: the object window (the edit emptied) when it holds an object,
// else the edit with the record's number. The focus moves along when either had it.
void ShowValueObjectField(ValueObjectField* field);
// True when the record holds an object, or the edit's number was read into it (see SmartEdit::GetValue).
bool GetFieldValue(ValueObjectField* field, bool exchange);
// True when the record holds an object or the edit's expression is valid.
bool IsFieldValid(const ValueObjectField* field);
// The window in use.
QWidget* FieldWindow(const ValueObjectField* field);
void MoveField(ValueObjectField* field, const QRect& rect);
// Empties the record's object, the object text and the edit.
void ClearField(ValueObjectField* field);
bool FieldHasFocus(const ValueObjectField* field);
// Focuses the window in use; the edit with its whole text selected.
void FocusField(ValueObjectField* field);
// The record loses its object and the edit shows, holding the character when it takes it.
void TypeIntoField(ValueObjectField* field, QChar c);
// The background of the field's edit: the object window's colour while the edit has the focus, else white.
// False for another control.
bool FieldEditColor(const ValueObjectField* field, const QWidget* control, QColor* colour);
