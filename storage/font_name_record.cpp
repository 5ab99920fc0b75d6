#include "storage/font_name_record.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>

#include "foundation/host_services.h"

namespace {

constexpr uint32_t kFlagsSize = 2;

int16_t FontWord(int position) { return static_cast<int16_t>(std::clamp(position, 0, INT16_MAX - 1) + 1); }

// The font-table position of a name that the table does not hold: its substitute's, or 0.
int SubstitutePosition(const QString& name) {
  static constexpr struct {
    const char16_t* name;
    const char16_t* substitute;
  } kSubstitutes[] = {{u"Geneva", u"Arial"}, {u"Times", u"Times New Roman"}};
  for (const auto& s : kSubstitutes) {
    if (name.compare(QString::fromUtf16(s.name), Qt::CaseInsensitive) == 0) {
      return Host().FindFontIndexByFace(s.substitute);
    }
  }
  return 0;
}

}  // namespace

uint32_t WriteFontNameRecord(int16_t faceWord, std::vector<uint8_t>* out) {
  int position = std::max<int>(faceWord, 1) - 1;
  const std::u16string face = Host().FontTableFace(position);
  // Every face past the default one has a name: an empty one is past the table, and nothing is written.
  if (position > 0 && face.empty()) return 0;
  QByteArray name = QString::fromStdU16String(face).toUtf8();
  uint16_t flags = Host().FontTableFlags(position);
  auto length = static_cast<uint32_t>(std::strlen(name.constData())) + 1;  // with the zero
  uint32_t size = (length + 5) & ~1u;
  size_t start = out->size();
  out->resize(start + size, 0);
  uint8_t* record = out->data() + start;
  record[0] = static_cast<uint8_t>(flags);
  record[1] = static_cast<uint8_t>(flags >> 8);
  std::memcpy(record + kFlagsSize, name.constData(), length - 1);
  return length + 4;
}

int16_t ReadFontNameRecord(const uint8_t* record, uint32_t length) {
  if (length <= kFlagsSize) return FontWord(0);
  const auto* name = reinterpret_cast<const char*>(record + kFlagsSize);
  uint32_t available = length - kFlagsSize;
  auto nameLength = static_cast<uint32_t>(std::find(name, name + available, '\0') - name);
  QString face = QString::fromUtf8(name, static_cast<qsizetype>(nameLength)).left(kFaceNameMaxLength);
  // Every position from the default face's on; the table ends at the first position past 0 without a name.
  for (int position = 0; position < INT16_MAX - 1; ++position) {
    const std::u16string entry = Host().FontTableFace(position);
    if (entry.empty() && position > 0) break;
    if (!entry.empty() && face.compare(QString::fromStdU16String(entry), Qt::CaseInsensitive) == 0)
      return FontWord(position);
  }
  return FontWord(SubstitutePosition(face));
}
