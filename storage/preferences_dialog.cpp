/*
 * Runs the preferences dialog on a working copy, so a cancelled dialog leaves the live preferences
 * as they were. The live preferences, with the current sketch's document part laid over them, are
 * loaded into one field record per page; the host edits those records and a callback keeps
 * dependent fields in step. On OK each page stores its fields back into the working copy, which is
 * then committed to the live preferences, the sketch or both, depending on the scope. Page records
 * must be built before they are exchanged and are freed last, because some fields own memory.
 */
#include "storage/preferences_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QString>

#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/menu_support.h"
#include "interact/menus/menu_tree.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/recompute.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/sketch_tick.h"
#include "render/colour_utils.h"
#include "storage/colour_list.h"
#include "storage/preference_records.h"
#include "storage/tool_folder.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"
#include "text/styles/text_format_ops.h"

namespace {

// Outlives the dialog, so the next one can open on the same page. The setter clamps it to a valid
// page kind, and the panel builder replaces it when that page is not on the sheet being opened.
int32_t gLastPreferencePage = 0;

// The colour entries the Color page edits (entry 8 passes through unchanged), and the two whose change
// recomputes the contrast colours of the views.
constexpr int kEditedColourEntries = 9;
constexpr int kSelectionColourEntry = 6;
constexpr int kBackgroundColourEntry = 7;

// The fade speed an unset fade shows.
constexpr int32_t kUnsetFadeSlider = 9;
// Slider and stored fade are mirror images around this number: slider 15 stores 1, slider 9 stores
// 7 and slider 0 stores 16.
constexpr int32_t kFadeSliderBase = 16;

// The stored magnetism of each item of the Tools page's combo.
constexpr int32_t kMagnetismItems[3] = {2, 5, 9};

// Unframed interiors are never more transparent than this.
constexpr float kUnframedOpacityFloor = 0.1f;

// Colours are compared by their low 24 bits, so a difference in the top byte alone counts as no
// change.
constexpr uint32_t kColourMask = 0x00FFFFFF;

constexpr size_t kTextStyleBytes = sizeof(DocumentPreferences::textStyles);

// The maximum comes before the minimum, and both default to 0. For the combos, lists and radio
// groups the maximum is the last item's index, so 2 means three items.
constexpr FieldDescriptor Field(uint32_t type, uint32_t flags, int32_t maximum = 0, int32_t minimum = 0) {
  return FieldDescriptor{type, flags, {.integer = 0}, maximum, minimum};
}

// The state of an ordinary field: it can be seen and used.
constexpr uint32_t kFieldShown = kFieldEnabled | kFieldVisible;
// Checks whose clicks the page acts on at once.
constexpr uint32_t kNotifying = kFieldShown | 0x4;

// --- Units ---
constexpr FieldDescriptor kUnitFields[] = {
    Field(kFieldComboIndex, kFieldShown, 2), Field(kFieldComboIndex, kFieldShown, 5),
    Field(kFieldComboIndex, kFieldShown, 2), Field(kFieldComboIndex, kFieldShown, 5),
    Field(kFieldComboIndex, kFieldShown, 5),
};

// The order of the value pointers must match the order of the unit fields. Both directions clamp
// to the field's maximum, so a stored precision of 9 shows as 5 and is stored as 5 on OK.
// Releasing does nothing here, as no field owns memory.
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

// The sign of the stored fade is its switch and the magnitude its speed. A stored 5 shows a
// checked box and slider 11; unchecking the box stores -5, which shows slider 11 again when
// reloaded. A stored 0 shows an unchecked box and slider 9.
void ExchangeColours(PreferencesDialogState* state, FieldDescriptor* fields, int32_t direction) {
  DocumentPreferences& p = state->working.documentPreferences;
  if (direction == kExchangeLoad) {
    fields[0].value.integer = p.traceFading > 0 ? 1 : 0;
    // A switched-off fade keeps its speed.
    fields[1].value.integer = p.traceFading == 0 ? kUnsetFadeSlider : kFadeSliderBase - std::abs(p.traceFading);
    // Stored speeds above 16 would give a negative slider: 20 gives -4, which shows as 0.
    fields[1].value.integer = std::clamp(fields[1].value.integer, fields[1].minimum, fields[1].maximum);
    fields[2].value.integer = p.updateColours;
    fields[3].value.integer = p.randomFillColours;
    // The first colour entry sits in field 4, right after the two fade fields and the two checks,
    // so entry i and field 4 + i must stay paired here and in the store branch.
    for (int i = 0; i < kEditedColourEntries; ++i) fields[4 + i].value.colour = p.colourSlots[i];
  } else if (direction == kExchangeStore) {
    const int32_t slider = std::clamp(fields[1].value.integer, fields[1].minimum, fields[1].maximum);
    // With the box unchecked the slider is ignored and the previous speed is kept as a negative
    // number, so a move of the slider is lost unless fading is on. A 0 stays 0.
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

// The styles field owns a heap copy of all text styles, which the page edits in place of the
// working copy. Loading makes the copy; storing and releasing both end by freeing it.
void ExchangeText(PreferencesDialogState* state, FieldDescriptor* fields, int32_t direction) {
  DocumentPreferences& p = state->working.documentPreferences;
  int32_t* flags[] = {&p.autoLabelMeasured, &p.autoLabelPoints,    &p.textPaletteWhenEditing, &p.italicLabels,
                      &p.functionNotation,  &p.parameterEditBoxes, &p.updateWhenRestyling};
  // A reference to the pointer inside the field, so that freeing and clearing below change the
  // field itself.
  void*& styles = fields[kTextPageStylesField].value.data;
  if (direction == kExchangeLoad) {
    for (size_t i = 0; i < std::size(flags); ++i) fields[i].value.integer = *flags[i] ? 1 : 0;
    // Loading can happen again on the same record, so the copy of the previous load goes first.
    std::free(styles);
    styles = EngineAlloc(kTextStyleBytes, 0);
    // When the allocation failed the field stays null, and a later store then leaves the working
    // copy's styles as they are.
    if (styles) std::memcpy(styles, p.textStyles, kTextStyleBytes);
    return;
  }
  if (direction == kExchangeStore) {
    for (size_t i = 0; i < std::size(flags); ++i) *flags[i] = fields[i].value.integer ? 1 : 0;
    if (styles) std::memcpy(p.textStyles, styles, kTextStyleBytes);
  }
  // Reached after a store as well as on release. Clearing the pointer lets the release that
  // follows a store free nothing a second time.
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

// Finds the combo item for a stored magnetism. A value that is not in the table goes to the
// nearest end or to the middle: 1 gives item 0, 12 gives item 2, and 3 or 7 give item 1.
int32_t MagnetismItem(int32_t stored) {
  for (int32_t item = 0; item < 3; ++item)
    if (kMagnetismItems[item] == stored) return item;
  return stored < kMagnetismItems[0] ? 0 : stored > kMagnetismItems[2] ? 2 : 1;
}

// Magnetism is normalised by a round trip: a stored 7 shows as the middle item, and OK stores 5
// for it.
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
    // A percentage that is not a finite number counts as fully opaque. This must come before the
    // clamp, because clamping would let a NaN through.
    const double shown = std::isfinite(fields[3].value.real) ? fields[3].value.real : 100.0;
    float opacity = float(std::clamp(shown / 100.0, 0.0, 1.0));
    // Needs the frame setting just stored above, so the two must keep this order. A shown 5
    // percent gives 0.05, which stays for framed interiors but is raised to 0.1 for unframed ones.
    if (opacity < kUnframedOpacityFloor && !p.frameNewInteriors) opacity = kUnframedOpacityFloor;
    p.newInteriorOpacity = opacity;
    p.balloonsDescribe = std::clamp(fields[4].value.integer, 0, 2);
    p.markerInk = std::clamp(fields[5].value.integer, 0, 2);
    p.markerWidth = std::clamp(fields[6].value.integer, 0, 1);
  }
}

// --- Export ---
constexpr FieldDescriptor kExportFields[] = {
    Field(kFieldCheckBox, kFieldShown, 1),
    Field(kFieldComboIndex, kFieldShown, 3),
    Field(kFieldRadioGroup, kFieldShown, 1),
};
// Must match the number of items in the scale combo, whose field maximum is 3.
constexpr int32_t kBitmapScaleItems = 4;

void ExchangeExport(PreferencesDialogState* state, FieldDescriptor* fields, int32_t direction) {
  PreferencesRecord& p = state->working;
  if (direction == kExchangeLoad) {
    fields[kExportArrowheadsField].value.integer = p.exportArrowheads ? 1 : 0;
    // Scales 1, 2, 4 and 8 are items 0 to 3; any other scale shows the first.
    int32_t item = 0;
    // Item k stands for scale 2 to the power k. A stored scale of 3 matches none and shows as item
    // 0, so OK then stores 1.
    for (int32_t k = 0; k < kBitmapScaleItems; ++k)
      if (p.clipboardBitmapScale == (1 << k)) item = k;
    fields[kExportBitmapScaleField].value.integer = item;
    fields[kExportBitmapOnlyField].value.integer = p.clipboardBitmapOnly ? 1 : 0;
  } else if (direction == kExchangeStore) {
    p.exportArrowheads = fields[kExportArrowheadsField].value.integer ? 1 : 0;
    // The clamp keeps the shift between 0 and 3, so the stored scale is one of 1, 2, 4 and 8.
    p.clipboardBitmapScale = 1 << std::clamp(fields[kExportBitmapScaleField].value.integer, 0, kBitmapScaleItems - 1);
    p.clipboardBitmapOnly = fields[kExportBitmapOnlyField].value.integer ? 1 : 0;
  }
}

// --- Sampling ---
constexpr FieldDescriptor kSamplingFields[] = {
    Field(kFieldInteger, kFieldShown, kMaxPlotSamplesLimit, kFewestPageSamples),
    Field(kFieldInteger, kFieldShown, kMaxPlotSamplesLimit, kFewestPageSamples),
    Field(kFieldInteger, kFieldShown, kMaxPlotSamplesLimit, kFewestPageSamples),
    Field(kFieldInteger, kFieldShown, kMaxIterationSamplesLimit, kFewestIterationSamples),
};

// The sample counts of new loci and plots are limited by the maximum's value.
void LimitSampleCounts(FieldDescriptor* fields) {
  // Only the limits of the two counts move here; their values are brought under the new limit when
  // the page is loaded or stored. The maximum is clamped to its own range first, so a typed 0 does
  // not push the limits below the smallest count allowed.
  const FieldDescriptor& maximum = fields[kSamplingMaximumField];
  const int32_t limit = std::clamp(maximum.value.integer, maximum.minimum, maximum.maximum);
  fields[kSamplingLocusField].maximum = limit;
  fields[kSamplingPlotField].maximum = limit;
}

// Loads or stores the four counts, clamping each to its field's limits. With a stored maximum of
// 1000 and a locus count of 2000, the maximum is handled first, lowers the locus limit to 1000,
// and the locus count then shows as 1000.
void ExchangeSampling(PreferencesDialogState* state, FieldDescriptor* fields, int32_t direction) {
  PreferencesRecord& p = state->working;
  int32_t* values[] = {&p.pointLocusSamples, &p.functionPlotSamples, &p.maxPlotSamples, &p.maxIterationSamples};
  // The maximum first: it is the limit of the two counts before it.
  constexpr int kOrder[] = {kSamplingMaximumField, kSamplingLocusField, kSamplingPlotField, kSamplingIterationField};
  if (direction != kExchangeLoad && direction != kExchangeStore) return;
  for (const int i : kOrder) {
    FieldDescriptor& field = fields[i];
    if (direction == kExchangeLoad) {
      field.value.integer = std::clamp(*values[i], field.minimum, field.maximum);
    } else {
      *values[i] = std::clamp(field.value.integer, field.minimum, field.maximum);
    }
    // Has to run before the loop reaches the two dependent counts, which would otherwise be
    // clamped to the limits left by the template or by an earlier edit.
    if (i == kSamplingMaximumField) LimitSampleCounts(fields);
  }
}

// --- System ---
constexpr FieldDescriptor kSystemFields[] = {
    Field(kFieldReal, kFieldShown, kFastestShownSpeed, kSlowestShownSpeed),
    Field(kFieldStaticText, kFieldShown),
    Field(kFieldReal, kFieldShown, kHighestShownResolution, kLowestShownResolution),
    Field(kFieldStaticText, kFieldShown),
    Field(kFieldData10, kFieldShown),
    Field(kFieldComboIndex, kCodePageListOff),
    Field(kFieldCheckBox, kNotifying),
    Field(kFieldComboIndex, kFieldShown),
};

// The motion speed is stored in pixels per tick of 0.033 seconds, a third of it.
constexpr double kSpeedTick = 0.033;
constexpr double kSpeedShare = 3.0;
constexpr double kCentimetresPerInch = 2.54;
// Unit numbers as stored in the document preferences; 0 stands for pixels.
constexpr int kDistanceUnitCm = 1;
constexpr int kDistanceUnitInches = 2;

// The texts of the units: "pix/sec", "cm/sec", "inches/sec", then "pix/cm" and "pix/inch".
constexpr int kPropertyTextGroup = 17;
constexpr int kFirstSpeedUnitText = 25;
constexpr int kResolutionPerCmText = 28;
constexpr int kResolutionPerInchText = 29;

// Each text is fetched once and kept in a static string, so the pointer stays valid after the call
// and the fields that hold it must not free it. The index must lie between 25 and 29, the range of
// the array.
char16_t* UnitText(int index) {
  static std::u16string texts[kResolutionPerInchText - kFirstSpeedUnitText + 1];
  std::u16string& text = texts[index - kFirstSpeedUnitText];
  if (text.empty()) text = GroupString(kPropertyTextGroup, index);
  return text.data();
}

// Unit 0 gives texts 25 and 29, unit 1 gives 26 and 28, and unit 2 gives 27 and 29. With pixels
// chosen the resolution is still shown per inch, as it has no meaning per pixel.
void LoadUnitTexts(FieldDescriptor* fields, int unit) {
  fields[kSystemSpeedUnitField].value.text = UnitText(kFirstSpeedUnitText + std::clamp(unit, 0, 2));
  fields[kSystemResolutionUnitField].value.text =
      UnitText(unit == kDistanceUnitCm ? kResolutionPerCmText : kResolutionPerInchText);
}

// Pixels per unit of a distance unit; pixels count as inches where the resolution is concerned.
double SpeedFactor(int unit) { return unit == 0 ? 1.0 : DistanceUnitPixelLength(unit); }
// Since pixels count as inches, a switch between those two leaves the shown resolution unchanged.
double ResolutionFactor(int unit) { return DistanceUnitPixelLength(unit == 0 ? kDistanceUnitInches : unit); }

// Can be called repeatedly, because the pointer is cleared after the memory is freed.
void FreeColourListCopy(FieldDescriptor* fields) {
  std::free(fields[kSystemColourListField].value.data);
  fields[kSystemColourListField].value.data = nullptr;
}

// The swatches of the colour menus show the custom colours as they are now.
void FollowCustomColours() {
  const std::array<Colorref, 16>& colours = CustomColours();
  // Either menu may be absent, and a menu may hold fewer items than there are colours; the loop
  // stops at the shorter of the two.
  for (PopupMenu* menu : {ColourMenu(), ContextColourMenu()}) {
    for (int i = 0; menu && i < kColourItemCount && i < MenuItemCount(menu); ++i) {
      // An item is recoloured only when it is owner drawn and its id matches its position, so
      // other entries in the same places keep their data.
      MenuItem* swatch = MenuItemAt(menu, i);
      if ((swatch->flags & kMenuItemOwnerDrawn) && swatch->id == kFirstColourItemId + uint32_t(i))
        swatch->data = colours[size_t(i)];
    }
  }
}

// The finite test rejects infinities and NaN, and both limits belong to the range.
bool InRange(double value, const FieldDescriptor& field) {
  return std::isfinite(value) && value >= field.minimum && value <= field.maximum;
}

// The names the code pages are offered by: the number, then what the page is for.
struct CodePageNameEntry {
  uint32_t codePage;
  const char16_t* name;
};
constexpr CodePageNameEntry kCodePageNames[] = {
    {437, u"DOS United States"},
    {737, u"DOS Greek"},
    {775, u"DOS Baltic"},
    {850, u"DOS Western European"},
    {851, u"DOS Greek 2"},
    {852, u"DOS Central European"},
    {855, u"DOS Cyrillic"},
    {857, u"DOS Turkish"},
    {860, u"DOS Portuguese"},
    {861, u"DOS Icelandic"},
    {862, u"DOS Hebrew"},
    {863, u"DOS Canadian French"},
    {864, u"DOS Arabic"},
    {865, u"DOS Nordic"},
    {866, u"DOS Russian"},
    {869, u"DOS Modern Greek"},
    {874, u"Thai"},
    {932, u"Japanese Shift-JIS"},
    {936, u"Simplified Chinese GBK"},
    {949, u"Korean"},
    {950, u"Traditional Chinese Big5"},
    {1250, u"Central European"},
    {1251, u"Cyrillic"},
    {1252, u"Western European"},
    {1253, u"Greek"},
    {1254, u"Turkish"},
    {1255, u"Hebrew"},
    {1256, u"Arabic"},
    {1257, u"Baltic"},
    {1258, u"Vietnamese"},
    {1361, u"Korean Johab"},
    {10000, u"Mac Roman"},
    {10001, u"Mac Japanese"},
    {10002, u"Mac Traditional Chinese"},
    {10003, u"Mac Korean"},
    {10004, u"Mac Arabic"},
    {10005, u"Mac Hebrew"},
    {10006, u"Mac Greek"},
    {10007, u"Mac Cyrillic"},
    {10008, u"Mac Simplified Chinese"},
    {10010, u"Mac Romanian"},
    {10017, u"Mac Ukrainian"},
    {10021, u"Mac Thai"},
    {10029, u"Mac Central European"},
    {10079, u"Mac Icelandic"},
    {10081, u"Mac Turkish"},
    {10082, u"Mac Croatian"},
    {20866, u"Russian KOI8-R"},
    {21866, u"Ukrainian KOI8-U"},
    {50220, u"Japanese JIS"},
    {50225, u"Korean ISO-2022"},
    {50227, u"Simplified Chinese ISO-2022"},
    {52936, u"Simplified Chinese HZ"},
    {54936, u"Simplified Chinese GB18030"},
};

// Starts from the bare number, so a page without an entry in the table is still named. 1252
// becomes "1252 (Western European)".
std::u16string CodePageName(uint32_t codePage) {
  std::u16string name = QString::number(codePage).toStdU16String();
  for (const CodePageNameEntry& entry : kCodePageNames)
    if (entry.codePage == codePage) name += u" (" + std::u16string(entry.name) + u")";
  return name;
}

// Natural order: runs of digits compare by their value, other characters without regard to case.
bool NaturalLess(const std::u16string& a, const std::u16string& b) {
  const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // Leading zeros are skipped first, so 007 and 7 count as equal and the comparison goes on
    // behind them.
    if (digit(a[i]) && digit(b[j])) {
      while (i < a.size() && a[i] == u'0') ++i;
      while (j < b.size() && b[j] == u'0') ++j;
      size_t endA = i;
      size_t endB = j;
      while (endA < a.size() && digit(a[endA])) ++endA;
      while (endB < b.size() && digit(b[endB])) ++endB;
      // Without leading zeros the longer run is the larger number: 437 comes before 1252 because
      // it has three digits against four. Runs of equal length can be compared character by
      // character, so no number is computed and long runs cannot overflow.
      if (endA - i != endB - j) return endA - i < endB - j;
      const int order = a.compare(i, endA - i, b, j, endB - j);
      if (order != 0) return order < 0;
      i = endA;
      j = endB;
      continue;
    }
    const char16_t x = QChar::toLower(a[i]);
    const char16_t y = QChar::toLower(b[j]);
    if (x != y) return x < y;
    ++i;
    ++j;
  }
  // One string has run out, and the one with less left comes first. Two equal strings give false,
  // which sorting requires.
  return a.size() - i < b.size() - j;
}

// The position of an encoding in the offered list; -1 when it is not offered.
int32_t OfferedPosition(EncodingIndex encoding) {
  const std::vector<OfferedCodePage>& offered = OfferedCodePages();
  for (size_t i = 0; i < offered.size(); ++i)
    if (offered[i].encoding == encoding) return int32_t(i);
  return -1;
}

// Loading converts the stored speed and resolution to the distance unit of the document part, and
// storing converts them back. The colour list field owns its memory, which is freed on every path
// except loading, where it is replaced.
void ExchangeSystem(PreferencesDialogState* state, FieldDescriptor* fields, int32_t direction) {
  PreferencesRecord& p = state->working;
  if (direction == kExchangeLoad) {
    const int unit = std::clamp(p.documentPreferences.distanceUnit, 0, 2);
    // The shown numbers mean nothing without their unit, so it is kept in the state. Storing
    // converts with this unit, and the live callback changes it together with the numbers.
    state->systemUnit = unit;
    FreeColourListCopy(fields);
    fields[kSystemColourListField].value.data = GetCustomColours();
    // A stored speed of 0.11 pixels gives 0.11 * 3 / 0.033 = 10 pixels per second; for the other
    // units this is divided by the pixels in one unit.
    fields[kSystemSpeedField].value.real = p.motionSpeed * kSpeedShare / kSpeedTick / SpeedFactor(unit);
    fields[kSystemResolutionField].value.real =
        unit == kDistanceUnitCm ? p.resolutionBase / kCentimetresPerInch : double(p.resolutionBase);
    LoadUnitTexts(fields, unit);
    // An encoding that is not offered gives -1, which the store branch takes as no choice and so
    // leaves the encoding unchanged.
    fields[kSystemCodePageField].value.integer = OfferedPosition(p.olderDocumentEncoding);
    // The list of code pages can be used only while the override is on, so its flags follow the
    // check.
    fields[kSystemCodePageField].flags = p.useOlderDocumentEncoding ? kCodePageListOn : kCodePageListOff;
    fields[kSystemOverrideField].value.integer = p.useOlderDocumentEncoding ? 1 : 0;
    fields[kSystemBackEndField].value.integer = std::clamp(p.meshBackEnd, 0, 2);
    return;
  }
  if (direction == kExchangeStore) {
    const int unit = state->systemUnit;
    // Values outside the page's ranges are refused by the page; what still arrives here keeps the stored one.
    const double speed = fields[kSystemSpeedField].value.real;
    // The inverse of the load: 10 pixels per second gives 10 * 0.033 / 3 = 0.11.
    if (InRange(speed, fields[kSystemSpeedField])) p.motionSpeed = SpeedFactor(unit) * speed * kSpeedTick / kSpeedShare;
    const double resolution = fields[kSystemResolutionField].value.real;
    if (InRange(resolution, fields[kSystemResolutionField])) {
      const double perInch = unit == kDistanceUnitCm ? resolution * kCentimetresPerInch : resolution;
      // A resolution within one pixel per inch of both the screen's and the stored one is no
      // change, which absorbs rounding in the display: 96 per inch shown as 37.8 per centimetre
      // converts back to about 96.01. Anything further away is stored and announces that a restart
      // is needed.
      if (std::abs(perInch - p.screenResolution) > 1.0 || std::abs(perInch - p.resolutionBase) > 1.0) {
        p.resolutionBase = int32_t(perInch + 0.5);
        ShowAlert(kResultRestartNeeded, 0);
      }
    }
    const std::vector<OfferedCodePage>& offered = OfferedCodePages();
    const int32_t position = fields[kSystemCodePageField].value.integer;
    if (position >= 0 && size_t(position) < offered.size())
      p.olderDocumentEncoding = offered[size_t(position)].encoding;
    p.useOlderDocumentEncoding = fields[kSystemOverrideField].value.integer == 1 ? 1 : 0;
    p.meshBackEnd = std::clamp(fields[kSystemBackEndField].value.integer, 0, 2);
    if (const auto* list = static_cast<const uint32_t*>(fields[kSystemColourListField].value.data)) {
      ApplicationColourList colours{};
      // The first word of the list is the number of colours that follow it. It is limited to the
      // capacity, as the copy below goes into a fixed array.
      colours.count = std::min(list[0], kColourListCapacity);
      std::copy(list + 1, list + 1 + colours.count, colours.colours);
      // The colour list is not part of the working copy. It takes effect here, during the store,
      // whatever scope was chosen, and the menus are updated after it because they read the new
      // colours.
      SetApplicationColourList(colours);
      FollowCustomColours();
    }
  }
  FreeColourListCopy(fields);
}

template <const FieldDescriptor* kFields, size_t kCount>
void CopyTemplate(FieldDescriptor* fields) {
  // The destination must have room for all fields of the page. The template arguments turn each
  // field table into a plain function that fits the panel row.
  std::copy(kFields, kFields + kCount, fields);
}

// Indexed by page kind, so the order of the rows must be that of the kinds, and the control id
// table below must follow it too.
constexpr PreferencePanelRow kPanelRows[kPreferencePageKindCount] = {
    {int32_t(std::size(kUnitFields)), ExchangeUnits, CopyTemplate<kUnitFields, std::size(kUnitFields)>},
    {int32_t(std::size(kColourFields)), ExchangeColours, CopyTemplate<kColourFields, std::size(kColourFields)>},
    {int32_t(std::size(kTextFields)), ExchangeText, CopyTemplate<kTextFields, std::size(kTextFields)>},
    {int32_t(std::size(kToolFields)), ExchangeTools, CopyTemplate<kToolFields, std::size(kToolFields)>},
    {int32_t(std::size(kExportFields)), ExchangeExport, CopyTemplate<kExportFields, std::size(kExportFields)>},
    {int32_t(std::size(kSamplingFields)), ExchangeSampling, CopyTemplate<kSamplingFields, std::size(kSamplingFields)>},
    {int32_t(std::size(kSystemFields)), ExchangeSystem, CopyTemplate<kSystemFields, std::size(kSystemFields)>},
};
// The exchange functions address fields by position, so adding or dropping a field stops the build
// here until those positions have been checked.
static_assert(std::size(kUnitFields) == 5 && std::size(kColourFields) == 13 && std::size(kTextFields) == 8 &&
              std::size(kToolFields) == 7 && std::size(kExportFields) == 3 && std::size(kSamplingFields) == 4 &&
              std::size(kSystemFields) == 8);

// One row per page kind and one column per field position, with 0 for a field that has no id here.
// The Color page has ids for its first four fields only.
constexpr uint16_t kControlIds[kPreferencePageKindCount][8] = {
    {1110, 1108, 1111, 1112, 1115, 0, 0, 0},
    {1159, 1166, 1261, 1262, 0, 0, 0, 0},
    {1105, 1106, 1159, 1160, 1261, 1262, 1713, 0},
    {1442, 1441, 1553, 1252, 1266, 1556, 1557, 0},
    {1159, 1280, 1266, 0, 0, 0, 0, 0},
    {1256, 1257, 1258, 1259, 0, 0, 0, 0},
    {1252, 1254, 1253, 1255, 0, 1433, 1434, 1700},
};

// The exchange must release what the fields own before the record itself is freed, or that memory
// would be lost. A page without a record is skipped, so a second call does nothing.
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
    // Hidden objects and those without a shown label are passed over.
    if (!IsLabelShown(object) || object->hiddenState != kShown) continue;
    InvalidateLabel(object);
    DropObjectLabelTree(object);
    InvalidateLabel(object);
    // A class may have no text interface, or one without this operation, so both are tested.
    const TextFormatOps* format = GObjClassOf(object->classIndex).TextFormatInterface;
    if (format && format->RefreshStaleTextObject) format->RefreshStaleTextObject(object);
  }
}

