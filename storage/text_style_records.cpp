/*
 * Moves the text styles of a sketch between its objects and the stored body. When writing,
 * CollectTextStyles must run first: it fills the face table, the distinct style table and the
 * object-to-entry map that the two write functions look things up in. When reading, table records
 * are appended in the order they arrive, so a position in a table is the number later records
 * refer to, and faces must be in place before the styles that name them. Label level is not part
 * of a stored style and stays with the object.
 */
#include "storage/text_style_records.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/record_format.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "storage/font_name_record.h"
#include "storage/object_records.h"
#include "storage/record_bytes.h"
#include "storage/sketch_body.h"
#include "text/labels/labels.h"
#include "text/styles/object_styles.h"

using record_bytes::LE16;
using record_bytes::PutLE16;

namespace {

constexpr uint32_t kOldStyleSize = 6;
// Bits combine in one 16-bit word, so bold with underline is 1 | 4 = 5.
constexpr uint16_t kOldBold = 1, kOldItalic = 2, kOldUnderline = 4;
constexpr int16_t kOldDefaultSize = 12;
// Emphasis words: 1 off, 2 on.
constexpr int16_t kEmphasisOn = 2;

// Clears the level word in the copy, so that objects differing just in label level can share one
// style entry.
TextStyle StyleOf(const GObj* object) {
  TextStyle style;
  std::memcpy(style.word, object->textStyle, sizeof style.word);
  style.word[kStyleLevel] = 0;
  return style;
}

// Compares the words in front of kStyleLevel and leaves out the rest, which matches what a style
// record can hold.
bool SameStoredStyle(const TextStyle& a, const TextStyle& b) {
  return std::equal(a.word, a.word + kStyleLevel, b.word);
}

// Font words of zero or below become the default face, 1, so the face table never receives them.
int16_t FaceWordOf(const TextStyle& style) { return std::max<int16_t>(style.word[kStyleFont], kDefaultFaceWord); }

// The face slot of a font word in the face table; 0 when the table has no room for it.
uint16_t FaceSlot(int16_t face, FlattenBodyTables* tables) {
  auto found = std::find(tables->faces.begin(), tables->faces.end(), face);
  if (found != tables->faces.end()) return static_cast<uint16_t>(found - tables->faces.begin());
  // A full table answers slot 0, so the face is stored as whatever face came first. FindFaceSlot
  // also answers 0 for a face it cannot find, which keeps both lookups in agreement.
  if (tables->faces.size() >= kFaceTableLimit) return 0;
  tables->faces.push_back(face);
  return static_cast<uint16_t>(tables->faces.size() - 1);
}

uint16_t FindFaceSlot(int16_t face, const FlattenBodyTables& tables) {
  auto found = std::find(tables.faces.begin(), tables.faces.end(), face);
  return found == tables.faces.end() ? 0 : static_cast<uint16_t>(found - tables.faces.begin());
}

// A slot past the end falls back to the first face, and an empty table to the default face, so a
// style always gets some font word.
int16_t FaceAt(uint32_t slot, const FlattenBodyTables& tables) {
  if (slot < tables.faces.size()) return tables.faces[slot];
  return tables.faces.empty() ? kDefaultFaceWord : tables.faces[0];
}

// A record 1201 for the face; a face the font table no longer has is written as the default face.
std::vector<uint8_t> FaceRecord(int16_t face) {
  std::vector<uint8_t> record;
  if (WriteFontNameRecord(face, &record) == 0) WriteFontNameRecord(kDefaultFaceWord, &record);
  return record;
}

}  // namespace

int CarriesTextStyle(const GObj* object) {
  const uint32_t kind = GObjClassOf(object->classIndex).TextKind;
  if (kind == TextKind::kGeometric) return LabelOf(object)->level >= kLabelRequest ? 1 : 0;
  return kind < static_cast<uint32_t>(kTextKindStyleCount) ? 1 : 0;
}

