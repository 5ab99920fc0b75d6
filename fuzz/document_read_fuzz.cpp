// Feeds whole document files to the document reader. The first byte picks one of the seed documents made
// at start-up (bits 0-2, modulo their number: format 2 with pages, a tool and menus; format 2 with one page;
// format 1; format 0; an older tagged file; an older untagged file), a tools-only read (bit 3) and whether
// the rest is a whole file or a splice (bit 7): a splice keeps the first bytes of the chosen document (their
// count in the next two bytes) and puts the remaining input after them, so that damaged, cut and extended
// forms of real files are read as well as arbitrary ones. A document that opens is written again, and what
// is written must open again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/measurement_display.h"
#include "calc/tables.h"
#include "fuzz/fuzz_streams.h"
#include "fuzz/fuzz_text.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "render/render_services.h"
#include "storage/document_file.h"
#include "text/formatted_text_record.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace {

using fuzz::Make;
using fuzz::StreamOver;

std::vector<uint8_t> WriteDocument(SketchDocument* document, int32_t format, ResultCode* result) {
  StreamHandle stream = fuzz::NewWriteStream();
  *result = WriteSketchDocument(stream, document, format);
  return fuzz::TakeBytes(stream);
}

// Two points, the segment between them, its midpoint and a point on it, and on a page the distance between
// the points tabulated; with givens the first two points are the sketch's givens (a tool).
void Construct(Sketch* sketch, bool givens) {
  CurrentSketchScope current(sketch);
  GObj* a = Make(Method::kFree, {});
  GObj* b = Make(Method::kFree, {});
  PointGeometryOf(b).position = {100, 50};
  GObj* segment = Make(Method::kSegment, {a, b});
  Make(Method::kMidpoint, {segment});
  GObj* on = Make(Method::kPointOnPath, {segment});
  StoreDataDouble(on, 0.5);
  if (!givens) {
    // The distance between the points in a table of two entries.
    GObj* distance = Make(Method::kMeasureDistance, {a, b});
    RecomputeGObj(distance, nullptr, 0);
    GObj* table = Make(Method::kTable, {distance});
    RecomputeGObj(table, nullptr, 0);
    AddTableRowCore(table);
    return;
  }
  auto* list = static_cast<ToolGiven*>(std::calloc(2, sizeof(ToolGiven)));
  list[0] = {a, a->genus};
  list[1] = {b, b->genus};
  sketch->toolGivens = list;
  sketch->givenCount = 2;
}

// A file of the older layouts: tagged little-endian ("VMRk") or untagged big-endian, version 11, with two
// free points, the segment between them, its midpoint, a circle, a caption, an action button, the distance
// between the points, a calculation on it with an inline number, a rotation by a stored angle, a table of two
// stored values of the distance, the end mark and (tagged) a tail with a font table.
class OlderFile {
 public:
  explicit OlderFile(bool tagged) : tagged_(tagged) {}

  std::vector<uint8_t> Make() {
    std::vector<uint8_t> header(tagged_ ? 322 : 356, 0);
    if (tagged_) {
      bytes_ = {'V', 'M', 'R', 'k'};
      Put(header, 0, 4, 11);
      Put(header, 4, 2, 11);
      Put(header, 8, 2, 326);
      Put(header, 14, 2, 400);
      Put(header, 16, 2, 300);
    } else {
      Put(bytes_, 4, 11);
      Put(header, 0, 2, 11);
      Put(header, 6, 2, 316);
      Put(header, 8, 2, 416);
    }
    bytes_.insert(bytes_.end(), header.begin(), header.end());
    std::vector<uint8_t> point(12, 0);
    Put(point, 4, 4, 0x42C80000);  // y = 100
    Object(1, 0, 3, {}, point);
    Put(point, 0, 4, 0x42C80000);  // x = 100
    Object(1, 0, 3, {}, point);
    std::vector<uint8_t> straight(30, 0);
    straight[29] = 2;
    Object(2, 2, 10, {2, 1}, straight);
    Object(1, 1, 7, {3}, std::vector<uint8_t>(12, 0));
    Object(3, 8, 24, {1, 2}, std::vector<uint8_t>(20, 0));
    std::vector<uint8_t> caption(tagged_ ? 14 + 2 + 3 : 6 + 3, 0);
    if (tagged_) {
      Put(caption, 0, 4, 12 + 3);
      Put(caption, 14, 2, 3);
    } else {
      Put(caption, 4, 2, 3);
    }
    caption.resize(caption.size() - 3);
    for (char c : {'a', 'b', 'c'}) caption.push_back(static_cast<uint8_t>(c));
    Object(0, 0, 13, {}, caption);
    std::vector<uint8_t> button(4 + 10, 0);
    Put(button, 0, 4, 10);
    Object(7, 0, 19, {}, button);
    Object(0, 0, 14, {1, 2}, Value(1, "AB = ", {}));
    // 2 x (the distance) + 1.5e20 (an inline number: a code and the float's two halves).
    const uint16_t high = 0x6102, low = 0x1AB1;
    Object(0, 0, 14, {8},
           Value(12, "", {2, 0xFFFD, 0xFF9C, 0xFFFF, 0xFFE8, tagged_ ? low : high, tagged_ ? high : low}));
    std::vector<uint8_t> rotated(12, 0);
    Object(1, 14, 3, {2, 1}, rotated);
    Object(4, 27, 0, {8}, Table({0x3FC00000, 0xC0800000}));  // 1.5 and -4
    Object(0xFF, 0, 0, {}, {});
    if (tagged_) {
      Put(bytes_, 2, 2001);
      Put(bytes_, 4, 34);
      bytes_.resize(bytes_.size() + 34, 0);
      bytes_[bytes_.size() - 34] = 1;
      const char face[] = "DejaVu Sans";
      std::memcpy(bytes_.data() + bytes_.size() - 32, face, sizeof face);
    }
    return bytes_;
  }

