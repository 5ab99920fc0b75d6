#pragma once
// The Information tool and its balloons: clicking an object opens a speech balloon beside it that describes
// the object's parents, its children or both; the names in it are links that highlight their objects,
// describe them in a further balloon, open the object's properties or toggle a hidden object. Balloons are
// placed where they cover least of the window, of the other balloons and of the objects; older ones fade
// away on the sketch tick; a right click on one opens its menu.
//
// A balloon names the objects it describes and links to by handle: an object that leaves the page (Undo) or
// is destroyed closes the balloon that describes it and is forgotten as link target and highlighted object.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/deferred_tasks.h"
#include "foundation/text_style.h"
#include "model/gobj_handle.h"
#include "model/rect16.h"
#include "platform/time_stamp.h"

struct BalloonLink;
struct GObj;
struct MfsNode;
struct Sketch;

// What a balloon shows.
namespace BalloonMode {
enum : int32_t {
  kParents = 0,
  kChildren = 1,
  kBoth = 2,
  kFreeText = 3,  // a hint
  kClosing = 4,
};
}  // namespace BalloonMode

// The Information tool's events.
namespace InfoEvent {
enum : int {
  kMove = 0,
  kPress = 1,
  kShiftPress = 2,
  kPressedMove = 3,
  kRelease = 4,
};
}  // namespace InfoEvent

// Hover codes of the Information tool (they are the view's cursor kinds too).
namespace InfoHoverCode {
enum : int32_t {
  kNothing = 17,
  kObject = 18,
  kBalloon = 19,
  kLink = 20,
};
}  // namespace InfoHoverCode

// Countdown values: held, idle, else the steps left of a fade.
constexpr int32_t kBalloonHeld = -1;
constexpr int32_t kBalloonIdle = 0;
constexpr int32_t kBalloonFadeSteps = 10;
constexpr int32_t kBalloonFadeStepMs = 300;
constexpr int32_t kBalloonCloseStepMs = 50;
constexpr int32_t kBalloonSizeStepMs = 75;
// Text sizes offered by the menu.
constexpr int32_t kBalloonSizeMin = 9;
constexpr int32_t kBalloonSizeMax = 72;
constexpr int32_t kBalloonDefaultSize = 12;
// The cost of a placement that misses the window.
constexpr int32_t kBalloonUnusable = 2147483646;
// At most this many covering windows and anchor candidates are weighed.
constexpr int kMaxCoveredRects = 9;
constexpr int kMaxBalloonAnchors = 5;

// One link of a balloon and the object it named when it was made, by handle.
struct BalloonLinkTarget {
  BalloonLink* link;
  GObjHandle object;
};

struct InfoBalloon {
  OverlayHandler overlay;  // first: the overlay list hands the balloon back through it
  InfoBalloon* next;       // the sketch's balloon list, newest first
  uint32_t frontOrder;     // raised each time the balloon comes to the front; the highest is on top
  int32_t placement;       // 0..3, the side of the anchor the body lies on
  uint32_t anchor;         // packed sketch point
  Rect16 bounds;           // what drawing covers (shadow included)
  Rect16 body;             // what the pointer hits
  MfsNode* tree;
  BalloonLink* links;
  std::vector<BalloonLinkTarget> targets;
  TextStyle style;
  Point16 textOrigin;   // the text's top-left corner
  int32_t withPointer;  // laid out with room for a tail toward the anchor
  int32_t pointerShown;
  float alpha;
  BalloonLink* hoverLink;
  int32_t hoverState;      // HoverLinkStateKind
  GObjHandle hoverObject;  // the object the hover link highlights and shows
  int32_t hoverSavedHidden;
  int32_t countdown;
  TimeStamp countdownDeadline;
  int32_t targetSize;  // 0 none
  TimeStamp sizeDeadline;
  int32_t mode;  // BalloonMode
  GObjHandle object;
  int32_t objectWasHidden;
  int32_t toggled;  // the user ticked the Hidden mark
  uint32_t objectStamp;
};

// What lasts for the program run: the text size last chosen, the hints still to show and the clicks on
// empty space counted towards the second hint.
struct InfoBalloonRun {
  int32_t textSize = 0;  // 0: none chosen yet
  int32_t firstHintPending = 1;
  int32_t secondHintPending = 1;
  int32_t emptyClicks = 0;
};
void ResetInfoBalloonRunState();

// The sketch's balloons, newest first.
InfoBalloon* FirstBalloon(const Sketch* sketch);
// The tool's entry: the hover code in *hoverCode (may be null).
void InfoToolEvent(int32_t* hoverCode, GObj* object, uint32_t point, int event);
// Whether a balloon lies at the point; with show its menu runs there.
int InfoBalloonContextMenu(uint32_t point, int show);
// Carries out the menu's item at a position (0-based, separators counted) for the balloon.
void RunBalloonMenuItem(InfoBalloon* balloon, int position);
// A balloon at the best of the candidate anchors, held, on the current sketch; null when memory is short.
InfoBalloon* CreateInfoBalloon(const uint32_t* candidates, int count, int32_t mode, MfsNode* tree, BalloonLink* links,
                               int withPointer, const Rect16* anchorRect);
InfoBalloon* DescribeInBalloon(const uint32_t* candidates, int count, int withPointer, int32_t mode, GObj* object);
void DescribeLinkedObject(GObj* object, int32_t mode);
// all: every balloon goes at once; else every balloon starts closing.
void CloseInfoBalloons(int all);
void FreeInfoBalloon(InfoBalloon* balloon);
// One step of the current sketch's balloons; whether anything still moves.
int TickInfoBalloons();
InfoBalloon* FindBalloonAtPoint(uint32_t point, BalloonLink** link);
// Every idle balloon starts fading and every held one becomes idle.
void FadeUnheldBalloons();
void StartBalloonClose(InfoBalloon* balloon);
// The balloon's object when it still lies in the current sketch, else null.
GObj* BalloonObject(const InfoBalloon* balloon);
// The balloon's text without its markup.
std::string BalloonText(const InfoBalloon* balloon);
// The next size of the menu's Larger Text (larger) or Smaller Text.
int32_t NextBalloonTextSize(int32_t size, int larger);

// The score of a body rectangle (lower is better); a score not below best returns at once. stages, when
// given, receives what each of the seven stages added (0 for stages not reached).
struct BalloonPlacementRect {
  int32_t left, top, right, bottom;
};
int32_t BalloonPlacementCost(const BalloonPlacementRect& r, int32_t best, const Rect16* anchorRect,
                             const Rect16* covered, int coveredCount, const InfoBalloon* self,
                             int32_t* stages = nullptr);

// Installs the Information tool's handlers, the balloons' services and their closing for the scope's life.
class InfoBalloonsScope {
 public:
  InfoBalloonsScope();
  ~InfoBalloonsScope();
  InfoBalloonsScope(const InfoBalloonsScope&) = delete;
  InfoBalloonsScope& operator=(const InfoBalloonsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
