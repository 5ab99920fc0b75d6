#include "text/text_services.h"

#include "text/labels.h"
#include "text/text_templates.h"

TextServiceOps TextServicesRecord() {
  TextServiceOps ops{};
  ops.FreeLabelTextRecord = FreeLabelTextRecord;
  ops.IsLabelShown = IsLabelShown;
  ops.ResetObjectLabel = ResetObjectLabel;
  ops.LoadLabelAlphabets = LoadLabelAlphabets;
  ops.ExpandTemplate = [](char16_t* out, const UndoTemplateArgument* arguments, const char16_t* source, int count,
                          int size) { ExpandTemplate(out, arguments, source, count, size); };
  ops.SetLabelUnlessGiven = [](GObj* object, const char16_t* text) {
    if (object && LabelOf(object)->level < kLabelGiven) SetGivenLabel(object, text, 0);
  };
  return ops;
}
