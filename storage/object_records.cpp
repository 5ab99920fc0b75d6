/*
 * Writes one sketch object as a group of tagged records and reads such a group back into a new
 * object. Writing first runs a check that leaves the stream untouched, then emits header, parents,
 * construction data, class data, label, style and geometry; reading takes them in that same order,
 * so the two sequences must change together. The link between objects is FlattenBodyTables: the
 * writer looks up parents in its numbers, the reader in its objects, so a parent must have its
 * number or its slot filled before a dependent is handled. Result codes grow in severity along the
 * way: a failure ends the work, kResultNotSaveable or kResultUnrecognisedObject drops the one
 * object, and milder codes are carried to the end.
 */
#include "storage/object_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "foundation/list_heap.h"
#include "foundation/record_format.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "storage/picture_records.h"
#include "storage/record_bytes.h"
#include "storage/text_style_records.h"
#include "text/labels/label_records.h"
#include "text/labels/labels.h"

using record_bytes::LE16;
using record_bytes::LE32;
using record_bytes::PutLE16;
using record_bytes::PutLE32;

namespace {

// The id takes two bytes in both layouts: one 16-bit number, or in section version 1 an id byte
// followed by a size byte.
constexpr uint32_t kConstructionIdBytes = 2;
// The last single genus a construction's result genus may be.
constexpr uint32_t kSingleGenusLimit = 77;
// Ids of a file from this value up are not looked up at all; ParseObjectHeader then treats the
// genus as unknown and tries the construction's own result genus.
constexpr uint32_t kStableGenusIdLimit = 100;
// The most parents of a construction read from a file whose genera are checked without an allocation.
constexpr uint32_t kFewParents = 8;

// A genus outside the table is written as 0 rather than read past the table's end.
uint32_t StableGenusIdOf(GenusIndex genus) {
  return IsGenusInTable(genus) ? ToU32(GenusTable[ToU32(genus)].StableGenusId) : 0;
}

// The object header of the version byte, with the identifier mappings of older formats.
ResultCode BuildObjectHeader(const GObj* object, const FormatSettings& settings, uint8_t* header, uint32_t* size) {
  ResultCode result = kResultOk;
  const uint32_t version = settings.formatVersion;
  uint32_t constraintId = ToU32(ConstraintAt(object->constraintIndex).StableId);
  uint32_t genusId = StableGenusIdOf(object->genus);
  uint32_t classNumber = object->classIndex;
  int32_t hidden = object->hiddenState;
  // The replacements come before the limits below because the limits would refuse the original
  // ids: genus 92 passes as 63 in every older format, while 98 passes as 78 in format 4 alone and
  // is refused in earlier ones, where 98 is above 63.
  if (version < 5) {
    if (genusId == 92) genusId = 63;
    if (version >= 4 && genusId == 98) {
      genusId = 78;
      result = kResultSavedWithLoss;
    }
    // The highest ids the older formats may hold. Class number 12, for example, can be saved in
    // format 4 (limit 17) but gives kResultNotSaveable in format 3 (limit 11).
    const bool tooNew = version >= 4 ? constraintId > 92 || genusId > 84 || classNumber > 17
                                     : constraintId > 74 || genusId > 63 || classNumber > 11;
    if (tooNew) return kResultNotSaveable;
    if (version < 4 && hidden > 4) {
      hidden = 1;
      result = kResultSavedWithLoss;
    }
  }
  if (classNumber >= static_cast<uint32_t>(kGObjClassCount)) return kResultNotSaveable;
  *size = version >= 5 ? kObjectHeaderSizeV5 : version >= 4 ? kObjectHeaderSizeV4 : kObjectHeaderSizeV1;
  // The full version 5 size is cleared whatever *size says, so the caller's buffer must have that
  // size even for an older format. Bytes not set below, such as 15, 18 and 19, go to the file as
  // 0.
  std::memset(header, 0, kObjectHeaderSizeV5);
  PutLE16(header, constraintId);
  PutLE16(header + 2, static_cast<uint32_t>(hidden));
  PutLE16(header + 4, object->hiddenState == kShown ? 1 : 0);
  PutLE16(header + 6, classNumber);
  PutLE16(header + 8, genusId);
  uint32_t style;
  if (version >= 5) {
    // Three 4-bit fields, the line weight lowest: weight 2, line style 1 and point style 3 give
    // 0x312. ParseObjectHeader takes them apart with the same shifts.
    style = (object->lineWeight & 0xF) | (object->lineStyle & 0xF) << 4 | (object->pointStyle & 0xF) << 8;
  } else {
    // Older formats have one code for the whole style, and weight is tested first: weight 3 with
    // line style 2 is written as 2, which reads back as weight 2 and style 2. The point style is
    // not kept.
    style = object->lineWeight > 1 ? 2 : object->lineStyle == 2 ? 1 : 0;
  }
  PutLE16(header + 10, style);
  if (*size >= kObjectHeaderSizeV4 && settings.sectionVersion >= 2) {
    // Three bytes, lowest first, and just from section version 2 on; in section version 1 they
    // stay 0 and the reader takes the colour from the preferences instead.
    header[12] = object->colour & 0xFF;
    header[13] = (object->colour >> 8) & 0xFF;
    header[14] = (object->colour >> 16) & 0xFF;
  }
  if (version >= 5) {
    // The clamp keeps the product within 16 bits. The conversion cuts the fraction off: 0.5 gives
    // 32767, which reads back as slightly under 0.5.
    float opacity = std::clamp(object->fillOpacity, 0.0f, 1.0f);
    PutLE16(header + 16, static_cast<uint32_t>(opacity * 65535.0f));
    PutLE32(header + 20, static_cast<uint32_t>(object->layerOrderKey));
    PutLE32(header + 24, object->styleFlags);
  }
  return result;
}

// What a header read gives: the blueprint and the label-shown word.
struct ReadHeader {
  GObjBlueprint blueprint{};
  ConstraintId constraintId{};
};

// Sorts a header into three outcomes. One too short for the oldest layout is damaged; one whose
// construction, genus or class cannot be used is unrecognised, so that the caller can skip the
// rest of the group; otherwise odd values are replaced and the result is the largest of the codes
// noted on the way.
ResultCode ParseObjectHeader(const FormatSettings& settings, const uint8_t* payload, uint32_t length, bool toolBody,
                             ReadHeader* out) {
  if (length < kObjectHeaderSizeV1) return kFlattenRecordDamaged;
  ResultCode result = kResultOk;
  // A longer header is still read; the bytes beyond the known layout are ignored and the code
  // tells that something was left out.
  if (length > kObjectHeaderSizeV5) result = kResultRecordLong;
  const uint32_t expected = settings.formatVersion >= 5   ? kObjectHeaderSizeV5
                            : settings.formatVersion >= 4 ? kObjectHeaderSizeV4
                                                          : kObjectHeaderSizeV1;
  // A short header of an older format gets no code. The length tests on the colour, opacity, layer
  // key and style flags below decide which of those fields are present.
  if (length < expected && settings.formatVersion >= 5) result = std::max(result, kResultRecordShort);

  GObjBlueprint& b = out->blueprint;
  const uint32_t constraintId = LE16(payload);
  const uint32_t genusId = LE16(payload + 8);
  const uint32_t classNumber = LE16(payload + 6);
  out->constraintId = ConstraintId{constraintId};
  ConstraintIndex constraint = constraintId < static_cast<uint32_t>(kConstraintIdCount)
                                   ? ConstraintIdToIndex(ConstraintId{constraintId})
                                   : kUnknownConstraint;
  const ConstraintRecord* record =
      constraint == Method::kFree ? &ConstraintAt(Method::kFree) : FindConstraint(constraint);
  GenusIndex genus = genusId < kStableGenusIdLimit ? GenusIdToIndex(GenusId{genusId}) : kNoGenus;
  // An unknown genus id is replaced by what the construction yields, provided that is one genus
  // and not a value from kSingleGenusLimit up. An id of 120 is thus no obstacle when the
  // construction's result genus is, say, 12.
  if (!IsGenusInTable(genus) && record && ToU32(record->ResultGenus) < kSingleGenusLimit) genus = record->ResultGenus;
  if (!record || !IsGenusInTable(genus) || classNumber >= static_cast<uint32_t>(kGObjClassCount))
    return kResultUnrecognisedObject;
  if (constraint == Method::kFree) {
    // A free object takes its class from the file. Points are the objects of point genera, and the free
    // construction computes its object as a point: a class without room for a point's geometry cannot hold one.
    // In a tool's body a given of any genus is a point object that stands for it.
    const bool pointGenus = GenusIsA(genus, Genus::kPoint) != 0;
    const bool placeholder = toolBody && classNumber == ObjClass::kPoint;
    // Point genus and point class must go together. A line genus with the point class is refused
    // in a sketch but accepted in a tool's body as a placeholder; a point genus with another class
    // is refused in both, since a placeholder must have the point class.
    if ((pointGenus != (classNumber == ObjClass::kPoint) && !placeholder) ||
        GObjClassOf(classNumber).ObjectSize < GObjClassOf(ObjClass::kPoint).ObjectSize)
      return kResultUnrecognisedObject;
  }
  b.constraintIndex = constraint;
  b.genus = genus;
  b.classIndex = classNumber;
  b.hiddenState = LE16(payload + 2);
  // States 0 to 4 are kept as they are; any higher one becomes a hidden object rather than an
  // unrecognised one.
  if (b.hiddenState >= 5) {
    b.hiddenState = kHiddenByUser;
    result = std::max(result, kResultRecordLong);
  }
  const uint32_t style = LE16(payload + 10);
  if (settings.formatVersion >= 5) {
    b.lineWeight = style & 0xF;
    b.lineStyle = (style >> 4) & 0xF;
    b.pointStyle = (style >> 8) & 0xF;
    // Each field is 4 bits wide and may hold up to 15, so values past the known range are replaced
    // one by one: a style word of 0x0914 gives weight 1, line style 1 and point style 2, with
    // kResultRecordLong.
    if (b.lineWeight > 3) b.lineWeight = 1, result = std::max(result, kResultRecordLong);
    if (b.lineStyle > 2) b.lineStyle = 2, result = std::max(result, kResultRecordLong);
    if (b.pointStyle > 3) b.pointStyle = 2, result = std::max(result, kResultRecordLong);
    if (style & 0xF000) result = std::max(result, kResultRecordLong);
  } else {
    uint32_t code = style;
    if (code >= 3) code = 1, result = std::max(result, kResultRecordLong);
    // The inverse of the single style code in BuildObjectHeader, indexed by code: 0 gives weight 1
    // and style 1, 1 gives weight 1 and style 2, 2 gives weight 2 and style 2. Codes of 3 and more
    // were turned into 1 above, which keeps the index inside the arrays.
    static constexpr int32_t kThickness[3] = {1, 1, 2}, kPattern[3] = {1, 2, 2};
    b.lineWeight = kThickness[code];
    b.lineStyle = kPattern[code];
    b.pointStyle = 1;
  }
  // The section version is tested as well as the length, because the writer leaves these bytes 0
  // in section version 1 and they would be taken for black.
  if (settings.sectionVersion >= 2 && length >= 16) {
    b.colour = uint32_t{payload[12]} | uint32_t{payload[13]} << 8 | uint32_t{payload[14]} << 16;
  } else if (Sketch* sketch = CurrentSketch()) {
    // There is no object yet, so the class is asked for its slot with a null one, and a class
    // without the operation uses slot 0. With no current sketch the colour stays 0 from the
    // blueprint's initialisation.
    uint32_t slot = GObjClassOf(classNumber).DefaultStyleSlot ? GObjClassOf(classNumber).DefaultStyleSlot(nullptr) : 0;
    if (slot < kColourSlotCount) b.colour = sketch->preferences.colourSlots[slot];
  }
  // The values of files that do not carry these fields; they must be set before the optional reads
  // below.
  b.layerOrderKey = kLayerOrderUnassigned;
  b.fillOpacity = 1.0f;
  if (length > 16) {
    // Each field has its own length test, so a cut header keeps what it fully contains: 20 bytes
    // give an opacity but no layer key, 26 bytes give both but no style flags.
    if (length >= 18) b.fillOpacity = static_cast<float>(LE16(payload + 16) / 65535.0);
    if (length >= 24) b.layerOrderKey = static_cast<int32_t>(LE32(payload + 20));
  }
  if (length > 24 && length >= 28) b.styleFlags = LE32(payload + 24);
  return result;
}

// A context with the object as the source and a file record as the target.
FlattenContext WritingContext(GObj* object, const FormatSettings& settings, StreamHandle stream,
                              FlattenBodyTables* tables) {
  FlattenContext context{};
  // The target, mode and advance are left zero here; WriteSizedRecord sets them anew for each of
  // its two passes.
  context.source = {kFlattenSideObject, 0, nullptr, nullptr, object};
  context.settings = settings;
  context.stream = stream;
  context.tables = tables;
  return context;
}

// A context with a record payload as the source and the object as the target.
FlattenContext ReadingContext(uint8_t* payload, uint32_t length, GObj* object, const FormatSettings& settings,
                              StreamHandle stream, FlattenBodyTables* tables) {
  FlattenContext context{};
  context.mode = kFlattenTransfer;
  context.advance = 1;
  context.source = {kFlattenSideFileRecord, length, payload, payload, nullptr};
  context.target = {kFlattenSideObject, 0, nullptr, nullptr, object};
  context.settings = settings;
  context.stream = stream;
  context.tables = tables;
  return context;
}

// The parents as object numbers; 13 when one has no number (it was dropped).
ResultCode WriteParentsRecord(const GObj* object, StreamHandle stream, FlattenBodyTables* tables) {
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  // A count and then one 32-bit number per parent: three parents make 16 bytes. ReadParentNumbers
  // insists on exactly this relation between count and length.
  std::vector<uint8_t> body(4 + size_t{count} * 4);
  PutLE32(body.data(), count);
  for (uint32_t i = 0; i < count; ++i) {
    auto found = tables->numbers.find(GObjOfHandle(parents[i]));
    // Number 0 stands for no object, and the reader refuses it, so it counts here as a missing
    // number.
    if (found == tables->numbers.end() || found->second == 0) return kResultNotSaveable;
    PutLE32(body.data() + 4 + 4 * i, found->second);
  }
  return WriteRecord(stream, static_cast<uint32_t>(body.size()), ObjectTag::kParents, body.data());
}

// Reads the next record, which must carry the tag; 39 otherwise. The payload is read in place: it is valid
// until the next read of the stream.
ResultCode ReadTaggedRecord(StreamHandle stream, uint32_t tag, uint32_t* length, const uint8_t** payload) {
  uint32_t read = 0;
  ResultCode code = ReadRecordInPlace(stream, &read, length, payload);
  if (IsFailure(code)) return kFlattenRecordDamaged;
  // On a mismatch the record has already been taken from the stream, so this serves for records
  // that must be there. Callers look at the tag with PeekRecordTag first when a record is
  // optional.
  return read == tag ? kResultOk : kFlattenRecordDamaged;
}

// Records of tags 8000 and above after an object: 9006 marks it not arrow-selectable, 8000 to 8004 give a
// picture its image, others are skipped (4 below 9000); the run ends before the first tag below 8000. Bodies of section
// version 1 have no such run: what follows their last object (selection, page id, mark) belongs to the body.
ResultCode ReadObjectExtras(StreamHandle stream, GObj* object, const FormatSettings& settings) {
  ResultCode result = kResultOk;
  if (settings.sectionVersion < 2) return result;
  for (;;) {
    uint32_t tag = PeekRecordTag(stream);
    if (tag < 8000) return result;
    uint32_t length = 0;
    uint8_t* payload = nullptr;
    if (!AccumulateResult(result, ReadRecord(stream, &tag, &length, &payload))) return kFlattenRecordDamaged;
    // The presence of the record is the whole message; WriteObjectRecords writes it without a
    // payload.
    if (tag == ObjectTag::kNotArrowSelectable) {
      object->selectable = 0;
    } else if (object->classIndex == ObjClass::kPicture && tag >= PictureTag::kMetafile &&
               tag <= PictureTag::kTableIndex) {
      if (!AccumulateResult(result, ReadPictureObjectRecord(object, tag, payload, length))) return result;
    } else if (tag < 9000) {
      result = std::max(result, kResultRecordLong);
    }
  }
}

// The label of an object whose level is worth keeping, as record 2005 in the body's encoding: 0, or 9 when
// some character of the text has no equivalent in it.
ResultCode WriteLabelRecord(GObj* object, const FormatSettings& settings, StreamHandle stream) {
  LabelTranscodeRequest request{};
  request.sourceForm = kLabelFormObject;
  request.targetForm = kLabelFormStored;
  // Mode 1 measures and gives neededSize; mode 0 below then fills a buffer of that size from the
  // same request.
  request.mode = 1;
  request.source = object;
  request.encoding = static_cast<EncodingIndex>(settings.encodingIndex);
  request.olderSection = settings.sectionVersion < 2 ? 1 : 0;
  ResultCode code = TranscodeLabelRecord(&request);
  // A label that cannot be measured drops the object instead of failing the whole save.
  // CheckObjectSaveable does not look at labels, so this can come up after the header is written,
  // and WriteObjectRecords then moves the stream back to the start of the group.
  if (IsFailure(code) || code == kLabelRecordOldLevel) return kResultNotSaveable;
  std::vector<uint8_t> bytes(request.neededSize);
  request.mode = 0;
  request.target = bytes.data();
  request.targetSize = static_cast<uint32_t>(bytes.size());
  code = TranscodeLabelRecord(&request);
  if (IsFailure(code)) return code;
  ResultCode written = WriteRecord(stream, static_cast<uint32_t>(bytes.size()), ObjectTag::kLabel, bytes.data());
  // A failed write outranks the note about inexact characters, which would otherwise hide it.
  return IsFailure(written) ? written : code == kLabelRecordInexact ? kResultSavedWithLoss : kResultOk;
}

// Reads record 2005 into a new object: 0, 12 for a level above 8, 39 when its text count passes its
// length, 100 when the text cannot be kept.
ResultCode ReadLabelRecord(const std::vector<uint8_t>& payload, const FormatSettings& settings, GObj* object) {
  LabelTranscodeRequest request{};
  request.sourceForm = kLabelFormStored;
  request.targetForm = kLabelFormObject;
  request.source = payload.data();
  request.sourceSize = static_cast<uint32_t>(payload.size());
  request.target = object;
  request.encoding = static_cast<EncodingIndex>(settings.encodingIndex);
  ResultCode code = TranscodeLabelRecord(&request);
  // ReadObjectRecords has already tested the level before making the object, at a point where the
  // rest of the group could still be skipped.
  if (code == kLabelRecordBadLevel) return kResultUnrecognisedObject;
  if (IsFailure(code)) return code;
  // Only labels that follow their objects are shown beside them; the page's recompute places them.
  ObjectPredicateOp follows = GObjClassOf(object->classIndex).LabelFollowsObject;
  if (!follows || !follows(object)) LabelOf(object)->shown = 0;
  return kResultOk;
}

// What the group would give before anything of it is written: 13 from the header, a parent without a number
// or a size pass, so that a dropped object leaves no bytes behind it in the stream.
ResultCode CheckObjectSaveable(GObj* object, const FormatSettings& settings, FlattenBodyTables* tables) {
  uint8_t header[kObjectHeaderSizeV5];
  uint32_t headerSize = 0;
  ResultCode result = BuildObjectHeader(object, settings, header, &headerSize);
  if (result == kResultNotSaveable || IsFailure(result)) return result;
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  for (uint32_t i = 0; i < count; ++i) {
    auto found = tables->numbers.find(GObjOfHandle(parents[i]));
    if (found == tables->numbers.end() || found->second == 0) return kResultNotSaveable;
  }
  const GObjClass& cls = GObjClassOf(object->classIndex);
  // The same operations WriteObjectRecords will run, with null for those that do not apply.
  // Geometry belongs to free objects alone; a constructed object is recomputed from its parents.
  FlattenOp operations[3] = {object->data ? FlattenConstraintData : nullptr, cls.FlattenData,
                             object->constraintIndex == Method::kFree ? cls.FlattenGeometry : nullptr};
  for (FlattenOp operation : operations) {
    if (!operation) continue;
    FlattenContext context{};
    context.mode = kFlattenSize;
    context.source = {kFlattenSideObject, 0, nullptr, nullptr, object};
    context.target = {kFlattenSideFileRecord, 0, nullptr, nullptr, nullptr};
    context.settings = settings;
    context.tables = tables;
    ResultCode code = operation(&context);
    // Milder codes, such as a save with loss, are let go here because the real write meets them
    // again and adds them to its result.
    if (code == kResultNotSaveable || IsFailure(code)) return code;
  }
  return kResultOk;
}

}  // namespace

