// Copying the selection to the clipboard in its forms, and pasting script data back with its placement.
#include "storage/clipboard_formats.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "interact/commands/command_links.h"
#include "interact/commands/edit_commands.h"
#include "interact/menus/census_services.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/constraint_table.h"
#include "model/engine_state.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "platform/clipboard.h"
#include "render/paint_pass.h"
#include "storage/sketch_body.h"
#include "tests/storage/preferences_fixture.h"
#include "tests/support/counting_mime_data.h"
#include "tests/support/fake_clipboard.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/memory_streams.h"
#include "tests/support/recording_host.h"

namespace {

using vmrtest::Bytes;

// Drives the copy, cut, paste and clear commands and checks which forms are published, where
// pasted objects land and what is left alone when data or the clipboard is refused. The base
// fixture swaps in a fake clipboard and two body functions, one writing the sketch's free points
// and one rebuilding them, so a copy followed by a paste is a full round trip through stored
// records. Two derived fixtures replace further links to reach the paths for a caption being
// edited and for a single picture or table. The copy origin and current sketch outlive a test, so
// the base fixture resets them.
const QString kScriptName = QStringLiteral("VMR500ScriptFormat");

// The selection of the current sketch written as a partial body, its free points the givens.
ResultCode WriteSelectionBody(int, void** body, uint32_t* length) {
  *body = nullptr;
  *length = 0;
  Sketch* sketch = CurrentSketch();
  std::vector<GObj*> givens;
  // The walk takes every free object of the sketch in list order, without looking at the
  // selection.
  for (GObj* o = sketch->firstObject; o; o = o->next)
    if (o->constraintIndex == Method::kFree) givens.push_back(o);
  // The extra zeroed entry keeps the allocation from being of size zero when the sketch has no
  // free objects.
  auto* table = static_cast<ToolGiven*>(std::calloc(givens.size() + 1, sizeof(ToolGiven)));
  for (size_t i = 0; i < givens.size(); ++i) table[i] = {givens[i], givens[i]->genus};
  // The table is only lent to the sketch for the write. Both fields are reset before the table is
  // freed, so the sketch never keeps a pointer to released memory.
  sketch->toolGivens = table;
  sketch->givenCount = static_cast<int32_t>(givens.size());
  ResultCode opened = kResultOk;
  StreamHandle stream = OpenMemoryWriteStream(1024, 1, &opened);
  const ResultCode written = WriteSketchBody(stream, sketch, 0, 0, kSaveCurrent);
  sketch->toolGivens = nullptr;
  sketch->givenCount = 0;
  std::free(table);
  *body = TakeStreamContents(stream, length);
  // The stream's contents are taken before this return, so body and length are filled in whatever
  // code the write gave.
  return written;
}

// Rebuilds the pasted free points as new free points of the current sketch.
ResultCode RebuildFreePoints(Sketch* pasted, GObj** created) {
  *created = nullptr;
  // The tail of the chain being built. It is null until the first point exists, which is how the
  // first point goes into *created and later ones into the previous point's chainLink.
  GObj* last = nullptr;
  for (GObj* o = pasted->firstObject; o; o = o->next) {
    if (o->constraintIndex != Method::kFree) continue;
    GObj* point = NewGObj(kShown, Method::kFree, 0, nullptr, 0, 1, 0, nullptr);
    // Points made before the failure stay chained from *created, because the head is stored as
    // soon as the first one exists.
    if (!point) return kResultOutOfMemory;
    PointGeometryOf(point).position = PointGeometryOf(o).position;
    RecomputeGObj(point, nullptr, 0);
    // Ends the chain at this point before it is linked in, so the list is properly terminated
    // after every pass.
    point->chainLink = nullptr;
    (last ? last->chainLink : *created) = point;
    last = point;
  }
  return kResultOk;
}

// Membership is read from the object's own link: kGObjUnlinked means it is not in the selection
// list, so the list need not be walked.
bool IsSelected(const GObj* object) { return object->nextSelected != kGObjUnlinked; }

// Base fixture: a sketch in a window of 800 by 600 at the origin, a fake clipboard, a host that
// records dialogs, and the two body functions above. Copying and pasting need all of these in
// place, so the derived fixtures build on it and change only single links.
class ClipboardTest : public vmrtest::PreferencesTest {
 protected:
  ClipboardTest() {
    // Starts from a copy of the installed links, so that replacing two of them leaves the others
    // as they were.
    EditCommandLinks links = InstalledEditCommandLinks();
    links.CopySelectionAsToolBody = WriteSelectionBody;
    links.RebuildPastedBody = RebuildFreePoints;
    links_.emplace(links);
    // A window at (0, 0) makes window coordinates equal to sketch coordinates, which keeps the
    // expected paste positions simple.
    sketch_.sketch()->windowRect = {0, 0, 800, 600};
    ActivateCurrentSketch();
    // The copy origin is not part of the sketch, so a value left by an earlier test would shift
    // the first paste here.
    SetCopyOrigin(kNoPastePosition);
  }
  // The body runs before the members are destroyed. It activates with no current sketch while
  // sketch_ still exists, so the activation does not go on referring to a sketch that is about to
  // be destroyed.
  ~ClipboardTest() override {
    SetCopyOrigin(kNoPastePosition);
    CurrentSketchScope none(nullptr);
    ActivateCurrentSketch();
  }

