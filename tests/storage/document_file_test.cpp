/*
 * Saves sketch documents to memory or to files, opens the bytes again and checks the result codes,
 * the record layout and the document that comes out. Many tests follow one path: AddPage and
 * AddTool fill document_, Write gives its bytes, Split takes them apart, the test changes a record
 * or a header word, and Join and Read turn the result into read_. Files in the older layouts come
 * from OlderFileBuilder instead. Result codes fall into failures, which leave no document, and
 * warnings, which still hand one out, often marked as a copy.
 */
#include "storage/document_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "foundation/record_format.h"
#include "foundation/string_groups.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "platform/time_stamp.h"
#include "tests/storage/older_file_builder.h"
#include "tests/storage/preferences_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/memory_streams.h"
#include "tests/support/progress_host.h"
#include "text/labels/labels.h"

namespace document_file_test {

using vmrtest::Bytes;
using vmrtest::Cat;
using vmrtest::OlderFileBuilder;
using vmrtest::Record;
using vmrtest::SplitRecords;
using vmrtest::StoredRecord;
using vmrtest::U16;
using vmrtest::U32;

// Takes a byte offset, not a word number: header word 12 is at offset 24. The low byte comes
// first, and the caller must make sure that both bytes exist.
uint16_t Word(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Stops at the end of a short payload, so a truncated record gives fewer words and fails its
// comparison instead of being read past its end.
std::vector<uint16_t> Words(const Bytes& payload, size_t count) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i < count && 2 * i + 1 < payload.size(); ++i) words.push_back(Word(payload, 2 * i));
  return words;
}

// The fourth character tells the formats apart: tests below put 'k' or 'c' in its place to get the
// older tagged layouts.
const Bytes kTag = {'V', 'M', 'R', '4'};

// A document file taken apart: the four tag bytes and the records after them.
struct DocumentBytes {
  Bytes tag;
  std::vector<StoredRecord> records;
};

// Data shorter than the tag gives a short tag and no records; taking the smaller of 4 and the size
// keeps the end iterator inside the data.
DocumentBytes Split(const Bytes& file) {
  DocumentBytes out;
  out.tag.assign(file.begin(), file.begin() + std::min<size_t>(4, file.size()));
  if (file.size() > 4) out.records = SplitRecords(Bytes(file.begin() + 4, file.end()));
  return out;
}

