// The custom-tool menus: what the drop-down lists in each mode, with the selection, Shift and the other open
// documents, and what choosing an item does.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/measurement_display.h"
#include "calc/tables.h"
#include "foundation/list_heap.h"
#include "interact/commands/command_actions.h"
#include "interact/custom_tools/tool_apply.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_define.h"
#include "interact/custom_tools/tool_menus.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/menu_tree.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/document_options.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/recording_host.h"
#include "text/text_services.h"

namespace vmrtest {
namespace tool_menus_test {

// Names new tools, lists other open documents and chooses from a tracked menu the item with a text.
class MenuHost : public RecordingHost {
 public:
  // Answers yes with toolName, so CreateNewToolCommand names the tool without asking anybody. A
  // test that wants another name sets toolName before the command.
  bool AskNewToolName(std::u16string* name) override {
    *name = toolName;
    return true;
  }
  // Reports only what OtherDocument put in open; the fixture's own document_ is not among them, so
  // the "other documents" parts of a menu stay absent until a test adds one.
  void ForEachOpenDocument(OpenDocumentCallback callback, void* context) override {
    for (SketchDocument* document : open) callback(document, nullptr, context);
  }
  // titles runs parallel to open, so both must grow together. A document that is not in open gets
  // an empty title.
  std::u16string GetDocumentTitle(void* document) const override {
    for (size_t k = 0; k < open.size(); ++k)
      if (open[k] == document) return titles[k];
    return {};
  }
  // Stands in for the user's click: the item whose text equals choose gives its id as the command,
  // and no such item gives 0 and false, as a dismissed menu would. tracked keeps every call, while
  // ids holds only the latest menu's items.
  int TrackPopupMenuAtScreen(PopupMenu* menu, int32_t x, int32_t y, uint32_t flags, uint32_t* command) override {
    tracked.push_back({x, y, int32_t(flags)});
    const int at = FindMenuItemByText(menu, choose);
    *command = at >= 0 ? MenuItemAt(menu, at)->id : 0;
    ids.clear();
    for (const MenuItem& item : menu->items) ids.push_back(item.id);
    return *command != 0;
  }
  // Records the request and returns false, so no dialog is carried out. The document options' data
  // is unpacked here into its document and toolsView; other kinds keep the raw pointer and -1, so
  // that the three vectors stay aligned by index.
  bool RunDialogByKind(void*, void*, int kind, void* data, uint32_t) override {
    kinds.push_back(kind);
    const auto* given = kind == kDocumentOptionsDialog ? static_cast<const DocumentOptionsData*>(data) : nullptr;
    dialogData.push_back(given ? given->document : data);
    toolsViews.push_back(given ? given->toolsView : -1);
    return false;
  }