  // The position is written straight into the geometry, so the recompute has to come after it for
  // whatever is derived from the position to follow.
  GObj* Point(double x, double y) {
    GObj* p = sketch_.AddFreePoint();
    PointGeometryOf(p).position = {x, y};
    RecomputeGObj(p, nullptr, 0);
    return p;
  }
  static PointD At(const GObj* p) { return PointGeometryOf(p).position; }
  // The objects of the current sketch after the first n.
  static std::vector<GObj*> ObjectsAfter(size_t n) {
    // Relies on new objects being appended to the sketch's list: with the count taken before a
    // paste as n, the result is just what the paste added. It is empty when nothing was added.
    std::vector<GObj*> all;
    for (GObj* o = CurrentSketch()->firstObject; o; o = o->next) all.push_back(o);
    return all.size() > n ? std::vector<GObj*>(all.begin() + static_cast<long>(n), all.end()) : std::vector<GObj*>{};
  }
  static size_t ObjectCount() { return ObjectsAfter(0).size(); }
  static Bytes ScriptBytes(const vmrtest::FakeClipboard& clipboard) {
    // A missing script form gives an empty block, so callers assert on the size before they index
    // into it.
    auto it = clipboard.Forms().find(kScriptName);
    if (it == clipboard.Forms().end()) return {};
    return Bytes(it->second.begin(), it->second.end());
  }
  // Changes two fields in a copy of the live record and installs the whole record, so the other
  // preferences keep their values.
  void SetPreferences(int bitmapOnly, int scale) {
    PreferencesRecord preferences = LivePreferences();
    preferences.clipboardBitmapOnly = bitmapOnly;
    preferences.clipboardBitmapScale = scale;
    InstallLivePreferences(preferences);
  }

