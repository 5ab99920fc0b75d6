#pragma once
// The text code's part of the engine: the operations the sketch model reaches through TextServiceOps
// (labels, template expansion) and the tables loaded at start-up.
#include "model/service_ops.h"

// The record of the text code's operations.
TextServiceOps TextServicesRecord();
// Start-up: loads the genus-name forms and installs TextServicesRecord().
void InstallTextServices();
