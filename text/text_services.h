#pragma once
// The text code's part of the engine: the operations the sketch model reaches through TextServiceOps
// (labels, template expansion), the label re-layout of geometric objects' presentation, the label refresh
// of objects the undo log puts back, and the tables loaded at start-up.
#include "model/gobj.h"
#include "model/service_ops.h"
#include "model/undo_log.h"
#include "render/box_content_ops.h"
#include "text/styles/current_text_format.h"

// The record of the text code's operations.
TextServiceOps TextServicesRecord();
// The undo services in force with the text code's label refresh added.
UndoServices UndoServicesWithLabels();
// The box contents in force with the text code's label drawing added (the labels of buttons).
BoxContentOps BoxContentWithLabels();

// Installs TextServicesRecord(), the label re-layout as the presentation handler of geometric objects, the
// undo services' label refresh, the boxes' label drawing and the recent fonts while it lives, and puts back
// what it replaced after (the recent fonts are forgotten); the engine start holds one.
class TextServicesScope {
 public:
  TextServicesScope();
  ~TextServicesScope();
  TextServicesScope(const TextServicesScope&) = delete;
  TextServicesScope& operator=(const TextServicesScope&) = delete;

 private:
  TextServiceOpsInstaller text_;
  UndoServicesInstaller undo_;
  BoxContentOpsInstaller boxes_;
  CurrentTextFormatOpsInstaller recentFonts_;
  TextKindHandlerOp previousHandler_;
};
