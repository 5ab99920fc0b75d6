#pragma once
// The measurement object (class 7): the common part, the text-like part its text lives in, then the value
// part below. Calculations and parameters (class 11) start with the same two parts.
#include <cstdint>

#include "model/gobj.h"
#include "text/mfs/mfs_node.h"
#include "text/objects/text_objects.h"

struct MeasurementPart {
  int32_t textBuildGuard;    // non-zero while the value text is built: recomputes do nothing meanwhile
  int32_t staleText;         // flags ORed in while the object's drawing is suppressed
  int32_t defined;           // 1 when the value is defined
  int32_t precision;         // digits after the point, 0..5
  int32_t displayForm;       // 0 description, 1 value only, 2 custom name, 3 label
  MfsNode* customName;       // owned in display form 2 only
  int32_t textDistanceUnit;  // the sketch's units when the text was last built
  int32_t textAngleUnit;
  int32_t piFormAllowed;  // the value is a pure angle in radians
  int32_t shownAsPi;      // the last value text was a multiple of pi
  uint16_t nameCode;      // template of string group 6 that names the measurement
  double value;           // in the sketch's units
};

struct MeasurementObject {
  TextObjectPart text;
  MeasurementPart value;
};
constexpr uint32_t kMeasurementObjectSize = sizeof(GObj) + sizeof(MeasurementObject);

inline MeasurementPart* MeasurementPartOf(GObj* object) {
  return &static_cast<MeasurementObject*>(ClassPartOf(object))->value;
}
inline const MeasurementPart* MeasurementPartOf(const GObj* object) {
  return &static_cast<const MeasurementObject*>(ClassPartOf(object))->value;
}

// Display forms.
constexpr int32_t kDisplayDescription = 0;
constexpr int32_t kDisplayValueOnly = 1;
constexpr int32_t kDisplayCustomName = 2;
constexpr int32_t kDisplayLabel = 3;

// Entries of the display-tree list.
constexpr uint32_t kSlotName = 0;
constexpr uint32_t kSlotUnitChoice = 1;
constexpr uint32_t kSlotValueChoice = 2;
constexpr uint32_t kSlotValueText = 4;
constexpr uint32_t kSlotLiveValue = kValueDisplayBoxEntry;
