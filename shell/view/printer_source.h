#pragma once
// The printers the system offers, for the engine's printer list.
#include "platform/printer_list.h"

class ShellPrinterSource : public PrinterListSource {
 public:
  std::vector<PrinterListEntry> ListPrinters() override;
};
