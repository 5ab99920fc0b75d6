// A custom tool used click by click: givens of a genus that the construction tools make (segments, circles)
// are built from clicked points with a preview, or taken from an existing object under the pointer; the
// whole is one undo step named after the tool, and giving up leaves the sketch as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <QPoint>

#include "calc/calculation_object.h"
#include "calc/derivatives/derivative_functions.h"
#include "calc/expression_tokens.h"
#include "calc/measurement_display.h"
#include "calc/tables.h"
#include "foundation/list_heap.h"
#include "interact/custom_tools/tool_apply.h"
#include "interact/custom_tools/tool_build.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_define.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/pictures/pictures.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/resource_registry.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "model/undo_log.h"
#include "motion/motion_engine.h"
#include "motion/motion_services.h"
#include "tests/calc/calc_test_support.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/filled_picture.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace vmrtest {
namespace custom_tool_tracking_test {

// Drives custom tools through the pointer handlers and judges them by comparing the page's objects
// with a snapshot. Define runs the New Tool command on a selection of sample objects, and Choose
// stores the snapshot in before_ and makes the new tool the one in use. MoveTo, Glide and Click
// then feed packed positions to the tool dispatcher, while MadeSince and Of pick out what tracking
// added. The sample objects have to exist before Choose runs, or they would count as made by the
// tool. The fixture saves the shared interaction state on entry and puts it back when a test ends.
class NamingHost : public RecordingHost {
 public:
  // The fixed answer lets CreateNewToolCommand go through without a dialog, and it is the name
  // that the undo text "&Undo T" is checked against.
  bool AskNewToolName(std::u16string* name) override {
    *name = u"T";
    return true;
  }
};

// A picture table of the test's own, freed with what it still holds once the test's sketches are gone.
class OwnPictureTable {
 public:
  // The registry that was shared until now is what the call returns; it is kept so that the
  // destructor can install it again.
  OwnPictureTable() : previous_(SetSharedResourceRegistry(NewResourceRegistry())) {}
  ~OwnPictureTable() {
    // The order matters: the call works on whichever registry is shared, so it has to run while
    // the test's own is still installed. After the swap it would empty the previous one.
    FreeSharedResources();
    SetSharedResourceRegistry(previous_);
  }
  // A copy would free the pictures and restore the previous registry a second time, so copying is
  // ruled out.
  OwnPictureTable(const OwnPictureTable&) = delete;
  OwnPictureTable& operator=(const OwnPictureTable&) = delete;

 private:
  ResourceRegistry* previous_;
};

// Starts from the operations already installed and replaces one of them, so that a request to end
// tracking runs StopToolAction while the others keep their behaviour.
MotionOwnerOps ToolActionOwner() {
  MotionOwnerOps ops = InstalledMotionOwnerOps();
  ops.EndToolTracking = StopToolAction;
  return ops;
}

// Members are built in the order written and destroyed in reverse, so the kinds, services and
// picture table exist before the constructor makes a document. The destructor body destroys that
// document while all of them are still there.
class CustomToolTrackingTest : public ::testing::Test {
 protected:
  QueuedRefreshesCleared refreshes_;
  TextServicesScope text_;
  GeometricKindsScope kinds_;
  MeasurementKindsScope measurements_;
  CalculationObjectsScope calculations_;
  TablesScope tables_;
  PicturesScope pictures_;
  OwnPictureTable pictureTable_;
  CustomToolsScope customTools_;
  // New Tool shows the tool in the script view, which forgets it when its document goes.
  ScriptViewModelScope scriptView_;
  MotionEngineScope motion_;
  // ToolActionOwner copies the operations installed at this moment, so this member has to come
  // after the scopes above it.
  MotionOwnerOpsInstaller owners_{ToolActionOwner()};
  EngineDefaultsInstaller defaults_{PickDefaults()};
  MemoryReserveHeld reserve_;
  NamingHost host_;
  // Read before the constructor body touches the interaction state, so the destructor can put back
  // what was there before the test.
  InteractionRecord saved_ = CurrentInteraction();
  int32_t savedTool_ = CurrentToolType();
  SketchDocument* document_ = nullptr;
  Sketch* page_ = nullptr;
  Sketch* previous_ = nullptr;
  std::vector<GObj*> before_;

