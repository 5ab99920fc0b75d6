#include "storage/preferences_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "interact/commands/command_slots.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/recompute.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/sketch_tick.h"
#include "render/colour_utils.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"
#include "text/styles/text_format_ops.h"

namespace {

int32_t gLastPreferencePage = 0;

// The colour entries the Color page edits (entry 8 passes through unchanged), and the two whose change
// recomputes the contrast colours of the views.
constexpr int kEditedColourEntries = 9;
constexpr int kSelectionColourEntry = 6;
constexpr int kBackgroundColourEntry = 7;

// The fade speed an unset fade shows.
constexpr int32_t kUnsetFadeSlider = 9;
constexpr int32_t kFadeSliderBase = 16;

// The stored magnetism of each item of the Tools page's combo.
constexpr int32_t kMagnetismItems[3] = {2, 5, 9};

// Unframed interiors are never more transparent than this.
constexpr float kUnframedOpacityFloor = 0.1f;

constexpr uint32_t kColourMask = 0x00FFFFFF;

constexpr size_t kTextStyleBytes = sizeof(DocumentPreferences::textStyles);

constexpr FieldDescriptor Field(uint32_t type, uint32_t flags, int32_t maximum = 0, int32_t minimum = 0) {
  return FieldDescriptor{type, flags, {.integer = 0}, maximum, minimum};
}

constexpr uint32_t kFieldShown = kFieldEnabled | kFieldVisible;
// Checks whose clicks the page acts on at once.
constexpr uint32_t kNotifying = kFieldShown | 0x4;

// --- Units ---
constexpr FieldDescriptor kUnitFields[] = {
    Field(kFieldComboIndex, kFieldShown, 2), Field(kFieldComboIndex, kFieldShown, 5),
    Field(kFieldComboIndex, kFieldShown, 2), Field(kFieldComboIndex, kFieldShown, 5),
    Field(kFieldComboIndex, kFieldShown, 5),
};

void ExchangeUnits(PreferencesDialogState* state, FieldDescriptor* fields, int32_t direction) {
  DocumentPreferences& p = state->working.documentPreferences;
  int32_t* values[] = {&p.distanceUnit, &p.precisions[0], &p.angleUnit, &p.precisions[1], &p.precisions[2]};
  for (size_t i = 0; i < std::size(values); ++i) {
    if (direction == kExchangeLoad) fields[i].value.integer = std::clamp(*values[i], 0, fields[i].maximum);
    if (direction == kExchangeStore) *values[i] = std::clamp(fields[i].value.integer, 0, fields[i].maximum);
  }
}

// --- Color ---
constexpr FieldDescriptor kColourFields[] = {
    Field(kFieldCheckBox, kNotifying), Field(kFieldInteger, kFieldShown, 15, 0), Field(kFieldCheckBox, kFieldShown),
    Field(kFieldCheckBox, kNotifying), Field(kFieldColour, kFieldShown),         Field(kFieldColour, kFieldShown),
    Field(kFieldColour, kFieldShown),  Field(kFieldColour, kFieldShown),         Field(kFieldColour, kFieldShown),
    Field(kFieldColour, kFieldShown),  Field(kFieldColour, kFieldShown),         Field(kFieldColour, kFieldShown),
    Field(kFieldColour, kFieldShown),
};

void ExchangeColours(PreferencesDialogState* state, FieldDescriptor* fields, int32_t direction) {
  DocumentPreferences& p = state->working.documentPreferences;
  if (direction == kExchangeLoad) {
    fields[0].value.integer = p.traceFading > 0 ? 1 : 0;
    // A switched-off fade keeps its speed.
    fields[1].value.integer = p.traceFading == 0 ? kUnsetFadeSlider : kFadeSliderBase - std::abs(p.traceFading);
    fields[1].value.integer = std::clamp(fields[1].value.integer, fields[1].minimum, fields[1].maximum);
    fields[2].value.integer = p.updateColours;
    fields[3].value.integer = p.randomFillColours;
    for (int i = 0; i < kEditedColourEntries; ++i) fields[4 + i].value.colour = p.colourSlots[i];
  } else if (direction == kExchangeStore) {
    const int32_t slider = std::clamp(fields[1].value.integer, fields[1].minimum, fields[1].maximum);
    p.traceFading = fields[0].value.integer ? kFadeSliderBase - slider : -std::abs(p.traceFading);
    p.updateColours = fields[2].value.integer ? 1 : 0;
    p.randomFillColours = fields[3].value.integer ? 1 : 0;
    for (int i = 0; i < kEditedColourEntries; ++i) p.colourSlots[i] = fields[4 + i].value.colour;
  }
}

// --- Text ---
constexpr FieldDescriptor kTextFields[] = {
    Field(kFieldCheckBox, kFieldShown), Field(kFieldCheckBox, kFieldShown), Field(kFieldCheckBox, kFieldShown),
    Field(kFieldCheckBox, kFieldShown), Field(kFieldCheckBox, kFieldShown), Field(kFieldCheckBox, kFieldShown),
    Field(kFieldCheckBox, kFieldShown), Field(kFieldBlock, kFieldShown),
};

void ExchangeText(PreferencesDialogState* state, FieldDescriptor* fields, int32_t direction) {
  DocumentPreferences& p = state->working.documentPreferences;
  int32_t* flags[] = {&p.autoLabelMeasured, &p.autoLabelPoints,    &p.textPaletteWhenEditing, &p.italicLabels,
                      &p.functionNotation,  &p.parameterEditBoxes, &p.updateWhenRestyling};
  void*& styles = fields[kTextPageStylesField].value.data;
  if (direction == kExchangeLoad) {
    for (size_t i = 0; i < std::size(flags); ++i) fields[i].value.integer = *flags[i] ? 1 : 0;
    std::free(styles);
    styles = EngineAlloc(kTextStyleBytes, 0);
    if (styles) std::memcpy(styles, p.textStyles, kTextStyleBytes);
    return;
  }
  if (direction == kExchangeStore) {
    for (size_t i = 0; i < std::size(flags); ++i) *flags[i] = fields[i].value.integer ? 1 : 0;
    if (styles) std::memcpy(p.textStyles, styles, kTextStyleBytes);
  }
  std::free(styles);
  styles = nullptr;
}

// --- Tools ---
constexpr FieldDescriptor kToolFields[] = {
    Field(kFieldListIndex, kFieldShown, 2),  Field(kFieldCheckBox, kFieldShown, 1),
    Field(kFieldCheckBox, kFieldShown, 1),   Field(kFieldReal, kFieldShown),
    Field(kFieldRadioGroup, kFieldShown, 2), Field(kFieldListIndex, kFieldShown, 2),
    Field(kFieldRadioGroup, kFieldShown, 1),
};

int32_t MagnetismItem(int32_t stored) {
  for (int32_t item = 0; item < 3; ++item)
    if (kMagnetismItems[item] == stored) return item;
  return stored < kMagnetismItems[0] ? 0 : stored > kMagnetismItems[2] ? 2 : 1;
}

void ExchangeTools(PreferencesDialogState* state, FieldDescriptor* fields, int32_t direction) {
  PreferencesRecord& p = state->working;
  if (direction == kExchangeLoad) {
    fields[0].value.integer = MagnetismItem(p.selectionMagnetism);
    fields[1].value.integer = p.doubleClickDeselects ? 1 : 0;
    fields[2].value.integer = p.frameNewInteriors ? 1 : 0;
    // Shown in percent, to one decimal.
    fields[3].value.real = std::floor(double(p.newInteriorOpacity) * 100.0 * 10.0 + 0.5) / 10.0;
    fields[4].value.integer = std::clamp(p.balloonsDescribe, 0, 2);
    fields[5].value.integer = std::clamp(p.markerInk, 0, 2);
    fields[6].value.integer = std::clamp(p.markerWidth, 0, 1);
  } else if (direction == kExchangeStore) {
    p.selectionMagnetism = kMagnetismItems[std::clamp(fields[0].value.integer, 0, 2)];
    p.doubleClickDeselects = fields[1].value.integer ? 1 : 0;
    p.frameNewInteriors = fields[2].value.integer ? 1 : 0;
    const double shown = std::isfinite(fields[3].value.real) ? fields[3].value.real : 100.0;
    float opacity = float(std::clamp(shown / 100.0, 0.0, 1.0));
    if (opacity < kUnframedOpacityFloor && !p.frameNewInteriors) opacity = kUnframedOpacityFloor;
    p.newInteriorOpacity = opacity;
    p.balloonsDescribe = std::clamp(fields[4].value.integer, 0, 2);
    p.markerInk = std::clamp(fields[5].value.integer, 0, 2);
    p.markerWidth = std::clamp(fields[6].value.integer, 0, 1);
  }
}

template <const FieldDescriptor* kFields, size_t kCount>
void CopyTemplate(FieldDescriptor* fields) {
  std::copy(kFields, kFields + kCount, fields);
}

// The pages of the advanced sheet have no routines yet: they show no page.
constexpr PreferencePanelRow kPanelRows[kPreferencePageKindCount] = {
    {int32_t(std::size(kUnitFields)), ExchangeUnits, CopyTemplate<kUnitFields, std::size(kUnitFields)>},
    {int32_t(std::size(kColourFields)), ExchangeColours, CopyTemplate<kColourFields, std::size(kColourFields)>},
    {int32_t(std::size(kTextFields)), ExchangeText, CopyTemplate<kTextFields, std::size(kTextFields)>},
    {int32_t(std::size(kToolFields)), ExchangeTools, CopyTemplate<kToolFields, std::size(kToolFields)>},
    {3, nullptr, nullptr},
    {4, nullptr, nullptr},
    {8, nullptr, nullptr},
};
static_assert(std::size(kUnitFields) == 5 && std::size(kColourFields) == 13 && std::size(kTextFields) == 8 &&
              std::size(kToolFields) == 7);

constexpr uint16_t kControlIds[kPreferencePageKindCount][8] = {
    {1110, 1108, 1111, 1112, 1115, 0, 0, 0},
    {1159, 1166, 1261, 1262, 0, 0, 0, 0},
    {1105, 1106, 1159, 1160, 1261, 1262, 1713, 0},
    {1442, 1441, 1553, 1252, 1266, 1556, 1557, 0},
    {1159, 1280, 1266, 0, 0, 0, 0, 0},
    {1256, 1257, 1258, 1259, 0, 0, 0, 0},
    {1252, 1254, 1253, 1255, 0, 1433, 1434, 1700},
};

void ReleaseAndFree(PreferencesDialogState* state, int kind) {
  FieldDescriptor*& record = state->records[kind];
  if (!record) return;
  if (const PreferencePanelRow& row = kPanelRows[kind]; row.exchange) row.exchange(state, record, kExchangeRelease);
  std::free(record);
  record = nullptr;
}

// Lays every shown label of the current sketch out again (after the italic labels changed).
void RelayoutShownLabels(Sketch* sketch) {
  for (GObj* object = sketch->firstObject; object; object = object->next) {
    if (!IsLabelShown(object) || object->hiddenState != kShown) continue;
    InvalidateLabel(object);
    DropObjectLabelTree(object);
    InvalidateLabel(object);
    const TextFormatOps* format = GObjClassOf(object->classIndex).TextFormatInterface;
    if (format && format->RefreshStaleTextObject) format->RefreshStaleTextObject(object);
  }
}

void InstallTickWhereTraced(void*, Sketch* front, void*) {
  if (front && !RectIsEmpty(front->traceRect)) InstallSketchTick(front);
}

// Brings the sketch the command began in to the working copy's document part.
void ApplyToSketch(const PreferencesDialogState& state) {
  Sketch* sketch = state.sketch;
  if (!sketch) return;
  CurrentSketchScope current(sketch);
  const DocumentPreferences& next = state.working.documentPreferences;
  const DocumentPreferences before = sketch->preferences;
  const bool fadingOn = before.traceFading <= 0 && next.traceFading > 0;
  const bool italicChanged = (before.italicLabels != 0) != (next.italicLabels != 0);
  sketch->preferences = next;

  for (int entry = 0; entry < kEditedColourEntries; ++entry) {
    if (((before.colourSlots[entry] ^ next.colourSlots[entry]) & kColourMask) == 0) continue;
    ApplyContrastColours(entry, next.colourSlots[kBackgroundColourEntry], next.colourSlots[kSelectionColourEntry]);
  }
  if (italicChanged) RelayoutShownLabels(sketch);
  RecomputeAllObjects(1);
  Host().RedrawDocumentViews(sketch, 0);

  if (fadingOn) Host().ForEachOpenDocument(InstallTickWhereTraced, nullptr);
  if (sketch->document) sketch->document->modified = 1;
  if (sketch == ActiveSketch() && !CommandRefreshPending()) MarkCommandMaskDirty(~0u);
}

ResultCode PreferencesAction(uint32_t parameter) { return RunPreferencesDialog(parameter != 0 ? 1 : 0); }

}  // namespace