// Builds each record anew from its tag and payload, so a test may shorten, grow or replace a
// payload without repairing a length. A record whose length must be wrong cannot be made this way;
// the test of hostile files writes that one by hand.
Bytes Join(const Bytes& tag, const std::vector<StoredRecord>& records) {
  Bytes out = tag;
  for (const StoredRecord& r : records) {
    Bytes one = Record(r.tag, r.payload);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

// A notice payload: the six words, two zero words and three texts (8-bit, as given).
Bytes Notice(std::vector<uint16_t> words, std::vector<std::string> texts = {"", "", ""}) {
  Bytes out;
  for (uint16_t w : words) {
    Bytes one = U16(w);
    out.insert(out.end(), one.begin(), one.end());
  }
  // Six words fill 12 bytes and the two zero words bring them to 16. A shorter list is filled up
  // with zeros too, so the first text starts at byte 16 whatever was passed.
  out.resize(16, 0);
  for (const std::string& text : texts) {
    // The count leaves out the closing zero byte, but the padding below has to include it.
    Bytes count = U16(static_cast<uint32_t>(text.size()));
    out.insert(out.end(), count.begin(), count.end());
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    // Each text takes an even number of bytes. An empty one has 2 for the count and 1 for the
    // zero, 3 in all, and gets one more; "abc" has 2 + 3 + 1 = 6 and gets none.
    if ((2 + text.size() + 1) % 2) out.push_back(0);
  }
  return out;
}

// Converts one UTF-16 unit at a time, so the text must not hold surrogate pairs. For example
// U+00E9 becomes C3 A9, and the ellipsis U+2026 becomes E2 80 A6.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Remembers the window sizes the engine asks the host to apply.
class WindowSizeHost : public HostServices {
 public:
  // Installs itself for its own lifetime and puts the former host back at the end, so such objects
  // have to be nested in scopes. Copying is ruled out because the copy's destructor would also
  // change the installed host.
  WindowSizeHost() : previous_(SetHostServices(this)) {}
  ~WindowSizeHost() override { SetHostServices(previous_); }
  WindowSizeHost(const WindowSizeHost&) = delete;
  WindowSizeHost& operator=(const WindowSizeHost&) = delete;
  void ApplyDocumentWindowSize(void* hostDocument, int width, int height) override {
    applied.push_back({hostDocument, width, height});
  }
  // Reports the one index in missingCodePage as not installed. The initial -1 leaves the encodings
  // used here available.
  bool IsCodePageInstalled(int index) override { return index != missingCodePage; }
  struct Applied {
    void* host;
    int width, height;
  };
  std::vector<Applied> applied;
  int missingCodePage = -1;

 private:
  HostServices* previous_;
};

// Owns two documents: document_, which the tests build and save, and read_, the one opened last.
// Both are destroyed in the destructor's body, so a test that changes document_ by hand has to
// leave it whole before it ends.
class DocumentFileTest : public vmrtest::PreferencesTest {
 protected:
  DocumentFileTest() { EXPECT_EQ(NewSketchDocument(nullptr, &document_), kResultOk); }
  ~DocumentFileTest() override {
    DestroySketchDocument(document_);
    DropRead();
  }

  // Adds a page with free points at (i, 2i), each joined to the one before by a segment. From one
  // point up, n points give 2n - 1 objects, so 2 points give 3; no points give an empty page. A
  // null name leaves the page as AddDocumentPage made it.
  Sketch* AddPage(const char16_t* name, int points) {
    Sketch* page = nullptr;
    EXPECT_EQ(AddDocumentPage(kDocumentPages, document_, nullptr, 0, &page), kResultOk);
    if (name) SetSketchName(name, page);
    // The calls that make and insert objects take no sketch, so the page has to be the current one
    // while they run.
    CurrentSketchScope scope(page);
    GObj* previous = nullptr;
    for (int i = 0; i < points; ++i) {
      GObj* point = vmrtest::FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
      InsertIntoObjectList(point, kGObjUnlinked);
      vmrtest::SetPointPosition(point, i, 2 * i);
      // The first point has nothing to be joined to. Later segments are inserted after both their
      // end points, which keeps parents ahead of their children in the object list.
      if (previous) {
        GObj* segment =
            vmrtest::FixtureSketch::Make(ObjClass::kStraight, Method::kSegment, Genus::kSegment, {previous, point});
        InsertIntoObjectList(segment, kGObjUnlinked);
      }
      previous = point;
    }
    return page;
  }

  // A tool of two givens and the segment between them.
  void AddTool(const char16_t* name) {
    Sketch* tool = NewSketch(nullptr);
    SetSketchName(name, tool);
    {
      // The inner block ends this scope before the tool is attached, so the tool is no longer the
      // current sketch by then.
      CurrentSketchScope scope(tool);
      GObj* a = vmrtest::FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
      InsertIntoObjectList(a, kGObjUnlinked);
      GObj* b = vmrtest::FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
      InsertIntoObjectList(b, kGObjUnlinked);
      InsertIntoObjectList(vmrtest::FixtureSketch::Make(ObjClass::kStraight, Method::kSegment, Genus::kSegment, {a, b}),
                           kGObjUnlinked);
      // The array goes to the tool and is not freed here. Its size and givenCount below have to
      // agree, and its order, a then b, is the order of the tool's givens.
      auto* givens = static_cast<ToolGiven*>(std::calloc(2, sizeof(ToolGiven)));
      givens[0] = {a, a->genus};
      givens[1] = {b, b->genus};
      tool->toolGivens = givens;
      tool->givenCount = 2;
    }
    EXPECT_EQ(AttachDocumentItem(kDocumentTools, tool, document_, nullptr), kResultOk);
  }

  // Saves document_, or the document passed in, to a memory stream. The bytes are returned even
  // when the save fails, which lets a test see that nothing was written. The code is lost unless
  // result is given, so a test that depends on it has to pass one.
  Bytes Write(int32_t format, ResultCode* result = nullptr, SketchDocument* document = nullptr) {
    ResultCode local = kResultOk;
    StreamHandle stream = OpenMemoryWriteStream(1024, 1, &local);
    EXPECT_EQ(local, kResultOk);
    ResultCode code = WriteSketchDocument(stream, document ? document : document_, format);
    if (result) *result = code;
    return vmrtest::TakeStreamBytes(stream);
  }

  // Reads bytes into read_ (none when the read fails); copy_ and text_ receive the other outputs.
  ResultCode Read(const Bytes& bytes, int toolsOnly = 0) {
    // The document of an earlier read goes first: the open call below writes over read_, and the
    // old one could then no longer be freed. It also means that a null read_ after a failure
    // belongs to this read.
    DropRead();
    StreamHandle stream = vmrtest::StreamOverBytes(bytes);
    char16_t* text = nullptr;
    ResultCode code = OpenDocumentFromStream(stream, &read_, &copy_, nullptr, toolsOnly, &text);
    // The text is copied and then freed, since it is handed over to the caller. No text and an
    // empty text look the same in text_; a test that must tell them apart calls
    // OpenDocumentFromStream itself.
    text_ = text ? std::u16string(text) : std::u16string();
    std::free(text);
    FreeStream(stream);
    return code;
  }

  // Also runs while nothing has been read, with read_ null. Setting it back to null keeps the next
  // read and the destructor from destroying the same document twice.
  void DropRead() {
    DestroySketchDocument(read_);
    read_ = nullptr;
  }

  static int32_t ObjectCount(const Sketch* sketch) {
    int32_t count = 0;
    for (GObj* o = sketch->firstObject; o; o = o->next) ++count;
    return count;
  }

  // As a member it is set up before the constructor's body makes document_ and goes only after the
  // destructor's body has destroyed both documents, so the kinds are there as long as objects
  // exist.
  GeometricKindsScope kinds_;
  SketchDocument* document_ = nullptr;
  SketchDocument* read_ = nullptr;
  int copy_ = 0;
  std::u16string text_;
};

TEST_F(DocumentFileTest, CurrentFormatLaysOutHeaderNoticesAndSections) {
  document_->windowWidth = 300;
  document_->windowHeight = 200;
  AddPage(u"One", 2);
  // Starts with a value that is not the expected one, so the check below passes only if the save
  // stored its code.
  ResultCode result = -1;
  DocumentBytes file = Split(Write(kSaveCurrent, &result));
  EXPECT_EQ(result, kResultOk);
  EXPECT_EQ(file.tag, kTag);
  const std::vector<StoredRecord>& r = file.records;
  // Checked with an assertion that ends the test, because the fixed indices below would otherwise
  // run past the end.
  ASSERT_GE(r.size(), 9u);
  EXPECT_EQ(r[0].tag, DocumentTag::kHeader);
  EXPECT_EQ(r[0].payload.size(), 28u);
  // Fourteen 16-bit words make the 28 bytes. Word 0 is the format version, words 1 to 3 count the
  // pages, tools and menus, word 7 is the lowest reader version, words 9 and 10 are the window
  // size, word 11 is the encoding and word 12 counts the sections. Here these are 2, the pictures
  // and the one page. Tests below change the words by these positions.
  EXPECT_EQ(Words(r[0].payload, 14), (std::vector<uint16_t>{5, 1, 0, 0, 0, 0, 1, 4, 0, 300, 200, 9, 2, 0}));

  EXPECT_EQ(r[1].tag, DocumentTag::kVersionNotice);
  EXPECT_EQ(r[1].payload,
            Notice({5, 5, 5, 3, 3, 4}, {Utf8(GroupString(9, 81)), Utf8(GroupString(9, 82)), Utf8(GroupString(9, 83))}));
  EXPECT_EQ(r[2].tag, DocumentTag::kPictureTableStart);
  EXPECT_EQ(r[3].tag, DocumentTag::kPictureTableEnd);
  EXPECT_EQ(r[4].tag, DocumentTag::kSectionEnd);
  EXPECT_EQ(r[5].tag, DocumentTag::kVersionNotice);
  // The first word of a notice names the kind of its section: 5 for the pictures above, 1 for a
  // page. The page's first text is empty, and the other two are the ones a reader may show when it
  // cannot read the page fully.
  EXPECT_EQ(r[5].payload, Notice({1, 4, 4, 1, 1, 2}, {"", Utf8(GroupString(9, 31)), Utf8(GroupString(9, 32))}));
  EXPECT_EQ(r[6].tag, BodyTag::kFullStart);
  EXPECT_EQ(r[r.size() - 3].tag, BodyTag::kFullEnd);
  EXPECT_EQ(r[r.size() - 2].tag, DocumentTag::kSectionEnd);
  EXPECT_EQ(r.back().tag, DocumentTag::kDocumentEnd);
  EXPECT_TRUE(r.back().payload.empty());
  EXPECT_FALSE(IsDocumentModified(document_, nullptr));

  // With a second page both page notices say that the document opens as a copy without them.
  AddPage(u"Two", 0);
  file = Split(Write(kSaveCurrent));
  int pageNotices = 0;
  for (const StoredRecord& record : file.records) {
    // The picture section has a notice as well, so the first word is needed to pick out the pages.
    if (record.tag != DocumentTag::kVersionNotice || Word(record.payload, 0) != 1) continue;
    ++pageNotices;
    EXPECT_EQ(Words(record.payload, 6), (std::vector<uint16_t>{1, 4, 4, 3, 3, 2}));
  }
  EXPECT_EQ(pageNotices, 2);
  EXPECT_EQ(Word(file.records[0].payload, 24), 3) << "section count: pictures and two pages";
}

TEST_F(DocumentFileTest, OlderFormatsLeaveOutWhatTheyCannotHold) {
  AddPage(u"One", 1);
  AddTool(u"Tool");
  const uint8_t menu[] = {1, 2, 3};
  ASSERT_EQ(AddDocumentMenu(document_, menu, sizeof menu), kResultOk);

  // Set so that the check after the save shows that the warning kept the mark, instead of passing
  // on a document that was never modified.
  SetDocumentModified(document_, 1);
  ResultCode result = -1;
  DocumentBytes older = Split(Write(kSaveOlderEdition, &result));
  EXPECT_EQ(result, kResultConversionLoss);
  // The older edition keeps just the page: one section, no tools, and format and reader version 1.
  // Its text encoding is the Windows one.
  std::vector<uint16_t> words = Words(older.records[0].payload, 14);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[7], 1);
  EXPECT_EQ(words[11], kEncodingWindowsLatin);
  EXPECT_EQ(words[2], 0) << "no tools";
  EXPECT_EQ(words[12], 1);
  for (const StoredRecord& r : older.records) {
    if (r.tag == DocumentTag::kVersionNotice) {
      EXPECT_EQ(Words(r.payload, 3), (std::vector<uint16_t>{1, 1, 1}));
    }
    EXPECT_NE(r.tag, DocumentTag::kPictureTableStart);
    EXPECT_NE(r.tag, BodyTag::kPartialStart);
  }
  EXPECT_TRUE(IsDocumentModified(document_, nullptr)) << "a save with a warning leaves the document modified";

  // The previous version keeps the tool but drops the menu block and the pictures. Unlike the
  // older edition it reports no warning, although the menu is not in the file.
  DocumentBytes previous = Split(Write(kSavePreviousVersion, &result));
  EXPECT_EQ(result, kResultOk);
  words = Words(previous.records[0].payload, 14);
  EXPECT_EQ(words[0], 4);
  EXPECT_EQ(words[2], 1);
  EXPECT_EQ(words[3], 0);
  EXPECT_EQ(words[12], 2) << "a page and a tool, no picture section";
  std::vector<uint16_t> kinds;
  for (const StoredRecord& r : previous.records) {
    if (r.tag == DocumentTag::kVersionNotice) kinds.push_back(Word(r.payload, 0));
    EXPECT_NE(r.tag, DocumentTag::kMenuBytes);
    EXPECT_NE(r.tag, DocumentTag::kPictureTableStart);
  }
  // Kind 1 is the page and kind 2 the tool, so the tools follow the pages in the file.
  EXPECT_EQ(kinds, (std::vector<uint16_t>{1, 2}));
}

TEST_F(DocumentFileTest, ADocumentRoundTripsEqualAndWritesTheSameBytesAgain) {
  AddPage(u"First", 2);
  AddPage(u"Second", 0);
  AddPage(u"Third", 3);
  // The front page, the hidden tabs and the window size are set so that the checks on read_ show
  // that they travelled through the file.
  ASSERT_EQ(SwitchToPage(document_, 2), kResultOk);
  document_->showPageTabs = 0;
  document_->windowWidth = 640;
  document_->windowHeight = 480;
  const uint8_t menuA[] = {9, 8, 7, 6, 5};
  const uint8_t menuB[] = {1};
  ASSERT_EQ(AddDocumentMenu(document_, menuA, sizeof menuA), kResultOk);
  ASSERT_EQ(AddDocumentMenu(document_, menuB, sizeof menuB), kResultOk);
  AddTool(u"Segment tool");
  // The entry is marked as new by hand, to see that a successful save takes the mark away.
  ToolListItems(DocumentToolList(document_))[0].flags = kToolEntryNew;

  ResultCode result = -1;
  const Bytes bytes = Write(kSaveCurrent, &result);
  ASSERT_EQ(result, kResultOk);
  EXPECT_EQ(ToolListItems(DocumentToolList(document_))[0].flags, 0) << "the saved tool is no longer new";

  // Has to be installed before the document is opened, because the window size is applied during
  // the open call.
  WindowSizeHost host;
  StreamHandle stream = vmrtest::StreamOverBytes(bytes);
  // Only the address matters: it is passed as the host document and has to come back in the window
  // call and in each page.
  int marker = 0;
  char16_t* text = nullptr;
  // Called directly and not through Read, which passes no host document and would turn a null text
  // into an empty one.
  ASSERT_EQ(OpenDocumentFromStream(stream, &read_, &copy_, &marker, 0, &text), kResultOk);
  FreeStream(stream);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(copy_, 0);
  ASSERT_EQ(host.applied.size(), 1u);
  EXPECT_EQ(host.applied[0].host, &marker);
  EXPECT_EQ(host.applied[0].width, 640);
  EXPECT_EQ(host.applied[0].height, 480);

  ASSERT_EQ(DocumentPageCount(read_), 3);
  const char16_t* names[] = {u"First", u"Second", u"Third"};
  for (int32_t i = 0; i < 3; ++i) {
    Sketch* page = DocumentPage(read_, i);
    ASSERT_NE(page->pageName, nullptr);
    EXPECT_EQ(std::u16string(page->pageName), names[i]);
    EXPECT_EQ(page->pageId, DocumentPage(document_, i)->pageId);
    EXPECT_EQ(ObjectCount(page), ObjectCount(DocumentPage(document_, i)));
    EXPECT_EQ(page->hostDocument, &marker);
  }
  EXPECT_EQ(FrontPageIndex(read_), 2);
  EXPECT_EQ(read_->showPageTabs, 0);
  EXPECT_EQ(read_->items[kDocumentMenus].count, 2);
  uint32_t size = 0;
  // The two blocks differ in size, 5 bytes and 1, so getting 5 shows that their order was kept.
  const uint8_t* first = FirstDocumentMenu(read_, &size);
  ASSERT_EQ(size, sizeof menuA);
  EXPECT_EQ(std::memcmp(first, menuA, size), 0);
  ASSERT_NE(DocumentToolList(read_), nullptr);
  ASSERT_EQ(DocumentToolList(read_)->count, 1u);
  EXPECT_EQ(ToolListItems(DocumentToolList(read_))[0].tool->givenCount, 2);
  EXPECT_FALSE(IsDocumentModified(read_, nullptr));

  // Saving what was read has to give the same bytes. This also covers stored values that the
  // checks above do not name, such as the positions of the points.
  EXPECT_EQ(Write(kSaveCurrent, &result, read_), bytes);
  EXPECT_EQ(result, kResultOk);
}

TEST_F(DocumentFileTest, HeaderCountsAreHintsAndMoreSectionsStillOpen) {
  AddPage(u"A", 1);
  // Four unnamed pages join the first one, so the file has six sections: the pictures and five
  // pages.
  for (int i = 0; i < 4; ++i) AddPage(nullptr, 0);
  DocumentBytes file = Split(Write(kSaveCurrent));
  ASSERT_EQ(Word(file.records[0].payload, 24), 6);
  // Byte 2 is the low byte of word 1, the page count. The section count in word 12 stays 6, and
  // the five page sections that follow are still read.
  Bytes header = file.records[0].payload;
  header[2] = 1;  // one page announced
  file.records[0].payload = header;
  EXPECT_EQ(Read(Join(file.tag, file.records)), kResultOk);
  ASSERT_NE(read_, nullptr);
  EXPECT_EQ(DocumentPageCount(read_), 5);

  // Counts far beyond the file size no more than the file could hold.
  header[2] = 0xFF;
  header[3] = 0xFF;
  header[6] = 0xFF;
  header[7] = 0xFF;
  file.records[0].payload = header;
  EXPECT_EQ(Read(Join(file.tag, file.records)), kResultOk);
  ASSERT_NE(read_, nullptr);
  EXPECT_EQ(DocumentPageCount(read_), 5);
  EXPECT_LE(read_->items[kDocumentPages].capacity, 1000);
  EXPECT_LE(read_->items[kDocumentMenus].capacity, 1000);
}

// The written one-page document of the fixture with its page notice (record 5) replaced.
struct NoticeCase {
  const char* what;
  // Words 1 and 2 are the version of the section and the lowest version that can still read it;
  // words 3 and 4 say what to do when it cannot be read.
  std::vector<uint16_t> notice;
  ResultCode expected;
  int copy;
  int pages;
  int textIndex;  // group 9 index of the text handed out, -1 none
};

TEST_F(DocumentFileTest, PageNoticesDecideWhatIsRead) {
  AddPage(u"Named", 1);
  const Bytes written = Write(kSaveCurrent);
  // The reader knows page version 4. Versions 5 and 4 let it read the page in part, as a copy.
  // With 5 and 5 it cannot, and the actions decide: 3 and 3 open the document without the page, 1
  // and 1 refuse the whole document, and so do 3 and 9, because 9 is not a known action.
  const NoticeCase cases[] = {
      {"this program's versions", {1, 4, 4, 1, 1, 2}, kResultOk, 0, 1, -1},
      {"too new to read at all", {1, 5, 5, 1, 1, 2}, kResultOtherVersion, 0, 0, 31},
      {"too new, opened without it", {1, 5, 5, 3, 3, 2}, kResultSectionsSkipped, 1, 0, 31},
      {"partly readable", {1, 5, 4, 1, 1, 2}, kResultOk, 1, 1, 32},
      {"an action beyond the known ones", {1, 5, 5, 3, 9, 2}, kResultOtherVersion, 0, 0, 31},
  };
  for (const NoticeCase& c : cases) {
    // Each case starts from the bytes as written, so a replaced notice does not carry over to the
    // next.
    DocumentBytes file = Split(written);
    file.records[5].payload = Notice(c.notice, {"", Utf8(GroupString(9, 31)), Utf8(GroupString(9, 32))});
    const ResultCode code = Read(Join(file.tag, file.records));
    EXPECT_EQ(code, c.expected) << c.what;
    // The texts 31 and 32 are the second and third of the notice. The second is handed out when
    // the page is not read, the third when it is read in part, and none when the versions fit.
    EXPECT_EQ(text_, c.textIndex < 0 ? std::u16string() : GroupString(9, c.textIndex)) << c.what;
    if (IsFailure(code)) {
      EXPECT_EQ(read_, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(read_, nullptr) << c.what;
    EXPECT_EQ(copy_, c.copy) << c.what;
    ASSERT_EQ(DocumentPageCount(read_), c.pages) << c.what;
    // A page read only partly loses its name.
    if (c.pages) {
      EXPECT_EQ(DocumentPage(read_, 0)->pageName == nullptr, c.notice[1] > 4) << c.what;
    }
  }
}

TEST_F(DocumentFileTest, UnknownAndOlderSectionsAreSkipped) {
  AddPage(u"Page", 1);
  AddTool(u"Tool");
  const Bytes written = Write(kSaveCurrent);
  // A notice of the unknown kind 7, a record with an unknown tag and the section's end. The reader
  // has to pass over 1234 to find the 903 that closes the section.
  const Bytes unknown =
      Cat({Record(902, Notice({7, 1, 1, 3, 3, 3}, {"new", "", ""})), Record(1234, Bytes(5, 1)), Record(903)});

  struct Case {
    const char* what;
    Bytes file;
    ResultCode expected;
    uint32_t tools;
  };
  std::vector<Case> cases;
  {
    // A section of an unknown kind after the page, announced in the section count.
    DocumentBytes file = Split(written);
    // Raises the low byte of word 12 from 3 sections, which are pictures, page and tool, to 4.
    file.records[0].payload[24] += 1;
    // The last record is the end of the document. It is left off here and added again after the
    // unknown section, so that the section lies inside the document.
    Bytes bytes = Join(file.tag, std::vector<StoredRecord>(file.records.begin(), file.records.end() - 1));
    bytes.insert(bytes.end(), unknown.begin(), unknown.end());
    Bytes end = Record(901);
    bytes.insert(bytes.end(), end.begin(), end.end());
    cases.push_back({"unknown kind", bytes, kResultSectionsSkipped, 1});
    // The same file ending right after the unknown section's notice.
    Bytes cut = Join(file.tag, std::vector<StoredRecord>(file.records.begin(), file.records.end() - 1));
    Bytes notice = Record(902, Notice({7, 1, 1, 3, 3, 3}));
    cut.insert(cut.end(), notice.begin(), notice.end());
    cases.push_back({"data ending after a skipped notice", cut, kResultSectionsSkipped, 1});
  }
  {
    DocumentBytes file = Split(written);
    // Bytes 2 and 4 are the low bytes of words 1 and 2, the two versions in the notice. Kind 2
    // picks out the tool section, so the page is still read while the tool is left out.
    for (StoredRecord& r : file.records)
      if (r.tag == 902 && Word(r.payload, 0) == 2) r.payload[2] = r.payload[4] = 3;
    cases.push_back({"tool section of version 3", Join(file.tag, file.records), kResultSectionsSkipped, 0});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.file), c.expected) << c.what;
    ASSERT_NE(read_, nullptr) << c.what;
    EXPECT_EQ(copy_, 1) << c.what;
    // What was read differs from the file, so the document counts as modified and as a copy.
    EXPECT_TRUE(read_->modified) << c.what;
    EXPECT_EQ(DocumentPageCount(read_), 1) << c.what;
    const ToolList* list = DocumentToolList(read_);
    EXPECT_EQ(list ? list->count : 0u, c.tools) << c.what;
  }
}

TEST_F(DocumentFileTest, HeaderAndTagChecks) {
  AddPage(nullptr, 1);
  const Bytes written = Write(kSaveCurrent);
  // Sets header words by number, low byte first, in a fresh copy of the written file. Word 9 is at
  // bytes 18 and 19, for example. The header must be long enough for the word.
  auto withWords = [&](std::initializer_list<std::pair<size_t, uint16_t>> words) {
    DocumentBytes file = Split(written);
    for (auto [word, value] : words) {
      file.records[0].payload[2 * word] = value & 0xFF;
      file.records[0].payload[2 * word + 1] = value >> 8;
    }
    return Join(file.tag, file.records);
  };
  // The shorthand for one word; format version 3 needs two changed together, the version and the
  // page count.
  auto withWord = [&](size_t word, uint16_t value) { return withWords({{word, value}}); };
  // Format version 4 has no section count of its own: it reads one page section, the format 1 file's.
  DocumentBytes shortHeader = Split(Write(kSavePreviousVersion));
  // Twenty bytes keep words 0 to 9. The window height, the encoding and the section count in words
  // 10 to 12 are gone, and the checks at the end of the test show what the reader makes of that.
  shortHeader.records[0].payload.resize(20);
  // The records without their tag, to be placed behind other first bytes.
  const Bytes afterTag(written.begin() + 4, written.end());

  // The untagged cases carry their version in the sixth byte. Version 9 is too old and 13 too new;
  // 11 is one the reader knows, so eight bytes of it count as a damaged file and not as a foreign
  // one.
  struct Case {
    const char* what;
    Bytes file;
    ResultCode expected;
  } cases[] = {
      {"minimum reader version 6", withWord(7, 6), kResultOtherVersion},
      {"format version 3 (two sections: pictures and page)", withWords({{0, 3}, {1, 2}}), kResultOlderWriter},
      {"format version 6", withWord(0, 6), kResultRecordLong},
      {"an encoding outside the table", withWord(11, 200), kResultUnrecognisedText},
      {"a 20-byte header", Join(shortHeader.tag, shortHeader.records), kResultOk},
      {"not a document", Cat({Bytes{1, 0, 0, 0}, afterTag}), kResultNotDocument},
      {"third byte too large", Bytes{0, 0, 0x40, 0, 0, 10}, kResultNotDocument},
      {"untagged version 9", Bytes{0, 0, 0, 0, 0, 9, 0, 0}, kResultVeryOldVersion},
      {"untagged version 13", Bytes{0, 0, 0, 0, 0, 13, 0, 0}, kResultOtherVersion},
      {"untagged version 11 cut inside its header", Bytes{0, 0, 0, 0, 0, 11, 0, 0}, kResultDocumentDamaged},
      {"older tag without the older header size", Cat({Bytes{'V', 'M', 'R', 'k'}, afterTag}), kResultOtherVersion},
      {"older script", Cat({Bytes{'V', 'M', 'R', 'c'}, afterTag}), kResultScriptNotReadable},
      {"another record in place of the header", Cat({kTag, Record(902, Bytes(28, 0))}), kResultOtherVersion},
      {"empty", Bytes{}, kResultDocumentDamaged},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.file), c.expected) << c.what;

  // A narrow window is widened; a short header reads its missing words (encoding, counts) as 0.
  ASSERT_EQ(Read(withWord(9, 20)), kResultOk);
  EXPECT_EQ(read_->windowWidth, 50);
  ASSERT_EQ(Read(Join(shortHeader.tag, shortHeader.records)), kResultOk);
  EXPECT_EQ(DocumentPageCount(read_), 1);
  EXPECT_EQ(read_->windowHeight, 50);
  // A tools-only read of an older script hands back its result for the caller to judge.
  EXPECT_EQ(Read(Cat({Bytes{'V', 'M', 'R', 'c'}, afterTag}), 1), kResultOlderScript);
}

