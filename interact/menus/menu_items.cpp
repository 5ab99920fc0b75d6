#include "interact/menus/menu_items.h"

#include <QGuiApplication>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer_internal.h"
#include "interact/commands/command_links.h"
#include "interact/menus/selection_census.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "render/paint_pass.h"
#include "resources/string_table.h"
#include "text/sentences/text_templates.h"

namespace {

constexpr int kCommandTextGroup = 1;
constexpr int kAlertGroup = 9;
// The duplicate tool name question in the alert group: its title and its two lines.
constexpr int kDuplicateNameTitle = 48;
constexpr int kDuplicateToolNameLine = 29;
constexpr int kReplaceToolLine = 30;
// "Tool #%i"
constexpr uint32_t kDefaultToolNameString = 1390;
// The polygon genera follow this one by their number of points (Triangle for 3).
constexpr uint32_t kPolygonGenusBase = 44;
// The argument kind that names a genus (text/sentences/text_templates.h).
constexpr uint32_t kGenusArgument = 2;

UndoTemplateArgument GenusArgument(GenusIndex genus, bool plural) {
  return {kGenusArgument, ToU32(genus), plural ? 1u : 0u};
}

// The lowest common genus and count of the selected objects the filter takes.
template <typename Filter>
GenusIndex SelectionGenus(Filter take, uint32_t* count) {
  GenusIndex common = Genus::kNone;
  *count = 0;
  Sketch* sketch = CurrentSketch();
  for (GObj* o = sketch ? sketch->selectionHead : nullptr; o; o = o->nextSelected) {
    if (!take(o)) continue;
    common = common == Genus::kNone ? o->genus : CommonGenus(common, o->genus);
    ++*count;
  }
  return common;
}

bool DescendsFrom(GenusIndex genus, GenusIndex ancestor) {
  return !IsCompoundGenus(genus) && GenusIsA(genus, ancestor) != 0;
}

// The first selected object's parents that are geometric objects: their lowest common genus and count.
GenusIndex GeometricParentGenus(uint32_t* count) {
  GenusIndex common = Genus::kNone;
  *count = 0;
  Sketch* sketch = CurrentSketch();
  const GObj* first = sketch ? sketch->selectionHead : nullptr;
  if (!first) return common;
  uint32_t parents = 0;
  ListCount(first->parents, &parents);
  for (uint32_t i = 0; i < parents; ++i) {
    const GObj* parent = ParentObjectAt(first, static_cast<int>(i));
    if (!parent || !DescendsFrom(parent->genus, Genus::kGeometric)) continue;
    common = common == Genus::kNone ? parent->genus : CommonGenus(common, parent->genus);
    ++*count;
  }
  return common;
}

// The census's genus of the selection, as styles 1, 3, 4 and 6 name it.
UndoTemplateArgument CensusGenusArgument() {
  GenusIndex genus = Genus::kNone;
  int plural = 0;
  if (!CensusGenus(&genus, &plural)) genus = Genus::kNone;
  return GenusArgument(genus, plural != 0);
}

// Styles 7 and 8: ^B the last selected object the filter takes, ^A the others.
template <typename Filter>
void FillBeside(Filter take, UndoTemplateArgument* arguments) {
  Sketch* sketch = CurrentSketch();
  const GObj* found = nullptr;
  for (const GObj* o = sketch ? sketch->selectionHead : nullptr; o; o = o->nextSelected) {
    if (take(o)) found = o;
  }
  uint32_t count = 0;
  const GenusIndex others = SelectionGenus([found](const GObj* o) { return o != found; }, &count);
  arguments[0] = GenusArgument(others, count > 1);
  arguments[1] = GenusArgument(found ? found->genus : Genus::kNone, false);
}

bool ToolNameInUse(const ToolList* list, const std::u16string& name) {
  if (!list) return false;
  const ToolListEntry* entries = ToolListItems(list);
  for (uint32_t i = 0; i < list->count; ++i) {
    const Sketch* tool = entries[i].tool;
    if (tool && tool->pageName && name == tool->pageName) return true;
  }
  return false;
}

std::u16string ReplacePercentI(std::u16string pattern, int number) {
  const std::string digits = std::to_string(number);
  const size_t at = pattern.find(u"%i");
  if (at == std::u16string::npos) return pattern;
  return pattern.replace(at, 2, std::u16string(digits.begin(), digits.end()));
}

std::u16string AlertText(int index) {
  char16_t buffer[1024] = {};
  LoadGroupString(kAlertGroup, index, buffer, static_cast<int>(std::size(buffer)));
  return buffer;
}

// --- the window commands ---

ResultCode EndSteppingThenSend(uint32_t command) {
  if (CommandLinks().CustomToolStepping()) CommandLinks().EndCustomToolStepping();
  Host().SendMainWindowCommand(command);
  return kResultOk;
}

ResultCode NewSketch(uint32_t) { return EndSteppingThenSend(MainWindowCommand::kNew); }
ResultCode Open(uint32_t) { return EndSteppingThenSend(MainWindowCommand::kOpen); }

ResultCode Save(uint32_t parameter) {
  constexpr uint32_t kCommands[] = {MainWindowCommand::kSave, MainWindowCommand::kSaveAs,
                                    MainWindowCommand::kSaveAsWebPage};
  if (parameter >= std::size(kCommands)) return kResultFailed;
  Host().SendMainWindowCommand(kCommands[parameter]);
  return kResultOk;
}

ResultCode EraseTraces(uint32_t) {
  EraseTracesCommand(0);
  return kResultOk;
}

ResultCode About(uint32_t) { return kResultOk; }

}  // namespace

