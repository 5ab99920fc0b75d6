#pragma once
// The command kinds: every menu item and tool-bar button runs one of 148 kinds. A kind's row says which
// dirty category re-evaluates it, which update handler computes its state, the 16-bit word that handler
// reads and when the kind may run. Menu descriptions name commands by menu code; a second table maps codes
// to kinds.
#include <cstdint>

constexpr int kCommandKindCount = 148;
// Not a row: the kind of no command (the help commands map to it).
constexpr int kNoCommandKind = 148;
// Menu codes 0..144 have a byte in the code map; larger codes name no kind.
constexpr int kMenuCodeCount = 145;
// The kinds whose shortcuts the calculator takes for itself: Select All, and New Parameter.
constexpr int kSelectAllCommandKind = 47;
constexpr int kNewParameterCommandKind = 121;

// Bits of a kind's flags.
enum CommandKindFlag : uint8_t {
  kKindRunsWithoutReserve = 0x01,     // may run while the memory reserve cannot be restored
  kKindInObjectMenu = 0x02,           // offered in the context menu of a click on an object
  kKindInEmptySpaceMenu = 0x04,       // offered in the context menu of a click on empty space
  kKindMenuFromParameter = 0x08,      // the rule result's parameter bits 14 (object) and 15 (empty space) decide
  kKindRunsDuringInteraction = 0x10,  // may run while a pointer interaction is in progress
  kKindKeepsCaptionEditing = 0x20,    // does not end in-place caption editing before it runs
};

// Update handlers the kinds' rows name.
namespace UpdateHandler {
enum : uint8_t {
  kPackedText = 0,
  kSelectionRules = 1,
  kCurrentSketchPackedText = 13,
};
}  // namespace UpdateHandler

struct CommandKindRow {
  // Update handler 1: offset of the selection-rule program; handlers 0 and 13: text (bits 7..15) and action
  // (bits 0..6); the others: a selector the handler reads.
  uint16_t word;
  uint8_t category;       // dirty category 0..16
  uint8_t updateHandler;  // 0..21
  uint8_t flags;          // CommandKindFlag bits
};

// The row of a kind 0..147; null for any other number.
const CommandKindRow* CommandKindRowOf(int kind);
// Readers of the columns; a number that is not a kind reads 0.
uint16_t CommandKindWord(int kind);
int CommandKindCategory(int kind);
int CommandKindUpdateHandler(int kind);
uint8_t CommandKindFlags(int kind);
// The text index and action index packed in the word of update handlers 0 and 13.
constexpr int PackedTextIndex(uint16_t word) { return (word >> 7) & 0x1ff; }
constexpr int PackedActionIndex(uint16_t word) { return word & 0x7f; }

// The kind a menu code runs: false for codes of 145 and above (and negative ones) and for codes that map
// to no kind; *kind is then kNoCommandKind.
bool KindOfMenuCode(int code, int* kind);

// Whether a kind leaves the document it runs on as it is: quitting, opening, new documents, saving,
// closing, printing, copying, the about box and the help, and showing or hiding the program's own windows.
// The others are the ones a semi-modal dialog's document must not take from the keyboard under it.
bool CommandKindKeepsDocument(int kind);

// String groups of the command texts.
constexpr int kCommandTextGroup = 1;    // menu and command texts, indexed by text index
constexpr int kMenuTitleGroup = 2;      // menu-bar titles
constexpr int kCommandPromptGroup = 4;  // the status prompt of each kind, indexed by kind
// Text indexes of group 1 shared by a command and its update: "Show &Grid", then "Hide &Grid".
constexpr int kShowGridText = 133;
