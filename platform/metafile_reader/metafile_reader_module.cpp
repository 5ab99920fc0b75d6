// The enhanced-metafile reader module: the metafile library's SVG rendering.
#include <cstdlib>
#include <vector>

#include "platform/metafile_reader_module.h"

extern "C" {
#include <emf2svg.h>
}

namespace {

bool ToSvg(const char* bytes, size_t length, double width, double height, char** svg, size_t* svgLength) {
  *svg = nullptr;
  *svgLength = 0;
  // The library may write into the bytes it reads: it is handed a copy.
  std::vector<char> copy(bytes, bytes + length);
  char nameSpace[] = "svg";
  generatorOptions options{};
  options.nameSpace = nameSpace;
  options.verbose = false;
  options.emfplus = true;
  options.svgDelimiter = true;
  options.imgWidth = width;
  options.imgHeight = height;
  const int converted = emf2svg(copy.data(), copy.size(), svg, svgLength, &options);
  if (converted && *svg && *svgLength > 0) return true;
  std::free(*svg);
  *svg = nullptr;
  *svgLength = 0;
  return false;
}

void Release(char* svg) { std::free(svg); }

constexpr MetafileReaderModule kModule = {ToSvg, Release};

}  // namespace

extern "C" __attribute__((visibility("default"))) const MetafileReaderModule* VmrMetafileReaderModule() {
  return &kModule;
}
