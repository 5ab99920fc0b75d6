/*
 * Labels a whole selection from one typed pattern, and builds the formatted texts that the
 * transformation dialogs show for marked objects. The command fills a dialog record, runs the
 * dialog, then takes the next label of the sequence for each object and hands it to ApplyLabel,
 * which also notes display form changes so that labels and forms can share one undo entry. The
 * dialog texts take another path: a resource string is parsed with TransformTextParameter as its
 * callback, which swaps the numbered parameters for names of objects found through the current
 * sketch's mark slots.
 */
#include "interact/commands/label_multiple.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "foundation/field_descriptor.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_sequences.h"
#include "text/labels/label_text.h"
#include "text/labels/label_undo.h"
#include "text/labels/labels.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/mfs_normalize.h"
#include "text/sentences/description_tree.h"

namespace {

constexpr int kPropertyGroup = 17;
constexpr int kItalicTItem = 51;
constexpr int kMarkerSlot = MarkSlotIndex::kAngleMarker;

bool IsValueObject(const GObj* object) {
  return object->classIndex == ObjClass::kMeasurement || object->classIndex == ObjClass::kCalculation;
}

bool HasPlacedLabel(GObj* object) {
  const GObjClass& row = GObjClassOf(object->classIndex);
  // A class whose table row leaves LabelFollowsObject empty counts as having no placed label, so
  // the pointer is tested before the call.
  return row.LabelFollowsObject && row.LabelFollowsObject(object);
}

// Whether "Show labels" would change anything for the object.
bool LabelCanBeShown(GObj* object) {
  if (HasPlacedLabel(object)) return !LabelShowsByDefault(object);
  return IsValueObject(object) && MeasurementPartOf(object)->displayForm != kDisplayLabel;
}

// The sketch's automatic label of an object, the counters left as they were.
std::u16string PeekAutoLabel(Sketch* sketch, GObj* object) {
  LabelCounterTable saved;
  // NextAutoLabel advances the counters as it hands out a label. Without the save and restore,
  // merely proposing a label in the dialog would use it up, even on Cancel.
  CopyLabelAlphabetTable(saved, sketch->labels.counters);
  char16_t label[kAutoLabelRoom] = {};
  NextAutoLabel(label, LabelClassOf(object));
  CopyLabelAlphabetTable(sketch->labels.counters, saved);
  return label;
}

// Cuts the text to room - 1 characters so that the terminator fits: with room 4, "ABCDE" becomes
// "ABC". The room must be at least 1, because the unsigned subtraction wraps at 0.
void Copy(std::u16string_view text, char16_t* out, size_t room) {
  const size_t n = std::min(text.size(), room - 1);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

// A display form change in the undo log: a count, then {object handle, form before, after} per object.
struct FormChange {
  uint32_t object;
  int32_t before, after;
};

// Serves undo and redo from the same block. Records follow the 4-byte count at 12 bytes each, so
// record 2 starts at byte 28; they are copied out with memcpy because the block promises no
// alignment. Objects whose handle no longer resolves are skipped.
void ExchangeForms(void* data, int undo) {
  uint32_t count = 0;
  std::memcpy(&count, data, sizeof count);
  const auto* bytes = static_cast<const uint8_t*>(data) + sizeof count;
  for (uint32_t i = 0; i < count; ++i) {
    FormChange change{};
    std::memcpy(&change, bytes + sizeof change * i, sizeof change);
    if (GObj* object = GObjOfHandle(change.object)) SetValueDisplayForm(object, undo ? change.before : change.after);
  }
}

// Draws the next automatic label just to compare it with the given one. If that would be C and C
// is given, the counters stay advanced past it; if P is given, they are put back and C is still
// next.
void ApplyLabel(Sketch* sketch, GObj* object, const char16_t* label, bool showLabels, std::vector<FormChange>* forms) {
  LabelCounterTable saved;
  CopyLabelAlphabetTable(saved, sketch->labels.counters);
  char16_t automatic[kAutoLabelRoom] = {};
  NextAutoLabel(automatic, LabelClassOf(object));
  if (std::u16string_view(automatic) != std::u16string_view(label))
    CopyLabelAlphabetTable(sketch->labels.counters, saved);
  SetGivenLabel(object, label, 1);
  if (!showLabels) return;
  if (HasPlacedLabel(object)) {
    if (!LabelShowsByDefault(object)) UpdateObjectLabel(object, 1, nullptr, 1);
  } else if (IsValueObject(object) && MeasurementPartOf(object)->displayForm != kDisplayLabel) {
    // The old form has to be read before the switch, since undo restores it from this record.
    const int32_t before = MeasurementPartOf(object)->displayForm;
    SetValueDisplayForm(object, kDisplayLabel);
    forms->push_back({object->handle, before, kDisplayLabel});
  }
}

GObj* MarkedObject(int slot) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || slot < 0 || slot >= kMarkSlotCount) return nullptr;
  return sketch->markSlots[slot].object;
}

