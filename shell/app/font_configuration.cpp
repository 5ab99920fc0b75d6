#include "shell/app/font_configuration.h"

#include <fontconfig/fontconfig.h>

FontConfigurationReader::FontConfigurationReader() : thread_([] { FcInit(); }) {}

FontConfigurationReader::~FontConfigurationReader() { Wait(); }

void FontConfigurationReader::Wait() {
  if (thread_.joinable()) thread_.join();
}