  CustomToolTrackingTest() {
    EXPECT_EQ(NewSketchDocument(nullptr, &document_), kResultOk);
    EXPECT_EQ(AddDocumentPage(kDocumentPages, document_, nullptr, 0, &page_), kResultOk);
    // The positions the tests move to and click lie between 20 and 200 on both axes, well inside
    // this rectangle.
    page_->windowRect = {0, 0, 399, 299};
    SetCurrentSketch(page_, &previous_);
    ActivateCurrentSketch();
  }
  // Tracking is ended and its pointer state reset while the document still exists, because both
  // can refer to its objects. The saved tool type and interaction record follow, and only then is
  // the document destroyed and the previous sketch made current.
  ~CustomToolTrackingTest() override {
    EndToolTracking(1, 1, 0);
    ResetConstructionPointerState();
    FreeStatusPrompt();
    SelectTool(ToolType::kArrowTranslate);
    MutableInteraction() = saved_;
    SetHoverKind(0);
    StoreInteractionState(InteractionState::kIdle);
    StoreToolType(savedTool_);
    DestroySketchDocument(document_);
    SetCurrentSketch(previous_, nullptr);
    ActivateCurrentSketch();
  }

  // Parents enter the list in the order given, and ParentObjectAt reads them back in that order,
  // which the checks on a segment's ends rely on. The object is recomputed at once, so its
  // geometry can be used as soon as the call returns.
  static GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents) {
    ListOffset list = 0;
    for (GObj* p : parents) ListHeapAppend(&list, p->handle);
    GObj* object = NewGObj(kShown, method, list, nullptr, 0, 1, 0, nullptr);
    RecomputeGObj(object, nullptr, 0);
    return object;
  }
  static GObj* Point(double x, double y) {
    GObj* p = Make(Method::kFree, {});
    PointGeometryOf(p).position = {x, y};
    // Make has already computed the point, but before it had this position, so it is computed
    // again.
    RecomputeGObj(p, nullptr, 0);
    return p;
  }
  // A function of x typed as text over the parents.
  static GObj* Function(const std::string& text, std::initializer_list<GObj*> parents) {
    // In the text, v0 stands for the first parent: "v0*x^2" over {m} is m times x squared.
    CalculationSpec spec{};
    EXPECT_EQ(InitExpressionRecord(ExpressionKind::kYOfX, &spec), 1);
    const std::vector<uint16_t> tokens = Tokens(text);
    // The initialised record comes with a token array of its own. It is released before the
    // pointer is replaced, as nothing else would refer to it afterwards.
    std::free(spec.tokens);
    // Allocated with malloc to match the free above, since the record's token array is handled
    // with the C allocator.
    spec.tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * tokens.size()));
    std::copy(tokens.begin(), tokens.end(), spec.tokens);
    spec.count = static_cast<int32_t>(tokens.size());
    ListOffset list = 0;
    for (GObj* p : parents) ListHeapAppend(&list, p->handle);
    GObj* f = NewGObj(kShown, Method::kFunction, list, &spec, 0, 1, 0, nullptr);
    RecomputeGObj(f, nullptr, 0);
    return f;
  }
  // Both coordinates are narrowed to 16 bits, so a position has to fit that range.
  static uint32_t P(int x, int y) { return PackPoint(static_cast<int16_t>(x), static_cast<int16_t>(y)); }
  static void MoveTo(int x, int y) { ToolMouseMove(0, P(x, y)); }
  // Moves there in steps of at most 5 pixels.
  static void Glide(int x0, int y0, int x1, int y1) {
    // The longer axis sets the number of moves: from (100, 100) to (160, 100) there are 12 moves
    // of 5 pixels. At least one move is made even when both ends coincide, and the last one, with
    // i equal to steps, lands exactly on the end.
    const int steps = std::max({1, std::abs(x1 - x0) / 5, std::abs(y1 - y0) / 5});
    for (int i = 1; i <= steps; ++i) MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  }
  // The move comes first so that what lies under the pointer is worked out for this position
  // before the button goes down.
  static void Click(int x, int y) {
    MoveTo(x, y);
    ToolMouseDown(0, P(x, y));
    ToolMouseUp(0, P(x, y));
  }
  // The selection defines the document's tool T, which is then chosen as the tool in use; the sketch's objects
  // before it was chosen are kept in before_.
  void DefineAndChoose(std::initializer_list<GObj*> objects) {
    Define(objects);
    Choose();
  }
  // The command works on the selection, so the order of the objects here is the order of
  // selecting. The new tool is read from the end of the document's list; with no list or an empty
  // one the result is null, which a caller can test.
  Sketch* Define(std::initializer_list<GObj*> objects) {
    DeselectAll();
    for (GObj* o : objects) SelectGObj(o);
    EXPECT_EQ(CreateNewToolCommand(), kResultOk);
    DeselectAll();
    ToolList* list = DocumentToolList(document_);
    return list && list->count ? ToolListItems(list)[list->count - 1].tool : nullptr;
  }
  // The ASSERT checks need a function that returns void, so the snapshot goes into before_ instead
  // of being returned. A failed check leaves this helper but not the test that called it.
  void Choose() {
    // Taken before the tool is selected, so that a preview made as soon as tracking starts already
    // counts as new.
    before_ = All();
    ToolList* list = DocumentToolList(document_);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(SelectCustomTool(list, static_cast<int32_t>(list->count) - 1), 1);
    ASSERT_EQ(CurrentInteractionState(), InteractionState::kConstructionTracking);
  }
  // Follows the page's own chain, so comparing two results checks the identity of the objects and
  // their order as well as their number.
  std::vector<GObj*> All() const {
    std::vector<GObj*> out;
    for (GObj* o = page_->firstObject; o; o = o->next) out.push_back(o);
    return out;
  }
  // The objects made since `before` (the sketch's objects then), previews included.
  std::vector<GObj*> MadeSince(const std::vector<GObj*>& before) const {
    std::vector<GObj*> out;
    for (GObj* o : All())
      if (std::find(before.begin(), before.end(), o) == before.end()) out.push_back(o);
    return out;
  }
  static std::vector<GObj*> Of(const std::vector<GObj*>& objects, ConstraintIndex method) {
    std::vector<GObj*> out;
    for (GObj* o : objects)
      if (o->constraintIndex == method) out.push_back(o);
    return out;
  }
  // The loop ends at the first index without a parent, so the number of parents need not be known.
  static std::vector<GObj*> Parents(const GObj* o) {
    std::vector<GObj*> out;
    for (int i = 0; GObj* p = ParentObjectAt(o, i); ++i) out.push_back(p);
    return out;
  }
  static PointD At(const GObj* p) { return PointGeometryOf(p).position; }
  static std::u16string UndoText() {
    // The menu template is filled in place, so the buffer has to start with the placeholders. The
    // trailing spaces left after filling are trimmed, which lets the tests compare with a plain
    // "&Undo T".
    char16_t buffer[256] = u"&Undo ^A^B ^C";
    UndoMenuText(buffer, kUndoCommand);
    std::u16string text(buffer);
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
  }
};

