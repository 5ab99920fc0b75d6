#pragma once
// The printer list from Qt's print support, for the program to install at start-up.
#include "platform/printer_list.h"

class PrintSupportPrinterList : public PrinterListSource {
 public:
  std::vector<PrinterListEntry> ListPrinters() override;
};