void InstallTickWhereTraced(void*, Sketch* front, void*) {
  // A sketch with an empty trace rectangle has no traces to fade and gets no tick.
  if (front && !RectIsEmpty(front->traceRect)) InstallSketchTick(front);
}

// Brings the sketch the command began in to the working copy's document part.
void ApplyToSketch(const PreferencesDialogState& state) {
  Sketch* sketch = state.sketch;
  if (!sketch) return;
  // The recompute below takes no sketch argument, so the sketch has to be the current one for the
  // rest of this function.
  CurrentSketchScope current(sketch);
  const DocumentPreferences& next = state.working.documentPreferences;
  // A copy, taken before the new preferences overwrite the old, since all later steps depend on
  // what changed.
  const DocumentPreferences before = sketch->preferences;
  // True only for a switch from off to on: -5 to 5 counts, while 5 to 7 merely changes the speed.
  const bool fadingOn = before.traceFading <= 0 && next.traceFading > 0;
  const bool italicChanged = (before.italicLabels != 0) != (next.italicLabels != 0);
  // Installed before the labels are laid out and the objects recomputed, so that both work with
  // the new values.
  sketch->preferences = next;

  for (int entry = 0; entry < kEditedColourEntries; ++entry) {
    if (((before.colourSlots[entry] ^ next.colourSlots[entry]) & kColourMask) == 0) continue;
    ApplyContrastColours(entry, next.colourSlots[kBackgroundColourEntry], next.colourSlots[kSelectionColourEntry]);
  }
  if (italicChanged) RelayoutShownLabels(sketch);
  RecomputeAllObjects(1);
  Host().RedrawDocumentViews(sketch, 0);

  // Covers the front sketch of every open document, not only the one changed here.
  if (fadingOn) Host().ForEachOpenDocument(InstallTickWhereTraced, nullptr);
  // OK marks the document as modified even when no value differs.
  if (sketch->document) sketch->document->modified = 1;
  if (sketch == ActiveSketch() && !CommandRefreshPending()) MarkCommandMaskDirty(~0u);
}