  std::u16string toolName = u"T";
  std::vector<SketchDocument*> open;
  std::vector<std::u16string> titles;
  std::u16string choose;
  std::vector<std::vector<int32_t>> tracked;
  std::vector<uint32_t> ids;
  std::vector<int> kinds;
  std::vector<void*> dialogData;
  std::vector<int32_t> toolsViews;  // of the document options
};

// One item as the menu shows it: its text ("-" a separator, a submenu's title with its items after ">").
struct Shown {
  std::u16string text;
  bool enabled;
  // The default lets expected lists give two values for an unchecked item.
  bool checked = false;
  bool operator==(const Shown&) const = default;
};
// Used for failure messages only. Each character is cut to its low byte, so the ellipsis U+2026
// prints as "&" (0x26); equality still compares the full text.
void PrintTo(const Shown& s, std::ostream* os) {
  *os << '"' << std::string(s.text.begin(), s.text.end()) << '"' << (s.enabled ? "" : " disabled")
      << (s.checked ? " checked" : "");
}

// Copies the menu into plain values, so the result stays usable after the menu is destroyed.
std::vector<Shown> Items(const PopupMenu* menu) {
  std::vector<Shown> shown;
  for (const MenuItem& item : menu->items) {
    if (item.kind == MenuItemKind::kSeparator) {
      // Separators count as enabled whatever the item holds, so expected lists write them as
      // {u"-", true}.
      shown.push_back({u"-", true});
    } else if (item.kind == MenuItemKind::kPopup) {
      // Flattens one level: a submenu Shapes holding Square reads "Shapes > Square". The enabled
      // state is the submenu item's own; those of the inner items are not shown.
      std::u16string text = item.text + u" >";
      for (const MenuItem& inner : item.submenu->items) text += u" " + inner.text;
      shown.push_back({text, item.enabled});
    } else {
      shown.push_back({item.text, item.enabled, item.checked});
    }
  }
  return shown;
}

class ToolMenusTest : public ::testing::Test {
 protected:
  // Declared first and therefore destroyed last, so whatever the other members queue while they
  // end is still cleared.
  vmrtest::QueuedRefreshesCleared refreshes_;
  TextServicesScope text_;
  GeometricKindsScope kinds_;
  MeasurementKindsScope measurements_;
  CalculationObjectsScope calculations_;
  TablesScope tables_;
  CustomToolsScope customTools_;
  ToolMenusScope toolMenus_;
  // New Tool shows the tool in the script view, which forgets it when its document goes.
  ScriptViewModelScope scriptView_;
  // Choosing a tool starts its tracking, which needs the memory reserve.
  MemoryReserveHeld reserve_;
  MenuHost host_;
  SketchDocument* document_ = nullptr;
  Sketch* page_ = nullptr;
  // The sketch that was current before the test, put back by the destructor.
  Sketch* previous_ = nullptr;
  std::vector<SketchDocument*> others_;
  GObj* a_ = nullptr;
  GObj* b_ = nullptr;
  GObj* ab_ = nullptr;

  // Makes the new page current before any object is built, because Make names no sketch and the
  // tests look for the objects on page_. Every test then starts with the points a_ and b_ and the
  // segment between them.
  ToolMenusTest() {
    EXPECT_EQ(NewSketchDocument(nullptr, &document_), kResultOk);
    EXPECT_EQ(AddDocumentPage(kDocumentPages, document_, nullptr, 0, &page_), kResultOk);
    SetCurrentSketch(page_, &previous_);
    ActivateCurrentSketch();
    a_ = Point(0, 0);
    b_ = Point(100, 0);
    ab_ = Make(Method::kSegment, {a_, b_});
  }
  ~ToolMenusTest() override {
    // A chosen tool's tracking ends with the test.
    EndToolTracking(1, 1, 0);
    // Comes before the documents are destroyed, because the custom tool that may be current
    // belongs to the tool list of document_.
    SelectTool(ToolType::kArrowTranslate);
    for (SketchDocument* other : others_) DestroySketchDocument(other);
    DestroySketchDocument(document_);
    SetCurrentSketch(previous_, nullptr);
    ActivateCurrentSketch();
  }

  // Parents go in by handle, in the order given; with none the list stays 0, as for a free point.
  // The recompute gives the object its geometry at once, so parents must already be computed when
  // they are passed.
  static GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents) {
    ListOffset list = 0;
    for (GObj* p : parents) ListHeapAppend(&list, p->handle);
    GObj* object = NewGObj(kShown, method, list, nullptr, 0, 1, 0, nullptr);
    RecomputeGObj(object, nullptr, 0);
    return object;
  }
  // Make has already recomputed the point once, before it had its position, so it is recomputed
  // again after the coordinates are written.
  static GObj* Point(double x, double y) {
    GObj* p = Make(Method::kFree, {});
    PointGeometryOf(p).position = {x, y};
    RecomputeGObj(p, nullptr, 0);
    return p;
  }
  static void Select(std::initializer_list<GObj*> objects) {
    DeselectAll();
    for (GObj* o : objects) SelectGObj(o);
  }
  // The segment's construction as the document's tool T (the selection then is the segment alone).
  void DefineSegmentTool() {
    // The two points become the tool's givens and the segment its result, which is why T later
    // matches a selection of two points.
    Select({a_, b_, ab_});
    ASSERT_EQ(CreateNewToolCommand(), kResultOk);
    Select({ab_});
    int released = 0;
    // Leaves no custom tool selected, so T appears unchecked until a test chooses it.
    ReleaseSelectedToolList(&released, DocumentToolList(document_));
  }
  // Another open document with one tool of the name.
  SketchDocument* OtherDocument(const std::u16string& title, const std::u16string& toolName) {
    // An empty named sketch is enough for a tool that is only listed. The document goes into
    // others_, so the destructor destroys it and the caller must not.
    SketchDocument* other = nullptr;
    EXPECT_EQ(NewSketchDocument(nullptr, &other), kResultOk);
    others_.push_back(other);
    Sketch* tool = NewSketch(nullptr);
    SetSketchName(toolName.c_str(), tool);
    EXPECT_EQ(AttachDocumentItem(kDocumentTools, tool, other, nullptr), kResultOk);
    host_.open.push_back(other);
    host_.titles.push_back(title);
    return other;
  }

