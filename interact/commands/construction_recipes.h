#pragma once
// Construction recipes: the Construct and Measure menus and several Graph commands build their objects from
// the selection through a short byte program chosen by the command's rule program. A recipe reorders,
// filters or extends the list of selected objects (in the order they were selected) and then makes one
// object, or one per matching object, with a construction method; every object of a run is made in one
// creation step that ends with the new objects selected. Recipes are named by their offset in one 192-byte area.
#include <cstdint>

#include "platform/result_codes.h"

constexpr uint32_t kRecipeAreaSize = 192;
// The recipe offset in a command's parameter; the bits above it mark context-menu commands.
constexpr uint32_t kRecipeOffsetMask = 0x3fffffff;

// The steps; operand bytes follow the step byte. Bytes above kEachGenusInDomain are skipped.
namespace RecipeOp {
enum : uint8_t {
  kMake = 0,                // [method]: one object with the whole list as its parents; the recipe ends
  kClassToFront = 1,        // [class]: the first object of the class moves to the front
  kEachClass = 2,           // [class][method]: one object per object of the class (see below); ends
  kEachGenus = 3,           // [genus][method]: the same per object of the genus or below it; ends
  kAddSystem = 4,           // the marked coordinate system (made when there is none) joins the list
  kAddSystemWithUnits = 5,  // the same; a new system takes the first two values as its extents
  kGenusToFront = 6,        // [genus]: the first object of the genus or below it moves to the front
  kDrop = 7,                // [genus]: objects of the genus or below leave the list and the selection
  kArrangeAngle = 8,        // [offset]: two rays or segments become three points; continue at the offset
  kEachGenusInDomain = 9,   // [genus][method]: as kEachGenus, asking first when values lie off the path
};
}  // namespace RecipeOp

// Recipes the program names: the sectors and the arc segments of the selected arcs.
namespace RecipeOffset {
enum : uint32_t { kArcSectors = 130, kArcSegments = 133 };
}  // namespace RecipeOffset

// The recipe area.
const uint8_t* RecipeArea();
// The number of bytes from the offset through the step that ends the recipe (the arrangement step ends the
// bytes of its recipe); 0 when the recipe would read past the area.
uint32_t RecipeLength(uint32_t offset);

// The coordinate system the steps that add one look for (and make when there is none): its grid form and
// whether its axes measure angles.
struct RecipeSystem {
  int gridForm;
  int firstTrigonometric;
  int secondTrigonometric;
};

// Runs the recipe at (parameter & kRecipeOffsetMask) over the current sketch's selection (command action
// kRecipe). kResultOk when objects were made (or found); otherwise nothing changed.
ResultCode ConstructFromRecipe(uint32_t parameter);
// The same with the coordinate system of the given kind (ConstructFromRecipe: square grid, no angle axes).
ResultCode ConstructFromRecipeIn(uint32_t parameter, RecipeSystem system);

// The Equations command (action kEquations): the equation of each selected line or circle on the
// marked coordinate system (made first when none is marked), in one creation step.
ResultCode EquationsCommand(uint32_t parameter);

// The Arc Interior command's variant: set, it makes sectors; clear, arc segments. The Arc Sector and Arc
// Segment menu items set or clear it before running the command's slot.
void SetArcInteriorVariant(int sectors);
// The Arc Interior command (action kArcInterior): the sectors or the arc segments of the selected arcs.
ResultCode ArcInteriorCommand(uint32_t parameter);
