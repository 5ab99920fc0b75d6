/*
 * Checks how menu item texts name the selection and what the window, trace and tool-naming
 * commands do. For texts, a test selects objects, Fill takes the census and the style decides what
 * replaces the ^A and ^B marks. For commands, a test runs the action and reads what MenuHost
 * recorded, having queued the answers to any questions beforehand. DefaultToolNameTest swaps the
 * fixture's sketch for a page of a real document, since tool names are looked up there.
 */
#include "interact/menus/menu_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/selection_census.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace menu_items_test {

// Command texts (string group 1) with escapes.
constexpr int kPointOnText = 23;    // "&Point on ^A"
// In these texts ^A and ^B are replaced by the names the style picks, while & marks the mnemonic
// letter and stays in the result.
constexpr int kHideText = 64;       // "&Hide ^A"
constexpr int kSplitFromText = 72;  // "&Split ^A from ^B"
constexpr int kMergeToText = 75;    // "&Merge ^A to ^B"
constexpr int kInteriorText = 160;  // "^A I&nterior"
constexpr int kCropToText = 238;    // "Crop ^A to ^B"

// A host that records the main-window commands, the trace clearing and the tool-name questions.
class MenuHost : public RecordingHost {
 public:
  // Only the command number is kept; no window acts on it.
  void SendMainWindowCommand(uint32_t command) override { sent.push_back(command); }
  void ClearDocumentTraceLayers(Sketch* sketch) override { cleared.push_back(sketch); }
  bool AskNewToolName(std::u16string* name) override {
    // The name arrives holding the suggestion, so it is recorded before the typed answer
    // overwrites it. With no answer left, the suggestion stays in place and false means cancelled.
    offered.push_back(*name);
    if (typed.empty()) return false;
    *name = typed.front();
    typed.erase(typed.begin());
    return true;
  }
  bool AskMessageBox(uint32_t buttonFlags, int keepIdle, const std::u16string& title,
                     const std::u16string& text) override {
    // The base call is made for its record of the question; its own answer is dropped in favour of
    // the queued one.
    RecordingHost::AskMessageBox(buttonFlags, keepIdle, title, text);
    // The empty check has to come first, since front() of an empty vector is undefined.
    const bool reply = !replies.empty() && replies.front();
    if (!replies.empty()) replies.erase(replies.begin());
    return reply;
  }
  std::vector<uint32_t> sent;
  std::vector<Sketch*> cleared;
  std::vector<bool> replies;  // the answers to the questions in turn; none left answers No
  std::vector<std::u16string> offered;
  // Used up from the front, so a test must fill it again for each case.
  std::vector<std::u16string> typed;  // the answers in turn; none left cancels
};

class MenuItemsTest : public InteractTest {
 protected:
  void SetUp() override { ActivateCurrentSketch(); }
  static std::u16string Fill(int text, int style, uint32_t parameter = 0) {
    // The text is made from what the census found, so it has to be taken after the selection
    // changes and before the text is filled. Doing both here keeps a case from reading the
    // previous case's selection.
    TakeSelectionCensus();
    return FillMenuItemText(text, style, parameter);
  }
  MenuHost host_;
};