TEST_F(CustomToolTrackingTest, AConstructibleGivenIsBuiltFromTwoClicksAndTheStepsFollowInOneUndoStep) {
  struct Case {
    const char* what;
    ConstraintIndex given;  // the given's construction, from two points
    ConstraintIndex step;   // the step the tool makes on the given
  };
  const Case cases[] = {
      {"a segment and its midpoint", Method::kSegment, Method::kMidpoint},
      {"a circle and its interior", Method::kCircleByCentreAndPoint, Method::kCircleInterior},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The two points are not selected later, so the segment or circle itself becomes the tool's
    // given. They lie at y = 280, far from the clicks at y = 100.
    GObj* given = Make(c.given, {Point(300, 280), Point(380, 280)});
    DefineAndChoose({given, Make(c.step, {given})});
    // This refers to the fixture's snapshot, which Choose overwrites in the next round, so it
    // holds for the current case only.
    const std::vector<GObj*>& before = before_;
    MoveTo(20, 20);
    Click(100, 100);
    Glide(100, 100, 160, 100);
    // After the first click the given and its step are a preview that follows the pointer.
    std::vector<GObj*> made = MadeSince(before);
    ASSERT_EQ(Of(made, c.given).size(), 1u);
    ASSERT_EQ(Of(made, c.step).size(), 1u);
    EXPECT_TRUE(Of(made, c.given)[0]->provisional);
    EXPECT_TRUE(Of(made, c.step)[0]->provisional);
    EXPECT_TRUE(Of(made, c.step)[0]->defined);
    // The second parent of the preview is the point carried by the pointer, so it has to be where
    // the glide ended.
    EXPECT_EQ(At(Parents(Of(made, c.given)[0])[1]).x, 160);
    Click(160, 100);
    // With its last given filled the tool finishes by itself and does not start over.
    EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
    made = MadeSince(before);
    ASSERT_EQ(made.size(), 4u) << "two points, the given and the step";
    // Keeping the result turns the preview objects into lasting ones; a flag left set would mean
    // that part of the preview was not taken over.
    for (GObj* o : made) EXPECT_FALSE(o->provisional);
    const std::vector<GObj*> givens = Of(made, c.given);
    ASSERT_EQ(givens.size(), 1u);
    const std::vector<GObj*> ends = Parents(givens[0]);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(At(ends[0]).x, 100);
    EXPECT_EQ(At(ends[1]).x, 160);
    const std::vector<GObj*> steps = Of(made, c.step);
    ASSERT_EQ(steps.size(), 1u);
    // The step has to hang on the given just built from the clicks, not on the sample the tool was
    // defined from.
    EXPECT_EQ(Parents(steps[0]), std::vector<GObj*>{givens[0]});
    EXPECT_TRUE(steps[0]->defined);
    EXPECT_NE(steps[0]->nextSelected, kGObjUnlinked) << "the tool's results are selected";
    EXPECT_EQ(UndoText(), u"&Undo T");
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    EXPECT_EQ(All(), before) << "one undo takes away everything the tool made";
    SelectTool(ToolType::kArrowTranslate);
    // The log is emptied so that the second case starts with no entry of the first, both for the
    // undo text and for the undo itself.
    DiscardUndoLog();
  }
}