// Runs the operation twice: first with an empty target to learn the size, then into a cleared
// buffer of exactly that size. The caller provides the source in the context; settings, mode,
// advance and target are overwritten here. The record goes to the stream after both passes
// succeed, so a refused object leaves no half record from this function.
ResultCode WriteSizedRecord(const FormatSettings& settings, FlattenOp operation, FlattenContext* context,
                            StreamHandle stream, uint32_t tag, FlattenBodyTables* tables) {
  context->settings = settings;
  context->mode = kFlattenSize;
  context->advance = 0;
  context->target = {kFlattenSideFileRecord, 0, nullptr, nullptr, nullptr};
  ResultCode result = operation(context);
  if (IsFailure(result) || result == kResultNotSaveable) return result;
  const uint32_t length = context->target.size;
  context->computedSize = length;
  std::unique_ptr<uint8_t[]> heap;
  // The scratch buffer is shared by all records of the body and saves an allocation for small
  // ones. An operation must therefore not write another sized record through the same tables while
  // it is filling this one.
  uint8_t* buffer = tables ? tables->scratch : nullptr;
  if (!buffer || length > kBodyScratchSize) {
    heap.reset(new (std::nothrow) uint8_t[std::max<uint32_t>(length, 1)]);
    if (!heap) return kResultOutOfMemory;
    buffer = heap.get();
  }
  // Bytes the operation leaves alone must go out as 0, not as remains of the record that used the
  // scratch buffer before.
  std::memset(buffer, 0, length);
  context->mode = kFlattenTransfer;
  context->advance = 1;
  context->target = {kFlattenSideFileRecord, length, buffer, buffer, nullptr};
  if (!AccumulateResult(result, operation(context)) || result == kResultNotSaveable) return result;
  AccumulateResult(result, WriteRecord(stream, length, tag, buffer));
  return result;
}