 private:
  // A measurement or calculation body: the kind block, three texts and, for a calculation, its tokens.
  std::vector<uint8_t> Value(uint8_t kind, const char* prefix, std::initializer_list<uint16_t> tokens) const {
    std::vector<uint8_t> body(7, 0);
    body[4] = kind;
    const std::string texts[3] = {"", prefix, ""};
    for (int i = 0; i < 3; ++i) {
      body.push_back(static_cast<uint8_t>(texts[i].size()));
      body.insert(body.end(), texts[i].begin(), texts[i].end());
      if (!tagged_) body.resize(body.size() + (i == 0 ? 255 : 251) - texts[i].size(), 0);
    }
    if (kind != 12) return body;
    body.resize(body.size() + (tagged_ ? 5 : 6), 0);
    Put(body, 2, static_cast<uint32_t>(tokens.size()));
    for (uint16_t token : tokens) Put(body, 2, token);
    return body;
  }
  // A table of one column and a row for each value (a float's bits): the block's length, the block (the
  // counts at 4 and 6) and the column's index record and the value records; tagged, the records (five bytes
  // each) make a second block whose length is at 13, untagged they (six bytes each) follow 32 bytes for the
  // column in the block.
  std::vector<uint8_t> Table(std::initializer_list<uint32_t> values) const {
    const size_t record = tagged_ ? 5 : 6;
    std::vector<uint8_t> records(record * (1 + values.size()), 0);
    Put(records, 0, 2, 1);
    size_t at = record;
    for (uint32_t bits : values) {
      Put(records, at, 4, bits);
      at += record;
    }
    std::vector<uint8_t> block(tagged_ ? 20 : 10 + 32, 0);
    Put(block, 4, 2, 1);
    Put(block, 6, 2, static_cast<uint32_t>(values.size()));
    if (tagged_)
      Put(block, 13, 4, static_cast<uint32_t>(records.size()));
    else
      block.insert(block.end(), records.begin(), records.end());
    std::vector<uint8_t> body(4, 0);
    Put(body, 0, 4, static_cast<uint32_t>(block.size()));
    body.insert(body.end(), block.begin(), block.end());
    if (tagged_) body.insert(body.end(), records.begin(), records.end());
    return body;
  }
  void Put(std::vector<uint8_t>& b, size_t at, int width, uint32_t value) const {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (tagged_ ? 8 * i : 8 * (width - 1 - i)));
  }
  void Put(std::vector<uint8_t>& b, int width, uint32_t value) const {
    b.resize(b.size() + width);
    Put(b, b.size() - width, width, value);
  }
  void Object(uint8_t kind, uint8_t construction, uint16_t genus, std::initializer_list<uint16_t> parents,
              const std::vector<uint8_t>& body) {
    std::vector<uint8_t> record(tagged_ ? 116 : 136, 0);
    const auto count = static_cast<uint16_t>(parents.size());
    if (tagged_) {
      Put(record, 0, 2, genus);
      Put(record, 2, 4, static_cast<uint32_t>(116 + 2 * count + body.size()));
      Put(record, 16, 2, count);
      record[28] = kind;
      record[30] = construction;
    } else {
      Put(record, 8, 2, count);
      Put(record, 14, 2, genus);
      record[40] = construction;
      record[43] = kind;
    }
    bytes_.insert(bytes_.end(), record.begin(), record.end());
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    for (uint16_t parent : parents) Put(bytes_, 2, parent);
  }

  bool tagged_;
  std::vector<uint8_t> bytes_;
};