// A given of the genus Polygon is made as the polygon tool makes one (a triangle given is matched only by an
// existing triangle).
TEST_F(CustomToolTrackingTest, APolygonGivenIsClosedByAClickOnItsFirstVertex) {
  const QPoint corners[7] = {{160, 100}, {137, 147}, {87, 159}, {46, 127}, {46, 73}, {87, 41}, {137, 53}};
  std::vector<GObj*> vertices;
  // The sample is shifted clear of the polygon drawn later: the corner (160, 100) becomes the
  // vertex (360, 250).
  for (const QPoint& c : corners) vertices.push_back(Point(c.x() + 200, c.y() + 150));
  // Make takes a fixed list of parents, while these are collected in a vector, so the parent list
  // is built by hand.
  ListOffset list = 0;
  for (GObj* v : vertices) ListHeapAppend(&list, v->handle);
  GObj* heptagon = NewGObj(kShown, Method::kPolygon, list, nullptr, 0, 1, 0, nullptr);
  RecomputeGObj(heptagon, nullptr, 0);
  ASSERT_EQ(EffectiveGenus(heptagon), Genus::kPolygon);
  // A point on its boundary, at the path's parameter 0.
  const PathInterfaceRecord* path = PathInterfaceOfObject(heptagon);
  ASSERT_NE(path, nullptr);
  ListOffset onParents = 0, parameter = 0;
  ListHeapAppend(&onParents, heptagon->handle);
  // How many words a parameter takes depends on the kind of path, so the count comes from the
  // path's interface; setting them all to zero gives parameter 0.
  for (uint16_t w = 0; w < path->ParamWords; ++w) ListHeapAppend(&parameter, 0);
  GObj* on = NewGObj(kShown, Method::kPointOnPath, onParents, nullptr, parameter, 1, 0, nullptr);
  RecomputeGObj(on, nullptr, 0);
  ASSERT_TRUE(on->defined);
  // The vertices are left out of the selection, which makes the heptagon the one given and the
  // point on it the one step.
  Sketch* tool = Define({heptagon, on});
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(tool->givenCount, 1);
  // The given asks for any polygon (a point on a path would take any path).
  tool->toolGivens[0].genus = Genus::kPolygon;
  // Selecting the tool starts tracking at once, so the given's genus has to be changed before this
  // call.
  Choose();
  MoveTo(20, 20);
  QPoint at{20, 20};
  // Each corner is clicked once, starting from where the last click left the pointer. The closing
  // click is left out, so that the state can be checked with seven vertices placed and the polygon
  // still open.
  for (const QPoint& c : corners) {
    Glide(at.x(), at.y(), c.x(), c.y());
    Click(c.x(), c.y());
    at = c;
  }
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kConstructionTracking) << "a polygon goes on until closed";
  Glide(at.x(), at.y(), corners[0].x(), corners[0].y());
  Click(corners[0].x(), corners[0].y());
  ASSERT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  const std::vector<GObj*> made = MadeSince(before_);
  const std::vector<GObj*> polygons = Of(made, Method::kPolygon);
  ASSERT_EQ(polygons.size(), 1u);
  // The closing click reuses the first vertex, so there are seven parents and not eight.
  EXPECT_EQ(Parents(polygons[0]).size(), 7u);
  ASSERT_EQ(Of(made, Method::kPointOnPath).size(), 1u);
  EXPECT_EQ(Parents(Of(made, Method::kPointOnPath)[0]), polygons);
  EXPECT_EQ(made.size(), 9u) << "seven vertices, the polygon and the step";
  EXPECT_EQ(UndoText(), u"&Undo T");
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(All(), before_);
}

