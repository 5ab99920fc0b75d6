/*
 * Runs the Edit menu's cut, copy, paste and clear, the colour commands with their undo, and a
 * level-by-level object fade. The work that belongs to the clipboard, the text editor or the
 * colour chooser goes through two replaceable records of function pointers, which start out as
 * neutral versions. CopyOrCut leaves a copy origin in gCopyOrigin, and the reset functions turn it
 * into a paste position on the current page, so the origin must be stored before they run. Colour
 * commands end in the RecolourText link, whose neutral form is SetSelectionColor; that records old
 * colours and caption texts for ColourUndoCallback. While a caption is being edited, cut, copy,
 * paste and clear act on its text instead of the selected objects.
 */
#include "interact/commands/edit_commands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_layer_internal.h"
#include "interact/commands/command_links.h"
#include "interact/menus/census_services.h"
#include "interact/tools/picture_picking.h"
#include "model/class_table.h"
#include "model/engine_state.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/sketch_tick.h"
#include "model/style_defaults_undo.h"
#include "model/undo_log.h"
#include "render/colour_utils.h"
#include "render/object_opacity.h"
#include "render/paint_pass.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/objects/text_objects.h"

namespace {

// The neutral entries clear their out parameters before reporting, so a caller can free or test
// them without knowing whether a real link is present. CopySelectionAsToolBody succeeds with a
// null body and length 0, while pasting a picture or rebuilding a pasted body reports failure.
// RecolourText is the exception that does real work: it hands the colour straight to
// SetSelectionColor.
constexpr EditCommandLinks kNeutralEditLinks = {
    .CopySelectionAsToolBody = [](int, void** body, uint32_t* length) -> ResultCode {
      *body = nullptr;
      *length = 0;
      return kResultOk;
    },
    .RebuildPastedBody = [](Sketch*, GObj** created) -> ResultCode {
      *created = nullptr;
      return kResultFailed;
    },
    .TableToText =
        [](GObj*, char16_t** text) {
          *text = nullptr;
          return 0;
        },
    .PickColor = [](uint32_t, int, uint32_t*) { return 0; },
    .SetObjectStyle = [](GObj*, uint32_t) {},
    .CopyEditorRange =
        [](int, char16_t** mfs) {
          *mfs = nullptr;
          return 0;
        },
    .InsertEditorText = [](const char16_t*, int) {},
    .EditorTextColour = [](uint32_t*) { return 0; },
    .RecolourText = [](const ColourRecord* colour, int keepDefaults) { SetSelectionColor(colour, keepDefaults); },
    .SetSourcePictureColour = [](GObj*, uint32_t) {},
    .PictureClipboardForms =
        [](GObj*, QImage*, void** fileBytes, uint32_t* fileLength, uint32_t* markerGenus) {
          *fileBytes = nullptr;
          *fileLength = 0;
          *markerGenus = 0;
          return 0;
        },
    .PastePicture = [](GObj*, int) -> ResultCode { return kResultFailed; },
    .WaitUntil = [](TimeStamp) {},
};

constexpr ClipboardServiceOps kNeutralClipboard = {
    .CopyToClipboard = [](const Rect16&, GObj*, uint32_t, int, const char16_t*, void* body, uint32_t,
                          const void*) -> ResultCode {
      // The body passes to the clipboard operation even when that fails, which is why CopyOrCut
      // frees the text after the call but not the body.
      std::free(body);
      return kResultFailed;
    },
    .OffersSketchData = [] { return 0; },
    .PasteSketchFromClipboard = []() -> ResultCode { return kResultFailed; },
    .OffersPicture = [] { return 0; },
    .PutEditorText = [](const char16_t*) { return 0; },
    .TakeEditorText =
        [](char16_t** text, int* mfs) {
          *text = nullptr;
          *mfs = 0;
          return 0;
        },
};

// Constant initialisation makes the records usable before dynamic initialisers run in other source
// files, whatever their order.
constinit OperationRecord<EditCommandLinks> gEditLinks{kNeutralEditLinks};
const OperationRecordListing kEditLinksListed{gEditLinks};
constinit OperationRecord<ClipboardServiceOps> gClipboardServices{kNeutralClipboard};
const OperationRecordListing kClipboardServicesListed{gClipboardServices};

// The program's copy origin (state of the Copy command, read by the paste placement).
uint32_t gCopyOrigin = kNoPastePosition;

// An empty selection shows up as either a null head or the kGObjUnlinked marker, and the marker
// must not be followed as an object.
bool HasSelection(const Sketch* sketch) { return sketch->selectionHead && sketch->selectionHead != kGObjUnlinked; }

bool CaptionBeingEdited(const Sketch* sketch) {
  return (CensusTextServices().CaptionEditState(sketch) & kCaptionBeingEdited) != 0;
}

// The one selected object, or null.
GObj* SingleSelected(const Sketch* sketch) {
  GObj* head = sketch->selectionHead;
  return head && head != kGObjUnlinked && head->nextSelected == nullptr ? head : nullptr;
}

// The object selected first: the last of the newest-first selection list.
GObj* FirstSelected(const Sketch* sketch) {
  GObj* object = HasSelection(sketch) ? sketch->selectionHead : nullptr;
  while (object && object->nextSelected) object = object->nextSelected;
  return object;
}

// Writes the low byte first whatever the machine's own byte order: -2 becomes 0xFFFE and is stored
// as FE FF.
void StoreLE16(uint8_t* at, int16_t value) {
  const auto word = static_cast<uint16_t>(value);
  at[0] = static_cast<uint8_t>(word & 0xFF);
  at[1] = static_cast<uint8_t>(word >> 8);
}

// Every page of the document loses its paste position first; then the current page, if it belongs
// to this document, gets one derived from the copy origin. The other way round, the loop would
// wipe the position just set.
void ResetPagePastePoints(SketchDocument* document, Sketch* current) {
  const DocumentItems& pages = document->items[kDocumentPages];
  auto** sketches = static_cast<Sketch**>(pages.elements);
  for (int32_t i = 0; sketches && i < pages.count; ++i) {
    if (sketches[i]) sketches[i]->lastPastePosition = kNoPastePosition;
  }
  if (current && current->document == document) ResetSketchPastePoint(current);
}

// A fade runs from start in the given direction until the level leaves the range 1 to kFadeLevels;
// durationMs is divided by kFadeLevels to get the time of one level, even when the fade starts
// part of the way.
struct FadePlan {
  int32_t start;
  int32_t direction;
  int32_t durationMs;
};

// Modes 1 and 2 both start at level 10 and move up or down from there; mode 3 runs down from the
// top level. Mode 4 climbs from level 1 at half the speed of the default.
FadePlan FadePlanOf(int mode) {
  switch (mode) {
    case 1:
      return {10, 1, 500};
    case 2:
      return {10, -1, 500};
    case 3:
      return {kFadeLevels, -1, 500};
    case 4:
      return {1, 1, 1000};
    default:
      return {1, 1, 500};
  }
}

// Gives an object a colour: its colour word; captions, measurements and calculations through their text
// style, an object that shows a picture through its source picture (unless an undo step replays the change:
// the picture's image has an undo step of its own). True when text changed.
bool GiveObjectColour(GObj* object, uint32_t rgb, bool recolourPicture) {
  const GObjClass& row = GObjClassOf(object->classIndex);
  // The top byte of the colour word is kept, so 0x80112233 given 0x00FF00 becomes 0x8000FF00. rgb
  // must have a zero top byte, since it is merged with a plain OR.
  object->colour = (object->colour & 0xFF000000u) | rgb;
  bool textChanged = false;
  if (row.TextKind == TextKind::kCaption || row.TextKind == TextKind::kValue) {
    EditLinks().SetObjectStyle(object, rgb);
    textChanged = true;
  } else if (recolourPicture && PictureServices().FindSourcePicture(object)) {
    EditLinks().SetSourcePictureColour(object, rgb);
  }
  InvalidateObject(object);
  return textChanged;
}

// A recolouring in the undo log: {object handle, colour before, colour after} per object, and for a caption its
// text as it was before, which Undo puts back whole (a colour given back to its runs may shape them otherwise).
struct ColourChange {
  // The object is held by handle, not by pointer, so a step can outlive it; a handle that no
  // longer resolves is skipped on replay. Both colours are the low 24 bits only.
  uint32_t object, before, after;
};
// The two vectors run in parallel: textsBefore[i] belongs to changes[i] and is null for an object
// without a text. The record owns the trees, and deleting it does not free them, so they must be
// released one by one first.
struct ColourUndo {
  std::vector<ColourChange> changes;
  std::vector<MfsNode*> textsBefore;
};

// The tree returned still belongs to the object; a caller that wants to keep it past a change must
// copy it.
MfsNode* CaptionTextOf(GObj* object) { return HasTextObjectPart(object) ? TextObjectPartOf(object)->tree : nullptr; }

// A text as 16-bit markup, to tell whether a change reshaped it.
std::u16string MarkupOf(const MfsNode* tree) {
  if (!tree) return {};
  // The first WriteMfs call has no buffer and only yields the length, the second fills the string.
  // A negative result is raised to 0, as the cast to size_t would turn it into an enormous size.
  std::u16string markup(static_cast<size_t>(std::max(WriteMfs(tree, nullptr, nullptr), 0)), u'\0');
  if (!markup.empty()) WriteMfs(tree, markup.data(), nullptr);
  return markup;
}

// Serves all four events of a recolouring step. The two discard events release the saved texts and
// the record; undo and redo give each surviving object its earlier or later colour. Redo has no
// saved text to restore: it reshapes the caption again through GiveObjectColour.
void ColourUndoCallback(void* data, int operation, UndoTemplateArgument*) {
  auto* record = static_cast<ColourUndo*>(data);
  if (operation == kUndoCallbackDiscardDone || operation == kUndoCallbackDiscardUndone) {
    for (MfsNode* text : record->textsBefore) FreeMfsNode(text);
    delete record;
    return;
  }
  if (operation != kUndoCallbackUndo && operation != kUndoCallbackRedo) return;
  const bool undo = operation == kUndoCallbackUndo;
  bool textChanged = false;
  for (size_t i = 0; i < record->changes.size(); ++i) {
    const ColourChange& change = record->changes[i];
    GObj* object = GObjOfHandle(change.object);
    if (!object) continue;
    // The call stands before the || so that it runs for every object; with textChanged first,
    // objects after the first changed text would keep their colour.
    textChanged = GiveObjectColour(object, undo ? change.before : change.after, false) || textChanged;
    MfsNode* saved = record->textsBefore[i];
    if (undo && saved && HasTextObjectPart(object)) {
      // A copy goes into the object and the saved tree stays with the record, because undo can run
      // again after a redo. If copying fails, the caption keeps its present tree in the restored
      // colour.
      if (MfsNode* copy = CopyMfsTree(saved)) {
        TextObjectPart* part = TextObjectPartOf(object);
        FreeMfsNode(part->tree);
        part->tree = copy;
        // The new tree carries no valid layout for this object yet, so it is marked dirty before
        // the measuring. GiveObjectColour invalidated the object before the swap; the second
        // invalidation follows the new measurement.
        MarkMfsSubtreeDirty(copy);
        RemeasureTextObject(object);
        InvalidateObject(object);
      }
    }
    // The undone action's objects come back selected, as after every undo step.
    if (object->hiddenState == kShown) SelectGObj(object);
  }
  InteractionServices().MarkCommandsDirty(kStyleCommandCategory);
  if (textChanged) InteractionServices().MarkCommandsDirty(kTextCommandCategory);
}

}  // namespace

