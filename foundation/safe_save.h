#pragma once
// Safe save: a document is written to a temporary file in its target's folder and only then replaces the
// target, so that a failed or interrupted save never loses the old file.
#include <string>
#include <string_view>

#include "foundation/result_codes.h"

// Creates an empty temporary file "tmp......" in the target's folder and returns its path. 22 when the
// target exists without write permission (checked on its mode bits as well, so even a privileged user keeps
// a read-only document) or when the folder cannot take a new file.
ResultCode MakeSafeSaveTempName(std::u16string_view targetPath, std::u16string& tempPath);

// Flushes the written temporary file to disk, gives it the target's mode bits (normal mode for a new
// document) and renames it over the target. 0, or 22 on any failure, in which case the target is untouched.
ResultCode ReplaceWithSavedFile(std::u16string_view targetPath, std::u16string_view tempPath);

// The whole protocol: makes the temporary file, lets the writer write and close it (it receives the
// temporary path), removes it when the writer's result is a failure (or when replacing fails), and
// otherwise replaces the target. Returns the largest code met.
using SafeSaveWriter = ResultCode (*)(const std::u16string& tempPath, void* userData);
ResultCode SaveFileSafely(std::u16string_view targetPath, SafeSaveWriter writer, void* userData);