  // Without a counter the item ids are positions. The items are copied out before the state and
  // the popup are freed, and the builder must return 1 even for a menu that only says no tools are
  // available.
  static std::vector<Shown> Build(int32_t mode, int shift, uint32_t* counter = nullptr) {
    PopupMenu* popup = CreatePopupMenu();
    ToolMenuState state;
    state.mode = mode;
    state.shiftHeld = shift;
    EXPECT_EQ(BuildCustomToolMenu(&state, popup, counter), 1);
    std::vector<Shown> shown = Items(popup);
    FreeToolMenuItems(&state);
    DestroyPopupMenu(popup);
    return shown;
  }
};

TEST_F(ToolMenusTest, UseMenuListsTheCommandsTheDocumentToolsAndTheFolderCommand) {
  DefineSegmentTool();
  // The positions matter to the tests below: three commands, a separator at 3, the heading at 4, T
  // at 5, a separator and the folder command at 7.
  const std::vector<Shown> plain = {{u"Create New Tool…", true},
                                    {u"Tool Options…", true},
                                    {u"Show Script View", true},
                                    {u"-", true},
                                    {u"-- This Document --", false},
                                    {u"T", true},
                                    {u"-", true},
                                    {u"Choose Tool Folder…", true}};
  EXPECT_EQ(Build(ToolMenuMode::kUse, 0), plain);
  // Shift may change the last item and nothing else.
  std::vector<Shown> shifted = plain;
  shifted.back() = {u"Forget Tool Folder", true};
  EXPECT_EQ(Build(ToolMenuMode::kUse, 1), shifted);

  // The selected custom tool is checked; without a selection no tool can be made.
  ASSERT_EQ(SelectCustomTool(DocumentToolList(document_), 0), 1);
  DeselectAll();
  const std::vector<Shown> shown = Build(ToolMenuMode::kUse, 0);
  EXPECT_EQ(shown[0], (Shown{u"Create New Tool…", false}));
  EXPECT_EQ(shown[5], (Shown{u"T", true, true}));
  int released = 0;
  ReleaseSelectedToolList(&released, DocumentToolList(document_));
}

TEST_F(ToolMenusTest, CopyMenuWithoutToolsSaysSoAndListsOtherDocumentsOtherwise) {
  EXPECT_EQ(Build(ToolMenuMode::kCopy, 0), (std::vector<Shown>{{u"No Tools Available", false}}));
  DefineSegmentTool();
  EXPECT_EQ(Build(ToolMenuMode::kCopy, 0), (std::vector<Shown>{{u"No Tools Available", false}}))
      << "the document's own tools are not offered for copying into it";

  OtherDocument(u"shapes.vmr", u"Square");
  OtherDocument(u"lessons & more", u"Kite");
  // The title loses its extension and gains a capital: "shapes.vmr" becomes "Shapes". An ampersand
  // is doubled, since a single one would mark the next character as the menu's mnemonic.
  EXPECT_EQ(Build(ToolMenuMode::kCopy, 0),
            (std::vector<Shown>{
                {u"-- From Other Document --", false}, {u"Shapes > Square", true}, {u"Lessons && more > Kite", true}}));
  const std::vector<Shown> use = Build(ToolMenuMode::kUse, 0);
  // Eight entries as with no other document, plus a heading, two submenus and one more separator
  // make 12. The new heading therefore follows T and its separator, at 7.
  ASSERT_EQ(use.size(), 12u);
  EXPECT_EQ(use[7], (Shown{u"-- Other Documents --", false}));
  EXPECT_EQ(use[8], (Shown{u"Shapes > Square", true}));
}

TEST_F(ToolMenusTest, ApplyMenuCaptionsEachToolByHowOftenItMatches) {
  DefineSegmentTool();
  // M: the midpoint of a segment, its one given.
  Select({ab_, Make(Method::kMidpoint, {ab_})});
  host_.toolName = u"M";
  ASSERT_EQ(CreateNewToolCommand(), kResultOk);
  int released = 0;
  ReleaseSelectedToolList(&released, DocumentToolList(document_));
  // Made after both tools, as a second segment for M to match; its end points are not selected.
  GObj* cd = Make(Method::kSegment, {Point(0, 100), Point(100, 100)});
  struct Case {
    std::vector<GObj*> selection;
    Shown t;
    Shown m;
  };
  // T needs two points and M one segment. Two segments satisfy M twice, which adds "(2x)"; a
  // single match adds no count, and no match disables the item.
  const Case cases[] = {
      {{a_, b_}, {u"T", true}, {u"M", false}},
      {{ab_}, {u"T", false}, {u"M", true}},
      {{ab_, cd}, {u"T", false}, {u"M (2x)", true}},
  };
  for (const Case& k : cases) {
    DeselectAll();
    for (GObj* o : k.selection) SelectGObj(o);
    const std::vector<Shown> shown = Build(ToolMenuMode::kApply, 0);
    // One entry more than the eight listed with T alone, which puts T at 5 and M at 6.
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[5], k.t) << k.selection.size() << " selected";
    EXPECT_EQ(shown[6], k.m) << k.selection.size() << " selected";
  }
}

