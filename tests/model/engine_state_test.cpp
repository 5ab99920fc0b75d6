/*
 * Exercises state that the engine keeps once per process: the reference-counted registry of shared
 * resources, the pending quit, what the clipboard offers and how the Paste item follows it, and
 * the listeners run at shut-down. Services are replaced by tables of callbacks that capture
 * nothing, so they reach a test's data through the global pointers and values declared here. A
 * fixture sets these before its test runs and clears them afterwards; the registry and the current
 * sketch are likewise put back or cleared, so that one test does not see what another left.
 */
#include "model/engine_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "foundation/shutdown_list.h"
#include "foundation/worker_pool.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/resource_registry.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "tests/support/fixture_sketch.h"

namespace engine_state_test {

// --- the shared resource registry ---

// A resource: a size pair and a payload; freed resources are counted.
struct Image {
  uint32_t width, height, pixel;
};
std::vector<Image*>* gFreed = nullptr;

SharedResourceOps ImageOps() {
  SharedResourceOps ops{};
  ops.Key = [](void* r) {
    auto* image = static_cast<Image*>(r);
    // The pixel is left out, so images that differ only there get the same key and Equal has to
    // tell them apart: {1, 2, 3} and {1, 2, 4} both give 258.
    return image->width * 256 + image->height;
  };
  ops.Equal = [](void* a, void* b) {
    auto* x = static_cast<Image*>(a);
    auto* y = static_cast<Image*>(b);
    return x->width == y->width && x->height == y->height && x->pixel == y->pixel ? 1 : 0;
  };
  ops.Free = [](void* r) {
    // The address is noted before the delete and serves only for comparison afterwards. gFreed
    // must be set whenever a resource can be freed.
    gFreed->push_back(static_cast<Image*>(r));
    delete static_cast<Image*>(r);
  };
  return ops;
}

class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() : ops_(ImageOps()) {
    gFreed = &freed_;
    previous_ = SetSharedResourceRegistry(NewResourceRegistry());
  }
  ~RegistryTest() override {
    // Has to come first: it frees the test's registry while the callbacks and gFreed still work,
    // and it would empty the previous registry if that were put back before it.
    FreeSharedResources();
    SetSharedResourceRegistry(previous_);
    gFreed = nullptr;
  }
  std::vector<Image*> freed_;
  SharedResourceOpsInstaller ops_;
  ResourceRegistry* previous_ = nullptr;
};

TEST_F(RegistryTest, EqualImagesShareOneIdUntilTheLastRelease) {
  auto* a = new Image{3, 4, 7};
  auto* b = new Image{3, 4, 7};
  uint32_t id = AddSharedResource(a, 0);
  EXPECT_EQ(id, 1u);
  // The registry takes over the pointer it is given. As b equals a, it frees b at once, adds a
  // reference to a and returns the first id, so the caller must go on with the id and not with b.
  EXPECT_EQ(AddSharedResource(b, 0), id);
  EXPECT_EQ(freed_, std::vector<Image*>{b});
  // Ids start at 1, so id 1 lives in slot 0, and 0 is left to mean no resource.
  EXPECT_EQ(SharedResourceRegistry()->slotArray[0].references, 2u);
  ReleaseSharedResource(id);
  EXPECT_EQ(GetSharedResource(id), a);
  ReleaseSharedResource(id);
  EXPECT_EQ(freed_, (std::vector<Image*>{b, a}));
  EXPECT_EQ(GetSharedResource(id), nullptr);
  ReleaseSharedResource(id);  // a free slot: ignored
  EXPECT_EQ(freed_.size(), 2u);
}