void CollectTextStyles(const Sketch* sketch, FlattenBodyTables* tables) {
  // Old entries have to go first: slots and indices are positions in these tables and would be
  // wrong for another sketch.
  tables->faces.clear();
  tables->styles.clear();
  tables->styleIndex.clear();
  for (const GObj* object = sketch->firstObject; object; object = object->next) {
    if (!CarriesTextStyle(object)) continue;
    const TextStyle style = StyleOf(object);
    // The face is noted before the style is looked up, so faces stand in the order in which
    // objects first use them.
    FaceSlot(FaceWordOf(style), tables);
    auto found = std::find_if(tables->styles.begin(), tables->styles.end(),
                              [&](const TextStyle& entry) { return SameStoredStyle(entry, style); });
    if (found == tables->styles.end()) {
      // Indices are 16 bits wide, so the table stops at 65536 entries (0 to 65535). An object
      // whose new style no longer fits gets no index, and WriteObjectStyleRecord then writes
      // nothing for it; styles already present are still shared.
      if (tables->styles.size() > UINT16_MAX) continue;
      tables->styles.push_back(style);
      // push_back may move the storage and invalidate found, so the iterator is taken anew.
      found = tables->styles.end() - 1;
    }
    tables->styleIndex[object] = static_cast<uint16_t>(found - tables->styles.begin());
  }
}

ResultCode WriteTextStyleTables(const FormatSettings& settings, StreamHandle stream, const FlattenBodyTables& tables) {
  ResultCode result = kResultOk;
  for (int16_t face : tables.faces) {
    const std::vector<uint8_t> record = FaceRecord(face);
    if (!AccumulateResult(result,
                          WriteRecord(stream, static_cast<uint32_t>(record.size()), BodyTag::kFontFace, record.data())))
      return result;
  }
  // Up to format version 3 the body has the faces alone, without a style table.
  if (settings.formatVersion <= 3) return result;
  for (const TextStyle& style : tables.styles) {
    uint8_t record[kTextStyleRecordSize];
    // The first two bytes hold the face slot in place of the font word, because font words mean
    // something only within the running program's font table. The other words follow at twice
    // their index.
    PutLE16(record, FindFaceSlot(FaceWordOf(style), tables));
    for (int word = kStyleSize; word < kStyleLevel; ++word)
      PutLE16(record + 2 * word, static_cast<uint16_t>(style.word[word]));
    if (!AccumulateResult(result, WriteRecord(stream, sizeof record, BodyTag::kTextStyle, record))) return result;
  }
  return result;
}

ResultCode ReadTextStyleTableRecord(uint32_t tag, const uint8_t* payload, uint32_t length, FlattenBodyTables* tables) {
  if (tag == BodyTag::kFontFace) {
    if (tables->faces.size() >= kFaceTableLimit) return kResultRecordLong;
    tables->faces.push_back(ReadFontNameRecord(payload, length));
    return kResultOk;
  }
  if (tables->styles.size() > UINT16_MAX) return kResultRecordLong;
  // A short record leaves the words it lacks unset (an empty one has no payload at all).
  uint8_t record[kTextStyleRecordSize] = {};
  // Copying at most 20 bytes over a zeroed record lets short and overlong payloads through the
  // same path.
  if (payload && length > 0) std::memcpy(record, payload, std::min(length, kTextStyleRecordSize));
  TextStyle style{};
  style.word[kStyleFont] = FaceAt(LE16(record), *tables);
  for (int word = kStyleSize; word < kStyleLevel; ++word)
    style.word[word] = static_cast<int16_t>(LE16(record + 2 * word));
  // The entry is added even when the length is wrong; dropping it would shift the index of each
  // later style.
  tables->styles.push_back(style);
  return length == kTextStyleRecordSize ? kResultOk : kResultRecordLong;
}

