/*
 * Loads an object's properties into page field arrays, lets a modal sheet edit them and turns what
 * changed into one undo step. RunPropertiesDialog drives a run: it snapshots the object, builds
 * the pages, opens the sheet, stores or releases the pages, frees them and compares snapshots.
 * While the sheet is up, PropertiesLiveApply and SwitchPropertiesObject work on the same records,
 * whose run pointer leads to the SheetRun on RunPropertiesDialog's stack. Undo and redo replay
 * snapshots through ApplySettings, so a field added to ObjectSettings has to be both captured in
 * SettingsOf and written back there. The page last shown is kept in gSheet between runs.
 */
#include "interact/commands/properties_command.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calc/calculation_records.h"
#include "calc/data_defined_function.h"
#include "calc/function_property_pages.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "calc/tables.h"
#include "calc/value_property_page.h"
#include "foundation/host_services.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/commands/graph_commands.h"
#include "interact/custom_tools/script_view.h"
#include "interact/menus/census_services.h"
#include "interact/menus/menu_items.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/drop_targets.h"
#include "kinds/geometry/angle_markers.h"
#include "kinds/geometry/marker_property_page.h"
#include "kinds/graphs/plot_property_page.h"
#include "kinds/graphs/plots.h"
#include "kinds/loci/iteration_property_page.h"
#include "kinds/loci/iterations.h"
#include "kinds/pictures/transformed_pictures.h"
#include "model/button_kinds.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_groups.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_undo.h"
#include "text/labels/labels.h"
#include "text/objects/object_property_pages.h"
#include "text/styles/object_styles.h"