TEST_F(CustomToolTrackingTest, EscapeAfterTheFirstClickLeavesTheSketchAsItWas) {
  GObj* ab = Make(Method::kSegment, {Point(300, 280), Point(380, 280)});
  DefineAndChoose({ab, Make(Method::kMidpoint, {ab})});
  const std::vector<GObj*>& before = before_;
  ResultCode result = 0;
  // Read after the tool was defined, so that the comparison at the end covers just the tracking
  // that is given up.
  const void* undo = GetUndoEntry(1, &result);
  MoveTo(20, 20);
  Click(100, 100);
  Glide(100, 100, 160, 130);
  ASSERT_EQ(MadeSince(before).size(), 4u) << "the first point, the pointer's point, the preview and its step";
  // StopToolAction plays the part of the Escape key. The point placed by the first click has to go
  // as well as the preview.
  StopToolAction();
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  EXPECT_EQ(All(), before);
  EXPECT_EQ(GetUndoEntry(1, &result), undo) << "no undo entry";
}

TEST_F(CustomToolTrackingTest, AClickOnAnExistingSegmentTakesItAsTheGiven) {
  GObj* ab = Make(Method::kSegment, {Point(300, 280), Point(380, 280)});
  GObj* midpoint = Make(Method::kMidpoint, {ab});
  // This segment runs along y = 200 from x = 50 to x = 250, so its midpoint is (150, 200), exactly
  // where the pointer will come to rest.
  GObj* cd = Make(Method::kSegment, {Point(50, 200), Point(250, 200)});
  DefineAndChoose({ab, midpoint});
  const std::vector<GObj*>& before = before_;
  MoveTo(150, 150);
  Glide(150, 150, 150, 200);
  // Over the segment its midpoint shows at once, out of picking.
  std::vector<GObj*> made = MadeSince(before);
  ASSERT_EQ(Of(made, Method::kMidpoint).size(), 1u);
  EXPECT_TRUE(Of(made, Method::kMidpoint)[0]->provisional);
  // Leaving it takes the preview away again.
  Glide(150, 200, 150, 150);
  EXPECT_TRUE(Of(MadeSince(before), Method::kMidpoint).empty());
  Glide(150, 150, 150, 200);
  // Pressed without another move, since the glide ended here. The previewed midpoint lies under
  // the pointer too, and the press still has to reach the segment below it.
  ToolMouseDown(0, P(150, 200));
  ToolMouseUp(0, P(150, 200));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  made = MadeSince(before);
  ASSERT_EQ(made.size(), 1u) << "only the midpoint";
  EXPECT_EQ(made[0]->constraintIndex, Method::kMidpoint);
  EXPECT_FALSE(made[0]->provisional);
  // The kept midpoint belongs to the segment under the pointer, not to the one the tool was
  // defined from.
  EXPECT_EQ(Parents(made[0]), std::vector<GObj*>{cd});
  EXPECT_EQ(At(made[0]).x, 150);
  EXPECT_EQ(UndoText(), u"&Undo T");
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(All(), before);
}