TEST_F(MenuItemsTest, TextsNameTheSelectionByStyle) {
  GObj* a = sketch_.AddFreePoint();
  GObj* b = sketch_.AddFreePoint();
  GObj* c = sketch_.AddFreePoint();
  GObj* ab = sketch_.AddSegment(a, b);
  GObj* bc = sketch_.AddSegment(b, c);
  // This point's parent is the segment, which lets the parent style name something; free points
  // have no parents.
  GObj* on = sketch_.AddPointOn(ab);
  GObj* picture = sketch_.Add(ObjClass::kPicture, Method::kFree, Genus::kPicture);
  struct Case {
    std::initializer_list<GObj*> selection;
    int text;
    int style;
    std::u16string expected;
  };
  // The polygon style goes by the number of selected points: three give Triangle, and the point on
  // the segment makes a fourth, so Quadrilateral. In the parent style, {ab, a} has the free point
  // a as its latest object; it has no parents, so ^B becomes empty and the text ends in a space.
  // kChecked fills nothing in, which leaves ^A standing.
  const Case cases[] = {
      {{ab}, kPointOnText, MenuTextStyle::kSelectionGenus, u"&Point on Segment"},
      {{ab, bc}, kHideText, MenuTextStyle::kSelectionGenusChecked, u"&Hide Segments"},
      {{a, ab}, kHideText, MenuTextStyle::kSelectionGenusOther, u"&Hide Objects"},
      {{a, b, c}, kInteriorText, MenuTextStyle::kPolygonByCount, u"Triangle I&nterior"},
      {{a, b, c, on}, kInteriorText, MenuTextStyle::kPolygonByCount, u"Quadrilateral I&nterior"},
      // The first selected object's geometric parents.
      {{on}, kSplitFromText, MenuTextStyle::kWithParentGenus, u"&Split Point from Segment"},
      // The selection list starts with the latest selected object.
      {{a, ab}, kSplitFromText, MenuTextStyle::kWithParentGenus, u"&Split Objects from Points"},
      {{ab, a}, kSplitFromText, MenuTextStyle::kWithParentGenus, u"&Split Objects from "},
      // The last selected point, and the other objects.
      {{ab, a}, kMergeToText, MenuTextStyle::kBesidePoint, u"&Merge Segment to Point"},
      {{ab, bc, a}, kMergeToText, MenuTextStyle::kBesidePoint, u"&Merge Segments to Point"},
      {{picture, a}, kMergeToText, MenuTextStyle::kBesidePoint, u"&Merge Picture to Point"},
      {{a, picture}, kMergeToText, MenuTextStyle::kBesidePoint, u"&Merge Picture to Point"},
      {{ab}, kHideText, MenuTextStyle::kAxis, u"&Hide Axis"},
      {{ab}, kHideText, MenuTextStyle::kChecked, u"&Hide ^A"},
  };
  for (const Case& c : cases) {
    Select(c.selection);
    EXPECT_EQ(Fill(c.text, c.style), c.expected) << "text " << c.text << " style " << c.style;
  }
}

TEST_F(MenuItemsTest, MeasurementsAreLeftOutOfTheNonMeasurementStyle) {
  GObj* a = sketch_.AddFreePoint();
  GObj* b = sketch_.AddFreePoint();
  GObj* ab = sketch_.AddSegment(a, b);
  // The measurement is a second selected object of another genus, so the ordinary style has to
  // fall back on Objects.
  GObj* length = sketch_.Add(ObjClass::kMeasurement, Method::kFree, Genus::kDistanceMeasurement, {ab});
  Select({length, ab});
  EXPECT_EQ(Fill(kHideText, MenuTextStyle::kSelectionGenus), u"&Hide Objects");
  // With the measurement left out one segment remains, so the name is not only specific but
  // singular.
  EXPECT_EQ(Fill(kHideText, MenuTextStyle::kNonMeasurements), u"&Hide Segment");
}

// The crop item names the selected polygon last, the picture (or whatever else is selected) first, in
// whichever order they were selected.
TEST_F(MenuItemsTest, PolygonsStandApartInThePolygonStyle) {
  GObj* a = sketch_.AddFreePoint();
  GObj* b = sketch_.AddFreePoint();
  GObj* c = sketch_.AddFreePoint();
  GObj* picture = sketch_.Add(ObjClass::kPicture, Method::kFree, Genus::kPicture);
  GObj* triangle = sketch_.AddInterior(0, {a, b, c});
  // The genus is set by hand because the text takes the polygon's name from it.
  triangle->genus = Genus::kTriangle;
  struct Case {
    std::initializer_list<GObj*> selection;
    const char16_t* expected;
  } cases[] = {
      {{picture, triangle}, u"Crop Picture to Triangle"},
      {{triangle, picture}, u"Crop Picture to Triangle"},
      {{picture, triangle, a, b}, u"Crop Objects to Triangle"},
  };
  for (const Case& c : cases) {
    // The third case adds two points to the picture. What is left beside the polygon is then mixed
    // and reads Objects, while the triangle keeps its own name.
    Select(c.selection);
    EXPECT_EQ(Fill(kCropToText, MenuTextStyle::kBesidePolygon), c.expected) << c.selection.size();
  }
}

