/*
 * Moves the images of picture objects between documents and the shared resource registry. On
 * writing, WritePictureOnce puts an image into the table and its id into the pass list, and
 * WritePictureExtraRecords later looks that id up to write a short index in place of the bytes. On
 * reading, ReadPictureRecordIntoTable fills the same list in file order and
 * ReadPictureObjectRecord turns an index back into an image. Both directions share this one static
 * list, so a table record must be handled before the objects that refer to it, and two passes must
 * not overlap. PictureRecordsScope hooks the functions into the document links and the picture
 * class row.
 */
#include "storage/picture_records.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "foundation/dib_block.h"
#include "foundation/global_memory.h"
#include "foundation/record_format.h"
#include "kinds/pictures/pictures.h"
#include "model/class_flatten.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/resource_registry.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "render/picture_image.h"
#include "storage/document_file.h"
#include "storage/record_bytes.h"

using record_bytes::LE16;
using record_bytes::LE32;
using record_bytes::PutLE16;
using record_bytes::PutLE32;

namespace {

// The version byte from which pictures refer to the picture table.
constexpr uint32_t kTableFormatVersion = 5;
constexpr uint32_t kPictureSizeBytes = 8;

// The images listed in this pass, each holding one reference.
std::vector<uint32_t>& PassList() {
  // An id of 0 in the list only holds the place of a table image that could not be read, and
  // stands for no reference.
  static std::vector<uint32_t> list;
  return list;
}

// Each byte is widened to uint32_t before it is shifted, since a first byte of 0x80 or more would
// not fit a signed int after a shift by 24.
uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The position found is also the table index, because ids are listed in the same order as their
// records are written. -1 means not listed.
int32_t PassIndexOf(uint32_t id) {
  const std::vector<uint32_t>& list = PassList();
  const auto found = std::find(list.begin(), list.end(), id);
  return found == list.end() ? -1 : static_cast<int32_t>(found - list.begin());
}

// The encoded bytes of a picture's image, as the image keeps them (made first when it has none).
bool ImageFileBytes(const GObj* picture, const uint8_t** bytes, uint32_t* length) {
  PictureHolder* holder = LookUpPicture(PictureHeadOf(picture)->imageId);
  if (!holder || !*holder) return false;
  // The block stays with the image: callers here read from it and do not free it.
  GlobalBlock block = CachedPictureBytes(holder, length);
  *bytes = static_cast<const uint8_t*>(block);
  return block && *length;
}

// Record 8002: the picture drawn over the sketch's background as a portable DIB block.
ResultCode WritePortableRecord(const GObj* picture, StreamHandle stream) {
  PictureHolder* holder = LookUpPicture(PictureHeadOf(picture)->imageId);
  // A picture without an image is no error: its object is saved without this record.
  if (!holder || !*holder) return kResultOk;
  const Sketch* sketch = CurrentSketch();
  const Colorref background = sketch ? sketch->preferences.colourSlots[kBackgroundColourSlot] & 0xFFFFFF : 0xFFFFFF;
  GlobalBlock dib = BitmapToPackedDib(holder, background);
  if (!dib) return kResultOutOfMemory;
  const auto dibLength = static_cast<uint32_t>(GlobalBlockSize(dib));
  // PortableDibPayload runs twice, first with null to measure and then to fill. A DIB that does
  // not measure gives an empty payload, and the result stays kResultFailed.
  std::vector<uint8_t> payload(PortableDibPayload(dib, dibLength, nullptr));
  ResultCode result = kResultFailed;
  if (!payload.empty() && PortableDibPayload(dib, dibLength, payload.data()) == payload.size())
    result = WriteRecord(stream, static_cast<uint32_t>(payload.size()), PictureTag::kPortableDib, payload.data());
  FreeGlobalBlock(&dib);
  return result;
}

// A new image of the payload of a record 8000, 8002 or 8003; null (with the reason 4) when none can be made.
PictureHolder* ImageOfRecord(uint32_t tag, const uint8_t* payload, uint32_t length) {
  if (tag == PictureTag::kImageFile) return BitmapFromGlobalMemory(payload, length, 1, nullptr);
  if (tag == PictureTag::kMetafile) return PictureFromEnhMetafile(payload, length, nullptr);
  // The length is tested before the three header words are read, and the subtraction further down
  // relies on it too, since the values are unsigned.
  if (tag != PictureTag::kPortableDib || length < kDibBlockHeaderSize) return nullptr;
  const uint32_t count = Be32(payload + 8);
  if (Be32(payload) != kDibBlockTag || Be32(payload + 4) > kDibBlockVersion) return nullptr;
  // Comparing with the bytes left avoids the sum of header size and count, which a huge stored
  // count could wrap round. A count smaller than the rest is accepted and the surplus ignored.
  if (count > length - kDibBlockHeaderSize) return nullptr;
  return BitmapFromClipboardDib(payload + kDibBlockHeaderSize, count);
}

// The object shows the image of the id; its sizes follow the image's.
ResultCode TakeImage(GObj* picture, uint32_t id) {
  ShowPictureImage(picture, id);
  const PictureRecord* record = PictureRecordOfId(id);
  if (!record) return kResultRecordLong;
  PictureHead* head = PictureHeadOf(picture);
  ResultCode result = kResultOk;
  const auto width = static_cast<int16_t>(record->width), height = static_cast<int16_t>(record->height);
  // A zero in either stored size means there is none, so a 640 by 480 image sets pixel and display
  // sizes to 640 by 480 and the result stays 0. With 800 by 600 stored instead, the pixel size
  // becomes 640 by 480, the display size stays as stored and the result is kResultRecordLong.
  if (head->pixelWidth == 0 || head->pixelHeight == 0) {
    head->pixelWidth = head->displayWidth = width;
    head->pixelHeight = head->displayHeight = height;
  } else if (head->pixelWidth != width || head->pixelHeight != height) {
    // The image's own size wins over the stored one.
    head->pixelWidth = width;
    head->pixelHeight = height;
    result = kResultRecordLong;
  }
  if (head->displayWidth == 0 || head->displayHeight == 0) {
    head->displayWidth = width;
    head->displayHeight = height;
  }
  // Comes after the last size change, so that the geometry is worked out from the final sizes.
  UpdatePictureGeometry(picture);
  return result;
}

}  // namespace