TEST_F(RegistryTest, UniqueResourcesAreNeverShared) {
  uint32_t shared = AddSharedResource(new Image{1, 1, 1}, 0);
  uint32_t unique = AddSharedResource(new Image{1, 1, 1}, 1);
  EXPECT_NE(unique, shared);
  // A later equal resource finds the shareable entry, never the unique one.
  EXPECT_EQ(AddSharedResource(new Image{1, 1, 1}, 0), shared);
  ReleaseSharedResource(shared);
  // The entry had two references, one from the first call and one from the equal image added
  // later. That duplicate was freed on arrival and the original goes now, which makes the two
  // frees counted below.
  ReleaseSharedResource(shared);
  EXPECT_NE(AddSharedResource(new Image{1, 1, 1}, 0), unique);
  EXPECT_EQ(freed_.size(), 2u);
}

TEST_F(RegistryTest, TheNinthResourceGrowsTheRegistryAndBadIdsGiveNothing) {
  for (uint32_t i = 0; i < 8; ++i) AddSharedResource(new Image{i, 0, 0}, 0);
  EXPECT_EQ(SharedResourceRegistry()->slotCount, 8);
  // Eight slots are full, so the ninth resource adds another eight. Afterwards 17 is past the end
  // and 10 is a valid slot that is still empty; both must read as null.
  EXPECT_EQ(AddSharedResource(new Image{9, 0, 0}, 0), 9u);
  EXPECT_EQ(SharedResourceRegistry()->slotCount, 16);
  EXPECT_EQ(GetSharedResource(0), nullptr);
  EXPECT_EQ(GetSharedResource(17), nullptr);
  EXPECT_EQ(GetSharedResource(10), nullptr);
  // Nothing is asserted here: the calls only have to return without touching a slot.
  AddSharedResourceRef(0);
  AddSharedResourceRef(17);
}

TEST_F(RegistryTest, GrowthDoublesItsStepPastTenSteps) {
  // At a step of 8, 81 resources need 11 steps, or 88 slots. The 89th finds more than ten steps in
  // use, so the step doubles to 16 and the registry grows to 88 + 16 = 104.
  for (uint32_t i = 0; i < 81; ++i) AddSharedResource(new Image{i, 1, 0}, 0);
  EXPECT_EQ(SharedResourceRegistry()->slotCount, 88);
  EXPECT_EQ(SharedResourceRegistry()->growth, 8);
  for (uint32_t i = 81; i < 89; ++i) AddSharedResource(new Image{i, 1, 0}, 0);
  EXPECT_EQ(SharedResourceRegistry()->growth, 16);
  EXPECT_EQ(SharedResourceRegistry()->slotCount, 104);
}

TEST_F(RegistryTest, FreeingTheRegistryFreesWhatIsStillHeld) {
  AddSharedResource(new Image{1, 2, 3}, 0);
  AddSharedResource(new Image{1, 2, 4}, 0);
  FreeSharedResources();
  EXPECT_EQ(freed_.size(), 2u);
  EXPECT_EQ(SharedResourceRegistry(), nullptr);
  // Without a registry nothing can be stored, and 0 is returned. The fixture's destructor then
  // frees once more, so freeing has to accept a missing registry too.
  EXPECT_EQ(AddSharedResource(nullptr, 0), 0u);
}

// --- the pending quit and the clipboard ---

std::vector<int>* gDirty = nullptr;
int gShiftVariants = 0;
GObj* gSourcePicture = nullptr;

class ClipboardTest : public ::testing::Test {
 protected:
  ClipboardTest() : interaction_(Interaction()), pictures_(Pictures()) {
    gDirty = &dirty_;
    ClearEngineInteractionFlags();
  }
  ~ClipboardTest() override {
    ClearEngineInteractionFlags();
    SetCurrentSketch(nullptr, nullptr);
    ActivateCurrentSketch();
    gDirty = nullptr;
    gSourcePicture = nullptr;
    gShiftVariants = 0;
  }
  static InteractionServiceOps Interaction() {
    InteractionServiceOps ops{};
    ops.MarkCommandsDirty = [](int category) {
      // The callbacks are installed before the constructor sets gDirty, so a call may arrive while
      // it is null.
      if (gDirty) gDirty->push_back(category);
    };
    ops.ShiftVariantsInForce = [] { return gShiftVariants; };
    return ops;
  }
  static PictureServiceOps Pictures() {
    PictureServiceOps ops{};
    // Only the object a test names counts as a source picture; for others the answer is null, as
    // for an object without one.
    ops.FindSourcePicture = [](GObj* object) { return object == gSourcePicture ? object : nullptr; };
    return ops;
  }
  std::vector<int> dirty_;
  InteractionServiceOpsInstaller interaction_;
  PictureServiceOpsInstaller pictures_;
};

