/*
 * Starts and stops the engine and checks what is left standing: the reserve blocks, the stream
 * table, the shared registry, the class rows, the motion services and the preferences file. The
 * fixture frees the stream table first and swaps the tool folder scan for a counter, gToolScans,
 * which shows whether a start got as far as asking for it. Its destructor clears up even when an
 * assertion ended the test early.
 */
#include "storage/engine_start.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include "foundation/engine_memory.h"
#include "foundation/stream_handles.h"
#include "model/class_table.h"
#include "model/engine_state.h"
#include "model/obj_class.h"
#include "model/resource_registry.h"
#include "model/service_ops.h"
#include "storage/preferences_file.h"
#include "tests/storage/preferences_fixture.h"

namespace engine_start_test {

int gToolScans = 0;

class EngineStartTest : public vmrtest::PreferencesTest {
 protected:
  EngineStartTest() : start_(StartOps()) {
    gToolScans = 0;
    FreeStreamTable();
  }
  ~EngineStartTest() override {
    // Injected failures are switched off first, since the reserve allocated at the end would meet
    // them too.
    SetEngineHeapFailures(0, 0);
    ShutDownEngine();
    ClearEngineInteractionFlags();
    AllocateMemoryReserve();
  }
  static EngineStartOps StartOps() {
    EngineStartOps ops{};
    ops.QueueToolFolderScan = [] { ++gToolScans; };
    return ops;
  }
  bool PreferencesFileExists() const { return QFile::exists(QString::fromStdU16String(FilePath())); }

  EngineStartOpsInstaller start_;
};

TEST_F(EngineStartTest, AFailureAtAnyStepLeavesNothingBehind) {
  const GObjClass pointRow = GObjClassOf(ObjClass::kPoint);
  int failures = 0;
  // Each turn lets the failure come one allocation later, until a start gets through; 200 only
  // bounds the search.
  for (int skip = 0; skip < 200; ++skip) {
    SCOPED_TRACE(skip);
    // The reserve is dropped so that the start has to allocate it again and a failed start can be
    // seen to hold neither block.
    FreeMemoryReserve();
    SetEngineHeapFailures(skip, -1);
    const bool started = StartEngine();
    SetEngineHeapFailures(0, 0);
    if (started) {
      EXPECT_TRUE(EngineRunning());
      EXPECT_NE(SharedResourceRegistry(), nullptr);
      EXPECT_EQ(gToolScans, 1);
      ShutDownEngine();
      break;
    }
    ++failures;
    EXPECT_FALSE(EngineRunning());
    EXPECT_FALSE(SmallReserveHeld());
    EXPECT_FALSE(LargeReserveHeld());
    EXPECT_FALSE(StreamTableExists());
    EXPECT_EQ(SharedResourceRegistry(), nullptr);
    EXPECT_EQ(gToolScans, 0);
    // The registrations are put back as well.
    EXPECT_EQ(GObjClassOf(ObjClass::kPoint).ObjectSize, pointRow.ObjectSize);
  }
  // The reserve blocks, the stream table and the registry each fail the start.
  EXPECT_GE(failures, 3);
  EXPECT_FALSE(EngineRunning());
}

TEST_F(EngineStartTest, TheRunningEngineHoldsItsTablesAndShutDownFreesThem) {
  ASSERT_TRUE(StartEngine());
  EXPECT_TRUE(SmallReserveHeld());
  EXPECT_TRUE(LargeReserveHeld());
  EXPECT_TRUE(StreamTableExists());
  EXPECT_NE(SharedResourceRegistry(), nullptr);
  EXPECT_GT(GObjClassOf(ObjClass::kPoint).ObjectSize, 0u);
  const MotionServiceOps before = InstalledMotionServiceOps();
  EXPECT_NE(before.StepMotions, nullptr) << "the sketch tick steps the motion engine";
  EXPECT_NE(before.BeginDrag, nullptr);
  ShutDownEngine();
  EXPECT_EQ(InstalledMotionServiceOps().StepMotions, nullptr);
  EXPECT_FALSE(EngineRunning());
  EXPECT_FALSE(SmallReserveHeld());
  EXPECT_FALSE(LargeReserveHeld());
  EXPECT_FALSE(StreamTableExists());
  EXPECT_EQ(SharedResourceRegistry(), nullptr);
}

TEST_F(EngineStartTest, ThePreferencesFileIsWrittenOnlyAfterAQuitThatSaves) {
  // All three runs use one file path, so the run that saves must come last: a file it left would
  // fail the two checks for absence.
  ASSERT_TRUE(StartEngine());
  ShutDownEngine();
  EXPECT_FALSE(PreferencesFileExists());

  ASSERT_TRUE(StartEngine());
  SetPendingQuit(0, 1);
  ShutDownEngine();
  EXPECT_FALSE(PreferencesFileExists());

  ASSERT_TRUE(StartEngine());
  SetPendingQuit(1, 1);
  ClearPendingQuit();  // the request need not be standing any more
  ShutDownEngine();
  EXPECT_TRUE(PreferencesFileExists());
}

}  // namespace engine_start_test
