#include "calc/data_defined_function.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression_text.h"
#include "calc/sampled_values.h"
#include "foundation/list_heap.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/pictures/pictures.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/undo_log.h"
#include "text/objects/text_objects.h"

namespace {

// The bits of the first data word that hold the smoothing level.
constexpr uint32_t kSmoothingLevelMask = 0x7;
constexpr int32_t kHighestSmoothingLevel = 7;
// Smoothing passes per level and sample: n × count / 56.
constexpr int32_t kSamplesPerSmoothingPass = 56;

bool IsDataDefinedFunction(const GObj* object) {
  return object && object->classIndex == ObjClass::kCalculation &&
         object->constraintIndex == Method::kDataDefinedFunction;
}

// Reads the picture's top edge into the table, in the system's units: false when the picture has no image,
// is narrower than two columns or the system has no usable units (the table then holds no samples).
bool SamplePicture(const GObj* picture, const GObj* system, SampledValueTable* table) {
  table->count = 0;
  if (!system || system->classIndex != ObjClass::kCoordinateSystem) return false;
  const CoordinateSystemGeometry& axes = CoordinateSystemOf(system);
  if (!(std::isfinite(axes.unitX) && axes.unitX != 0 && std::isfinite(axes.unitY) && axes.unitY != 0)) return false;
  PictureProfile profile;
  if (!PictureTopProfile(picture, table->capacity, &profile) || profile.count < 2 || profile.count > table->capacity)
    return false;
  table->count = profile.count;
  table->start = (profile.left - axes.originX) / axes.unitX;
  table->step = profile.step / axes.unitX;
  table->end = table->start + (table->count - 1) * table->step;
  for (int32_t i = 0; i < table->count; ++i) {
    const size_t k = static_cast<size_t>(i);
    table->valid[i] = profile.set[k] ? 1 : 0;
    // Sketch y grows downward, the system's upward.
    table->values[i] = profile.set[k] ? -(profile.heights[k] - axes.originY) / axes.unitY : 0;
  }
  return true;
}

// The smoothing level of the first data word; 0 without data.
int32_t SmoothingLevelOf(const GObj* object) {
  return static_cast<int32_t>(ListElementAt(object->data, 0) & kSmoothingLevelMask);
}

void ToggleNotationBlock(void* data, int) {
  GObjHandle handle = 0;
  std::memcpy(&handle, data, sizeof handle);
  if (GObj* object = GObjOfHandle(handle)) ToggleNotationFlag(object);
}

}  // namespace

void ComputeDataDefinedFunction(GObj* object, const GObjHandle* parents) {
  RefreshFunctionDisplay(object, parents);
  if (!IsDataDefinedFunction(object)) return;
  const int defined = object->defined;
  SampledValueTable& table = CalculationPartOf(object)->samples;
  uint32_t count = 0;
  ListCount(object->parents, &count);
  const GObj* picture = parents && count >= 2 ? GObjOfHandle(parents[0]) : nullptr;
  const GObj* system = parents && count >= 2 ? GObjOfHandle(parents[1]) : nullptr;
  if (!picture || !system) {
    object->defined = 0;
    return;
  }
  bool resample = table.pictureStamp != picture->changeStamp || table.systemStamp != system->changeStamp;
  if (!table.values || !table.valid) {
    if (table.capacity <= 0) table.capacity = kSampledValueCapacity;
    const auto capacity = static_cast<size_t>(table.capacity);
    if (!table.values) table.values = static_cast<double*>(std::calloc(capacity, sizeof(double)));
    if (!table.valid) table.valid = static_cast<int32_t*>(std::calloc(capacity, sizeof(int32_t)));
    // Short of memory: nothing is sampled and the function stays as it was.
    if (!table.values || !table.valid) return;
    table.count = 0;
    resample = true;
  }
  if (!resample) {
    // A function whose picture could not be sampled stays undefined until the picture or the system changes.
    object->defined = defined && table.count > 0 ? 1 : 0;
    return;
  }
  const bool sampled = SamplePicture(picture, system, &table);
  if (sampled) {
    const int32_t level = SmoothingLevelOf(object);
    if (level > 0) SmoothSampledValues(&table, level * table.count / kSamplesPerSmoothingPass);
  }
  table.pictureStamp = picture->changeStamp;
  table.systemStamp = system->changeStamp;
  object->defined = sampled ? 1 : 0;
}

int GetSmoothingLevel(const GObj* object, int32_t* level) {
  if (!IsDataDefinedFunction(object)) return 0;
  *level = SmoothingLevelOf(object);
  return 1;
}

int SetSmoothingLevel(int32_t level, GObj* object) {
  if (!IsDataDefinedFunction(object) || level < 0 || level > kHighestSmoothingLevel) return 0;
  if (SmoothingLevelOf(object) == level) return 0;
  uint32_t count = 0;
  uint32_t* words = ListElements(object->data, &count);
  if (count == 0) {
    if (!ListHeapAppend(&object->data, static_cast<uint32_t>(level))) return 0;
  } else {
    words[0] = (words[0] & ~kSmoothingLevelMask) | static_cast<uint32_t>(level);
  }
  SampledValueTable& table = CalculationPartOf(object)->samples;
  table.pictureStamp = 0;
  table.systemStamp = 0;
  return 1;
}

void ToggleNotationFlag(GObj* object) {
  if (!object || object->classIndex != ObjClass::kCalculation) return;
  CalculationPart& calc = *CalculationPartOf(object);
  calc.notation = calc.notation ? 0 : 1;
  RefreshStaleTextObject(object);
  // The derivatives taken of this function show their heading in its notation.
  uint32_t count = 0;
  const uint32_t* children = ListElements(object->children, &count);
  const std::vector<GObjHandle> handles(children, children + count);
  for (GObjHandle handle : handles) {
    GObj* child = GObjOfHandle(handle);
    if (child && child->constraintIndex == Method::kDerivative && ParentObjectAt(child, 0) == object)
      ToggleNotationFlag(child);
  }
}

int PostNotationFlagToggle(GObj* object) {
  if (!object) return 0;
  const GObjHandle handle = object->handle;
  return PushUndoBlockCallback(sizeof handle, &handle, ToggleNotationBlock, kUndoChangeFunctionNotation);
}