// --- the pass list ---

void BeginPictureSaveList() { EndPictureSaveList(); }

// The ids are swapped out before the first release, so the shared list is already empty while
// images are given back, and a second call finds nothing to do. Beginning a pass runs this too,
// which clears entries left by a pass that stopped early.
void EndPictureSaveList() {
  std::vector<uint32_t> list;
  list.swap(PassList());
  for (uint32_t id : list) ReleaseSharedResource(id);
}

uint32_t PicturePassCount() { return static_cast<uint32_t>(PassList().size()); }

// 0 means either an index past the list or an entry without an image; a caller that must tell them
// apart tests the index against PicturePassCount first.
uint32_t PicturePassEntry(uint32_t index) { return index < PassList().size() ? PassList()[index] : 0; }

// --- writing ---

ResultCode WritePictureOnce(GObj* picture, StreamHandle stream) {
  if (!IsBasePicture(picture)) return kResultOk;
  const auto id = static_cast<uint32_t>(PictureHeadOf(picture)->imageId);
  // This test makes pictures share a record: for image ids 7, 9 and 7 the list becomes 7, 9, the
  // third call writes nothing, and both pictures with id 7 later refer to index 0.
  if (!id || PassIndexOf(id) >= 0) return kResultOk;
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  const PictureRecord* record = PictureRecordOfId(id);
  if (!record || !ImageFileBytes(picture, &bytes, &length)) return kResultOk;
  try {
    PassList().push_back(id);
  } catch (const std::bad_alloc&) {
    // Nothing is written yet, so list and table still agree; the object will carry the image file
    // itself.
    return kResultOk;
  }
  // The reference is taken only once the id is listed, because EndPictureSaveList releases exactly
  // what the list names, even if the writing below fails.
  AddSharedResourceRef(id);
  uint8_t size[kPictureSizeBytes];
  PutLE32(size, static_cast<uint32_t>(record->width));
  PutLE32(size + 4, static_cast<uint32_t>(record->height));
  uint32_t padded = 0;
  // The record is written in pieces, which spares a joined copy of the size fields and the image.
  // The header call gives back the padded length that the pieces must add up to.
  ResultCode result = WriteRecordHeader(stream, kPictureSizeBytes + length, DocumentTag::kPicture, &padded);
  if (!IsFailure(result)) result = StreamWrite(stream, kPictureSizeBytes, size);
  if (!IsFailure(result)) result = StreamWrite(stream, length, bytes);
  if (!IsFailure(result) && padded > kPictureSizeBytes + length) {
    // Four zeros are at hand, so the padding may not exceed four bytes. An image of 5 bytes makes
    // a payload of 13, and a padded length of 16 would take three of them.
    const uint8_t zero[4] = {};
    result = StreamWrite(stream, padded - kPictureSizeBytes - length, zero);
  }
  return result;
}

ResultCode WritePictureExtraRecords(FlattenContext* context, GObj* picture, int after) {
  if (after == 0) {
    return !IsBasePicture(picture) && context->settings.formatVersion < kTableFormatVersion ? kResultNotSaveable
                                                                                            : kResultOk;
  }
  // Section versions up to 1 get no image record, and neither does a derived picture.
  if (after != 1 || context->settings.sectionVersion <= 1 || !IsBasePicture(picture)) return kResultOk;
  StreamHandle stream = context->stream;
  if (context->settings.formatVersion < kTableFormatVersion) return WritePortableRecord(picture, stream);
  const int32_t index = PassIndexOf(static_cast<uint32_t>(PictureHeadOf(picture)->imageId));
  // The index has to fit the two payload bytes (258 is stored as 02 01). An image listed beyond
  // that range is written in full below, as is one not listed.
  if (index >= 0 && index < 65536) {
    uint8_t payload[2];
    PutLE16(payload, static_cast<uint32_t>(index));
    return WriteRecord(stream, sizeof payload, PictureTag::kTableIndex, payload);
  }
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (!ImageFileBytes(picture, &bytes, &length)) return kResultOk;
  return WriteRecord(stream, length, PictureTag::kImageFile, bytes);
}

