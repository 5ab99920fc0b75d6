#pragma once
// The Transform menu's Translate…, Rotate…, Dilate… and Reflect (command action 4, parameter 0..3). Each
// builds images of the selected objects by one transformation construction in one undo step. Translate,
// rotate and dilate run a dialog over the page's transformation record; while it is open the images are
// built for real as a preview and taken back (undone) on every change, and a click on a sketch object makes
// it the centre, angle, distance, ratio or vector (a drop-target session the dialog feeds).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/methods.h"
#include "platform/result_codes.h"

struct GObj;
struct TransformationParameters;

// The choices of the transformation record, kept in its spare bytes beside the fixed numbers (distance[0] and
// [1]: the two distances, the polar one being the first; angle[0]: the polar angle, angle[1]: the rotation
// angle; ratio: numerator and denominator).
struct TransformRecordFields {
  int32_t kind = 0;                  // 0 translate, 1 rotate, 2 dilate
  int32_t translateMethod = 0;       // 0 polar, 1 rectangular, 2 by the marked vector
  int32_t translateCompanion = 0;    // the dialog's companion choice of the translation method
  int32_t polarAngleMarked = 0;      // the polar angle is the marked angle (else the fixed one)
  int32_t rotationAngleMarked = 0;   // the rotation angle is the marked angle
  int32_t ratioMarked = 0;           // the dilation ratio is the marked ratio
  int32_t firstDistanceMarked = 0;   // the first distance is the marked distance (slot 22)
  int32_t secondDistanceMarked = 0;  // the second distance is the marked distance (slot 23)
  int32_t previewOn = 0;
  int32_t angleIsMeasurement = 0;  // the angle picked in the dialog is a measurement
  int32_t ratioIsMeasurement = 0;  // the ratio picked in the dialog is a measurement
  int32_t distanceToggle = 0;      // which distance slot the next picked distance fills (0: slot 22)
  int32_t valuesValid = 0;         // the dialog's values are valid: the preview is built only then
};
TransformRecordFields TransformFieldsOf(const TransformationParameters& record);
void SetTransformFields(TransformationParameters* record, const TransformRecordFields& fields);

// Follows a mark of the current page in its transformation record (codes as InteractionServiceOps::
// SetObjectMarkFlag: 0 vector, 3/10/11 angles, 12/13/16 ratios, 20/21 distances).
void SetTransformMethodForMark(int code, int marked);

// The construction the record's kind and methods choose with the current page's marks; none for a marked
// angle or ratio of which nothing is marked.
std::optional<ConstraintIndex> TransformConstraintCode(const TransformationParameters& record);

// The parents (after the transformed object) and the data words of one transformation construction.
struct TransformSpec {
  ConstraintIndex constraint{};
  std::vector<GObj*> parents;
  std::vector<uint32_t> data;
  int kind = 0;  // the record's kind the stored angle is taken for
};
// Collects spec->constraint's marked parents and its stored values from the record (in the dialog's units).
// Quiet: no alert, and a missing or undefined mark still builds. Otherwise the errors show their alert and
// fail, and a missing or undefined mark asks whether to build anyway.
bool BuildTransformSpec(TransformSpec* spec, const TransformationParameters& record, bool quiet);
// One image per selected object in one creation step (a preview's images are drawn as a preview); false
// when nothing was made.
bool ConstructTransformedImages(const TransformSpec& spec, bool preview);

// Converts the record's angles and distances to the dialog's units of the current page (toDialog) or back.
void ConvertTransformUnits(TransformationParameters* record, int toDialog, int kind);

// The transformation dialogs: RunDialogByKind(owner, callback, kind 0/1/2, the record, help topic) where the
// callback is a TransformChangeCallback the dialog calls with its owner after each change of the record.
using TransformChangeCallback = void (*)(void* owner, TransformationParameters* record);
constexpr int kTranslateDialogKind = 0;
constexpr int kRotateDialogKind = 1;
constexpr int kDilateDialogKind = 2;

// While a command runs under an open Translate, Rotate or Dilate dialog, the dialog's preview is not there:
// the command sees (and saves, and records its step over) the page as the user made it, and the preview is
// built again over what the command left when it ends. For a save the labels the dialog handed out are
// given back meanwhile too: the file holds the document as it is without the dialog.
class TransformPreviewPause {
 public:
  explicit TransformPreviewPause(bool forSaving = false);
  ~TransformPreviewPause();
  TransformPreviewPause(const TransformPreviewPause&) = delete;
  TransformPreviewPause& operator=(const TransformPreviewPause&) = delete;

 private:
  struct Held;
  std::vector<Held> held_;
};

// The command (action 4): parameter 0 translate, 1 rotate, 2 dilate, 3 reflect.
ResultCode TransformCommand(uint32_t parameter);

// Registers the command and follows the marks for the scope's lifetime.
class TransformCommandsScope {
 public:
  TransformCommandsScope();
  ~TransformCommandsScope();
  TransformCommandsScope(const TransformCommandsScope&) = delete;
  TransformCommandsScope& operator=(const TransformCommandsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