const EditCommandLinks& EditLinks() { return gEditLinks.Active(); }
EditCommandLinks InstallEditCommandLinks(const EditCommandLinks& links) { return gEditLinks.Install(links); }
const EditCommandLinks& InstalledEditCommandLinks() { return gEditLinks.Given(); }
// Asks the installed record rather than the active one, because the neutral record also has a
// PastePicture, one that can only fail.
bool CanPastePicture() { return InstalledEditCommandLinks().PastePicture != nullptr; }

const ClipboardServiceOps& ClipboardServices() { return gClipboardServices.Active(); }
ClipboardServiceOps InstallClipboardServiceOps(const ClipboardServiceOps& ops) {
  return gClipboardServices.Install(ops);
}
const ClipboardServiceOps& InstalledClipboardServiceOps() { return gClipboardServices.Given(); }

// The origin is a packed point relative to the top left of the window rectangle at the time of the
// copy, or kNoPastePosition when there is none.
uint32_t CopyOrigin() { return gCopyOrigin; }
void SetCopyOrigin(uint32_t packed) { gCopyOrigin = packed; }

// Yields the content bounds widened by kPasteTargetMargin on each side and clipped to the window
// rectangle. The result stays empty when there is no current sketch or the bounds are empty.
void PasteTargetRect(Rect16* out) {
  *out = kEmptyRect16;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  if (sketch->hostView) Host().UpdateSketchVisibleRect(sketch);
  Rect16 bounds = kEmptyRect16;
  ComputeContentBounds(1, 1, 1, &bounds);
  if (RectIsEmpty(bounds)) return;
  // The sums are made in 32 bits and clamped before narrowing; a right edge of 32767 plus the
  // margin stays 32767 instead of wrapping round to a negative coordinate.
  auto grow = [](int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); };
  Rect16 grown = {grow(bounds.left - kPasteTargetMargin), grow(bounds.top - kPasteTargetMargin),
                  grow(bounds.right + kPasteTargetMargin), grow(bounds.bottom + kPasteTargetMargin)};
  RectIntersect(sketch->windowRect, grown);
  *out = grown;
}

