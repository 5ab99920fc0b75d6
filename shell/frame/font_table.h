#pragma once
// The font table: the font families installed on the desktop, by which text styles name their face. Position
// 0 is the default face; positions 1 and up are the families sorted by name (UTF-16 code units compared in
// order), each family once. A style's face number n is position n - 1; 0 or less, or a number beyond the
// table, is the default face.
#include <QFont>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A family as the desktop reports it.
struct FontFamilyInfo {
  QString name;
  // Classification flags: 1 roman, 2 script, 4 fixed pitch, 8 symbol character set, 0x10 light, 0x20 bold,
  // 0x40 italic.
  uint16_t flags = 0;
  bool trueType = true;  // an outline face, scalable to every size
};

struct FontTableEntry {
  std::u16string face;
  uint16_t flags = 0;
  uint32_t fontType = 0;  // 4 for an outline face
  bool mapsFilled = false;
  // Characters of the Symbol face this face cannot show -> their byte in the Symbol face.
  std::map<char16_t, uint16_t> symbolMap;
  // Characters that have a brace name -> their glyph index in this face (0 when missing).
  std::map<char16_t, uint16_t> glyphMap;
};

constexpr uint32_t kFontTypeOutline = 4;

class FontTable {
 public:
  FontTable();

  // Start-up stage 2: the table from the families installed on the desktop, the desktop's general font
  // standing for the default face. False when it could not be made.
  bool Build();
  // The same from a given list of families; generalFamily is the desktop's general font. "Tahoma" becomes
  // the default face when it is among the families, else the general font, else the first family given.
  bool Build(const std::vector<FontFamilyInfo>& families, const QString& generalFamily);
  // Start-up stage 5: remembers where "Symbol", "Arial" and "Times New Roman" are, and copies the family of
  // the default face's name over position 0.
  bool Finish();

  int size() const { return static_cast<int>(entries_.size()); }
  const FontTableEntry* Entry(int position) const;
  // The face name at a position; empty beyond the table.
  std::u16string Face(int position) const;
  uint16_t Flags(int position) const;
  bool IsOutline(int position) const;

  int symbolPosition() const { return symbolPosition_; }
  int arialPosition() const { return arialPosition_; }
  int timesPosition() const { return timesPosition_; }
  int defaultPosition() const { return defaultPosition_; }

  // The position of a face compared without case from position 1 on ("MS Shell Dlg" and "MS Shell Dlg 2"
  // stand for the general font); 0 when not found.
  int FindFontIndexByFace(const std::u16string& face) const;
  // The position of the first face found of a list separated by "|"; 0 when none.
  int FindFirstInstalledFace(const std::u16string& faces) const;

  // The dialogs' face: the first installed face of string 1432, else the general font.
  std::u16string DialogFontFace() const;
  // The status line's face: the desktop's general font.
  std::u16string StatusFontFace() const;

  // The Symbol-face byte that shows a character in the face at a position, 0 when the face shows it
  // itself (or the character is not one of the Symbol face).
  int GetFontMapValue(char16_t character, int position);
  // The brace name of a character the face at a position has no glyph for; null when the face has one or
  // the character has no brace name.
  const std::u16string* GetFontMapText(char16_t character, int position);

  // The brace names: character -> name ("{alpha}").
  const std::map<char16_t, std::u16string>& braceNames() const { return braceNames_; }

 private:
  void FillMaps(FontTableEntry* entry);

  std::vector<FontTableEntry> entries_;
  std::u16string generalFamily_;
  std::map<char16_t, std::u16string> braceNames_;
  int symbolPosition_ = 0;
  int arialPosition_ = 0;
  int timesPosition_ = 0;
  int defaultPosition_ = 0;
};
