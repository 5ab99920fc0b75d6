/*
 * Keeps the balloons of the sketch in a linked list, places, draws, fades and resizes them, and
 * turns pointer events over them into hovers, new descriptions and menu commands. A press reaches
 * InfoToolEvent, which holds or raises a balloon or has DescribeInBalloon build a text and
 * CreateInfoBalloon place it. TickInfoBalloons then moves countdowns and size steps on and frees
 * balloons that have faded out. Described and linked objects are kept by handle and looked up
 * through LiveObject at each use, since they can leave the page while a balloon is up. An object
 * shown for a balloon's or a hover's sake gets its hidden state back when that ends, so
 * ReleaseTarget and LeaveHover must run before links and text are freed.
 */
#include "interact/tools/info_balloons.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_links.h"
#include "interact/custom_tools/tool_menus.h"
#include "interact/menus/menu_tree.h"
#include "interact/tools/drop_targets.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/tool_handlers.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "render/draw_port.h"
#include "render/primitives.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/paragraphs.h"
#include "text/objects/check_boxes.h"
#include "text/sentences/information_sentences.h"

namespace {

// String group 25: the hints and the balloon menu.
constexpr int kInformationGroup = 25;
constexpr int kFirstHintItem = 0;
constexpr int kSecondHintItem = 1;
constexpr int kPropertiesItem = 2;
constexpr int kCloseItem = 3;
constexpr int kDescribeParentsItem = 4;
constexpr int kDescribeChildrenItem = 5;
constexpr int kDescribeBothItem = 6;
constexpr int kLargerItem = 7;
constexpr int kSmallerItem = 8;

// Menu positions (0-based, separators counted).
namespace MenuPosition {
// The gaps 1, 5 and 8 are separators. The order must match the one in which InfoBalloonContextMenu
// appends its items, and the three describe positions must stay consecutive in the order of the
// balloon modes, because RunBalloonMenuItem gets the mode by subtraction.
enum : int {
  kProperties = 0,
  kDescribeParents = 2,
  kDescribeChildren = 3,
  kDescribeBoth = 4,
  kLarger = 6,
  kSmaller = 7,
  kClose = 9,
};
}  // namespace MenuPosition

// Empty clicks among objects before the second hint shows.
constexpr int32_t kClicksBeforeSecondHint = 3;
// A free text wraps at this many times its text size in pixels.
constexpr int32_t kHintWrapPerSize = 25;
// Anchors of points and the like stay within the sketch's coordinates.
constexpr double kAnchorLimit = 30000.0;
// A balloon that covers more than this share of an object's bounds makes way when that object is described.
constexpr double kCoverShareToClose = 0.8;

// Outlives the single balloon: which hints are still to be shown, the count of clicks on empty
// space, and the text size that new balloons start with.
InfoBalloonRun gRun;
// Stamps balloons as they are created or raised; the higher stamp lies further in front.
// ResetInfoBalloonRunState leaves it alone, so balloons still open keep their order.
uint32_t gFrontCounter = 0;

// A null sketch gives an empty list, so loops over the current sketch's balloons need no check of
// their own.
InfoBalloon* Head(const Sketch* sketch) { return sketch ? static_cast<InfoBalloon*>(sketch->balloons) : nullptr; }

// A side that runs backwards counts as 0, so an inverted rect has no area instead of a negative
// one or, with both sides inverted, a false positive one. The product is taken in 64 bits.
int64_t Area(const BalloonPlacementRect& r) {
  return std::max<int64_t>(0, int64_t(r.right) - r.left) * std::max<int64_t>(0, int64_t(r.bottom) - r.top);
}
// Widened so that margins and anchors can be added without wrapping at 16 bits.
BalloonPlacementRect FromRect16(const Rect16& r) { return {r.left, r.top, r.right, r.bottom}; }
// a ∩ b; false when they do not meet.
bool Meet(const BalloonPlacementRect& a, const BalloonPlacementRect& b, BalloonPlacementRect* out) {
  BalloonPlacementRect m{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                         std::min(a.bottom, b.bottom)};
  // Rects that only share an edge do meet: 0..10 and 10..20 give the strip 10..10 with area 0.
  // Callers therefore can get true together with a covered share of 0.
  if (m.left > m.right || m.top > m.bottom) return false;
  if (out) *out = m;
  return true;
}
// The share of b that a covers (a degenerate b met counts as covered whole).
double CoveredShare(const BalloonPlacementRect& a, const BalloonPlacementRect& b) {
  // The order of the arguments matters, since the share is of b: an a that covers 50 x 50 of a b
  // of 100 x 50 gives 0.5, however large a is.
  BalloonPlacementRect m{};
  if (!Meet(a, b, &m)) return 0;
  const int64_t area = Area(b);
  return area > 0 ? double(Area(m)) / double(area) : 1.0;
}
int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }
Rect16 ToRect16(const BalloonPlacementRect& r) {
  return {Clamp16(r.left), Clamp16(r.top), Clamp16(r.right), Clamp16(r.bottom)};
}

// --- objects by handle ---

// The object when it still lies in the current sketch's object list.
GObj* LiveObject(GObjHandle handle) {
  // A handle may still lead to an object that has been unlinked from the list, so finding the
  // object is not enough.
  GObj* object = handle ? GObjOfHandle(handle) : nullptr;
  if (!object || object->previous == kGObjUnlinked) return nullptr;
  return object;
}

// Goes by the handle stored for the link when the balloon was made, not by the link's own object
// pointer, which may be stale by now. A target zeroed by ForgetVanishedTargets gives null.
GObj* LinkObject(const InfoBalloon* balloon, const BalloonLink* link) {
  if (!link) return nullptr;
  for (const BalloonLinkTarget& target : balloon->targets)
    if (target.link == link) return LiveObject(target.object);
  return nullptr;
}

void InvalidateBalloon(const InfoBalloon* balloon) {
  if (!RectIsEmpty(balloon->bounds)) InvalidateRectArea(&balloon->bounds);
}

// The stamp and the overlay are renewed together, so that the balloon FindBalloonAtPoint prefers
// is also the one pushed last for drawing. The sketch's list keeps its order, which lets callers
// raise balloons while walking it.
void BringToFront(InfoBalloon* balloon) {
  balloon->frontOrder = ++gFrontCounter;
  RemoveOverlayHandler(&balloon->overlay);
  PushOverlayHandler(&balloon->overlay);
  InvalidateBalloon(balloon);
}

