#pragma once
// The engine's small operating-system services outside files and streams: the foundation stage of the
// start chain, the printer list, the size of a stored metafile picture, the URL cache and the system's name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer_list.h"

// The decimal separator of the user's locale, learned by InitFoundation ('.' until then).
char16_t DecimalSeparator();

// Takes the user's locale for the C run-time library and learns its decimal separator. Returns non-zero.
int InitFoundation();
// Undoes InitFoundation.
void ShutdownFoundation();

// Reads the header of an enhanced metafile (its bytes) and gives the picture's size in pixels at the given
// resolution (pixels per inch), or in the recording device's pixels when keepDeviceUnits is set. 1, or 0
// when the header cannot be read.
int GetEmfPictureSize(const uint8_t* metafile, size_t size, int32_t* height, int32_t resolution, int keepDeviceUnits,
                      int32_t* width);

// The name and version of the running system, at most 255 characters.
void GetOsNameText(std::u16string& text);
