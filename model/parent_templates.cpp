/*
 * Checks the genera of a construction's parents against a list of expected ones. All lists lie in
 * one constant array whose start offsets are computed at compile time; ParentTemplate cuts one
 * list out, ParentTemplateWalk hands out the expected element parent by parent, and
 * MatchParentTemplate compares it with the genus found. The walk keeps its position between calls,
 * so parents must be fed to it in order, and it needs the total parent count up front to choose a
 * branch of a counted list.
 */
#include "model/parent_templates.h"

#include <cstdio>
#include <iterator>

namespace {

// Shorthands for the control codes, and a genus as an element.
// clang-format off
constexpr uint32_t Rep = kTemplateRepeat, Any = kTemplateAny, Cnt = kTemplateCounted, Either = kTemplateEitherOf,
                   End = kTemplateEnd;
// Genera and control codes share one number space here. A genus numbered 0 or like one of the
// codes could not stand in a list, because the walk would read it as the end or as that code.
constexpr uint32_t G(GenusIndex g) { return ToU32(g); }
using namespace Genus;

// Every template in one block; kTemplateStart gives where each begins. Every list carries its own 0.
constexpr uint32_t kTemplateElements[] = {
    0,                                                           // 0: accepts anything
    G(kSegment), 0,                                              // 1
    Rep, G(kPoint), 0,                                           // 2
    G(kPoint), G(kDistance), 0,                                  // 3
    G(kPoint), G(kStraight), 0,                                  // 4
    G(kStraight), G(kStraight), 0,                               // 5
    G(kCircle), 0,                                               // 6
    G(kStraight), G(kCurve), 0,                                  // 7
    G(kCurve), G(kCurve), 0,                                     // 8
    G(kPath), 0,                                                 // 9
    G(kAngleMarker), 0,                                          // 10
    G(kPreImage), Rep, G(kPoint), 0,                             // 11
    G(kPreImage), 0,                                             // 12
    G(kPreImage), Rep, G(kDistanceMeasurement), 0,               // 13
    G(kPreImage), G(kAngleMeasurement), 0,                       // 14
    G(kPreImage), G(kAngleMarker), 0,                            // 15
    G(kPreImage), G(kPoint), G(kPoint), G(kPoint), G(kDistanceMeasurement), 0,  // 16
    G(kPreImage), G(kAngleMeasurement), G(kDistanceMeasurement), 0,  // 17
    G(kPreImage), G(kAngleMarker), G(kDistanceMeasurement), 0,   // 18
    G(kPreImage), G(kPoint), G(kAngleMeasurement), 0,            // 19
    G(kPreImage), G(kPoint), G(kAngleMarker), 0,                 // 20
    G(kPreImage), G(kRayOrSegment), G(kRayOrSegment), G(kDistanceMeasurement), 0,  // 21
    G(kPreImage), G(kPoint), G(kSegment), G(kSegment), 0,        // 22
    G(kPreImage), G(kPoint), G(kValueMeasurement), 0,            // 23
    G(kPreImage), G(kStraight), 0,                               // 24
    Any, G(kPath), G(kPoint), Rep, Any, 0,                       // 25
    Rep, Any, 0,                                                 // 26
    G(kPolygon), 0,                                              // 27
    Cnt, 1, 2, G(kArcObject), 0, G(kCircle), Rep, G(kPoint), 0,  // 28
    G(kStraight), 0,                                             // 29
    Rep, Either, G(kMeasurement), G(kFunction), 0,               // 30
    G(kPoint), G(kCoordinateSystem), 0,                          // 31
    G(kLine), G(kCoordinateSystem), 0,                           // 32
    G(kCircle), G(kCoordinateSystem), 0,                         // 33
    Rep, G(kAxis), 0,                                            // 34
    Cnt, 2, 3, G(kSegment), G(kSegment), 0, Rep, G(kPoint), 0,   // 35
    G(kCircleOrInterior), 0,                                     // 36
    G(kAnyArea), 0,                                              // 37
    G(kCoordinateSystem), 0,                                     // 38
    G(kMeasurement), G(kCoordinateSystem), 0,                    // 39
    G(kMeasurement), G(kMeasurement), G(kCoordinateSystem), 0,   // 40
    G(kFunction), G(kCoordinateSystem), 0,                       // 41
    Rep, G(kObject), 0,                                          // 42
    G(kGeometricPreImage), Rep, G(kMeasurement), 0,              // 43
    G(kFunction), End, 0,                                        // 44
    G(kCircle), G(kPoint), G(kPoint), 0,                         // 45
    G(kCircularCurve), 0,                                        // 46
    G(kPerimeteredInterior), 0,                                  // 47
    G(kAnyArea), 0,                                              // 48
    G(kArc), 0,                                                  // 49
    G(kPoint), G(kPoint), G(kCoordinateSystem), 0,               // 50
    G(kStraight), G(kCoordinateSystem), 0,                       // 51
    G(kPoint), G(kText), 0,                                      // 52
    G(kRay), G(kPolygon), 0,                                     // 53
    G(kPoint), G(kPath), 0,                                      // 54
    G(kMeasurement), G(kPath), 0,                                // 55
    G(kSimpleOrPlottedPath), G(kPlottedPath), 0,                 // 56
    G(kPoint), G(kPicture), G(kPoint), Rep, Any, 0,              // 57
    G(kPoint), G(kPoint), G(kPoint), Rep, Any, 0,                // 58
    G(kPicture), Any, 0,                                         // 59
    G(kPicture), G(kCoordinateSystem), 0,                        // 60
    G(kFunction), G(kFunction), G(kCoordinateSystem), 0,         // 61
};
// clang-format on
constexpr size_t kElementCount = std::size(kTemplateElements);

// Start of each template: a template begins after the 0 that ends the one before (a counted group holds a 0
// inside, so its end is found by its own length).
struct TemplateStarts {
  // The extra last entry holds the end of the final template, so the length of each one is the
  // next start minus its own.
  uint16_t start[kParentTemplateCount + 1];
  // Template 0 is a lone 0, so template 1 starts at 1. For template 28 (97, 1, 2, arc object, 0,
  // circle, ...) the jump of 3 + 2 lands on the circle, past the inner 0; the scan then stops at
  // the 0 that really ends the template.
  constexpr TemplateStarts() : start{} {
    size_t at = 0;
    for (int t = 0; t < kParentTemplateCount; ++t) {
      start[t] = static_cast<uint16_t>(at);
      if (kTemplateElements[at] == kTemplateCounted) {
        // 97, n, k, first branch (k elements), second branch up to its 0.
        at += 3 + kTemplateElements[at + 2];
      }
      while (kTemplateElements[at] != 0) ++at;
      ++at;
    }
    start[kParentTemplateCount] = static_cast<uint16_t>(at);
  }
};
constexpr TemplateStarts kTemplateStart{};
// A template added without raising kParentTemplateCount, or one that lost its closing 0, stops the
// build here or while the starts are computed, instead of shifting the later indexes.
static_assert(kTemplateStart.start[kParentTemplateCount] == kElementCount, "templates out of step");

// Measurement-like expectations a measurement may stand in for.
bool IsMeasurementLike(uint32_t element) {
  switch (element) {
    case G(kDistanceMeasurement):
    case G(kAngleMeasurement):
    case G(kValueMeasurement):
    case G(kParameter):
    case G(kDistanceParameter):
    case G(kAngleParameter):
      return true;
    default:
      return false;
  }
}

}  // namespace