TEST_F(ClipboardTest, PendingQuitKeepsItsValuesAfterClearing) {
  int32_t save = -1, close = -1;
  EXPECT_FALSE(GetPendingQuit(&save, &close));
  SetPendingQuit(1, 1);
  EXPECT_TRUE(GetPendingQuit(&save, &close));
  EXPECT_EQ(save, 1);
  EXPECT_EQ(close, 1);
  // Ends the pending state but keeps the save value, which may be read until
  // ClearEngineInteractionFlags resets it to 0.
  ClearPendingQuit();
  EXPECT_FALSE(GetPendingQuit(nullptr, nullptr));
  EXPECT_EQ(PendingQuitSaveValue(), 1);
  ClearEngineInteractionFlags();
  EXPECT_EQ(PendingQuitSaveValue(), 0);
}

TEST_F(ClipboardTest, ThePictureGenusIsMappedAndOnlyChangesRefreshCommands) {
  const GenusId drawing = GenusTable[ToU32(Genus::kDrawing)].StableGenusId;
  const GenusId point = GenusTable[ToU32(Genus::kPoint)].StableGenusId;
  // The arguments are flags for what the clipboard holds, followed by the stable id of the
  // picture's genus. The id is mapped to a genus index: a drawing stays a drawing, while the point
  // and the unmatched 0xFFFF below both fall back to kPicture.
  SetClipboardAvailability(0, 1, 1, 0, 1, drawing);
  EXPECT_EQ(CurrentClipboardAvailability().pictureGenus, Genus::kDrawing);
  EXPECT_EQ(dirty_, std::vector<int>{5});
  SetClipboardAvailability(0, 1, 1, 0, 1, drawing);
  // The same values again must not mark the commands dirty, so the count stays at 1.
  EXPECT_EQ(dirty_.size(), 1u);
  SetClipboardAvailability(0, 1, 1, 0, 1, point);
  EXPECT_EQ(CurrentClipboardAvailability().pictureGenus, Genus::kPicture);
  SetClipboardAvailability(0, 1, 1, 0, 1, GenusId{0xFFFF});
  EXPECT_EQ(CurrentClipboardAvailability().pictureGenus, Genus::kPicture);
}

