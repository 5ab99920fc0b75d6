/*
 * Stores document and application preferences as small tagged little-endian records and reads them
 * back. The two writers emit their records in a fixed order through RecordWriter, whose single
 * result they return at the end. The two readers take one record per call, check that its tag lies
 * in their range and pass the payload to the Apply functions. A payload of the wrong length or
 * with an unusable value leaves the preference alone or is brought within its limits, and the call
 * still succeeds, so the record should hold defaults from InitPreferenceDefaults beforehand.
 * DerivePreferenceValues settles the values that depend on one another.
 */
#include "storage/preference_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "foundation/default_text_styles.h"
#include "foundation/host_services.h"
#include "foundation/record_format.h"
#include "render/colour_utils.h"
#include "storage/colour_list.h"
#include "storage/font_name_record.h"
#include "text/styles/text_format_record.h"

namespace {

namespace Tag = PreferenceTag;

constexpr int32_t kFirstResolution = 100;
constexpr int32_t kMaxTraceFading = 16;
constexpr uint32_t kPrecisionKinds = 3;
constexpr uint32_t kMaxPrecision = 5;
constexpr uint32_t kUnitCount = 3;
constexpr int32_t kMaxMagnetism = 9;
constexpr int32_t kLastChoice = 2;  // balloons, marker ink and back end choose among 0, 1 and 2
// Full opacity, 1.0, is the largest 16-bit word.
constexpr double kOpacityScale = 65535.0;
// Opacities are stored cut toward zero; the allowance keeps a stored word that is read back (as the nearest
// float) from losing a step each time it is written again.
constexpr double kOpacityAllowance = 0.01;
// A style record: style number, a zero word, the stored text format, then the face record.
constexpr uint32_t kStyleFormatOffset = 4;
constexpr uint32_t kStyleFaceOffset = kStyleFormatOffset + kStoredTextFormatSize;
// Added as zeros after the face record whatever its length, so a written style always reaches the
// minimum size that ReadTextStyle asks for.
constexpr uint32_t kStyleTailSize = kTextStyleRecordMinSize - kStyleFaceOffset;

// Built byte by byte, so the result does not depend on the machine's byte order or on alignment:
// 34 12 reads as 0x1234.
uint16_t GetU16(const uint8_t* from) { return static_cast<uint16_t>(from[0] | from[1] << 8); }
uint32_t GetU32(const uint8_t* from) { return uint32_t{GetU16(from)} | uint32_t{GetU16(from + 2)} << 16; }
// Only the low 16 bits are stored; callers must limit a larger value themselves.
void PutU16(uint8_t* to, uint32_t value) {
  to[0] = static_cast<uint8_t>(value);
  to[1] = static_cast<uint8_t>(value >> 8);
}
void PutU32(uint8_t* to, uint32_t value) {
  PutU16(to, value);
  PutU16(to + 2, value >> 16);
}

// The first byte is the lowest: 10 20 30 in hexadecimal gives 0x302010.
uint32_t PackRgb(const uint8_t* rgb) { return uint32_t{rgb[0]} | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]} << 16; }
// Writes four bytes, the last one zero, so the target needs room for four although a colour uses
// three.
void UnpackRgb(uint8_t* rgb, uint32_t colour) {
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(colour >> (8 * i));
  rgb[3] = 0;
}

// 0.5 scales to 32767.5, becomes 32767.51 with the allowance and is stored as 32767. Read back as
// a float, that word is off by less than 0.002 of a step, so it gives 32767 again.
uint16_t OpacityWord(float opacity) {
  double scaled = std::floor(double(std::clamp(opacity, 0.0f, 1.0f)) * kOpacityScale + kOpacityAllowance);
  return static_cast<uint16_t>(std::min(scaled, kOpacityScale));
}
float OpacityFromWord(uint16_t word) { return static_cast<float>(word / kOpacityScale); }