// Works in both directions, told apart by the kind of the source: from an object it measures or
// writes the construction id and then the construction's own data, from a file record it checks
// the id and passes the rest on. The id in the record, not the one in the header, chooses the
// FlattenExtra used for reading.
ResultCode FlattenConstraintData(FlattenContext* context) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  const bool version1 = context->settings.sectionVersion == 1;
  if (source.kind == kFlattenSideObject) {
    GObj* object = source.object;
    if (!object) return kFlattenMessageRefused;
    const ConstraintRecord& record = ConstraintAt(object->constraintIndex);
    if (!record.FlattenExtra) return kResultNotSaveable;
    // The construction's operation counts its own bytes from 0 and the id is added afterwards: 8
    // bytes of data make a record of 10.
    if (context->mode == kFlattenSize) {
      target.size = 0;
      ResultCode code = record.FlattenExtra(context);
      target.size += kConstructionIdBytes;
      return code;
    }
    if (context->mode != kFlattenTransfer || FlattenBytesLeft(target) < kConstructionIdBytes)
      return kFlattenRecordDamaged;
    const uint32_t id = ToU32(record.StableId);
    if (version1) {
      const uint32_t dataSize = target.size >= 4 ? target.size - 4 : 0;
      // Section version 1 keeps the size in one byte, so a larger one refuses the object instead
      // of being cut to its low 8 bits.
      if (dataSize > 255) return kResultNotSaveable;
      target.cursor[0] = static_cast<uint8_t>(id);
      target.cursor[1] = static_cast<uint8_t>(dataSize);
    } else {
      PutLE16(target.cursor, id);
    }
    target.cursor += kConstructionIdBytes;
    return record.FlattenExtra(context);
  }
  if (FlattenBytesLeft(source) < kConstructionIdBytes) return kFlattenRecordDamaged;
  // In section version 1 the second byte is a size and must not be read as part of the id: bytes 5
  // and 12 mean id 5, where a 16-bit read would give 3077.
  const uint32_t id = version1 ? source.cursor[0] : LE16(source.cursor);
  if (id >= static_cast<uint32_t>(kConstraintIdCount)) return kResultUnrecognisedObject;
  ConstraintIndex index = ConstraintIdToIndex(ConstraintId{id});
  const ConstraintRecord* record = index == Method::kFree ? &ConstraintAt(Method::kFree) : FindConstraint(index);
  if (!record || !record->FlattenExtra) return kResultUnrecognisedObject;
  // The cursor moves past the id so that FlattenExtra starts at the first byte of its own data, as
  // it does when writing.
  source.cursor += kConstructionIdBytes;
  return record->FlattenExtra(context);
}

