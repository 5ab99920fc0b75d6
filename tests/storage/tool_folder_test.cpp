// The tool folder: scanning a folder tree for documents with tools, what the menus then list, the report,
// forgetting the folder while one of its tools is in use, and copying a tool through a stream.
#include "storage/tool_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/deferred_tasks.h"
#include "foundation/idle_tasks.h"
#include "interact/custom_tools/tool_menus.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/menu_tree.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/toolbox.h"
#include "kinds/geometric_kinds.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "storage/document_file.h"
#include "storage/sketch_body.h"
#include "tests/storage/preferences_fixture.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"

namespace tool_folder_test {

// A tool of two givens and the segment between them.
Sketch* SegmentTool(const char16_t* name) {
  // The points are inserted before the segment that has them as parents, and the same two objects
  // become the givens, each paired with its own genus. The sketch is returned to the caller, who
  // attaches it to a document or destroys it.
  Sketch* tool = NewSketch(nullptr);
  SetSketchName(name, tool);
  CurrentSketchScope scope(tool);
  GObj* a = vmrtest::FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
  InsertIntoObjectList(a, kGObjUnlinked);
  GObj* b = vmrtest::FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
  InsertIntoObjectList(b, kGObjUnlinked);
  InsertIntoObjectList(vmrtest::FixtureSketch::Make(ObjClass::kStraight, Method::kSegment, Genus::kSegment, {a, b}),
                       kGObjUnlinked);
  auto* givens = static_cast<ToolGiven*>(std::calloc(2, sizeof(ToolGiven)));
  givens[0] = {a, a->genus};
  givens[1] = {b, b->genus};
  tool->toolGivens = givens;
  tool->givenCount = 2;
  return tool;
}

// Gives each test a scratch folder, a recording host and a default toolbox layout, and puts the
// earlier layout back afterwards. A typical test saves documents, chooses the folder, rescans, and
// then has to drive the idle and deferred tasks itself, since no event loop runs here.
class ToolFolderTest : public vmrtest::PreferencesTest {
 protected:
  ToolFolderTest() {
    std::unique_ptr<ToolboxLayout> previous;
    InstallToolboxLayout(NewDefaultToolboxLayout(), &previous);
    previousLayout_ = std::move(previous);
  }
  ~ToolFolderTest() override {
    // The folder scope ends first, while the kinds, the host and the test's own layout still
    // exist. Deferred tasks are flushed and the arrow is selected before the earlier layout
    // returns.
    folder_.reset();
    FlushDeferredTasks();
    SelectTool(ToolType::kArrowTranslate);
    std::unique_ptr<ToolboxLayout> ours;
    InstallToolboxLayout(std::move(previousLayout_), &ours);
  }

