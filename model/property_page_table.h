#pragma once
// The pages of the object Properties sheet, by kind: each row says how many field records the page has,
// fills a zeroed array with the page's template, moves the object's settings into the fields and back
// (load, store, release), and names the step of the sheet's live apply that follows the page's edits. The
// folder whose data a page edits registers the page's row for as long as it runs.
#include <cstdint>

#include "foundation/field_descriptor.h"

struct GObj;

// Page kinds, in the sheet's order of kinds.
namespace PropertyPage {
enum : int32_t {
  kObject = 0,
  kLabel = 1,
  kMarker = 2,
  kOpacity = 3,
  kPlot = 4,
  kValue = 5,
  kAnimate = 6,
  kHideShow = 7,
  kMove = 8,
  kScroll = 9,
  kLink = 10,
  kPresentation = 11,
  kIteration = 12,
  kParameter = 13,
  kTable = 14,
  kAxis = 15,
  kFunction = 16,
  kCount = 17,
};
}  // namespace PropertyPage

// Directions of an exchange.
namespace PageExchange {
enum : int32_t {
  kLoad = 0,     // from the object into the fields
  kStore = 1,    // from the fields into the object (OK)
  kRelease = 2,  // the sheet was cancelled: free what load made and undo the live changes
};
}  // namespace PageExchange

// Object page fields.
namespace ObjectPageField {
enum : int32_t {
  kObject = 0,
  kSwitchTo = 1,
  kHidden = 2,
  kHiddenAtLoad = 3,
  kParents = 4,
  kChildren = 5,
  kArrowSelectable = 6,
  kDescription = 7,
  kCount = 8,
};
}  // namespace ObjectPageField

namespace LabelPageField {
enum : int32_t { kText = 0, kShowLabel = 1, kStyle = 2, kUseLabel = 3, kUseLabelText = 4, kCount = 5 };
}  // namespace LabelPageField

namespace OpacityPageField {
enum : int32_t { kPercent = 0, kFramed = 1, kCount = 2 };
}  // namespace OpacityPageField

namespace ValuePageField {
enum : int32_t { kPrecision = 0, kDisplayForm = 1, kParameterValue = 2, kUnitKind = 3, kEditBox = 4, kCount = 5 };
}  // namespace ValuePageField

// The label text room of the Label page, terminator included.
constexpr int32_t kLabelPageTextRoom = 256;

// The engine's data of one run of the sheet: one field array per page kind (null when the kind does not
// apply to the object), the kind the sheet starts on, then what the pages keep of the object as it was
// loaded.
struct PropertyPageRecords {
  FieldDescriptor* pages[PropertyPage::kCount];
  int32_t startKind;
  // The object the sheet shows is pinned: its Hidden box is disabled.
  int32_t pinned;
  // The label text as loaded, then as last applied live.
  char16_t appliedLabel[kLabelPageTextRoom];
  // The opacity and the framed bit as loaded, which Cancel puts back.
  float loadedOpacity;
  int32_t loadedFramed;
  // The run of the sheet these records belong to (the sheet's driver keeps its own state there).
  void* run;
};

// The object a sheet's records describe: descriptor 0 of the Object page, or null.
GObj* PropertyPageObject(const PropertyPageRecords* records);
// 1 when the sketch holding the object is a custom tool being defined.
int InToolDefinition();
// 1 when the object is one of the givens of the custom tool being defined.
int IsToolDefinitionGiven(const GObj* object);

using PropertyPageTemplate = void (*)(FieldDescriptor* fields);
using PropertyPageExchange = void (*)(PropertyPageRecords* records, GObj* object, int32_t direction);

struct PropertyPageRow {
  int32_t fieldCount;
  PropertyPageExchange Exchange;
  PropertyPageTemplate Template;
  // The step of the live apply that follows the page's edits (0: none).
  int32_t liveApplyStep;
};

// The row of a kind; a row of field count 0 for a kind no folder registered.
const PropertyPageRow& PropertyPageRowOf(int32_t kind);
// Puts a row at a kind; the row it replaced.
PropertyPageRow RegisterPropertyPageRow(int32_t kind, const PropertyPageRow& row);

class PropertyPageRegistrar {
 public:
  PropertyPageRegistrar(int32_t kind, const PropertyPageRow& row)
      : kind_(kind), previous_(RegisterPropertyPageRow(kind, row)) {}
  ~PropertyPageRegistrar() { RegisterPropertyPageRow(kind_, previous_); }
  PropertyPageRegistrar(const PropertyPageRegistrar&) = delete;
  PropertyPageRegistrar& operator=(const PropertyPageRegistrar&) = delete;

 private:
  int32_t kind_;
  PropertyPageRow previous_;
};

// The Opacity page, which the model registers: the object's fill opacity in percent and its framed bit.
PropertyPageRow OpacityPageRow();
// The least opacity in percent the Opacity page allows the object: 0 when it is framed or is an angle
// marker drawn with strokes, else 10.
double OpacityPageMinimum(const GObj* object, int32_t framed);
