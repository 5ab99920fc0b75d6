// Test entry point for engine tests: a QGuiApplication on the offscreen platform unless told otherwise.
#include <gtest/gtest.h>
#include <QGuiApplication>

#include "tests/support/table_leak_check.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  vmrtest::AddTableLeakCheck();
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