void Hold(InfoBalloon* balloon) {
  // A closing balloon has already given up its object and links, so it must not be brought back.
  if (balloon->mode == BalloonMode::kClosing) return;
  if (balloon->countdown != kBalloonHeld) InvalidateBalloon(balloon);
  balloon->countdown = kBalloonHeld;
  balloon->alpha = 1.0f;
}

// One balloon at most has a hover link, because SetBalloonHover leaves the old one before it
// enters another.
InfoBalloon* HoverBalloon(Sketch* sketch) {
  for (InfoBalloon* b = Head(sketch); b; b = b->next)
    if (b->hoverLink) return b;
  return nullptr;
}

// --- hover ---

// The balloon's hover link leaves: its object loses the highlight and gets its hidden state back.
void LeaveHover(InfoBalloon* balloon) {
  // Leaving twice is harmless, so ReleaseTarget can call this without knowing whether there is a
  // hover.
  if (!balloon->hoverLink) return;
  if (balloon->hoverState >= kHoverOver && balloon->hoverState <= kHoverPressedOff) {
    // An object that has gone is skipped: there is no hidden state to give back, and the hot
    // object is itself kept by handle.
    if (GObj* object = LiveObject(balloon->hoverObject)) {
      SetHotObject(nullptr);
      SetGObjHidden(object, balloon->hoverSavedHidden, 0);
    }
  }
  StyleLinkNode(kHoverNone, balloon->hoverLink, kLinkNormalColour);
  balloon->hoverLink = nullptr;
  balloon->hoverState = kHoverNone;
  balloon->hoverObject = 0;
  InvalidateBalloon(balloon);
}

// Expects the former hover to have been left. Only the over and pressed states highlight the
// object; a link entered as pressed-off just changes its look.
void EnterHover(InfoBalloon* balloon, BalloonLink* link, int32_t state) {
  balloon->hoverLink = link;
  balloon->hoverState = state;
  if (state == kHoverOver || state == kHoverPressed) {
    if (GObj* object = LinkObject(balloon, link)) {
      SetHotObject(object);
      balloon->hoverObject = object->handle;
      balloon->hoverSavedHidden = object->hiddenState;
      // Only hiding by the user is lifted; an object hidden for another reason stays as it is. The
      // saved state is what LeaveHover puts back.
      if (object->hiddenState == kHiddenByUser) SetGObjHidden(object, kShown, 0);
      // Other balloons that describe the object come forward too, and this one is raised after
      // them so that it ends up on top of them.
      for (InfoBalloon* b = Head(CurrentSketch()); b; b = b->next)
        if (b != balloon && b->object == object->handle) BringToFront(b);
    }
    BringToFront(balloon);
  }
  StyleLinkNode(state, link, state == kHoverPressed ? kLinkPressedColour : kLinkNormalColour);
  InvalidateBalloon(balloon);
}

// Moves the hover to the link of a balloon in a state (none: no hover).
void SetBalloonHover(InfoBalloon* balloon, BalloonLink* link, int32_t state) {
  Sketch* sketch = CurrentSketch();
  InfoBalloon* old = HoverBalloon(sketch);
  // A balloon without a link under the pointer counts as no hover at all, so the old hover is left
  // and nothing is entered.
  if (!link || state == kHoverNone) balloon = nullptr;
  // Pointer moves within one link end here, without restyling or repainting.
  if (old == balloon && old && old->hoverLink == link && old->hoverState == state) return;
  if (old == balloon && old && old->hoverLink == link) {
    // The same link in another state: only its look changes; the object stays highlighted and shown.
    old->hoverState = state;
    StyleLinkNode(state, link, state == kHoverPressed ? kLinkPressedColour : kLinkNormalColour);
    InvalidateBalloon(old);
    return;
  }
  // Leaving comes first: if both links name the same object, entering first would save its
  // temporary shown state as the one to restore, and a hidden object would stay visible.
  if (old) LeaveHover(old);
  if (balloon) EnterHover(balloon, link, state);
}

// --- the balloon's target ---

void ReleaseTarget(InfoBalloon* balloon) {
  // The hover goes first because it points at a link freed in the next step, and because it may
  // still hold the object's hidden state.
  LeaveHover(balloon);
  FreeBalloonLinks(&balloon->links);
  balloon->targets.clear();
  if (GObj* object = LiveObject(balloon->object)) {
    // Hides the object again only if it was hidden when described, the Hidden mark does not stand
    // on shown, and nothing else has hidden it meanwhile.
    if (balloon->objectWasHidden && !balloon->toggled && object->hiddenState == kShown)
      HideShowGObj(object, kHiddenByUser, 0);
  }
  // With the handle cleared a second call restores nothing. That matters because a closing balloon
  // comes here from StartBalloonClose and again from FreeInfoBalloon.
  balloon->object = 0;
}

// The countdown is in steps, so the balloon lasts kBalloonFadeSteps times the step length. The
// tick is installed here because nothing else would move the countdown on.
void StartCountdown(InfoBalloon* balloon, int32_t stepMs) {
  balloon->countdown = kBalloonFadeSteps;
  GetTimeStamp(&balloon->countdownDeadline);
  AddMilliseconds(&balloon->countdownDeadline, stepMs);
  if (Sketch* sketch = CurrentSketch()) InstallSketchTick(sketch);
}

// --- layout and placement ---

int32_t TextSize(const InfoBalloon* balloon) { return balloon->style.word[kStyleSize]; }

// Measures the text and must run after each change of size and before SetPlacement or
// PlaceBalloon, which read the tree's width and heights. Free text wraps in proportion to its
// size, at 300 pixels for size 12.
void LayoutText(InfoBalloon* balloon) {
  if (balloon->mode == BalloonMode::kFreeText)
    SetParagraphWrap(&balloon->tree, 0, kHintWrapPerSize * TextSize(balloon));
  // The size lives in the style, not in the tree, so the nodes have to be told that their measures
  // are out of date.
  MarkMfsSubtreeDirty(balloon->tree);
  DrawPort* port = AcquireSketchPort(nullptr);
  MfsDrawContext context = MakeMfsDrawContext(port, &balloon->style, 0, 0);
  LayoutMfsTree(balloon->tree, &context);
  ReleaseSketchPort(port);
}

