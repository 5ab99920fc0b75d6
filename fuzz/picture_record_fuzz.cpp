// Feeds picture records to the readers of documents: the input is read as a picture table section (record
// 1006 put in front when the first byte's bit 0 is set, so that the 1300 records behind it are reached),
// then, with that table's list still in force, what follows the first two bytes is handed as the payload of
// the record 8000 + (second byte mod 5) after a free picture, which then shows what was read. The picture is
// cleared and the list released after each input, so every image read is freed again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_streams.h"
#include "kinds/geometric_kinds.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/genera.h"
#include "model/object_factory.h"
#include "model/resource_registry.h"
#include "model/sketch.h"
#include "storage/document_file.h"
#include "storage/picture_records.h"

namespace {

struct Stage {
  PicturesScope pictures;
  PictureRecordsScope records;
  Sketch* sketch = nullptr;
  GObj* picture = nullptr;
  Stage() {
    InstallGeometricKinds();
    if (CreateStreamTable() != kResultOk) std::abort();
    SetSharedResourceRegistry(NewResourceRegistry());
    sketch = NewSketch(nullptr);
    SetCurrentSketch(sketch, nullptr);
    GObjBlueprint blueprint{};
    blueprint.constraintIndex = Method::kFree;
    blueprint.classIndex = ObjClass::kPicture;
    blueprint.genus = Genus::kPicture;
    blueprint.fillOpacity = 1.0f;
    uint16_t status = 0;
    picture = CreateGObjFromSpec(blueprint, nullptr, 0, 0, nullptr, 1, 0, &status, 0);
    if (!picture) std::abort();
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Stage& stage = TheStage();
  if (size < 2 || size > (1u << 20)) return 0;
  std::vector<uint8_t> section;
  if (data[0] & 1) section = {0, 0, 0, 0, 0xEE, 0x03, 0, 0};  // record 1006, empty
  section.insert(section.end(), data + 2, data + size);
  BeginPictureSaveList();
  StreamHandle stream = fuzz::StreamOver(section);
  if (stream != kNoStream) {
    ReadPictureSection(stream);
    FreeStream(stream);
  }
  const uint32_t tag = PictureTag::kMetafile + data[1] % 5;
  PictureHead* head = PictureHeadOf(stage.picture);
  head->pixelWidth = head->displayWidth = static_cast<int16_t>(data[0] >> 1);
  head->pixelHeight = head->displayHeight = static_cast<int16_t>(data[0] >> 2);
  ReadPictureObjectRecord(stage.picture, tag, data + 2, static_cast<uint32_t>(size - 2));
  ShowPictureImage(stage.picture, 0);
  EndPictureSaveList();
  return 0;
}
