// The 22 update handlers of the command kinds.
#include <algorithm>
#include <cstdint>

#include "interact/commands/command_actions.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/commands/edit_commands.h"
#include "interact/menus/census_services.h"
#include "interact/menus/menu_item_services.h"
#include "interact/menus/rule_interpreter.h"
#include "interact/menus/selection_census.h"
#include "kinds/geometry/merge_selection.h"
#include "kinds/graphs/grid_forms.h"
#include "model/class_part_heads.h"
#include "model/engine_state.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/undo_log.h"
#include "text/styles/current_text_format.h"

namespace {

constexpr int kStyleChecked = 10;
constexpr int kStyleUndoTemplate = 5;

// Text indexes of the command texts.
namespace Text {
enum : int {
  kUndo = 67,
  kUndoTemplate = 68,
  kRedo = 69,
  kRedoTemplate = 70,
  kSplitMerge = 71,
  kMergeTextToPoint = 77,
  kShowAllHidden = 65,
  kShowGrid = kShowGridText,
  kShowCoordinateSystem = 135,
  kSnapPoints = 137,
  kEraseTraces = 156,
  kPreferences = 161,
  kAdvancedPreferences = 162,
  kShowToolbox = 176,
  kHideToolbox = 177,
  kUndoAll = 196,
  kRedoAll = 197,
  kCloseModified = 199,
  kClose = 200,
  kShowTextPalette = 236,
  kHideTextPalette = 237,
  kBringToFront = 262,
  kFirstMarkerEnd = 268,
  kEditCustomTransforms = 280,
  kSaveFirst = 49,
  kSave = 50,
  kSaveAs = 51,
  kSaveAsWebPage = 52,
};
}  // namespace Text

int Shift() { return ShiftCommandState(); }

int Finish(CommandUpdateState* state, int enabled) {
  state->enabled = enabled ? 1 : 0;
  return state->enabled;
}

// 0: the text and action packed in the word; the parameter is the kind.
int PackedText(int32_t slot, uint16_t word, CommandUpdateState* state) {
  state->textIndex = PackedTextIndex(word);
  state->style = 0;
  state->action = PackedActionIndex(word);
  state->parameter = static_cast<uint32_t>(SlotKind(slot));
  return Finish(state, 1);
}

// 1: the kind's selection-rule program.
int SelectionRules(int32_t slot, uint16_t word, CommandUpdateState* state) {
  RuleResult result = {};
  int enabled = SelectionRuleInterpreter({SlotKind(slot), slot}, word, &result);
  // Text Style… acts on the text format the selection (or the text being edited) has: like the other text
  // style commands it is enabled only where there is one to show and change.
  if (enabled && result.action == CommandActionIndex::kTextStyle) {
    TextStyle format{};
    enabled = CurrentTextFormat().GetCurrentTextFormat(&format) ? 1 : 0;
  }
  state->textIndex = result.text;
  state->style = result.style;
  state->action = result.action;
  state->parameter = result.parameter;
  return Finish(state, enabled);
}

// 2: Undo (word 0) and Redo (word 1).
int UndoRedo(int32_t, uint16_t word, CommandUpdateState* state) {
  const bool redo = word != 0;
  state->style = kStyleUndoTemplate;
  state->action = CommandActionIndex::kUndoRedo;
  state->parameter = word;
  Sketch* sketch = CurrentSketch();
  if (sketch && (CensusTextServices().CaptionEditState(sketch) & kCaptionBeingEdited)) {
    int canRedo = 0;
    const int canUndo = CommandLinks().CaptionEditorUndoState(sketch, &canRedo);
    state->textIndex = redo ? Text::kRedo : Text::kUndo;
    state->style = 0;
    return Finish(state, redo ? canRedo : canUndo);
  }
  ResultCode result = kResultOk;
  const bool enabled = sketch && GetUndoEntry(redo ? 0 : 1, &result) != nullptr;
  state->textIndex = redo ? Text::kRedoTemplate : Text::kUndoTemplate;
  if (Shift()) {
    state->textIndex = redo ? Text::kRedoAll : Text::kUndoAll;
    state->style = 0;
    state->parameter |= kUndoRedoAll;
  } else if (!enabled) {
    state->textIndex = redo ? Text::kRedo : Text::kUndo;
    state->style = 0;
  }
  return Finish(state, enabled);
}

// 3: Split/Merge.
int SplitMerge(int32_t, uint16_t, CommandUpdateState* state) {
  state->textIndex = Text::kSplitMerge;
  state->style = 0;
  const SelectionCensus& census = CurrentSelectionCensus();
  if (!CurrentSketch() || !CurrentSketch()->selectionHead) return Finish(state, 0);
  if (Shift() && census.counts[ToU32(Genus::kText)] == 1 && census.counts[ToU32(Genus::kPoint)] == 1 &&
      census.flags[CensusFlag::kSelectedCount] == 2) {
    state->textIndex = Text::kMergeTextToPoint;
    state->action = CommandActionIndex::kMergeTextToPoint;
    state->parameter = 0;
    return Finish(state, 1);
  }
  const MergeSelectionClass merge = ClassifyMergeSelection(Shift());
  state->textIndex = merge.textItem ? static_cast<int>(merge.textItem) : static_cast<int>(Text::kSplitMerge);
  state->style = merge.variant;
  state->action = merge.command;
  state->parameter = static_cast<uint32_t>(merge.operation);
  return Finish(state, merge.applies);
}

// 4: named by no kind; the slot is left as it is, disabled.
int LeftEmpty(int32_t, uint16_t, CommandUpdateState* state) { return Finish(state, 0); }

// 5: Show or Hide Toolbox.
int Toolbox(int32_t, uint16_t, CommandUpdateState* state) {
  const int visible = CommandLinks().ToolboxVisible();
  state->textIndex = visible ? Text::kHideToolbox : Text::kShowToolbox;
  state->style = 0;
  state->parameter = visible ? 0 : 1;
  state->action = CommandActionIndex::kToolbox;
  return Finish(state, 1);
}

// 6: the current tool's Select All.
int SelectAll(int32_t, uint16_t, CommandUpdateState* state) {
  int text = 0;
  GenusIndex genus = Genus::kObject;
  CommandLinks().SelectAllEntry(&text, &genus);
  state->textIndex = text;
  state->style = 0;
  state->action = CommandActionIndex::kSelectAll;
  state->parameter = ToU32(genus);
  return Finish(state, ActiveSketch() != nullptr);
}

// 7: the grid forms, the trigonometric axes and the dotted grid.
int GridForms(int32_t slot, uint16_t, CommandUpdateState* state) {
  constexpr int kDottedGridKind = 147;
  const int kind = SlotKind(slot);
  GridCommandState grid = {};
  const int enabled =
      UpdateGridCommand(kind == kDottedGridKind ? kGridCommandDotted : static_cast<uint32_t>(kind), &grid);
  state->textIndex = grid.textIndex;
  state->style = grid.checked ? kStyleChecked : 0;
  state->action = grid.action;
  state->parameter = grid.parameter;
  return Finish(state, enabled);
}

// The current sketch's marked coordinate system when it is defined.
GObj* DefinedCoordinateSystem() {
  GObj* system = CurrentSketch() ? CurrentCoordinateSystem() : nullptr;
  return system && system->defined ? system : nullptr;
}

// 8: Show or Hide Grid, with Shift the coordinate system.
int ShowGrid(int32_t, uint16_t, CommandUpdateState* state) {
  GObj* system = DefinedCoordinateSystem();
  const int shown = system && system->hiddenState == kShown ? 1 : 0;
  const int shift = Shift();
  state->textIndex = (shift ? Text::kShowCoordinateSystem : Text::kShowGrid) + shown;
  state->style = 0;
  state->action = CommandActionIndex::kGrid;
  state->parameter = static_cast<uint32_t>((shift ? 2 : 0) | shown);
  return Finish(state, CurrentSketch() != nullptr);
}

// 9: Show All Hidden.
int ShowAllHidden(int32_t, uint16_t, CommandUpdateState* state) {
  state->textIndex = Text::kShowAllHidden;
  state->style = 0;
  state->action = CommandActionIndex::kShowAllHidden;
  return Finish(state, CurrentSketch() && CurrentSketch()->hiddenCount > 0);
}

// 10: Erase Traces.
int EraseTraces(int32_t, uint16_t, CommandUpdateState* state) {
  state->textIndex = Text::kEraseTraces;
  state->style = 0;
  state->action = CommandActionIndex::kEraseTraces;
  const Sketch* sketch = CurrentSketch();
  return Finish(state, sketch && sketch->traceRect.right >= sketch->traceRect.left &&
                           sketch->traceRect.bottom >= sketch->traceRect.top);
}

// 11: Snap Points.
int SnapPoints(int32_t, uint16_t, CommandUpdateState* state) {
  state->textIndex = Text::kSnapPoints;
  state->action = CommandActionIndex::kSnap;
  state->parameter = 0;
  const int enabled = DefinedCoordinateSystem() != nullptr;
  state->style = enabled && CurrentSketch()->snapPoints ? kStyleChecked : 0;
  return Finish(state, enabled);
}

// 12: Show or Hide Text Palette.
int TextPalette(int32_t, uint16_t, CommandUpdateState* state) {
  const int visible = CommandLinks().TextPaletteVisible();
  state->textIndex = visible ? Text::kHideTextPalette : Text::kShowTextPalette;
  state->style = 0;
  state->parameter = visible ? 0 : 1;
  state->action = CommandActionIndex::kTextPalette;
  return Finish(state, 1);
}

// 13: as 0, enabled only with a current sketch.
int CurrentSketchPackedText(int32_t slot, uint16_t word, CommandUpdateState* state) {
  PackedText(slot, word, state);
  return Finish(state, CurrentSketch() != nullptr);
}

// 14: Save.
int Save(int32_t, uint16_t, CommandUpdateState* state) {
  state->action = CommandActionIndex::kSave;
  state->parameter = 0;
  state->style = 0;
  SketchDocument* document = CurrentDocument();
  const bool enabled = document && IsDocumentModified(document, nullptr);
  state->textIndex = enabled && !CommandLinks().DocumentHasFile(document) ? Text::kSaveFirst : Text::kSave;
  return Finish(state, enabled);
}

// 15: Save As, with Shift as a web page.
int SaveAs(int32_t, uint16_t, CommandUpdateState* state) {
  const int shift = Shift();
  state->action = CommandActionIndex::kSave;
  state->style = 0;
  state->textIndex = shift ? Text::kSaveAsWebPage : Text::kSaveAs;
  state->parameter = shift ? 2 : 1;
  return Finish(state, CurrentDocument() != nullptr);
}

// 16: Close.
int Close(int32_t, uint16_t, CommandUpdateState* state) {
  SketchDocument* document = CurrentDocument();
  state->textIndex = document && IsDocumentModified(document, nullptr) ? Text::kCloseModified : Text::kClose;
  state->style = 0;
  state->action = CommandActionIndex::kClose;
  return Finish(state, document != nullptr);
}

// 17: Preferences, with Shift the advanced ones.
int Preferences(int32_t, uint16_t, CommandUpdateState* state) {
  const int shift = Shift();
  state->textIndex = shift ? Text::kAdvancedPreferences : Text::kPreferences;
  state->style = 0;
  state->parameter = shift ? 1 : 0;
  state->action = CommandActionIndex::kPreferences;
  return Finish(state, 1);
}

// 18: Paste, by what the clipboard offers.
int Paste(int32_t slot, uint16_t, CommandUpdateState* state) {
  PasteUpdateHandler(slot, SlotKind(slot), state);
  // Outside caption editing, with no objects on the clipboard, the offer is a picture: only where pictures
  // can be pasted.
  const Sketch* sketch = ActiveSketch();
  if (state->enabled && sketch && !sketch->textEditor && !CurrentClipboardAvailability().hasObjects &&
      !CanPastePicture())
    state->enabled = 0;
  return Finish(state, state->enabled);
}

// 19: Bring to Front (word 0) and Send to Back (1): the defined, shown objects of the ordered layer must
// hold selected and unselected ones, and the move must change their order.
int LayerOrder(int32_t, uint16_t word, CommandUpdateState* state) {
  state->textIndex = Text::kBringToFront + word;
  state->style = 0;
  state->action = CommandActionIndex::kOrder;
  state->parameter = word;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return Finish(state, 0);
  bool selected = false, unselected = false;
  int32_t lowSelected = INT32_MAX, highSelected = INT32_MIN, lowOther = INT32_MAX, highOther = INT32_MIN;
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    if (!IsOrderedLayerObject(o) || !IsShownObject(o)) continue;
    const int32_t key = o->layerOrderKey;
    if (o->nextSelected != kGObjUnlinked) {
      selected = true;
      lowSelected = std::min(lowSelected, key);
      highSelected = std::max(highSelected, key);
    } else {
      unselected = true;
      lowOther = std::min(lowOther, key);
      highOther = std::max(highOther, key);
    }
  }
  if (!selected || !unselected) return Finish(state, 0);
  return Finish(state, word == 0 ? lowSelected <= highOther : highSelected >= lowOther);
}

