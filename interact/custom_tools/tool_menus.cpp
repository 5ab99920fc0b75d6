/*
 * Builds and runs the custom tool menu in three modes: select a tool for use, apply one straight
 * away, or copy one into the active document. BuildCustomToolMenu fills a popup and, beside it, a
 * table that ties item ids to tool list entries or command codes; RunCustomToolMenuItem looks the
 * chosen id up there and acts by mode. ToolMenuState carries the table between the two calls, so
 * it must be kept until the item has run and freed afterwards. Tools come from the active
 * document, other open documents and the installed tool folder operations.
 */
#include "interact/custom_tools/tool_menus.h"

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_actions.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_apply.h"
#include "interact/custom_tools/tool_define.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/menu_items.h"
#include "interact/menus/menu_support.h"
#include "interact/menus/menu_tree.h"
#include "interact/tools/toolbox.h"
#include "model/document_options.h"
#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "model/sketch_document.h"

namespace {

// The starting operations: no documents are listed and each copy fails with a null sketch, so
// callers can use the operations without first checking that a tool folder is installed.
constexpr ToolFolderOps kNoToolFolder = {
    .ToolFolderDocumentCount = [] { return int32_t(0); },
    .ToolFolderDocument = [](int32_t, std::u16string*) -> ToolList* { return nullptr; },
    .CopyToolThroughStream =
        [](Sketch*, Sketch** copy) {
          *copy = nullptr;
          return ResultCode(24);
        },
    .ChooseToolFolder = [] {},
    .RescanToolFolder = [](int) {},
};
constinit OperationRecord<ToolFolderOps> gToolFolder{kNoToolFolder};
const OperationRecordListing kToolFolderListed{gToolFolder};

// A document title is cut to this many characters; a tool submenu's title first to 40, then to 35.
constexpr size_t kDocumentTitleLength = 39;
constexpr size_t kSubmenuTitleFirstCut = 40;
constexpr size_t kSubmenuTitleLength = 35;
// The item table grows a page of this many records at a time.
constexpr uint32_t kItemsPerPage = 16;

std::u16string MenuText(int index) {
  char16_t buffer[kMenuItemTextLength + 1] = {};
  LoadGroupString(kToolMenuStringGroup, index, buffer, kMenuItemTextLength + 1);
  return buffer;
}

bool ScriptViewShown() { return ScriptView().IsScriptViewVisible() != 0; }

// Records an item in the state's table; false when the table cannot grow.
bool RecordItem(ToolMenuState* state, uint32_t id, ToolList* list, uint32_t entry) {
  // The element one past the last used is requested, which lets the table grow. The count rises
  // only after the record is filled, so a search up to itemCount meets no blank record.
  auto* record = static_cast<ToolMenuItemRecord*>(PagedArrayElement(state->items, state->itemCount));
  if (!record) return false;
  *record = {id, list, entry};
  ++state->itemCount;
  return true;
}

// Always returns false, so that a caller can record the failure and leave in one expression.
bool Fail(ToolMenuState* state) {
  state->success = 0;
  return false;
}

// A command item with its record.
bool AppendCommand(ToolMenuState* state, int textIndex, uint32_t code, bool enabled) {
  uint32_t id = 0;
  const int kind = enabled ? ToolMenuItemKind::kEnabled : ToolMenuItemKind::kDisabled;
  if (!AppendToolMenuItem(&id, state->idCounter, state->popup, kind, MenuText(textIndex), 0, 0)) return Fail(state);
  // A null list marks the record as a command, and the code takes the place of a tool's index.
  return RecordItem(state, id, nullptr, code) || Fail(state);
}

// Shows the pending heading before the first tool item that follows it.
bool EmitPendingHeading(ToolMenuState* state, PopupMenu* popup) {
  // A heading waits until an item follows it, so an empty section shows none; Build just
  // overwrites the pending one. Headings get no record in the table and therefore cannot be run.
  if (!state->pendingHeading) return true;
  const int heading = state->pendingHeading;
  state->pendingHeading = 0;
  uint32_t id = 0;
  if (MenuItemCount(popup) > 0 &&
      !AppendToolMenuItem(&id, state->idCounter, popup, ToolMenuItemKind::kSeparator, {}, 0, 0))
    return Fail(state);
  if (!AppendToolMenuItem(&id, state->idCounter, popup, ToolMenuItemKind::kDisabled, MenuText(heading), 0, 0))
    return Fail(state);
  return true;
}

// One item for entry i of a list.
bool AppendToolItem(ToolMenuState* state, PopupMenu* popup, ToolList* list, int32_t i) {
  if (!EmitPendingHeading(state, popup)) return false;
  Sketch* tool = nullptr;
  // The entry is held only while its caption is made; the use is given back before the item is
  // added.
  const bool held = AcquireToolListEntry(list, i, &tool) == kResultOk;
  int kind = ToolMenuItemKind::kEnabled;
  std::u16string caption;
  // A tool that cannot be acquired is still listed by name and stays enabled; running the item
  // tries the acquire again.
  if (!tool) {
    char16_t name[kMenuItemTextLength + 1] = {};
    GetToolListEntryName(name, kMenuItemTextLength + 1, list, i);
    caption = name;
  } else if (state->mode == ToolMenuMode::kApply) {
    // The number of runs found goes into the caption. When there are none, the plain name is shown
    // disabled.
    const int runs = MatchToolGivens(tool, nullptr, nullptr, nullptr);
    char16_t name[kToolUndoNameLength + 1] = {};
    if (runs > 0) {
      BuildToolUndoName(runs, tool, name);
    } else {
      GetToolListEntryName(name, kToolUndoNameLength + 1, list, i);
      kind = ToolMenuItemKind::kDisabled;
    }
    caption = name;
  } else {
    char16_t name[kMenuItemTextLength + 1] = {};
    GetToolListEntryName(name, kMenuItemTextLength + 1, list, i);
    caption = name;
  }
  if (held) --ToolListItems(list)[i].useCount;
  const int check = state->mode == ToolMenuMode::kUse && state->selected.list == list && state->selected.index == i;
  uint32_t id = 0;
  if (!AppendToolMenuItem(&id, state->idCounter, popup, kind, caption, check, 0)) return Fail(state);
  return RecordItem(state, id, list, uint32_t(i)) || Fail(state);
}

bool AppendToolList(ToolMenuState* state, PopupMenu* popup, ToolList* list) {
  if (!list) return true;
  for (uint32_t i = 0; i < list->count; ++i)
    if (!AppendToolItem(state, popup, list, int32_t(i))) return false;
  return true;
}

// A submenu titled after a document of other tools.
bool AppendToolSubmenu(ToolMenuState* state, std::u16string title, ToolList* list) {
  if (!list || list->count == 0) return true;
  // A 38-character name ending in .vmr becomes 34 characters. A 41-character one is first cut to
  // 40, which leaves .vm at the end, and the last cut to 35 removes that too. The length test
  // below keeps a title of just .vmr from being emptied.
  if (title.size() > kSubmenuTitleFirstCut) title.resize(kSubmenuTitleFirstCut);
  if (title.size() >= 5) {
    std::u16string tail = title.substr(title.size() - 4);
    for (char16_t& c : tail)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (tail == u".vmr") title.resize(title.size() - 4);
  }
  if (title.size() > kSubmenuTitleLength) title.resize(kSubmenuTitleLength);
  // The heading has to go into the main popup now; left pending, it would turn up inside the
  // submenu with its first tool.
  if (!EmitPendingHeading(state, state->popup)) return false;
  PopupMenu* submenu = CreatePopupMenu();
  if (!submenu) return Fail(state);
  std::u16string shown;
  // Menus read a single & as the mark of a shortcut letter, so A&B is passed on as A&&B. Doubling
  // after the cuts means a pair is never split.
  for (char16_t c : title) {
    if (c == u'&') shown += u'&';
    shown += c;
  }
  if (!AppendSubmenuItem(state->popup, submenu, shown)) {
    // The submenu was not attached to the popup, so nothing else would destroy it.
    DestroyPopupMenu(submenu);
    return Fail(state);
  }
  return AppendToolList(state, submenu, list);
}

// Context for the walk over the open documents. The callback has no result to stop the walk with,
// so once ok is false the remaining calls do nothing.
struct OtherDocuments {
  ToolMenuState* state;
  SketchDocument* current;
  bool ok = true;
};

void AppendOtherDocument(void* document, Sketch*, void* context) {
  auto* walk = static_cast<OtherDocuments*>(context);
  auto* other = static_cast<SketchDocument*>(document);
  if (!walk->ok || !other || other == walk->current) return;
  ToolList* list = DocumentToolList(other);
  if (!list || list->count == 0) return;
  walk->ok = AppendToolSubmenu(walk->state, GetDocumentTitle(other), list);
}

// Context for LookForTools; once found is set, the remaining documents are passed over.
struct AnyTools {
  SketchDocument* current;
  bool found = false;
};

void LookForTools(void* document, Sketch*, void* context) {
  auto* look = static_cast<AnyTools*>(context);
  auto* other = static_cast<SketchDocument*>(document);
  if (look->found || !other || other == look->current) return;
  const ToolList* list = DocumentToolList(other);
  if (list && list->count > 0) look->found = true;
}

// Lays out the menu section by section, setting a heading before each one and leaving it to the
// first tool to bring it out. A false return can leave the popup partly filled.
bool Build(ToolMenuState* state) {
  const int32_t mode = state->mode;
  SketchDocument* current = ActiveDocument();
  // The mode value itself serves as the excludeCurrentDocument argument, so renumbering the modes
  // would change which tools count as available.
  const bool available = AnyToolsAvailable(mode) != 0;
  if (mode != ToolMenuMode::kCopy) {
    Sketch* front = ActiveSketch();
    const bool selection = front && front->selectionHead;
    if (!AppendCommand(state, ToolMenuText::kCreateNewTool, ToolMenuCommand::kCreateNewTool, selection)) return false;
    if (!AppendCommand(state, ToolMenuText::kToolOptions, ToolMenuCommand::kToolOptions, available && front))
      return false;
    const int scriptText = ScriptViewShown() ? ToolMenuText::kHideScriptView : ToolMenuText::kShowScriptView;
    if (!AppendCommand(state, scriptText, ToolMenuCommand::kScriptView, available)) return false;
    state->pendingHeading = ToolMenuText::kThisDocument;
    if (current && !AppendToolList(state, state->popup, DocumentToolList(current))) return false;
  }
  if (available || mode != ToolMenuMode::kCopy) {
    state->pendingHeading =
        mode == ToolMenuMode::kCopy ? ToolMenuText::kFromOtherDocument : ToolMenuText::kOtherDocuments;
    OtherDocuments walk{state, current};
    Host().ForEachOpenDocument(AppendOtherDocument, &walk);
    if (!walk.ok) return false;
    state->pendingHeading = mode == ToolMenuMode::kCopy ? ToolMenuText::kFromToolFolder : ToolMenuText::kToolFolder;
    const int32_t documents = ToolFolder().ToolFolderDocumentCount();
    for (int32_t d = 0; d < documents; ++d) {
      std::u16string name;
      ToolList* list = ToolFolder().ToolFolderDocument(d, &name);
      if (!AppendToolSubmenu(state, name, list)) return false;
    }
  } else {
    uint32_t id = 0;
    if (!AppendToolMenuItem(&id, state->idCounter, state->popup, ToolMenuItemKind::kDisabled,
                            MenuText(ToolMenuText::kNoToolsAvailable), 0, 0))
      return Fail(state);
  }
  // Drops the heading of a last section that turned out empty.
  state->pendingHeading = 0;
  if (mode != ToolMenuMode::kCopy) {
    uint32_t id = 0;
    if (!AppendToolMenuItem(&id, state->idCounter, state->popup, ToolMenuItemKind::kSeparator, {}, 0, 0))
      return Fail(state);
    // Only one of the two folder commands is offered; holding Shift swaps choosing for forgetting.
    if (state->shiftHeld)
      return AppendCommand(state, ToolMenuText::kForgetToolFolder, ToolMenuCommand::kForgetToolFolder, true);
    return AppendCommand(state, ToolMenuText::kChooseToolFolder, ToolMenuCommand::kChooseToolFolder, true);
  }
  return true;
}

// The use mode's tool item: the custom-tools button pressed, then the tool selected.
int UseTool(ToolList* list, int32_t i, int showScriptView) {
  int g = 0;
  int b = 0;
  if (FindToolboxButton(ToolType::kCustomToolsButton, &g, &b)) PressToolboxButton(g, b, 0);
  // The button was pressed before the tool was selected, so a failed selection has to bring the
  // toolbox back in line with the current tool.
  if (!SelectCustomTool(list, i)) {
    SyncToolboxWithTool();
    return 0;
  }
  if (showScriptView && !ScriptViewShown()) ScriptView().ShowScriptView(1);
  return 1;
}

// The document options (on their Tools view with toolsView set), with the custom tool's stepping ended first.
void RunDocumentOptions(int toolsView) {
  if (ScriptStepState() == ScriptState::kStepping) EndToolStepping(1, 1, 1);
  RunDocumentOptionsDialog(toolsView);
}

// Returns 0 for every command, since a result of 1 tells the menu's caller that a tool was
// selected or copied.
int RunCommand(uint32_t code) {
  switch (code) {
    case ToolMenuCommand::kChooseToolFolder:
      ToolFolder().ChooseToolFolder();
      break;
    case ToolMenuCommand::kForgetToolFolder: {
      // Changes a copy and installs it whole. The rescan comes last, so that it runs with the
      // folder already cleared from the live preferences.
      PreferencesRecord preferences = LivePreferences();
      std::memset(preferences.toolFolder, 0, sizeof preferences.toolFolder);
      InstallLivePreferences(preferences);
      ToolFolder().RescanToolFolder(1);
      break;
    }
    case ToolMenuCommand::kCreateNewTool:
      CreateNewToolCommand();
      break;
    case ToolMenuCommand::kToolOptions:
      RunDocumentOptions(1);
      break;
    case ToolMenuCommand::kScriptView:
      ScriptView().ShowScriptView(ScriptViewShown() ? 0 : 1);
      break;
    default:
      break;
  }
  return 0;
}

ResultCode DocumentOptionsAction(uint32_t) {
  RunDocumentOptions(0);
  return kResultOk;
}

}  // namespace

