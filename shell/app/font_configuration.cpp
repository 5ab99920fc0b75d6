#include "shell/app/font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace {

FontConfigurationReader* gReader = nullptr;

}  // namespace

FontConfigurationReader::FontConfigurationReader() : thread_([] { FcInit(); }) { gReader = this; }

FontConfigurationReader::~FontConfigurationReader() {
  Wait();
  if (gReader == this) gReader = nullptr;
}

void FontConfigurationReader::Wait() {
  if (thread_.joinable()) thread_.join();
}

void WaitForFontConfiguration() {
  if (gReader) gReader->Wait();
}
