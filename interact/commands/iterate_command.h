#pragma once
// The Iterate command: Transform > Iterate… (and Iterate to Depth…, with a value giving the depth) builds an
// iteration rule from the selected pre-images. The command prepares the mapping from the selection, marks the
// objects that may serve as images, runs the Iterate dialog over the mapping record (kind 15 of the host's
// dialogs) with a drop-target session through which objects clicked in the sketch become images, keeps a
// live preview rule while the dialog is open, and finally makes the rule or discards the preview.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/gobj_handle.h"
#include "platform/result_codes.h"

struct DrawPort;
struct GObj;
struct MfsNode;
struct Rect16;

// The host dialog kind of the Iterate dialog.
constexpr int kIterateDialogKind = 15;

// What the selection holds.
namespace IterationSelectionKind {
enum : int { kNone = 0, kPointsOnly = 1, kValuesOnly = 2, kBoth = 3 };
}  // namespace IterationSelectionKind

// The options of the dialog, as bits of IterationMapping::enabled.
namespace IterationDialogOption {
enum : uint32_t {
  kAddMap = 0x1,
  kRemoveMap = 0x2,
  kNonPointOnly = 0x4,
  kTabulate = 0x8,
  kRandomRelocation = 0x10,
};
}  // namespace IterationDialogOption

// The items of string group 17 the dialog shows.
namespace IterationText {
enum : int {
  kPreImageHeader = 53,
  kToHeader = 54,
  kFirstMapHeader = 55,
  kMapsHeader = 56,
  kFirstImageHeader = 57,
  kMapHeader = 58,
  kToCell = 59,
  kScrolledCell = 60,
  kEmptyCell = 61,
  kNumberOfIterations = 65,
  kImagePointsDepend = 66,
  kImageValuesDepend = 67,
  kNotEnoughMemory = 68,
  kNoNewImages = 69,
  kDepthFixed = 70,
};
}  // namespace IterationText

// A cell of the mapping table: measured (valid), its box, and whether it fits in the normal size, needs the
// small size or is clipped.
struct IterationCell {
  uint8_t valid;
  uint8_t fit;  // IterationCellFit
  int16_t ascent, descent, width;
};
namespace IterationCellFit {
enum : uint8_t { kNormal = 0, kSmall = 1, kClipped = 2 };
}  // namespace IterationCellFit
// The columns of a row: the pre-image, "to", the "..." of maps scrolled off to the left, four map columns,
// the "..." of maps beyond them.
constexpr int kIterationCellsPerRow = 8;
constexpr int kIterationMapColumn = 3;
constexpr int kIterationVisibleMaps = 4;
using IterationCellRow = std::array<IterationCell, kIterationCellsPerRow>;
// The text style of the cells: face, normal size, small size.
struct IterationCellStyle {
  int16_t face = 1, size = 13, smallSize = 10;
  bool operator==(const IterationCellStyle&) const = default;
};

// The dialog's working record, owned by the command for the time of the dialog. While the dialog is open
// the program runs on, so the objects it names are held by handle: an object gone meanwhile reads as none.
struct IterationMapping {
  std::vector<GObjHandle> preimages;          // d pre-images, in selection order
  std::vector<std::vector<GObjHandle>> maps;  // b lists of d image slots; 0: not assigned yet
  uint16_t preimageCount = 0;                 // d
  uint16_t mapCount = 0;                      // b
  int selectionKind = IterationSelectionKind::kNone;
  GObjHandle depthValue = 0;  // the value that gives the depth (Iterate to Depth), or 0
  uint16_t currentPreimage = 0;
  uint16_t currentMap = 0;
  std::u16string status;  // the status line under the table
  bool statusChanged = false;
  GObjHandle previewRule = 0;
  std::vector<GObjHandle> previewObjects;  // the rule and what it made, in object-list order
  uint32_t previewOutputs = 0;             // IterationOutcome bits of the preview
  uint32_t seed = 0;
  bool depthLowered = false;  // the last build lowered the depth to what storage allows
  uint32_t options = 0;       // IterationOption bits chosen
  uint32_t enabled = 0;       // IterationDialogOption bits enabled
  uint32_t depth = 3;
  uint32_t minimumDepth = 1;
  uint32_t maximumDepth = 0;
  uint16_t firstVisibleMap = 0;  // the first map column shown when there are more than four maps
  bool addMapRequested = false;
  bool removeMapRequested = false;
  std::vector<IterationCellRow> cells;  // the header row, then one row per pre-image
  IterationCellStyle cellStyle;
  std::vector<int16_t> columnWidths;
  std::vector<int16_t> rowHeights;
  int32_t tableWidth = 0, tableHeight = 0;
};