int32_t Flag(int32_t value) { return value != 0 ? 1 : 0; }
// A stored count above the int32_t range becomes its maximum; a plain cast would turn 0xFFFFFFFF
// into -1, which a later clamp would raise to the lower limit instead.
int32_t SaturatedCount(uint32_t value) {
  return static_cast<int32_t>(std::min<uint32_t>(value, std::numeric_limits<int32_t>::max()));
}

// Writes records one after the other; the first failure stops the rest.
class RecordWriter {
 public:
  explicit RecordWriter(StreamHandle stream) : stream_(stream) {}
  void Put(uint32_t tag, const void* payload, uint32_t length) {
    if (result_ == kResultOk) result_ = WriteRecord(stream_, length, tag, payload);
  }
  // The member hides the free function of the same name, so the body has to call that one with a
  // leading ::.
  void PutU16(uint32_t tag, uint32_t value) {
    uint8_t payload[2];
    ::PutU16(payload, value);
    Put(tag, payload, sizeof payload);
  }
  void PutU32(uint32_t tag, uint32_t value) {
    uint8_t payload[4];
    ::PutU32(payload, value);
    Put(tag, payload, sizeof payload);
  }
  ResultCode Result() const { return result_; }

 private:
  StreamHandle stream_;
  ResultCode result_ = kResultOk;
};

// The flags of records 10002 to 10008, in tag order.
constexpr int32_t DocumentPreferences::*kDocumentFlags[] = {
    &DocumentPreferences::autoLabelMeasured,      &DocumentPreferences::autoLabelPoints,
    &DocumentPreferences::textPaletteWhenEditing, &DocumentPreferences::italicLabels,
    &DocumentPreferences::functionNotation,       &DocumentPreferences::parameterEditBoxes,
    &DocumentPreferences::updateWhenRestyling};
// The table is indexed by tag minus the first tag, so it needs one entry for each tag in the
// range. The assertion checks the number only; the order must be kept by hand.
static_assert(std::size(kDocumentFlags) == PreferenceTag::kUpdateWhenRestyling - PreferenceTag::kAutoLabelMeasured + 1);

void WriteTextStyle(RecordWriter& writer, int n, const uint16_t (&words)[kTextStyleWordCount]) {
  TextStyle style;
  std::memcpy(style.word, words, sizeof style.word);
  // The zero fill also supplies the zero word after the style number.
  std::vector<uint8_t> payload(kStyleFaceOffset, 0);
  PutU16(payload.data(), static_cast<uint32_t>(n));
  StoreTextFormatRecord(style, payload.data() + kStyleFormatOffset);
  // A face record that reaches the size limit drops the whole style without marking the writer as
  // failed. A reader then keeps the style it already has for that number.
  if (WriteFontNameRecord(style.word[kStyleFont], &payload) >= kFaceRecordSizeLimit) return;
  payload.resize(payload.size() + kStyleTailSize, 0);
  writer.Put(Tag::kTextStyle, payload.data(), static_cast<uint32_t>(payload.size()));
}

void ReadTextStyle(const uint8_t* payload, uint32_t length, DocumentPreferences* p) {
  // The minimum length covers the number, the format and the start of the face record, and keeps
  // the subtraction below from wrapping.
  if (length < kTextStyleRecordMinSize) return;
  uint16_t n = GetU16(payload);
  if (n >= kTextKindStyleCount) return;
  TextStyle style;
  // Loading starts from the present style, so what the stored format does not set keeps its value.
  std::memcpy(style.word, p->textStyles[n], sizeof style.word);
  LoadTextFormatRecord(payload + kStyleFormatOffset, &style);
  // Set after the format is loaded, so the face record decides the font.
  style.word[kStyleFont] = ReadFontNameRecord(payload + kStyleFaceOffset, length - kStyleFaceOffset);
  std::memcpy(p->textStyles[n], style.word, sizeof style.word);
}