// Writes the group of one object, or nothing that counts when the object cannot be saved: on
// kResultNotSaveable the stream returns to where the group began, so the next object can be
// written there. Any other failure is returned without moving the stream.
ResultCode WriteObjectRecords(GObj* object, StreamHandle stream, const FormatSettings& settings,
                              FlattenBodyTables* tables) {
  uint32_t groupStart = 0;
  ResultCode result = TellStream(stream, &groupStart);
  if (IsFailure(result)) return result;
  const GObjClass& cls = GObjClassOf(object->classIndex);
  FlattenContext hook = WritingContext(object, settings, stream, tables);
  bool hookCalled = false;

  // False on a failure and on kResultNotSaveable, the two outcomes that end the group. Other
  // codes, such as a save with loss, are remembered in result and writing goes on.
  auto step = [&](ResultCode code) { return AccumulateResult(result, code) && result != kResultNotSaveable; };
  auto body = [&]() {
    if (object->classIndex >= static_cast<uint32_t>(kGObjClassCount)) return step(kResultNotSaveable);
    if (!step(CheckObjectSaveable(object, settings, tables))) return false;
    if (cls.WriteExtraRecords) {
      // Set before the call, so that a class whose stage 0 fails still gets the closing call with
      // stage 2. Stage 0 comes before the header, stage 1 before the end record, and stage 2
      // replaces the completion when writing stops early.
      hookCalled = true;
      if (!step(cls.WriteExtraRecords(&hook, object, 0))) return false;
    }
    uint8_t header[kObjectHeaderSizeV5];
    uint32_t headerSize = 0;
    if (!step(BuildObjectHeader(object, settings, header, &headerSize))) return false;
    if (!step(WriteRecord(stream, headerSize, ObjectTag::kHeader, header))) return false;
    // The reader expects the parents of every constructed object, none as a count of 0.
    if (object->constraintIndex != Method::kFree && !step(WriteParentsRecord(object, stream, tables))) return false;
    // The record is optional: ReadObjectRecords looks for its tag after the parents and goes on
    // without it.
    if (object->data) {
      FlattenContext context = WritingContext(object, settings, stream, tables);
      if (!step(WriteSizedRecord(settings, FlattenConstraintData, &context, stream, ObjectTag::kConstructionData,
                                 tables)))
        return false;
    }
    if (cls.FlattenData) {
      FlattenContext context = WritingContext(object, settings, stream, tables);
      // The tag contains the class index, so the reader can tell that the data belongs to the
      // class named in the header.
      if (!step(WriteSizedRecord(settings, cls.FlattenData, &context, stream,
                                 ObjectTag::kClassDataBase + object->classIndex, tables)))
        return false;
    }
    if (LabelOf(object)->level >= kLabelRequest && !step(WriteLabelRecord(object, settings, stream))) return false;
    if (!step(WriteObjectStyleRecord(object, settings, stream, *tables))) return false;
    if (object->constraintIndex == Method::kFree && cls.FlattenGeometry) {
      FlattenContext context = WritingContext(object, settings, stream, tables);
      if (!step(WriteSizedRecord(settings, cls.FlattenGeometry, &context, stream,
                                 ObjectTag::kGeometryBase + object->classIndex, tables)))
        return false;
    }
    if (settings.sectionVersion >= 2 && !object->selectable &&
        !step(WriteRecord(stream, 0, ObjectTag::kNotArrowSelectable, nullptr)))
      return false;
    if (cls.WriteExtraRecords && !step(cls.WriteExtraRecords(&hook, object, 1))) return false;
    // Section version 1 has no end record; there SkipObjectRecords finds the end of a group by the
    // tag that follows it.
    if (settings.sectionVersion >= 2 && !step(WriteRecord(stream, 0, ObjectTag::kEnd, nullptr))) return false;
    return true;
  };
  if (body()) return result;
  if (hookCalled) cls.WriteExtraRecords(&hook, object, 2);
  if (result == kResultNotSaveable) SeekStream(stream, groupStart, SEEK_SET);
  return result;
}