TEST_F(CustomToolTrackingTest, APictureStepShowsTheRecordedPicturesImage) {
  GObj* point = Point(300, 250);
  GObj* picture = Make(Method::kPictureCentred, {point});
  ASSERT_EQ(picture->classIndex, ObjClass::kPicture);
  // Gives the sample a solid picture of 20 by 10, a size that can be recognised again in the
  // tool's result.
  ShowFilledImage(picture, 20, 10, 0xFF00FF00);
  RecomputeGObj(picture, nullptr, 0);
  const int32_t image = PictureHeadOf(picture)->imageId;
  ASSERT_NE(image, 0);
  DefineAndChoose({point, picture});
  const std::vector<GObj*>& before = before_;
  MoveTo(20, 20);
  // The tool's one given is a point, so a single click completes it.
  Click(100, 100);
  ASSERT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  const std::vector<GObj*> made = Of(MadeSince(before), Method::kPictureCentred);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(PictureHeadOf(made[0])->imageId, image) << "the original's image, not the placeholder";
  // The image is looked up by its id as well, because an equal id alone would not show that the
  // table still holds the picture.
  const PictureRecord* shown = PictureRecordOfId(static_cast<uint32_t>(PictureHeadOf(made[0])->imageId));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width, 20);
  EXPECT_EQ(shown->height, 10);
}

TEST_F(CustomToolTrackingTest, AGivenNoToolConstructsIsTakenFromTheObjectUnderThePointer) {
  // The arc has its centre at (200, 150) and a radius of 60, so its top is at (200, 90), where the
  // pointer is taken below.
  GObj* arc = Make(Method::kArcByCentre, {Point(200, 150), Point(260, 150), Point(140, 150)});
  GObj* angle = Make(Method::kMeasureArcAngle, {arc});
  DefineAndChoose({arc, angle});
  // There is no way to build an arc from clicks here, so tracking waits for an object to be picked
  // instead of a point to be placed.
  EXPECT_EQ(CurrentToolTracking().subState, TrackingSubState::kObject);
  MoveTo(20, 20);
  EXPECT_EQ(CurrentToolTracking().hoverKind, HoverTarget::kNothing);
  Glide(20, 20, 200, 90);
  ASSERT_EQ(CurrentToolTracking().hoverObject, arc);
  EXPECT_EQ(Of(MadeSince(before_), Method::kMeasureArcAngle).size(), 1u) << "the step shows at once";
  // At y = 60 the pointer is 30 pixels outside the arc, which is enough to lose it.
  Glide(200, 90, 200, 60);
  EXPECT_EQ(CurrentToolTracking().hoverKind, HoverTarget::kNothing);
  EXPECT_TRUE(MadeSince(before_).empty()) << "and goes with the pointer";
  Click(200, 90);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  const std::vector<GObj*> made = MadeSince(before_);
  // A new measurement is made although the sketch already holds an equal one on the same arc, the
  // sample the tool was defined from.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(Parents(made[0]), std::vector<GObj*>{arc});
  EXPECT_EQ(UndoText(), u"&Undo T");
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(All(), before_);
}