TEST_F(ToolMenusTest, ItemIdsCountFromTheCounterOrArePositions) {
  DefineSegmentTool();
  uint32_t counter = kToolDropDownFirstId;
  PopupMenu* popup = CreatePopupMenu();
  ToolMenuState state;
  ASSERT_EQ(BuildCustomToolMenu(&state, popup, &counter), 1);
  std::vector<uint32_t> ids;
  for (const MenuItem& item : popup->items) ids.push_back(item.id);
  // A separator gets id 0 and does not advance the counter, but a disabled heading does: after
  // 3002 the heading takes 3003 and T takes 3004.
  EXPECT_EQ(ids, (std::vector<uint32_t>{3000, 3001, 3002, 0, 3003, 3004, 0, 3005}));
  FreeToolMenuItems(&state);
  DestroyPopupMenu(popup);

  uint32_t id = 0;
  popup = CreatePopupMenu();
  // With a null counter the id is the item's position counted from 1. The separator reports 0 yet
  // still occupies position 2, so the third item gets 3.
  ASSERT_EQ(AppendToolMenuItem(&id, nullptr, popup, ToolMenuItemKind::kEnabled, u"A & B", 1, 0), 1);
  EXPECT_EQ(id, 1u);
  ASSERT_EQ(AppendToolMenuItem(&id, nullptr, popup, ToolMenuItemKind::kSeparator, {}, 0, 0), 1);
  EXPECT_EQ(id, 0u);
  ASSERT_EQ(AppendToolMenuItem(&id, nullptr, popup, 7, u"drawn", 0, 1), 1);
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(popup->items[0].text, u"A && B");
  EXPECT_TRUE(popup->items[0].checked);
  EXPECT_EQ(popup->items[2].flags & kMenuItemOwnerDrawn, kMenuItemOwnerDrawn);
  EXPECT_EQ(popup->items[2].text, u"drawn");
  DestroyPopupMenu(popup);
}

