#pragma once
// Shared helpers for the test programs. The other fixtures (fake clock, recording drawing port, fixture
// sketches) live beside this file.
#include <string>
#include <string_view>

namespace vmrtest {

// UTF-16 text as UTF-8, for readable assertion messages.
std::string Utf8(std::u16string_view text);

}  // namespace vmrtest
