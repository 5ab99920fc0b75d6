#pragma once
// The system's font configuration (the fonts installed and the rules that choose among them) read on a thread
// of its own, so that the reading goes on while the application connects to the display and the start reads
// ahead what it shows. The first look at the fonts waits for it; reading the configuration again is then a
// look-up.
#include <thread>

class FontConfigurationReader {
 public:
  // Starts the reading (left to the first look at the fonts when no thread can be had); at most one reader
  // lives at a time.
  FontConfigurationReader();
  // Waits for the reading, when nothing did.
  ~FontConfigurationReader();
  FontConfigurationReader(const FontConfigurationReader&) = delete;
  FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

  // Waits until the configuration is read; at once after the first call.
  void Wait();

 private:
  std::thread thread_;
};

// Waits for the living reader's reading; at once when there is none.
void WaitForFontConfiguration();
