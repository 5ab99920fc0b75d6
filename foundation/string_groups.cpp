#include "foundation/string_groups.h"

#include <algorithm>
#include <iterator>

#include "resources/string_table.h"

namespace {

struct StringGroupRange {
  uint16_t first;
  uint16_t last;
};

// Id ranges of the 29 string groups, by group number.
constexpr StringGroupRange kStringGroups[] = {
    {3072, 3249},  // 0 genus names: title|with article|lower case (singular, plural at the next id)
    {3280, 3560},  // 1 menu and command texts
    {3584, 3605},  // 2 menu-bar titles
    {3632, 3714},  // 3 miscellaneous interface texts (default text styles at 71-82)
    {3744, 3891},  // 4 command descriptions for the status line
    {3920, 3939},  // 5 texts of the about window
    {3968, 4001},  // 6 measurement label templates
    {4032, 4053},  // 7 unit and operator texts
    {4080, 4113},  // 8 names of undoable actions
    {4144, 4373},  // 9 alert titles and texts
    {4400, 4420},  // 10 label alphabets
    {4448, 4598},  // 11 object description sentences
    {4624, 4643},  // 12 explanations of why an object does not exist
    {4672, 4850},  // 13 description templates
    {4880, 4931},  // 14 function names of the calculator
    {4960, 4970},  // 15 custom-tool prompts
    {4992, 5050},  // 16 tool hints for the status line
    {5072, 5217},  // 17 property texts
    {5248, 5284},  // 18 action-button captions
    {5312, 5317},  // 19 progress texts
    {5344, 5367},  // 20 key codes with their names
    {5392, 5459},  // 21 help links
    {5488, 5527},  // 22 help-menu learning entries
    {5552, 5679},  // 23 symbol names and their characters
    {5696, 5708},  // 24 help-menu texts
    {5728, 5742},  // 25 Information tool texts
    {5760, 5771},  // 26 class codes with their names
    {5792, 5803},  // 27 field captions
    {5824, 5827},  // 28 names of support files
};

// The text of a group and index; empty (null data) when the group or the id does not exist. The index is
// not checked against the group's last id: callers index past it on purpose in a few places.
std::u16string_view Lookup(int group, int index) {
  if (group < 0 || group >= static_cast<int>(std::size(kStringGroups)) || index < 0) return {};
  uint32_t id = kStringGroups[group].first + static_cast<uint32_t>(index);
  return FindResourceString(id);
}

// The 8-bit form of a character in the program's 8-bit code page (Windows-1252); characters it cannot hold
// become '?'. Code units of a surrogate pair become one '?' each.
uint8_t ToWindows1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  // Characters of 0x80..0x9F, by byte; 0 where the code page has none.
  static constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<uint8_t>(0x80 + i);
  return '?';
}

}  // namespace

int StringGroupCount() { return static_cast<int>(std::size(kStringGroups)); }

int StringGroupFirstId(int group) {
  if (group < 0 || group >= StringGroupCount()) return -1;
  return kStringGroups[group].first;
}

int LoadGroupString(int group, int index, char16_t* buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  std::u16string_view text = Lookup(group, index);
  int n = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(bufferSize - 1)));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

int LoadGroupStringA(int group, int index, char* buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  std::u16string_view text = Lookup(group, index);
  int n = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(bufferSize - 1)));
  for (int i = 0; i < n; ++i) buffer[i] = static_cast<char>(ToWindows1252(text[i]));
  buffer[n] = 0;
  return n;
}

std::u16string GroupString(int group, int index) { return std::u16string(Lookup(group, index)); }
