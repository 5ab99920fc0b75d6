/*
 * Holds the installed font families as a sorted table and answers lookups by position or name.
 * Build gathers the families and picks the default face for position 0; Finish must follow it,
 * since it looks up the well-known faces in the sorted result. The character maps of an entry are
 * filled on first request, by comparing the face with the Symbol face and the brace names. Lookups
 * by name return 0 for not found, which is also the position of the default face.
 */
#include "shell/frame/font_table.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>

#include <algorithm>

#include "foundation/string_groups.h"
#include "platform/symbol_face.h"
#include "resources/string_table.h"
#include "shell/app/font_configuration.h"

namespace {

constexpr uint32_t kStringSymbolFace = 1357;
constexpr uint32_t kStringDefaultFace = 1358;
constexpr uint32_t kStringDialogFaces = 1432;
constexpr int kBraceNameGroup = 23;
constexpr char32_t kEnDash = 8211;
constexpr int kEnDashByte = 45;

std::u16string Resource(uint32_t id) { return std::u16string(FindResourceString(id)); }

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

bool SameFace(const std::u16string& a, const std::u16string& b) { return Q(a).compare(Q(b), Qt::CaseInsensitive) == 0; }

// The brace names of string group 23: pairs of a name and its character, up to an empty name.
std::map<char16_t, std::u16string> LoadBraceNames() {
  std::map<char16_t, std::u16string> names;
  for (int i = 0;; i += 2) {
    std::u16string name = GroupString(kBraceNameGroup, i);
    std::u16string character = GroupString(kBraceNameGroup, i + 1);
    // The list ends at the first pair with an empty half. Just the first code unit of the
    // character string becomes the key, and a repeated character keeps its first name.
    if (name.empty() || character.empty()) break;
    names.emplace(character[0], name);
  }
  return names;
}

}  // namespace

// Position 0 exists from the start, so the table is never empty and begin() + 1 is a valid place
// to search from.
FontTable::FontTable() : entries_(1) {}