const PreferencePanelRow& PreferencePanelTable(int32_t kind) {
  static constexpr PreferencePanelRow kNone = {0, nullptr, nullptr};
  return kind >= 0 && kind < kPreferencePageKindCount ? kPanelRows[kind] : kNone;
}

uint32_t PreferenceControlId(int32_t pageKind, int32_t fieldIndex) {
  if (pageKind < 0 || pageKind >= kPreferencePageKindCount || fieldIndex < 0 || fieldIndex >= 8) return 0;
  return kControlIds[pageKind][fieldIndex];
}

int32_t LastPreferencePage() { return gLastPreferencePage; }
void SetLastPreferencePage(int32_t kind) {
  gLastPreferencePage = std::clamp<int32_t>(kind, 0, kPreferencePageKindCount - 1);
}

bool BuildPreferencePanels(PreferencesDialogState* state, int mode) {
  bool built = true;
  for (int kind = 0; kind < kPreferencePageKindCount; ++kind) {
    const PreferencePanelRow& row = kPanelRows[kind];
    if (kind >= kFirstAdvancedPreferencePage && mode == 0) {
      ReleaseAndFree(state, kind);
      continue;
    }
    if (!row.exchange || !row.makeTemplate) continue;
    FieldDescriptor*& record = state->records[kind];
    if (!record) {
      record = static_cast<FieldDescriptor*>(EngineAlloc(sizeof(FieldDescriptor) * size_t(row.fieldCount), 0));
      if (!record) {
        built = false;
        continue;
      }
      row.makeTemplate(record);
    }
    row.exchange(state, record, kExchangeLoad);
  }
  const int32_t last = gLastPreferencePage;
  if (mode == 0) {
    state->startPage = last >= kFirstAdvancedPreferencePage ? 0 : last;
  } else if (mode == 2) {
    state->startPage = int32_t(PreferencePageKind::kSystem);
  } else {
    state->startPage = last < kFirstAdvancedPreferencePage ? kFirstAdvancedPreferencePage : last;
  }
  return built;
}