// Puts the balloon at the placement and anchor with its text's present size.
void SetPlacement(InfoBalloon* balloon, int placement, uint32_t anchor) {
  // The layout comes relative to the anchor and is shifted by it here. Placement and anchor are
  // kept so that StepSize can lay the balloon out again at the same spot.
  PortRect box{};
  QPoint origin;
  const MfsNode* tree = balloon->tree;
  LayoutInfoBalloon(&box, &origin, placement, tree->width, tree->ascent + tree->descent, balloon->withPointer, nullptr);
  const Point16 a = UnpackPoint(anchor);
  balloon->placement = placement;
  balloon->anchor = anchor;
  const BalloonPlacementRect body{box.left + a.x, box.top + a.y, box.right + a.x, box.bottom + a.y};
  balloon->body = ToRect16(body);
  // One pixel wider than the body on each side. This is the area invalidated and compared with the
  // dirty rect, while hits go by the body.
  balloon->bounds = ToRect16({body.left - 1, body.top - 1, body.right + 1, body.bottom + 1});
  balloon->textOrigin = {Clamp16(origin.x() + a.x), Clamp16(origin.y() + a.y)};
}

int CollectCoveredRects(Rect16* rects) {
  // Rects beyond kMaxCoveredRects are read but dropped, so the result never exceeds the caller's
  // array.
  int count = 0;
  void* walk = nullptr;
  Rect16 rect{};
  // The walk runs to its end, which frees its record.
  while (Host().NextCoveredViewRect(&walk, &rect))
    if (count < kMaxCoveredRects) rects[count++] = rect;
  return count;
}

// Tries each placement at each candidate anchor and takes the cheapest. The lowest cost so far
// goes along, so that BalloonPlacementCost can give up early on a worse one. On a tie the earlier
// placement wins, then the earlier candidate, so callers should list preferred anchors first.
void PlaceBalloon(InfoBalloon* balloon, const uint32_t* candidates, int count, const Rect16* anchorRect) {
  Rect16 covered[kMaxCoveredRects];
  const int coveredCount = CollectCoveredRects(covered);
  const MfsNode* tree = balloon->tree;
  const int width = tree->width, height = tree->ascent + tree->descent;
  int32_t best = INT32_MAX;
  int bestPlacement = 0;
  uint32_t bestAnchor = count > 0 ? candidates[0] : 0;
  PortRect box{};
  // The layout call returns 0 for a placement number past the last, which ends the loop. If no
  // cost falls below the start value, placement 0 at the first candidate stands.
  for (int e = 0; LayoutInfoBalloon(&box, nullptr, e, width, height, balloon->withPointer, nullptr); ++e) {
    for (int c = 0; c < count; ++c) {
      const Point16 a = UnpackPoint(candidates[c]);
      const BalloonPlacementRect r{box.left + a.x, box.top + a.y, box.right + a.x, box.bottom + a.y};
      const int32_t cost = BalloonPlacementCost(r, best, anchorRect, covered, coveredCount, balloon);
      if (cost < best) {
        best = cost;
        bestPlacement = e;
        bestAnchor = candidates[c];
      }
    }
  }
  SetPlacement(balloon, bestPlacement, bestAnchor);
}

// --- drawing ---

void DrawBalloonText(DrawPort* port, void* context) {
  auto* balloon = static_cast<InfoBalloon*>(context);
  // textOrigin is the top of the text, but drawing starts from the baseline, so the ascent is
  // added. FindBalloonAtPoint does the same sum, which keeps link hits in line with what is drawn.
  MfsDrawContext text =
      MakeMfsDrawContext(port, &balloon->style, balloon->textOrigin.x, balloon->textOrigin.y + balloon->tree->ascent);
  text.text.Opacity = balloon->alpha;
  DrawMfsTree(balloon->tree, &text, nullptr);
}

int DrawBalloon(OverlayHandler* handler, const Rect16* dirty, DrawPort* port) {
  // The cast from handler to balloon holds only while the overlay is the first member of
  // InfoBalloon.
  auto* balloon = reinterpret_cast<InfoBalloon*>(handler);
  // No dirty rect means draw in any case. The result tells whether anything was drawn.
  if (!port || !balloon->tree || (dirty && !RectsOverlap(*dirty, balloon->bounds))) return 0;
  const Rect16& b = balloon->body;
  FillBalloonPath(PortRect{b.left, b.top, b.right, b.bottom}, balloon->placement, port, balloon->alpha,
                  balloon->withPointer, balloon->pointerShown, DrawBalloonText, balloon);
  return 1;
}

// --- describing ---

MfsNode* BuildText(GObj* object, int32_t mode, BalloonLink** links) {
  // Reads the hidden state for the mark, so it must run before DescribeInBalloon shows the object.
  // The children's sentence carries no such mark, and modes that describe nothing give null.
  switch (mode) {
    case BalloonMode::kParents:
      return BuildObjectDescription(object, links, 1, object->hiddenState == kHiddenByUser ? 1 : 0);
    case BalloonMode::kChildren:
      return BuildChildrenSentence(object, links, 1, 0);
    case BalloonMode::kBoth:
      return BuildBalloonLine(object, links,
                              kBalloonLinkOwnName | (object->hiddenState == kHiddenByUser ? kBalloonMarkHidden : 0));
    default:
      return nullptr;
  }
}

bool SketchHasVisibleObject(const Sketch* sketch) {
  // Provisional objects do not count, so a sketch that holds nothing else is treated as empty.
  for (GObj* o = sketch->firstObject; o; o = o->next)
    if (!o->provisional && IsShownObject(o)) return true;
  return false;
}

// The centres of the window's quarters: left top, left bottom, right top, right bottom.
int DefaultCandidates(uint32_t* out) {
  // Needs a current sketch and room for four points. A window of 800 x 600 at the origin gives
  // (200,150), (200,450), (600,150) and (600,450).
  const Rect16 w = CurrentSketch()->windowRect;
  const int qx = (w.right - w.left) / 4, qy = (w.bottom - w.top) / 4;
  const int16_t left = Clamp16(w.left + qx), right = Clamp16(w.right - qx);
  const int16_t top = Clamp16(w.top + qy), bottom = Clamp16(w.bottom - qy);
  out[0] = PackPoint(left, top);
  out[1] = PackPoint(left, bottom);
  out[2] = PackPoint(right, top);
  out[3] = PackPoint(right, bottom);
  return 4;
}

// Parse results below kMfsParseNoMemory are accepted as long as there is a tree. The new balloon
// owns the tree; it has no object, links or pointer.
void ShowHint(int item) {
  const std::u16string markup = GroupString(kInformationGroup, item);
  MfsNode* tree = nullptr;
  MfsParseOptions options = kMfsParseWide;
  if (ParseMfs(&options, &tree, markup.data(), int32_t(markup.size())) >= kMfsParseNoMemory || !tree) return;
  uint32_t candidates[4];
  const int count = DefaultCandidates(candidates);
  CreateInfoBalloon(candidates, count, BalloonMode::kFreeText, tree, nullptr, 0, nullptr);
}

