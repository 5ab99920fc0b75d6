#pragma once
// The editor key codes: what the sketch view's keys, the main window's text commands and the symbol popup
// send to the formatted-text editor (text/editor/editor_commands.h runs them).
#include <cstdint>

// The editor keys; the third argument of a key call is the extend flag (Shift held).
enum EditorKeyCode : int32_t {
  kEditorKeyEscape = 1,  // the owner's
  kEditorKeyLeft,
  kEditorKeyRight,
  kEditorKeyUp,
  kEditorKeyDown,
  kEditorKeyBackspace,
  kEditorKeyDelete,
  kEditorKeyEnter,
  kEditorKeyTab,  // the next "?" placeholder (the previous with Shift)
  kEditorKeySelectAll,
  kEditorKeyHome,
  kEditorKeyEnd,
  kEditorKeyAlignLeft,        // Alt+Left
  kEditorKeyAlignRight,       // Alt+Right
  kEditorKeyAlignCentreUp,    // Alt+Up
  kEditorKeyAlignCentreDown,  // Alt+Down
  kEditorKeyWordEnd,          // Ctrl+Right
  kEditorKeyWordStart,        // Ctrl+Left
  kEditorKeyPageUp,           // nothing
  kEditorKeyPageDown,         // nothing
  kEditorKeyFraction,
  kEditorKeyBrackets,
  kEditorKeyParentheses,
  kEditorKeyBraces,
  kEditorKeyExponent,
  kEditorKeySquareRoot,
  kEditorKeyAbsoluteValue,
  kEditorKeySubscript,
};
// A symbol key: this bit with the symbol's code (a '!' node).
constexpr int32_t kEditorSymbolKey = 0x800;
// Symbol-face codes of the main window's symbol commands.
constexpr int32_t kSymbolAngle = 0xD0;
constexpr int32_t kSymbolPi = 0x70;
constexpr int32_t kSymbolCongruent = 0x40;
constexpr int32_t kSymbolDegrees = 0xB0;

// The main window's text commands and the editor keys they send (with Shift as the extend flag).
struct EditorMenuCommandKey {
  int32_t command;
  int32_t key;
};
inline constexpr EditorMenuCommandKey kEditorMenuCommandKeys[] = {
    {32804, kEditorKeyFraction},
    {32805, kEditorKeySquareRoot},
    {32806, kEditorKeyExponent},
    {32807, kEditorKeySubscript},
    {32808, kEditorKeyParentheses},
    {32809, kEditorKeyBrackets},
    {32810, kEditorKeyBraces},
    {32811, kEditorKeyAbsoluteValue},
    {32812, kEditorSymbolKey | kSymbolAngle},
    {32813, kEditorSymbolKey | kSymbolPi},
    {32814, kEditorSymbolKey | kSymbolCongruent},
    {32815, kEditorSymbolKey | kSymbolDegrees},
};
// The editor key of a main-window command, 0 for any other command.
int32_t EditorKeyOfMenuCommand(int32_t command);
