/*
 * Keeps one replaceable source of printers; a built-in source with an empty list stands in
 * whenever none is installed, so a reference always exists.
 */
#include "platform/printer_list.h"

std::vector<PrinterListEntry> PrinterListSource::ListPrinters() { return {}; }

namespace {
PrinterListSource gHeadless;
PrinterListSource* gSource = &gHeadless;
}  // namespace

PrinterListSource& PrinterList() { return *gSource; }

PrinterListSource* SetPrinterListSource(PrinterListSource* source) {
  PrinterListSource* previous = gSource == &gHeadless ? nullptr : gSource;
  gSource = source ? source : &gHeadless;
  return previous;
}