void OpenProperties(InfoBalloon* balloon) {
  GObj* object = LiveObject(balloon->object);
  if (!object) return;
  // The fading is set off before the dialog runs, and the balloon is not touched afterwards, so it
  // may be gone by the time the dialog returns.
  FadeUnheldBalloons();
  PropertiesSheetServices().RunPropertiesDialog(object, 0, 0, nullptr);
}

// toggled is 0 while the object counts as hidden, although it is on show for the balloon, and 1
// once the user has chosen to show it. The first click therefore shows it and clears the tick, the
// second hides it and sets the tick again.
void ToggleHiddenMark(InfoBalloon* balloon, BalloonLink* link) {
  GObj* object = LiveObject(balloon->object);
  if (!object) return;
  balloon->toggled ^= 1;
  // The box is ticked while the object is hidden: a tick taken off shows the object for good.
  if (link->liveNode) {
    if (CheckBoxData* box = CheckBoxOf(link->liveNode)) {
      box->state = uint16_t(balloon->toggled ? 0 : 1);
      MarkMfsDirty(link->liveNode);
    }
  }
  // The last argument is 1 for this choice of the user's, while the temporary showing and hiding
  // in ReleaseTarget and DescribeInBalloon passes 0.
  HideShowGObj(object, balloon->toggled ? kShown : kHiddenByUser, 1);
  // The hover's saved state follows, so that leaving the link keeps what the user chose.
  if (balloon->hoverLink && LiveObject(balloon->hoverObject) == object) balloon->hoverSavedHidden = object->hiddenState;
  InvalidateBalloon(balloon);
}

// A link released on: describe, open the properties or toggle the Hidden mark.
void ActOnLink(InfoBalloon* balloon, BalloonLink* link) {
  // Neither pointer may be used after the action: describing a mentioned object can free this
  // balloon, if it describes that same object, or start closing it and free its links.
  const int32_t kind = link->kind;
  if (kind == kLinkMentioned) {
    if (GObj* object = LinkObject(balloon, link)) DescribeLinkedObject(object, balloon->mode);
  } else if (kind == kLinkDescribed) {
    OpenProperties(balloon);
  } else if (kind == kLinkHiddenMark) {
    ToggleHiddenMark(balloon, link);
  }
}

void PressOnObject(GObj* object, uint32_t point, int event) {
  // A shift press leaves the other balloons as they are, so several can be collected side by side.
  if (event != InfoEvent::kShiftPress) FadeUnheldBalloons();
  uint32_t anchor = point;
  // For a point the balloon is anchored at its exact position instead of where the click landed
  // near it.
  if (object->classIndex == ObjClass::kPoint) {
    PointD at{};
    if (const PositionOp position = GObjClassOf(object->classIndex).Position; position && position(object, &at)) {
      const auto coordinate = [](double v) {
        // A coordinate that is not a number becomes 0, and 40000 becomes 30000, so the rounded
        // value fits into 16 bits.
        return int16_t(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, -kAnchorLimit, kAnchorLimit)));
      };
      anchor = PackPoint(coordinate(at.x), coordinate(at.y));
    }
  }
  DescribeInBalloon(&anchor, 1, 1, LivePreferences().balloonsDescribe, object);
  // A user who has found out how to describe an object no longer needs the second hint.
  gRun.secondHintPending = 0;
}

void PressOnEmptySpace(Sketch* sketch) {
  // With balloons open a click on empty space only lets them go; it is not counted towards the
  // second hint.
  if (Head(sketch)) {
    FadeUnheldBalloons();
    return;
  }
  if (!SketchHasVisibleObject(sketch)) {
    if (gRun.firstHintPending) {
      gRun.firstHintPending = 0;
      ShowHint(kFirstHintItem);
    }
    return;
  }
  // The first two clicks only count and the third shows the hint, once. The count runs on through
  // the whole run and is not set back by clicks elsewhere.
  if (++gRun.emptyClicks >= kClicksBeforeSecondHint && gRun.secondHintPending) {
    gRun.secondHintPending = 0;
    ShowHint(kSecondHintItem);
  }
}

// A described object's change: the pointer stays while the anchor still lies on the object.
void CheckPointer(InfoBalloon* balloon) {
  if (balloon->mode > BalloonMode::kBoth || !balloon->pointerShown) return;
  GObj* object = LiveObject(balloon->object);
  // An unchanged stamp spares the hit test on each tick.
  if (object && object->changeStamp == balloon->objectStamp) return;
  const Point16 a = UnpackPoint(balloon->anchor);
  const HitTestOp hit = object ? GObjClassOf(object->classIndex).HitTest : nullptr;
  const Rect16& b = object ? object->bounds : kEmptyRect16;
  // The cheap bounds test comes before the hit test. A hidden object, or a class without a hit
  // test, counts as off the anchor.
  if (object && IsShownObject(object) && a.x >= b.left && a.x <= b.right && a.y >= b.top && a.y <= b.bottom && hit &&
      hit(a.x, a.y, object)) {
    balloon->objectStamp = object->changeStamp;
    return;
  }
  // The pointer does not come back, even if the object returns under the anchor, since only
  // creation sets this. The balloon keeps its layout and place.
  balloon->pointerShown = 0;
  InvalidateBalloon(balloon);
}

// Links whose objects left the page lead nowhere any more.
void ForgetVanishedTargets(InfoBalloon* balloon) {
  // LeaveHover's restoring is left out on purpose, as the object it would restore has gone. Just
  // the link's look and the hover fields are reset.
  if (balloon->hoverLink && balloon->hoverObject && !LiveObject(balloon->hoverObject)) {
    StyleLinkNode(kHoverNone, balloon->hoverLink, kLinkNormalColour);
    balloon->hoverLink = nullptr;
    balloon->hoverState = kHoverNone;
    balloon->hoverObject = 0;
  }
  // The handle is cleared for good: if the object is brought back later, its link in this balloon
  // still leads nowhere.
  for (BalloonLinkTarget& target : balloon->targets)
    if (target.object && !LiveObject(target.object)) target.object = 0;
}

