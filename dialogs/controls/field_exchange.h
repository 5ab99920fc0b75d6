#pragma once
// Moving the engine's field records into the controls of a dialog or page and back, with the number checks,
// and showing or hiding and enabling or disabling each control by the record's flags.
#include "foundation/field_descriptor.h"

class QWidget;

// Moves one field between the record and the control with the id inside dialog (intoControl: into the
// control; else back into the record). strict makes an empty number edit an error. A missing control is no
// error; a disabled field keeps its value. False when a check failed: the message was shown and the focus
// is on the faulty edit (or a text copy ran out of memory).
bool ExchangeField(QWidget* dialog, FieldDescriptor* field, int controlId, bool intoControl, bool strict);
// Whether the field's control is enabled; for a radio group, whether any of its buttons is.
bool IsFieldEnabled(const FieldDescriptor* field, int controlId, const QWidget* dialog);