TEST_F(MenuItemsTest, FormattingCutsAtTheItemLength) {
  // One element more than the longest text, for the terminator. The zero fill supplies that
  // terminator for the first copy, which brings none of its own.
  char16_t text[kMenuItemTextLength + 1] = {};
  std::u16string longText(300, u'x');
  // The argument carries only the address of the characters, so the string must stay alive and
  // unchanged until the formatting is done.
  const UndoTemplateArgument argument = {6, reinterpret_cast<uintptr_t>(longText.c_str()), 0};
  const std::u16string source = u"&Hide ^A";
  std::copy(source.begin(), source.end(), text);
  FormatMenuText(text, &argument, 1);
  // An argument that does not fit is left out whole rather than cut short: none of the 300
  // characters appear, only the text before ^A.
  EXPECT_EQ(std::u16string(text), u"&Hide ");
  const std::u16string shortText = u"Ray";
  const UndoTemplateArgument fits = {6, reinterpret_cast<uintptr_t>(shortText.c_str()), 0};
  std::copy(source.begin(), source.end(), text);
  // The buffer has been formatted once already and std::copy brings no terminator, so the end of
  // the eight-character source is marked again. Otherwise leftovers could be read as part of the
  // text.
  text[source.size()] = 0;
  FormatMenuText(text, &fits, 1);
  EXPECT_EQ(std::u16string(text), u"&Hide Ray");
}

// The window commands post the framework's commands; New and Open end custom-tool stepping first.
struct SteppingLog {
  std::vector<std::string> events;
};
// The link lambdas capture nothing and reach the test's log through this pointer. It is set to a
// local, so it is cleared before that local goes away.
SteppingLog* gStepping = nullptr;

TEST_F(MenuItemsTest, WindowCommandsSendTheFrameworkCommands) {
  CommandLayerScope layer;
  SteppingLog log;
  gStepping = &log;
  // Starts from a copy of the installed links, so that only the two stepping links change and the
  // others go on as they were.
  CommandLinkOps links = InstalledCommandLinkOps();
  // Reports that stepping is under way; only then can a command have something to end.
  links.CustomToolStepping = [] { return 1; };
  links.EndCustomToolStepping = [] { gStepping->events.push_back("end"); };
  CommandLinkOpsInstaller installed(links);
  struct Case {
    int action;
    uint32_t parameter;
    uint32_t command;
    bool endsStepping;
  };
  // New, Open and Save are separate actions, but Save covers three commands by its parameter: 0
  // saves, 1 saves under a new name and 2 saves as a web page. None of the three may end the
  // stepping.
  const Case cases[] = {
      {CommandActionIndex::kNewSketch, 0, MainWindowCommand::kNew, true},
      {CommandActionIndex::kOpen, 0, MainWindowCommand::kOpen, true},
      {CommandActionIndex::kSave, 0, MainWindowCommand::kSave, false},
      {CommandActionIndex::kSave, 1, MainWindowCommand::kSaveAs, false},
      {CommandActionIndex::kSave, 2, MainWindowCommand::kSaveAsWebPage, false},
  };
  for (const Case& c : cases) {
    host_.sent.clear();
    log.events.clear();
    // The action is a function pointer, so it is checked before the next line calls it.
    ASSERT_NE(CommandActionAt(c.action), nullptr);
    EXPECT_EQ(CommandActionAt(c.action)(c.parameter), kResultOk);
    EXPECT_EQ(host_.sent, std::vector<uint32_t>{c.command}) << "action " << c.action;
    EXPECT_EQ(log.events.size(), c.endsStepping ? 1u : 0u) << "action " << c.action;
  }
  host_.sent.clear();
  // The parameter 3 is past the last save variant: the action reports failure and sends no
  // command, rather than falling back on a plain save.
  EXPECT_EQ(CommandActionAt(CommandActionIndex::kSave)(3), kResultFailed);
  EXPECT_TRUE(host_.sent.empty());
  gStepping = nullptr;
}

TEST_F(MenuItemsTest, EraseTracesClearsTheViewsAndMarksTheTraceCommandsOfTheFrontSketch) {
  CommandLayerScope layer;
  // Drops any marks already pending, so that bit 13 seen below can only come from the erase
  // command.
  CancelCommandRefresh();
  ASSERT_NE(CommandActionAt(CommandActionIndex::kEraseTraces), nullptr);
  CommandActionAt(CommandActionIndex::kEraseTraces)(0);
  EXPECT_EQ(host_.cleared, std::vector<Sketch*>{sketch_.sketch()});
  // Bit 13 is tested alone, since the command may mark other bits as well.
  EXPECT_NE(DirtyCommandMask() & (1u << 13), 0u);
  CancelCommandRefresh();
  // A sketch that is not the front one: its views are cleared, the commands are left alone.
  FixtureSketch other;
  InteractionServices().EraseTracesCommand(0);
  // The new sketch became current when it was built but was not activated. The host is asked to
  // clear the current sketch, while the mask follows only the active one.
  EXPECT_EQ(host_.cleared.back(), other.sketch());
  EXPECT_EQ(DirtyCommandMask() & (1u << 13), 0u);
  CancelCommandRefresh();
}