void StepSize(InfoBalloon* balloon) {
  const int32_t size = TextSize(balloon);
  // Goes half of the remaining way each time and at least one unit, as the halved difference
  // becomes 0 at the end: from 12 to 24 the sizes are 18, 21, 22, 23, 24.
  int32_t step = (balloon->targetSize - size) / 2;
  if (step == 0) step = balloon->targetSize - size;
  // The old bounds are invalidated before the change and the new ones after it; a shrinking
  // balloon would otherwise leave its rim behind.
  InvalidateBalloon(balloon);
  balloon->style.word[kStyleSize] = int16_t(size + step);
  LayoutText(balloon);
  SetPlacement(balloon, balloon->placement, balloon->anchor);
  InvalidateBalloon(balloon);
  if (TextSize(balloon) == balloon->targetSize) {
    // A target size of 0 means that no change is under way, which lets the tick come to rest.
    balloon->targetSize = 0;
  } else {
    GetTimeStamp(&balloon->sizeDeadline);
    AddMilliseconds(&balloon->sizeDeadline, kBalloonSizeStepMs);
  }
}

// Starts from the size shown now, even in the middle of a change. The run's size is set first, so
// later balloons take the new size at once while this one gets there in steps.
void ChangeSize(InfoBalloon* balloon, int larger) {
  const int32_t size = TextSize(balloon);
  const int32_t next = NextBalloonTextSize(size, larger);
  gRun.textSize = next;
  if (next == size) return;
  balloon->targetSize = next;
  // A deadline of 0 is already past, so the first step comes with the next tick.
  balloon->sizeDeadline = 0;
  if (Sketch* sketch = CurrentSketch()) InstallSketchTick(sketch);
}

}  // namespace

// Brings back the hints, the click count and the text size as they are at the start; open balloons
// are not affected.
void ResetInfoBalloonRunState() { gRun = InfoBalloonRun{}; }

InfoBalloon* FirstBalloon(const Sketch* sketch) { return Head(sketch); }

GObj* BalloonObject(const InfoBalloon* balloon) { return balloon ? LiveObject(balloon->object) : nullptr; }

std::string BalloonText(const InfoBalloon* balloon) {
  if (!balloon || !balloon->tree) return {};
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText | kMfsWriteChosenOnly, 0};
  // The first pass, without a buffer, only measures the text; the second fills a string of just
  // that length. A failed or empty count gives an empty string.
  const int32_t count = WriteMfs(balloon->tree, nullptr, &options);
  std::string text(size_t(std::max(count, 0)), '\0');
  if (count > 0) WriteMfs(balloon->tree, text.data(), &options);
  return text;
}

int32_t NextBalloonTextSize(int32_t size, int larger) {
  // Steps by a fifth and rounds: 10 becomes 12, and 12 goes back to 10. At or beyond a limit the
  // size comes back unchanged, which ChangeSize takes as nothing to do.
  if (larger) return size < kBalloonSizeMax ? std::min(kBalloonSizeMax, int32_t(std::lround(size * 1.2))) : size;
  return size > kBalloonSizeMin ? std::max(kBalloonSizeMin, int32_t(std::lround(size / 1.2))) : size;
}

// Adds up penalties in stages, the lower sum being the better place. Since no stage lowers the
// sum, it can stop as soon as best is reached: the value returned is then partial but still too
// high to win. For the same reason the later entries of stages stay 0 after an early stop.
int32_t BalloonPlacementCost(const BalloonPlacementRect& r, int32_t best, const Rect16* anchorRect,
                             const Rect16* covered, int coveredCount, const InfoBalloon* self, int32_t* stages) {
  if (stages) std::fill(stages, stages + 7, 0);
  const Sketch* sketch = CurrentSketch();
  const Rect16 w = sketch ? sketch->windowRect : kEmptyRect16;
  // Balloons should keep 10 pixels from the window's edge; one that does not even touch this inner
  // area is ruled out.
  const BalloonPlacementRect view{w.left + 10, w.top + 10, w.right - 10, w.bottom - 10};
  BalloonPlacementRect inside{};
  if (!Meet(r, view, &inside)) {
    if (stages) stages[0] = kBalloonUnusable;
    return kBalloonUnusable;
  }
  // The sum starts at the lowest 32-bit value to leave the full range for penalties. It is kept in
  // 64 bits and capped on return, so it cannot wrap round to a good score.
  int64_t score = INT32_MIN;
  const auto add = [&](int stage, int64_t cost) {
    score += cost;
    if (stages) stages[stage] += int32_t(cost);
  };
  const auto done = [&] { return score >= best; };
  const int64_t area = std::max<int64_t>(1, Area(r));
  // Up to 10 percent costs 20 per percent, beyond that 100 per percent on the whole: 5 percent
  // gives 100, 10 gives 200, but 20 gives 2000.
  const auto weigh = [](double percent) { return int64_t(10.0 * percent * (percent > 10 ? 10 : 2)); };

  const double outside = 100.0 * double(area - Area(inside)) / double(area);
  if (outside > 0) add(1, weigh(outside));
  if (done()) return int32_t(std::min<int64_t>(score, INT32_MAX));

  for (int i = 0; i < coveredCount; ++i) {
    BalloonPlacementRect m{};
    if (!Meet(r, FromRect16(covered[i]), &m)) continue;
    // Here the share is of the new balloon, and each covered rect is weighed on its own, so rects
    // that overlap each other count more than once.
    const double q = 100.0 * double(Area(m)) / double(area);
    add(2, weigh(q));
  }
  if (done()) return int32_t(std::min<int64_t>(score, INT32_MAX));

  for (const InfoBalloon* b = Head(sketch); b; b = b->next) {
    if (b == self) continue;
    const BalloonPlacementRect body = FromRect16(b->body);
    if (!Meet(r, body, nullptr)) continue;
    const double share = CoveredShare(r, body);
    // The share is of the other balloon's body: less than a tenth costs 4, half of it 53, all of
    // it 100.
    add(3, share < 0.1 ? 4 : 7 + int64_t(93.0 * share));
  }
  if (done()) return int32_t(std::min<int64_t>(score, INT32_MAX));

  // The bounds of the described object: 200 when more than a tenth of them would be covered, 50
  // for a slighter touch.
  if (anchorRect && !RectIsEmpty(*anchorRect) && Meet(r, FromRect16(*anchorRect), nullptr))
    add(4, CoveredShare(r, FromRect16(*anchorRect)) > 0.1 ? 200 : 50);
  if (done()) return int32_t(std::min<int64_t>(score, INT32_MAX));

  if (sketch) {
    for (GObj* o = sketch->firstObject; o; o = o->next) {
      if (o->provisional || !IsShownObject(o)) continue;
      const BalloonPlacementRect bounds = FromRect16(o->bounds);
      if (!Meet(r, bounds, nullptr)) continue;
      // The described object is in this list as well, so covering it costs here on top of the
      // stage before.
      add(5, CoveredShare(r, bounds) > 0.25 ? 50 : 10);
    }
  }
  if (done()) return int32_t(std::min<int64_t>(score, INT32_MAX));

  const int64_t cx = (int64_t(r.left) + r.right) / 2, cy = (int64_t(r.top) + r.bottom) / 2;
  const int64_t wx = (int64_t(w.left) + w.right) / 2, wy = (int64_t(w.top) + w.bottom) / 2;
  const int64_t d = int64_t(std::hypot(double(cx - wx), double(cy - wy)));
  const int64_t far = int64_t(std::hypot(double(w.left - wx), double(w.top - wy)));
  // A mild push away from the middle, at most 10, which decides between places that are otherwise
  // equal. In a window of 800 x 600 the corner is 500 from the centre, so a balloon centred 250
  // away costs 5. The condition also rules out a division by 0.
  if (d < far) add(6, int64_t(10.0 * (1.0 - double(d) / double(far))));
  return int32_t(std::min<int64_t>(score, INT32_MAX));
}

