#pragma once
// What the preference tests share: a fixture that keeps the live preferences, the colour chooser's custom
// colours and the preferences file path as they were, and helpers that build and take apart record bytes.
#include <gtest/gtest.h>

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "foundation/stream_handles.h"
#include "model/engine_defaults.h"
#include "render/colour_utils.h"
#include "tests/support/scratch_folder.h"

namespace vmrtest {

using Bytes = std::vector<uint8_t>;

Bytes U16(uint32_t value);
Bytes U32(uint32_t value);
Bytes F64(double value);
Bytes Cat(std::initializer_list<Bytes> parts);
// One record: length, tag, payload and the pad byte of an odd payload.
Bytes Record(uint32_t tag, const Bytes& payload = {});

struct StoredRecord {
  uint32_t tag;
  Bytes payload;
};
// The records of a padded record stream (a failure is reported when the bytes do not divide into records).
std::vector<StoredRecord> SplitRecords(const Bytes& bytes);

class PreferencesTest : public ::testing::Test {
 protected:
  PreferencesTest();
  ~PreferencesTest() override;

  // The live preferences set to the defaults (headless desktop: 96 pixels per inch).
  static PreferencesRecord Defaults();
  // Loads the bytes through LoadAppPreferences.
  static int32_t LoadBytes(const Bytes& bytes);
  // The preferences file (in the scratch folder) as bytes; the path of the file in use.
  Bytes FileBytes() const;
  std::u16string FilePath() const;

  ScratchFolder scratch_;

 private:
  EngineDefaultsInstaller keepDefaults_;
  std::array<Colorref, 16> keepCustomColours_;
  std::u16string keepPath_;
};

// A font table: position 0 the default face, then three installed faces.
class FontTableHost : public HostServices {
 public:
  FontTableHost() : previous_(SetHostServices(this)) {}
  ~FontTableHost() override { SetHostServices(previous_); }
  int FindFontIndexByFace(const std::u16string& face) override {
    for (size_t i = 1; i < faces.size(); ++i) {
      if (QString::fromStdU16String(faces[i]).compare(QString::fromStdU16String(face), Qt::CaseInsensitive) == 0) {
        return int(i);
      }
    }
    return 0;
  }
  std::u16string FontTableFace(int position) override {
    return position > 0 && size_t(position) < faces.size() ? faces[size_t(position)] : u"";
  }
  uint16_t FontTableFlags(int position) override { return uint16_t(0x20 + position); }

  std::vector<std::u16string> faces = {u"", u"DejaVu Sans", u"Arial", u"Times New Roman"};

 private:
  HostServices* previous_;
};

}  // namespace vmrtest