// Passes over what is left of a group so that the stream stands at the next object. The header
// must already have been read: in section version 1 a header tag marks the start of the next group
// and would stop the loop at once.
ResultCode SkipObjectRecords(const FormatSettings& settings, StreamHandle stream) {
  for (;;) {
    uint32_t tag = PeekRecordTag(stream);
    if (tag == 0) return kResultOk;
    // These tags belong to the body or to the next object, so they are peeked at and left in the
    // stream for their own reader.
    if (settings.sectionVersion == 1 && (tag >= 8000 || tag == 1001 || tag == 1003 || tag == ObjectTag::kHeader))
      return kResultOk;
    uint32_t length = 0;
    uint8_t* payload = nullptr;
    if (IsFailure(ReadRecord(stream, &tag, &length, &payload))) return kFlattenRecordDamaged;
    if (tag == ObjectTag::kEnd) return kResultOk;
  }
}

namespace {

// What a group carries before its object is made.
struct PendingObject {
  ReadHeader header;
  ListOffset parents = 0;
  ListOffset data = 0;
  std::vector<uint8_t> classData;
  bool hasClassData = false;

  // Covers the early returns of ReadObjectRecords. Once the lists are handed to the new object,
  // both offsets are set to 0 so that they are not freed from here.
  ~PendingObject() {
    ListHeapFree(&parents);
    ListHeapFree(&data);
  }
};

ResultCode ReadParentNumbers(const uint8_t* payload, uint32_t length, FlattenBodyTables* tables, ListOffset* list) {
  if (length < 4 || length % 4 || length >= kReferenceRecordLimit) return kFlattenRecordDamaged;
  const uint32_t count = LE32(payload);
  // The count must agree with the length, which keeps the loop inside the payload: a record of 16
  // bytes must say 3.
  if (count != (length - 4) / 4) return kFlattenRecordDamaged;
  ResultCode result = kResultOk;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = LE32(payload + 4 + 4 * i);
    if (number == 0 || number >= tables->objects.size()) return kFlattenRecordDamaged;
    GObj* parent = tables->objects[number];
    if (!parent) {
      // An empty slot means the parent was not made, so this object cannot be made either and the
      // loss passes down to its dependents. The loop still goes on, so that an out-of-range number
      // further along is reported as damage.
      result = kResultUnrecognisedObject;
      continue;
    }
    if (!ListHeapAppend(list, parent->handle)) return kResultOutOfMemory;
  }
  return result;
}

