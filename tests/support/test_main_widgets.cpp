// Test entry point for the program's widgets: a QApplication (offscreen unless a display is asked for).
#include <gtest/gtest.h>
#include <QApplication>

#include "tests/support/table_leak_check.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  vmrtest::AddTableLeakCheck();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