  // Saves a document of count tools under the name in the scratch folder.
  void SaveTools(const QString& name, int count) {
    // A count of 0 still writes a document with one page, just without tools. The ASSERT macros
    // return from this helper only, so the calling test carries on after a failure.
    SketchDocument* document = nullptr;
    ASSERT_EQ(NewSketchDocument(nullptr, &document), kResultOk);
    Sketch* page = nullptr;
    ASSERT_EQ(AddDocumentPage(kDocumentPages, document, nullptr, 0, &page), kResultOk);
    for (int i = 0; i < count; ++i) {
      // Names run by letter: i = 0 gives "Tool A", i = 1 gives "Tool B".
      const std::u16string toolName = u"Tool " + std::u16string(1, char16_t(u'A' + i));
      ASSERT_EQ(AttachDocumentItem(kDocumentTools, SegmentTool(toolName.c_str()), document, nullptr), kResultOk);
    }
    const QString path = scratch_.filePath(name);
    // Creates the parent folder, such as sub for "sub/Deep.vmr"; one that already exists is fine.
    QDir().mkpath(QFileInfo(path).path());
    // EXPECT rather than ASSERT, so the document is destroyed even when saving fails.
    EXPECT_EQ(SaveDocumentFile(path.toStdU16String(), document, kSaveCurrent), kResultOk);
    DestroySketchDocument(document);
  }
  void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(scratch_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile destructor closes the file at the end of the function, which flushes the bytes
    // before a scan can read them.
    file.write(bytes);
  }
  static void ChooseFolder(const QString& folder) {
    // Works on a copy of the live record, so the other preferences keep their values. Clearing the
    // whole array first leaves no tail of a longer earlier path and keeps the text
    // zero-terminated, provided the UTF-8 path is shorter than the array.
    PreferencesRecord preferences = LivePreferences();
    std::memset(preferences.toolFolder, 0, sizeof preferences.toolFolder);
    const QByteArray bytes = folder.toUtf8();
    std::memcpy(preferences.toolFolder, bytes.constData(), size_t(bytes.size()));
    InstallLivePreferences(preferences);
  }
  // Shows the messages queued for when the current work is done.
  static void ShowDeferredMessages() {
    // A fixed number of turns, above the three dialogs that the largest test expects.
    for (int k = 0; k < 8; ++k) RunDeferredTask();
  }
  // Runs the idle tasks until the scan has ended.
  static void FinishScan() {
    // The limit of 1000 turns makes a scan that never ends show up as failed expectations instead
    // of a hang.
    for (int turn = 0; turn < 1000 && ToolFolderScanPending(); ++turn) RunIdleTasks();
  }