TEST_F(DocumentFileTest, TheEncodingComesFromTheHeaderTheCreatorOrTheDefault) {
  AddPage(u"Caf\u00e9", 0);
  // This format stores the name in the 8-bit encoding that the header names, so the accented
  // letter shows which encoding the reader chose.
  const Bytes written = Write(kSavePreviousVersion);
  {
    // An unknown encoding: the creator record names the platform (Windows).
    DocumentBytes file = Split(written);
    // Byte 22 is the low byte of word 11, the encoding. Zero means unknown, and the reader then
    // has to look for the creator record further on in the file.
    file.records[0].payload[22] = 0;
    ASSERT_EQ(Read(Join(file.tag, file.records)), kResultOk);
    EXPECT_EQ(std::u16string(DocumentPage(read_, 0)->pageName), u"Caf\u00e9");
  }
  {
    // A code page the system lacks: the text is read in the default encoding, as a copy.
    WindowSizeHost host;
    // The header names this encoding, but the host now says that it is not installed. That is a
    // warning and not a failure: the document opens, marked as a copy.
    host.missingCodePage = kEncodingWindowsLatin;
    EXPECT_EQ(Read(written), kResultUnrecognisedText);
    EXPECT_EQ(copy_, 1);
  }
}

TEST_F(DocumentFileTest, TheCreatorRecordNamesThePlatform) {
  // Includes the closing zero byte of the text in the record.
  auto creator = [](const char* text) { return Bytes(text, text + std::strlen(text) + 1); };
  // The letter after the first underscore decides, in either case: M for the Mac, W or w for
  // Windows. Without such a letter, without a creator record or with a record that runs past the
  // data the answer is 0, the unknown encoding.
  struct Case {
    const char* what;
    Bytes data;
    EncodingIndex expected;
  } cases[] = {
      {"Mac", Cat({Record(902, Notice({1, 4, 4})), Record(1000, Bytes(36, 0)), Record(9004, creator("VMR5_M_1"))}),
       kEncodingMacRoman},
      {"Windows", Cat({Record(1000, Bytes(36, 0)), Record(9004, creator("VMR5_w_0984K"))}), kEncodingWindowsLatin},
      {"the first creator counts", Cat({Record(9004, creator("X_W_")), Record(9004, creator("X_M_"))}),
       kEncodingWindowsLatin},
      {"no platform", Cat({Record(9004, creator("VMR5"))}), 0},
      {"no creator", Cat({Record(1000, Bytes(36, 0)), Record(1001)}), 0},
      {"a record running past the data", Cat({U32(0x10000000), U32(5), Bytes(4, 0)}), 0},
      {"nothing", Bytes{}, 0},
  };
  for (const Case& c : cases) {
    // The four bytes in front are read before the scan, so the stream is not at its start. The
    // scan must come back to position 4 and leave no error behind, even after running into the
    // end, because the caller goes on reading there.
    const Bytes data = Cat({Bytes{1, 2, 3, 4}, c.data});
    StreamHandle stream = vmrtest::StreamOverBytes(data);
    uint8_t skipped[4];
    ASSERT_EQ(StreamRead(stream, 4, skipped), kResultOk);
    EXPECT_EQ(ScanCreatorPlatform(stream), c.expected) << c.what;
    uint32_t position = 0;
    TellStream(stream, &position);
    EXPECT_EQ(position, 4u) << c.what;
    EXPECT_EQ(PeekStreamError(stream), kResultOk) << c.what;
    FreeStream(stream);
  }
}

