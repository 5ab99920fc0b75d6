/*
 * Checks how picture images are saved and read back, by writing a document to memory, splitting
 * the bytes into records and reading them again, whole or altered. The fixture swaps in its own
 * resource registry and registers one small image there, whose reference count shows both sharing
 * and leaks. In the current format the images sit in a table and each picture stores an index into
 * it; in the previous one a DIB is written per picture. The last test needs no fixture and
 * measures the DIB payload alone.
 */
#include "storage/picture_records.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/dib_block.h"
#include "foundation/record_format.h"
#include "kinds/geometric_kinds.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/resource_registry.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "render/picture_image.h"
#include "storage/document_file.h"
#include "storage/sketch_body.h"
#include "tests/storage/preferences_fixture.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/memory_streams.h"

namespace vmrtest {
namespace picture_records_test {

// Frames each record anew from its tag and payload, so a test can change a payload's length and
// still get a file whose records can be walked.
Bytes JoinRecords(const Bytes& tag, const std::vector<StoredRecord>& records) {
  Bytes out = tag;
  for (const StoredRecord& r : records) {
    Bytes one = Record(r.tag, r.payload);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

size_t CountOf(const std::vector<StoredRecord>& records, uint32_t tag) {
  return static_cast<size_t>(
      std::count_if(records.begin(), records.end(), [tag](const StoredRecord& r) { return r.tag == tag; }));
}

// Answers a pointer into the vector, so callers can alter a record in place; it is null if no
// record has the tag and goes stale if the vector is resized.
StoredRecord* FirstOf(std::vector<StoredRecord>& records, uint32_t tag) {
  for (StoredRecord& r : records)
    if (r.tag == tag) return &r;
  return nullptr;
}

class PictureRecordsTest : public PreferencesTest {
 protected:
  PictureRecordsTest() {
    // The new registry has to be in place before the image is registered, because image_ is an id
    // in the shared registry that References later reads.
    previous_ = SetSharedResourceRegistry(NewResourceRegistry());
    EXPECT_EQ(NewSketchDocument(nullptr, &document_), kResultOk);
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(0xFF2080C0);
    // One corner pixel differs in colour and is half transparent, so the image is neither uniform
    // nor opaque.
    image.setPixel(5, 3, 0x80FF0000);
    image_ = RegisterPictureImage(PictureImageFromImage(1, image), 0);
  }
  ~PictureRecordsTest() override {
    // Both documents go first, while the registry that their pictures refer to still exists; the
    // earlier registry is put back last.
    DestroySketchDocument(document_);
    DestroySketchDocument(read_);
    FreeSharedResources();
    SetSharedResourceRegistry(previous_);
  }

  // Ids start at 1, so id 1 is slot 0. Zero means no image and must not be passed.
  uint32_t References(uint32_t id) const { return SharedResourceRegistry()->slotArray[id - 1].references; }

  // A page with a free picture of the image at (x, y).
  GObj* AddPicturePage(double x, double y) {
    Sketch* page = nullptr;
    EXPECT_EQ(AddDocumentPage(kDocumentPages, document_, nullptr, 0, &page), kResultOk);
    CurrentSketchScope scope(page);
    GObj* picture = FixtureSketch::Make(ObjClass::kPicture, Method::kFree, Genus::kPicture);
    PictureHead* head = PictureHeadOf(picture);
    head->pixelWidth = head->displayWidth = 6;
    head->pixelHeight = head->displayHeight = 4;
    head->activeHandle = kNoPictureHandle;
    // The frame is 12 by 8, twice the pixel size, so a mix-up of frame and pixel sizes would show.
    const double rect[4] = {x, y, x + 12, y + 8};
    SetPictureFrameFromRect(rect, picture);
    ShowPictureImage(picture, image_);
    InsertIntoObjectList(picture, kGObjUnlinked);
    return picture;
  }

  Bytes Write(int32_t format) {
    ResultCode local = kResultOk;
    StreamHandle stream = OpenMemoryWriteStream(1024, 1, &local);
    EXPECT_EQ(WriteSketchDocument(stream, document_, format), kResultOk);
    return TakeStreamBytes(stream);
  }

  ResultCode Read(const Bytes& bytes) {
    DestroySketchDocument(read_);
    // Cleared before the read, so that a failed one leaves no pointer to the destroyed document
    // for ReadPicture or the destructor.
    read_ = nullptr;
    StreamHandle stream = StreamOverBytes(bytes);
    char16_t* text = nullptr;
    int copy = 0;
    const ResultCode code = OpenDocumentFromStream(stream, &read_, &copy, nullptr, 0, &text);
    // Passing null to free is allowed, so no check is needed when the read gave no text.
    std::free(text);
    FreeStream(stream);
    return code;
  }

  // Answers the first picture in the page's object list, or null if nothing was read, the page
  // does not exist or it has no picture.
  GObj* ReadPicture(int pageIndex) const {
    if (!read_ || pageIndex >= DocumentPageCount(read_)) return nullptr;
    for (GObj* o = DocumentPage(read_, pageIndex)->firstObject; o; o = o->next)
      if (o->classIndex == ObjClass::kPicture) return o;
    return nullptr;
  }

  struct SplitFile {
    Bytes tag;
    std::vector<StoredRecord> records;
  };
  // The file's first four bytes are its tag and the records follow, so the input must be at least
  // four bytes long.
  static SplitFile Split(const Bytes& file) {
    return {Bytes(file.begin(), file.begin() + 4), SplitRecords(Bytes(file.begin() + 4, file.end()))};
  }

  GeometricKindsScope kinds_;
  PicturesScope pictures_;
  PictureRecordsScope records_;
  ResourceRegistry* previous_ = nullptr;
  SketchDocument* document_ = nullptr;
  SketchDocument* read_ = nullptr;
  uint32_t image_ = 0;
};

TEST_F(PictureRecordsTest, OneImageOnTwoPagesIsStoredOnceAndReadBackShared) {
  AddPicturePage(10, 20);
  AddPicturePage(50, 60);
  // Taken once both pages exist, so that the checks below see just what writing and reading add.
  const uint32_t before = References(image_);
  SplitFile file = Split(Write(kSaveCurrent));
  EXPECT_EQ(References(image_), before) << "the pass list gave its reference back";
  EXPECT_EQ(CountOf(file.records, DocumentTag::kPicture), 1u);
  ASSERT_EQ(CountOf(file.records, PictureTag::kTableIndex), 2u);
  for (const StoredRecord& r : file.records) {
    if (r.tag == PictureTag::kTableIndex) {
      // Both pictures name table entry 0, the single image stored.
      EXPECT_EQ(r.payload, (Bytes{0, 0}));
    }
  }
  const StoredRecord* table = FirstOf(file.records, DocumentTag::kPicture);
  // Width and height fill the first 8 bytes of a table record; the image data follows them.
  EXPECT_EQ(Bytes(table->payload.begin(), table->payload.begin() + 8), Cat({U32(6), U32(4)}));

  ASSERT_EQ(Read(JoinRecords(file.tag, file.records)), kResultOk);
  GObj* first = ReadPicture(0);
  GObj* second = ReadPicture(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(PictureHeadOf(first)->imageId, PictureHeadOf(second)->imageId);
  EXPECT_EQ(static_cast<uint32_t>(PictureHeadOf(first)->imageId), image_) << "an equal image shares the entry";
  EXPECT_TRUE(first->defined);
  // The second picture starts at x = 50 and its frame is 12 wide, so the far corner is at 62.
  EXPECT_DOUBLE_EQ(PictureHeadOf(second)->corners[2].x, 62);
  // Each of the two pictures read holds one reference, and destroying their document gives both
  // back.
  EXPECT_EQ(References(image_), before + 2);
  DestroySketchDocument(read_);
  read_ = nullptr;
  EXPECT_EQ(References(image_), before);
}

TEST_F(PictureRecordsTest, ThePreviousFormatCarriesADibAfterEachPictureAndNoTable) {
  AddPicturePage(10, 20);
  AddPicturePage(30, 20);
  SplitFile file = Split(Write(kSavePreviousVersion));
  EXPECT_EQ(CountOf(file.records, DocumentTag::kPictureTableStart), 0u);
  EXPECT_EQ(CountOf(file.records, DocumentTag::kPicture), 0u);
  ASSERT_EQ(CountOf(file.records, PictureTag::kPortableDib), 2u);
  const StoredRecord* dib = FirstOf(file.records, PictureTag::kPortableDib);
  // That is 12 bytes of block header, 40 of bitmap header and 96 of pixels, 148 in all.
  EXPECT_EQ(dib->payload.size(), 12u + 40u + 6u * 4u * 4u);
  EXPECT_EQ(Bytes(dib->payload.begin(), dib->payload.begin() + 4), (Bytes{0x20, 0x44, 0x49, 0x42}));

  // Accepts a result up to and including the record-long warning, since the pictures can still be
  // examined after it.
  ASSERT_LE(Read(JoinRecords(file.tag, file.records)), kResultRecordLong);
  GObj* read = ReadPicture(1);
  ASSERT_NE(read, nullptr);
  PictureHolder* holder = LookUpPicture(PictureHeadOf(read)->imageId);
  ASSERT_TRUE(holder && *holder);
  EXPECT_EQ((*holder)->width, 6);
  EXPECT_TRUE(read->defined);
}

TEST_F(PictureRecordsTest, DamagedTablesAndIndexesGiveTheirCodes) {
  AddPicturePage(10, 20);
  const uint32_t before = References(image_);
  const SplitFile file = Split(Write(kSaveCurrent));
  struct Case {
    const char* name;
    uint32_t tag;
    Bytes payload;
    ResultCode expected;
  };
  // One image is stored, so index 0 is the sole valid one and 1 is already past the end. The
  // 8-byte table record stops after the sizes, with no image data.
  const Case cases[] = {
      {"index equal to the count", PictureTag::kTableIndex, {1, 0}, kResultDocumentDamaged},
      {"index record too short", PictureTag::kTableIndex, {0}, kResultDocumentDamaged},
      {"table record of 8 bytes", DocumentTag::kPicture, Cat({U32(6), U32(4)}), kResultDocumentDamaged},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one kind of damage from carrying over into the next.
    SplitFile damaged = file;
    FirstOf(damaged.records, c.tag)->payload = c.payload;
    EXPECT_EQ(Read(JoinRecords(damaged.tag, damaged.records)), c.expected) << c.name;
    // A refused file must also give back what it took: the count is the same as before the read.
    EXPECT_EQ(References(image_), before) << c.name;
  }
}

TEST_F(PictureRecordsTest, TheImagesOwnSizeWinsOverAStoredOne) {
  GObj* picture = AddPicturePage(10, 20);
  SplitFile file = Split(Write(kSaveCurrent));
  StoredRecord* table = FirstOf(file.records, DocumentTag::kPicture);
  const Bytes wrong = U32(60);
  // Overwrites just the stored width, 60 for 6. The image data is untouched, so the picture still
  // gets width 6 and shares the registered image.
  std::copy(wrong.begin(), wrong.end(), table->payload.begin());
  EXPECT_EQ(Read(JoinRecords(file.tag, file.records)), kResultRecordLong);
  GObj* read = ReadPicture(0);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(PictureHeadOf(read)->pixelWidth, 6);
  EXPECT_EQ(PictureHeadOf(read)->imageId, PictureHeadOf(picture)->imageId);

  // An image that cannot be decoded leaves the picture without one, with a warning.
  Bytes& bytes = FirstOf(file.records, DocumentTag::kPicture)->payload;
  // Leaves the 8 bytes of sizes alone and ruins the image data behind them.
  std::fill(bytes.begin() + 8, bytes.end(), 0x11);
  EXPECT_EQ(Read(JoinRecords(file.tag, file.records)), kResultRecordLong);
  ASSERT_NE(ReadPicture(0), nullptr);
  EXPECT_EQ(PictureHeadOf(ReadPicture(0))->imageId, 0);
}

TEST(PortableDibBlocks, APayloadIsTheBlockHeaderAndTheMeasuredDib) {
  // 24 bits, 3 × 2: rows of 12 bytes, 40 + 24 = 64 bytes in all.
  BitmapInfoHeader header{};
  header.size = 40;
  header.width = 3;
  header.height = 2;
  header.planes = 1;
  header.bitCount = 24;
  std::vector<uint8_t> dib(64, 0x5A);
  std::memcpy(dib.data(), &header, sizeof header);
  // With a null destination the payload is measured and not written: 12 + 64 = 76. A row of three
  // 24-bit pixels takes 9 bytes, padded to 12.
  EXPECT_EQ(PortableDibPayload(dib.data(), 64, nullptr), 76u);
  std::vector<uint8_t> payload(76);
  EXPECT_EQ(PortableDibPayload(dib.data(), 64, payload.data()), 76u);
  // The last four bytes are the DIB's length, 64, most significant byte first.
  EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 12), (Bytes{0x20, 0x44, 0x49, 0x42, 0, 0, 0, 2, 0, 0, 0, 64}));
  EXPECT_EQ(PortableDibPayload(dib.data(), 63, nullptr), 0u) << "a DIB short of its rows does not measure";
}

}  // namespace picture_records_test
}  // namespace vmrtest