  // Members are destroyed in reverse order, so the sketch goes first, while the object kinds, the
  // services and the clipboard are still there. The links are optional because their installer can
  // only be built once the constructor has prepared the record.
  GeometricKindsScope kinds_;
  ClipboardServicesScope services_;
  std::optional<EditCommandLinksInstaller> links_;
  vmrtest::RecordingHost host_;
  vmrtest::FakeClipboard clipboard_;
  vmrtest::FixtureSketch sketch_;
};

// The step counts from the copied place and not from the window: the first point goes from (100,
// 120) to (120, 140), (140, 160) and (160, 180). Each paste selects its own objects, yet the step
// still grows by 20, so it does not depend on the originals staying selected.
TEST_F(ClipboardTest, RepeatedPastesStepFromTheCopiedObjects) {
  GObj* a = Point(100, 120);
  GObj* b = Point(160, 150);
  SelectGObj(a);
  SelectGObj(b);
  ASSERT_EQ(CopyOrCut(0), kResultOk);
  for (int n = 1; n <= 3; ++n) {
    const size_t before = ObjectCount();
    ASSERT_EQ(PasteCommand(0), kResultOk) << n;
    std::vector<GObj*> pasted = ObjectsAfter(before);
    ASSERT_EQ(pasted.size(), 2u) << n;
    EXPECT_DOUBLE_EQ(At(pasted[0]).x, 100 + 20 * n) << n;
    EXPECT_DOUBLE_EQ(At(pasted[0]).y, 120 + 20 * n) << n;
    EXPECT_DOUBLE_EQ(At(pasted[1]).x, 160 + 20 * n) << n;
    EXPECT_DOUBLE_EQ(At(pasted[1]).y, 150 + 20 * n) << n;
    // The pasted objects are the selection.
    EXPECT_TRUE(IsSelected(pasted[0]) && IsSelected(pasted[1])) << n;
    EXPECT_FALSE(IsSelected(a)) << n;
  }
  // Each paste is one entry that removes all of its objects.
  EXPECT_EQ(ApplyUndoEntry(1), kResultOk);
  // Two originals and three pastes of two make 8 objects. One undo leaves 6, and two more leave
  // the 2 originals.
  EXPECT_EQ(ObjectCount(), 6u);
  EXPECT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(ObjectCount(), 2u);
  EXPECT_TRUE(host_.dialogs.empty());
}

// The place is kept relative to the window's corner. The point is 100 right and 120 below the
// corner of the first window, so in a window starting at (300, 200) it lands at (400, 320), and
// the second paste steps to (420, 340).
TEST_F(ClipboardTest, ThePasteIntoAnotherPageKeepsThePlaceInTheWindow) {
  GObj* a = Point(100, 120);
  SelectGObj(a);
  ASSERT_EQ(CopyOrCut(0), kResultOk);
  Rect16 bounds{};
  {
    void* body = nullptr;
    uint32_t length = 0;
    // Starts at 1 so that the 0 expected below must have been written by the call, which reports
    // that the script is in the current format.
    int older = 1;
    ASSERT_TRUE(PasteFromClipboard(&body, &length, &bounds, &older));
    EXPECT_EQ(older, 0);
    // The body handed out belongs to the caller and is released with free.
    std::free(body);
  }
  Sketch* other = NewSketch(nullptr);
  ASSERT_NE(other, nullptr);
  other->windowRect = {300, 200, 1100, 800};
  {
    CurrentSketchScope current(other);
    ActivateCurrentSketch();
    ASSERT_EQ(PasteCommand(0), kResultOk);
    ASSERT_EQ(PasteCommand(0), kResultOk);
    std::vector<GObj*> pasted = ObjectsAfter(0);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_DOUBLE_EQ(At(pasted[0]).x, 100 + 300);
    EXPECT_DOUBLE_EQ(At(pasted[0]).y, 120 + 200);
    EXPECT_DOUBLE_EQ(At(pasted[1]).x, 100 + 300 + 20);
    EXPECT_DOUBLE_EQ(At(pasted[1]).y, 120 + 200 + 20);
  }
  // The inner scope has ended by now, so the other sketch is no longer current when it is
  // destroyed. The fixture's sketch is then activated again.
  DestroySketch(other);
  ActivateCurrentSketch();
}

// Calls NextPastePosition directly, with the page's last paste position, the copy origin and the
// window set by hand for each case. The last paste position is tried first, then the copy origin,
// and centring is the fallback.
TEST_F(ClipboardTest, PastePositions) {
  struct Case {
    uint32_t lastPaste;
    uint32_t copyOrigin;
    Rect16 window;
    Rect16 bounds;
    int32_t x, y;
  };
  // In the first case the box is 100 by 50, so x is (0 + 800 - 100) / 2 = 350 and y is (0 + 600 -
  // 50) / 2 = 275. In the third, -100 + 15 = -85 and 400 + 25 = 425. In the last, the step gives x
  // = 920, right of the window's edge at 0, so x becomes (-801 + 0 - 100) / 2 = -450, where
  // rounding down would give -451.
  const Case cases[] = {
      // No position: centred in the window.
      {kNoPastePosition, kNoPastePosition, {0, 0, 800, 600}, {2000, 2000, 2100, 2050}, 350, 275},
      // The page's last paste position steps by 20.
      {PackPoint16(40, 50), kNoPastePosition, {0, 0, 800, 600}, {30, 30, 90, 60}, 60, 70},
      // The copy origin from the window origin.
      {kNoPastePosition, PackPoint16(15, 25), {-100, 400, 700, 1000}, {0, 0, 50, 50}, -85, 425},
      // A position whose bounds would miss the window is centred (halved toward zero).
      {PackPoint16(900, 10), kNoPastePosition, {-801, 0, 0, 600}, {0, 0, 100, 100}, -450, 250},
  };
  for (const Case& c : cases) {
    Sketch* sketch = CurrentSketch();
    sketch->lastPastePosition = c.lastPaste;
    sketch->windowRect = c.window;
    SetCopyOrigin(c.copyOrigin);
    int32_t x = 0, y = 0;
    NextPastePosition(sketch, c.bounds, &x, &y);
    EXPECT_EQ(x, c.x) << c.bounds.left;
    EXPECT_EQ(y, c.y) << c.bounds.left;
    // The result is packed back into the sketch, which is what lets the next paste step on from
    // it.
    EXPECT_EQ(sketch->lastPastePosition, PackPoint16(c.x, c.y));
  }
}

TEST_F(ClipboardTest, TheFormsFollowThePreferences) {
  SelectGObj(Point(100, 120));
  SelectGObj(Point(180, 140));
  // With the bitmap-only preference set, the image is published without the SVG form.
  SetPreferences(1, 1);
  ASSERT_EQ(CopyOrCut(0), kResultOk);
  EXPECT_TRUE(clipboard_.HasPublishedImage());
  EXPECT_EQ(clipboard_.Forms().count(QString::fromLatin1(kSvgMimeType)), 0u);

  SetPreferences(0, 2);
  ASSERT_EQ(CopyOrCut(0), kResultOk);
  ASSERT_EQ(clipboard_.Forms().count(QString::fromLatin1(kSvgMimeType)), 1u);
  EXPECT_TRUE(clipboard_.Forms().at(QString::fromLatin1(kSvgMimeType)).contains("<svg"));
  Bytes script = ScriptBytes(clipboard_);
  ASSERT_GE(script.size(), 20u);
  // Joins two bytes, low byte first. The cast to a signed 16-bit value matters for coordinates
  // left of or above the origin: the bytes F6 FF give -10 and not 65526.
  auto le16 = [&](size_t at) { return static_cast<int16_t>(script[at] | script[at + 1] << 8); };
  // The script block has a 12-byte header: a 32-bit value that must be 8, then left, top, right
  // and bottom as 16-bit values at offsets 4, 6, 8 and 10. The body's records begin at offset 12.
  EXPECT_EQ(script[0] | script[1] << 8 | script[2] << 16 | script[3] << 24, 8);
  const Rect16 bounds = {le16(4), le16(6), le16(8), le16(10)};
  ASSERT_TRUE(clipboard_.HasPublishedImage());
  // The scale preference of 2 doubles the image in both directions, measured against the bounds in
  // the script header.
  EXPECT_EQ(clipboard_.Image().width(), 2 * (bounds.right - bounds.left));
  EXPECT_EQ(clipboard_.Image().height(), 2 * (bounds.bottom - bounds.top));
  // The bounds are the copied objects' bounds grown by 10.
  Rect16 content{};
  ComputeContentBounds(1, 1, 1, &content);
  EXPECT_EQ(bounds.left, content.left - 10);
  EXPECT_EQ(bounds.bottom, content.bottom + 10);
  std::vector<vmrtest::StoredRecord> records = vmrtest::SplitRecords(Bytes(script.begin() + 12, script.end()));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front().tag, BodyTag::kPartialStart);
  EXPECT_EQ(records.back().tag, BodyTag::kPartialEnd);
}