const ToolFolderOps& ToolFolder() { return gToolFolder.Active(); }
ToolFolderOps InstallToolFolderOps(const ToolFolderOps& ops) { return gToolFolder.Install(ops); }
const ToolFolderOps& InstalledToolFolderOps() { return gToolFolder.Given(); }

// Kinds from kDisabled to kEnabled take their id from the shared counter, which keeps ids distinct
// across the popup and its submenus. Without a counter, or for other kinds, the id is the item's
// position counted from 1, so the fifth item gets 5. *id stays 0 for a separator and on failure.
int AppendToolMenuItem(uint32_t* id, uint32_t* idCounter, PopupMenu* popup, int kind, const std::u16string& text,
                       int check, int ownerDraw) {
  if (id) *id = 0;
  if (!popup) return 0;
  if (kind == ToolMenuItemKind::kSeparator) return AppendSeparator(popup);
  const int position = MenuItemCount(popup) + 1;
  uint32_t itemId = uint32_t(position);
  if (kind >= ToolMenuItemKind::kDisabled && kind <= ToolMenuItemKind::kEnabled && idCounter) itemId = (*idCounter)++;
  const bool enabled = kind != ToolMenuItemKind::kDisabled && kind != ToolMenuItemKind::kDisabledToo;
  if (ownerDraw) {
    MenuItem item;
    item.id = itemId;
    item.text = text;
    item.enabled = enabled;
    item.checked = check != 0;
    item.flags = kMenuItemOwnerDrawn;
    if (!InsertMenuItem(popup, -1, item)) return 0;
  } else {
    if (!AppendMenuItemText(popup, 0, itemId, text)) return 0;
    // The text append takes no enabled or checked state, so both are set on the item just added,
    // which is the last one.
    MenuItem* item = MenuItemAt(popup, MenuItemCount(popup) - 1);
    if (!item) return 0;
    item->enabled = enabled;
    item->checked = check != 0;
  }
  if (id) *id = itemId;
  return 1;
}