// The parser passes the callback only a pointer to description.options, which is cast back to this
// struct. The options must therefore stay at offset zero, with description as the first member.
struct TransformTextParse {
  DescriptionParse description;
  int markSlots[3];
};

ResultCode TransformTextParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                  MfsParseOptions* options) {
  auto* parse = reinterpret_cast<TransformTextParse*>(options);
  const char16_t* text = static_cast<const char16_t*>(code);
  *node = nullptr;
  if (length == 1 && text[0] >= u'1' && text[0] <= u'3') {
    // "1" to "3" become indexes 0 to 2, so "2" looks up markSlots[1], the one parameter with a
    // text of its own when its slot holds no object.
    const int which = text[0] - u'1';
    GObj* object = MarkedObject(parse->markSlots[which]);
    if (!object && which == 1) {
      const std::u16string t = GroupString(kPropertyGroup, kItalicTItem);
      *node = BuildLabelMfs(t.data(), t.data() + t.size() - 1, parent, nullptr, true);
    } else if (object) {
      *node = BuildObjectNameMfs(object, parent, -1, true);
    }
    // When no name was built, a placeholder node stands in and the rest of the text still parses.
    // Failing to create even that is reported as lack of memory.
    if (*node) return kMfsParseOk;
    *node = NewMfsNode(kMfsPlaceholder, parent, 0);
    return *node ? kMfsParseOk : kMfsParseNoMemory;
  }
  return BuildDescriptionTree(node, code, length, parent, &parse->description);
}

}  // namespace