TEST_F(ToolMenusTest, DropDownChoosesAppliesAndRunsItsCommands) {
  DefineSegmentTool();
  ToolList* tools = DocumentToolList(document_);
  host_.choose = u"T";
  EXPECT_EQ(ShowCustomToolDropDown(40, 50, 0x08, 0), 1);
  EXPECT_EQ(host_.tracked.back(), (std::vector<int32_t>{40, 50, 0x08}));
  // The drop-down numbers its items from this id, and the id of the chosen item must lead back to
  // the tool.
  EXPECT_EQ(host_.ids.front(), kToolDropDownFirstId);
  EXPECT_EQ(SelectedCustomTool().list, tools);
  EXPECT_EQ(CurrentToolType(), ToolType::kCustomTool);
  // Selecting a custom tool raises its use count, and the count stays up until
  // ReleaseSelectedToolList.
  EXPECT_EQ(ToolListItems(tools)[0].useCount, 1u) << "the selection holds the tool";
  // Switches to the arrow and then drops the hold, so that the zero count checked after the Alt
  // case shows that applying a tool takes no lasting hold on it.
  SelectTool(ToolType::kArrowTranslate);
  int released = 0;
  ReleaseSelectedToolList(&released, tools);

  // With Alt the tool is applied to the two points selected: one more segment.
  Select({Point(0, 100), Point(100, 100)});
  int segments = 0;
  // Counts before and after, because ab_ is already a segment on the page. The objects are walked
  // on page_, where the applied tool must put its result.
  for (GObj* o = page_->firstObject; o; o = o->next) segments += o->constraintIndex == Method::kSegment;
  // Returns 0 although the item was chosen: with Alt no tool becomes current, unlike the first
  // call, which returned 1.
  EXPECT_EQ(ShowCustomToolDropDown(0, 0, 0, kDropDownAlt), 0);
  int after = 0;
  for (GObj* o = page_->firstObject; o; o = o->next) after += o->constraintIndex == Method::kSegment;
  EXPECT_EQ(after, segments + 1);
  EXPECT_EQ(ToolListItems(tools)[0].useCount, 0u);

  // Tool Options runs the document options over the active document.
  host_.choose = u"Tool Options…";
  ShowCustomToolDropDown(0, 0, 0, 0);
  // Exactly one entry also shows that choosing and applying T ran no dialog of this sort.
  ASSERT_EQ(host_.kinds, (std::vector<int>{kDocumentOptionsDialog}));
  EXPECT_EQ(host_.dialogData.back(), document_);
  EXPECT_EQ(host_.toolsViews.back(), 1) << "Tool Options opens on the Tools view";
  ASSERT_NE(CommandActionAt(CommandActionIndex::kDocumentOptions), nullptr);
  // Runs the same dialog through the command table, so the two entry points differ only in the
  // view they open.
  CommandActionAt(CommandActionIndex::kDocumentOptions)(0);
  EXPECT_EQ(host_.kinds.size(), 2u);
  EXPECT_EQ(host_.toolsViews.back(), 0) << "File > Document Options opens on the Pages view";
}

TEST_F(ToolMenusTest, CopyingFailsAloudWithoutAToolFolderOwner) {
  OtherDocument(u"shapes", u"Square");
  PopupMenu* popup = CreatePopupMenu();
  ToolMenuState state;
  state.mode = ToolMenuMode::kCopy;
  ASSERT_EQ(BuildCustomToolMenu(&state, popup, nullptr), 1);
  // Item 0 is the "From Other Document" heading, so the first document's submenu is item 1.
  PopupMenu* shapes = popup->items[1].submenu;
  ASSERT_NE(shapes, nullptr);
  // The id is looked up in the state that built the menu, so the state must be kept until the item
  // has run. The failure has to return 0, raise one dialog and leave document_ without a tool
  // list.
  EXPECT_EQ(RunCustomToolMenuItem(shapes->items[0].id, &state, 0), 0);
  EXPECT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(DocumentToolList(document_), nullptr);
  FreeToolMenuItems(&state);
  DestroyPopupMenu(popup);
}

}  // namespace tool_menus_test
}  // namespace vmrtest