// Stops at the first tool found. LookForTools skips the active document, so the test just below is
// the only place where its tools count.
int AnyToolsAvailable(int excludeCurrentDocument) {
  SketchDocument* current = ActiveDocument();
  if (!excludeCurrentDocument && current) {
    const ToolList* list = DocumentToolList(current);
    if (list && list->count > 0) return 1;
  }
  AnyTools look{current};
  Host().ForEachOpenDocument(LookForTools, &look);
  if (look.found) return 1;
  const int32_t documents = ToolFolder().ToolFolderDocumentCount();
  for (int32_t d = 0; d < documents; ++d) {
    // Only the list is wanted here, so installed operations must accept a null name.
    const ToolList* list = ToolFolder().ToolFolderDocument(d, nullptr);
    if (list && list->count > 0) return 1;
  }
  return 0;
}

std::u16string GetDocumentTitle(void* document) {
  std::u16string title = Host().GetDocumentTitle(document);
  if (title.size() > kDocumentTitleLength) title.resize(kDocumentTitleLength);
  // Only a to z is raised: circles becomes Circles, and a title starting with another character
  // stays as it is.
  if (!title.empty() && title[0] >= u'a' && title[0] <= u'z') title[0] = char16_t(title[0] - u'a' + u'A');
  return title;
}

