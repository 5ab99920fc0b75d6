// Placeholder so other folders link; replaced by the string-group table.
#include "foundation/string_groups.h"

int LoadGroupString(int, int, char16_t* buffer, int bufferSize) {
  if (buffer && bufferSize > 0) buffer[0] = 0;
  return 0;
}
int LoadGroupStringA(int, int, char* buffer, int bufferSize) {
  if (buffer && bufferSize > 0) buffer[0] = 0;
  return 0;
}
std::u16string GroupString(int, int) { return {}; }
