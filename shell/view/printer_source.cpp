/*
 * Lists the system's printers by name, read afresh on each call, marking the one named as the
 * default.
 */
#include "shell/view/printer_source.h"

#include <QPrinterInfo>

std::vector<PrinterListEntry> ShellPrinterSource::ListPrinters() {
  std::vector<PrinterListEntry> printers;
  const QString standard = QPrinterInfo::defaultPrinterName();
  for (const QString& name : QPrinterInfo::availablePrinterNames())
    printers.push_back(PrinterListEntry{name.toStdU16String(), name == standard});
  return printers;
}