uint32_t PortableDibPayload(const void* dib, uint32_t dibLength, uint8_t* payload) {
  PackedDibLayout layout{};
  // The measured byte count is what gets stored and copied, not dibLength, so spare bytes at the
  // end of the block are left out.
  if (!dib || !MeasurePackedDib(dib, dibLength, &layout)) return 0;
  if (payload) {
    PutBe32(payload, kDibBlockTag);
    PutBe32(payload + 4, kDibBlockVersion);
    PutBe32(payload + 8, layout.byteCount);
    std::memcpy(payload + kDibBlockHeaderSize, dib, layout.byteCount);
  }
  return kDibBlockHeaderSize + layout.byteCount;
}

// --- reading ---

ResultCode ReadPictureRecordIntoTable(StreamHandle stream, uint32_t length) {
  // A record of just the two size words holds no image and is refused, so the image length passed
  // on below is at least 1.
  if (length <= kPictureSizeBytes) return kResultDocumentDamaged;
  uint8_t* payload = nullptr;
  const ResultCode read = ReadIntoStreamBuffer(&payload, stream, length);
  if (IsFailure(read) || !payload) return kResultDocumentDamaged;
  const uint32_t width = LE32(payload), height = LE32(payload + 4);
  try {
    // Room is made before the image exists, so neither push_back below can throw and leave a
    // registered image that no list entry would release.
    PassList().reserve(PassList().size() + 1);
  } catch (const std::bad_alloc&) {
    return kResultOutOfMemory;
  }
  PictureHolder* holder = BitmapFromGlobalMemory(payload + kPictureSizeBytes, length - kPictureSizeBytes, 1, nullptr);
  if (!holder) {
    // The index stays valid: an entry without an image leaves its pictures as placeholders.
    PassList().push_back(0);
    return kResultRecordLong;
  }
  const bool sizeAgrees =
      static_cast<uint32_t>((*holder)->width) == width && static_cast<uint32_t>((*holder)->height) == height;
  const uint32_t id = RegisterPictureImage(holder, 0);
  if (!id) return kResultOutOfMemory;
  // The reference that came with registration passes to the list, so none is added here, unlike on
  // writing.
  PassList().push_back(id);
  return sizeAgrees ? kResultOk : kResultRecordLong;
}

ResultCode ReadPictureObjectRecord(GObj* picture, uint32_t tag, const uint8_t* payload, uint32_t length) {
  if (tag == PictureTag::kTableIndex) {
    if (length < 2) return kResultDocumentDamaged;
    const uint32_t index = LE16(payload);
    // An index past the list is damage, while an entry of 0 is a known image that could not be
    // read and leaves the object without one.
    if (index >= PicturePassCount()) return kResultDocumentDamaged;
    const uint32_t id = PicturePassEntry(index);
    if (!id) return kResultRecordLong;
    const ResultCode taken = TakeImage(picture, id);
    // Extra bytes do not stop the image from being shown; they are only reported.
    return length > 2 ? kResultRecordLong : taken;
  }
  PictureHolder* holder = ImageOfRecord(tag, payload, length);
  if (!holder) return kResultRecordLong;
  const uint32_t id = RegisterPictureImage(holder, 0);
  if (!id) return kResultOutOfMemory;
  const ResultCode result = TakeImage(picture, id);
  // Gives back the reference from registration, as the object now keeps the image. The table case
  // above must not do this, because there the reference belongs to the list.
  ReleaseSharedResource(id);
  return result;
}

// --- installation ---

struct PictureRecordsScope::Saved {
  std::optional<DocumentFileLinkOpsInstaller> links;
  std::optional<GObjClassRowInstaller> row;
};

PictureRecordsScope::PictureRecordsScope() : saved_(std::make_unique<Saved>()) {
  // Starting from the installed links keeps the other operations in place; only the four of the
  // picture table are replaced.
  DocumentFileLinkOps links = InstalledDocumentFileLinkOps();
  links.BeginPictureSaveList = BeginPictureSaveList;
  links.WritePictureOnce = WritePictureOnce;
  links.ReadPictureRecordIntoTable = ReadPictureRecordIntoTable;
  links.EndPictureSaveList = EndPictureSaveList;
  saved_->links.emplace(links);
  GObjClass ops{};
  ops.WriteExtraRecords = WritePictureExtraRecords;
  saved_->row.emplace(ObjClass::kPicture, MergeGObjClassOps(GObjClassOf(ObjClass::kPicture), ops));
}

// Undone in the reverse order of installation.
PictureRecordsScope::~PictureRecordsScope() {
  saved_->row.reset();
  saved_->links.reset();
}
