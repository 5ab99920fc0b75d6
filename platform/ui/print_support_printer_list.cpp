/*
 * Copies the name and default flag of each printer Qt reports, asking anew on every call.
 */
#include "platform/ui/print_support_printer_list.h"

#include <QPrinterInfo>

std::vector<PrinterListEntry> PrintSupportPrinterList::ListPrinters() {
  std::vector<PrinterListEntry> printers;
  for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
    printers.push_back(PrinterListEntry{info.printerName().toStdU16String(), info.isDefault()});
  }
  return printers;
}