void RedrawOpenDocument(void* document, Sketch*, void*) {
  if (auto* engineDocument = static_cast<SketchDocument*>(document))
    Host().InvalidateWholeDocumentViews(engineDocument->hostDocument);
}

// Any parameter other than 0 opens the advanced sheet.
ResultCode PreferencesAction(uint32_t parameter) { return RunPreferencesDialog(parameter != 0 ? 1 : 0); }

}  // namespace

const PreferencePanelRow& PreferencePanelTable(int32_t kind) {
  // An unknown kind gets an empty row with null functions, so callers can take the reference but
  // must test the functions before calling them.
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

// Prepares the page records for a sheet and picks its first page. It can be called again on the
// same state: existing records are then reloaded from the working copy. Mode 0 is the basic sheet,
// and mode 2 opens the advanced pages at System.
bool BuildPreferencePanels(PreferencesDialogState* state, int mode) {
  bool built = true;
  for (int kind = 0; kind < kPreferencePageKindCount; ++kind) {
    const PreferencePanelRow& row = kPanelRows[kind];
    // The basic sheet has no advanced pages, so records left from an earlier advanced build are
    // dropped.
    if (kind >= kFirstAdvancedPreferencePage && mode == 0) {
      ReleaseAndFree(state, kind);
      continue;
    }
    if (!row.exchange || !row.makeTemplate) continue;
    FieldDescriptor*& record = state->records[kind];
    if (!record) {
      record = static_cast<FieldDescriptor*>(EngineAlloc(sizeof(FieldDescriptor) * size_t(row.fieldCount), 0));
      if (!record) {
        // A failed allocation does not stop the loop; the other pages are still built, and the
        // caller learns of it from the result and frees them.
        built = false;
        continue;
      }
      // The template is copied into new records only; a reloaded record keeps its flags and limits
      // until the exchange changes them.
      row.makeTemplate(record);
    }
    row.exchange(state, record, kExchangeLoad);
  }
  const int32_t last = gLastPreferencePage;
  if (mode == 0) {
    // A remembered page that belongs to the other sheet is replaced by the first page of this one,
    // here and in the last branch.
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
    // After a cancelled dialog the fields only release their memory and the working copy stays
    // untouched. The records themselves remain until they are freed separately.
    if (record && row.exchange) row.exchange(state, record, ok ? kExchangeStore : kExchangeRelease);
  }
}

void FreePreferencePanels(PreferencesDialogState* state) {
  for (int kind = kPreferencePageKindCount - 1; kind >= 0; --kind) ReleaseAndFree(state, kind);
}

// Called by the host while the dialog is open, with the dialog state as data. It adjusts fields
// that depend on other fields and stores nothing in the working copy.
int PreferencesLiveApply(void* data) {
  auto* state = static_cast<PreferencesDialogState*>(data);
  if (!state) return 0;
  if (FieldDescriptor* sampling = state->records[int(PreferencePageKind::kSampling)]) LimitSampleCounts(sampling);
  FieldDescriptor* system = state->records[int(PreferencePageKind::kSystem)];
  const FieldDescriptor* units = state->records[int(PreferencePageKind::kUnits)];
  // Both pages are needed, as the unit chosen on one determines the numbers shown on the other.
  if (system && units) {
    const int unit = std::clamp(units[0].value.integer, 0, 2);
    const int old = state->systemUnit;
    if (unit != old) {
      // Keeps the real speed the same: 2 inches per second becomes 5.08 centimetres per second.
      // The resolution goes the opposite way, being pixels per unit: 96 per inch becomes about
      // 37.8 per centimetre.
      system[kSystemSpeedField].value.real *= SpeedFactor(old) / SpeedFactor(unit);
      system[kSystemResolutionField].value.real *= ResolutionFactor(unit) / ResolutionFactor(old);
      // Set only after both conversions, which need the old unit. Without it the next call would
      // convert the same numbers again.
      state->systemUnit = unit;
      LoadUnitTexts(system, unit);
    }
  }
  return 0;
}

// Puts defaults into the working copy and reloads the pages from it; the live preferences change
// only when the dialog is confirmed.
void ResetAllPreferences(PreferencesDialogState* state) {
  for (int kind = kPreferencePageKindCount - 1; kind >= 0; --kind) {
    if (state->records[kind] && kPanelRows[kind].exchange)
      kPanelRows[kind].exchange(state, state->records[kind], kExchangeRelease);
  }
  InitPreferenceDefaults(&state->working);
  // With a sketch open, the reset is meant for that sketch and for new ones alike, whatever scope
  // was chosen before.
  if (state->sketchOpen) state->scope = kScopeBoth;
  FieldDescriptor*& system = state->records[int(PreferencePageKind::kSystem)];
  // The presence of the System record tells which sheet is open, so the rebuild keeps the same set
  // of pages.
  BuildPreferencePanels(state, system ? 1 : 0);
  if (system) {
    FreeColourListCopy(system);
    system[kSystemColourListField].value.data = GetCustomColours();
  }
}

const std::vector<OfferedCodePage>& OfferedCodePages() {
  // Built on first use and kept, so the positions the combo stores stay valid for the whole run.
  static const std::vector<OfferedCodePage> offered = [] {
    std::vector<OfferedCodePage> list;
    for (EncodingIndex index = 0; index < kEncodingCount; ++index) {
      const CodePageEntry& entry = kCodePageTable[size_t(index)];
      if (!entry.listed || !entry.codePage || !IsCodePageAvailable(entry.codePage)) continue;
      // Several encodings can share a code page; only the first of them is offered, so any later
      // one has no position in the list.
      bool listedAlready = false;
      for (const OfferedCodePage& page : list)
        listedAlready = listedAlready || kCodePageTable[size_t(page.encoding)].codePage == entry.codePage;
      if (!listedAlready) list.push_back({index, CodePageName(entry.codePage)});
    }
    // Sorted by number rather than by character, which puts 437 ahead of 1252.
    std::stable_sort(list.begin(), list.end(),
                     [](const OfferedCodePage& a, const OfferedCodePage& b) { return NaturalLess(a.name, b.name); });
    return list;
  }();
  return offered;
}

// For this sketch alone, the document part of the live preferences is kept and only application
// settings are taken over. The other scopes install the whole working copy, document part
// included, so new sketches start with it.
void CommitPreferences(PreferencesDialogState* state) {
  const PreferencesRecord& working = state->working;
  if (state->scope == kScopeThisSketch) {
    PreferencesRecord live = LivePreferences();
    if (state->advanced) {
      // Saved around the assignment, which would otherwise carry this sketch's document settings
      // into the defaults for new sketches.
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
  // A scope of new sketches only leaves the open sketch as it is.
  if (state->scope != kScopeNewSketches) ApplyToSketch(*state);
}

ResultCode RunPreferencesDialog(int advanced) {
  auto state = std::make_unique<PreferencesDialogState>();
  state->working = LivePreferences();
  state->advanced = advanced ? 1 : 0;
  if (Sketch* sketch = CurrentSketch()) {
    state->scope = kScopeThisSketch;
    // The dialog shows what the open sketch uses, which may differ from the defaults for new
    // sketches.
    state->working.documentPreferences = sketch->preferences;
    state->sketchOpen = 1;
    state->sketch = sketch;
  } else {
    state->scope = kScopeNewSketches;
    state->sketchOpen = 0;
  }
  // A partly built set of pages is freed and the dialog is not shown.
  if (!BuildPreferencePanels(state.get(), state->advanced)) {
    FreePreferencePanels(state.get());
    return kResultOutOfMemory;
  }
  const bool ok = Host().RunDialogByKind(nullptr, reinterpret_cast<void*>(&PreferencesLiveApply),
                                         advanced ? kAdvancedPreferencesDialogKind : kPreferencesDialogKind,
                                         state.get(), kPreferencesHelpTopic);
  // Needed after a cancel as well, because the pages then release the memory their fields own.
  ApplyPreferencePanels(state.get(), ok);
  if (ok) {
    const PreferencesRecord& live = LivePreferences();
    // Both comparisons must come before the commit, which makes the live values follow the working
    // copy and would hide the change.
    const bool folderChanged = std::strncmp(state->working.toolFolder, live.toolFolder, sizeof live.toolFolder) != 0;
    const bool backEndChanged = state->working.meshBackEnd != live.meshBackEnd;
    CommitPreferences(state.get());
    // The tools of the folder in use go, and the chosen folder is scanned.
    if (folderChanged) RescanToolFolder(0);
    // The back end affects how every document is drawn, so all of them are redrawn and not just
    // the one the command began in.
    if (backEndChanged) Host().ForEachOpenDocument(RedrawOpenDocument, nullptr);
  }
  FreePreferencePanels(state.get());
  // A cancelled dialog is also a success; only a failure to build the pages is reported.
  return kResultOk;
}

PreferencesCommandScope::PreferencesCommandScope() : action_(CommandActionIndex::kPreferences, PreferencesAction) {}
