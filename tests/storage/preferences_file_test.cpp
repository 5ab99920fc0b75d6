/*
 * Checks the preferences file from the outside: when a save replaces it, where it lies by default,
 * and what a load changes in the running program. The fixture has already installed default
 * preferences and pointed the path into a scratch folder, so most tests save and then look at the
 * folder. The last test goes the other way, loading hand-built records and reading the values back
 * through the print, snapshot and sketch code.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <cstring>

#include "model/genera.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "render/print_layout.h"
#include "storage/preference_records.h"
#include "storage/preferences_file.h"
#include "tests/storage/preferences_fixture.h"

namespace preferences_file_test {

using vmrtest::Bytes;
using vmrtest::Cat;
using vmrtest::Record;
using vmrtest::U16;
using vmrtest::U32;

class PreferencesFileTest : public vmrtest::PreferencesTest {};

TEST_F(PreferencesFileTest, AFailedSaveLeavesTheOldFileAsItWas) {
  const std::string name = "prefs/Velmorand 5 Preferences.dat";
  const std::string old = "old preferences, not to be touched";
  // Renaming over a file needs write permission on its folder, not on the file itself, so the
  // expected failure has to come from heeding the file's own read-only mode, 0444.
  scratch_.WriteFile(name, old, 0444);
  PreferencesRecord r = LivePreferences();
  r.selectionMagnetism = 9;
  InstallLivePreferences(r);
  EXPECT_TRUE(IsFailure(SaveAppPreferencesFile()));
  EXPECT_EQ(scratch_.ReadFile(name), old);
  EXPECT_EQ(scratch_.ListNames("prefs"), "Velmorand 5 Preferences.dat") << "no temporary file is left";
}

TEST_F(PreferencesFileTest, SavingMakesAMissingFolderAndReplacesTheOldFile) {
  SetPreferencesFilePath(scratch_.WidePathOf("new/folder/prefs.dat"));
  ASSERT_EQ(SaveAppPreferencesFile(), kResultOk);
  std::string first = scratch_.ReadFile("new/folder/prefs.dat");
  // The explicit length 8 keeps the zero bytes, which would otherwise end the text at once. They
  // form a record with no payload: length 0, then tag 20001 (0x4E21), low byte first.
  EXPECT_EQ(first.substr(0, 8), std::string("\0\0\0\0\x21\x4E\0\0", 8));
  PreferencesRecord r = LivePreferences();
  r.selectionMagnetism = 5;
  InstallLivePreferences(r);
  ASSERT_EQ(SaveAppPreferencesFile(), kResultOk);
  EXPECT_NE(scratch_.ReadFile("new/folder/prefs.dat"), first);
  EXPECT_EQ(scratch_.ListNames("new/folder"), "prefs.dat");
}

// A save is a new file renamed over the old one; preferences the file already holds write nothing. A file
// that differs by a byte from what a save writes (a shorter one, a changed one) is saved over.
TEST_F(PreferencesFileTest, AFileThatHoldsThePreferencesIsNotWrittenAgain) {
  SetPreferencesFilePath(scratch_.WidePathOf("prefs.dat"));
  // Gives the inode number, or 0 when stat fails. The old file still exists while its replacement
  // is made, so a rename brings a different number and an untouched file keeps its own.
  const auto fileNumber = [this] {
    struct stat info {};
    return ::stat(scratch_.PathOf("prefs.dat").c_str(), &info) == 0 ? info.st_ino : ino_t(0);
  };
  ASSERT_EQ(SaveAppPreferencesFile(), kResultOk);
  const std::string saved = scratch_.ReadFile("prefs.dat");
  const ino_t first = fileNumber();
  ASSERT_EQ(SaveAppPreferencesFile(), kResultOk);
  EXPECT_EQ(fileNumber(), first);
  EXPECT_EQ(scratch_.ListNames(), "prefs.dat") << "no temporary file is made";

  std::string changedByte = saved;
  changedByte[changedByte.size() / 2] = char(changedByte[changedByte.size() / 2] ^ 1);
  // One byte short, one bit flipped at the same length, and one zero byte too long. Comparing
  // sizes alone would miss the second; comparing only the expected bytes would miss the third.
  for (const std::string& stored : {saved.substr(0, saved.size() - 1), changedByte, saved + '\0'}) {
    scratch_.WriteFile("prefs.dat", stored);
    // Taken after the scratch write, so only the save can account for a new number.
    const ino_t before = fileNumber();
    ASSERT_EQ(SaveAppPreferencesFile(), kResultOk);
    EXPECT_NE(fileNumber(), before);
    EXPECT_EQ(scratch_.ReadFile("prefs.dat"), saved);
  }
}

TEST_F(PreferencesFileTest, WithoutAFileThePreferencesStay) {
  PreferencesRecord before = LivePreferences();
  EXPECT_EQ(LoadAppPreferencesFile(), kResultFileNotFound);
  EXPECT_EQ(std::memcmp(&LivePreferences(), &before, sizeof before), 0);
}

TEST_F(PreferencesFileTest, TheDefaultFileIsInTheProgramsDataFolder) {
  QString organisation = QCoreApplication::organizationName();
  QString application = QCoreApplication::applicationName();
  QCoreApplication::setOrganizationName(QStringLiteral("TNX Technologies, Inc."));
  QCoreApplication::setApplicationName(QStringLiteral("Velmorand"));
  QString programFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // The names go back before the default path is asked for, so that path must name the Velmorand
  // folder whatever the test program calls itself.
  QCoreApplication::setOrganizationName(organisation);
  QCoreApplication::setApplicationName(application);

  EXPECT_EQ(QString::fromStdU16String(DefaultPreferencesFilePath()),
            programFolder + QStringLiteral("/Velmorand 5 Preferences.dat"));
  std::u16string scratchPath = SetPreferencesFilePath(u"");
  EXPECT_EQ(PreferencesFilePath(), DefaultPreferencesFilePath());
  EXPECT_EQ(SetPreferencesFilePath(scratchPath), u"");
  EXPECT_EQ(PreferencesFilePath(), scratchPath);
}

TEST_F(PreferencesFileTest, TheEngineWorksWithWhatWasLoaded) {
  // A 10020 payload is a two-byte slot number followed by a four-byte colour; this one fills slot
  // 3, which is checked in the new sketch below.
  Bytes file = Cat({Record(20001), Record(10041, U16(2)), Record(10020, Cat({U16(3), U32(0x00102030)})),
                    Record(20004, U16(120)), Record(20006, U32(300)), Record(20026, U16(7))});
  ASSERT_EQ(LoadBytes(file), kResultOk);

  EXPECT_EQ(PrintScreenResolution(), 120);
  EXPECT_EQ(SnapshotBudget(0, Genus::kLocus), 300);
  Sketch* sketch = NewSketch(nullptr);
  ASSERT_NE(sketch, nullptr);
  EXPECT_EQ(sketch->preferences.distanceUnit, 2);
  EXPECT_EQ(sketch->preferences.colourSlots[3], 0x00102030u);
  EXPECT_DOUBLE_EQ(sketch->transformParams.distance[0], 120.0) << "one inch at 120 pixels per inch";
  DestroySketch(sketch);
}

}  // namespace preferences_file_test