void ApplyDocumentRecord(uint32_t tag, const uint8_t* payload, uint32_t length, DocumentPreferences* p) {
  if (tag == Tag::kColourSlot) {
    // Longer payloads are accepted, but a slot number outside the palette is ignored. The colour
    // is bytes 2 to 4; the sixth byte is not used.
    if (length >= 6 && GetU16(payload) < kColourSlotCount) p->colourSlots[GetU16(payload)] = PackRgb(payload + 2);
    return;
  }
  if (tag == Tag::kTextStyle) return ReadTextStyle(payload, length, p);
  // From here on a record must be exactly one 16-bit word; any other length is ignored.
  if (length != 2) return;
  uint16_t value = GetU16(payload);
  switch (tag) {
    case Tag::kTraceFading:
      p->traceFading = std::min<int32_t>(value, kMaxTraceFading);
      break;
    case Tag::kUpdateColours:
      p->updateColours = Flag(value);
      break;
    case Tag::kRandomFillColours:
      p->randomFillColours = Flag(value);
      break;
    case Tag::kPrecision:
      // The high byte selects the precision and the low byte is its value: 0x0103 sets
      // precisions[1] to 3, while 0x0106 is ignored because 6 is above the maximum of 5.
      if ((value >> 8) < kPrecisionKinds && (value & 0xFF) <= kMaxPrecision) p->precisions[value >> 8] = value & 0xFF;
      break;
    case Tag::kDistanceUnit:
      if (value < kUnitCount) p->distanceUnit = value;
      break;
    case Tag::kAngleUnit:
      if (value < kUnitCount) p->angleUnit = value;
      break;
    default:
      // Both bounds are tested before the subtraction, so a tag outside the flags never indexes
      // the table.
      if (tag >= Tag::kAutoLabelMeasured && tag <= Tag::kUpdateWhenRestyling) {
        p->*kDocumentFlags[tag - Tag::kAutoLabelMeasured] = Flag(value);
      }
      break;
  }
}

void ApplyU16Record(uint32_t tag, uint16_t value, PreferencesRecord* r) {
  switch (tag) {
    case Tag::kSlowBackgroundSketches:
      r->slowBackgroundSketches = Flag(value);
      break;
    case Tag::kResolution:
      // 0 keeps the present resolution. Both fields are set together, as DerivePreferenceValues
      // would do.
      if (value > 0) r->resolutionBase = r->screenResolution = value;
      break;
    case Tag::kExportArrowheads:
      r->exportArrowheads = Flag(value);
      break;
    case Tag::kClipboardBitmapScale:
      if (value == 1 || value == 2 || value == 4 || value == 8) r->clipboardBitmapScale = value;
      break;
    case Tag::kUseOlderDocumentEncoding:
      r->useOlderDocumentEncoding = Flag(value);
      break;
    case Tag::kOlderInteriorOpacity:
      // 0 is ignored here, whereas the opacity of new interiors below accepts it.
      if (value > 0) r->olderInteriorOpacity = OpacityFromWord(value);
      break;
    case Tag::kDoubleClickDeselects:
      r->doubleClickDeselects = Flag(value);
      break;
    case Tag::kSelectionMagnetism:
      // Brought into range from both ends: 0 becomes 1 and 12 becomes 9.
      r->selectionMagnetism = std::clamp<int32_t>(value, 1, kMaxMagnetism);
      break;
    case Tag::kMeshBackEnd:
      // A value above 2 is ignored here, while balloons and marker ink are cut to 2.
      if (value <= kLastChoice) r->meshBackEnd = value;
      break;
    case Tag::kClipboardBitmapOnly:
      r->clipboardBitmapOnly = Flag(value);
      break;
    case Tag::kFrameNewInteriors:
      r->frameNewInteriors = Flag(value);
      break;
    case Tag::kBalloonsDescribe:
      r->balloonsDescribe = std::min<int32_t>(value, kLastChoice);
      break;
    case Tag::kNewButtonOptions:
      r->newButtonOptions = value;
      break;
    case Tag::kNewInteriorOpacity:
      r->newInteriorOpacity = OpacityFromWord(value);
      break;
    case Tag::kMarkerInk:
      r->markerInk = std::min<int32_t>(value, kLastChoice);
      break;
    case Tag::kMarkerWidth:
      r->markerWidth = Flag(value);
      break;
    default:
      break;
  }
}