TEST_F(DocumentFileTest, AnEndRecordThatCannotBeWrittenKeepsTheDocumentModified) {
  AddPage(u"Page", 1);
  SetDocumentModified(document_, 1);
  const Bytes whole = Write(kSaveCurrent);
  // The save just made cleared the mark, so it has to be set again before the save that fails.
  SetDocumentModified(document_, 1);
  // Room for everything but the end record.
  std::vector<uint8_t> buffer(whole.size() - kRecordHeaderSize);
  StreamHandle stream = kNoStream;
  ASSERT_EQ(OpenFixedBufferStream(buffer.data(), &stream, static_cast<uint32_t>(buffer.size()), 0), kResultOk);
  EXPECT_EQ(WriteSketchDocument(stream, document_, kSaveCurrent), kResultBufferFull);
  FreeStream(stream);
  EXPECT_TRUE(document_->modified);
  // Nothing but the end record is missing, yet the save counts as failed and the modified mark
  // stays.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Bytes(whole.begin(), whole.end() - kRecordHeaderSize));
}

TEST_F(DocumentFileTest, ToolsOnlyReadsKeepTheToolsAndADocumentOfToolsAloneHasNoSketches) {
  AddPage(u"Page", 2);
  AddTool(u"Tool");
  const Bytes written = Write(kSaveCurrent);
  // Reading just the tools passes over the page, and no warning comes from leaving it out.
  EXPECT_EQ(Read(written, 1), kResultOk);
  ASSERT_NE(read_, nullptr);
  EXPECT_EQ(DocumentPageCount(read_), 0);
  ASSERT_NE(DocumentToolList(read_), nullptr);
  EXPECT_EQ(DocumentToolList(read_)->count, 1u);

  // Without its page the same document contains no sketches.
  DocumentBytes file = Split(written);
  std::vector<StoredRecord> kept;
  bool inPage = false;
  for (const StoredRecord& r : file.records) {
    // The order of the three steps matters. The mark is set before the record is kept or dropped,
    // so the page's own notice goes; it is cleared after that, so the page's end record goes too.
    // A notice of another kind also clears it.
    if (r.tag == 902) inPage = Word(r.payload, 0) == 1;
    if (!inPage) kept.push_back(r);
    if (r.tag == 903) inPage = false;
  }
  // The header has to match what is left: two sections, the pictures and the tool, and no pages.
  kept[0].payload[24] = 2;
  kept[0].payload[2] = 0;
  // A full read of a document with tools alone is refused, while the tools-only read above accepts
  // a document whose page it did not keep.
  EXPECT_EQ(Read(Join(file.tag, kept)), kResultNoSketches);
  EXPECT_EQ(read_, nullptr);
}