// Turns the window-relative origin back into page coordinates using the present window rectangle.
// Copied at 130 with the window's left at 100, the origin's x is 30; if the left is now 400, the
// paste position becomes 430. Without an origin the page is left with no position.
void ResetSketchPastePoint(Sketch* sketch) {
  if (!sketch) return;
  sketch->lastPastePosition = kNoPastePosition;
  if (gCopyOrigin == kNoPastePosition) return;
  sketch->lastPastePosition =
      PackPoint16(sketch->windowRect.left + PackedX(gCopyOrigin), sketch->windowRect.top + PackedY(gCopyOrigin));
}

void ResetPastePoints(SketchDocument* document) {
  if (document) ResetPagePastePoints(document, CurrentSketch());
}

// Gathers the forms of the selection, hands them to the clipboard, and only after success updates
// the paste state and, for a cut, deletes. A single picture travels without a body or text; a
// single table adds its text to the body. Nothing selected counts as success.
ResultCode CopyOrCut(int cut) {
  Sketch* sketch = ActiveSketch();
  if (!sketch) return kResultOk;
  // PasteTargetRect and ResetPastePoints work on the current sketch rather than on a parameter, so
  // it has to be set before they are called.
  CurrentSketchScope current(sketch);
  if (CaptionBeingEdited(sketch)) {
    // The text is cut only once the clipboard took it: a refusal leaves it in place.
    char16_t* mfs = nullptr;
    const bool put = EditLinks().CopyEditorRange(0, &mfs) && mfs && ClipboardServices().PutEditorText(mfs);
    std::free(mfs);
    if (put && cut) CommandLinks().DeleteCaptionSelection(sketch);
    // Copied text has no place on the page, so the origin of an earlier object copy is dropped,
    // even when the clipboard refused the text.
    gCopyOrigin = kNoPastePosition;
    return kResultOk;
  }
  if (!HasSelection(sketch)) return kResultOk;

  Rect16 target;
  PasteTargetRect(&target);
  GObj* single = SingleSelected(sketch);
  GObj* picture = single && single->classIndex == ObjClass::kPicture ? single : nullptr;
  void* body = nullptr;
  uint32_t bodyLength = 0;
  char16_t* text = nullptr;
  // The copy origin and the script data's bounds are the same rectangle, so that pastes step from the
  // copied objects' place.
  uint32_t origin = kNoPastePosition;
  if (!picture) {
    // On success the body is owned here until CopyToClipboard takes it over. A table whose text
    // cannot be made turns the result into a failure, and then both buffers are released below.
    ResultCode result = EditLinks().CopySelectionAsToolBody(cut, &body, &bodyLength);
    if (!IsFailure(result)) {
      origin = PackPoint16(target.left - sketch->windowRect.left, target.top - sketch->windowRect.top);
      if (single && single->classIndex == ObjClass::kTable && !EditLinks().TableToText(single, &text))
        result = kResultOutOfMemory;
    }
    if (IsFailure(result)) {
      std::free(body);
      std::free(text);
      ShowAlert(result, 0);
      return result;
    }
  }
  // A picture's pastes step from its own place.
  if (picture)
    origin = PackPoint16(picture->bounds.left - sketch->windowRect.left, picture->bounds.top - sketch->windowRect.top);
  uint8_t header[8];
  // The header is the target rectangle as four little-endian 16-bit values in the order left, top,
  // right, bottom, hence its eight bytes.
  StoreLE16(header, target.left);
  StoreLE16(header + 2, target.top);
  StoreLE16(header + 4, target.right);
  StoreLE16(header + 6, target.bottom);
  // A single picture goes as its own forms only; other selections as pictures of the target rectangle.
  const int withPictures = !picture && target.right >= target.left && target.bottom >= target.top ? 1 : 0;
  ResultCode put =
      ClipboardServices().CopyToClipboard(target, picture, sizeof header, withPictures, text, body, bodyLength, header);
  std::free(text);
  if (IsFailure(put)) {
    // Nothing went to the clipboard: a cut keeps the selection.
    ShowAlert(put, 0);
    return put;
  }
  // Must precede the resets below, as ResetSketchPastePoint reads gCopyOrigin; otherwise pages
  // would get positions from the previous copy.
  gCopyOrigin = origin;
  if (sketch->document) {
    ResetPastePoints(sketch->document);
  } else {
    ResetSketchPastePoint(sketch);
  }
  struct Walk {
    SketchDocument* own;
  } walk{sketch->document};
  // The copy origin is shared by the whole program, so paste positions in the other open documents
  // are out of date too. The sketch's own document was dealt with above and is passed over.
  Host().ForEachOpenDocument(
      [](void* document, Sketch*, void* context) {
        auto* engineDocument = static_cast<SketchDocument*>(document);
        if (engineDocument && engineDocument != static_cast<Walk*>(context)->own) ResetPastePoints(engineDocument);
      },
      &walk);
  // Deletion comes last, once the clipboard holds the objects and their place has been recorded.
  if (cut) DeleteSelection();
  return kResultOk;
}

