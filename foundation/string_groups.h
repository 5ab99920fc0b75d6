#pragma once
// Texts named by (string group, index): the string with id first + index of the group's id range.
#include <cstddef>
#include <string>

// Loads into buffer (size in characters, terminating zero included); returns the characters loaded.
// A missing id leaves an empty string.
int LoadGroupString(int group, int index, char16_t* buffer, int bufferSize);
// The same as 8-bit text.
int LoadGroupStringA(int group, int index, char* buffer, int bufferSize);
// Convenience for engine code: the whole text.
std::u16string GroupString(int group, int index);
// The number of groups and a group's first id (-1 for a group that does not exist).
int StringGroupCount();
int StringGroupFirstId(int group);
