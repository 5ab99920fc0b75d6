/*
 * Saves the live preferences to disk and reads them back. A save runs one record writer up to
 * twice: first into memory, to compare with the file on disk, then, if they differ, into the
 * temporary file SaveFileSafely asks for. A load fills a copy of the live preferences record by
 * record and installs that copy once reading ends. Both directions take the path from one shared
 * string, so it has to be set before the first load or save meant to use it.
 */
#include "storage/preferences_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/file_paths.h"
#include "foundation/record_format.h"
#include "foundation/safe_save.h"
#include "model/engine_defaults.h"
#include "storage/colour_list.h"
#include "storage/preference_records.h"

namespace {

namespace Tag = PreferenceTag;

constexpr char16_t kOrganisationName[] = u"TNX Technologies, Inc.";
constexpr char16_t kApplicationName[] = u"Velmorand";
constexpr char16_t kPreferencesFileName[] = u"Velmorand 5 Preferences.dat";
// Tags from here to kFirstForeignTag go to the application reader, which ignores those it does not know.
constexpr uint32_t kFirstForeignTag = 21001;

// Empty stands for the default path, which is then worked out anew at each request.
std::u16string gPreferencesFilePath;

// The file's records, from its start record on.
ResultCode WritePreferenceRecords(StreamHandle stream) {
  // Each step runs only while those before it succeeded, so the first failure is the one returned.
  // The start record must lead, since LoadAppPreferences turns down a stream that opens with
  // another tag.
  const EngineDefaults& defaults = EngineDefaultsRecord();
  ResultCode result = WriteRecord(stream, 0, Tag::kFileStart, nullptr);
  if (result == kResultOk) result = WriteDocumentPreferences(defaults.preferences.documentPreferences, stream);
  if (result == kResultOk) result = WriteAppPreferences(stream, defaults.preferences, defaults.colours);
  return result;
}

ResultCode WritePreferencesFile(const std::u16string& tempPath, void*) {
  StreamHandle stream = kNoStream;
  if (ResultCode code = OpenFileStreamForWrite(&stream, ToLocalPath(tempPath).c_str())) return code;
  ResultCode result = WritePreferenceRecords(stream);
  AccumulateResult(result, CloseStream(stream));
  return result;
}

// Whether the file at path holds, byte for byte, what a save would write now. Only an ordinary file is read.
bool FileHoldsPreferences(const std::u16string& path) {
  // A missing file, a failed read or a failed write into memory all end as false, which sends the
  // caller on to a real save.
  StreamHandle file = kNoStream;
  uint32_t fileSize = 0;
  const bool opened = OpenFileStreamForRead(&file, ToLocalPath(path).c_str()) == kResultOk;
  void* held = opened ? TakeStreamContents(file, &fileSize) : nullptr;
  if (file != kNoStream) FreeStream(file);
  if (!held) return false;
  StreamHandle stream = kNoStream;
  uint32_t size = 0;
  void* written = nullptr;
  if (OpenMemoryWriteStream(0, &stream, 1) == kResultOk) {
    written = WritePreferenceRecords(stream) == kResultOk ? TakeStreamContents(stream, &size) : nullptr;
    if (!written) FreeStream(stream);
  }
  // The sizes are compared first, which keeps memcmp inside both blocks: 400 bytes on disk against
  // 412 written differ without a byte being looked at.
  const bool same = written && size == fileSize && std::memcmp(held, written, size) == 0;
  std::free(held);
  std::free(written);
  return same;
}

}  // namespace

std::u16string DefaultPreferencesFilePath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  QString path = folder + u'/' + QString::fromUtf16(kOrganisationName) + u'/' + QString::fromUtf16(kApplicationName) +
                 u'/' + QString::fromUtf16(kPreferencesFileName);
  return path.toStdU16String();
}

std::u16string PreferencesFilePath() {
  return gPreferencesFilePath.empty() ? DefaultPreferencesFilePath() : gPreferencesFilePath;
}

std::u16string SetPreferencesFilePath(std::u16string_view path) {
  std::u16string previous = std::move(gPreferencesFilePath);
  gPreferencesFilePath = path;
  return previous;
}

ResultCode SaveAppPreferencesFile() {
  std::u16string path = PreferencesFilePath();
  // A file that already holds the preferences is left as it is: a quit with nothing changed writes nothing
  // and waits for no disk.
  if (FileHoldsPreferences(path)) return kResultOk;
  QDir().mkpath(QFileInfo(QString::fromStdU16String(path)).absolutePath());
  return SaveFileSafely(path, WritePreferencesFile, nullptr);
}

ResultCode LoadAppPreferencesFile() {
  StreamHandle stream = kNoStream;
  ResultCode result = OpenFileStreamForRead(&stream, ToLocalPath(PreferencesFilePath()).c_str());
  if (result == kResultOk) result = LoadAppPreferences(stream);
  if (stream != kNoStream) FreeStream(stream);
  return result;
}

ResultCode LoadAppPreferences(StreamHandle stream) {
  uint32_t tag = 0;
  uint32_t length = 0;
  uint8_t* payload = nullptr;
  if (ResultCode code = ReadRecord(stream, &tag, &length, &payload)) return code;
  if (tag != Tag::kFileStart) return kResultFailed;

  // Starting from the live values lets a preference that no record sets keep its present value.
  PreferencesRecord record = LivePreferences();
  int recordsRead = 0;
  ResultCode result = kResultOk;
  for (;;) {
    // Peeking leaves the record in place for the reader that its tag selects. Tag 15000 goes to
    // the document reader, 20500 to the application reader, and 21001 ends the loop with the
    // result still kResultOk.
    uint32_t next = PeekRecordTag(stream);
    if (next >= Tag::kFirstDocument && next <= Tag::kLastDocument) {
      result = ReadDocumentPreference(stream, &record.documentPreferences);
    } else if (next >= Tag::kFirstApplication && next < kFirstForeignTag) {
      ApplicationColourList colours{};
      int colourListRead = 0;
      result = ReadAppPreferences(stream, &record, &colours, &colourListRead);
      // The list is kept outside the record and applied before the result is checked, so it takes
      // effect even when this read reports a failure.
      if (colourListRead) SetApplicationColourList(colours);
    } else {
      break;
    }
    if (result != kResultOk) break;
    ++recordsRead;
  }
  // A failure does not undo earlier records: if the fourth fails, the three before it are still
  // installed and the failure is returned. If the first fails, the live preferences stay
  // untouched.
  if (recordsRead > 0) {
    DerivePreferenceValues(&record);
    InstallLivePreferences(record);
  }
  return result;
}