// The common end style (0..3, 5 mixed) of the selected tick marks and the common direction (0 or 1, 4 mixed)
// of those with arrows, taken on the first use after a census.
void TakeMarkerEnds() {
  int32_t style = 4, direction = 3;
  const Sketch* sketch = CurrentSketch();
  for (const GObj* o = sketch ? sketch->selectionHead : nullptr; o; o = o->nextSelected) {
    if (o->classIndex != ObjClass::kTickMark) continue;
    const TickMarkHead& t = *TickMarkHeadOf(o);
    style = style == 4 || style == t.style ? t.style : 5;
    if (t.style == 0) continue;
    direction = direction == 3 || direction == t.reversed ? t.reversed : 4;
  }
  SetCensusMarkerEnds(style, direction);
}

// 20: the marker end styles and directions of the selected tick marks.
int MarkerEnds(int32_t, uint16_t word, CommandUpdateState* state) {
  const SelectionCensus& census = CurrentSelectionCensus();
  state->textIndex = Text::kFirstMarkerEnd + word;
  state->action = CommandActionIndex::kMarkerEnds;
  state->parameter = word | (Shift() ? 0x100u : 0u);
  state->style = 0;
  const bool tickMarks = census.flags[CensusFlag::kNoSketch] == 0 && census.counts[ToU32(Genus::kTickMark)] > 0;
  if (!tickMarks) return Finish(state, 0);
  if (census.markerEndStyle == 4) TakeMarkerEnds();
  if (word <= 3) {
    if (census.markerEndStyle == static_cast<int32_t>(word)) state->style = kStyleChecked;
    return Finish(state, 1);
  }
  if (census.markerDirection == 5 - static_cast<int32_t>(word)) {
    state->style = kStyleChecked;
    return Finish(state, 1);
  }
  return Finish(state, census.markerEndStyle != 0);
}