// Takes over tree and links whatever happens: if no balloon can be made, both are freed here, and
// the caller must not free or use them again. The described object is not set here;
// DescribeInBalloon adds it.
InfoBalloon* CreateInfoBalloon(const uint32_t* candidates, int count, int32_t mode, MfsNode* tree, BalloonLink* links,
                               int withPointer, const Rect16* anchorRect) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !tree || count <= 0) {
    FreeMfsNode(tree);
    FreeBalloonLinks(&links);
    return nullptr;
  }
  auto* balloon = new (std::nothrow) InfoBalloon{};
  if (!balloon) {
    FreeMfsNode(tree);
    FreeBalloonLinks(&links);
    return nullptr;
  }
  balloon->overlay.callback = DrawBalloon;
  balloon->overlay.sketch = sketch;
  balloon->tree = tree;
  balloon->links = links;
  // The handles are taken now, while the objects the links point to are still known to be there;
  // later look-ups go by them.
  for (BalloonLink* link = links; link; link = link->next)
    balloon->targets.push_back({link, link->object ? link->object->handle : 0});
  balloon->mode = mode;
  balloon->withPointer = withPointer;
  balloon->pointerShown = withPointer;
  // A new balloon starts held, so the next call of FadeUnheldBalloons does not make it fade yet.
  balloon->countdown = kBalloonHeld;
  balloon->alpha = 1.0f;
  InitBalloonTextStyle(&balloon->style);
  balloon->style.word[kStyleSize] = int16_t(gRun.textSize > 0 ? gRun.textSize : kBalloonDefaultSize);
  LayoutText(balloon);
  // Needs the measured text, and runs before the balloon joins the list.
  PlaceBalloon(balloon, candidates, count, anchorRect);
  balloon->next = Head(sketch);
  sketch->balloons = balloon;
  balloon->frontOrder = ++gFrontCounter;
  PushOverlayHandler(&balloon->overlay);
  InvalidateBalloon(balloon);
  MotionServices().SetActivityBits(kActivityInfoBalloon);
  return balloon;
}

InfoBalloon* DescribeInBalloon(const uint32_t* candidates, int count, int withPointer, int32_t mode, GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object || mode < BalloonMode::kParents || mode > BalloonMode::kBoth) return nullptr;
  // The balloons that describe the object go first: they give it back its own hidden state, which the new
  // text marks.
  for (InfoBalloon* b = Head(sketch); b;) {
    // Taken before the balloon may be freed.
    InfoBalloon* next = b->next;
    if (b->object == object->handle) FreeInfoBalloon(b);
    b = next;
  }
  BalloonLink* links = nullptr;
  MfsNode* tree = BuildText(object, mode, &links);
  if (!tree) return nullptr;
  // Read after the old balloons have gone and before the object is shown, so that it is the
  // object's own state that is remembered.
  const int32_t hidden = object->hiddenState;
  InfoBalloon* balloon = CreateInfoBalloon(candidates, count, mode, tree, links, withPointer, &object->bounds);
  if (!balloon) return nullptr;
  balloon->object = object->handle;
  balloon->objectWasHidden = hidden == kHiddenByUser ? 1 : 0;
  balloon->objectStamp = object->changeStamp;
  // Showing comes last: the text has been built with its Hidden mark, and objectWasHidden makes
  // ReleaseTarget hide the object again. If showing changes the stamp, CheckPointer merely tests
  // the anchor once more.
  if (balloon->objectWasHidden) HideShowGObj(object, kShown, 0);
  return balloon;
}

void DescribeLinkedObject(GObj* object, int32_t mode) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object) return;
  uint32_t candidates[kMaxBalloonAnchors];
  int count = 0;
  const Rect16 w = sketch->windowRect;
  // Only an object that can be seen in the window offers anchors of its own; for others the
  // balloon goes to one of the quarter centres, so the array must hold at least four points.
  if (object->defined && IsShownObject(object) && RectsOverlap(object->bounds, w)) {
    const LabelAnchorOp anchor = GObjClassOf(object->classIndex).LabelAnchor;
    for (int p = 0; p < kMaxBalloonAnchors; ++p) {
      int16_t x = 0, y = 0;
      // Asks for one label position after another until the answer is 0 or the array is full.
      const int more = anchor ? anchor(object, p, &x, &y) : DefaultLabelAnchor(object, p, &x, &y);
      candidates[count++] = PackPoint(x, y);
      if (!more) break;
    }
    const BalloonPlacementRect bounds = FromRect16(object->bounds);
    for (InfoBalloon* b = Head(sketch); b; b = b->next) {
      // Closing only starts the countdown and leaves the list as it is, so the walk may go on. The
      // balloon whose link was clicked can be among these.
      if (CoveredShare(FromRect16(b->body), bounds) > kCoverShareToClose) StartBalloonClose(b);
    }
  } else {
    count = DefaultCandidates(candidates);
  }
  DescribeInBalloon(candidates, count, 1, mode, object);
}

void FadeUnheldBalloons() {
  // Works in two stages: a held balloon becomes idle, and an idle one starts to fade at the next
  // call. Pressing on A, B and C in turn thus leaves A fading, B idle and C held. A countdown
  // already running is not restarted.
  for (InfoBalloon* b = Head(CurrentSketch()); b; b = b->next) {
    if (b->countdown == kBalloonIdle) {
      StartCountdown(b, kBalloonFadeStepMs);
    } else if (b->countdown == kBalloonHeld) {
      b->countdown = kBalloonIdle;
    }
  }
}

