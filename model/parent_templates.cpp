#include "model/parent_templates.h"

#include <cstdio>
#include <iterator>

namespace {

// Shorthands for the genera the templates name.
// clang-format off
constexpr uint32_t Rep = kTemplateRepeat, Any = kTemplateAny, Cnt = kTemplateCounted, Either = kTemplateEitherOf,
                   End = kTemplateEnd;
constexpr uint32_t Point = 4, PathObject5 = 5, StraightObject = 7, Curve8 = 8, Line = 12, Ray = 13, Segment = 14,
                   Polygon = 15, Text17 = 17, Circle = 22, Arc23 = 23, Arc24 = 24, Measurement28 = 28, Axis = 33,
                   CoordinateSystem = 34, DistanceMeasurement = 43, AngleMeasurement = 44, Measurement46 = 46,
                   Function = 54, Picture = 62, AngleMarker = 74, Distance77 = 77, Circle78 = 78, PreImage80 = 80,
                   Curve81 = 81, Area82 = 82, PerimeteredInterior = 83, PlottedPath = 84, SimplePath87 = 87,
                   PreImage88 = 88, RayOrSegment = 89;

// Every template in one block; kTemplateStart gives where each begins. Every list carries its own 0.
constexpr uint32_t kTemplateElements[] = {
    0,                                                       // 0: accepts anything
    Segment, 0,                                              // 1
    Rep, Point, 0,                                           // 2
    Point, Distance77, 0,                                    // 3
    Point, StraightObject, 0,                                // 4
    StraightObject, StraightObject, 0,                       // 5
    Circle, 0,                                               // 6
    StraightObject, Curve8, 0,                               // 7
    Curve8, Curve8, 0,                                       // 8
    PathObject5, 0,                                          // 9
    AngleMarker, 0,                                          // 10
    PreImage88, Rep, Point, 0,                               // 11
    PreImage88, 0,                                           // 12
    PreImage88, Rep, DistanceMeasurement, 0,                 // 13
    PreImage88, AngleMeasurement, 0,                         // 14
    PreImage88, AngleMarker, 0,                              // 15
    PreImage88, Point, Point, Point, DistanceMeasurement, 0, // 16
    PreImage88, AngleMeasurement, DistanceMeasurement, 0,    // 17
    PreImage88, AngleMarker, DistanceMeasurement, 0,         // 18
    PreImage88, Point, AngleMeasurement, 0,                  // 19
    PreImage88, Point, AngleMarker, 0,                       // 20
    PreImage88, RayOrSegment, RayOrSegment, DistanceMeasurement, 0,  // 21
    PreImage88, Point, Segment, Segment, 0,                  // 22
    PreImage88, Point, Measurement46, 0,                     // 23
    PreImage88, StraightObject, 0,                           // 24
    Any, PathObject5, Point, Rep, Any, 0,                    // 25
    Rep, Any, 0,                                             // 26
    Polygon, 0,                                              // 27
    Cnt, 1, 2, Arc23, 0, Circle, Rep, Point, 0,              // 28
    StraightObject, 0,                                       // 29
    Rep, Either, Measurement28, Function, 0,                 // 30
    Point, CoordinateSystem, 0,                              // 31
    Line, CoordinateSystem, 0,                               // 32
    Circle, CoordinateSystem, 0,                             // 33
    Rep, Axis, 0,                                            // 34
    Cnt, 2, 3, Segment, Segment, 0, Rep, Point, 0,           // 35
    Circle78, 0,                                             // 36
    Area82, 0,                                               // 37
    CoordinateSystem, 0,                                     // 38
    Measurement28, CoordinateSystem, 0,                      // 39
    Measurement28, Measurement28, CoordinateSystem, 0,       // 40
    Function, CoordinateSystem, 0,                           // 41
    Rep, 1, 0,                                               // 42
    PreImage80, Rep, Measurement28, 0,                       // 43
    Function, End, 0,                                        // 44
    Circle, Point, Point, 0,                                 // 45
    Curve81, 0,                                              // 46
    PerimeteredInterior, 0,                                  // 47
    Area82, 0,                                               // 48
    Arc24, 0,                                                // 49
    Point, Point, CoordinateSystem, 0,                       // 50
    StraightObject, CoordinateSystem, 0,                     // 51
    Point, Text17, 0,                                        // 52
    Ray, Polygon, 0,                                         // 53
    Point, PathObject5, 0,                                   // 54
    Measurement28, PathObject5, 0,                           // 55
    SimplePath87, PlottedPath, 0,                            // 56
    Point, Picture, Point, Rep, Any, 0,                      // 57
    Point, Point, Point, Rep, Any, 0,                        // 58
    Picture, Any, 0,                                         // 59
    Picture, CoordinateSystem, 0,                            // 60
    Function, Function, CoordinateSystem, 0,                 // 61
};
// clang-format on
constexpr size_t kElementCount = std::size(kTemplateElements);

// Start of each template: a template begins after the 0 that ends the one before (a counted group holds a 0
// inside, so its end is found by its own length).
struct TemplateStarts {
  uint16_t start[kParentTemplateCount + 1];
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
static_assert(kTemplateStart.start[kParentTemplateCount] == kElementCount, "templates out of step");

// Measurement-like expectations a measurement may stand in for.
bool IsMeasurementLike(uint32_t element) {
  switch (element) {
    case 43:
    case 44:
    case 46:
    case 64:
    case 65:
    case 66:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::span<const uint32_t> ParentTemplate(uint32_t templateIndex) {
  if (templateIndex >= static_cast<uint32_t>(kParentTemplateCount)) return {};
  size_t from = kTemplateStart.start[templateIndex];
  size_t to = kTemplateStart.start[templateIndex + 1];
  return {kTemplateElements + from, to - from};
}

int MatchParentTemplate(uint32_t templateIndex, std::span<const GenusIndex> parentGenera, uint32_t constraintIndex) {
  if (templateIndex == kNoParentTemplate) return 1;
  std::span<const uint32_t> list = ParentTemplate(templateIndex);
  if (list.empty()) return 0;
  if (list[0] == 0) return 1;
  // Reads past a list's end give 0, which ends any list.
  auto at = [&](size_t i) -> uint32_t { return i < list.size() ? list[i] : 0; };

  size_t i = 0;
  if (list[0] == kTemplateCounted) i = parentGenera.size() == at(1) ? 3 : 3 + at(2);
  if (parentGenera.empty()) return at(i) == 0 || at(i) == kTemplateEnd ? 1 : 0;

  bool repeat = false;
  uint32_t e = 0;
  uint32_t first = 0, second = 0;  // alternatives of an either-of-two
  bool either = false;
  for (size_t p = 0; p < parentGenera.size(); ++p) {
    GenusIndex g = parentGenera[p];
    if (!repeat) {
      e = at(i++);
      // More parents than the list names: the document gives the method parents it does not take.
      if (e == kTemplateListEnd) return 0;
      if (e == kTemplateRepeat) {
        e = at(i++);
        repeat = true;
      }
      either = e == kTemplateEitherOf;
      if (either) {
        first = at(i);
        second = at(i + 1);
        i += 2;
      }
    }
    uint32_t expected = e;
    if (either) expected = GenusIsA(g, GenusIndex{first}) ? first : second;
    if (expected == kTemplateEnd) break;
    if (expected == kTemplateAny || GenusIsA(g, GenusIndex{expected})) continue;
    // A measurement may stand where a distance, angle or other measured value is asked for; that parent is
    // accepted and the others are still checked.
    if (IsMeasurementLike(expected) && !IsCompoundGenus(g) && GenusIsA(g, kGenusMeasurement)) continue;
    std::printf(
        "Constrained GObj (constraint=%i) mismatches parent genera template. Template expected %i, found %i, in "
        "(1-based) parent position %i.\n",
        static_cast<int>(constraintIndex), static_cast<int>(expected), static_cast<int>(ToU32(g)),
        static_cast<int>(p + 1));
    return 0;
  }
  if (repeat) return 1;
  return at(i) == 0 || at(i) == kTemplateEnd ? 1 : 0;
}