// Each damaged block must fail as a whole: no object is added and no undo entry is left. The
// blocks are derived from a real copy, so each differs from valid data in one respect.
TEST_F(ClipboardTest, HostileScriptDataPastesNothing) {
  SelectGObj(Point(100, 120));
  SelectGObj(Point(130, 160));
  ASSERT_EQ(CopyOrCut(0), kResultOk);
  const Bytes good = ScriptBytes(clipboard_);
  ASSERT_GT(good.size(), 12u);

  // No bytes at all, the first header field alone, and a header one byte short of its 12.
  std::vector<Bytes> blocks = {{}, {8, 0, 0, 0}, Bytes(good.begin(), good.begin() + 11)};
  Bytes seven = good;
  // A whole block whose first header field is 7 in place of 8 is refused too.
  seven[0] = 7;
  blocks.push_back(seven);
  // Cuts the block at every length from the bare header to one byte short of the end, so the cut
  // falls both between records and inside them.
  for (size_t cut = 12; cut < good.size(); ++cut)
    blocks.emplace_back(good.begin(), good.begin() + static_cast<long>(cut));
  // The givens record claims more givens than any block could hold.
  std::vector<vmrtest::StoredRecord> records = vmrtest::SplitRecords(Bytes(good.begin() + 12, good.end()));
  Bytes huge(good.begin(), good.begin() + 12);
  for (vmrtest::StoredRecord& r : records) {
    if (r.tag == BodyTag::kGivens) {
      // The first four payload bytes become 01 00 00 40, which read low byte first is 0x40000001,
      // over a thousand million givens. The tag and the rest of the payload stay as they were.
      r.payload[0] = 0x01;
      r.payload[1] = r.payload[2] = 0;
      r.payload[3] = 0x40;
    }
    Bytes one = vmrtest::Record(r.tag, r.payload);
    huge.insert(huge.end(), one.begin(), one.end());
  }
  blocks.push_back(huge);

  const size_t count = ObjectCount();
  for (const Bytes& block : blocks) {
    clipboard_.Offer(kScriptName,
                     QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    ResultCode result = PasteCommand(0);
    EXPECT_NE(result, kResultOk) << block.size();
    EXPECT_EQ(ObjectCount(), count) << block.size();
  }
  ResultCode none = kResultOk;
  // With no entry to undo, neither the copy nor any of the refused pastes has recorded a change.
  EXPECT_EQ(GetUndoEntry(1, &none), nullptr);
  // The whole block still pastes.
  clipboard_.Offer(kScriptName,
                   QByteArray(reinterpret_cast<const char*>(good.data()), static_cast<qsizetype>(good.size())));
  EXPECT_EQ(PasteCommand(0), kResultOk);
  EXPECT_EQ(ObjectCount(), count + 2);
}

// A cut may delete only after the clipboard has taken the data. Whether opening or closing is
// refused, the object stays selected, exactly one dialog is shown and the copy origin is not set.
TEST_F(ClipboardTest, ARefusedCutKeepsTheSelection) {
  GObj* a = Point(100, 120);
  SelectGObj(a);
  for (bool refuseOpen : {true, false}) {
    clipboard_.refuseOpen = refuseOpen;
    clipboard_.refuseClose = !refuseOpen;
    // Cleared on each pass, so the count of 1 below belongs to this refusal alone.
    host_.dialogs.clear();
    EXPECT_EQ(CopyOrCut(1), kResultFailed);
    EXPECT_EQ(ObjectCount(), 1u);
    EXPECT_TRUE(IsSelected(a));
    EXPECT_EQ(host_.dialogs.size(), 1u);
    EXPECT_EQ(CopyOrigin(), kNoPastePosition);
  }
  // refuseOpen is already false after the second pass, so this lifts the last refusal.
  clipboard_.refuseClose = false;
  EXPECT_EQ(CopyOrCut(1), kResultOk);
  EXPECT_EQ(ObjectCount(), 0u);
  EXPECT_EQ(clipboard_.Forms().count(kScriptName), 1u);
}

TEST_F(ClipboardTest, TheAvailabilityFollowsTheClipboard) {
  // The earlier format name counts as objects too, and a block of zeros is enough, so availability
  // does not depend on the contents being a readable script.
  clipboard_.Offer(QStringLiteral("VMR400ScriptFormat"), QByteArray(16, '\0'));
  UpdateClipboardAvailability();
  EXPECT_EQ(CurrentClipboardAvailability().hasObjects, 1);
  EXPECT_EQ(CurrentClipboardAvailability().hasText, 0);
  // The explicit length keeps the two zero bytes, which a length measured from the C string would
  // lose.
  clipboard_.Offer(QStringLiteral("VMR500DrawingGenusFormat"), QByteArray("\x62\0\0", 3));
  EXPECT_EQ(ClipboardObjectGenus(), ToU32(GenusTable[ToU32(Genus::kDrawing)].StableGenusId));
  // Offering text replaces the earlier offer, so both the objects and their genus must be gone
  // afterwards.
  clipboard_.OfferText(QStringLiteral("abc"));
  UpdateClipboardAvailability();
  EXPECT_EQ(CurrentClipboardAvailability().hasObjects, 0);
  EXPECT_EQ(CurrentClipboardAvailability().hasText, 1);
  EXPECT_EQ(ClipboardObjectGenus(), 0u);
  ClearEngineInteractionFlags();
}

// With the application's clipboard, what the commands may take from it is worked out from one reading of the
// formats it offers: on X11 every further reading is a round trip to the display server.
TEST(ClipboardAvailabilityTest, AnUpdateReadsTheOfferedFormatsOnce) {
  // Without a port the commands use the application's own clipboard. The previous port is put back
  // at the end for later tests.
  ClipboardPort* previous = SetClipboardPort(nullptr);
  int reads = 0;
  auto* data = new vmrtest::CountingMimeData(&reads);
  data->setData(QStringLiteral("VMR500ScriptFormat"), QByteArray(16, '\0'));
  data->setText(QStringLiteral("abc"));
  // The clipboard takes ownership of the data object, so the test does not delete it.
  QGuiApplication::clipboard()->setMimeData(data);
  UpdateClipboardAvailability();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(CurrentClipboardAvailability().hasObjects, 1);
  EXPECT_EQ(CurrentClipboardAvailability().hasText, 1);
  EXPECT_EQ(CurrentClipboardAvailability().hasPicture, 0);
  // The data object holds a pointer to the local counter, so it is dropped from the clipboard
  // before the test returns.
  QGuiApplication::clipboard()->clear();
  ClearEngineInteractionFlags();
  SetClipboardPort(previous);
}

}  // namespace