void ApplyU32Record(uint32_t tag, const uint8_t* payload, PreferencesRecord* r) {
  uint32_t value = GetU32(payload);
  switch (tag) {
    case Tag::kPointLocusSamples:
      // This count and the next are not yet held to maxPlotSamples, whose own record may come
      // later. DerivePreferenceValues does that, so it belongs after the last record.
      r->pointLocusSamples = SaturatedCount(value);
      break;
    case Tag::kFunctionPlotSamples:
      r->functionPlotSamples = SaturatedCount(value);
      break;
    case Tag::kMaxPlotSamples:
      r->maxPlotSamples = std::clamp(SaturatedCount(value), 20, kMaxPlotSamplesLimit);
      break;
    case Tag::kMaxIterationSamples:
      r->maxIterationSamples = std::clamp(SaturatedCount(value), 5, kMaxIterationSamplesLimit);
      break;
    case Tag::kOlderDocumentEncoding:
      // The range test comes first, so the host is asked only about known encodings. One that is
      // not installed leaves the present choice.
      if (value < kEncodingCount && Host().IsCodePageInstalled(static_cast<int>(value))) {
        r->olderDocumentEncoding = static_cast<int32_t>(value);
      }
      break;
    case Tag::kPictureTransparentColour:
      // Takes the first three bytes, which equals the value with its top byte cleared.
      r->pictureTransparentColour = PackRgb(payload);
      break;
    default:
      break;
  }
}

void ApplyAppRecord(uint32_t tag, const uint8_t* payload, uint32_t length, PreferencesRecord* r) {
  switch (tag) {
    case Tag::kMotionSpeed:
      if (length == 8) {
        double stored;
        uint64_t bits = uint64_t{GetU32(payload)} | uint64_t{GetU32(payload + 4)} << 32;
        std::memcpy(&stored, &bits, sizeof stored);
        double speed = stored * kStoredMotionSpeedFactor;
        // Tested after the multiplication, so a product that overflows is refused along with a
        // stored NaN, infinity, zero or negative speed.
        if (std::isfinite(speed) && speed > 0) r->motionSpeed = speed;
      }
      return;
    case Tag::kToolFolder: {
      // A longer path is cut to the maximum, and the terminator goes right after the bytes taken,
      // so toolFolder needs one byte more than that maximum. An empty payload clears the folder.
      uint32_t taken = std::min(length, kToolFolderMaxLength);
      if (taken) std::memcpy(r->toolFolder, payload, taken);
      r->toolFolder[taken] = '\0';
      return;
    }
    case Tag::kPointLocusSamples:
    case Tag::kFunctionPlotSamples:
    case Tag::kMaxPlotSamples:
    case Tag::kMaxIterationSamples:
    case Tag::kOlderDocumentEncoding:
    case Tag::kPictureTransparentColour:
      if (length == 4) ApplyU32Record(tag, payload, r);
      return;
    default:
      // Other tags count as 16-bit records; an unknown one falls through the switch there without
      // effect.
      if (length == 2) ApplyU16Record(tag, GetU16(payload), r);
      return;
  }
}

}  // namespace

void InitPreferenceDefaults(PreferencesRecord* record) {
  *record = kBuiltInPreferences;
  DocumentPreferences& document = record->documentPreferences;
  for (int n = 0; n < kTextKindStyleCount; ++n) {
    TextStyle style;
    GetDefaultTextStyle(n, &style);
    std::memcpy(document.textStyles[n], style.word, sizeof document.textStyles[n]);
  }
  InitDefaultPalette(document.colourSlots);
  record->olderDocumentEncoding = Host().GetLanguageIndex();
  record->resolutionBase = kFirstResolution;
  int desktop = Host().ScreenPixelsPerInch();
  // The host's value replaces the fallback of 100 when it is positive, and is capped to fit the
  // 16-bit resolution record.
  if (desktop > 0) record->resolutionBase = std::min(desktop, int{UINT16_MAX});
  // Must follow the choice of resolutionBase, from which screenResolution is copied.
  DerivePreferenceValues(record);
}

