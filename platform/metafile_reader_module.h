#pragma once
// The enhanced-metafile reader lives in a module of its own, beside the program, which the program loads when
// it first reads a metafile: the program starts without the metafile library. The module's one entry point
// gives this table.
#include <cstddef>

struct MetafileReaderModule {
  // Renders an enhanced metafile as SVG text at width by height: true with *svg (freed through release) and
  // *svgLength, or false when the metafile cannot be rendered.
  bool (*toSvg)(const char* bytes, size_t length, double width, double height, char** svg, size_t* svgLength);
  // Frees SVG text that toSvg gave.
  void (*release)(char* svg);
};

// The module's entry point and file's base name.
extern "C" const MetafileReaderModule* VmrMetafileReaderModule();
constexpr char kMetafileReaderModuleEntry[] = "VmrMetafileReaderModule";
constexpr char kMetafileReaderModuleName[] = "vmr_metafile_reader";