TEST_F(CustomToolTrackingTest, AnAssumedGivenTheSketchLacksIsClickedAndTakesItsLabel) {
  GObj* a = Point(300, 280);
  GObj* b = Point(380, 280);
  Sketch* tool = Define({a, b, Make(Method::kSegment, {a, b})});
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(tool->givenCount, 2);
  {
    // The given and its label belong to the tool's sketch, which therefore has to be the current
    // one while they are changed.
    CurrentSketchScope current(tool);
    GObj* given = tool->toolObjects[0];
    SetUsesLabelInTools(given, 1);
    SetGivenLabel(given, u"Q", 0);
  }
  // Moves the given marked as assumed to the front. It was the second point selected, so without
  // this the first click would fill the other given.
  SortGivensMatchedFirst(tool);
  Choose();
  MoveTo(20, 20);
  Click(100, 100);
  Glide(100, 100, 200, 100);
  Click(200, 100);
  ASSERT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  const std::vector<GObj*> made = MadeSince(before_);
  const std::vector<GObj*> segments = Of(made, Method::kSegment);
  ASSERT_EQ(segments.size(), 1u);
  // The assumed given is asked for first.
  const std::vector<GObj*> ends = Parents(segments[0]);
  ASSERT_EQ(ends.size(), 2u);
  // The order of the segment's ends follows the recorded segment, not the order of the clicks, so
  // the first clicked point is found by its position, x = 100.
  GObj* q = At(ends[0]).x == 100 ? ends[0] : ends[1];
  ASSERT_EQ(At(q).x, 100);
  int length = 0;
  const char16_t* text = GetLabelText(q, kLabelRequest, &length);
  EXPECT_EQ(std::u16string(text, static_cast<size_t>(length)), u"Q");
  EXPECT_TRUE(IsLabelShown(q));
}

// T: the length m of a given segment, f(x) = m·x² and its derivative f′.
TEST_F(CustomToolTrackingTest, DerivativesOfTheStepsAreMadeExactWhenKeptAndGoWhenCancelled) {
  GObj* ab = Make(Method::kSegment, {Point(300, 280), Point(380, 280)});
  GObj* m = Make(Method::kMeasureLength, {ab});
  GObj* f = Function("v0*x^2", {m});
  DeselectAll();
  // The derivative command works on the selection, so the function has to be the one object
  // selected.
  SelectGObj(f);
  ASSERT_EQ(DefineDerivativeCommand(), kResultOk);
  ASSERT_EQ(Of(All(), Method::kDerivative).size(), 1u);
  GObj* derivative = Of(All(), Method::kDerivative)[0];
  ASSERT_EQ(derivative->genus, Genus::kExactDerivative);
  // The cancelled run comes first because it has to leave the sketch untouched, so the run that is
  // kept starts from the same objects.
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "kept");
    DefineAndChoose({ab, m, f, derivative});
    MoveTo(20, 20);
    Click(100, 100);
    Glide(100, 100, 160, 100);
    // The preview's derivative is an approximate one, waiting to be made exact.
    std::vector<GObj*> previewed = Of(MadeSince(before_), Method::kDerivative);
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_EQ(previewed[0]->genus, Genus::kApproximateDerivative);
    // The tracking record holds a list of derivatives still to be made exact. It should contain
    // one entry during the preview and be back at 0, no list at all, after either ending.
    uint32_t waiting = 0;
    ListCount(CurrentToolTracking().derivatives, &waiting);
    EXPECT_EQ(waiting, 1u);
    if (cancel) {
      StopToolAction();
      EXPECT_EQ(All(), before_) << "no function or derivative is left";
    } else {
      Click(160, 100);
      const std::vector<GObj*> made = MadeSince(before_);
      ASSERT_EQ(Of(made, Method::kFunction).size(), 1u);
      const std::vector<GObj*> derivatives = Of(made, Method::kDerivative);
      ASSERT_EQ(derivatives.size(), 1u);
      EXPECT_EQ(derivatives[0]->genus, Genus::kExactDerivative) << "made exact once the tool's work is kept";
      // The derivative's first parent has to be the function built by this run, not the sample
      // function.
      EXPECT_EQ(ParentObjectAt(derivatives[0], 0), Of(made, Method::kFunction)[0]);
    }
    EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
    EXPECT_EQ(CurrentToolTracking().derivatives, 0u);
    // Checks the list heap as a whole, since both endings have to give back the lists used for the
    // preview.
    EXPECT_EQ(ListHeapCheck(), 1);
  }
}

}  // namespace custom_tool_tracking_test
}  // namespace vmrtest
