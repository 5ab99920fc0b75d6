#pragma once
// The selection census: before the commands of a dirty category are re-evaluated, one pass over the current
// sketch's selection counts the selected objects of each genus (counted up into every ancestor genus),
// finds their lowest common genus and sets 33 state flags. The selection-rule programs test only these
// numbers, the 24 predicates below and one intersection count. The census also feeds the Color submenu's
// check marks, the status line's selection phrase and the style items' check marks.
#include <cstdint>
#include <string>

#include "model/genera.h"

struct Sketch;

// Genera 0..76 are counted; compound genera never are.
constexpr int kCensusGenusCount = 77;
constexpr int kCensusFlagCount = 33;
constexpr int kCensusPredicateCount = 24;
constexpr int kTextFormatWords = 10;

// The census flags, by the numbers the rule programs test.
namespace CensusFlag {
enum : int {
  kShift = 0,                  // the Shift key is held
  kAllTraced = 1,              // every selected traceable object traces (1 when none is traceable)
  kSomeColour = 2,             // some selected object carries a colour
  kSomeTraced = 3,             // some selected traceable object traces
  kAllLabelsShown = 4,         // every selected object that carries a label shows it
  kSomeLabel = 5,              // some selected object carries a label
  kAllLabellable = 6,          // every selected object can be labelled
  kTwoPointsApart = 7,         // exactly two points are selected and they lie apart
  kMotionsRunning = 8,         // the activity word's running bit
  kMotionsPaused = 9,          // the activity word's paused bit
  kMeasurementsFinite = 10,    // every selected measurement is defined with a finite value
  kSomeParents = 11,           // some selected object has parents
  kSomeChildren = 12,          // some selected object has children
  kOneCalculation = 13,        // exactly one object, a calculation, function or parameter, is selected
  kAllTakeTextFormat = 14,     // every selected object takes a text format
  kTextFormatCaptured = 15,    // at least one text format was captured
  kTransformable = 16,         // points, paths, interiors and pictures, with texts and markers only
  kPointsPathsPictures = 17,   // not empty, and only points, paths and pictures
  kSomeParametricColour = 18,  // some selected object is a parametric colour
  kSomePointOrPath = 19,       // some point-like or geometric path object is selected
  kSomeMoving = 20,            // some selected object has motion state 2 or more
  kAllMoving = 21,             // every selected object has motion state 3 or more
  kSomeAnimatable = 22,        // some selected object can be animated
  kAnyMotionRunning = 23,      // some motion runs in any sketch
  kMotionBarShown = 24,        // the motion controller bar is visible
  kFreePointOrParameter = 25,  // the selection holds a free point or a parameter
  kSomeTraceable = 26,
  kSomeUntraceable = 27,
  kSomePlot = 28,              // some selected object is of class 6
  kNotPolar = 29,              // 0 exactly when the marked coordinate system is defined and polar
  kNoSketch = 30,              // there is no current sketch; the other flags are left as they were
  kSelectedCount = 31,         // the number of selected objects
  kCollinearityComputed = 32,  // predicate 1's cache holds its answer
};
}  // namespace CensusFlag

// What the census knows of the current sketch's selection. Counters are 32-bit, so no selection is ever
// large enough to read as empty.
struct SelectionCensus {
  Sketch* sketch;  // the sketch and its change counter when the census was taken
  uint32_t stamp;
  uint32_t counts[kCensusGenusCount];
  uint32_t flags[kCensusFlagCount];
  GenusIndex commonGenus;  // lowest common genus of the selection (kNone when empty)
  GenusIndex animatableGenus;
  uint32_t animatableCount;
  // Set when some selected object with that property uses the value: dotted, dashed, solid; hairline,
  // thin, medium, thick; dot, small, medium, large.
  uint32_t lineStylePresent[3];
  uint32_t lineWidthPresent[4];
  uint32_t pointStylePresent[4];
  // The label-format block of the first object that takes a text format, zeroed where a later one differs.
  uint16_t textFormat[kTextFormatWords];
  int32_t someColour;    // a selected object carries a colour
  int32_t coloursAgree;  // all coloured objects have colourRgb
  uint32_t colourRgb;
  // Selected tick marks: common end style (4 not computed, 5 mixed) and direction (3 not computed, 4 mixed),
  // filled on demand by the marker-end update.
  int32_t markerEndStyle;
  int32_t markerDirection;
  int32_t intersectionCount;  // of the two selected paths; -2 not computed, -1 failed
  int32_t collinear;          // predicate 1's answer while flag 32 is set
  int32_t straightAngle;      // predicate 3's answer while flag 32 is set
  uint32_t signature;         // common genus (high 16 bits), count (low bits) and sketch
};

// The census record (one for the program).
const SelectionCensus& CurrentSelectionCensus();
// Fills the marker-end cache.
void SetCensusMarkerEnds(int32_t endStyle, int32_t direction);

// Takes the census of the current sketch's selection.
void TakeSelectionCensus();
// Records whether Shift is held (flag 0); the census keeps it.
void SetCensusShiftFlag(int held);

// The lowest common genus and whether more than one object is selected: false unless the census belongs to
// the current sketch, is not older than its last change and counts at least one object.
bool CensusGenus(GenusIndex* genus, int* plural);
// The title form of a genus name (the first of its forms), singular or plural; empty for genus 0.
std::u16string GenusTitle(GenusIndex genus, int plural);
// The animatable objects' lowest common genus and count, and the whole selection's; outputs may be null.
void CensusAnimatable(GenusIndex* genus, uint32_t* count);
void CensusSelection(GenusIndex* genus, uint32_t* count);

// The status line's selection phrase: "Selected: ..." for a valid census of a non-empty selection of the
// current sketch, at most 255 characters; empty otherwise.
std::u16string SelectionPhrase();

// Called by the tool layer with its current status callback: when the callback or the selection signature
// changed since the last call, records them and queues the status prompt.
void ScheduleStatusRefresh(const void* statusCallback);
// Forgets the recorded callback and signature, so that the next call queues the prompt.
void ResetStatusRefresh();

// Which command asks: its kind and the index of its slot.
struct RuleQuery {
  int kind;
  int slot;
};

// Predicate 0..23 for the asking command: 1 or 0 (0 for a number that is no predicate).
int CensusPredicate(int predicate, RuleQuery query);
// The number of intersections of the first two selected objects (straight objects, circles and arcs).
int FirstTwoIntersectionCount();