  GeometricKindsScope kinds_;
  vmrtest::RecordingHost host_;
  QTemporaryDir scratch_;
  // Held by pointer so that the destructor can end the scope ahead of the other members.
  std::unique_ptr<ToolFolderScope> folder_ = std::make_unique<ToolFolderScope>();
  std::unique_ptr<ToolboxLayout> previousLayout_;
};

TEST_F(ToolFolderTest, AScanListsTheDocumentsWithToolsAndReportsThem) {
  // The upper-case extension checks that matching ignores case.
  SaveTools("Shapes.VMR", 2);
  SaveTools("sub/Deep.vmr", 1);
  SaveTools("sub/Empty.vmr", 0);
  WriteFile("notes.txt", "not a document");
  // Has the right extension but no readable document: the four letters are followed by 40 bytes of
  // 0xFF.
  WriteFile("Bad.vmr", QByteArray("VMR4") + QByteArray(40, '\xff'));
  ChooseFolder(scratch_.path());

  RescanToolFolder(1);
  // The rescan only starts the work; the idle tasks carry it out.
  EXPECT_TRUE(ToolFolderScanPending());
  FinishScan();
  // Of the five files only Shapes and Deep count: Empty has no tools, and the other two are not
  // valid documents.
  ASSERT_EQ(ToolFolderDocumentCount(), 2);
  std::u16string name;
  EXPECT_EQ(ToolFolderDocument(0, &name)->count, 2u);
  EXPECT_EQ(name, u"Shapes");
  EXPECT_EQ(ToolFolderDocument(1, &name)->count, 1u);
  EXPECT_EQ(name, u"Deep");
  EXPECT_EQ(ToolFolderDocument(0, nullptr)->owner, nullptr);

  PopupMenu* popup = CreatePopupMenu();
  ToolMenuState state;
  ASSERT_EQ(BuildCustomToolMenu(&state, popup, nullptr), 1);
  const int shapes = FindMenuItemByText(popup, u"Shapes");
  // At least 1, because the heading is looked up at the index just before it.
  ASSERT_GE(shapes, 1);
  EXPECT_EQ(popup->items[size_t(shapes) - 1].text, u"-- Tool Folder --");
  EXPECT_EQ(MenuItemCount(popup->items[size_t(shapes)].submenu), 2);
  EXPECT_GE(FindMenuItemByText(popup, u"Deep"), 0);
  FreeToolMenuItems(&state);
  DestroyPopupMenu(popup);

  ShowDeferredMessages();
  ASSERT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(host_.dialogs[0].title, u"New Tool Folder");
  // The totals are 2 documents and 2 + 1 = 3 tools. Only the first 69 characters are compared, so
  // the rest of the wording is free to change.
  EXPECT_EQ(host_.dialogs[0].text.substr(0, 69),
            u"Your Tool Folder contains 2 documents containing 3 custom tools, whic");
}

TEST_F(ToolFolderTest, AnEmptyOrMissingFolderReportsNoTools) {
  // Covers a folder that exists but is empty, a path that does not exist, and no path at all.
  for (const QString& folder : {scratch_.path(), scratch_.filePath("missing"), QString()}) {
    ChooseFolder(folder);
    RescanToolFolder(1);
    FinishScan();
    EXPECT_EQ(ToolFolderDocumentCount(), 0);
  }
  ShowDeferredMessages();
  // The messages were left queued through all three rounds, so one dialog per folder appears here.
  ASSERT_EQ(host_.dialogs.size(), 3u);
  EXPECT_TRUE(host_.dialogs[0].text.starts_with(u"Your Tool Folder currently contains no"));
}

TEST_F(ToolFolderTest, ForgettingTheFolderReleasesItsToolInUse) {
  SaveTools("Shapes.vmr", 1);
  ChooseFolder(scratch_.path());
  RescanToolFolder(0);
  FinishScan();
  ASSERT_EQ(ToolFolderDocumentCount(), 1);
  ToolList* list = ToolFolderDocument(0, nullptr);
  int g = 0;
  int i = 0;
  ASSERT_TRUE(FindToolboxButton(ToolType::kCustomToolsButton, &g, &i));
  // Pressing the custom tools button moves the toolbox off its default, so that the last
  // expectation can show a return to it.
  PressToolboxButton(g, i, 0);
  Sketch* tool = nullptr;
  ASSERT_EQ(AcquireToolListEntry(list, 0, &tool), kResultOk);
  SetSelectedCustomTool(list, 0);

  PopupMenu* popup = CreatePopupMenu();
  ToolMenuState state;
  // Set before the menu is built, because the test looks for the forget item in a menu made with
  // shift held.
  state.shiftHeld = 1;
  ASSERT_EQ(BuildCustomToolMenu(&state, popup, nullptr), 1);
  const int forget = FindMenuItemByText(popup, u"Forget Tool Folder");
  ASSERT_GE(forget, 0);
  // The item is run by its id together with the state that built the menu, so both are released
  // only afterwards.
  RunCustomToolMenuItem(popup->items[size_t(forget)].id, &state, 0);
  FreeToolMenuItems(&state);
  DestroyPopupMenu(popup);

  // From here on the list pointer is not followed, since forgetting the folder drops its
  // documents.
  EXPECT_EQ(SelectedCustomTool().list, nullptr);
  EXPECT_EQ(ToolFolderDocumentCount(), 0);
  EXPECT_EQ(LivePreferences().toolFolder[0], 0);
  EXPECT_EQ(CurrentToolType(), ToolType::kArrowTranslate) << "the toolbox is back on its default button";
}

TEST_F(ToolFolderTest, ACopyThroughAStreamKeepsTheToolsNameAndGivens) {
  Sketch* tool = SegmentTool(u"Edge");
  Sketch* copy = nullptr;
  ASSERT_EQ(CopyToolThroughStream(tool, &copy), kResultOk);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, tool);
  // Wrapping the name in a string compares the characters, not the pointers.
  EXPECT_EQ(std::u16string(copy->pageName), u"Edge");
  EXPECT_EQ(copy->givenCount, 2);
  // Two points and the segment make three objects.
  EXPECT_EQ(copy->toolObjectCount, 3);
  // The copy is a separate sketch, so each of the two is destroyed once.
  DestroySketch(copy);
  DestroySketch(tool);
}

}  // namespace tool_folder_test