// 21: Edit Custom Transforms, enabled while the sketch has custom transformations; the numbered list of them
// follows the count.
int CustomTransforms(int32_t, uint16_t, CommandUpdateState* state) {
  state->textIndex = Text::kEditCustomTransforms;
  state->style = 0;
  state->action = CommandActionIndex::kEditCustomTransforms;
  state->parameter = 0;
  const Sketch* sketch = CurrentSketch();
  const int count = sketch ? MenuItemServices().CustomTransformCount(sketch) : 0;
  RebuildNumberedListMenu(count);
  return Finish(state, count > 0);
}

// clang-format off
constexpr CommandUpdateHandler kUpdateHandlers[kUpdateHandlerCount] = {
    PackedText, SelectionRules, UndoRedo,      SplitMerge,  LeftEmpty,  Toolbox,     SelectAll,
    GridForms,  ShowGrid,       ShowAllHidden, EraseTraces, SnapPoints, TextPalette, CurrentSketchPackedText,
    Save,       SaveAs,         Close,         Preferences, Paste,      LayerOrder,  MarkerEnds,
    CustomTransforms,
};
// clang-format on

}  // namespace

CommandUpdateHandler UpdateHandlerAt(int index) {
  return index >= 0 && index < kUpdateHandlerCount ? kUpdateHandlers[index] : nullptr;
}