TEST_F(DocumentFileTest, HostileFilesGiveTheirCodesWithoutReadingPastTheData) {
  AddPage(u"Page", 2);
  AddTool(u"Tool");
  const uint8_t menu[] = {1, 2, 3, 4};
  ASSERT_EQ(AddDocumentMenu(document_, menu, sizeof menu), kResultOk);
  const Bytes written = Write(kSaveCurrent);

  // A header made by hand: format version 5 in word 0, lowest reader version 4 in word 7, and
  // 65,535 in words 1 and 12 for the pages and sections.
  Bytes hugeCount(14 * 2, 0);
  hugeCount[0] = 5;
  hugeCount[14] = 4;
  hugeCount[24] = hugeCount[25] = 0xFF;
  hugeCount[2] = hugeCount[3] = 0xFF;
  Bytes sixtyBytes = Cat({kTag, Record(900, hugeCount)});
  // The tag takes 4 bytes, the record's length and tag 8 and the header 28, which makes 40. The
  // zeros up to 60 are data that holds no valid section; the second case cuts at 40, where no data
  // follows at all.
  sixtyBytes.resize(60, 0);

  // This notice is 28 bytes long, 16 of words and three empty texts of 4 bytes each. Byte 16
  // starts the count of the first text, and 0x40 makes it claim 64 bytes.
  Bytes pastText = Notice({1, 4, 4, 1, 1, 2});
  pastText[16] = 0x40;  // the first text claims more bytes than the notice holds
  DocumentBytes textPast = Split(written);
  textPast.records[5].payload = pastText;

  Bytes menuRecord;
  {
    DocumentBytes file = Split(written);
    Bytes bytes = file.tag;
    for (const StoredRecord& r : file.records) {
      Bytes one = Record(r.tag, r.payload);
      if (r.tag == DocumentTag::kMenuBytes) {
        // A record is its length, its tag and its payload, four bytes each for the first two. It
        // is put together here because the length must not match the payload. 0x7FFFFFFF is the
        // largest signed 32-bit number, so a signed sum of it and a position would overflow.
        one = Cat({U32(0x7FFFFFFF), U32(DocumentTag::kMenuBytes), r.payload});
      }
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
    menuRecord = bytes;
  }
  DocumentBytes noEnd = Split(written);
  noEnd.records[4].tag = 999;  // the picture section's end record

  struct Case {
    const char* what;
    Bytes file;
    ResultCode expected;
  } cases[] = {
      {"65,535 sections in 60 bytes", sixtyBytes, kResultDocumentDamaged},
      {"65,535 sections and no data for them", Bytes(sixtyBytes.begin(), sixtyBytes.begin() + 40),
       kResultDocumentDamaged},
      {"a notice text past its record", Join(textPast.tag, textPast.records), kResultDocumentDamaged},
      {"a menu block of 0x7FFFFFFF bytes", menuRecord, kResultDocumentDamaged},
      {"a section without its end record", Join(noEnd.tag, noEnd.records), kResultDocumentDamaged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.file), c.expected) << c.what;
    EXPECT_EQ(read_, nullptr) << c.what;
  }

  // Cut at every byte: damaged, never a document of another version. Only the end record may go missing
  // unnoticed.
  for (size_t cut = 0; cut < written.size(); ++cut) {
    const ResultCode code = Read(Bytes(written.begin(), written.begin() + cut));
    // A cut exactly one record header before the end removes the end record and nothing else, and
    // the later cuts leave a part of it. Any earlier cut takes away something that the document
    // needs.
    EXPECT_TRUE(code == kResultDocumentDamaged || (code == kResultOk && cut >= written.size() - kRecordHeaderSize))
        << cut << ": " << code;
  }
}

TEST_F(DocumentFileTest, AToolWithoutItsSketchStopsTheSaveBeforeAnythingIsWritten) {
  AddPage(u"Page", 1);
  AddTool(u"Tool");
  ToolListEntry& entry = ToolListItems(DocumentToolList(document_))[0];
  Sketch* tool = entry.tool;
  // The sketch is taken out of its entry while the saves are tried and put back at the end, so
  // that the document is whole when the fixture destroys it.
  entry.tool = nullptr;
  // Both formats that store tools have to notice the gap before the first byte goes out, hence the
  // check for an empty stream.
  for (int32_t format : {kSavePreviousVersion, kSaveCurrent}) {
    ResultCode result = kResultOk;
    EXPECT_TRUE(Write(format, &result).empty()) << format;
    EXPECT_EQ(result, kResultToolUnavailable) << format;
  }
  // The older edition writes no tools, so the missing one does not matter.
  ResultCode result = kResultOk;
  EXPECT_FALSE(Write(kSaveOlderEdition, &result).empty());
  EXPECT_EQ(result, kResultConversionLoss);
  entry.tool = tool;
}

TEST_F(DocumentFileTest, AFailedSaveKeepsTheOldFileAndTheDocumentModified) {
  AddPage(u"Page", 1);
  const std::u16string path = scratch_.WidePathOf("doc.vmr");
  // The file already exists, so a save that touched it before being sure of success would show in
  // its contents.
  scratch_.WriteFile("doc.vmr", "old contents");
  SetDocumentModified(document_, 1);

  AddTool(u"Tool");
  ToolListEntry& entry = ToolListItems(DocumentToolList(document_))[0];
  Sketch* tool = entry.tool;
  entry.tool = nullptr;
  EXPECT_EQ(SaveDocumentFile(path, document_, kSaveCurrent), kResultToolUnavailable);
  // Put back before the clean save below, which needs the tool.
  entry.tool = tool;
  EXPECT_EQ(scratch_.ReadFile("doc.vmr"), "old contents");
  EXPECT_TRUE(IsDocumentModified(document_, nullptr));
  EXPECT_EQ(scratch_.ListNames(), "doc.vmr") << "no temporary file is left behind";

  // A clean save replaces the file and the document reads back from it.
  EXPECT_EQ(SaveDocumentFile(path, document_, kSaveCurrent), kResultOk);
  EXPECT_FALSE(IsDocumentModified(document_, nullptr));
  const std::string saved = scratch_.ReadFile("doc.vmr");
  // The file holds exactly what a save to memory gives, with nothing added around it.
  EXPECT_EQ(Bytes(saved.begin(), saved.end()), Write(kSaveCurrent));
  // Starts at 1, so the 0 checked below has to come from the reader.
  int copy = 1;
  EXPECT_EQ(ReadDocumentFile(path, &read_, &copy, nullptr, 0, nullptr), kResultOk);
  ASSERT_NE(read_, nullptr);
  EXPECT_EQ(DocumentPageCount(read_), 1);
  EXPECT_EQ(copy, 0);
  DropRead();
  EXPECT_EQ(ReadDocumentFile(scratch_.WidePathOf("missing.vmr"), &read_, &copy, nullptr, 0, nullptr),
            kResultFileNotFound);
}

