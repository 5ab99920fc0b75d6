#include "shell/app/font_configuration.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace {

FontConfigurationReader* gReader = nullptr;

}  // namespace

FontConfigurationReader::FontConfigurationReader() {
  // A machine short of threads or memory refuses the thread: the first look at the fonts then reads the
  // configuration itself.
  try {
    thread_ = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
  }
  gReader = this;
}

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
