#include "text/styles/object_styles.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/style_defaults_undo.h"
#include "model/undo_log.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "text/labels/label_placement.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/mfs_query.h"
#include "text/objects/text_objects.h"
#include "text/styles/text_style_ops.h"

namespace {

// The word a stored default sets to say that the slot was chosen.
constexpr int kDefaultChosenWord = 5;
// The refresh flag of the style commands.
constexpr uint32_t kRefreshTextStyle = 0x4000;

bool ValidSlot(int slot) { return slot >= 0 && slot < kTextKindStyleCount; }

void MergeIntoSlot(uint16_t (&slot)[kTextStyleWordCount], const TextStyle* style) {
  TextStyle words;
  std::memcpy(words.word, slot, sizeof words.word);
  MergeTextStyle(&words, &words, style);
  words.word[kDefaultChosenWord] = 1;
  std::memcpy(slot, words.word, sizeof words.word);
}

TextStyle StyleWordsOf(const GObj* object) {
  TextStyle style;
  std::memcpy(style.word, object->textStyle, sizeof style.word);
  return style;
}

uint32_t TextKindOf(const GObj* object) { return GObjClassOf(object->classIndex).TextKind; }

// Captions and value texts carry their style into their formatted text: the text format takes the set words
// (and a stepped size), and a caption's whole text takes them too.
void StyleFormattedText(GObj* object, const TextStyle* change, uint32_t kind) {
  if (!HasTextObjectPart(object)) return;
  TextObjectPart* part = TextObjectPartOf(object);
  MergeStyleInto(change, &part->format);
  if (MfsNode* tree = part->tree) {
    if (kind == TextKind::kCaption && tree->caretCount > 0) {
      DrawPort* port = AcquireSketchPort(nullptr);
      MfsDrawContext context = MakeMfsDrawContext(port, &part->format, 0, 0);
      ApplyStyleToRange(&part->tree, &context, 0, tree->caretCount, change);
      ReleaseSketchPort(port);
    }
    MarkMfsSubtreeDirty(part->tree);
  }
}

// Lays an object out again after its style changed and redraws it.
void RestyleObject(GObj* object, uint32_t kind) {
  if (!IsPendingGroupMember(object)) {
    if (TextKindHandlerOp handler = TextKindHandlerOf(kind)) handler(object);
  }
  if (kind == TextKind::kGeometric || kind == TextKind::kAxis) UpdateLabelPlacement(object);
  if (object->constraintIndex == Method::kTextOnPoint) {
    RecomputeDependents(object);
  } else {
    InvalidateObject(object);
  }
}

// The text style of one object on the other side of a text format change: its style words, its colour and,
// for captions, measurements and calculations, its text format; a caption's formatted text whose runs the
// change reached is kept whole (owned here).
struct TextStyleSide {
  GObjHandle object = 0;
  uint16_t words[kTextStyleWordCount] = {};
  uint32_t colour = 0;
  TextStyle format{};
  MfsNode* tree = nullptr;
};

// The undo step of one text format change: every object it changed, each holding its other side.
struct TextFormatUndo {
  std::vector<TextStyleSide> sides;
};

TextStyleSide SideOf(GObj* object) {
  TextStyleSide side;
  side.object = object->handle;
  std::memcpy(side.words, object->textStyle, sizeof side.words);
  side.colour = object->colour;
  if (HasTextObjectPart(object)) side.format = TextObjectPartOf(object)->format;
  return side;
}

bool SameSide(const TextStyleSide& side, const GObj* object) {
  if (std::memcmp(side.words, object->textStyle, sizeof side.words) != 0 || side.colour != object->colour) return false;
  return !HasTextObjectPart(object) ||
         std::memcmp(&side.format, &TextObjectPartOf(object)->format, sizeof side.format) == 0;
}

// The object and the record change sides: undo and redo are the same exchange.
void ExchangeSide(TextStyleSide& side) {
  GObj* object = GObjOfHandle(side.object);
  if (!object) return;
  InvalidateObject(object);
  for (int i = 0; i < kTextStyleWordCount; ++i) std::swap(object->textStyle[i], side.words[i]);
  std::swap(object->colour, side.colour);
  if (HasTextObjectPart(object)) {
    TextObjectPart* part = TextObjectPartOf(object);
    std::swap(part->format, side.format);
    if (side.tree) std::swap(part->tree, side.tree);
    if (part->tree) MarkMfsSubtreeDirty(part->tree);
  }
  RestyleObject(object, TextKindOf(object));
  // The objects of the step come back selected, as after every undo step.
  if (object->hiddenState == kShown) SelectGObj(object);
}

void TextFormatUndoCallback(void* data, int operation, UndoTemplateArgument*) {
  auto* record = static_cast<TextFormatUndo*>(data);
  switch (operation) {
    case kUndoCallbackUndo:
    case kUndoCallbackRedo:
      for (TextStyleSide& side : record->sides) ExchangeSide(side);
      InteractionServices().MarkCommandMaskDirty(kRefreshTextStyle);
      break;
    case kUndoCallbackDiscardUndone:
    case kUndoCallbackDiscardDone:
      for (TextStyleSide& side : record->sides) FreeMfsNode(side.tree);
      delete record;
      break;
    default:
      break;
  }
}

}  // namespace

