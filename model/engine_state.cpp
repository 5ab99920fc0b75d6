/*
 * Keeps small pieces of program-wide state: a pending quit request, what the clipboard offers, and
 * the head of the global listener list. SetClipboardAvailability records the clipboard and marks
 * the commands it feeds dirty, and PasteUpdateHandler later reads that record to set the Paste
 * item's state, text and parameter. The state lives in file-level variables that start out empty.
 */
#include "model/engine_state.h"

#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

struct PendingQuit {
  int32_t requested;
  int32_t saveValue;
  int32_t closeValue;
};

constexpr ClipboardAvailability kNothingOnClipboard = {0, 0, 0, 0, 0, Genus::kPicture};

// The command-state category the clipboard feeds.
constexpr int kClipboardCommandCategory = 5;

// The Paste item's texts.
constexpr int32_t kPasteText = 218;
constexpr int32_t kPastePictureText = 240;
constexpr int32_t kPasteDrawingText = 241;
constexpr int32_t kPasteReplacementPictureText = 242;
constexpr int32_t kPasteReplacementDrawingText = 243;
constexpr int32_t kPasteTextText = 244;

PendingQuit gPendingQuit{};
ClipboardAvailability gClipboard = kNothingOnClipboard;
void* gGlobalListeners = nullptr;

}  // namespace

void SetPendingQuit(int32_t saveValue, int32_t closeValue) { gPendingQuit = {1, saveValue, closeValue}; }

// Without a request the outputs are left untouched; either pointer may be null.
bool GetPendingQuit(int32_t* saveValue, int32_t* closeValue) {
  if (!gPendingQuit.requested) return false;
  if (saveValue) *saveValue = gPendingQuit.saveValue;
  if (closeValue) *closeValue = gPendingQuit.closeValue;
  return true;
}

// Drops only the request, so PendingQuitSaveValue still answers the last save value.
void ClearPendingQuit() { gPendingQuit.requested = 0; }

int32_t PendingQuitSaveValue() { return gPendingQuit.saveValue; }

void SetClipboardAvailability(int32_t hasObjects, int32_t hasText, int32_t hasUnicodeText, int32_t hasMfsText,
                              int32_t hasPicture, GenusId pictureGenusId) {
  GenusIndex genus = GenusIdToIndex(pictureGenusId);
  // An index outside the table, or a genus that is no picture, falls back to the plain picture.
  // The table check comes first, so GenusIsA is asked only about an index in the table.
  if (!IsGenusInTable(genus) || !GenusIsA(genus, Genus::kPicture)) genus = Genus::kPicture;
  // The flags are reduced to 0 or 1, so that a 4 following a 1 does not count as a change below.
  const ClipboardAvailability next = {hasObjects ? 1 : 0, hasText ? 1 : 0,    hasUnicodeText ? 1 : 0,
                                      hasMfsText ? 1 : 0, hasPicture ? 1 : 0, genus};
  const bool changed = next.hasObjects != gClipboard.hasObjects || next.hasText != gClipboard.hasText ||
                       next.hasUnicodeText != gClipboard.hasUnicodeText || next.hasMfsText != gClipboard.hasMfsText ||
                       next.hasPicture != gClipboard.hasPicture || next.pictureGenus != gClipboard.pictureGenus;
  // Stored before the commands are marked, so an update that follows reads the new state.
  gClipboard = next;
  if (changed) InteractionServices().MarkCommandsDirty(kClipboardCommandCategory);
}

const ClipboardAvailability& CurrentClipboardAvailability() { return gClipboard; }

// The listener list is left as it is, and no command is marked dirty.
void ClearEngineInteractionFlags() {
  gPendingQuit = {};
  gClipboard = kNothingOnClipboard;
}

void** GlobalListenerList() { return &gGlobalListeners; }

// Starts from a disabled Paste and enables it by the first case that fits: an open text editor
// takes only text, then objects win over a picture.
void PasteUpdateHandler(int32_t, int32_t, CommandUpdateState* state) {
  *state = CommandUpdateState{0, kPasteText, 0, kPasteAction, 0};
  Sketch* sketch = ActiveSketch();
  if (!sketch) return;
  const ClipboardAvailability& clip = gClipboard;
  if (sketch->textEditor) {
    state->textIndex = kPasteTextText;
    state->enabled = clip.hasText || clip.hasUnicodeText || clip.hasMfsText ? 1 : 0;
    return;
  }
  if (clip.hasObjects) {
    state->enabled = 1;
    return;
  }
  if (!clip.hasPicture) return;
  state->enabled = 1;
  const bool drawing = GenusIsA(clip.pictureGenus, Genus::kDrawing) != 0;
  state->textIndex = drawing ? kPasteDrawingText : kPastePictureText;
  GObj* selected = sketch->selectionHead;
  // Exactly one object is selected: there is a head and nothing after it. Only then can the paste
  // replace a picture.
  if (selected && selected->nextSelected == nullptr) {
    CurrentSketchScope scope(sketch);
    if (PictureServices().FindSourcePicture(selected)) {
      state->textIndex = drawing ? kPasteReplacementDrawingText : kPasteReplacementPictureText;
      state->parameter = kPasteReplacePicture;
      // Added to the replace parameter when the shift variants are not in force.
      if (!InteractionServices().ShiftVariantsInForce()) state->parameter |= kPasteWithoutShift;
    }
  }
}