// Template 1 runs from offset 1 to 3, which gives two elements: the segment and its 0.
std::span<const uint32_t> ParentTemplate(uint32_t templateIndex) {
  if (templateIndex >= static_cast<uint32_t>(kParentTemplateCount)) return {};
  size_t from = kTemplateStart.start[templateIndex];
  size_t to = kTemplateStart.start[templateIndex + 1];
  return {kTemplateElements + from, to - from};
}

ParentTemplateWalk::ParentTemplateWalk(uint32_t templateIndex, size_t parentCount)
    : list_(ParentTemplate(templateIndex)) {
  // For template 28, one parent starts at element 3 (the arc object, then 0); any other count
  // starts at 3 + 2 = 5 (a circle, then points). An empty list reads as 0 and leaves the position
  // at the start.
  if (At(0) == kTemplateCounted) i_ = parentCount == At(1) ? 3 : 3 + At(2);
}

uint32_t ParentTemplateWalk::Next(GenusIndex genus) {
  if (!repeat_) {
    element_ = At(i_++);
    // The position already stands past the 0, which in the first branch of a counted list is where
    // the second branch begins. The caller must therefore not call Next again after this answer.
    if (element_ == kTemplateListEnd) return kTemplateListEnd;
    // Once repeat_ is set the position no longer moves, and later calls answer from the stored
    // element. In template 11 the second parent reads the 95 and the point, and all further
    // parents get the point again.
    if (element_ == kTemplateRepeat) {
      element_ = At(i_++);
      repeat_ = true;
    }
    // This is tested after the repeat code so that the two combine: template 30 reads 95, then 99,
    // then its two alternatives.
    either_ = element_ == kTemplateEitherOf;
    if (either_) {
      first_ = At(i_);
      second_ = At(i_ + 1);
      i_ += 2;
    }
  }
  // The choice is made afresh for each parent, so under a repeat measurements and functions may be
  // mixed. A genus that fits neither alternative gets the second one, and the caller's comparison
  // then fails on it.
  if (either_) return GenusIsA(genus, GenusIndex{first_}) ? first_ : second_;
  return element_;
}

