#pragma once
// The printers the system offers. The engine asks through this interface; the program installs an
// implementation over its print support at start-up. Without one (headless) there are no printers.
#include <string>
#include <vector>

struct PrinterListEntry {
  std::u16string name;
  bool isDefault = false;
};

class PrinterListSource {
 public:
  virtual ~PrinterListSource() = default;
  virtual std::vector<PrinterListEntry> ListPrinters();
};

// The installed source (the headless one until the program installs its own).
PrinterListSource& PrinterList();
// Installs a source (not owned); nullptr restores the headless one. Returns the previous one.
PrinterListSource* SetPrinterListSource(PrinterListSource* source);