void StartBalloonClose(InfoBalloon* balloon) {
  ReleaseTarget(balloon);
  balloon->mode = BalloonMode::kClosing;
  // A balloon that is already fading goes on from its present step, at the closing pace from then
  // on, because the tick picks the step length by mode.
  if (balloon->countdown <= 0) StartCountdown(balloon, kBalloonCloseStepMs);
}

// With all set the balloons are freed at once, each call unlinking the head until the list is
// empty. Otherwise they fade out and the tick frees them.
void CloseInfoBalloons(int all) {
  Sketch* sketch = CurrentSketch();
  if (all) {
    while (InfoBalloon* b = Head(sketch)) FreeInfoBalloon(b);
  } else {
    for (InfoBalloon* b = Head(sketch); b; b = b->next) StartBalloonClose(b);
  }
  MotionServices().ClearActivityBits(kActivityInfoBalloon);
}

void FreeInfoBalloon(InfoBalloon* balloon) {
  if (!balloon) return;
  // Unlinks from the sketch the balloon was made in, which need not be the current one.
  Sketch* sketch = balloon->overlay.sketch;
  for (InfoBalloon** at = reinterpret_cast<InfoBalloon**>(&sketch->balloons); *at; at = &(*at)->next) {
    if (*at == balloon) {
      *at = balloon->next;
      break;
    }
  }
  if (!sketch->balloons) MotionServices().ClearActivityBits(kActivityInfoBalloon);
  RemoveOverlayHandler(&balloon->overlay);
  InvalidateBalloon(balloon);
  // Must come before the tree is freed, since leaving the hover restyles a link in the text.
  ReleaseTarget(balloon);
  FreeMfsNode(balloon->tree);
  delete balloon;
}

int TickInfoBalloons() {
  Sketch* sketch = CurrentSketch();
  int moving = 0;
  // The next balloon is remembered first, because the current one may be freed in either of two
  // places below. The result is 1 while a countdown or a change of size still needs ticks.
  for (InfoBalloon* b = Head(sketch); b;) {
    InfoBalloon* next = b->next;
    // A described object that left the page takes its balloon with it.
    if (b->object && !LiveObject(b->object)) {
      FreeInfoBalloon(b);
      b = next;
      continue;
    }
    ForgetVanishedTargets(b);
    if (b->countdown > 0 && TimeStampReached(b->countdownDeadline)) {
      if (--b->countdown == 0) {
        FreeInfoBalloon(b);
        b = next;
        continue;
      }
      // The next deadline counts from now and not from the last one, so after a delay the steps do
      // not rush to catch up.
      GetTimeStamp(&b->countdownDeadline);
      AddMilliseconds(&b->countdownDeadline,
                      b->mode == BalloonMode::kClosing ? kBalloonCloseStepMs : kBalloonFadeStepMs);
      // The opacity follows the steps left: with half of them gone it is 0.5.
      b->alpha = float(b->countdown) / float(kBalloonFadeSteps);
      InvalidateBalloon(b);
    }
    CheckPointer(b);
    if (b->targetSize && TimeStampReached(b->sizeDeadline)) StepSize(b);
    if (b->countdown > 0 || b->targetSize) moving = 1;
    b = next;
  }
  return moving;
}

InfoBalloon* FindBalloonAtPoint(uint32_t point, BalloonLink** link) {
  // Cleared first, so the caller gets null on a miss as well.
  if (link) *link = nullptr;
  const Point16 p = UnpackPoint(point);
  InfoBalloon* found = nullptr;
  for (InfoBalloon* b = Head(CurrentSketch()); b; b = b->next) {
    const Rect16& r = b->body;
    if (p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom) continue;
    // The list runs in order of creation, not of depth, so each balloon is looked at and the
    // highest stamp wins. Edges count as inside.
    if (!found || b->frontOrder > found->frontOrder) found = b;
  }
  if (found && link && found->tree) {
    const Point16 origin{found->textOrigin.x, Clamp16(found->textOrigin.y + found->tree->ascent)};
    *link = FindLinkAtPoint(found->tree, p, origin, found->links);
  }
  return found;
}

void InfoToolEvent(int32_t* hoverCode, GObj* object, uint32_t point, int event) {
  Sketch* sketch = CurrentSketch();
  int32_t code = InfoHoverCode::kNothing;
  if (!sketch) {
    if (hoverCode) *hoverCode = code;
    return;
  }
  // Done before the look-ups, so that no event acts on a hover whose object has gone.
  for (InfoBalloon* b = Head(sketch); b; b = b->next) ForgetVanishedTargets(b);
  BalloonLink* link = nullptr;
  InfoBalloon* balloon = FindBalloonAtPoint(point, &link);
  InfoBalloon* hover = HoverBalloon(sketch);
  switch (event) {
    case InfoEvent::kMove:
      // What lies in front wins: a link, then its balloon, then the object beneath.
      code = link ? InfoHoverCode::kLink : balloon ? InfoHoverCode::kBalloon : object ? InfoHoverCode::kObject : code;
      SetBalloonHover(balloon, link, link ? kHoverOver : kHoverNone);
      break;
    case InfoEvent::kPress:
    case InfoEvent::kShiftPress:
      if (balloon && link) {
        // Must come before Hold, because fading turns a held balloon idle and would undo the hold
        // on the one just pressed.
        if (event == InfoEvent::kPress) FadeUnheldBalloons();
        Hold(balloon);
        SetBalloonHover(balloon, link, kHoverPressed);
        code = InfoHoverCode::kLink;
      } else if (balloon) {
        SetBalloonHover(nullptr, nullptr, kHoverNone);
        BringToFront(balloon);
        Hold(balloon);
        code = InfoHoverCode::kBalloon;
      } else if (object) {
        SetBalloonHover(nullptr, nullptr, kHoverNone);
        PressOnObject(object, point, event);
        code = InfoHoverCode::kObject;
      } else {
        SetBalloonHover(nullptr, nullptr, kHoverNone);
        PressOnEmptySpace(sketch);
      }
      break;
    case InfoEvent::kPressedMove:
      // The pressed link keeps the hover wherever the pointer goes and only changes its look, so
      // dragging off and back on before the release still acts.
      if (hover)
        SetBalloonHover(hover, hover->hoverLink,
                        balloon == hover && link == hover->hoverLink ? kHoverPressed : kHoverPressedOff);
      break;
    case InfoEvent::kRelease: {
      // Settled before the hover is moved, which overwrites the pressed state. The action itself
      // comes last, after the code is worked out, because it may free the balloon.
      const bool act = hover && hover->hoverState == kHoverPressed && balloon == hover && link == hover->hoverLink;
      SetBalloonHover(balloon, link, link ? kHoverOver : kHoverNone);
      code = link ? InfoHoverCode::kLink : balloon ? InfoHoverCode::kBalloon : object ? InfoHoverCode::kObject : code;
      if (act) ActOnLink(balloon, link);
      break;
    }
    default:
      break;
  }
  if (hoverCode) *hoverCode = code;
}