// The caller sets mode and shiftHeld beforehand. After success it must call FreeToolMenuItems once
// the choice has run; after failure the items are already freed, while the popup remains the
// caller's to destroy.
int BuildCustomToolMenu(ToolMenuState* state, PopupMenu* popup, uint32_t* idCounter) {
  if (!state || !popup) return 0;
  state->popup = popup;
  state->idCounter = idCounter;
  state->itemCount = 0;
  state->pendingHeading = 0;
  state->success = 1;
  state->items = PagedArrayCreate(kItemsPerPage, sizeof(ToolMenuItemRecord), 0, AllocZeroFill);
  if (!state->items) return 0;
  state->selected = state->mode == ToolMenuMode::kUse ? SelectedCustomTool() : SelectedToolRef{};
  if (!Build(state) || !state->success) {
    FreeToolMenuItems(state);
    return 0;
  }
  return 1;
}

void FreeToolMenuItems(ToolMenuState* state) {
  if (!state) return;
  PagedArrayFree(state->items);
  state->items = nullptr;
  state->itemCount = 0;
}

// Returns 1 when a tool was copied or selected, and 0 for commands, applied tools, failures and
// ids without a record, such as headings.
int RunCustomToolMenuItem(uint32_t id, ToolMenuState* state, int showScriptView) {
  if (!state || !state->items) return 0;
  const ToolMenuItemRecord* found = nullptr;
  for (int32_t k = 0; k < state->itemCount && !found; ++k) {
    const auto* record = static_cast<const ToolMenuItemRecord*>(PagedArrayElement(state->items, k));
    if (record && record->id == id) found = record;
  }
  if (!found) return 0;
  ToolList* list = found->list;
  const int32_t entry = int32_t(found->entry);
  switch (state->mode) {
    case ToolMenuMode::kCopy: {
      SketchDocument* document = ActiveDocument();
      Sketch* tool = nullptr;
      if (!list || !document || AcquireToolListEntry(list, entry, &tool) != kResultOk) return 0;
      Sketch* copy = nullptr;
      const ResultCode result = ToolFolder().CopyToolThroughStream(tool, &copy);
      // The use is given back before the checks, so none of the exits below can miss it.
      --ToolListItems(list)[entry].useCount;
      if (result != kResultOk || !copy) {
        // A result of success without a copy is reported as out of memory.
        ShowAlert(result != kResultOk ? result : kResultOutOfMemory, 0);
        return 0;
      }
      // Until the document takes the copy it belongs to this function, which is why a failure
      // destroys it.
      if (AttachDocumentItem(kDocumentTools, copy, document, nullptr) != kResultOk) {
        DestroySketch(copy);
        ShowAlert(kResultOutOfMemory, 0);
        return 0;
      }
      ToolList* tools = DocumentToolList(document);
      ToolListItems(tools)[tools->count - 1].flags |= kToolEntryNew;
      return 1;
    }
    case ToolMenuMode::kApply: {
      if (!list) return RunCommand(entry);
      Sketch* tool = nullptr;
      if (AcquireToolListEntry(list, entry, &tool) != kResultOk) return 0;
      // The use is held for the whole application and given back afterwards, because applying a
      // tool does not select it.
      ApplyCustomTool(tool);
      --ToolListItems(list)[entry].useCount;
      return 0;
    }
    default:
      if (!list) return RunCommand(entry);
      return UseTool(list, entry, showScriptView);
  }
}