// clang-format off
const uint8_t PropertyPageApplicability[20][PropertyPage::kCount] = {
    // Object, Label, Marker, Opacity, Plot, Value, then the button, iteration, parameter, table, axis and
    // function pages
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // caption
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // point
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // straight object
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // circle
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // polygon interior
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // circle interior
    {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // plot or locus
    {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // measurement
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // coordinate system
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},  // axis
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // action button
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // calculation
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // arc
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // arc sector or segment
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},  // iteration rule
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},  // iterated image
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // picture
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // table
    {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // angle marker
    {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // tick mark
};
// clang-format on

namespace {

constexpr uint16_t kUndoChangeAction = 28;  // "Change"
constexpr int kDocumentCommandCategory = 4;

// What the sheet can change of an object, kept to undo a run of the sheet in one step.
struct ObjectSettings {
  // A handle rather than a pointer, because undo blocks outlive the run: when it no longer
  // resolves, ApplySettings skips the object.
  GObjHandle handle;
  int32_t hidden;
  int32_t selectable;
  int32_t labelLevel;
  int32_t labelShown;
  int32_t useLabel;
  // Held inline so that the struct can be copied into an undo block as raw bytes. The extra unit
  // keeps a terminator after a label of full length.
  char16_t label[kMaxLabelLength + 1];
  float opacity;
  // Holds the zero-opacity-floor bit alone; the object's other style flags are neither recorded
  // nor restored.
  uint32_t styleFlags;
  uint16_t textStyle[kTextStyleWordCount];
  // Gates precision and displayForm, which are read and written just for measurements and
  // calculations.
  int32_t valued;
  int32_t precision;
  int32_t displayForm;
  // Calculations: whether a parameter shows its value in an edit box.
  int32_t editBox;
  // Plots: the sample count, the dots flag and the mesh quality of a transformed picture.
  int32_t plotted;
  int32_t samples;
  int32_t drawAsPoints;
  int32_t meshQuality;
  // Functions defined by a drawing: the smoothing level.
  int32_t smoothed;
  int32_t smoothing;
  // Tables: whether the last row tracks the values.
  int32_t tabled;
  int32_t tracking;
  // Angle markers: the angle marked, the strokes and the tick.
  int32_t marker;
  uint32_t markerMethod;
  int32_t arcCount;
  int32_t tickFlags;
  // Iterations: the rule's settings.
  GObjHandle rule;
  // Filled in the order depth, final iteration only, random relocation, seed, and read from the
  // rule named by the handle above.
  LoadedIteration iteration;
};

ObjectSettings SettingsOf(GObj* object) {
  ObjectSettings s;
  // Clears the padding and the fields of other kinds as well: RecordSheetUndo compares snapshots
  // with memcmp, where leftover bytes would read as an edit.
  std::memset(&s, 0, sizeof s);
  s.handle = object->handle;
  s.hidden = object->hiddenState;
  s.selectable = object->selectable;
  const LabelBlock* label = LabelOf(object);
  s.labelLevel = label->level;
  s.labelShown = label->shown;
  s.useLabel = label->useLabel;
  int length = 0;
  if (const char16_t* text = LabelText(label, &length))
    std::copy_n(text, std::clamp(length, 0, kMaxLabelLength), s.label);
  std::copy(std::begin(object->textStyle), std::end(object->textStyle), s.textStyle);
  s.opacity = object->fillOpacity;
  s.styleFlags = object->styleFlags & kStyleFlagZeroOpacityFloor;
  s.valued = object->classIndex == ObjClass::kMeasurement || object->classIndex == ObjClass::kCalculation;
  if (s.valued) {
    s.precision = MeasurementPartOf(object)->precision;
    s.displayForm = MeasurementPartOf(object)->displayForm;
  }
  if (object->classIndex == ObjClass::kCalculation) s.editBox = CalculationPartOf(object)->parameter;
  if (object->classIndex == ObjClass::kPlot) {
    const PlotGeometry& g = PlotGeometryOf(object);
    s.plotted = 1;
    s.samples = g.sampleCount;
    s.drawAsPoints = g.drawAsPoints;
    // Plots of other methods record 0 here; ApplyKindSettings tests the same method before it uses
    // the value.
    s.meshQuality = object->constraintIndex == Method::kTransformedPicture ? GetPictureMeshQuality(object) : 0;
  }
  // The return value is the gate for restoring the level, which comes back through the pointer.
  s.smoothed = GetSmoothingLevel(object, &s.smoothing);
  if (object->classIndex == ObjClass::kTable) {
    s.tabled = 1;
    s.tracking = TablePartOf(object)->tracking;
  }
  if (object->classIndex == ObjClass::kAngleMarker) {
    const AngleMarkerGeometry& g = AngleMarkerOf(object);
    s.marker = 1;
    s.markerMethod = ToU32(object->constraintIndex);
    s.arcCount = g.arcCount;
    s.tickFlags = g.tickFlags;
  }
  // The settings belong to the rule, which need not be the object shown, so the rule's own handle
  // is stored and undo writes to the rule directly.
  if (GObj* rule = IterationRuleOfPage(object)) {
    const IterationRule& r = IterationRuleOf(rule);
    s.rule = rule->handle;
    s.iteration = {r.depth, r.finalIterationOnly, r.randomRelocation, r.randomSeed};
  }
  return s;
}

// The settings of the kinds' own pages.
void ApplyKindSettings(const ObjectSettings& s, GObj* object) {
  // The recorded gate and the object's present class must both say plot before the plot geometry
  // is touched.
  if (s.plotted && object->classIndex == ObjClass::kPlot) {
    PlotGeometry& g = PlotGeometryOf(object);
    // The dots flag is a plain field write, so the plot is recomputed here, and only when the flag
    // really differs. Mesh quality and sample count go through their setters, again only on a
    // difference.
    if (g.drawAsPoints != s.drawAsPoints) {
      g.drawAsPoints = s.drawAsPoints;
      RecomputeGObj(object, nullptr, 1);
    }
    if (object->constraintIndex == Method::kTransformedPicture && GetPictureMeshQuality(object) != s.meshQuality)
      SetPictureMeshQuality(object, s.meshQuality);
    if (g.sampleCount != s.samples) SetPlotSampleCount(object, s.samples);
  }
  if (s.smoothed) SetSmoothingLevel(s.smoothing, object);
  if (s.tabled) SetTableTracking(object, s.tracking);
  if (s.marker && object->classIndex == ObjClass::kAngleMarker) {
    AngleMarkerGeometry& g = AngleMarkerOf(object);
    // The way an angle marker is defined is its constraint index, so restoring the index restores
    // the method. The redraw and the recompute of dependants follow in ApplySettings.
    object->constraintIndex = ConstraintIndex{s.markerMethod};
    g.arcCount = s.arcCount;
    g.tickFlags = s.tickFlags;
  }
  if (GObj* rule = GObjOfHandle(s.rule)) {
    IterationRule& r = IterationRuleOf(rule);
    // Opens a deferral that the kEndDeferral call below closes. The option calls and the direct
    // reset of the seed all fall between the two, so keep new option writes inside the pair.
    SetIterationOption(rule, 1, IterationOptionKind::kBeginDeferral);
    SetIterationOption(rule, s.iteration.finalOnly, IterationOptionKind::kFinalOnly);
    // The depth is written back only to a rule whose method is kIterationRule; a rule of another
    // method keeps the depth it has.
    if (rule->constraintIndex == Method::kIterationRule)
      SetIterationOption(rule, s.iteration.depth, IterationOptionKind::kDepth);
    SetIterationOption(rule, s.iteration.random, IterationOptionKind::kRandomRelocation);
    // A nonzero seed goes through the option setter, while 0 is put straight into the field.
    if (s.iteration.seed != 0) SetIterationOption(rule, s.iteration.seed, IterationOptionKind::kSeed);
    if (s.iteration.seed == 0) r.randomSeed = 0;
    SetIterationOption(rule, 0, IterationOptionKind::kEndDeferral);
  }
}

// Writes one snapshot back, for undo and redo alike. Visibility, label, style and value settings
// come first, then those of the object's kind; dependants are recomputed last, so they see the
// fully restored object.
void ApplySettings(const ObjectSettings& s) {
  GObj* object = GObjOfHandle(s.handle);
  if (!object) return;
  SetGObjHidden(object, s.hidden, 0);
  object->selectable = s.selectable;
  LabelBlock* label = LabelOf(object);
  int length = 0;
  const char16_t* text = LabelText(label, &length);
  // The text is set only when it differs. The recorded level is written after SetLabelText, so it
  // stands whatever level that call leaves behind.
  if (std::u16string_view(text ? text : u"", size_t(std::max(length, 0))) != std::u16string_view(s.label)) {
    SetLabelText(object, s.label, 1);
    label->level = s.labelLevel;
  }
  if (label->shown != s.labelShown) UpdateObjectLabel(object, s.labelShown, nullptr, 1);
  label->useLabel = s.useLabel;
  if (!std::equal(std::begin(s.textStyle), std::end(s.textStyle), std::begin(object->textStyle))) {
    TextStyle style{};
    for (int i = 0; i < kTextStyleWordCount; ++i) style.word[i] = static_cast<int16_t>(s.textStyle[i]);
    std::copy(std::begin(s.textStyle), std::end(s.textStyle), std::begin(object->textStyle));
    SetObjectStyle(0, object, &style);
  }
  // Swaps in the one recorded bit and leaves the remaining style flags as they are now.
  object->styleFlags = (object->styleFlags & ~kStyleFlagZeroOpacityFloor) | s.styleFlags;
  SetFillOpacity(object, s.opacity);
  if (s.valued) {
    MeasurementPart* part = MeasurementPartOf(object);
    // Precision and the edit box flag are plain writes without side effects; the invalidate and
    // recompute at the end of this block bring the shown value up to date.
    part->precision = s.precision;
    if (object->classIndex == ObjClass::kCalculation) CalculationPartOf(object)->parameter = s.editBox;
    if (part->displayForm != s.displayForm) SetValueDisplayForm(object, s.displayForm);
    InvalidateObject(object);
    RecomputeGObj(object, nullptr, 1);
  }
  ApplyKindSettings(s, object);
  InvalidateObject(object);
  RecomputeDependents(object);
}

// The undo block: a count, then the settings before and after of each object.
void ExchangeSettings(void* data, int undo) {
  int32_t count = 0;
  std::memcpy(&count, data, sizeof count);
  // The settings start at byte 8, after the 4-byte count and 4 unused bytes. RecordSheetUndo
  // writes the same layout, so the two must change together.
  const auto* pairs = reinterpret_cast<const ObjectSettings*>(static_cast<const uint8_t*>(data) + 8);
  // Even entries are the state before, odd ones the state after: for the second object (i = 1),
  // undo applies pairs[2] and redo pairs[3].
  for (int32_t i = 0; i < count; ++i) ApplySettings(pairs[2 * i + (undo ? 0 : 1)]);
}

// One run of the sheet.
struct SheetRun {
  PropertyPageRecords records;
  // One snapshot for each object the sheet has shown, in the order they were first shown.
  std::vector<ObjectSettings> before;
  // Set to 1 when the sheet opens and cleared by OK or by a switch to another object, so 1 remains
  // only when the sheet was cancelled on the object it opened with.
  int32_t stillOpen = 0;
  // The sketch of the objects the sheet shows, current while the pages apply their edits.
  Sketch* sketch = nullptr;
};

struct SheetState {
  // Passed as the start kind of the next Properties command; RunPropertiesDialog falls back to the
  // Object page when the kind doesn't apply.
  int32_t rememberedPage = 0;
};
SheetState gSheet;

// Can be null when the records belong to no run, which callers check before using it.
SheetRun* RunOf(PropertyPageRecords* records) { return static_cast<SheetRun*>(records->run); }

// The first snapshot of an object stands. Switching from A to B and back to A adds nothing the
// second time, so undo returns A to its state before the sheet opened, not to one from the middle
// of the run.
void NoteBefore(SheetRun* run, GObj* object) {
  for (const ObjectSettings& s : run->before)
    if (s.handle == object->handle) return;
  run->before.push_back(SettingsOf(object));
}

// A handle may still resolve after its object has left the page; the next pointer then holds
// kGObjUnlinked, so both tests are needed.
bool OnPage(const GObj* object) { return object && object->next != kGObjUnlinked; }

// Whether an object the sheet showed left its page while the sheet was up (deleted, cut or taken back from
// the main window, which ended the sheet as Cancel).
bool ShownObjectLeft(const SheetRun& run) {
  return std::ranges::any_of(run.before, [](const ObjectSettings& s) { return !OnPage(GObjOfHandle(s.handle)); });
}

// The changed objects' settings, before and after, with the entries the pages' setters recorded since the
// depth (a plot's domain, a function's notation, a tick mark, an axis's form), as one undo step. When an
// object the sheet showed left the page meanwhile, the entries since the depth are the main window's
// commands: they keep their own steps.
void RecordSheetUndo(const SheetRun& run, uint32_t depth, GObj* shown) {
  std::vector<ObjectSettings> pairs;
  // Names the step when no snapshot differs and only entries recorded by setters are left to
  // group; otherwise the first changed object's genus replaces it.
  GenusIndex genus = shown ? shown->genus : GenusIndex{};
  const bool left = ShownObjectLeft(run);
  for (const ObjectSettings& before : run.before) {
    GObj* object = GObjOfHandle(before.handle);
    if (!OnPage(object)) continue;
    const ObjectSettings after = SettingsOf(object);
    ObjectSettings from = before;
    // Naming the object (in the caption or a menu) may have raised its automatic label: only a label the
    // sheet gave is taken back.
    if (after.labelLevel != kLabelGiven || std::u16string_view(after.label) == std::u16string_view(from.label)) {
      // With level and text taken from the later snapshot, the two agree on the label, so a label
      // raised merely by being named doesn't produce an undo pair on its own.
      from.labelLevel = after.labelLevel;
      std::copy(std::begin(after.label), std::end(after.label), std::begin(from.label));
    }
    // Unchanged objects take no room in the block, and when nothing changed no block is pushed at
    // all.
    if (std::memcmp(&from, &after, sizeof from) == 0) continue;
    if (pairs.empty()) genus = object->genus;
    pairs.push_back(from);
    pairs.push_back(after);
  }
  const int32_t count = int32_t(pairs.size() / 2);
  const UndoLabel label{kUndoChangeAction, UndoGenusCode(genus, count > 1)};
  if (count > 0) {
    // Each changed object takes two snapshots after the 8-byte head: three objects give 8 plus 6
    // times the size of ObjectSettings.
    std::vector<uint8_t> block(8 + pairs.size() * sizeof(ObjectSettings));
    std::memcpy(block.data(), &count, sizeof count);
    std::memcpy(block.data() + 8, pairs.data(), pairs.size() * sizeof(ObjectSettings));
    PushNamedUndoBlock(label, uint32_t(block.size()), block.data(), ExchangeSettings, 0);
  }
  // Runs even when no block was pushed, since the pages' setters may have recorded entries of
  // their own. A block pushed above also lies past the depth and joins the same step.
  if (!left) GroupUndoEntriesAfter(depth, label);
}

int AcceptEveryObject(GObj*, int32_t, void*) { return 1; }

// The status line's hint over an object the sheet would switch to.
constexpr int32_t kHintViewProperties = 54;

// The pointer came onto an object (the status line says a click shows its properties) or left it.
int SheetTargetChanged(GObj*, GObj* target, int32_t, void*) {
  if (target) {
    ScheduleStatusPrompt(kHintViewProperties);
  } else {
    ResetStatusPrompt(0);
  }
  return 0;
}

// A click on an object: the sheet switches to it.
int DropOnSheet(GObj* target, GObj*, int32_t, void* context, void* out) {
  auto* records = static_cast<PropertyPageRecords*>(context);
  // The target travels in the Object page's switch field, so without that page the click is
  // refused.
  if (!target || !records->pages[PropertyPage::kObject]) return 0;
  records->pages[PropertyPage::kObject][ObjectPageField::kSwitchTo].value.data = target;
  // The switch isn't made here: its function is handed out for the caller to run, and reads the
  // target from the field just filled.
  if (out) *static_cast<int (**)(void*)>(out) = SwitchPropertiesObject;
  return 1;
}

// Null, empty and all-space texts count as blank; a tab or any other character does not.
bool BlankText(const char16_t* text) {
  for (; text && *text; ++text)
    if (*text != u' ') return false;
  return true;
}

uint32_t StyleCapsOf(const GObj* object) {
  const GObjClass& row = GObjClassOf(object->classIndex);
  return row.StyleCaps ? row.StyleCaps(object) : 0;
}

// Walks to the tail of the selection list, because the head is the object selected last. Null for
// no sketch or an empty selection.
GObj* FirstSelected(Sketch* sketch) {
  GObj* first = nullptr;
  for (GObj* o = sketch ? sketch->selectionHead : nullptr; o; o = o->nextSelected) first = o;
  return first;
}

}  // namespace

int32_t PropertyPageKindOfButton(const GObj* object) {
  switch (ButtonHeadOf(object)->kind) {
    case 0:
    case 1:
      return PropertyPage::kHideShow;
    case 2:
      return PropertyPage::kAnimate;
    case 3:
      return PropertyPage::kMove;
    case 4:
      return PropertyPage::kScroll;
    case 5:
    case 6:
      return PropertyPage::kLink;
    case 7:
      return PropertyPage::kPresentation;
    default:
      // Buttons already have the Label page through the class table, so this fallback adds no page
      // of its own.
      return PropertyPage::kLabel;
  }
}

int PropertyPageApplies(int32_t kind, const GObj* object) {
  if (!object || kind < 0 || kind >= PropertyPage::kCount) return 0;
  // Comes before the class table, since a tool's given shows just these two pages whatever its
  // class would otherwise offer.
  if (IsToolDefinitionGiven(object)) return kind == PropertyPage::kObject || kind == PropertyPage::kLabel;
  const uint32_t cls = object->classIndex;
  // The bound guards the 20-row table; a class beyond it can still get pages from the tests below.
  if (cls < 20 && PropertyPageApplicability[cls][kind]) return 1;
  if (cls == ObjClass::kButton && PropertyPageKindOfButton(object) == kind) return 1;
  switch (kind) {
    case PropertyPage::kValue:
      // The class table gives this page to measurements. A calculation gets it only when its edit
      // kind is an expression.
      return cls == ObjClass::kCalculation && CalculationPartOf(object)->edit.kind == kCalculationExpressionKind;
    case PropertyPage::kOpacity:
      // The opacity column of the class table is zero in all rows, so the style capabilities alone
      // decide; either of the two bits is enough.
      return (StyleCapsOf(object) & (kStyleFillOpacityRule | kStyleOpacityFromParent)) ? 1 : 0;
    case PropertyPage::kIteration:
      return object->constraintIndex == Method::kIterationTable;
    case PropertyPage::kParameter:
      return cls == ObjClass::kCalculation && CalculationPartOf(object)->parameter;
    case PropertyPage::kTable:
      return GenusIsA(object->genus, Genus::kValueTable);
    case PropertyPage::kFunction:
      return object->constraintIndex == Method::kDataDefinedFunction;
    default:
      return 0;
  }
}

// Serves both the opening of the sheet and each switch, so the records may already hold arrays
// from the object before.
bool BuildPropertyPages(PropertyPageRecords* records, GObj* object, int32_t startKind) {
  for (int32_t kind = 0; kind < PropertyPage::kCount; ++kind) {
    const PropertyPageRow& row = PropertyPageRowOf(kind);
    FieldDescriptor*& page = records->pages[kind];
    if (row.fieldCount <= 0 || !PropertyPageApplies(kind, object)) {
      // Drops a page the new object lacks: going from a plot to a point frees the Plot page. The
      // null pointer then marks the page as absent for the store and the live apply.
      std::free(page);
      page = nullptr;
      continue;
    }
    // An array left from the object before is used again, and the template and load below refill
    // it.
    if (!page) page = static_cast<FieldDescriptor*>(std::calloc(size_t(row.fieldCount), sizeof(FieldDescriptor)));
    if (!page) return false;
    if (row.Template) row.Template(page);
    // Set after the template has laid out the page and before the load, so the object is already
    // in place when the page's exchange runs.
    if (kind == PropertyPage::kObject) page[ObjectPageField::kObject].value.data = object;
    if (row.Exchange) row.Exchange(records, object, PageExchange::kLoad);
  }
  records->startKind = startKind;
  DeselectAll();
  SelectGObj(object);
  RenderServices().FlushSketchViews(0);
  // The sheet can't work without the Object page, which is missing when its row has no fields
  // registered.
  return records->pages[PropertyPage::kObject] != nullptr;
}

void ApplyPropertyPages(PropertyPageRecords* records, bool ok) {
  // The object is found through the records, so this has to run before FreePropertyPages.
  GObj* object = PropertyPageObject(records);
  if (!object) return;
  // Invalidated before the store and again after it, so that both the old and the new appearance
  // are repainted.
  if (ok) InvalidateObject(object);
  for (int32_t kind = 0; kind < PropertyPage::kCount; ++kind) {
    const PropertyPageRow& row = PropertyPageRowOf(kind);
    if (records->pages[kind] && row.Exchange)
      row.Exchange(records, object, ok ? PageExchange::kStore : PageExchange::kRelease);
  }
  if (!ok) return;
  InvalidateObject(object);
  // A link or presentation button that shows its default caption names what it now leads to.
  if (object->classIndex == ObjClass::kButton) {
    const int32_t kind = ButtonHeadOf(object)->kind;
    LabelBlock* label = LabelOf(object);
    if (kind >= ButtonKind::kLinkToPage && kind <= ButtonKind::kPresentation && label->level == kLabelAutomatic) {
      // The level is lowered first because EnsureLabelLevel would otherwise find the automatic
      // level already reached and keep the old caption. A caption at another level, such as one
      // given by hand, isn't touched.
      label->level = kLabelPlaceholder;
      EnsureLabelLevel(kLabelAutomatic, object);
    }
  }
}

void FreePropertyPages(PropertyPageRecords* records) {
  for (FieldDescriptor*& page : records->pages) {
    std::free(page);
    // The null lets BuildPropertyPages see the slot as empty and makes a second call harmless.
    page = nullptr;
  }
}

int SwitchPropertiesObject(void* data) {
  auto* records = static_cast<PropertyPageRecords*>(data);
  FieldDescriptor* objectPage = records->pages[PropertyPage::kObject];
  GObj* next = objectPage ? static_cast<GObj*>(objectPage[ObjectPageField::kSwitchTo].value.data) : nullptr;
  if (!next) return 0;
  DeselectAll();
  SheetRun* run = RunOf(records);
  if (run) {
    // After a switch the sheet no longer stands on the object it was opened for, even if it is
    // cancelled later.
    run->stillOpen = 0;
    // Taken before the old object's pages are stored, so whatever that store alters on the next
    // object still counts as a change of this run.
    NoteBefore(run, next);
  }
  // Stored as if with OK, so a later Cancel releases only the pages of the object shown then.
  ApplyPropertyPages(records, true);
  // Shift held at the click (as the click itself says, or the keyboard now) keeps the page.
  const bool shift = IsShiftDown() || QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
  // Example: with Shift held on the Label page, going from a point to a circle stays on Label, but
  // going to a picture opens page 0, as pictures have no Label page.
  const int32_t start = shift && PropertyPageApplies(records->startKind, next) ? records->startKind : 0;
  BuildPropertyPages(records, next, start);
  return 1;
}

int PropertiesLiveApply(void* data) {
  auto* records = static_cast<PropertyPageRecords*>(data);
  GObj* object = PropertyPageObject(records);
  if (!object) return 0;
  const SheetRun* run = RunOf(records);
  // Edits must land in the sketch the sheet was opened for, which need not be the current one when
  // a page is saved. Without a run the current sketch is kept.
  CurrentSketchScope scope(run && run->sketch ? run->sketch : CurrentSketch());
  int reload = 0;
  FieldDescriptor* label = records->pages[PropertyPage::kLabel];
  FieldDescriptor* value = records->pages[PropertyPage::kValue];
  // Only objects with both pages need this: typing or clearing a label also moves the display form
  // chosen on the Value page.
  if (label && value && label[LabelPageField::kText].value.text) {
    const char16_t* typed = label[LabelPageField::kText].value.text;
    const std::u16string_view text = BlankText(typed) ? std::u16string_view() : std::u16string_view(typed);
    const std::u16string_view applied =
        BlankText(records->appliedLabel) ? std::u16string_view() : std::u16string_view(records->appliedLabel);
    // Acts only when the label differs from the one handled last, so saving another page doesn't
    // override a form the user picked. Example: from a blank label showing the value only, typing
    // AB selects kDisplayLabel and asks for a reload; saving again does nothing; clearing the text
    // goes back to kDisplayValueOnly.
    if (text != applied) {
      int32_t& choice = value[ValuePageField::kDisplayForm].value.integer;
      const int32_t before = choice;
      if (!text.empty()) {
        // The form follows the label only if the choice still equals the object's own form, or if
        // a first label is typed while the value alone is shown. Another pending choice is left
        // alone.
        if (choice == MeasurementPartOf(object)->displayForm || (applied.empty() && choice == kDisplayValueOnly))
          choice = kDisplayLabel;
      } else if (choice == kDisplayLabel) {
        choice = kDisplayValueOnly;
      }
      if (choice != before) reload = 1;
      // Cut to the room of the buffer less one unit, which the terminator takes.
      const size_t n = std::min(text.size(), size_t(kLabelPageTextRoom - 1));
      std::copy_n(text.data(), n, records->appliedLabel);
      records->appliedLabel[n] = 0;
    }
  }
  if (records->pages[PropertyPage::kIteration] && ApplyIterationPageLive(records, object)) reload = 1;
  if (records->pages[PropertyPage::kMarker] && ApplyMarkerPageLive(records, object)) reload = 1;
  if (records->pages[PropertyPage::kFunction]) ApplyFunctionPageLive(records, object);
  if (FieldDescriptor* opacity = records->pages[PropertyPage::kOpacity]) {
    const uint32_t caps = StyleCapsOf(object);
    if (caps & kStyleFillOpacityRule) {
      if (opacity[OpacityPageField::kFramed].value.integer) {
        object->styleFlags |= kStyleFlagZeroOpacityFloor;
      } else {
        object->styleFlags &= ~kStyleFlagZeroOpacityFloor;
      }
      InvalidateObject(object);
    }
    if (caps & kStyleOpacityFromParent) {
      double& percent = opacity[OpacityPageField::kPercent].value.real;
      SetFillOpacity(object, float(percent / 100.0));
      // Reads the opacity back because the object may hold a different one than was asked for.
      // Example: 30 percent is set as 0.3; if 0.5 is stored, the gap of 20 asks for a reload and
      // the field becomes 50. The 0.05 tolerance absorbs float rounding.
      const double effective = double(StoredFillOpacity(object)) * 100.0;
      if (std::abs(effective - percent) > 0.05) reload = 1;
      percent = effective;
    }
    RenderServices().FlushSketchViews(1);
  }
  return reload;
}

Sketch* PropertySheetSketch(PropertyPageRecords* records) {
  const SheetRun* run = records ? RunOf(records) : nullptr;
  return run ? run->sketch : nullptr;
}

int RunPropertiesDialog(GObj* object, int32_t startKind, int32_t pinned, int32_t* stillOpen) {
  if (!object) return 0;
  if (!PropertyPageApplies(startKind, object)) startKind = PropertyPage::kObject;
  // The sheet names the objects it shows (in its caption and pages), which may hand out labels: they go with
  // the step the sheet records, and back when it records none.
  LabelChangeRecorder labels;
  SheetRun run;
  // Leaves all page pointers null, which BuildPropertyPages takes as not yet allocated.
  std::memset(&run.records, 0, sizeof run.records);
  run.records.pinned = pinned;
  // Points into this stack frame, so the records must not be used once this function returns.
  run.records.run = &run;
  NoteBefore(&run, object);
  Sketch* sketch = CurrentSketch();
  run.sketch = sketch;
  // Taken before the pages are built, so entries recorded from here on can be gathered into the
  // sheet's step.
  const uint32_t depth = UndoDepth();
  bool ok = false;
  if (BuildPropertyPages(&run.records, object, startKind)) {
    // Inside a tool definition no drop session is started, so clicks on sketch objects don't
    // switch the sheet there.
    const bool session = !InToolDefinition();
    if (session) BeginDropTargetSession(AcceptEveryObject, DropOnSheet, SheetTargetChanged, nullptr, &run.records);
    run.stillOpen = 1;
    // Returns when the sheet closes; until then the sheet calls PropertiesLiveApply with these
    // records.
    ok = Host().RunDialogByKind(nullptr, reinterpret_cast<void*>(&PropertiesLiveApply), kPropertiesDialogKind,
                                &run.records, 0);
    // The sheet's loop ran the other sketches' idle steps meanwhile.
    SetCurrentSketch(sketch, nullptr);
    if (ok) run.stillOpen = 0;
    if (session) CancelDropTargetSession();
    MarkCommandMaskDirty(kRefreshSelection);
    // Remembered after Cancel as well as after OK.
    gSheet.rememberedPage = run.records.startKind;
  }
  // Fetched while the pages still exist, as it is needed after they are freed.
  GObj* shown = PropertyPageObject(&run.records);
  ApplyPropertyPages(&run.records, ok);
  FreePropertyPages(&run.records);
  // Has to follow the store, because the later snapshots are read from the objects themselves.
  RecordSheetUndo(run, depth, shown);
  // A step records the edits kept (on OK, or for an object the sheet switched away from before Cancel).
  if (labels.MadeStep()) {
    labels.AddToLastUndoEntry();
  } else {
    labels.GiveBack();
  }
  if (ok) MarkCommandsDirty(kDocumentCommandCategory);
  if (shown && InToolDefinition()) RefreshScriptViewForObject(shown, ok ? 1 : 0);
  RenderServices().FlushSketchViews(0);
  if (stillOpen) *stillOpen = run.stillOpen;
  return ok ? 1 : 0;
}

ResultCode PropertiesCommand(uint32_t) {
  GObj* first = FirstSelected(CurrentSketch());
  if (!first) return kResultOk;
  RunPropertiesDialog(first, gSheet.rememberedPage, 0, nullptr);
  return kResultOk;
}

// The members register on construction and are destroyed in reverse order, so the host operations
// go first and the Object page last.
struct PropertiesSheetScope::Saved {
  PropertyPageRegistrar objectPage{PropertyPage::kObject, ObjectPageRow()};
  PropertyPageRegistrar labelPage{PropertyPage::kLabel, LabelPageRow()};
  PropertyPageRegistrar opacityPage{PropertyPage::kOpacity, OpacityPageRow()};
  PropertyPageRegistrar valuePage{PropertyPage::kValue, ValuePageRow()};
  PropertyPageRegistrar markerPage{PropertyPage::kMarker, MarkerPageRow()};
  PropertyPageRegistrar plotPage{PropertyPage::kPlot, PlotPageRow()};
  PropertyPageRegistrar iterationPage{PropertyPage::kIteration, IterationPageRow()};
  PropertyPageRegistrar tablePage{PropertyPage::kTable, TablePageRow()};
  PropertyPageRegistrar axisPage{PropertyPage::kAxis, AxisPageRow()};
  PropertyPageRegistrar functionPage{PropertyPage::kFunction, FunctionPageRow()};
  CommandActionRegistrar command{CommandActionIndex::kProperties, PropertiesCommand};
  PropertiesSheetOpsInstaller sheet{PropertiesSheetOps{RunPropertiesDialog}};
  CommandLinkOpsInstaller links{Links()};
  CommandHostServiceOpsInstaller host{HostOps()};

  static CommandLinkOps Links() {
    // Starts from the operations already installed and replaces one entry, so the others keep
    // working.
    CommandLinkOps ops = InstalledCommandLinkOps();
    ops.RunLabelProperties = [](void* object) {
      return RunPropertiesDialog(static_cast<GObj*>(object), PropertyPage::kLabel, 0, nullptr);
    };
    return ops;
  }
  static CommandHostServiceOps HostOps() {
    CommandHostServiceOps ops = InstalledCommandHostServiceOps();
    ops.HasLabelPage = [](uint32_t classIndex) {
      // Only a class index is given, so the answer comes from the class table alone, with 0 for
      // classes beyond its 20 rows.
      return classIndex < 20 ? int(PropertyPageApplicability[classIndex][PropertyPage::kLabel]) : 0;
    };
    return ops;
  }
};

PropertiesSheetScope::PropertiesSheetScope() : saved_(std::make_unique<Saved>()) { gSheet = SheetState{}; }

PropertiesSheetScope::~PropertiesSheetScope() {
  saved_.reset();
  gSheet = SheetState{};
}