// The construction data into the pending object's data list, through a scratch object that carries the
// construction and the parents the operations may ask for.
ResultCode ReadConstructionData(const FormatSettings& settings, StreamHandle stream, PendingObject* pending,
                                FlattenBodyTables* tables) {
  uint32_t length = 0;
  const uint8_t* payload = nullptr;
  if (IsFailure(ReadTaggedRecord(stream, ObjectTag::kConstructionData, &length, &payload)))
    return kFlattenRecordDamaged;
  if (length >= kReferenceRecordLimit) return kFlattenRecordDamaged;
  // The payload is valid until the next read of the stream, and the operation receives the stream
  // in its context, so it works on a copy.
  std::vector<uint8_t> copy(payload, payload + length);
  // This is zeroed memory and not an object made by the factory: an operation used here can count
  // on just the construction, class, genus and parents set below, and must accept 0 in every other
  // field.
  auto standIn = std::make_unique<uint8_t[]>(std::max<size_t>(sizeof(GObj), 1024));
  std::memset(standIn.get(), 0, std::max<size_t>(sizeof(GObj), 1024));
  GObj* object = reinterpret_cast<GObj*>(standIn.get());
  object->constraintIndex = pending->header.blueprint.constraintIndex;
  object->classIndex = pending->header.blueprint.classIndex;
  object->genus = pending->header.blueprint.genus;
  object->parents = pending->parents;
  FlattenContext context = ReadingContext(copy.data(), length, object, settings, stream, tables);
  ResultCode result = FlattenConstraintData(&context);
  if (object->data && (IsFailure(result) || result == kResultUnrecognisedObject)) ListHeapFree(&object->data);
  ListHeapFree(&pending->data);
  // The list must be taken out before the function ends, because the scratch object is released as
  // plain bytes and frees nothing that it refers to.
  pending->data = object->data;
  return result == kFlattenMessageRefused ? kFlattenRecordDamaged : result;
}