// Tries the sources in a fixed order: editor text while a caption is being edited, then sketch
// data, then a picture. In the parameter, a low word of 1 asks for the picture found by
// FindPictureAt to be replaced, and bit 28 sets withoutShift; 0x10000001 asks for both.
ResultCode PasteCommand(uint32_t parameter) {
  Sketch* sketch = ActiveSketch();
  if (!sketch) return kResultOk;
  CurrentSketchScope current(sketch);
  if (CaptionBeingEdited(sketch)) {
    char16_t* text = nullptr;
    int mfs = 0;
    if (!ClipboardServices().TakeEditorText(&text, &mfs)) {
      CommandLinks().Beep();
      // The text the clipboard was said to offer is not there: it counts as gone.
      const ClipboardAvailability& offered = CurrentClipboardAvailability();
      // Only the entries for text are cleared; the object and picture offers are passed on as they
      // were. The stored genus is an index into GenusTable, while the call takes the stable
      // identifier, hence the lookup.
      SetClipboardAvailability(offered.hasObjects, 0, 0, 0, offered.hasPicture,
                               GenusTable[ToU32(offered.pictureGenus)].StableGenusId);
      InteractionServices().MarkCommandsDirty(kClipboardCommandCategory);
      return kResultFailed;
    }
    EditLinks().InsertEditorText(text, mfs);
    std::free(text);
    return kResultOk;
  }
  if (ClipboardServices().OffersSketchData()) {
    ResultCode result = ClipboardServices().PasteSketchFromClipboard();
    // Any result other than kResultOk is reported here, whereas the picture path below alerts only
    // on what IsFailure accepts.
    if (result != kResultOk) ShowAlert(result, 0);
    return result;
  }
  if (!ClipboardServices().OffersPicture() || !CanPastePicture()) return kResultOk;
  GObj* replaced = nullptr;
  if ((parameter & 0xFFFF) == 1) {
    GObj* shown = nullptr;
    FindPictureAt(nullptr, &shown, &replaced);
  }
  const int withoutShift = (parameter & (1u << 28)) ? 1 : 0;
  ResultCode result = EditLinks().PastePicture(replaced, withoutShift);
  if (IsFailure(result)) ShowAlert(result, 0);
  return result;
}

