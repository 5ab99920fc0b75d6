#pragma once
// The text code's part of the engine: the operations the sketch model reaches through TextServiceOps
// (labels, template expansion) and the tables loaded at start-up.
#include "model/service_ops.h"

// The record of the text code's operations.
TextServiceOps TextServicesRecord();
// Installs TextServicesRecord() while it lives and puts the previous record back after; the engine start
// holds one.
class TextServicesScope {
 public:
  TextServicesScope() : text_(TextServicesRecord()) {}

 private:
  TextServiceOpsInstaller text_;
};
