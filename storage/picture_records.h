#pragma once
// The records that keep pictures' images in documents. A document of the current format lists each image
// once in its picture table section (record 1300: u32 width, u32 height, the image file) and each picture
// object after its own records refers to it by its index in that list (8004) or, when it is not listed,
// carries the image file itself (8003). Documents of the previous format carry a portable DIB block after
// every picture (8002); 8000 (an enhanced metafile) is only read.
//
// The pass list maps table indexes to images while one document is written or read; each entry holds a
// reference to its image, given back when the pass ends.
#include <cstdint>
#include <memory>

#include "foundation/stream_handles.h"
#include "platform/result_codes.h"

struct FlattenContext;
struct GObj;

namespace PictureTag {
constexpr uint32_t kMetafile = 8000;
constexpr uint32_t kPortableDib = 8002;
constexpr uint32_t kImageFile = 8003;
constexpr uint32_t kTableIndex = 8004;
}  // namespace PictureTag

// --- the pass list ---
void BeginPictureSaveList();
void EndPictureSaveList();
uint32_t PicturePassCount();
uint32_t PicturePassEntry(uint32_t index);

// --- writing ---
// Record 1300 for a free picture or a picture on points whose image is not listed yet (which it then is).
ResultCode WritePictureOnce(GObj* picture, StreamHandle stream);
// The picture class's extra records: before the object (after 0) a derived picture written for a format
// below 5 gives 13; after it (after 1) a base picture writes 8004, 8003 or 8002.
ResultCode WritePictureExtraRecords(FlattenContext* context, GObj* picture, int after);
// The payload of record 8002: the portable DIB block of a packed DIB (big-endian tag, version and count,
// then the DIB); its length, or 0 when the DIB does not measure. Call with null to measure.
uint32_t PortableDibPayload(const void* dib, uint32_t dibLength, uint8_t* payload);

// --- reading ---
// Record 1300 of length bytes at the stream's position: its image is listed (and registered).
ResultCode ReadPictureRecordIntoTable(StreamHandle stream, uint32_t length);
// A record 8000 to 8004 after a picture object (its payload already read): the object shows the image.
ResultCode ReadPictureObjectRecord(GObj* picture, uint32_t tag, const uint8_t* payload, uint32_t length);

// Installs the records (the document pass operations and the picture class's extra records) for the
// scope's lifetime.
class PictureRecordsScope {
 public:
  PictureRecordsScope();
  ~PictureRecordsScope();
  PictureRecordsScope(const PictureRecordsScope&) = delete;
  PictureRecordsScope& operator=(const PictureRecordsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