ResultCode WriteObjectStyleRecord(const GObj* object, const FormatSettings& settings, StreamHandle stream,
                                  const FlattenBodyTables& tables) {
  auto entry = tables.styleIndex.find(object);
  // An object without an entry carries no style or found the table full; having nothing to write
  // counts as success.
  if (entry == tables.styleIndex.end()) return kResultOk;
  if (settings.sectionVersion >= 3) {
    uint8_t record[2];
    PutLE16(record, entry->second);
    return WriteRecord(stream, sizeof record, ObjectTag::kStyleIndex, record);
  }
  const TextStyle& style = tables.styles[entry->second];
  uint16_t bits = 0;
  if (style.word[kStyleWeight] == kEmphasisOn) bits |= kOldBold;
  if (style.word[kStyleSlant] == kEmphasisOn) bits |= kOldItalic;
  if (style.word[kStyleUnderline] == kEmphasisOn) bits |= kOldUnderline;
  uint8_t record[kOldStyleSize];
  PutLE16(record, bits);
  PutLE16(record + 2, static_cast<uint16_t>(style.word[kStyleSize]));
  PutLE16(record + 4, static_cast<uint16_t>(FindFaceSlot(FaceWordOf(style), tables) + 1));
  return WriteRecord(stream, sizeof record, ObjectTag::kOldStyle, record);
}

ResultCode ReadObjectStyleRecord(uint32_t tag, const uint8_t* payload, uint32_t length, GObj* object,
                                 const FormatSettings& settings, const FlattenBodyTables& tables) {
  // Starts from the object's present style, so words the record does not mention, such as colour
  // in the old layout, keep their values. The early returns leave the object untouched.
  TextStyle style;
  std::memcpy(style.word, object->textStyle, sizeof style.word);
  ResultCode result = kResultOk;
  if (tag == ObjectTag::kStyleIndex) {
    if (length < 2) return kResultUnrecognisedObject;
    if (length > 2) result = kResultRecordLong;
    const uint16_t index = LE16(payload);
    if (index >= tables.styles.size()) return kResultUnrecognisedObject;
    // Table entries have level 0, so the object's own level is saved across the assignment and put
    // back.
    const int16_t level = style.word[kStyleLevel];
    style = tables.styles[index];
    style.word[kStyleLevel] = level;
    // Axes from formats before 5 take their text colour from the object's colour, lowest byte red,
    // and the default face, whatever the table entry says.
    if (object->classIndex == ObjClass::kAxis && settings.formatVersion < 5) {
      const uint8_t rgb[3] = {static_cast<uint8_t>(object->colour), static_cast<uint8_t>(object->colour >> 8),
                              static_cast<uint8_t>(object->colour >> 16)};
      StoreColourTriple(&style.word[kStyleRed], rgb);
      style.word[kStyleFont] = kDefaultFaceWord;
    }
  } else {
    // Fields the record lacks: no emphasis, size 12, the first face.
    uint8_t record[kOldStyleSize] = {0, 0, kOldDefaultSize, 0, 1, 0};
    if (payload && length > 0) std::memcpy(record, payload, std::min(length, kOldStyleSize));
    if (length > kOldStyleSize) result = kResultRecordLong;
    const uint16_t bits = LE16(record);
    // Off is stored as 1, not 0, so a cleared bit must still write a value.
    style.word[kStyleWeight] = (bits & kOldBold) ? kEmphasisOn : 1;
    style.word[kStyleSlant] = (bits & kOldItalic) ? kEmphasisOn : 1;
    style.word[kStyleUnderline] = (bits & kOldUnderline) ? kEmphasisOn : 1;
    style.word[kStyleSize] = static_cast<int16_t>(LE16(record + 2));
    const uint16_t slot = LE16(record + 4);
    style.word[kStyleFont] = slot < tables.faces.size() ? tables.faces[slot] : kDefaultFaceWord;
  }
  SetObjectTextStyle(object, &style);
  return result;
}