namespace {

// --- a caption being edited, a single picture, a single table ---

struct EditorLog {
  std::u16string inserted;
  // Starts at -1 so that no insertion at all can be told from plain text (0) and formatted text
  // (1).
  int insertedMfs = -1;
  int deletes = 0;
  int beeps = 0;
  std::vector<int> dirty;
};
// The replaced links are lambdas without captures, so they reach the running test's log through
// this pointer. It is valid only between the fixture's constructor and destructor.
EditorLog* gEditor = nullptr;

// Makes the commands believe a caption is being edited and records what they ask of the editor.
// The base constructor has already run, so the links copied here include its two body functions.
class EditedCaptionTest : public ClipboardTest {
 protected:
  EditedCaptionTest() {
    gEditor = &log_;
    CensusTextServiceOps text = InstalledCensusTextServiceOps();
    text.CaptionEditState = [](const Sketch*) -> uint32_t { return kCaptionBeingEdited; };
    text_.emplace(text);
    EditCommandLinks links = InstalledEditCommandLinks();
    links.CopyEditorRange = [](int, char16_t** mfs) {
      static const char16_t kRange[] = u"<b>ab</b>";
      *mfs = static_cast<char16_t*>(std::malloc(sizeof kRange));
      // The size in bytes includes the terminator: 10 units, or 20 bytes. Each call hands out a
      // fresh block, since the receiver cannot free the static text.
      std::memcpy(*mfs, kRange, sizeof kRange);
      return 1;
    };
    links.InsertEditorText = [](const char16_t* text, int mfs) {
      gEditor->inserted = text;
      gEditor->insertedMfs = mfs;
    };
    editorLinks_.emplace(links);
    CommandLinkOps commandLinks = InstalledCommandLinkOps();
    commandLinks.DeleteCaptionSelection = [](Sketch*) { ++gEditor->deletes; };
    commandLinks.Beep = [] { ++gEditor->beeps; };
    commandLinks_.emplace(commandLinks);
    InteractionServiceOps interaction = InstalledInteractionServiceOps();
    interaction.MarkCommandsDirty = [](int category) { gEditor->dirty.push_back(category); };
    interaction_.emplace(interaction);
  }
  ~EditedCaptionTest() override { gEditor = nullptr; }