void DerivePreferenceValues(PreferencesRecord* record) {
  record->screenResolution = record->resolutionBase;
  // The maximum is raised first because std::clamp requires a lower bound no greater than the
  // upper one; the two lines below use it as their upper bound.
  record->maxPlotSamples = std::max(record->maxPlotSamples, kMinPlotSamples);
  record->pointLocusSamples = std::clamp(record->pointLocusSamples, kMinPlotSamples, record->maxPlotSamples);
  record->functionPlotSamples = std::clamp(record->functionPlotSamples, kMinPlotSamples, record->maxPlotSamples);
}

ResultCode WriteDocumentPreferences(const DocumentPreferences& p, StreamHandle stream) {
  RecordWriter writer(stream);
  // Stops one flag short of the table's end: updateWhenRestyling has the last tag and is written
  // after the colours.
  for (uint32_t tag = Tag::kAutoLabelMeasured; tag <= Tag::kParameterEditBoxes; ++tag) {
    writer.PutU16(tag, Flag(p.*kDocumentFlags[tag - Tag::kAutoLabelMeasured]));
  }
  for (uint32_t entry = 0; entry < kColourSlotCount; ++entry) {
    uint8_t payload[6];
    PutU16(payload, entry);
    UnpackRgb(payload + 2, p.colourSlots[entry]);
    writer.Put(Tag::kColourSlot, payload, sizeof payload);
  }
  // A negative value is written as 0. Cut to 16 bits, -1 would become 65535 and be read back as
  // the maximum, 16.
  writer.PutU16(Tag::kTraceFading, static_cast<uint32_t>(std::max(p.traceFading, 0)));
  writer.PutU16(Tag::kUpdateColours, Flag(p.updateColours));
  writer.PutU16(Tag::kRandomFillColours, Flag(p.randomFillColours));
  writer.PutU16(Tag::kUpdateWhenRestyling, Flag(p.updateWhenRestyling));
  for (uint32_t kind = 0; kind < kPrecisionKinds; ++kind) {
    // The mask keeps the precision out of the byte that holds the kind: kind 2 with precision 4 is
    // stored as 0x0204.
    writer.PutU16(Tag::kPrecision, kind << 8 | (static_cast<uint32_t>(p.precisions[kind]) & 0xFF));
  }
  writer.PutU16(Tag::kDistanceUnit, static_cast<uint32_t>(p.distanceUnit));
  writer.PutU16(Tag::kAngleUnit, static_cast<uint32_t>(p.angleUnit));
  for (int n = 0; n < kTextKindStyleCount; ++n) WriteTextStyle(writer, n, p.textStyles[n]);
  return writer.Result();
}

ResultCode ReadDocumentPreference(StreamHandle stream, DocumentPreferences* preferences) {
  uint32_t tag = 0;
  uint32_t length = 0;
  uint8_t* payload = nullptr;
  if (ResultCode code = ReadRecord(stream, &tag, &length, &payload)) return code;
  // The record has already been read at this point, so kResultInvalidArgument marks a tag of
  // another group and not a stream error.
  if (tag < Tag::kFirstDocument || tag > Tag::kLastDocument) return kResultInvalidArgument;
  ApplyDocumentRecord(tag, payload, length, preferences);
  return kResultOk;
}