void ClearCommand() {
  Sketch* sketch = ActiveSketch();
  if (!sketch) return;
  CurrentSketchScope current(sketch);
  if (CaptionBeingEdited(sketch)) {
    CommandLinks().DeleteCaptionSelection(sketch);
    return;
  }
  DeleteSelection();
}

// Colours each selected object that has the colour capability, saves what undo needs, and unless
// keepDefaults is set may also make the colour the default for new objects of those kinds.
void SetSelectionColor(const ColourRecord* colour, int keepDefaults) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !colour) return;
  const uint32_t rgb = ColourRecordRgb(*colour);
  // Taken before the loop, which may overwrite the preference slots; undo needs the defaults as
  // they stood before the first object.
  const StyleDefaults defaultsBefore = StyleDefaultsNow();
  bool textChanged = false;
  auto* record = new ColourUndo;
  for (GObj* object = HasSelection(sketch) ? sketch->selectionHead : nullptr; object; object = object->nextSelected) {
    const GObjClass& row = GObjClassOf(object->classIndex);
    // A class without a StyleCaps function counts as having no style capabilities, and its objects
    // are passed over.
    const uint32_t caps = row.StyleCaps ? row.StyleCaps(object) : 0;
    if (!(caps & kStyleColour)) continue;
    const uint32_t before = object->colour & 0xFFFFFF;
    const MfsNode* text = CaptionTextOf(object);
    // The copy must be made before GiveObjectColour, which may reshape the tree in place.
    MfsNode* textBefore = text ? CopyMfsTree(text) : nullptr;
    textChanged = GiveObjectColour(object, rgb, true) || textChanged;
    // A caption's runs may differ from its colour word: one whose text the colour reshaped is kept for Undo
    // even when the word had the colour already.
    if (before != rgb || (textBefore && MarkupOf(textBefore) != MarkupOf(CaptionTextOf(object)))) {
      // Both vectors grow together, with a null text where there is none, to keep their indexes
      // matched. From here the record owns the copy.
      record->changes.push_back({object->handle, before, rgb});
      record->textsBefore.push_back(textBefore);
    } else {
      FreeMfsNode(textBefore);
    }
    if (!keepDefaults && sketch->preferences.updateColours && row.DefaultStyleSlot) {
      const uint32_t slot = row.DefaultStyleSlot(object);
      // A slot number of kColourSlotCount or more means that the object has no colour default to
      // change.
      if (slot < static_cast<uint32_t>(kColourSlotCount)) sketch->preferences.colourSlots[slot] = rgb;
    }
  }
  // The objects whose colour changed are recoloured back by one undo step.
  if (record->changes.empty()) {
    // No text can leak here: changes and textsBefore are filled in step, so both are empty.
    delete record;
    // Chosen for objects that had the colour already, the colour of new objects alone changes.
    if (HasSelection(sketch)) RecordStyleDefaultsAsStep(defaultsBefore, {kUndoChange, kUndoGenusFromSelection});
  } else if (PushNamedUndoCallback({kUndoChange, kUndoGenusFromSelection}, ColourUndoCallback, 0, record)) {
    // The colours the change made the defaults go back with it.
    AddStyleDefaultsToLastUndoEntry(defaultsBefore);
  }
  InteractionServices().MarkCommandsDirty(kStyleCommandCategory);
  if (textChanged) InteractionServices().MarkCommandsDirty(kTextCommandCategory);
  RenderServices().FlushSketchViews(0);
}

