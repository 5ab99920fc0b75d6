#pragma once
// Safe save: a document is written to a temporary file in its target's folder and only then replaces the
// target, so that a failed or interrupted save never loses the old file.
#include <string>
#include <string_view>

#include "platform/result_codes.h"

// A save to a symbolic link writes the file the link leads to (through any chain of links): the link stays
// and its file gets the new content. A link that leads nowhere is refused with 22.

// Creates an empty temporary file ".<name>.vmrsave-<pid>-XXXXXX" beside the file the save writes and returns
// its path; on the way it removes the temporary files that earlier saves of the same target left behind when
// their process ended in the middle (the process in the name no longer runs and the file is older than a
// minute). 22 when the target exists without write permission (checked on its mode bits as well, so even a
// privileged user keeps a read-only document) or when the folder cannot take a new file.
ResultCode MakeSafeSaveTempName(std::u16string_view targetPath, std::u16string& tempPath);

// Flushes the written temporary file to disk, gives it the target's owner and group where the process may,
// and the target's mode bits (normal mode for a new document), and renames it over the target. 0, or 22 on
// any failure, in which case the target is untouched.
ResultCode ReplaceWithSavedFile(std::u16string_view targetPath, std::u16string_view tempPath);

// The whole protocol: makes the temporary file, lets the writer write and close it (it receives the
// temporary path), removes it when the writer's result is a failure (or when replacing fails), and
// otherwise replaces the target. Returns the largest code met.
using SafeSaveWriter = ResultCode (*)(const std::u16string& tempPath, void* userData);
ResultCode SaveFileSafely(std::u16string_view targetPath, SafeSaveWriter writer, void* userData);
