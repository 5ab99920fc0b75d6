#pragma once
// Paths and file names: normalisation through symbolic links, file-name filters, and the conversion between
// the engine's UTF-16 paths and the file system's byte paths.
#include <string>
#include <string_view>

// Rebuilds a path component by component: empty and "." components are dropped, ".." removes the component
// before it, and every symbolic link met on the way (in the folder part and as the final name) is replaced by
// its target. Every folder on the way must exist. Returns 1 with the result in out, or 0 (out unchanged)
// when a folder is missing or a link cannot be resolved (dangling folder link, or a loop of links).
int NormalizePath(std::u16string& out, std::u16string_view path);

// 1 when the file name matches one of the filter's patterns separated by ";" ("*.png;*.jpg"), compared
// without case; blanks in front of a pattern are ignored.
int MatchesFileFilter(std::u16string_view fileName, std::u16string_view filter);

// The file system's form of an engine path (UTF-8 on Linux) and back.
std::string ToLocalPath(std::u16string_view path);
std::u16string FromLocalPath(std::string_view localPath);
