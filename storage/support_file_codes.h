#pragma once
// What copying a support file (HostServices::CopySupportFile) can meet besides the host's own codes.
#include "platform/result_codes.h"

// The support folder beside the program has no such file.
constexpr ResultCode kResultSupportFileMissing = 457;
// The copy cannot be written in the destination folder.
constexpr ResultCode kResultSupportFileNotWritten = 458;