  // Declared before the installers, so the log is destroyed after the replaced links are gone.
  EditorLog log_;
  std::optional<CensusTextServiceOpsInstaller> text_;
  std::optional<EditCommandLinksInstaller> editorLinks_;
  std::optional<InteractionServiceOpsInstaller> interaction_;
  std::optional<CommandLinkOpsInstaller> commandLinks_;
};

TEST_F(EditedCaptionTest, TheEditedTextTravelsAsFormattedText) {
  // A copy origin is set beforehand to show that copying edited text clears it. The selected point
  // shows that the editor takes precedence over selected objects.
  SetCopyOrigin(PackPoint16(5, 5));
  SelectGObj(Point(100, 100));
  ASSERT_EQ(CopyOrCut(0), kResultOk);
  EXPECT_EQ(CopyOrigin(), kNoPastePosition);
  EXPECT_EQ(clipboard_.Forms().count(kScriptName), 0u);
  const QByteArray mfs = clipboard_.Forms().at(QStringLiteral("VMR400MfsFormat"));
  EXPECT_EQ(mfs.size(), 9 * 2 + 1);  // UTF-16 units and a zero byte
  EXPECT_EQ(PasteCommand(0), kResultOk);
  EXPECT_EQ(log_.inserted, u"<b>ab</b>");
  EXPECT_EQ(log_.insertedMfs, 1);

  clipboard_.OfferText(QStringLiteral("plain"));
  EXPECT_EQ(PasteCommand(0), kResultOk);
  EXPECT_EQ(log_.inserted, u"plain");
  EXPECT_EQ(log_.insertedMfs, 0);

  clipboard_.Offer(QStringLiteral("image/png"), QByteArray("x"));
  // An image offers nothing a caption can take, so the paste fails with one beep and marks the
  // clipboard commands once. The exact counts also show that the two pastes above did neither.
  EXPECT_EQ(PasteCommand(0), kResultFailed);
  EXPECT_EQ(log_.dirty, std::vector<int>{kClipboardCommandCategory});
  EXPECT_EQ(log_.beeps, 1);

  const size_t objects = ObjectCount();
  // Clearing goes to the caption's text as well, and the selected point stays in the sketch.
  ClearCommand();
  EXPECT_EQ(log_.deletes, 1);
  EXPECT_EQ(ObjectCount(), objects);
}

// Unlike a cut of objects, this one returns kResultOk even when the clipboard refuses to open, so
// only the deletion count shows that the text was kept. The plain copy at the end leaves that
// count at 1.
TEST_F(EditedCaptionTest, ACutRemovesTheTextOnlyOnceTheClipboardTookIt) {
  clipboard_.refuseOpen = true;
  ASSERT_EQ(CopyOrCut(1), kResultOk);
  EXPECT_EQ(log_.deletes, 0);
  clipboard_.refuseOpen = false;
  ASSERT_EQ(CopyOrCut(1), kResultOk);
  EXPECT_EQ(log_.deletes, 1);
  ASSERT_EQ(CopyOrCut(0), kResultOk);
  EXPECT_EQ(log_.deletes, 1);
}

// What the replaced picture link answers: marker is passed on as given, and made set to 0 makes
// the link report that it has no forms.
struct PictureForms {
  uint32_t marker = 0;
  int made = 1;
};
PictureForms* gPicture = nullptr;

// Replaces the links that turn one picture or one table into clipboard forms, with fixed small
// results that the tests can compare exactly.
class SingleObjectTest : public ClipboardTest {
 protected:
  SingleObjectTest() {
    gPicture = &picture_;
    EditCommandLinks links = InstalledEditCommandLinks();
    links.PictureClipboardForms = [](GObj*, QImage* image, void** fileBytes, uint32_t* fileLength, uint32_t* marker) {
      if (!gPicture->made) return 0;
      *image = QImage(3, 2, QImage::Format_ARGB32);
      // A new QImage has undefined pixels, so it is filled to make the result the same on every
      // run.
      image->fill(Qt::white);
      *fileBytes = std::malloc(4);
      // Four bytes without a terminator. The published form is expected to have five, so the zero
      // byte is added on the way to the clipboard.
      std::memcpy(*fileBytes, "\x89PNG", 4);
      *fileLength = 4;
      *marker = gPicture->marker;
      return 1;
    };
    links.TableToText = [](GObj*, char16_t** text) {
      static const char16_t kRows[] = u"x\t1\ny\t2";
      *text = static_cast<char16_t*>(std::malloc(sizeof kRows));
      std::memcpy(*text, kRows, sizeof kRows);
      return 1;
    };
    pictureLinks_.emplace(links);
  }
  ~SingleObjectTest() override { gPicture = nullptr; }

