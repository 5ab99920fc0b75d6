#include "text/styles/object_styles.h"

#include <cstdlib>
#include <cstring>

#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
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
  for (GObj* object = sketch->selectionHead; object; object = object->nextSelected) {
    if (!styled(object)) continue;
    SetObjectStyle(step, object, format);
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
  InteractionServices().MarkCommandMaskDirty(kRefreshTextStyle);
}

void SetObjectTextStyle(GObj* object, const TextStyle* style) {
  if (!object || !style) return;
  const uint16_t* words = reinterpret_cast<const uint16_t*>(style->word);
  for (int i = 0; i < kTextStyleWordCount; ++i) object->textStyle[i] = words[i];
  TextServices().SetClassTextStyle(object, object->textStyle);
  if (HasTextObjectPart(object) && TextObjectPartOf(object)->tree) MarkMfsSubtreeDirty(TextObjectPartOf(object)->tree);
}
