/*
 * Looks a typed character up in pairs loaded from the string table on each call.
 */
#include "text/typed_letters.h"

#include "foundation/string_groups.h"

namespace {

constexpr int kMiscTextGroup = 3;
constexpr int kGreekPairsIndex = 55;

}  // namespace

bool SubstituteGreekLetter(char16_t* c) {
  if (!c) return false;
  char16_t pairs[64] = {};
  const int count = LoadGroupString(kMiscTextGroup, kGreekPairsIndex, pairs, 64);
  // A last character without a partner is skipped.
  for (int i = 0; i + 1 < count; i += 2) {
    if (pairs[i] == *c) {
      *c = pairs[i + 1];
      return true;
    }
  }
  return false;
}