TEST_F(ClipboardTest, PasteItemFollowsTheClipboardAndTheSelection) {
  const GenusId picture = GenusTable[ToU32(Genus::kPicture)].StableGenusId;
  const GenusId drawing = GenusTable[ToU32(Genus::kDrawing)].StableGenusId;
  vmrtest::FixtureSketch fixture;
  GObj* image = fixture.Add(ObjClass::kPicture, ConstraintIndex{0}, Genus::kPicture);
  gSourcePicture = image;

  // Rows are ordered by which condition wins. With an editor open only text matters; otherwise
  // sketch objects go before a picture, and a picture becomes a replacement when a source picture
  // is selected. The parameter is nonzero only in the two replacement rows.
  struct Case {
    const char* name;
    int active, editor, objects, text, picture, select, shift;
    GenusId genus;
    int32_t enabled, textIndex;
    uint32_t parameter;
  };
  const Case cases[] = {
      {"no active sketch", 0, 0, 1, 1, 1, 0, 0, picture, 0, 218, 0},
      {"editor with text", 1, 1, 0, 1, 0, 0, 0, picture, 1, 244, 0},
      {"editor without text", 1, 1, 1, 0, 1, 0, 0, picture, 0, 244, 0},
      {"sketch objects", 1, 0, 1, 0, 1, 1, 0, picture, 1, 218, 0},
      {"picture", 1, 0, 0, 0, 1, 0, 0, picture, 1, 240, 0},
      {"drawing", 1, 0, 0, 0, 1, 0, 0, drawing, 1, 241, 0},
      {"replacement picture", 1, 0, 0, 0, 1, 1, 0, picture, 1, 242, 0x10000001},
      {"replacement drawing, shift", 1, 0, 0, 0, 1, 1, 1, drawing, 1, 243, 1},
      {"only text", 1, 0, 0, 1, 0, 1, 0, picture, 0, 218, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetClipboardAvailability(c.objects, c.text, 0, 0, c.picture, c.genus);
    gShiftVariants = c.shift;
    // Setting the current sketch is not enough: ActivateCurrentSketch makes it, or the lack of
    // one, the active sketch that the handler looks at.
    CurrentSketchScope scope(c.active ? fixture.sketch() : nullptr);
    ActivateCurrentSketch();
    // Any pointer other than null means that an editor is open, so the sketch itself serves. It is
    // reset after the loop, before the fixture goes.
    fixture.sketch()->textEditor = c.editor ? fixture.sketch() : nullptr;
    {
      // Selecting needs a current sketch even in the row without an active one. This scope
      // supplies it and ends before the handler is called.
      CurrentSketchScope select(fixture.sketch());
      if (c.select) {
        SelectGObj(image);
      } else {
        // The selection lives on in the sketch from row to row, so it has to be cleared
        // explicitly.
        DeselectAll();
      }
    }
    CommandUpdateState state{};
    PasteUpdateHandler(18, 0, &state);
    EXPECT_EQ(state.enabled, c.enabled);
    EXPECT_EQ(state.textIndex, c.textIndex);
    EXPECT_EQ(state.parameter, c.parameter);
    EXPECT_EQ(state.action, kPasteAction);
    EXPECT_EQ(state.style, 0);
  }
  fixture.sketch()->textEditor = nullptr;
  CurrentSketchScope none(nullptr);
  ActivateCurrentSketch();
}

// --- the shut-down listener list ---

std::vector<int>* gStopped = nullptr;

TEST(ShutdownList, ListenersRunOnceHeadFirstAndLeaveTheList) {
  std::vector<int> stopped;
  gStopped = &stopped;
  auto record = [](void* data, int event) {
    // Packs the listener's number and the event into one integer: listener 2 with event 0 gives
    // 20.
    gStopped->push_back(static_cast<int>(reinterpret_cast<intptr_t>(data)) * 10 + event);
  };
  // The list keeps the addresses of these locals, so they must all be off it before the test
  // returns.
  ShutdownListener a{record, reinterpret_cast<void*>(1), 0, nullptr};
  ShutdownListener b{record, reinterpret_cast<void*>(2), 0, nullptr};
  ShutdownListener c{record, reinterpret_cast<void*>(3), 0, nullptr};
  AddShutdownListener(&a);
  AddShutdownListener(&b);
  AddShutdownListener(&b);
  AddShutdownListener(&c);
  RemoveShutdownListener(&c);
  RunShutdownListeners();
  // New listeners go to the head, so b runs before a. Adding b twice has no second effect, and c
  // was removed before the run.
  EXPECT_EQ(stopped, (std::vector<int>{20, 10}));
  EXPECT_FALSE(IsShutdownListener(&a));
  RunShutdownListeners();
  EXPECT_EQ(stopped.size(), 2u);
  gStopped = nullptr;
}

TEST(ShutdownList, TheWorkerPoolStopsWithTheList) {
  // Stops threads left from earlier tests, so that the pool has to start anew and join the
  // shut-down list again.
  ShutdownWorkerPool();
  WorkerSet set{};
  ASSERT_GT(AcquireWorkers(2, 8, &set), 0);
  // The workers are handed back before the shut-down, so that none is still held when the pool
  // stops.
  ReleaseWorkers(&set);
  RunShutdownListeners();
  EXPECT_EQ(CountWorkerThreads(), 0);
}

}  // namespace engine_state_test