  // Only the class index varies; the genus is kPicture even for a table. The bounds are fixed at
  // 60 by 40 from (200, 200), and the expected origin and image size follow from them.
  GObj* Object(uint32_t classIndex) {
    GObj* object = sketch_.Add(classIndex, Method::kFree, Genus::kPicture);
    object->bounds = {200, 200, 260, 240};
    return object;
  }

  PictureForms picture_;
  std::optional<EditCommandLinksInstaller> pictureLinks_;
};

TEST_F(SingleObjectTest, ASinglePictureGoesAsItsOwnForms) {
  struct Case {
    uint32_t marker;
    const char* markerFormat;
  };
  const uint32_t drawing = ToU32(GenusTable[ToU32(Genus::kDrawing)].StableGenusId);
  const uint32_t picture = ToU32(GenusTable[ToU32(Genus::kPicture)].StableGenusId);
  const Case cases[] = {{drawing, "VMR500DrawingGenusFormat"}, {picture, "VMR500PictureGenusFormat"}, {0, nullptr}};
  GObj* object = Object(ObjClass::kPicture);
  // Pastes step from the copied picture's place.
  SelectGObj(object);
  for (const Case& c : cases) {
    picture_.marker = c.marker;
    // A different origin is set before each copy, so the value expected below must come from this
    // copy.
    SetCopyOrigin(PackPoint16(1, 1));
    ASSERT_EQ(CopyOrCut(0), kResultOk);
    const Rect16& window = CurrentSketch()->windowRect;
    EXPECT_EQ(CopyOrigin(), PackPoint16(200 - window.left, 200 - window.top));
    EXPECT_EQ(clipboard_.Forms().count(kScriptName), 0u);
    EXPECT_EQ(clipboard_.Forms().count(QString::fromLatin1(kSvgMimeType)), 0u);
    EXPECT_EQ(clipboard_.Image().size(), QSize(3, 2));
    EXPECT_EQ(clipboard_.Forms().at(QStringLiteral("VMR500PNGImageFormat")), QByteArray("\x89PNG\0", 5));
    const size_t markers = clipboard_.Forms().count(QStringLiteral("VMR500DrawingGenusFormat")) +
                           clipboard_.Forms().count(QStringLiteral("VMR500PictureGenusFormat"));
    EXPECT_EQ(markers, c.markerFormat ? 1u : 0u);
    if (c.markerFormat) {
      const QByteArray bytes = clipboard_.Forms().at(QString::fromLatin1(c.markerFormat));
      // The marker form is the marker's low byte followed by two zero bytes.
      EXPECT_EQ(bytes, QByteArray("\0\0\0", 3).replace(0, 1, QByteArray(1, char(c.marker))));
      EXPECT_EQ(ClipboardObjectGenus(), c.marker);
    }
  }
  // A picture whose forms cannot be made is copied as a picture of its bounds.
  picture_.made = 0;
  ASSERT_EQ(CopyOrCut(0), kResultOk);
  // Without forms of its own the picture is drawn at its bounds: 260 - 200 by 240 - 200. The SVG
  // form, absent above, is published again.
  EXPECT_EQ(clipboard_.Image().size(), QSize(60, 40));
  EXPECT_EQ(clipboard_.Forms().count(QString::fromLatin1(kSvgMimeType)), 1u);
}

TEST_F(SingleObjectTest, OnlyASingleTableGoesAsText) {
  GObj* table = Object(ObjClass::kTable);
  SelectGObj(table);
  ASSERT_EQ(CopyOrCut(0), kResultOk);
  EXPECT_TRUE(clipboard_.HasPublishedText());
  EXPECT_EQ(clipboard_.Text(), QStringLiteral("x\t1\ny\t2"));
  EXPECT_EQ(clipboard_.Forms().count(kScriptName), 1u);
  // SelectGObj adds to the selection, so the table is now one of two selected objects. The text
  // form disappears, and the text of the earlier copy does not linger.
  SelectGObj(Point(100, 100));
  ASSERT_EQ(CopyOrCut(0), kResultOk);
  EXPECT_FALSE(clipboard_.HasPublishedText());
}

}  // namespace