void FormatMenuText(char16_t* text, const UndoTemplateArgument* parameters, int count) {
  if (!text) return;
  const std::u16string source(text);
  ExpandTemplate(text, parameters, source.c_str(), count, kMenuItemTextLength + 1);
}

std::u16string FillMenuItemText(int textIndex, int style, uint32_t parameter) {
  char16_t text[kMenuItemTextLength + 1] = {};
  LoadGroupString(kCommandTextGroup, textIndex, text, kMenuItemTextLength + 1);
  UndoTemplateArgument arguments[3] = {
      {kEmptyTextArgument, 0, 0}, {kEmptyTextArgument, 0, 0}, {kEmptyTextArgument, 0, 0}};
  uint32_t count = 0;
  switch (style) {
    case MenuTextStyle::kSelectionGenus:
    case MenuTextStyle::kSelectionGenusChecked:
    case MenuTextStyle::kSelectionGenusOther:
      arguments[0] = CensusGenusArgument();
      break;
    case MenuTextStyle::kAnimatableGenus: {
      GenusIndex genus = Genus::kNone;
      CensusAnimatable(&genus, &count);
      arguments[0] = GenusArgument(genus, count > 1);
      break;
    }
    case MenuTextStyle::kUndoLabel:
      // The Undo template asks for the undo entry, any other text for the redo entry.
      UndoMenuText(text, (parameter & kUndoRedoForward) ? kUndoCommand + 1 : kUndoCommand);
      return text;
    case MenuTextStyle::kWithParentGenus: {
      arguments[0] = CensusGenusArgument();
      const GenusIndex parents = GeometricParentGenus(&count);
      arguments[1] = GenusArgument(parents, count > 1);
      break;
    }
    case MenuTextStyle::kBesidePoint:
      FillBeside([](const GObj* o) { return o->classIndex == ObjClass::kPoint; }, arguments);
      break;
    case MenuTextStyle::kBesidePolygon:
      FillBeside([](const GObj* o) { return DescendsFrom(o->genus, Genus::kPolygon); }, arguments);
      break;
    case MenuTextStyle::kPolygonByCount: {
      uint32_t selected = 0;
      CensusSelection(nullptr, &selected);
      arguments[0] = GenusArgument(GenusIndex{kPolygonGenusBase + selected}, false);
      break;
    }
    case MenuTextStyle::kNonMeasurements: {
      const GenusIndex genus =
          SelectionGenus([](const GObj* o) { return !DescendsFrom(o->genus, Genus::kMeasurement); }, &count);
      arguments[0] = GenusArgument(genus, count > 1);
      break;
    }
    case MenuTextStyle::kAxis:
      arguments[0] = GenusArgument(Genus::kAxis, false);
      break;
    default:
      return text;
  }
  FormatMenuText(text, arguments, 3);
  return text;
}

int MenuStyleChecks(int style) {
  return style == MenuTextStyle::kSelectionGenusChecked || style == MenuTextStyle::kChecked ? 1 : 0;
}

int IsShiftDown() {
  if (!qGuiApp) return 0;
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier) ? 1 : 0;
}

void Beep() { CommandLinks().Beep(); }

ResultCode DefaultToolName(std::u16string* name) {
  if (!name) return kResultFailed;
  const ToolList* list = ActiveDocument() ? DocumentToolList(ActiveDocument()) : nullptr;
  const std::u16string pattern(FindResourceString(kDefaultToolNameString));
  const uint32_t tools = list ? list->count : 0;
  // Among count + 1 numbers one is always free.
  for (uint32_t i = 1; i <= tools + 1; ++i) {
    *name = ReplacePercentI(pattern, static_cast<int>(i));
    if (!ToolNameInUse(list, *name)) break;
  }
  for (;;) {
    if (!Host().AskNewToolName(name)) return kResultCancelled;
    if (!ToolNameInUse(list, *name)) return kResultOk;
    const std::u16string question = AlertText(kDuplicateToolNameLine) + u"\n" + AlertText(kReplaceToolLine);
    if (Host().AskMessageBox(HostServices::kButtonsYesNo, 1, AlertText(kDuplicateNameTitle), question))
      return kResultOk;
  }
}

void EraseTracesCommand(int) { EraseSketchTraces(CurrentSketch()); }

void RegisterMenuItemActions(ActionRegistrations* out) {
  const std::pair<int, CommandAction> actions[] = {
      {CommandActionIndex::kNewSketch, NewSketch}, {CommandActionIndex::kOpen, Open},
      {CommandActionIndex::kSave, Save},           {CommandActionIndex::kEraseTraces, EraseTraces},
      {CommandActionIndex::kAbout, About},
  };
  for (const auto& [index, action] : actions) out->push_back(std::make_unique<CommandActionRegistrar>(index, action));
}