constexpr size_t kSeedCount = 6;

struct Stage {
  // Labels are made and freed by the text code, as in the program; texts and values have their classes.
  TextServicesScope text;
  RenderServicesScope render;
  FormattedTextScope formatted;
  CaptionClassScope captions;
  std::optional<MeasurementKindsScope> measurements;
  std::optional<CalculationObjectsScope> calculations;
  std::optional<TablesScope> tables;
  std::vector<uint8_t> files[kSeedCount];
  Stage() {
    InstallGeometricKinds();
    measurements.emplace();
    calculations.emplace();
    tables.emplace();
    if (CreateStreamTable() != kResultOk) std::abort();
    SketchDocument* document = nullptr;
    if (NewSketchDocument(nullptr, &document) != kResultOk) std::abort();
    Sketch* page = nullptr;
    for (int i = 0; i < 2; ++i) {
      if (AddDocumentPage(kDocumentPages, document, nullptr, 0, &page) != kResultOk) std::abort();
      Construct(page, false);
    }
    SetSketchName(u"Page", page);
    Sketch* tool = NewSketch(nullptr);
    Construct(tool, true);
    if (AttachDocumentItem(kDocumentTools, tool, document, nullptr) != kResultOk) std::abort();
    const uint8_t menu[] = {1, 2, 3, 4, 5};
    if (AddDocumentMenu(document, menu, sizeof menu) != kResultOk) std::abort();
    ResultCode result = kResultOk;
    files[0] = WriteDocument(document, kSaveCurrent, &result);
    files[2] = WriteDocument(document, kSavePreviousVersion, &result);
    files[3] = WriteDocument(document, kSaveOlderEdition, &result);
    DestroySketchDocument(document);
    if (NewSketchDocument(nullptr, &document) != kResultOk) std::abort();
    if (AddDocumentPage(kDocumentPages, document, nullptr, 0, &page) != kResultOk) std::abort();
    Construct(page, false);
    files[1] = WriteDocument(document, kSaveCurrent, &result);
    DestroySketchDocument(document);
    files[4] = OlderFile(true).Make();
    files[5] = OlderFile(false).Make();
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

ResultCode Open(const std::vector<uint8_t>& bytes, int toolsOnly, SketchDocument** document) {
  StreamHandle stream = StreamOver(bytes);
  if (stream == kNoStream) return kResultOutOfMemory;
  int copy = 0;
  char16_t* text = nullptr;
  ResultCode result = OpenDocumentFromStream(stream, document, &copy, nullptr, toolsOnly, &text);
  std::free(text);
  FreeStream(stream);
  return result;
}

}  // namespace

// Captions, measurements and calculations are laid out with fonts, as in the program: an offscreen application
// and the fixed text device stand in for the program's.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartTextFuzzing(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Stage& stage = TheStage();
  if (size < 1) return 0;
  const std::vector<uint8_t>& seed = stage.files[(data[0] & 7) % kSeedCount];
  const int toolsOnly = (data[0] >> 3) & 1;
  std::vector<uint8_t> file;
  if (data[0] & 0x80) {
    if (size < 3) return 0;
    const size_t keep = (size_t{data[1]} | size_t{data[2]} << 8) % (seed.size() + 1);
    file.assign(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(keep));
    file.insert(file.end(), data + 3, data + size);
  } else {
    file.assign(data + 1, data + size);
  }
  SketchDocument* document = nullptr;
  const ResultCode result = Open(file, toolsOnly, &document);
  if (IsFailure(result)) {
    if (document) std::abort();
    return 0;
  }
  if (!document) std::abort();
  if (toolsOnly && DocumentPageCount(document) != 0) std::abort();
  ResultCode written = kResultOk;
  const std::vector<uint8_t> again = WriteDocument(document, kSaveCurrent, &written);
  DestroySketchDocument(document);
  if (IsFailure(written) || toolsOnly) return 0;
  SketchDocument* second = nullptr;
  const ResultCode reread = Open(again, 0, &second);
  if (IsFailure(reread) && reread != kResultOutOfMemory && reread != kResultOtherVersion) std::abort();
  DestroySketchDocument(second);
  return 0;
}
