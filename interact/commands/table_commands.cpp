/*
 * Hooks data tables into pointer clicks, keys, the menu census, Edit > Copy and three commands.
 * Each With function copies the operations already installed, replaces the entries that concern
 * tables and returns the copy, which an installer in Saved puts in place for the scope's lifetime.
 */
#include "interact/commands/table_commands.h"

#include <QString>
#include <cstdlib>
#include <cstring>

#include "calc/table_data.h"
#include "calc/tables.h"
#include "foundation/engine_memory.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/edit_commands.h"
#include "interact/menus/census_services.h"
#include "interact/tools/keyboard_input.h"
#include "interact/tools/tool_handlers.h"
#include "model/obj_class.h"

namespace {

ToolHandlerOps WithTableClicks() {
  ToolHandlerOps ops = InstalledToolHandlerOps();
  ops.ChangeTableRows = [](GObj* table, int removeLast) {
    if (!IsDataTable(table)) return 0;
    // The click's flag means remove while the step's means add, hence the inversion: removeLast 1
    // passes 0.
    return ChangeTableRowsAsStep(table, removeLast ? 0 : 1);
  };
  ops.IsDataTable = IsDataTable;
  return ops;
}

KeyboardLinkOps WithTableKeys() {
  KeyboardLinkOps ops = InstalledKeyboardLinkOps();
  ops.ChangeTableRows = [](GObj* table, int delta) {
    if (!IsDataTable(table)) return 0;
    // Only the sign of the delta counts: 3 passes 1, just as 1 does.
    return ChangeTableRowsAsStep(table, delta > 0 ? 1 : 0);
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

// Edit > Copy with one table selected puts its rows on the clipboard as text, a tab between cells.
EditCommandLinks WithTableText() {
  EditCommandLinks links = InstalledEditCommandLinks();
  links.TableToText = [](GObj* table, char16_t** text) {
    *text = nullptr;
    int32_t length = 0;
    // The UTF-8 bytes come from malloc and are freed here once converted.
    char* bytes = TableToText(&length, table, '\t');
    if (!bytes) return 0;
    const std::u16string wide = QString::fromUtf8(bytes, length).toStdU16String();
    std::free(bytes);
    // The text handed out is engine memory, with one unit more for the terminator: 5 characters
    // take 6 units.
    auto* out = static_cast<char16_t*>(EngineAlloc((wide.size() + 1) * sizeof(char16_t), 0));
    if (!out) return 0;
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    *text = out;
    return 1;
  };
  return links;
}

}  // namespace

struct TableCommandsScope::Saved {
  ToolHandlerOpsInstaller handlers{WithTableClicks()};
  KeyboardLinkOpsInstaller keys{WithTableKeys()};
  CensusKindServiceOpsInstaller census{WithTableEntries()};
  EditCommandLinksInstaller text{WithTableText()};
  CommandActionRegistrar addData{CommandActionIndex::kAddTableData, AddTableDataCommand};
  CommandActionRegistrar removeData{CommandActionIndex::kRemoveTableData, RemoveTableDataCommand};
  CommandActionRegistrar plotData{CommandActionIndex::kPlotTableData, PlotTableDataCommand};
};

TableCommandsScope::TableCommandsScope() : saved_(std::make_unique<Saved>()) {}

TableCommandsScope::~TableCommandsScope() = default;