ResultCode LabelMultipleObjectsCommand() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  std::vector<GObj*> selected;
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) selected.push_back(o);
  if (selected.empty()) return kResultOk;
  // The selection list runs from the object selected last.
  std::reverse(selected.begin(), selected.end());

  char16_t text[kLabelPatternRoom] = {};
  FieldDescriptor record[kLabelDialogFieldCount] = {};
  record[kLabelDialogOk] = {kFieldData, kFieldVisible | kFieldEnabled, {}, 0, 0};
  record[kLabelDialogText] = {kFieldText, kFieldVisible | kFieldEnabled, {}, kLabelPatternRoom, 0};
  record[kLabelDialogText].value.text = text;
  record[kLabelDialogShowLabels] = {kFieldCheckBox, kFieldVisible, {}, 1, 0};
  record[kLabelDialogShowLabels].value.integer = 1;
  // The box starts checked even when it is dimmed; ApplyLabel repeats the same tests for each
  // object before it shows anything.
  if (std::any_of(selected.begin(), selected.end(), LabelCanBeShown))
    record[kLabelDialogShowLabels].flags |= kFieldEnabled;

  GObj* first = selected.front();
  // A label above the kLabelFromParents level is offered again as the starting pattern; otherwise
  // the next automatic label is proposed.
  if (LabelOf(first)->level > kLabelFromParents) {
    int length = 0;
    const char16_t* label = LabelText(LabelOf(first), &length);
    Copy(std::u16string_view(label ? label : u"", size_t(std::max(length, 0))), text, kLabelPatternRoom);
  } else {
    Copy(PeekAutoLabel(sketch, first), text, kLabelPatternRoom);
  }
  // The dialog gets this same handler for later edits. It is called once by hand here because the
  // prefilled text was never typed.
  LabelPatternChanged(record);
  record[kLabelDialogOk].flags = HasLabelText(text) ? (kFieldVisible | kFieldEnabled) : kFieldVisible;

  if (!Host().RunDialogByKind(nullptr, reinterpret_cast<void*>(&LabelPatternChanged), kLabelMultipleDialogKind, record,
                              kLabelMultipleHelpTopic))
    return kResultCancelled;

  // The dialog was modal, which may have left another sketch current.
  CurrentSketchScope current(sketch);
  char16_t pattern[kLabelPatternRoom] = {};
  Copy(std::u16string_view(text, std::char_traits<char16_t>::length(text)), pattern, kLabelPatternRoom);
  ExpandLabelEscapes(pattern, kLabelPatternRoom);
  // The limit is applied after the escapes are expanded, so it counts resulting characters, not
  // typed ones.
  pattern[kLabelPatternMaxTyped] = 0;
  const bool showLabels = record[kLabelDialogShowLabels].value.integer == 1;
  // The labels given and shown, the counters they advanced and the display forms they took are one undo step,
  // "Change" and the genus of the selection.
  LabelChangeRecorder labels;
  std::vector<FormChange> forms;
  for (GObj* object : selected) {
    char16_t label[kLabelPatternRoom] = {};
    NextLabelInSequence(pattern, label);
    ApplyLabel(sketch, object, label, showLabels, &forms);
  }
  const UndoLabel step{kUndoChange, kUndoGenusFromSelection};
  const int recorded = labels.RecordAsStep(step);
  // If the labels made an undo entry, the forms join it and one undo reverts both; otherwise they
  // open an entry under the same name. Two changes make a block of 4 + 2 * 12 = 28 bytes.
  if (!forms.empty()) {
    const auto count = static_cast<uint32_t>(forms.size());
    std::vector<uint8_t> block(sizeof count + count * sizeof(FormChange));
    std::memcpy(block.data(), &count, sizeof count);
    std::memcpy(block.data() + sizeof count, forms.data(), count * sizeof(FormChange));
    const auto size = static_cast<uint32_t>(block.size());
    if (recorded)
      AppendUndoBlockToLastEntry(size, block.data(), ExchangeForms);
    else
      PushNamedUndoBlock(step, size, block.data(), ExchangeForms, 0);
  }
  return kResultOk;
}

MfsNode* MarkedObjectText(int slot) {
  GObj* object = MarkedObject(slot);
  if (!object) return nullptr;
  // A value object of another genus, or one for which no measurement name comes back, falls
  // through to the ordinary object name.
  if (IsValueObject(object) && GenusIsA(object->genus, Genus::kMeasurement)) {
    if (MfsNode* name = MakeMeasurementNameText(object, nullptr)) return name;
  }
  return BuildObjectNameMfs(object, nullptr, slot == kMarkerSlot ? -1 : 0, true);
}

MfsNode* TransformDialogItemText(int slotA, int slotB, int item, int slotC) {
  if (!IsMarkSet(slotA) || !IsMarkSet(slotB) || !IsMarkSet(slotC)) return nullptr;
  TransformTextParse parse{};
  // The callback reads its code as char16_t, so the encoding given here has to remain UTF-16.
  parse.description.options = {TransformTextParameter, nullptr, kEncodingUtf16, 0, 0};
  parse.markSlots[0] = slotA;
  parse.markSlots[1] = slotB;
  parse.markSlots[2] = slotC;
  const std::u16string markup = GroupString(kPropertyGroup, item);
  MfsNode* tree = nullptr;
  if (ParseMfs(&parse.description.options, &tree, markup.data(), int32_t(markup.size())) != kMfsParseOk) {
    // Whatever was built before the failure is released here, and the caller gets null just as for
    // an unmarked slot.
    FreeMfsNode(tree);
    return nullptr;
  }
  return tree ? NormalizeMfsTree(tree, nullptr) : nullptr;
}
