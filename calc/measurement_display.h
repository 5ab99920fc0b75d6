#pragma once
// The displayed text of measurements (and of calculations, which share the text part): a framed line of
// formatted text built from the template "<H<%N><%1xC>>" — the name by display form (a description from the
// name templates of string group 6, nothing, a custom name or the label), " = ", the value with the object's
// precision and its unit — kept up to date after every recompute. Also the class row of measurements, their
// stored data block and the displays captions show of them.
#include <cstdint>
#include <memory>

#include "model/class_table.h"
#include "model/gobj.h"
#include "platform/result_codes.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"
#include "text/objects/text_references.h"
#include "text/sentences/description_tree.h"

struct FlattenContext;

// The value format handed to a new measurement or calculation: the text content (tree, text style,
// position), the precision, the display form, the custom name text and the expression kind of the object
// being made (4 for a calculation).
struct ValueFormat {
  TextContent content;
  int32_t precision;
  int32_t displayForm;
  MfsNode* customName;
  int32_t expressionKind;
};

// The expression kind of calculations.
constexpr int32_t kCalculationExpressionKind = 4;

// The unit powers of an object's value: a measurement kind's dimension and angle flag; a calculation's own
// units with their unit-failure word.
struct ValueDimensions {
  int32_t length;
  int32_t angle;
  int32_t failure;
};
ValueDimensions GetValueDimensions(const GObj* object);
// The document's precision for a value: the distance precision for a length that is not an angle, the
// angle precision for an angle without a length power, the other precision for everything else.
int GetValuePrecision(bool isLength, bool isAngle);
// A new format for a measurement kind: a placeholder tree, the value text style of the preferences in force,
// the kind's precision, display form 0. 1, or 0 when memory is short.
int InitValueFormat(uint32_t kind, ValueFormat* out);

// The initialise-data operation of measurements. With no object it releases the format (its tree and custom
// name). Otherwise the object takes over the format's tree and custom name (a format is built when none is
// given); 1, or 0 when memory is short.
int InitMeasurementDisplay(GObj* object, void* format);
void FreeMeasurementData(GObj* object);
GObj* MakeMeasurementTwin(void* ignored, GObj* object);
// Changes the display form (the text is rebuilt and the label change passed on to dependants).
void SetValueDisplayForm(GObj* object, int32_t form);

// The parse record of measurement templates: that of description templates, so codes it does not know
// resolve there.
using MeasurementParseRecord = DescriptionParse;
ResultCode MeasurementParamCallback(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                    MfsParseOptions* options);
// The name part: the label in display form 1, else the expansion of "<%N>"; appended to parent when given.
MfsNode* MakeMeasurementNameText(GObj* object, MfsNode* parent);
// Builds the whole text again: the parse result (0 or 1 installed; 2 and 3 keep the previous text).
ResultCode BuildMeasurementTextTree(GObj* object);
// Brings the text up to date after a recompute; 1 when the text is there.
int RefreshMeasurementText(GObj* object);
// The bounds: the text's size plus twice the text margins from the top-left corner.
void MeasureValueObjectBounds(GObj* object);

// The text-provider interface of measurements, calculations and parameters.
const TextRefInterface* MeasurementTextRefInterface(const GObj* object);
// The class data of measurements: the text block (the custom name in display form 2) and the format words.
ResultCode FlattenMeasurementData(FlattenContext* context);
// The value of a measurement: 1 with *out when it is defined.
int MeasurementObjectValue(const GObj* object, double* out);
// The state a twin takes from its original (the class slot CopyState of measurements and calculations): the
// defined word and the value.
void CopyMeasurementState(const GObj* from, GObj* to);

// The class row operations of measurements.
GObjClass MeasurementClassOps();
// What calculations (class 11) share with measurements: the text and value parts, their initialiser and
// release, and the reading of the value.
GObjClass CalculationValueOps();
// Installs the class row of measurements, the value reading of calculations, the compute operation of every
// measurement construction and the bounds handler of value texts.
void InstallMeasurementKinds();

// The same for the scope's lifetime; everything replaced comes back at its end.
class MeasurementKindsScope {
 public:
  MeasurementKindsScope();
  ~MeasurementKindsScope();
  MeasurementKindsScope(const MeasurementKindsScope&) = delete;
  MeasurementKindsScope& operator=(const MeasurementKindsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
