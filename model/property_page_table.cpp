/*
 * Keeps one row per page kind of the Properties sheet and supplies the Opacity page's own row. A
 * row is put in place by registration, which hands back the row it displaced so that the caller
 * can restore it later. The Opacity exchange works on the field array and on the values saved in
 * the same records: a load fills both, a store writes the fields to the object, and a release puts
 * the saved values back, so a release needs an earlier load.
 */
#include "model/property_page_table.h"

#include <array>
#include <cmath>

#include "model/class_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/selection.h"
#include "model/sketch.h"

namespace {

// Constant-initialized to zero, so a registrar running during another unit's static initialization
// finds the table ready.
std::array<PropertyPageRow, PropertyPage::kCount> gRows{};

uint32_t StyleCapsOf(const GObj* object) {
  const GObjClass& row = GObjClassOf(object->classIndex);
  return row.StyleCaps ? row.StyleCaps(object) : 0;
}

void OpacityTemplate(FieldDescriptor* fields) {
  fields[OpacityPageField::kPercent] = {kFieldReal, kFieldVisible, {}, 100, 0};
  fields[OpacityPageField::kFramed] = {kFieldCheckBox, 0, {}, 1, 0};
}

void SetFramed(GObj* object, int32_t framed) {
  if (framed) {
    object->styleFlags |= kStyleFlagZeroOpacityFloor;
  } else {
    object->styleFlags &= ~kStyleFlagZeroOpacityFloor;
  }
}

// The class's style caps decide which of the two settings a store may write; a class without
// StyleCaps gets neither.
void OpacityExchange(PropertyPageRecords* records, GObj* object, int32_t direction) {
  FieldDescriptor* fields = records->pages[PropertyPage::kOpacity];
  const uint32_t caps = StyleCapsOf(object);
  const bool framedRule = caps & kStyleFillOpacityRule;
  const bool opacity = caps & kStyleOpacityFromParent;
  switch (direction) {
    case PageExchange::kLoad:
      records->loadedOpacity = StoredFillOpacity(object);
      records->loadedFramed = (object->styleFlags & kStyleFlagZeroOpacityFloor) ? 1 : 0;
      // Rounds to a tenth of a percent: 0.3333 becomes 333 thousandths, shown as 33.3.
      fields[OpacityPageField::kPercent].value.real = opacity ? std::round(object->fillOpacity * 1000.0) / 10.0 : 0.0;
      fields[OpacityPageField::kPercent].flags = opacity ? 0xF : kFieldVisible;
      fields[OpacityPageField::kFramed].value.integer = records->loadedFramed;
      fields[OpacityPageField::kFramed].flags = framedRule ? 7 : 0;
      break;
    case PageExchange::kStore:
      if (framedRule) SetFramed(object, fields[OpacityPageField::kFramed].value.integer);
      if (opacity) SetFillOpacity(object, float(fields[OpacityPageField::kPercent].value.real / 100.0));
      InvalidateObject(object);
      break;
    default:
      // Needs no caps check, since load saved both values whatever the caps.
      SetFramed(object, records->loadedFramed);
      SetFillOpacity(object, records->loadedOpacity);
      InvalidateObject(object);
      break;
  }
}

}  // namespace

GObj* PropertyPageObject(const PropertyPageRecords* records) {
  const FieldDescriptor* page = records ? records->pages[PropertyPage::kObject] : nullptr;
  return page ? static_cast<GObj*>(page[ObjectPageField::kObject].value.data) : nullptr;
}

int InToolDefinition() {
  const Sketch* sketch = CurrentSketch();
  return sketch && sketch->toolObjects ? 1 : 0;
}

int IsToolDefinitionGiven(const GObj* object) {
  const Sketch* sketch = CurrentSketch();
  // With givenCount 3, tool indexes 0 to 2 are givens; 3 and -1 are not.
  return sketch && sketch->toolObjects && object->toolIndex >= 0 && object->toolIndex < sketch->givenCount ? 1 : 0;
}

// The reference points into the table, so a later registration of the kind changes what it reads.
const PropertyPageRow& PropertyPageRowOf(int32_t kind) {
  static const PropertyPageRow kNone{};
  return kind >= 0 && kind < PropertyPage::kCount ? gRows[size_t(kind)] : kNone;
}

PropertyPageRow RegisterPropertyPageRow(int32_t kind, const PropertyPageRow& row) {
  if (kind < 0 || kind >= PropertyPage::kCount) return {};
  // Copied before the overwrite; nested registrations of one kind must therefore be undone in
  // reverse order.
  const PropertyPageRow previous = gRows[size_t(kind)];
  gRows[size_t(kind)] = row;
  return previous;
}

PropertyPageRow OpacityPageRow() { return {OpacityPageField::kCount, OpacityExchange, OpacityTemplate, 6}; }

double OpacityPageMinimum(const GObj* object, int32_t framed) {
  // Goes by the framed value passed in, not by the object's own style flag.
  if ((StyleCapsOf(object) & kStyleFillOpacityRule) && framed) return 0.0;
  // The class test must come first, as the class part is read as an angle marker's.
  if (object->classIndex == ObjClass::kAngleMarker && *static_cast<const int32_t*>(ClassPartOf(object)) > 0) return 0.0;
  return 10.0;
}