// Opening a document from its file asks the file for as much with a hundred times the records: the records
// are peeked at, read and skipped where the file's bytes were read in one piece.
TEST_F(DocumentFileTest, OpeningAFileCostsTheSameCallsToTheFileWhateverItsRecords) {
  const std::u16string path = scratch_.WidePathOf("calls.vmr");
  std::vector<uint64_t> calls;
  for (const int points : {10, 1000}) {
    SCOPED_TRACE(points);
    // Each round needs a document with a single page of its own size, so the fixture's document is
    // replaced; the destructor then frees the last one.
    DestroySketchDocument(document_);
    ASSERT_EQ(NewSketchDocument(nullptr, &document_), kResultOk);
    AddPage(u"Page", points);
    ASSERT_EQ(SaveDocumentFile(path, document_, kSaveCurrent), kResultOk);
    // Taken after the save, which uses the file as well, so the difference counts the calls made
    // by the read alone.
    const uint64_t before = FileStreamCallCount();
    int copy = 0;
    ASSERT_EQ(ReadDocumentFile(path, &read_, &copy, nullptr, 0, nullptr), kResultOk);
    calls.push_back(FileStreamCallCount() - before);
    ASSERT_NE(read_, nullptr);
    // The pages hold 19 and 1999 objects, which shows that both were read in full and not cut
    // short to save calls.
    EXPECT_EQ(ObjectCount(DocumentPage(read_, 0)), 2 * points - 1);
    DropRead();
  }
  EXPECT_EQ(calls[0], calls[1]);
  EXPECT_LT(calls[1], 20u);
}

TEST_F(DocumentFileTest, PicturesAndPageLinksGoThroughTheInstalledRecord) {
  AddPage(u"Page", 1);
  // Static, so that the lambdas below can use it without capturing anything; only such lambdas
  // convert to plain function pointers. It outlives the test, so it is cleared at the start.
  static std::vector<std::string> calls;
  calls.clear();
  DocumentFileLinkOps ops{};
  ops.BeginPictureSaveList = [] { calls.push_back("begin"); };
  ops.EndPictureSaveList = [] { calls.push_back("end"); };
  ops.RemapLinkButtonPages = [](Sketch*, int toIndex) { calls.push_back(toIndex ? "to index" : "to id"); };
  ops.ReadPictureRecordIntoTable = [](StreamHandle stream, uint32_t length) {
    calls.push_back("picture " + std::to_string(length));
    uint8_t byte = 0;
    return StreamRead(stream, 1, &byte);  // reads less than the record: the reader goes on after it
  };
  // Puts the functions in place for both the save and the read that follow.
  DocumentFileLinkOpsInstaller installed(ops);
  DocumentBytes file = Split(Write(kSaveCurrent));
  // While saving, the links are changed to page indices between the start and the end of the
  // picture list; the read below turns them back into page ids.
  EXPECT_EQ(calls, (std::vector<std::string>{"begin", "to index", "end"}));

  calls.clear();
  // Position 3 lies between the start and the end record of the picture table. The second insert
  // goes to the same place, so the unknown record 4321 comes before the picture and has to be
  // skipped without a warning.
  file.records.insert(file.records.begin() + 3, StoredRecord{DocumentTag::kPicture, Bytes(7, 0x55)});
  file.records.insert(file.records.begin() + 3, StoredRecord{4321, Bytes(3, 1)});
  EXPECT_EQ(Read(Join(file.tag, file.records)), kResultOk);
  EXPECT_EQ(calls, (std::vector<std::string>{"begin", "picture 7", "to id", "end"}));
}

TEST_F(DocumentFileTest, APictureRecordWithoutItsReaderIsSkippedWithAWarning) {
  AddPage(u"Page", 1);
  DocumentBytes file = Split(Write(kSaveCurrent));
  // The same place inside the picture table, but here no function to read pictures is installed.
  // The picture is lost and the rest of the document still opens, as a copy.
  file.records.insert(file.records.begin() + 3, StoredRecord{DocumentTag::kPicture, Bytes(9, 2)});
  EXPECT_EQ(Read(Join(file.tag, file.records)), kResultRecordLong);
  ASSERT_NE(read_, nullptr);
  EXPECT_EQ(copy_, 1);
  EXPECT_EQ(DocumentPageCount(read_), 1);
}

TEST_F(DocumentFileTest, SlowReadsAndSavesShowTheirProgressAndTakeItDownAfterwards) {
  for (int i = 0; i < 4; ++i) AddPage(nullptr, 2);
  AddTool(u"Tool");
  const Bytes file = Write(kSaveCurrent);
  // In toolsOnly, 0 and 1 are passed on to Read and -1 stands for a save. A step of 0 keeps the
  // clock still, so nothing counts as slow and the host must see no events at all.
  struct Case {
    const char* what;
    uint32_t step;
    int toolsOnly;
    std::string opened;  // the window's text and range; empty: no window
  };
  // A read knows the size of its data, and its window gets a sixteenth of that as its range. The
  // save opens its window with a range of 0.
  const std::string range = " " + std::to_string(file.size() / 16) + " 0";
  const Case cases[] = {
      {"open", 400, 0, "open Opening…" + range},
      {"tools", 400, 1, "open Preparing Custom Tools…" + range},
      {"save", 400, -1, "open Saving… 0 0"},
      {"quick open", 0, 0, ""},
      {"quick save", 0, -1, ""},
  };
  for (const Case& c : cases) {
    // Both are made anew for each case, after the file was written, so the events belong to this
    // one read or save.
    vmrtest::ProgressHost host;
    vmrtest::SteppingClock clock(c.step);
    if (c.toolsOnly < 0) {
      ResultCode result = -1;
      Write(kSaveCurrent, &result);
      EXPECT_EQ(result, kResultOk) << c.what;
    } else {
      EXPECT_EQ(Read(file, c.toolsOnly), kResultOk) << c.what;
    }
    std::vector<std::string> opened;
    for (const std::string& event : host.events)
      if (event.rfind("open ", 0) == 0) opened.push_back(event);
    EXPECT_EQ(opened, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened}) << c.what;
    EXPECT_EQ(host.openWindows, 0) << c.what;
    if (!c.opened.empty()) {
      // A slow run has to reach the point where the prompt is shown, and its last event has to be
      // the cursor going back.
      EXPECT_NE(std::find(host.events.begin(), host.events.end(), "prompt"), host.events.end()) << c.what;
      EXPECT_EQ(host.events.back(), "cursor off") << c.what;
    } else {
      EXPECT_TRUE(host.events.empty()) << c.what;
    }
  }
}

// A document of one page reports between its objects as well: reading or saving a page of many objects is
// what takes long.
TEST_F(DocumentFileTest, ALongPageShowsItsProgressWhileItsObjectsAreReadAndWritten) {
  // 40 points give 79 objects in a file with just two sections. More than 30 steps can therefore
  // not come from reports between the sections alone.
  AddPage(nullptr, 40);
  const Bytes file = Write(kSaveCurrent);
  for (const bool save : {false, true}) {
    vmrtest::ProgressHost host;
    vmrtest::SteppingClock clock(300);
    if (save) {
      ResultCode result = -1;
      Write(kSaveCurrent, &result);
      EXPECT_EQ(result, kResultOk);
    } else {
      EXPECT_EQ(Read(file), kResultOk);
    }
    const auto steps = std::count_if(host.events.begin(), host.events.end(),
                                     [](const std::string& event) { return event.rfind("step ", 0) == 0; });
    EXPECT_GT(steps, 30) << save;
    EXPECT_EQ(host.openWindows, 0) << save;
  }
}

// Two free points, the segment between them, its midpoint, a button this reader drops and a point on that
// button's place that is dropped with it.
OlderFileBuilder SampleOlderFile(bool tagged) {
  OlderFileBuilder b(tagged);
  // Parents are one-based places in the file: {3} is the segment and {5} the button. Byte 0xE9 is
  // é in Windows Latin and È in Mac Roman, so the label shows which encoding was used. The last
  // number is a set of style bits: 2 is slanted, and 5, as 1 + 4, is bold and underlined.
  b.objects.push_back({1, 0, 3, {}, b.PointBody(5, 6), 0, 0, 0, 0, "Caf\xE9", 9, 2});
  b.objects.push_back({1, 0, 3, {}, b.PointBody(15, 26), 5, 1, 0, 0, "", 200, 5});
  b.objects.push_back({2, 2, 10, {2, 1}, b.StraightBody(2), 13, 0, 2});
  // The stored position is (0, 0), so a right position after reading can only have been computed
  // from the parents.
  b.objects.push_back({1, 1, 7, {3}, b.PointBody(0, 0), 4});
  b.objects.push_back({7, 0, 19, {}, b.ButtonBody()});
  b.objects.push_back({1, 1, 7, {5}, b.PointBody(0, 0)});
  return b;
}

