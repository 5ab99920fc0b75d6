#pragma once
// What the dialog tests do to a dialog as its user does, each control found by its id (a line edit typed
// over, a button clicked on its box), and the messages the recording host was asked to show.
#include <QString>

#include <string>
#include <vector>

class QLineEdit;
class QWidget;

namespace vmrtest {

class RecordingHost;

// The control with the id as a line edit; null when it is none.
QLineEdit* Edit(const QWidget* dialog, int id);
// Types over the edit's text: all of it selected, then the keys typed.
void Type(const QWidget* dialog, int id, const QString& text);
// A click near the control's left end, on the box of a radio button or check box.
void Click(const QWidget* dialog, int id);
// The texts of the messages shown, in order.
std::vector<std::u16string> Messages(const RecordingHost& host);
// The text of the last message shown; empty when none was.
std::u16string LastMessage(const RecordingHost& host);

}  // namespace vmrtest