int ShowCustomToolDropDown(int32_t x, int32_t y, uint32_t flags, uint32_t keys) {
  PopupMenu* popup = CreatePopupMenu();
  if (!popup) return 0;
  ToolMenuState state;
  state.mode = (keys & kDropDownAlt) ? ToolMenuMode::kApply : ToolMenuMode::kUse;
  // Shift counts twice: it turns the folder command into forgetting, and it asks for the script
  // view to open with the chosen tool.
  state.shiftHeld = (keys & kDropDownShift) ? 1 : 0;
  // The state keeps a pointer to this counter, so it must live as long as the menu is being built.
  uint32_t counter = kToolDropDownFirstId;
  int result = 0;
  if (BuildCustomToolMenu(&state, popup, &counter)) {
    uint32_t chosen = 0;
    // A chosen id of 0 counts as dismissing the menu, so item ids must not start at 0.
    if (Host().TrackPopupMenuAtScreen(popup, x, y, flags, &chosen) && chosen)
      result = RunCustomToolMenuItem(chosen, &state, state.shiftHeld);
    FreeToolMenuItems(&state);
  }
  DestroyPopupMenu(popup);
  return result;
}

// Holds the registration of the document options action for as long as the scope object lives. The
// type is complete only in this source, so the scope has to create and delete it here.
struct ToolMenusScope::Saved {
  CommandActionRegistrar documentOptions{CommandActionIndex::kDocumentOptions, DocumentOptionsAction};
};

ToolMenusScope::ToolMenusScope() : saved_(new Saved) {}
ToolMenusScope::~ToolMenusScope() { delete saved_; }