// An entry outside the custom colours is ignored. Shift held becomes keepDefaults, so the
// selection is recoloured while the defaults for new objects stay.
void PaletteColorCommand(int entry, int shiftHeld) {
  Sketch* sketch = ActiveSketch();
  const auto& colours = CustomColours();
  if (!sketch || entry < 0 || entry >= static_cast<int>(colours.size())) return;
  CurrentSketchScope current(sketch);
  const uint32_t rgb = colours[static_cast<size_t>(entry)] & 0xFFFFFF;
  // The lowest byte is the record's first component: 0x123456 gives 0x56, 0x34, 0x12.
  const ColourRecord colour = {static_cast<uint8_t>(rgb & 0xFF), static_cast<uint8_t>(rgb >> 8 & 0xFF),
                               static_cast<uint8_t>(rgb >> 16 & 0xFF), 0};
  EditLinks().RecolourText(&colour, shiftHeld ? 1 : 0);
}

void OtherColorCommand(int shiftHeld) {
  Sketch* sketch = ActiveSketch();
  if (!sketch) return;
  CurrentSketchScope current(sketch);
  // The chooser opens on the colour of the edited text or, failing an edit, of the object selected
  // first. With neither, hasStart stays 0 and start carries no meaning.
  uint32_t start = 0;
  int hasStart = 0;
  if (CaptionBeingEdited(sketch)) {
    hasStart = EditLinks().EditorTextColour(&start);
  } else if (GObj* first = FirstSelected(sketch)) {
    start = first->colour & 0xFFFFFF;
    hasStart = 1;
  }
  uint32_t chosen = 0;
  if (!EditLinks().PickColor(start, hasStart, &chosen)) return;
  // The chooser is modal: while it was up the window lost its activation, and with it the current sketch.
  if (ActiveSketch() != sketch) return;
  CurrentSketchScope again(sketch);
  const ColourRecord colour = {static_cast<uint8_t>(chosen & 0xFF), static_cast<uint8_t>(chosen >> 8 & 0xFF),
                               static_cast<uint8_t>(chosen >> 16 & 0xFF), 0};
  EditLinks().RecolourText(&colour, shiftHeld ? 1 : 0);
}

