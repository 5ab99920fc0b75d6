#include <gtest/gtest.h>

#include <array>

#include "model/methods.h"
#include "model/sketch_tick.h"
#include "tests/motion/motion_fixture.h"

namespace vmrtest {
namespace alignment_test {

// A caption dragged alone snaps into line with a caption it comes within 4 pixels of.
struct AlignCase {
  Rect16 droppedAt;  // where the pointer alone would put the dragged caption
  Rect16 expected;
};

class AlignmentTest : public MotionTest, public ::testing::WithParamInterface<AlignCase> {
 protected:
  GObj* Caption(Rect16 bounds) {
    GObj* caption = Construct(Method::kTextWithReferences, {});
    caption->bounds = bounds;
    return caption;
  }
};

std::array<int, 4> Sides(const Rect16& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST_P(AlignmentTest, DraggedCaptionSnapsToItsNeighbour) {
  Caption({100, 100, 160, 115});
  GObj* dragged = Caption({200, 200, 260, 215});
  ASSERT_EQ(BeginDragOf(dragged, 230, 207, dragged), 1);
  const Rect16& to = GetParam().droppedAt;
  MoveTo(230 + to.left - 200, 207 + to.top - 200);
  SketchTick(nullptr);
  EXPECT_EQ(Sides(dragged->bounds), Sides(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Neighbours, AlignmentTest,
    ::testing::Values(AlignCase{{103, 118, 163, 133}, {100, 116, 160, 131}},    // below, left edges 3 apart
                      AlignCase{{96, 117, 156, 132}, {100, 116, 160, 131}},     // below, left edges 4 apart
                      AlignCase{{105, 118, 165, 133}, {105, 116, 165, 131}},    // 5 apart: only the gap closes
                      AlignCase{{99, 82, 159, 97}, {100, 84, 160, 99}},         // above
                      AlignCase{{163, 102, 223, 117}, {161, 100, 221, 115}},    // right: tops line up
                      AlignCase{{300, 300, 360, 315}, {300, 300, 360, 315}}));  // no neighbour

}  // namespace alignment_test
}  // namespace vmrtest
