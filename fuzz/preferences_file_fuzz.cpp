// Feeds arbitrary bytes to the preferences loader (half the time behind a 20001 record, so that the records
// themselves get read), then checks what it took: every value within the range its reader allows, and the
// preferences, once written and read back into the defaults, giving the same record on the next round.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/record_format.h"
#include "fuzz/fuzz_streams.h"
#include "model/engine_defaults.h"
#include "render/colour_utils.h"
#include "storage/preference_records.h"
#include "storage/preferences_file.h"

namespace {

using fuzz::StreamOver;

void Load(const std::vector<uint8_t>& bytes) {
  StreamHandle stream = StreamOver(bytes);
  if (stream == kNoStream) return;
  LoadAppPreferences(stream);
  FreeStream(stream);
}

std::vector<uint8_t> Written() {
  StreamHandle stream = kNoStream;
  if (OpenMemoryWriteStream(0, &stream, 1) != kResultOk) std::abort();
  const EngineDefaults& defaults = EngineDefaultsRecord();
  if (WriteRecord(stream, 0, PreferenceTag::kFileStart, nullptr) != kResultOk ||
      WriteDocumentPreferences(defaults.preferences.documentPreferences, stream) != kResultOk ||
      WriteAppPreferences(stream, defaults.preferences, defaults.colours) != kResultOk) {
    std::abort();
  }
  return fuzz::TakeBytes(stream);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckRanges(const PreferencesRecord& r) {
  const DocumentPreferences& d = r.documentPreferences;
  for (int32_t precision : d.precisions) Check(precision >= 0 && precision <= 5);
  Check(d.distanceUnit >= 0 && d.distanceUnit < 3 && d.angleUnit >= 0 && d.angleUnit < 3);
  Check(d.traceFading >= 0 && d.traceFading <= 16);
  Check(std::isfinite(r.motionSpeed) && r.motionSpeed > 0);
  Check(r.resolutionBase > 0 && r.screenResolution == r.resolutionBase);
  Check(r.maxPlotSamples >= kMinPlotSamples && r.maxPlotSamples <= kMaxPlotSamplesLimit);
  Check(r.pointLocusSamples >= kMinPlotSamples && r.pointLocusSamples <= r.maxPlotSamples);
  Check(r.functionPlotSamples >= kMinPlotSamples && r.functionPlotSamples <= r.maxPlotSamples);
  Check(r.maxIterationSamples >= 5 && r.maxIterationSamples <= kMaxIterationSamplesLimit);
  int32_t scale = r.clipboardBitmapScale;
  Check(scale == 1 || scale == 2 || scale == 4 || scale == 8);
  Check(r.selectionMagnetism >= 1 && r.selectionMagnetism <= 9);
  Check(r.newInteriorOpacity >= 0 && r.newInteriorOpacity <= 1);
  Check(r.olderInteriorOpacity > 0 && r.olderInteriorOpacity <= 1);
  Check(std::memchr(r.toolFolder, 0, sizeof r.toolFolder) != nullptr);
  Check(EngineDefaultsRecord().colours.count <= 16);
}

// Writes the live preferences, loads them into the defaults and answers what was read.
PreferencesRecord ReadBack(const PreferencesRecord& defaults) {
  std::vector<uint8_t> written = Written();
  InstallLivePreferences(defaults);
  Load(written);
  return LivePreferences();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static const PreferencesRecord defaults = [] {
    CreateStreamTable();
    PreferencesRecord record;
    InitPreferenceDefaults(&record);
    return record;
  }();
  EngineDefaultsInstaller keep(EngineDefaultsRecord());
  InstallLivePreferences(defaults);

  std::vector<uint8_t> bytes;
  if (size && (data[0] & 1)) bytes = {0, 0, 0, 0, 0x21, 0x4E, 0, 0};
  bytes.insert(bytes.end(), data, data + size);
  Load(bytes);
  CheckRanges(LivePreferences());

  // Written and read back once, the record is what the file can hold; again, it must not change.
  PreferencesRecord once = ReadBack(defaults);
  CheckRanges(once);
  PreferencesRecord twice = ReadBack(defaults);
  // The speed is stored divided by 1.98 and may come back one unit in the last place apart.
  Check(std::fabs(twice.motionSpeed - once.motionSpeed) <= 1e-12 * once.motionSpeed);
  twice.motionSpeed = once.motionSpeed;
  Check(std::memcmp(&twice, &once, sizeof once) == 0);

  SetCustomColours(nullptr);
  return 0;
}
