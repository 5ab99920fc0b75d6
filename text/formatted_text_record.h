#pragma once
// The text code's formatted-text operations for the drawing of kinds (render/formatted_text_ops.h).
#include "render/formatted_text_ops.h"

FormattedTextOps FormattedTextRecord();
// Installs FormattedTextRecord() while it lives and puts the previous record back after; the engine start
// holds one.
class FormattedTextScope {
 public:
  FormattedTextScope() : ops_(FormattedTextRecord()) {}

 private:
  FormattedTextOpsInstaller ops_;
};
