// What the kinds, the calculations and the labels answer the selection census, for CommandLayerScope to
// install.
#include <algorithm>
#include <string>

#include "calc/calculation_object.h"
#include "interact/menus/census_services.h"
#include "kinds/geometry/arcs.h"
#include "kinds/geometry/path_intersections.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"

// Copies the installed record and replaces four fields, so PlotMode and the rest keep what other
// owners gave; nothing takes effect until the caller installs the result.
CensusKindServiceOps CensusKindOwnerOps() {
  CensusKindServiceOps ops = InstalledCensusKindServiceOps();
  ops.CalculationKind = [](const GObj* object) -> int32_t {
    // The class is tested before CalculationPartOf reads the object as a calculation; null and
    // other classes give -1.
    return object && object->classIndex == ObjClass::kCalculation ? CalculationPartOf(object)->edit.kind : -1;
  };
  ops.CircleShapeOf = [](const GObj* object, CircleShape* shape) { return CircleShapeOf(object, shape) ? 1 : 0; };
  ops.PathIntersectionCount = [](const GObj* a, const GObj* b) -> int32_t {
    GObj* const pair[2] = {const_cast<GObj*>(a), const_cast<GObj*>(b)};
    GObj* ordered[2] = {};
    // -1 means the two paths could not be ordered as a pair, which stays distinct from a count of
    // 0.
    return OrderPathPairForIntersection(pair, ordered) ? CountPathIntersections(ordered[0], ordered[1]) : -1;
  };
  ops.LineMeetsPolygon = [](const GObj* straight, const GObj* polygon) {
    PointD crossing{};
    return FirstPerimeterCrossing(straight, polygon, &crossing) ? 1 : 0;
  };
  return ops;
}

CensusTextServiceOps CensusTextOwnerOps() {
  CensusTextServiceOps ops = InstalledCensusTextServiceOps();
  ops.CaptionState = [](const GObj* object) -> int32_t { return object ? LabelOf(&object->label)->level : 0; };
  ops.ObjectName = [](const GObj* object, char16_t* buffer, int size) {
    if (!buffer || size <= 0) return;
    // Emptied first, so each early return below leaves a valid empty string.
    buffer[0] = 0;
    if (!object) return;
    // The label as it stands (a caption state above 1 means it needs no raising), read as the text it shows:
    // c[1] reads c₁.
    int length = 0;
    const char16_t* label = GetLabelText(const_cast<GObj*>(object), kLabelNumbered, &length);
    if (!label || length <= 0) return;
    const std::u16string shown = PlainLabelText(std::u16string_view(label, static_cast<size_t>(length)));
    // One place is kept for the closing zero: with size 8, a 10-character text is cut to 7 and the
    // zero goes to buffer[7]; size 1 gives an empty string.
    const int written = std::clamp(static_cast<int>(shown.size()), 0, size - 1);
    std::copy_n(shown.data(), written, buffer);
    buffer[written] = 0;
  };
  return ops;
}