// Sets up a document whose tools are Tool #1, Tool #3 and Square. The gap at 2 tells the first
// free number from both the count of tools and the highest number plus one.
class DefaultToolNameTest : public MenuItemsTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(NewSketchDocument(nullptr, &document_), kResultOk);
    Sketch* page = nullptr;
    ASSERT_EQ(AddDocumentPage(kDocumentPages, document_, nullptr, 0, &page), kResultOk);
    ToolList* list = NewToolList(0, document_);
    ASSERT_NE(list, nullptr);
    for (const char16_t* name : {u"Tool #1", u"Tool #3", u"Square"}) {
      Sketch* tool = NewSketch(nullptr);
      ASSERT_NE(tool, nullptr);
      ASSERT_EQ(SetSketchName(name, tool), 0);
      // The list is passed by address, so adding a tool may change the pointer. That is why the
      // document gets it only after the loop.
      ASSERT_EQ(AddDocumentTool(tool, 0, &list), 1);
    }
    document_->items[kDocumentTools].elements = list;
    // The page must be current before it is activated, because ActivateCurrentSketch works on
    // whichever sketch is current.
    front_ = std::make_unique<CurrentSketchScope>(page);
    ActivateCurrentSketch();
  }
  void TearDown() override {
    // The scope refers to a page of the document, so it ends before the document is destroyed. The
    // activation afterwards moves the active sketch off the destroyed page.
    front_.reset();
    DestroySketchDocument(document_);
    ActivateCurrentSketch();
  }
  SketchDocument* document_ = nullptr;
  std::unique_ptr<CurrentSketchScope> front_;
};

TEST_F(DefaultToolNameTest, OffersTheFirstFreeNumberAndAsksBeforeReplacing) {
  struct Case {
    std::vector<std::u16string> typed;
    std::vector<bool> replace;  // the answers to the duplicate-name questions
    ResultCode result;
    std::u16string name;
    size_t prompts;
  };
  // In the fourth case Square is taken and refused, Tool #3 is taken and refused, and Kite is
  // free: three prompts and two questions. In the last case No leads back to the prompt, where no
  // typed answer is left, so the second prompt cancels.
  const Case cases[] = {
      {{}, {}, kResultCancelled, u"", 1},
      {{u"Tool #2"}, {}, kResultOk, u"Tool #2", 1},
      {{u"Square"}, {true}, kResultOk, u"Square", 1},
      {{u"Square", u"Tool #3", u"Kite"}, {false, false}, kResultOk, u"Kite", 3},
      {{u"Square"}, {false}, kResultCancelled, u"", 2},
  };
  for (const Case& c : cases) {
    host_.offered.clear();
    host_.questions.clear();
    host_.typed = c.typed;
    host_.replies = c.replace;
    std::u16string name;
    EXPECT_EQ(DefaultToolName(&name), c.result);
    // After a cancel only the result code counts; the content of name is left unchecked.
    if (c.result == kResultOk) {
      EXPECT_EQ(name, c.name);
    }
    ASSERT_FALSE(host_.offered.empty());
    // The first suggestion is the same in each case, since asking for a name adds no tool to the
    // document.
    EXPECT_EQ(host_.offered.front(), u"Tool #2");
    EXPECT_EQ(host_.offered.size(), c.prompts);
    // As many questions as queued replies means that no reply was left over and none was made up
    // by the host.
    EXPECT_EQ(host_.questions.size(), c.replace.size());
    for (const auto& question : host_.questions) {
      EXPECT_EQ(question.buttonFlags, HostServices::kButtonsYesNo);
      EXPECT_EQ(question.title, u"Duplicate Name");
      EXPECT_EQ(question.text, u"A custom tool with that name already exists.\nDo you want to replace it?");
    }
  }
}

}  // namespace menu_items_test
}  // namespace vmrtest
