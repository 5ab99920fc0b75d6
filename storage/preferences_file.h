#pragma once
// The preferences file: record 20001, the document records of the live preferences, then their application
// records (the colour menu's list among them), in the record format with padding. It is read once at engine
// start, right after the defaults are set, and written once at shut-down.
#include <string>
#include <string_view>

#include "foundation/stream_handles.h"
#include "platform/result_codes.h"

// "Velmorand 5 Preferences.dat" in the data folder of organisation "TNX Technologies, Inc.", application
// "Velmorand" (QStandardPaths::AppDataLocation of the program).
std::u16string DefaultPreferencesFilePath();
// The file in use: the one the start-up code set (switch "pref"), else the default.
std::u16string PreferencesFilePath();
// Sets the file in use; an empty path goes back to the default. Returns the path set before (empty for the
// default).
std::u16string SetPreferencesFilePath(std::u16string_view path);

// Writes the live preferences through a temporary file that then replaces the file in use, making its folder
// when it is missing. On a failure the old file stays as it was.
ResultCode SaveAppPreferencesFile();
// Reads the file in use into the live preferences: see LoadAppPreferences. Without a file the preferences
// stay as they are and the open's result is returned.
ResultCode LoadAppPreferencesFile();
// Reads preferences from a stream whose first record must be 20001 (otherwise nothing is read and the result
// is 101). Document records (10001 to 19999) and application records (20000 to 21000) follow; any other tag,
// the end of the data or a reader's failure ends the reading, and the failure is returned. A colour list goes
// to the colour menu and the colour chooser at once; when at least one record was read the derived values
// are recomputed and the record becomes the live preferences.
ResultCode LoadAppPreferences(StreamHandle stream);