void GetDefaultStyle(int slot, TextStyle* style) {
  if (!style) return;
  *style = TextStyle{};
  if (!ValidSlot(slot)) return;
  std::memcpy(style->word, PreferencesInForce().textStyles[slot], sizeof style->word);
}

void SetDefaultStyle(int slot, const TextStyle* style) {
  if (!style || !ValidSlot(slot)) return;
  Sketch* sketch = CurrentSketch();
  if (sketch && sketch->pendingDefaults <= 0) {
    MergeIntoSlot(sketch->preferences.textStyles[slot], style);
    return;
  }
  PreferencesRecord live = LivePreferences();
  MergeIntoSlot(live.documentPreferences.textStyles[slot], style);
  InstallLivePreferences(live);
}

void SetObjectStyle(int step, GObj* object, const TextStyle* style) {
  if (!object || !style) return;
  InvalidateObject(object);
  TextStyle words = StyleWordsOf(object);
  MergeStyleInto(style, &words);
  TextStyle change = *style;
  const uint32_t kind = TextKindOf(object);
  if (step != 0) {
    int size = words.word[kStyleSize];
    for (int i = 0; i < std::abs(step); ++i) size = StepFontSize(size, step > 0 ? 1 : -1);
    words.word[kStyleSize] = static_cast<int16_t>(size);
    change.word[kStyleSize] = static_cast<int16_t>(size);
  }
  for (int i = 0; i < kTextStyleWordCount; ++i) object->textStyle[i] = static_cast<uint16_t>(words.word[i]);
  if (kind == TextKind::kCaption || kind == TextKind::kValue) {
    uint32_t colour = 0;
    if (PackStoredColour(&words.word[kStyleRed], &colour)) object->colour = (object->colour & 0xFF000000u) | colour;
    StyleFormattedText(object, &change, kind);
  }
  RestyleObject(object, kind);
}

void ApplyTextFormatToSelection(const TextStyle* format, int step, int keepDefaults) {
  Sketch* sketch = CurrentSketch();
  if (!format || !sketch) return;
  auto styled = [](const GObj* object) {
    const GObjClass& row = GObjClassOf(object->classIndex);
    if (row.TextKind >= static_cast<uint32_t>(kTextKindStyleCount)) return false;
    return !(row.TextKind == TextKind::kGeometric && row.LabelFollowsObject && row.LabelFollowsObject(object) &&
             !LabelShowsByDefault(object));
  };
  int note = 0;
  bool first = true;
  const StyleDefaults defaultsBefore = StyleDefaultsNow();
  auto* record = new TextFormatUndo;
  for (GObj* object = sketch->selectionHead; object; object = object->nextSelected) {
    if (!styled(object)) continue;
    TextStyleSide before = SideOf(object);
    // A caption's whole text takes the change: its runs as they were are kept for undo.
    if (TextKindOf(object) == TextKind::kCaption && HasTextObjectPart(object) && TextObjectPartOf(object)->tree)
      before.tree = CopyMfsTree(TextObjectPartOf(object)->tree);
    SetObjectStyle(step, object, format);
    // A caption's runs may have differed from its style words: its text is kept whatever the words did.
    if (!before.tree && SameSide(before, object)) {
      FreeMfsNode(before.tree);
    } else {
      record->sides.push_back(before);
    }
    if (keepDefaults) continue;
    const uint32_t kind = TextKindOf(object);
    SetDefaultStyle(static_cast<int>(kind), format);
    const int size = static_cast<int16_t>(object->textStyle[kStyleSize]);
    if (step != 0) {
      if (first)
        note = size;
      else if (note != size)
        note = -1;
    } else if (size != 0) {
      note = -1;
    }
    first = false;
  }
  if (note > 0) {
    for (GObj* object = sketch->selectionHead; object; object = object->nextSelected) {
      const uint32_t kind = TextKindOf(object);
      if (kind >= static_cast<uint32_t>(kTextKindStyleCount)) continue;
      TextStyle defaults;
      GetDefaultStyle(static_cast<int>(kind), &defaults);
      defaults.word[kStyleSize] = static_cast<int16_t>(note);
      SetDefaultStyle(static_cast<int>(kind), &defaults);
    }
  }
  // One undo step, "Change" and the genus of the selection, gives every changed object its text style back,
  // and the defaults the change became as well.
  if (record->sides.empty()) {
    delete record;
  } else if (PushNamedUndoCallback({kUndoChange, kUndoGenusFromSelection}, TextFormatUndoCallback, 0, record)) {
    AddStyleDefaultsToLastUndoEntry(defaultsBefore);
  }
  InteractionServices().MarkCommandMaskDirty(kRefreshTextStyle);
}

void SetObjectTextStyle(GObj* object, const TextStyle* style) {
  if (!object || !style) return;
  const uint16_t* words = reinterpret_cast<const uint16_t*>(style->word);
  for (int i = 0; i < kTextStyleWordCount; ++i) object->textStyle[i] = words[i];
  TextServices().SetClassTextStyle(object, object->textStyle);
  if (HasTextObjectPart(object) && TextObjectPartOf(object)->tree) MarkMfsSubtreeDirty(TextObjectPartOf(object)->tree);
}
