#pragma once
// What every dialog shares in building its controls: the id map through which dialogs, the field exchange
// and the tests find a control by its id, the texts of a dialog layout, the button box, the resize anchors
// and the mnemonics.
#include <QDialogButtonBox>
#include <QString>

#include <cstdint>

class QKeyEvent;
class QPoint;
class QPushButton;
class QWidget;

// The ids of the standard buttons, and the results a dialog ends with.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
// The sheets' Help button, and the help command every dialog's Help button sends.
constexpr int kIdSheetHelp = 9;
constexpr int kIdHelp = 57670;

// The layout whose texts name the standard buttons ("&OK", "&Cancel", "Ye&s", "&No", "&Help").
constexpr int kStandardButtonsLayout = 171;

// Gives a control its id (the one the dialog's layout names it by).
void SetControlId(QWidget* control, int id);
// A control's id, 0 when it has none.
int ControlId(const QWidget* control);
// The control with the id inside root (root itself included), or null; ids are compared as 16-bit numbers.
QWidget* FindControl(const QWidget* root, int id);

// The text of a control of a dialog layout (id 0: the layout's caption); empty when there is none.
QString DialogText(int layoutId, int controlId);

// A button of a button box with its id, caption and role; the box orders its buttons as the desktop does.
QPushButton* AddDialogButton(QDialogButtonBox* box, int id, const QString& caption, QDialogButtonBox::ButtonRole role);
// The same with the caption the standard buttons' layout gives the id (OK, Cancel, Yes, No, Help).
QPushButton* AddStandardButton(QDialogButtonBox* box, int id);

// One entry of a resize anchor table, which says how a control follows the dialog's size; a table ends with
// an entry of id 0.
struct ResizeAnchor {
  uint16_t controlId;
  uint16_t flags;
  uint16_t minimumHeight;  // pixels, 0 = none
};
constexpr uint16_t kAnchorStretchX = 0x0001;
constexpr uint16_t kAnchorRight = 0x0002;
constexpr uint16_t kAnchorCentreX = 0x0004;
constexpr uint16_t kAnchorStretchY = 0x0010;
constexpr uint16_t kAnchorBottom = 0x0020;
constexpr uint16_t kAnchorCentreY = 0x0040;
constexpr uint16_t kAnchorShareFirst = 0x0080;
constexpr uint16_t kAnchorShareSecond = 0x0100;
// Lays the table onto the dialog's layouts: stretching controls take the growth (a vertical share group
// takes all of it while the other keeps its height; the group named last is the one that grows), controls
// kept to an edge or centred are aligned so in their layout cell, and a minimum height holds. For each
// direction the first flag in the order above decides.
void ApplyResizeAnchors(QWidget* dialog, const ResizeAnchor* table);

// True for a key press without Shift, Ctrl or Alt whose character, lower-cased, is the one after the first
// "&" of the control's text; false for anything else, a missing control or a text without "&".
bool IsMnemonicKey(const QWidget* dialog, int controlId, const QKeyEvent* event);
// Moves a control by an offset within its parent.
void MoveControlBy(QWidget* control, const QPoint& offset);
// The position of a label's mnemonic ("&" before a character other than "&"); -1 when it has none.
int LabelMnemonicAt(const QString& text);
// Every label of the window with a mnemonic and no buddy gets the control that follows it in the Tab order
// (within its page) as its buddy, so that its key moves there; a label with nothing after it shows its text
// without the mnemonic.
void TieLabelMnemonics(QWidget* window);