void ApplyPreferencePanels(PreferencesDialogState* state, bool ok) {
  for (int kind = kPreferencePageKindCount - 1; kind >= 0; --kind) {
    FieldDescriptor* record = state->records[kind];
    const PreferencePanelRow& row = kPanelRows[kind];
    if (record && row.exchange) row.exchange(state, record, ok ? kExchangeStore : kExchangeRelease);
  }
}

void FreePreferencePanels(PreferencesDialogState* state) {
  for (int kind = kPreferencePageKindCount - 1; kind >= 0; --kind) ReleaseAndFree(state, kind);
}

int PreferencesLiveApply(void*) { return 0; }

void CommitPreferences(PreferencesDialogState* state) {
  const PreferencesRecord& working = state->working;
  if (state->scope == kScopeThisSketch) {
    PreferencesRecord live = LivePreferences();
    if (state->advanced) {
      const DocumentPreferences keep = live.documentPreferences;
      live = working;
      live.documentPreferences = keep;
    } else {
      // Only the application preferences of the basic sheet's Tools page.
      live.selectionMagnetism = working.selectionMagnetism;
      live.doubleClickDeselects = working.doubleClickDeselects;
      live.frameNewInteriors = working.frameNewInteriors;
      live.balloonsDescribe = working.balloonsDescribe;
      live.markerInk = working.markerInk;
      live.markerWidth = working.markerWidth;
      live.newInteriorOpacity = working.newInteriorOpacity;
    }
    InstallLivePreferences(live);
  } else {
    InstallLivePreferences(working);
  }
  if (state->scope != kScopeNewSketches) ApplyToSketch(*state);
}

ResultCode RunPreferencesDialog(int advanced) {
  auto state = std::make_unique<PreferencesDialogState>();
  state->working = LivePreferences();
  state->advanced = advanced ? 1 : 0;
  if (Sketch* sketch = CurrentSketch()) {
    state->scope = kScopeThisSketch;
    state->working.documentPreferences = sketch->preferences;
    state->sketchOpen = 1;
    state->sketch = sketch;
  } else {
    state->scope = kScopeNewSketches;
    state->sketchOpen = 0;
  }
  if (!BuildPreferencePanels(state.get(), state->advanced)) {
    FreePreferencePanels(state.get());
    return kResultOutOfMemory;
  }
  const bool ok = Host().RunDialogByKind(nullptr, reinterpret_cast<void*>(&PreferencesLiveApply),
                                         advanced ? kAdvancedPreferencesDialogKind : kPreferencesDialogKind,
                                         state.get(), kPreferencesHelpTopic);
  ApplyPreferencePanels(state.get(), ok);
  if (ok) CommitPreferences(state.get());
  FreePreferencePanels(state.get());
  return kResultOk;
}

PreferencesCommandScope::PreferencesCommandScope() : action_(CommandActionIndex::kPreferences, PreferencesAction) {}
