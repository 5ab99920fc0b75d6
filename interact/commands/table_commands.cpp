#include "interact/commands/table_commands.h"

#include "calc/tables.h"
#include "interact/menus/census_services.h"
#include "interact/tools/keyboard_input.h"
#include "interact/tools/tool_handlers.h"
#include "model/obj_class.h"

namespace {

ToolHandlerOps WithTableClicks() {
  ToolHandlerOps ops = InstalledToolHandlerOps();
  ops.ChangeTableRows = [](GObj* table, int removeLast) {
    if (!IsDataTable(table)) return 0;
    return removeLast ? RemoveTableRow(table) : AddTableRow(table);
  };
  ops.IsDataTable = IsDataTable;
  return ops;
}

KeyboardLinkOps WithTableKeys() {
  KeyboardLinkOps ops = InstalledKeyboardLinkOps();
  ops.ChangeTableRows = [](GObj* table, int delta) {
    if (!IsDataTable(table)) return 0;
    return delta > 0 ? AddTableRow(table) : RemoveTableRow(table);
  };
  return ops;
}

CensusKindServiceOps WithTableEntries() {
  CensusKindServiceOps ops = InstalledCensusKindServiceOps();
  ops.TableEntryCount = [](const GObj* table) -> int32_t {
    return table->classIndex == ObjClass::kTable ? TablePartOf(table)->rows : 0;
  };
  return ops;
}

}  // namespace

struct TableCommandsScope::Saved {
  ToolHandlerOpsInstaller handlers{WithTableClicks()};
  KeyboardLinkOpsInstaller keys{WithTableKeys()};
  CensusKindServiceOpsInstaller census{WithTableEntries()};
};

TableCommandsScope::TableCommandsScope() : saved_(std::make_unique<Saved>()) {}

TableCommandsScope::~TableCommandsScope() = default;