int MatchParentTemplate(uint32_t templateIndex, std::span<const GenusIndex> parentGenera, uint32_t constraintIndex) {
  // This has to come before the lookup: 62 is also the first index past the table, and
  // ParentTemplate would answer it with an empty list, which is refused below.
  if (templateIndex == kNoParentTemplate) return 1;
  std::span<const uint32_t> list = ParentTemplate(templateIndex);
  if (list.empty()) return 0;
  // Template 0 accepts any number of parents. It must return here, since the walk would answer the
  // list's end for the first parent and so refuse it.
  if (list[0] == 0) return 1;
  ParentTemplateWalk walk(templateIndex, parentGenera.size());
  for (size_t p = 0; p < parentGenera.size(); ++p) {
    GenusIndex g = parentGenera[p];
    const uint32_t expected = walk.Next(g);
    // More parents than the list names: the document gives the method parents it does not take.
    if (expected == kTemplateListEnd) return 0;
    // Complete then finds the 0 behind the code and accepts, so under template 44 a function
    // followed by any other parents matches.
    if (expected == kTemplateEnd) break;
    if (expected == kTemplateAny || GenusIsA(g, GenusIndex{expected})) continue;
    // A measurement may stand where a distance, angle or other measured value is asked for; that parent is
    // accepted and the others are still checked.
    if (IsMeasurementLike(expected) && !IsCompoundGenus(g) && GenusIsA(g, kMeasurement)) continue;
    // Where the list gives two alternatives, the expected number printed is the second one, as
    // Next falls back on it.
    std::printf(
        "Constrained GObj (constraint=%i) mismatches parent genera template. Template expected %i, found %i, in "
        "(1-based) parent position %i.\n",
        static_cast<int>(constraintIndex), static_cast<int>(expected), static_cast<int>(ToU32(g)),
        static_cast<int>(p + 1));
    return 0;
  }
  // Too few parents are refused here, without a diagnostic: a single point under template 4 leaves
  // the straight object unread. A repeated element needs at least one parent, because repeat_ is
  // set only when Next reaches it; template 2 with no parents gives 0.
  return walk.Complete() ? 1 : 0;
}