bool FontTable::Build() {
  // The system's font configuration may still be being read at start.
  WaitForFontConfiguration();
  std::vector<FontFamilyInfo> families;
  const QStringList names = QFontDatabase::families();
  families.reserve(size_t(names.size()));
  for (const QString& name : names) {
    FontFamilyInfo info;
    info.name = name;
    if (QFontDatabase::isFixedPitch(name)) info.flags |= 4;
    if (QFontDatabase::writingSystems(name).contains(QFontDatabase::Symbol)) info.flags |= 8;
    info.trueType = QFontDatabase::isSmoothlyScalable(name);
    families.push_back(std::move(info));
  }
  return Build(families, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

bool FontTable::Build(const std::vector<FontFamilyInfo>& families, const QString& generalFamily) {
  // A rebuild drops the old entries with their maps and clears the remembered positions, which
  // stay 0 until Finish runs again.
  entries_.assign(1, FontTableEntry{});
  symbolPosition_ = arialPosition_ = timesPosition_ = defaultPosition_ = 0;
  generalFamily_ = generalFamily.toStdU16String();
  const std::u16string tahoma = Resource(kStringDefaultFace);
  std::u16string defaultFace;
  for (const FontFamilyInfo& family : families) {
    std::u16string name = family.name.toStdU16String();
    if (name.empty()) continue;
    FontTableEntry entry;
    entry.face = name;
    entry.flags = family.flags;
    entry.fontType = family.trueType ? kFontTypeOutline : 0;
    // The search starts after position 0, which stays out of the sort order. The comparison is
    // case-sensitive, so names that differ just in case both get an entry.
    auto at = std::lower_bound(entries_.begin() + 1, entries_.end(), name,
                               [](const FontTableEntry& e, const std::u16string& n) { return e.face < n; });
    if (at != entries_.end() && at->face == name) {
      // A family given twice keeps one entry; an outline version replaces one that is not,
      // whatever the order they come in.
      if (entry.fontType == kFontTypeOutline && at->fontType != kFontTypeOutline) *at = std::move(entry);
    } else {
      entries_.insert(at, std::move(entry));
    }
    // The first usable family is a provisional default that Tahoma replaces whenever it turns up.
    // Once set, the name is not empty, so later families leave it alone.
    if (name == tahoma) {
      defaultFace = name;
    } else if (defaultFace.empty()) {
      defaultFace = name;
    }
  }
  // The general font stands for the desktop's system face.
  const bool hasTahoma = std::any_of(families.begin(), families.end(),
                                     [&](const FontFamilyInfo& f) { return f.name.toStdU16String() == tahoma; });
  // Without Tahoma the general font wins over the provisional first family, which remains just
  // when the general name is empty.
  if (!hasTahoma && !generalFamily_.empty()) defaultFace = generalFamily_;
  entries_[0].face = defaultFace;
  entries_[0].fontType = kFontTypeOutline;
  braceNames_ = LoadBraceNames();
  return true;
}

bool FontTable::Finish() {
  const std::u16string symbol = Resource(kStringSymbolFace);
  for (int i = 1; i < size(); ++i) {
    const std::u16string& face = entries_[size_t(i)].face;
    if (face == symbol) symbolPosition_ = i;
    if (face == u"Arial") arialPosition_ = i;
    if (face == u"Times New Roman") timesPosition_ = i;
    if (face == entries_[0].face && !defaultPosition_) defaultPosition_ = i;
  }
  // The whole entry is copied, so position 0 also gets the real flags and font type. If the
  // default face is not among the families, it keeps its name and the outline type from Build.
  if (defaultPosition_) entries_[0] = entries_[size_t(defaultPosition_)];
  return true;
}

const FontTableEntry* FontTable::Entry(int position) const {
  return position >= 0 && position < size() ? &entries_[size_t(position)] : nullptr;
}

std::u16string FontTable::Face(int position) const {
  const FontTableEntry* entry = Entry(position);
  return entry ? entry->face : std::u16string();
}

uint16_t FontTable::Flags(int position) const {
  const FontTableEntry* entry = Entry(position);
  return entry ? entry->flags : 0;
}

bool FontTable::IsOutline(int position) const {
  const FontTableEntry* entry = Entry(position);
  return entry && entry->fontType == kFontTypeOutline;
}

int FontTable::FindFontIndexByFace(const std::u16string& face) const {
  std::u16string wanted = face;
  // The two dialog face names stand for whatever general font Build was given; if that name is
  // empty, the lookup ends with 0 on the next line.
  if (SameFace(wanted, u"MS Shell Dlg") || SameFace(wanted, u"MS Shell Dlg 2")) wanted = generalFamily_;
  if (wanted.empty()) return 0;
  for (int i = 1; i < size(); ++i) {
    if (SameFace(entries_[size_t(i)].face, wanted)) return i;
  }
  return 0;
}

int FontTable::FindFirstInstalledFace(const std::u16string& faces) const {
  for (const QString& name : Q(faces).split(QLatin1Char('|'))) {
    // Position 0 reads as false, so names that are not installed and empty pieces between
    // separators are passed over. For "A|B" with just B installed, the result is B's position.
    if (int position = FindFontIndexByFace(name.toStdU16String())) return position;
  }
  return 0;
}

std::u16string FontTable::DialogFontFace() const {
  if (int position = FindFirstInstalledFace(Resource(kStringDialogFaces))) return Face(position);
  return generalFamily_;
}

std::u16string FontTable::StatusFontFace() const { return generalFamily_; }

void FontTable::FillMaps(FontTableEntry* entry) {
  entry->mapsFilled = true;
  entry->symbolMap.clear();
  entry->glyphMap.clear();
  QFont font(Q(entry->face));
  const QRawFont raw = QRawFont::fromFont(font);
  const bool outline = entry->fontType == kFontTypeOutline;
  // An invalid raw font lacks every character, and a face that is not an outline counts as lacking
  // those above 255 even if the raw font reports them.
  auto lacks = [&](char32_t c) { return !raw.isValid() || !raw.supportsCharacter(c) || (!outline && c > 255); };
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t c = SymbolFaceCharacter(byte);
    // The map is keyed by a 16-bit character, so values that do not fit, and the 0 and 0xFFFF
    // results, are left out. When two bytes give the same character, emplace keeps the lower byte.
    if (c == 0xFFFF || c == 0 || c > 0xFFFF) continue;
    if (lacks(c)) entry->symbolMap.emplace(char16_t(c), uint16_t(byte));
  }
  // The en dash is checked apart from the loop and mapped to byte 45, unless the loop has already
  // entered it.
  if (lacks(kEnDash)) entry->symbolMap.emplace(char16_t(kEnDash), uint16_t(kEnDashByte));
  for (const auto& [character, name] : braceNames_) {
    // Glyph 0 stands for missing; GetFontMapText relies on it to decide that the brace name is
    // needed.
    uint16_t glyph = 0;
    if (raw.isValid() && raw.supportsCharacter(character)) {
      const QList<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(character)));
      if (!glyphs.isEmpty()) glyph = uint16_t(glyphs.first());
    }
    entry->glyphMap.emplace(character, glyph);
  }
}

int FontTable::GetFontMapValue(char16_t character, int position) {
  if (position < 0 || position >= size()) return 0;
  FontTableEntry& entry = entries_[size_t(position)];
  // The maps are built once per entry, so the cost of probing the font falls on the first request
  // for that position.
  if (!entry.mapsFilled) FillMaps(&entry);
  auto it = entry.symbolMap.find(character);
  return it == entry.symbolMap.end() ? 0 : it->second;
}

const std::u16string* FontTable::GetFontMapText(char16_t character, int position) {
  auto name = braceNames_.find(character);
  if (name == braceNames_.end() || position < 0 || position >= size()) return nullptr;
  FontTableEntry& entry = entries_[size_t(position)];
  if (!entry.mapsFilled) FillMaps(&entry);
  auto glyph = entry.glyphMap.find(character);
  // A real glyph means that the face shows the character itself. When the raw font is invalid, the
  // stored glyphs are all 0 and each named character yields its name.
  if (glyph != entry.glyphMap.end() && glyph->second != 0) return nullptr;
  return &name->second;
}