int InfoBalloonContextMenu(uint32_t point, int show) {
  InfoBalloon* balloon = FindBalloonAtPoint(point, nullptr);
  if (!balloon) return 0;
  // The answer 1 means that a balloon lies here, even when no menu is wanted or, for a hint or a
  // closing balloon, none exists.
  if (!show || balloon->mode > BalloonMode::kBoth) return 1;
  Hold(balloon);
  PopupMenu* menu = CreatePopupMenu();
  if (!menu) return 1;
  const auto text = [](int item) { return GroupString(kInformationGroup, item); };
  const auto item = [&](int index, int check) {
    return AppendToolMenuItem(nullptr, nullptr, menu, ToolMenuItemKind::kEnabled, text(index), check, 0);
  };
  const auto separator = [&] {
    return AppendToolMenuItem(nullptr, nullptr, menu, ToolMenuItemKind::kSeparator, {}, 0, 0);
  };
  const int32_t mode = balloon->mode;
  // Stops at the first item that cannot be added, and an incomplete menu is not shown, as its
  // positions would not match MenuPosition.
  const bool built = item(kPropertiesItem, 0) && separator() &&
                     item(kDescribeParentsItem, mode == BalloonMode::kParents) &&
                     item(kDescribeChildrenItem, mode == BalloonMode::kChildren) &&
                     item(kDescribeBothItem, mode == BalloonMode::kBoth) && separator() && item(kLargerItem, 0) &&
                     item(kSmallerItem, 0) && separator() && item(kCloseItem, 0);
  uint32_t command = 0;
  Sketch* sketch = balloon->overlay.sketch;
  if (built && Host().TrackPopupMenuAtSketchPoint(menu, point, &command) && command > 0) {
    // The program ran on while the menu was open: another sketch may be current, and the balloon may have gone.
    CurrentSketchScope scope(sketch);
    // Only the address is compared, so a balloon that has been freed is not read.
    for (InfoBalloon* b = Head(sketch); b; b = b->next)
      if (b == balloon) {
        RunBalloonMenuItem(balloon, int(command) - 1);
        break;
      }
  }
  // Reached on each path once the menu exists, whether or not something was chosen.
  DestroyPopupMenu(menu);
  return 1;
}

void RunBalloonMenuItem(InfoBalloon* balloon, int position) {
  if (!balloon) return;
  switch (position) {
    case MenuPosition::kProperties:
      OpenProperties(balloon);
      return;
    case MenuPosition::kDescribeParents:
    case MenuPosition::kDescribeChildren:
    case MenuPosition::kDescribeBoth: {
      // Position 3 gives 3 - 2 = 1, the mode that describes the children.
      const int32_t mode = position - MenuPosition::kDescribeParents;
      GObj* object = LiveObject(balloon->object);
      if (!object || mode == balloon->mode) return;
      // A copy is needed, because DescribeInBalloon frees this balloon before it places the new
      // one.
      const uint32_t anchor = balloon->anchor;
      DescribeInBalloon(&anchor, 1, balloon->withPointer, mode, object);
      return;
    }
    case MenuPosition::kLarger:
    case MenuPosition::kSmaller:
      ChangeSize(balloon, position == MenuPosition::kLarger);
      return;
    case MenuPosition::kClose:
      StartBalloonClose(balloon);
      return;
    default:
      return;
  }
}

// --- installation ---

struct InfoBalloonsScope::Saved {
  // Each installer takes the operations now in force with just the balloon entries replaced, so
  // the other entries go on working as before.
  InteractionServiceOpsInstaller services{Services()};
  ToolHandlerOpsInstaller handlers{Handlers()};
  CommandLinkOpsInstaller links{Links()};

  static InteractionServiceOps Services() {
    InteractionServiceOps ops = InstalledInteractionServiceOps();
    ops.FreeInfoBalloon = [](void* balloon) { FreeInfoBalloon(static_cast<InfoBalloon*>(balloon)); };
    ops.TickInfoBalloons = TickInfoBalloons;
    return ops;
  }
  static void Event(GObj* object, uint32_t point, int event) {
    // Passes the event on and reports what lies under the pointer, so each entry below also sets
    // the hover kind.
    int32_t code = InfoHoverCode::kNothing;
    InfoToolEvent(&code, object, point, event);
    SetHoverKind(code);
  }
  static ToolHandlerOps Handlers() {
    ToolHandlerOps ops = InstalledToolHandlerOps();
    ops.InfoBalloonAt = InfoBalloonContextMenu;
    // A press comes without a point, so the last one of the interaction is used.
    ops.InfoPress = [](GObj* object, int event) { Event(object, CurrentInteraction().lastPoint, event); };
    ops.InfoHover = [](GObj* object, uint32_t point) { Event(object, point, InfoEvent::kMove); };
    ops.InfoMove = [](uint8_t, uint32_t point) {
      Event(PickObjectAt(point, nullptr, 1, nullptr, nullptr), point, InfoEvent::kPressedMove);
    };
    ops.InfoEnd = [](int release, uint8_t) {
      const uint32_t point = CurrentInteraction().lastPoint;
      if (release) {
        Event(PickObjectAt(point, nullptr, 1, nullptr, nullptr), point, InfoEvent::kRelease);
      } else if (InfoBalloon* hover = HoverBalloon(CurrentSketch())) {
        // A press that is broken off leaves the link without acting on it.
        LeaveHover(hover);
      }
    };
    return ops;
  }
  static CommandLinkOps Links() {
    CommandLinkOps ops = InstalledCommandLinkOps();
    // Closes with the fade rather than at once.
    ops.CloseInfoBalloons = [] { CloseInfoBalloons(0); };
    return ops;
  }
};

InfoBalloonsScope::InfoBalloonsScope() : saved_(std::make_unique<Saved>()) {}
InfoBalloonsScope::~InfoBalloonsScope() = default;
