#pragma once
// The Preferences command. The engine describes each page of the sheet as an array of field records built
// from a working copy of the preferences, runs the sheet through the host (dialog kind 5, or 22 for the
// advanced sheet), and on OK writes the working copy back to the front sketch, to the defaults of new
// sketches, or to both, and brings the sketches up to date.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/field_descriptor.h"
#include "foundation/text_encodings.h"
#include "interact/commands/command_actions.h"
#include "model/engine_defaults.h"
#include "platform/result_codes.h"

struct Sketch;

// The pages, in the sheet's order: the basic sheet shows the first four, the advanced one the last three.
enum class PreferencePageKind : int32_t {
  kUnits = 0,
  kColor = 1,
  kText = 2,
  kTools = 3,
  kExport = 4,
  kSampling = 5,
  kSystem = 6,
};
constexpr int kPreferencePageKindCount = 7;
// The first page of the advanced sheet.
constexpr int kFirstAdvancedPreferencePage = 4;

// The dialog kinds of the sheets, the help topic of the sheet as a whole and the first of the pages' topics
// (string group 21, one per page kind in order).
constexpr int kPreferencesDialogKind = 5;
constexpr int kAdvancedPreferencesDialogKind = 22;
constexpr uint32_t kPreferencesHelpTopic = 24;
constexpr uint32_t kFirstPreferencePageHelpTopic = 25;

// Who the sheet's changes go to: the front sketch, the defaults of new sketches, or both.
enum PreferenceScope : int32_t {
  kScopeThisSketch = 0,
  kScopeNewSketches = 1,
  kScopeBoth = 2,
};

// How an exchange routine moves the values between the working copy and a page's records.
enum PreferenceExchange : int32_t {
  kExchangeLoad = 0,
  kExchangeStore = 1,
  kExchangeRelease = 2,  // frees what the load allocated, storing nothing
};

// What the sheet edits while it runs. The records of a page exist from the building of the pages to the
// end of the command; kinds without a record are not shown.
struct PreferencesDialogState {
  PreferencesRecord working;
  FieldDescriptor* records[kPreferencePageKindCount];
  int32_t startPage;
  int32_t scope;       // a PreferenceScope
  int32_t sketchOpen;  // 1 when a sketch was current as the command began
  Sketch* sketch;      // that sketch, which the changes of This Sketch go to
  int32_t advanced;
  int32_t systemUnit;  // the distance unit the System page's speed and resolution are shown in
};

// The field of the Text page that holds a copy of the six default text styles (a block of 6 styles of 11
// words, in the order of the text kinds).
constexpr int kTextPageStylesField = 7;

// The fields of the Export page.
enum ExportPageField : int {
  kExportArrowheadsField = 0,
  kExportBitmapScaleField = 1,  // combo item k: scale 2^k
  kExportBitmapOnlyField = 2,
};
// The fields of the Sampling page: the sample counts of new loci and plots may not exceed the value of the
// maximum's field.
enum SamplingPageField : int {
  kSamplingLocusField = 0,
  kSamplingPlotField = 1,
  kSamplingMaximumField = 2,
  kSamplingIterationField = 3,
};
constexpr int32_t kFewestPageSamples = 20;
constexpr int32_t kFewestIterationSamples = 5;
// The fields of the System page.
enum SystemPageField : int {
  kSystemSpeedField = 0,  // a real, in distance units per second
  kSystemSpeedUnitField = 1,
  kSystemResolutionField = 2,  // a real, pixels per inch (per cm while the unit is cm)
  kSystemResolutionUnitField = 3,
  kSystemColourListField = 4,  // an engine block: a count, then the colour menu's colours
  kSystemCodePageField = 5,    // an index into OfferedCodePages(), -1 for none
  kSystemOverrideField = 6,
  kSystemBackEndField = 7,  // 0 none, 1 the software rasteriser, 2 OpenGL
};
// The ranges the System page's speed and resolution are typed in.
constexpr int32_t kSlowestShownSpeed = 1;
constexpr int32_t kFastestShownSpeed = 500;
constexpr int32_t kLowestShownResolution = 5;
constexpr int32_t kHighestShownResolution = 500;
// The System page's field flags: the code page list is enabled only while the override is on.
constexpr uint32_t kCodePageListOn = 0x3;
constexpr uint32_t kCodePageListOff = 0x2;

// "Restart Needed" for a changed screen resolution, and "Accelerated Graphics Problem" when OpenGL cannot draw.
constexpr ResultCode kResultRestartNeeded = 139;
constexpr ResultCode kResultOpenGLUnsupported = 439;

// An encoding the System page offers for older documents, with the name it shows.
struct OfferedCodePage {
  EncodingIndex encoding;
  std::u16string name;
};
// The listed encodings whose code page is installed, by name in natural order (numbers by their value).
const std::vector<OfferedCodePage>& OfferedCodePages();

struct PreferencePanelRow {
  int32_t fieldCount;
  // Moves the values of the kind's page (direction: a PreferenceExchange).
  void (*exchange)(PreferencesDialogState* state, FieldDescriptor* fields, int32_t direction);
  // Fills a new record array with the kind's descriptors.
  void (*makeTemplate)(FieldDescriptor* fields);
};
// The row of a page kind; a row without routines has no page in this program.
const PreferencePanelRow& PreferencePanelTable(int32_t kind);

// The control of a field of a preference page; 0 when the field is data only.
uint32_t PreferenceControlId(int32_t pageKind, int32_t fieldIndex);

// The kind of the page shown last (kept while the program runs); the sheet records it as it closes.
int32_t LastPreferencePage();
void SetLastPreferencePage(int32_t kind);

// The command: copies the live preferences (the front sketch's document part in place of theirs), builds
// the pages, runs the sheet and, on OK, applies the result; the pages' records are freed in every case.
// Out of memory for the records: 100.
ResultCode RunPreferencesDialog(int advanced);
// Builds the records (mode 0 basic, 1 advanced, 2 rebuilt after a reset) and loads them; sets the start page.
// False when a record could not be allocated.
bool BuildPreferencePanels(PreferencesDialogState* state, int mode);
// Stores (ok) or releases every record's values, from the last kind to the first.
void ApplyPreferencePanels(PreferencesDialogState* state, bool ok);
void FreePreferencePanels(PreferencesDialogState* state);
// The sheet's apply callback after every save of a page (data: the dialog state). 0: the page needs no
// reload.
int PreferencesLiveApply(void* data);
// Writes the stored working copy where the scope says and brings every affected sketch up to date.
void CommitPreferences(PreferencesDialogState* state);
// The System page's button: every record released and loaded again from the defaults, the scope both
// when a sketch is open, and the colour menu's list copy made afresh.
void ResetAllPreferences(PreferencesDialogState* state);

// Registers the Preferences command while the engine runs.
class PreferencesCommandScope {
 public:
  PreferencesCommandScope();

 private:
  CommandActionRegistrar action_;
};
