#pragma once
// The pages of the object Properties sheet that edit action buttons (Hide/Show, Animate, Move, Scroll, Link,
// Presentation) and a parameter's animation settings (Parameter): each page's field layout, its template
// and its exchange with the object (load, store, release), registered while ActionButtonPagesScope lives.
// The Animate page shows one target at a time over a copy of the button's target records; its flag word
// (field 3) says which of the page's controls apply to the target shown.
#include <cstdint>
#include <vector>

#include "model/property_page_table.h"

struct GObj;
struct Sketch;

namespace HideShowPageField {
enum : int32_t { kChoice = 0, kSelectAfterShow = 1, kFade = 2, kCount = 3 };
}  // namespace HideShowPageField
// The Hide/Show page's choices.
namespace HideShowChoice {
enum : int32_t { kShow = 0, kHide = 1, kToggle = 2 };
}  // namespace HideShowChoice

namespace MovePageField {
enum : int32_t { kSpeed = 0, kTowardInitial = 1, kCount = 2 };
}  // namespace MovePageField
// The move speeds: slow, medium, fast, instant.
constexpr int32_t kMoveSpeedCount = 4;

namespace ScrollPageField {
enum : int32_t { kPosition = 0, kCount = 1 };
}  // namespace ScrollPageField

namespace LinkPageField {
enum : int32_t { kToAddress = 0, kPage = 1, kButton = 2, kAddress = 3, kCount = 4 };
}  // namespace LinkPageField

namespace PresentationPageField {
enum : int32_t {
  kSequential = 0,
  kDeselect = 1,
  kStopMotions = 2,
  kEraseTraces = 3,
  kStopRule = 4,
  kElapsed = 5,
  kPause = 6,
  kCount = 7,
};
}  // namespace PresentationPageField
// What stops a simultaneous presentation.
namespace PresentationStop {
enum : int32_t { kLastAction = 0, kFirstAction = 1, kElapsedTime = 2 };
}  // namespace PresentationStop
// The option word of a presentation button.
namespace PresentationOption {
inline constexpr uint16_t kSequential = 0x1;
inline constexpr uint16_t kDeselect = 0x2;
inline constexpr uint16_t kStopMotions = 0x4;
inline constexpr uint16_t kEraseTraces = 0x8;
inline constexpr uint16_t kFirstActionStops = 0x10;
inline constexpr uint16_t kElapsedTimeStops = 0x20;
}  // namespace PresentationOption
// The longest presentation time, in seconds.
constexpr double kPresentationLongestTime = 300.0;

namespace ParameterPageField {
enum : int32_t { kFrom = 0, kTo = 1, kSpeed = 2, kDuration = 3, kStep = 4, kDiscrete = 5, kCount = 6 };
}  // namespace ParameterPageField

namespace AnimatePageField {
enum : int32_t {
  kRecords = 0,  // the page's copy of the button's target records (a list)
  kPage = 1,     // the page's working state (an AnimationPage block)
  kTargets = 2,  // the button's targets (a list)
  kFlags = 3,    // AnimatePageBit: the controls that apply to the target shown
  kTarget = 4,   // the target shown, from 1; its maximum is the number of targets
  kDirection = 5,
  kSpeed = 6,  // 0..2 the presets, 3 a custom speed
  kCustomSpeed = 7,
  kOnceOnly = 8,
  kDiscrete = 9,  // 0 continuously, 1 discretely
  kAmount = 10,
  kDuration = 11,
  kMinimum = 12,
  kMaximum = 13,
  kCount = 14,
};
}  // namespace AnimatePageField

// Bits of the Animate page's flag word.
namespace AnimatePageBit {
inline constexpr uint32_t kSpeed = 1u << 16;        // the speed presets
inline constexpr uint32_t kForwardList = 1u << 17;  // directions forward, backward, bidirectional, random
inline constexpr uint32_t kOnceOnly = 1u << 18;
inline constexpr uint32_t kCustomSpeed = 1u << 19;  // the custom speed box
inline constexpr uint32_t kAmount = 1u << 22;       // a parameter's change per duration
inline constexpr uint32_t kDuration = 1u << 23;
inline constexpr uint32_t kRandomValue = 1u << 24;    // a new random value once every duration
inline constexpr uint32_t kFreePoint = 1u << 25;      // an independent point that wanders in the plane
inline constexpr uint32_t kClockwiseList = 1u << 26;  // directions counter-clockwise, clockwise, ...
inline constexpr uint32_t kValueList = 1u << 27;      // directions increasing, decreasing, ...
inline constexpr uint32_t kDomain = 1u << 28;         // a parameter's domain
inline constexpr uint32_t kRandomDomain = 1u << 29;   // a random value within the domain
inline constexpr uint32_t kUnitPoint = 1u << 30;      // a unit point moving along its axis
inline constexpr uint32_t kParents = 1u << 31;        // a point that moves by animating its parents
}  // namespace AnimatePageBit

// A control of the Animate page shows when the flag word has any of its bits.
struct AnimatePageControl {
  int32_t controlId;
  uint32_t bits;
};
extern const AnimatePageControl kAnimatePageControls[];
extern const int32_t kAnimatePageControlCount;
// Whether the control shows under the flag word; a control the table lacks always shows.
bool AnimatePageControlShown(int32_t controlId, uint32_t flagWord);
// The first of the four direction names (string group 17) the flag word calls for.
int32_t AnimateDirectionFirstItem(uint32_t flagWord);
// The flag word of the fields that apply (TargetFieldStates) to a target, parameter or not.
uint32_t AnimatePageFlagWord(uint32_t fieldStates, bool parameter);
// The Animate page's live apply: writes the page's fields into the copy of the current target's record,
// or loads them when the page shows another target, and works out the flag word and the fields' flags
// again. 1 when the page's controls must be loaded again.
int ApplyAnimatePageFields(FieldDescriptor* fields);

// The action buttons of a page a link can go to (those that are no links), in page order.
std::vector<GObj*> LinkTargetButtons(Sketch* page);

// The rows of the pages.
PropertyPageRow HideShowPageRow();
PropertyPageRow AnimatePageRow();
PropertyPageRow MovePageRow();
PropertyPageRow ScrollPageRow();
PropertyPageRow LinkPageRow();
PropertyPageRow PresentationPageRow();
PropertyPageRow ParameterPageRow();

// Registers the rows while it lives.
class ActionButtonPagesScope {
 public:
  ActionButtonPagesScope();
  ~ActionButtonPagesScope();
  ActionButtonPagesScope(const ActionButtonPagesScope&) = delete;
  ActionButtonPagesScope& operator=(const ActionButtonPagesScope&) = delete;

 private:
  PropertyPageRegistrar hideShow_;
  PropertyPageRegistrar animate_;
  PropertyPageRegistrar move_;
  PropertyPageRegistrar scroll_;
  PropertyPageRegistrar link_;
  PropertyPageRegistrar presentation_;
  PropertyPageRegistrar parameter_;
};