// What the selection holds: points only, values only, or both (kNone for neither).
int SelectionKind();
// The objects a mapping names by handle (null for one gone or none).
GObj* PreimageOf(const IterationMapping& mapping, size_t index);
GObj* ImageOf(const IterationMapping& mapping, size_t map, size_t index);
GObj* PreviewRuleOf(const IterationMapping& mapping);
// Deselects everything that is not a free point, a point on an object or a parameter; when that removed
// anything, also every remaining object that is not free.
void FilterIterationSelection();
// Fills the mapping from the selection (with toDepth, the newest selected object is the depth value and is
// deselected); 1 when the mapping is ready. Pre-images that depend on others are deselected (alert 148);
// when nothing remains, the alert of the selection kind and 0.
int PrepareIteration(IterationMapping* mapping, int toDepth);
// Gives the pre-images and every object that follows them by movement the iteration flag mark and counts
// the shown defined points and the values among the marked followers.
void MarkIterationCandidates(IterationMapping* mapping, uint32_t* points, uint32_t* values);
// Discards the previous preview and builds the rule of the mapping: a preview (final 0) or the rule itself,
// recorded in one undo entry (final 1). The rule, or null when the mapping has no new images.
GObj* BuildIterationPreview(IterationMapping* mapping, int final);
// Recomputes which options are enabled.
void RefreshIterationOptions(IterationMapping* mapping);
// The status line: an item of string group 17 ("Number of iterations" is expanded with the depth).
void SetIterationStatus(IterationMapping* mapping, int item);
// A menu choice of the dialog (0 to 17).
void ApplyIterationMenuChoice(IterationMapping* mapping, int choice);
// Carries out a requested new or removed map and rebuilds the preview and the option states.
void IterationDialogChanged(IterationMapping* mapping);

// The mapping table. A cell's text as a new free tree (null for a column not shown); measures the cells not
// yet valid at the style (all of them when the style changed) and sums the columns (6 apart) and rows; draws
// a row at a port's point, each cell centred in the row; finds the cell under a point of the table (the
// table's left and top given) and answers 1 for an image slot, which becomes the cursor when select is set.
// A row's cells are drawn on the ground the painter gives each one (an image slot's cell raised, the cursor's
// also highlighted), the text clipped to the inner rectangle it answers; without a painter image cells get a
// plain frame, the cursor's black.
using IterationCellPainter = void (*)(DrawPort* port, const Rect16& cell, bool raised, bool highlighted, Rect16* inner);
MfsNode* IterationCellTree(const IterationMapping& mapping, int row, int column);
void InvalidateIterationCells(IterationMapping* mapping);
void LayoutIterationMapRows(IterationMapping* mapping, DrawPort* port, const IterationCellStyle& style);
void DrawIterationMapRow(IterationMapping* mapping, DrawPort* port, int row, int left, int top,
                         IterationCellPainter painter = nullptr);
int HitIterationMapRow(IterationMapping* mapping, int x, int y, int select, int left, int top);

// The callbacks of the dialog's drop-target session (context: the mapping).
int AcceptIterationImage(GObj* object, int32_t mode, void* context);
int DropIterationImage(GObj* target, GObj* caption, int32_t mode, void* context, void* out);
int IterationTargetChanged(GObj* previous, GObj* target, int32_t mode, void* context);
int RefusedIterationImage(GObj* target, GObj* caption, int32_t mode, void* context, void* out);

// What the Iterate dialog calls: handed to the dialog maker as its callback, the mapping as its data.
struct IterateDialogOps {
  void (*ApplyMenuChoice)(IterationMapping* mapping, int choice);
  void (*DialogChanged)(IterationMapping* mapping);
  // Drops an object on the current image slot as a click in the sketch does; 1 when it was taken.
  int (*DropImage)(IterationMapping* mapping, GObj* object);
  void (*LayoutMapRows)(IterationMapping* mapping, DrawPort* port, const IterationCellStyle& style);
  void (*DrawMapRow)(IterationMapping* mapping, DrawPort* port, int row, int left, int top,
                     IterationCellPainter painter);
  int (*HitMapRow)(IterationMapping* mapping, int x, int y, int select, int left, int top);
};
const IterateDialogOps& IterateDialogOperations();

// The command action of Iterate (parameter 0) and Iterate to Depth.
ResultCode IterateCommand(uint32_t parameter);
// Forgets the tabulate choice remembered between uses of the command.
void ResetIterateCommandChoices();