ResultCode ReadClassRecord(FlattenOp operation, uint8_t* payload, uint32_t length, GObj* object,
                           const FormatSettings& settings, StreamHandle stream, FlattenBodyTables* tables) {
  FlattenContext context = ReadingContext(payload, length, object, settings, stream, tables);
  ResultCode code = operation(&context);
  // A refusal while reading means the record did not suit the object, so it is reported as damage,
  // as ReadConstructionData does.
  return code == kFlattenMessageRefused ? kFlattenRecordDamaged : code;
}

}  // namespace

// Reads in two stages. Up to the label, everything is gathered in a PendingObject and tested, and
// an unsuitable group can still be skipped with no object made. Then the object is created and
// filled from the remaining records, and from there each failure has to go through destroy.
ResultCode ReadObjectRecords(const FormatSettings& settings, StreamHandle stream, uint32_t number,
                             FlattenBodyTables* tables) {
  // Slot 0 is reserved for no object, and the table must already be large enough for the number.
  if (number == 0 || number >= tables->objects.size()) return kFlattenRecordDamaged;
  uint32_t length = 0;
  uint8_t* payload = nullptr;
  const uint8_t* tagged = nullptr;
  if (IsFailure(ReadTaggedRecord(stream, ObjectTag::kHeader, &length, &tagged))) return kFlattenRecordDamaged;
  PendingObject pending;
  ResultCode result = ParseObjectHeader(settings, tagged, length, tables->toolBody, &pending.header);
  // Leaves the object out without ending the load: the rest of its group is skipped and its slot
  // stays empty, by which ReadParentNumbers recognises dependents that must be left out too. A
  // failure in the skipping outranks the unrecognised code.
  auto unrecognised = [&](ResultCode code) {
    if (IsFailure(code)) return code;
    ResultCode skipped = SkipObjectRecords(settings, stream);
    return std::max({code, skipped, kResultUnrecognisedObject});
  };
  if (IsFailure(result)) return result;
  if (result == kResultUnrecognisedObject) return unrecognised(result);

  GObjBlueprint& blueprint = pending.header.blueprint;
  if (blueprint.constraintIndex != Method::kFree) {
    if (IsFailure(ReadTaggedRecord(stream, ObjectTag::kParents, &length, &tagged))) return kFlattenRecordDamaged;
    ResultCode code = ReadParentNumbers(tagged, length, tables, &pending.parents);
    if (IsFailure(code)) return code;
    if (code == kResultUnrecognisedObject) return unrecognised(std::max(result, code));
    // Parents that do not suit the construction would be read past when the object is computed.
    uint32_t count = 0;
    const uint32_t* handles = ListElements(pending.parents, &count);
    if (!handles) count = 0;
    // The genera of a construction's few parents are gathered on the stack, of many in a vector.
    GenusIndex few[kFewParents];
    std::vector<GenusIndex> many;
    if (count > kFewParents) many.resize(count);
    GenusIndex* genera = count > kFewParents ? many.data() : few;
    for (uint32_t i = 0; i < count; ++i) genera[i] = GObjOfHandle(handles[i])->genus;
    if (!CheckReadParents(std::span<const GenusIndex>(genera, count), blueprint.constraintIndex))
      return unrecognised(std::max(result, kResultUnrecognisedObject));
    if (PeekRecordTag(stream) == ObjectTag::kConstructionData) {
      code = ReadConstructionData(settings, stream, &pending, tables);
      if (IsFailure(code)) return code;
      if (code == kResultUnrecognisedObject) return unrecognised(std::max(result, code));
      AccumulateResult(result, code);
    }
  }
  const GObjClass& cls = GObjClassOf(blueprint.classIndex);
  if (cls.FlattenData) {
    uint32_t tag = 0;
    if (IsFailure(ReadRecord(stream, &tag, &length, &payload))) return kFlattenRecordDamaged;
    // Class data is not optional for a class that has the operation, so another tag here means the
    // group does not fit the class in its header.
    if (tag != ObjectTag::kClassDataBase + blueprint.classIndex)
      return unrecognised(std::max(result, kResultUnrecognisedObject));
    // Kept until the object exists, because FlattenData writes straight into it.
    pending.classData.assign(payload, payload + length);
    pending.hasClassData = true;
  }
  std::vector<uint8_t> label;
  bool hasLabel = false;
  if (PeekRecordTag(stream) == ObjectTag::kLabel) {
    if (IsFailure(ReadRecord(stream, nullptr, &length, &payload))) return kFlattenRecordDamaged;
    label.assign(payload, payload + length);
    hasLabel = true;
    // The level and the text count are checked before the object is made.
    LabelTranscodeRequest check{};
    check.sourceForm = kLabelFormStored;
    check.targetForm = kLabelFormStored;
    check.mode = 1;
    check.source = label.data();
    check.sourceSize = length;
    check.encoding = static_cast<EncodingIndex>(settings.encodingIndex);
    ResultCode code = TranscodeLabelRecord(&check);
    // Tested here because a bad level is not a failure code: found after creation, it would just
    // be added to the result and the object would stay.
    if (code == kLabelRecordBadLevel) return unrecognised(std::max(result, kResultUnrecognisedObject));
    if (IsFailure(code)) return code;
  }

  uint16_t status = 0;
  ListOffset parents = pending.parents, data = pending.data;
  // The lists now go to the new object; without this the PendingObject would free them at the end
  // of the function while the object still refers to them.
  pending.parents = pending.data = 0;
  GObj* object = CreateGObjFromSpec(blueprint, nullptr, parents, data, nullptr, 1, 0, &status, 0);
  if (!object) return kResultOutOfMemory;
  object->fillOpacity = blueprint.fillOpacity;
  object->colour = blueprint.colour;
  // The label text read into the object is freed here, where it was made.
  auto destroy = [&](ResultCode code) {
    FreeLabelTextRecord(&object->label);
    DestroyGObj(object, 1, 1);
    return code;
  };
  if (hasLabel) {
    ResultCode code = ReadLabelRecord(label, settings, object);
    if (IsFailure(code)) return destroy(code);
    AccumulateResult(result, code);
  }
  if (pending.hasClassData) {
    ResultCode code =
        ReadClassRecord(cls.FlattenData, pending.classData.data(), static_cast<uint32_t>(pending.classData.size()),
                        object, settings, stream, tables);
    if (IsFailure(code)) return destroy(code);
    AccumulateResult(result, code);
  }
  // Records of tag 8000 and above may stand before the style, after it or after the geometry, so
  // the run is read at all three places; where there is none, the call returns at once.
  if (!AccumulateResult(result, ReadObjectExtras(stream, object, settings))) return destroy(result);
  // The text style, through the body's style tables; a style the tables do not hold leaves the object's own.
  for (uint32_t tag = PeekRecordTag(stream); tag == ObjectTag::kOldStyle || tag == ObjectTag::kStyleIndex;
       tag = PeekRecordTag(stream)) {
    if (IsFailure(ReadRecord(stream, nullptr, &length, &payload))) return destroy(kFlattenRecordDamaged);
    AccumulateResult(result, ReadObjectStyleRecord(tag, payload, length, object, settings, *tables));
  }
  if (!AccumulateResult(result, ReadObjectExtras(stream, object, settings))) return destroy(result);
  if (blueprint.constraintIndex == Method::kFree) {
    uint32_t tag = PeekRecordTag(stream);
    // The record is taken from the stream even when the class has no geometry operation, since the
    // end record is expected next.
    if (tag == ObjectTag::kGeometryBase + blueprint.classIndex || tag == ObjectTag::kOlderGeometry) {
      if (IsFailure(ReadRecord(stream, &tag, &length, &payload))) return destroy(kFlattenRecordDamaged);
      if (cls.FlattenGeometry) {
        ResultCode code = ReadClassRecord(cls.FlattenGeometry, payload, length, object, settings, stream, tables);
        if (IsFailure(code)) return destroy(code);
        AccumulateResult(result, code);
      }
    }
    // A tool's given of another genus than a point is no point: nothing may be computed from it as the object
    // it stands for, so it stays undefined, as the tool made it.
    object->defined = GenusIsA(object->genus, Genus::kPoint) || object->classIndex != ObjClass::kPoint ? 1 : 0;
    if (!AccumulateResult(result, ReadObjectExtras(stream, object, settings))) return destroy(result);
  }
  if (settings.sectionVersion >= 2 && IsFailure(ReadTaggedRecord(stream, ObjectTag::kEnd, &length, &tagged)))
    return destroy(kFlattenRecordDamaged);
  // Formats up to 4 store no opacity, so ParseObjectHeader left it at 1. On draw layer 1 a black
  // object stays opaque, while one of colour 0x0000FF, for example, takes the opacity from the
  // preferences; pictures are left alone.
  if (settings.formatVersion <= 4 && DrawLayerOf(object) == 1 && object->classIndex != ObjClass::kPicture) {
    const bool black = (object->colour & 0xFFFFFF) == 0;
    object->fillOpacity = black ? 1.0f : static_cast<float>(LivePreferences().olderInteriorOpacity);
  }
  // Entered last, when nothing can fail any more, so that later objects cannot take as a parent
  // one that was destroyed halfway. The result may still hold a mild code, such as
  // kResultRecordLong, although the object was made.
  tables->objects[number] = object;
  ++tables->made;
  return result;
}
