#pragma once
// The object Properties sheet, engine side: which pages an object has, their field arrays filled from the
// object and stored back, the sheet run through the dialog of kind 4 (the sheet lets a click on another
// sketch object, or a choice from its Parents or Children menu, switch it to that object), the live
// apply after each save of a page, and the Properties command. The whole run is one undo step.
#include <cstdint>
#include <memory>

#include "model/property_page_table.h"
#include "platform/result_codes.h"

struct GObj;
struct Sketch;

// The dialog kind of the sheet.
constexpr int kPropertiesDialogKind = 4;

// 1 where a page kind applies to every object of a class (classes 0..19 by kinds 0..16).
extern const uint8_t PropertyPageApplicability[20][PropertyPage::kCount];
// The page kind of an action button's own page (1, the Label page, for kinds without one).
int32_t PropertyPageKindOfButton(const GObj* object);
// 1 when the page kind applies to the object.
int PropertyPageApplies(int32_t kind, const GObj* object);

// Fills the records for the object: the array of each kind that applies (made when missing, laid out by
// the kind's template and loaded), the others freed; then the object alone is selected. False when memory
// is short.
bool BuildPropertyPages(PropertyPageRecords* records, GObj* object, int32_t startKind);
// Stores every page into the object (ok) or releases them.
void ApplyPropertyPages(PropertyPageRecords* records, bool ok);
void FreePropertyPages(PropertyPageRecords* records);

// The value a click on a sketch object (or a choice from the Parents or Children menu) hands the sheet:
// the object in the Object page's switch field takes the old one's place, whose edits are kept. Shift
// keeps the page the sheet shows when it applies. 1: the pages are built again.
int SwitchPropertiesObject(void* records);
// The sheet's apply callback after each save of a page; 1 when the pages must be loaded again.
int PropertiesLiveApply(void* records);

// The sketch of the objects the sheet of these records shows (a custom tool's own sketch when the sheet shows
// one of its objects); null outside a run.
Sketch* PropertySheetSketch(PropertyPageRecords* records);
// Runs the sheet over the object, opening on the start kind when it applies; 1 with OK.
int RunPropertiesDialog(GObj* object, int32_t startKind, int32_t pinned, int32_t* stillOpen);
// Edit > Properties: the sheet over the object selected first, on the page used last.
ResultCode PropertiesCommand(uint32_t parameter);

// Registers the pages, the command and the sheet's record fields while the engine runs.
class PropertiesSheetScope {
 public:
  PropertiesSheetScope();
  ~PropertiesSheetScope();
  PropertiesSheetScope(const PropertiesSheetScope&) = delete;
  PropertiesSheetScope& operator=(const PropertiesSheetScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
