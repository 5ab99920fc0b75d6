#pragma once
// Modules beside the program: parts it loads from its own folder when first used (the metafile reader, the
// OpenGL back buffer), so that a start loads none of their libraries. Each module has one entry point that
// gives its table of operations.

// The entry point of the module of that base name in the running program's folder, loaded now and kept;
// null when the module or its entry point cannot be had.
void* ProgramModuleEntry(const char* name, const char* entry);