// Circles, points on them, perpendiculars and intersections after two free points.
OlderFileBuilder CurvesOlderFile(bool tagged) {
  OlderFileBuilder b(tagged);
  b.objects.push_back({1, 0, 3, {}, b.PointBody(0, 0)});
  b.objects.push_back({1, 0, 3, {}, b.PointBody(30, 40)});
  // The centre comes first. The radius is the distance from (0, 0) to (30, 40), which is 50, and
  // the expected positions on the circle rest on it.
  b.objects.push_back({3, 8, 24, {1, 2}, Bytes(20, 0)});           // circle about 1 through 2
  b.objects.push_back({1, 9, 3, {3}, b.PointBody(100, 0)});        // on the circle, nearest (100, 0)
  b.objects.push_back({2, 2, 8, {2, 1}, b.StraightBody(0)});       // the line through both points
  b.objects.push_back({2, 6, 8, {5, 1}, b.StraightBody(0)});       // the perpendicular to it through 1
  b.objects.push_back({1, 4, 3, {5, 6}, b.PointBody(0, 0)});       // where the two lines meet
  b.objects.push_back({1, 11, 3, {5, 3}, b.PointBody(0, 0)});      // the line meets the circle
  b.objects.push_back({5, 18, 11, {1, 2, 4}, Bytes(10, 0)});       // a triangle's interior
  b.objects.push_back({5, 21, 12, {3}, Bytes(10, 0)});             // the circle's interior
  b.objects.push_back({2, 20, 13, {2, 1, 4}, b.StraightBody(0)});  // the bisector of the angle at 1
  b.objects.push_back({1, 3, 3, {4, 5}, b.PointBody(0, 0)});       // 4 reflected in line 5
  b.objects.push_back({1, 24, 3, {1, 1, 2}, b.PointBody(0, 0)});   // 1 translated by the vector 1 to 2
  b.objects.push_back({10, 32, 26, {2, 4, 7}, b.ArcBody()});       // the arc through three points
  b.objects.push_back({10, 34, 25, {3, 2, 4}, b.ArcBody()});       // the arc on the circle from 2 to 4
  return b;
}

TEST_F(DocumentFileTest, OlderFormatsOpenAsACopyOfOnePage) {
  for (bool tagged : {true, false}) {
    const OlderFileBuilder b = SampleOlderFile(tagged);
    // Six objects are stored. The button is not taken over, which makes this result a warning that
    // something was left out; the document is there all the same.
    ASSERT_EQ(Read(b.File(6)), kResultUnrecognisedObject) << "tagged " << tagged;
    EXPECT_EQ(copy_, 1);
    EXPECT_TRUE(IsDocumentModified(read_, nullptr));
    ASSERT_EQ(DocumentPageCount(read_), 1);
    Sketch* page = DocumentPage(read_, 0);
    EXPECT_EQ(read_->windowWidth, 400);
    EXPECT_EQ(read_->windowHeight, 300);
    EXPECT_EQ(page->windowRect.left, 30);
    EXPECT_EQ(page->windowRect.top, 40);
    EXPECT_EQ(page->preferences.angleUnit, 0);
    EXPECT_EQ(page->preferences.distanceUnit, 1);
    EXPECT_EQ(page->preferences.precisions[0], 2);
    EXPECT_EQ(page->preferences.precisions[2], 5);

    std::vector<GObj*> objects;
    for (GObj* o = page->firstObject; o; o = o->next) objects.push_back(o);
    // Dropping spreads to dependants: the last point is of a known kind, but its parent is gone.
    ASSERT_EQ(objects.size(), 4u) << "the button and the point that names it are dropped";
    EXPECT_EQ(objects[0]->constraintIndex, Method::kFree);
    EXPECT_EQ(PointGeometryOf(objects[0]).position.x, 5);
    EXPECT_EQ(PointGeometryOf(objects[0]).position.y, 6);
    EXPECT_EQ(objects[0]->colour, 0xFFFFFFu) << "an untraced black point is white";
    // Untagged files come from the platform whose 8-bit texts are Mac Roman.
    EXPECT_EQ(std::u16string(GetLabelText(objects[0], 7, nullptr)), tagged ? u"Caf\u00E9" : u"Caf\u00C8");
    EXPECT_EQ(objects[1]->colour, 0x0000FFu);
    // Label sizes: 9 points are 12 pixels, 9 pixels stay; 200 of either is out of range and becomes 12.
    EXPECT_EQ(objects[0]->textStyle[kStyleSize], tagged ? 12 : 9);
    EXPECT_EQ(objects[0]->textStyle[kStyleSlant], 2);
    EXPECT_EQ(objects[1]->textStyle[kStyleSize], 12);
    EXPECT_EQ(objects[1]->textStyle[kStyleWeight], 2);
    EXPECT_EQ(objects[1]->textStyle[kStyleUnderline], 2);
    EXPECT_EQ(objects[1]->hiddenState, kHiddenByUser);
    EXPECT_EQ(objects[2]->constraintIndex, Method::kSegment);
    EXPECT_EQ(objects[2]->colour, 0xFF0000u);
    EXPECT_EQ(objects[2]->lineWeight, 1);
    EXPECT_EQ(objects[2]->lineStyle, 1) << "line style code 2 is dashed";
    EXPECT_EQ(objects[3]->constraintIndex, Method::kMidpoint);
    // Halfway between (5, 6) and (15, 26), and not the (0, 0) stored for it.
    EXPECT_EQ(PointGeometryOf(objects[3]).position.x, 10);
    EXPECT_EQ(PointGeometryOf(objects[3]).position.y, 16);
  }
}

TEST_F(DocumentFileTest, OlderCurvesAndPointsOnThemFollowTheirParents) {
  for (bool tagged : {true, false}) {
    // Nothing is dropped here, so the result says just that the file has an older format.
    ASSERT_EQ(Read(CurvesOlderFile(tagged).File(15)), kResultOlderFormat) << "tagged " << tagged;
    std::vector<GObj*> o;
    for (GObj* object = DocumentPage(read_, 0)->firstObject; object; object = object->next) o.push_back(object);
    ASSERT_EQ(o.size(), 15u);
    const ConstraintIndex methods[] = {Method::kFree,
                                       Method::kFree,
                                       Method::kCircleByCentreAndPoint,
                                       Method::kPointOnPath,
                                       Method::kLine,
                                       Method::kPerpendicularLine,
                                       Method::kStraightIntersection,
                                       Method::kFirstStraightCurveIntersection,
                                       Method::kPolygon,
                                       Method::kCircleInterior,
                                       Method::kAngleBisector,
                                       Method::kReflect,
                                       Method::kTranslateByVector,
                                       Method::kArcThroughPoints,
                                       Method::kArcOnCircle};
    // Keeps the table as long as the list checked above, since the loop uses one index for both.
    static_assert(std::size(methods) == 15);
    for (size_t i = 0; i < o.size(); ++i) {
      EXPECT_EQ(o[i]->constraintIndex, methods[i]) << i;
      EXPECT_TRUE(o[i]->defined) << i;
    }
    // The stored (100, 0) is off the circle. The nearest point lies on the same ray from the
    // centre at radius 50, so it is (50, 0).
    const PointD on = PointGeometryOf(o[3]).position;
    EXPECT_NEAR(on.x, 50, 1e-6) << "the circle's point nearest (100, 0)";
    EXPECT_NEAR(on.y, 0, 1e-6);
    const PointD meet = PointGeometryOf(o[6]).position;
    EXPECT_NEAR(meet.x, 0, 1e-6);
    EXPECT_NEAR(meet.y, 0, 1e-6);
    // A line through the centre meets the circle twice, at (30, 40) and (-30, -40). The distance
    // from the centre is 50 for both, so the check does not depend on which one is taken.
    const PointD cross = PointGeometryOf(o[7]).position;
    EXPECT_NEAR(std::hypot(cross.x, cross.y), 50, 1e-6);
    EXPECT_EQ(o[8]->classIndex, ObjClass::kPolygon);
    EXPECT_EQ(o[9]->classIndex, ObjClass::kCircleInterior);
    // The opacity is taken from the preferences, not from the file.
    EXPECT_FLOAT_EQ(o[9]->fillOpacity, static_cast<float>(LivePreferences().olderInteriorOpacity));
    // The line has the direction (0.6, 0.8) and (50, 0) reaches 30 along it. Twice that part is
    // (36, 48), and taking away (50, 0) leaves (-14, 48).
    const PointD mirrored = PointGeometryOf(o[11]).position;  // (50, 0) in the line through (0, 0) and (30, 40)
    EXPECT_NEAR(mirrored.x, -14, 1e-6);
    EXPECT_NEAR(mirrored.y, 48, 1e-6);
    const PointD moved = PointGeometryOf(o[12]).position;
    EXPECT_NEAR(moved.x, 30, 1e-6);
    EXPECT_NEAR(moved.y, 40, 1e-6);
    EXPECT_EQ(o[13]->classIndex, ObjClass::kArc);
  }
}

