#pragma once
// What every dialog of the program holds at opening, checked by every dialog test: with a font 1.5 times the
// default no text shows wrong (see TextFaults): none is cut, and every label's mnemonic moves to its control or
// is not shown; the dialog's standard buttons sit in a button box, which orders them as the desktop does; Tab
// visits the controls in reading order; and the dialog cannot be made smaller than it opened.
#include <QStringList>

class QDialog;
class QWidget;

namespace vmrtest {

// The texts of a shown window that show wrong at the font they have, one line each naming the window, the
// widget and its text. A text is cut when its widget is smaller than it asks to be (the line gives the size it
// asks for, or its text alone needs, and the size it has), or when the widget paints it shortened with an
// ellipsis: every shown label (a word-wrapped one, the height its width needs), push button, menu button, check
// box and radio button with a text, and every tab bar (all of its tabs whole). A caption shows its mnemonic
// mark when it has no control for the mnemonic to move to. Each page of the window's tab widgets is checked in
// turn; the window's layouts settle first, and the page that was in front is brought back after.
QStringList TextFaults(QWidget* window);

// Shows the dialog (modeless) with the larger font, checks it, hides it again and gives it its font back.
void ExpectSoundDialogLayout(QDialog* dialog);

}  // namespace vmrtest