// Steps the shared fade amount through the levels of the chosen plan, repainting the objects
// linked from chain at each one. It returns only when the fade is over. half halves the time per
// level and leaves out the idle tasks.
void AnimateObjectFade(GObj* chain, int mode, int half) {
  std::vector<GObj*> objects;
  // The objects are copied out of the chain first, so the loops below do not depend on the links
  // while painting and idle tasks run.
  for (GObj* object = chain; object; object = object->chainLink) {
    objects.push_back(object);
    object->hotFlags |= kHotFlagFading;
  }
  const FadePlan plan = FadePlanOf(mode);
  int32_t stepMs = plan.durationMs / kFadeLevels;
  if (half) stepMs /= 2;
  int32_t level = plan.start;
  int32_t step = 1;
  while (level >= 1 && level <= kFadeLevels) {
    TimeStamp deadline = 0;
    // The deadline is set before the repaint, so the time spent painting counts towards the step
    // and only the remainder is waited out.
    GetTimeStamp(&deadline);
    AddMilliseconds(&deadline, stepMs);
    SetFadeAmount(level);
    if (!half) RunIdleTasksAdaptive();
    for (GObj* object : objects) InvalidateObject(object);
    RenderServices().FlushSketchViews(1);
    if (TimeStampReached(deadline)) {
      // Late: skip levels so that the fade still ends near its duration.
      ++step;
    } else {
      EditLinks().WaitUntil(deadline);
      if (step > 1) --step;
    }
    // The step grows by one for each late level and shrinks by one, down to 1, for each timely
    // one. Rising from level 1, a late paint makes the step 2 and the next level 3; if that one is
    // on time, the step returns to 1 and level 4 follows.
    level += plan.direction * step;
  }
  // Rebuilds the chain in its original order from the vector, ending in null, so the caller finds
  // it intact whatever ran during the fade did to the links.
  for (size_t i = 0; i < objects.size(); ++i) objects[i]->chainLink = i + 1 < objects.size() ? objects[i + 1] : nullptr;
  for (GObj* object : objects) {
    InvalidateObject(object);
    object->hotFlags &= static_cast<uint8_t>(~kHotFlagFading);
  }
  // The fade amount is shared, so it is put back to 0, and the last flush then paints the objects
  // with their fading flags already cleared.
  SetFadeAmount(0);
  RenderServices().FlushSketchViews(1);
}

// The registrars are handed over to out, which owns them from then on. Paste receives its
// parameter whole because PasteCommand reads separate bits of it, while Other Color reduces it to
// 0 or 1.
void RegisterEditActions(ActionRegistrations* out) {
  const std::pair<int, CommandAction> actions[] = {
      {CommandActionIndex::kOtherColor,
       [](uint32_t shiftHeld) -> ResultCode {
         OtherColorCommand(shiftHeld ? 1 : 0);
         return kResultOk;
       }},
      {CommandActionIndex::kCut, [](uint32_t) { return CopyOrCut(1); }},
      {CommandActionIndex::kCopy, [](uint32_t) { return CopyOrCut(0); }},
      {CommandActionIndex::kPaste, [](uint32_t parameter) { return PasteCommand(parameter); }},
      {CommandActionIndex::kClear,
       [](uint32_t) -> ResultCode {
         ClearCommand();
         return kResultOk;
       }},
  };
  for (const auto& [index, action] : actions) out->push_back(std::make_unique<CommandActionRegistrar>(index, action));
}
