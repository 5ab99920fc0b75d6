#pragma once
// Genus names: string group 0 holds, for genus g (1..89), the singular at item 2(g - 1) and the plural at the
// next item, each a list of forms separated by the variant separator: form 0 the title ("Point"), form 1
// with the article ("a point"), form 2 lower case ("point").
#include <cstdint>

constexpr int kGenusNameGroup = 0;
constexpr int kFirstNamedGenus = 1;
constexpr int kLastNamedGenus = 89;
// The longest name or variant written, in characters (without the terminator).
constexpr int kGenusNameMaxLength = 255;
// Forms the form table keeps; higher forms are cut out of the string when asked.
constexpr int kTabledGenusNameForms = 6;

// The variant separator of templates and name lists (string group 3 item 49).
char16_t VariantSeparator();

// Fills the form table from the string table (start-up).
void LoadGenusNameForms();
// Writes the name of genus g (plural when asked) in the form into out (at least 256 characters); a genus
// outside 1..89 gives an empty text. A missing form gives form 0. Returns the length.
int GenusName(char16_t* out, int genus, int plural, int form);
// Writes the variant-th separated part of a string-group item into out (at least 256 characters; the
// first part when there are fewer); returns the length.
int PickGroupVariant(int item, int group, char16_t* out, int variant);