TEST_F(DocumentFileTest, OlderFilesAreCheckedBeforeUse) {
  struct Case {
    const char* what;
    Bytes file;
    ResultCode expected;
    int objects = 0;  // on the page read
  };
  std::vector<Case> cases;
  for (bool tagged : {true, false}) {
    const OlderFileBuilder sample = SampleOlderFile(tagged);
    OlderFileBuilder empty(tagged);
    OlderFileBuilder forward(tagged);
    // Its parent number 2 names an object that could only come later, and parents have to be read
    // before their children.
    forward.objects.push_back({1, 1, 7, {2}, forward.PointBody(0, 0)});
    OlderFileBuilder badKind(tagged);
    badKind.objects.push_back({1, 0, 3, {}, badKind.PointBody(1, 1)});
    // Kind 16 is unknown. What was read before it stays, so this case expects one object and a
    // warning.
    badKind.objects.push_back({16, 0, 3, {}, {}});
    OlderFileBuilder manyParents(tagged);
    // 40,000 parent numbers of two bytes each take 80,000 bytes. The cut of 50,000 further down
    // ends the file inside that list.
    OlderFileBuilder::Object point{1, 1, 7, std::vector<uint16_t>(40000, 1), manyParents.PointBody(0, 0)};
    manyParents.objects.push_back(point);
    OlderFileBuilder nowhere(tagged);
    // A free point has no parents to compute a position from, so one whose coordinate is not a
    // number is dropped and the page stays empty.
    nowhere.objects.push_back({1, 0, 3, {}, nowhere.PointBody(std::nanf(""), 0)});
    cases.push_back({"a free point at no number", nowhere.File(1), kResultUnrecognisedObject});
    cases.push_back({"an empty page", empty.File(0), kResultOlderFormat});
    cases.push_back({"the end mark first", empty.File(5), kResultOlderFormat});
    // Untagged, the count's third byte already says that this is no document.
    cases.push_back({"a count at the limit", sample.File(0x4000), tagged ? kResultOtherVersion : kResultNotDocument});
    cases.push_back({"version 13", sample.File(6, 13), kResultOtherVersion});
    cases.push_back({"a parent read after its child", forward.File(1), kResultDocumentDamaged});
    cases.push_back({"an unknown kind ends the objects", badKind.File(2), kResultUnrecognisedObject, 1});
    cases.push_back({"a count larger than the objects", sample.File(3000, 11, false), kResultDocumentDamaged});
    Bytes cutParents = manyParents.File(1, 11, false);
    cutParents.resize(cutParents.size() - 50000);
    cases.push_back({"parent numbers past the data", cutParents, kResultDocumentDamaged});
  }
  cases.push_back(
      {"a tagged header of another size", SampleOlderFile(true).File(6, 11, true, 322), kResultOtherVersion});
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.file), c.expected) << c.what;
    // Expected codes below 20 are the warnings, which come with a document. With the others there
    // may be no page to look at.
    if (c.expected < 20) {
      ASSERT_EQ(DocumentPageCount(read_), 1) << c.what;
      EXPECT_EQ(ObjectCount(DocumentPage(read_, 0)), c.objects) << c.what;
    }
  }
  // A tools-only read of an older document finds no tools and says why at once.
  EXPECT_EQ(Read(SampleOlderFile(true).File(6), 1), kResultOlderFormat);

  // Cut at any byte, either layout gives damage, a refusal or a warning.
  for (bool tagged : {true, false}) {
    const Bytes whole = SampleOlderFile(tagged).File(6);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      const ResultCode code = Read(Bytes(whole.begin(), whole.begin() + cut));
      // A cut may fall into the header, where the file looks foreign, or into the objects, where
      // it is damaged. Plain success is not allowed: even a complete older file gives a warning.
      EXPECT_TRUE(code == kResultDocumentDamaged || code == kResultOtherVersion || code == kResultNotDocument ||
                  (code > 0 && code < 20))
          << "tagged " << tagged << " cut at " << cut << " gives " << code;
    }
  }
}

TEST_F(DocumentFileTest, AnOlderObjectWithAParentLeftOutIsDropped) {
  // The untagged file a fuzzer found: a circle about point 1 whose second parent is "no object", the file cut
  // inside the next record.
  OlderFileBuilder b(false);
  b.objects.push_back({1, 0, 3, {}, b.PointBody(0, 100)});
  b.objects.push_back({1, 0, 3, {}, b.PointBody(100, 100)});
  b.objects.push_back({2, 2, 10, {2, 1}, b.StraightBody(2)});
  b.objects.push_back({1, 1, 7, {3}, b.PointBody(0, 0)});
  // Parent numbers count from 1, and 0xFFFF says that there is no object.
  b.objects.push_back({3, 8, 24, {1, 0xFFFF}, Bytes(20, 0)});
  Bytes file = b.File(7, 11, false);
  file.insert(file.end(), 6, 0xFF);
  EXPECT_EQ(Read(file), kResultDocumentDamaged);

  // Whole, tagged or not, the circle alone is dropped; so are constructions short of a parent whichever
  // one is left out.
  for (bool tagged : {true, false}) {
    OlderFileBuilder whole(tagged);
    whole.objects.push_back({1, 0, 3, {}, whole.PointBody(0, 100)});
    whole.objects.push_back({1, 0, 3, {}, whole.PointBody(100, 100)});
    whole.objects.push_back({3, 8, 24, {1, 0xFFFF}, Bytes(20, 0)});
    whole.objects.push_back({3, 8, 24, {0xFFFF, 2}, Bytes(20, 0)});
    whole.objects.push_back({2, 2, 10, {0xFFFF, 1}, whole.StraightBody(2)});
    whole.objects.push_back({1, 4, 3, {0xFFFF, 0xFFFF}, whole.PointBody(0, 0)});
    // A complete circle after the broken ones shows that reading goes on past them and that the
    // numbers 1 and 2 still name the same points. Seven objects are stored and three remain: the
    // two points and this circle.
    whole.objects.push_back({3, 8, 24, {1, 2}, Bytes(20, 0)});
    EXPECT_EQ(Read(whole.File(7)), kResultUnrecognisedObject) << "tagged " << tagged;
    ASSERT_EQ(DocumentPageCount(read_), 1);
    EXPECT_EQ(ObjectCount(DocumentPage(read_, 0)), 3) << "tagged " << tagged;
  }
}

TEST_F(DocumentFileTest, MenuBlocksAreKeptWholeOrTheirSectionIsRefused) {
  AddPage(nullptr, 1);
  const Bytes block = {0, 1, 2, 0, 0};  // odd-sized, with zero bytes inside and at the end
  ASSERT_EQ(AddDocumentMenu(document_, block.data(), static_cast<uint32_t>(block.size())), kResultOk);
  const DocumentBytes written = Split(Write(kSaveCurrent));
  size_t at = 0;  // the menu block record
  for (size_t i = 0; i < written.records.size(); ++i)
    if (written.records[i].tag == DocumentTag::kMenuBytes) at = i;
  // Record 0 is the header, so 0 means that no menu block was found. The cases below also use the
  // records next to it, at - 1 and at + 1.
  ASSERT_GT(at, 0u);
  ASSERT_EQ(written.records[at + 1].tag, DocumentTag::kMenuEnd);

  // Applies one change to a copy of the records, so the cases stay independent of each other.
  auto changed = [&](auto change) {
    std::vector<StoredRecord> records = written.records;
    change(records);
    return Join(written.tag, records);
  };
  struct Case {
    const char* what;
    Bytes file;
    ResultCode expected;
    Bytes kept;  // the block read back
    int menus;
  };
  // The record before the block is its section's notice, where byte 4 is the lowest version that
  // can read it; 2 there leaves the section out. The two-block case puts a second block where the
  // closing record was. An empty block is valid and still counts as a menu.
  const Case cases[] = {
      {"as written", Join(written.tag, written.records), kResultOk, block, 1},
      {"an empty block", changed([&](auto& r) { r[at].payload.clear(); }), kResultOk, {}, 1},
      {"no closing record", changed([&](auto& r) { r.erase(r.begin() + at + 1); }), kResultDocumentDamaged, {}, 0},
      {"no block", changed([&](auto& r) { r.erase(r.begin() + at); }), kResultDocumentDamaged, {}, 0},
      {"two blocks", changed([&](auto& r) { r[at + 1] = r[at]; }), kResultDocumentDamaged, {}, 0},
      {"a block of a newer menu format",
       changed([&](auto& r) { r[at - 1].payload[4] = 2; }),
       kResultSectionsSkipped,
       {},
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.file), c.expected) << c.what;
    if (IsFailure(c.expected)) {
      EXPECT_EQ(read_, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(read_, nullptr) << c.what;
    EXPECT_EQ(read_->items[kDocumentMenus].count, c.menus) << c.what;
    // Only the skipped section gets this far without a menu; its notice supplies the text handed
    // out.
    if (c.menus == 0) {
      EXPECT_EQ(text_, GroupString(9, 79)) << c.what;
      continue;
    }
    // Starts at 99 so that the size 0 of the empty block has to come from the call.
    uint32_t size = 99;
    const uint8_t* bytes = FirstDocumentMenu(read_, &size);
    ASSERT_EQ(size, c.kept.size()) << c.what;
    // The pointer must not be null even for the empty block, which tells it from a document
    // without menus.
    EXPECT_TRUE(bytes && std::equal(c.kept.begin(), c.kept.end(), bytes)) << c.what;
    // What was read is written again unchanged.
    EXPECT_EQ(Split(Write(kSaveCurrent, nullptr, read_)).records[at].payload, c.kept) << c.what;
  }
}

}  // namespace document_file_test
