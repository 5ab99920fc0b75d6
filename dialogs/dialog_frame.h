#pragma once
// What the dialogs ask of the program's main window, installed whole by the shell: the dialogs never reach
// the shell's classes themselves.
#include <cstdint>
#include <string>

#include "platform/operation_record.h"

class QWidget;

struct DialogFrameOps {
  // The program's main window, or null while it has none. Neutral: null (dialogs then answer Cancel unseen).
  QWidget* (*MainWindow)();
  // The main window's colour popup at a point of the screen: the 16 palette colours (the one equal to
  // current checked in check mode) and "Other…", which opens the colour chooser on current. 1 and the colour
  // (0x00BBGGRR) in *chosen when one was chosen. Neutral: 0.
  int (*RunColourPopup)(int x, int y, int checkMode, uint32_t current, uint32_t* chosen);
  // The dialogs' face: the first installed face of the dialog font list, else the desktop's general font.
  // Neutral: empty (the desktop's general font).
  std::u16string (*DialogFontFace)();
  // The status line's face. Neutral: empty (the desktop's general font).
  std::u16string (*StatusFontFace)();
  // The brace name ("{alpha}") of a character that the face at a font-table position has no glyph for;
  // null when the face shows it. Neutral: null.
  const std::u16string* (*GetFontMapText)(char16_t character, int position);
  // Opens a help topic of the dialogs (an index of the help links, not 0); 1 when it was opened. Neutral:
  // none, and the dialogs' Help buttons stay disabled.
  int (*OpenHelpTopic)(uint32_t index);
  // The main window's open dialog: the semi-modal dialog or sheet in front, whose chain of next dialogs
  // leads to those opened before it. Neutral: none.
  QWidget* (*OpenDialog)();
  // Makes a dialog (or none) the open dialog. Neutral: nothing.
  void (*SetOpenDialog)(QWidget* dialog);
  // Whether the open dialog runs its modal loop: the main window then hands activation to it. Neutral:
  // nothing.
  void (*SetOpenDialogRunsModally)(int runs);
};

DialogFrameOps InstallDialogFrameOps(const DialogFrameOps& ops);
const DialogFrameOps& DialogFrame();
using DialogFrameOpsInstaller = OperationInstaller<DialogFrameOps, InstallDialogFrameOps>;

// True when Help buttons can open a topic.
bool HelpTopicsAvailable();
