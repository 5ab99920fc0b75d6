// What the kinds, the calculations and the labels answer the selection census, for CommandLayerScope to
// install.
#include <algorithm>

#include "calc/calculation_object.h"
#include "interact/menus/census_services.h"
#include "kinds/geometry/arcs.h"
#include "kinds/geometry/path_intersections.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "text/labels/labels.h"

CensusKindServiceOps CensusKindOwnerOps() {
  CensusKindServiceOps ops = InstalledCensusKindServiceOps();
  ops.CalculationKind = [](const GObj* object) -> int32_t {
    return object && object->classIndex == ObjClass::kCalculation ? CalculationPartOf(object)->edit.kind : -1;
  };
  ops.CircleShapeOf = [](const GObj* object, CircleShape* shape) { return CircleShapeOf(object, shape) ? 1 : 0; };
  ops.PathIntersectionCount = [](const GObj* a, const GObj* b) -> int32_t {
    GObj* const pair[2] = {const_cast<GObj*>(a), const_cast<GObj*>(b)};
    GObj* ordered[2] = {};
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
    buffer[0] = 0;
    if (!object) return;
    // The label as it stands: a caption state above 1 means it needs no raising.
    int length = 0;
    const char16_t* label = GetLabelText(const_cast<GObj*>(object), kLabelNumbered, &length);
    const int written = label ? std::clamp(length, 0, size - 1) : 0;
    std::copy_n(label, written, buffer);
    buffer[written] = 0;
  };
  return ops;
}