ResultCode WriteAppPreferences(StreamHandle stream, const PreferencesRecord& r, const ApplicationColourList& colours) {
  RecordWriter writer(stream);
  writer.PutU16(Tag::kSlowBackgroundSketches, Flag(r.slowBackgroundSketches));
  // Stored divided by the factor that ApplyAppRecord multiplies by; the two must stay in step.
  double stored = r.motionSpeed / kStoredMotionSpeedFactor;
  uint64_t bits;
  std::memcpy(&bits, &stored, sizeof bits);
  uint8_t speed[8];
  // The low half of the double's bits goes first, matching the order in which the reader joins
  // them.
  PutU32(speed, static_cast<uint32_t>(bits));
  PutU32(speed + 4, static_cast<uint32_t>(bits >> 32));
  writer.Put(Tag::kMotionSpeed, speed, sizeof speed);
  writer.PutU16(Tag::kResolution, static_cast<uint32_t>(std::clamp<int32_t>(r.resolutionBase, 0, UINT16_MAX)));
  writer.PutU32(Tag::kPointLocusSamples, static_cast<uint32_t>(r.pointLocusSamples));
  writer.PutU32(Tag::kFunctionPlotSamples, static_cast<uint32_t>(r.functionPlotSamples));
  writer.PutU32(Tag::kMaxPlotSamples, static_cast<uint32_t>(r.maxPlotSamples));
  writer.PutU32(Tag::kMaxIterationSamples, static_cast<uint32_t>(r.maxIterationSamples));
  uint8_t list[StoredColourListSize(kColourListCapacity)];
  // WriteColorList fills the buffer and returns the length used, both before Put runs. The buffer
  // is sized for a full list, so colours.count must not exceed kColourListCapacity.
  writer.Put(Tag::kColourList, list, WriteColorList(colours.count, list, colours.colours));
  writer.PutU16(Tag::kExportArrowheads, Flag(r.exportArrowheads));
  writer.PutU16(Tag::kClipboardBitmapScale, static_cast<uint32_t>(r.clipboardBitmapScale));
  writer.PutU32(Tag::kOlderDocumentEncoding, static_cast<uint32_t>(r.olderDocumentEncoding));
  writer.PutU16(Tag::kUseOlderDocumentEncoding, Flag(r.useOlderDocumentEncoding));
  uint8_t transparent[4];
  UnpackRgb(transparent, r.pictureTransparentColour);
  writer.Put(Tag::kPictureTransparentColour, transparent, sizeof transparent);
  writer.PutU16(Tag::kOlderInteriorOpacity, OpacityWord(r.olderInteriorOpacity));
  writer.PutU16(Tag::kDoubleClickDeselects, Flag(r.doubleClickDeselects));
  writer.PutU16(Tag::kSelectionMagnetism, static_cast<uint32_t>(r.selectionMagnetism));
  writer.PutU16(Tag::kMeshBackEnd, static_cast<uint32_t>(r.meshBackEnd));
  writer.PutU16(Tag::kClipboardBitmapOnly, Flag(r.clipboardBitmapOnly));
  writer.PutU16(Tag::kFrameNewInteriors, Flag(r.frameNewInteriors));
  writer.PutU16(Tag::kBalloonsDescribe, static_cast<uint32_t>(r.balloonsDescribe));
  writer.PutU16(Tag::kNewButtonOptions, static_cast<uint32_t>(r.newButtonOptions));
  writer.PutU16(Tag::kNewInteriorOpacity, OpacityWord(r.newInteriorOpacity));
  writer.PutU16(Tag::kMarkerInk, static_cast<uint32_t>(r.markerInk));
  writer.PutU16(Tag::kMarkerWidth, Flag(r.markerWidth));
  // The terminator is not stored, since the reader adds its own; strnlen keeps the length within
  // the limit the reader accepts.
  writer.Put(Tag::kToolFolder, r.toolFolder, static_cast<uint32_t>(strnlen(r.toolFolder, kToolFolderMaxLength)));
  return writer.Result();
}

ResultCode ReadAppPreferences(StreamHandle stream, PreferencesRecord* record, ApplicationColourList* colours,
                              int* colourListRead) {
  uint32_t tag = 0;
  uint32_t length = 0;
  uint8_t* payload = nullptr;
  if (ResultCode code = ReadRecord(stream, &tag, &length, &payload)) return code;
  if (tag < Tag::kFirstApplication || tag > Tag::kLastApplication) return kResultInvalidArgument;
  if (tag == Tag::kColourList) {
    // The flag is only ever set to 1, so the caller clears it before the first call. A list that
    // cannot be read leaves it alone, and the call still succeeds.
    if (ReadColorList(payload, length, colours) && colourListRead) *colourListRead = 1;
    return kResultOk;
  }
  ApplyAppRecord(tag, payload, length, record);
  return kResultOk;
}
