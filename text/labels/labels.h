#pragma once
// Object labels: the label block of a GObj (and of a free-standing label text record), automatic labels
// drawn from the per-class alphabets of the current sketch, labels derived from the parents' labels, given
// labels, and the passing on of a label change to the texts that show it.
#include <cstdint>

#include "model/gobj.h"
#include "model/sketch.h"

struct MfsNode;

// How a label text was obtained; a request builds the label only when the stored level is lower.
enum LabelLevel : int32_t {
  kLabelPlaceholder = 0,  // the next entry of the placeholder class
  kLabelNumbered = 1,     // "#1", "#2", ...
  kLabelFromParents = 2,  // derived from the parents where the kind takes it; else as level 3
  kLabelRequest = 3,      // measurements take a letter, all others as level 4
  kLabelDerived = 4,      // derived for images, derivatives, plots, buttons and angle markers; else a letter
  kLabelAutomatic = 6,    // the next automatic letter of the class (buttons: their default caption)
  kLabelGiven = 7,        // given by the user
  kLabelBusy = 8,         // being derived or passed on: a re-entrant request does nothing
};

// The label block laid into LabelTextRecord. Texts of up to 4 characters are kept inline, terminated by a
// zero unit or, with 4 characters, by the length word (0); longer ones in a heap copy with their length.
struct LabelBlock {
  union {
    char16_t inlineText[4];
    char16_t* heapText;
  };
  int16_t length;            // 0 when the text is inline
  int16_t offsetX, offsetY;  // the label's offset in a free-standing record (objects keep theirs in GObj)
  uint16_t textChanged;      // marked while a label change is passed on
  MfsNode* tree;             // the label's formatted text, freed whenever the text changes
  int32_t level;             // LabelLevel
  int32_t shown;
  int32_t useLabel;
  int32_t reserved;
  double anchor;  // the label's anchor parameter on its object; kLabelAnchorUnset when not placed
};
static_assert(sizeof(LabelBlock) == sizeof(LabelTextRecord), "the label block fills the label text record");

constexpr int kInlineLabelLength = 4;
constexpr int kMaxLabelLength = 256;
// Room NextAutoLabel needs, terminator included.
constexpr int kAutoLabelRoom = 42;
// Letters of an alphabet used at most.
constexpr int kAlphabetMaxLetters = 40;
constexpr int kPlaceholderLabelClass = 20;
// The anchor parameter of a label not placed yet, as documents store it.
constexpr double kLabelAnchorUnset = 9101966.0335;
constexpr int16_t kDefaultLabelOffsetX = 8;
constexpr int16_t kDefaultLabelOffsetY = 5;

LabelBlock* LabelOf(LabelTextRecord* record);
const LabelBlock* LabelOf(const LabelTextRecord* record);
inline LabelBlock* LabelOf(GObj* object) { return LabelOf(&object->label); }
inline const LabelBlock* LabelOf(const GObj* object) { return LabelOf(&object->label); }
// The label's text (inline or heap) and its length in characters.
const char16_t* LabelText(const LabelBlock* label, int* outLength);

// Writes the next automatic label of a class into out (room for kAutoLabelRoom characters) and advances
// the class's counters in the current sketch; returns the length.
int NextAutoLabel(char16_t* out, int labelClass);
// The label class 0..19 of an object.
int LabelClassOf(const GObj* object);

// Raises the object's label to level; 0, or the error of a parent whose label could not be built.
int BuildObjectLabel(GObj* object, int level, const char16_t* givenText, int propagate, int forceLetters);
// BuildObjectLabel when the stored level is lower; the level.
int EnsureLabelLevel(int level, GObj* object);
// The label text after raising it to level; its length in *outLength (when given).
const char16_t* GetLabelText(GObj* object, int level, int* outLength);
// Stores a text (cut to 256 characters); 0, or 100 when the heap copy cannot be made (the label is empty).
int SetLabelText(GObj* object, const char16_t* text, int propagate);
// Whether an angle marker's label needs the angle sign (or an italic "m") before it in a measurement's
// name: at label level 4 and above, a label starting with the angle sign (*hasAngleSign set) or a Greek
// letter does not, nor one starting with a lower-case Latin letter; below level 4 it always does.
bool MarkerLabelNeedsAngleSign(const GObj* marker, int* hasAngleSign);
// Stores a user label (level 7), invalidating the old label first when asked and the label is shown.
void SetGivenLabel(GObj* object, const char16_t* text, int invalidateOld);
// The genus name of the object in the form, a blank and the label at the level, cut to capacity (one less
// with a terminator); the length.
int GetNameAndLabel(char16_t* out, GObj* object, int form, int level, int capacity, int terminate);
// The label of a new object: level 1 for the objects with a displayed name, 0 for the others.
void ResetObjectLabel(GObj* object);
// Makes room now for the texts of count labels about to be built one after another (the objects of a page
// being read): their room is mapped before the memory of the objects is faulted in, since mapping memory
// waits for faults under way.
void ExpectObjectLabels(uint32_t count);
// Writes a label derived from the parents (room for kMaxLabelLength + 1); 1 when written, 0 when the
// object's kind takes none or a parent failed (its error in *outError).
int LabelFromParents(GObj* object, char16_t* out, int* outError, int transformsOnly);
// Passes a label change on to the objects whose labels or texts show the label.
void PropagateLabelChange(GObj* object);
// 1 while the object's label is shown.
int IsLabelShown(const GObj* object);

// Initialises the counter table of a sketch.
void LoadLabelAlphabets(Sketch* sketch);
void CopyLabelAlphabetTable(LabelCounterTable& dst, const LabelCounterTable& src);

// A free-standing label record with a heap copy of text, level 6; 0, or 100 when memory is short.
int InitLabelTextRecord(LabelTextRecord* record, const char16_t* text);
// Clears the shown word and frees the text and the tree.
void FreeLabelTextRecord(LabelTextRecord* record);
