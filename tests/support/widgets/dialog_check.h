#pragma once
// What every dialog of the program holds at opening, checked by every dialog test: with a font 1.5 times
// the default no label, button, check box or radio button is smaller than it asks to be; every label's
// mnemonic moves to its control or is not shown; the dialog's
// standard buttons sit in a button box, which orders them as the desktop does; Tab visits the controls in
// reading order; and the dialog cannot be made smaller than it opened.
class QDialog;

namespace vmrtest {

// Shows the dialog (modeless) with the larger font, checks it, hides it again and gives it its font back.
void ExpectSoundDialogLayout(QDialog* dialog);

}  // namespace vmrtest
