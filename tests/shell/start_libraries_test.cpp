// What a start of the program loads: the libraries of what a start does not use (the metafile reader, the
// OpenGL back buffer, the audio output) come with their modules when first used, never with the program.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

namespace vmrtest {
namespace {

// The libraries the dynamic loader loads with the program, one a line, as it lists them when asked to list
// them only.
QByteArray LibrariesLoadedAtStart() {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(VMR_PROGRAM_PATH), {});
  if (!program.waitForFinished(-1) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
    return {};
  return program.readAllStandardOutput();
}

TEST(StartLibraries, WhatAStartDoesNotUseIsNotLoadedWithTheProgram) {
  const QByteArray loaded = LibrariesLoadedAtStart();
  // The list is a real one: the program's own toolkit is in it.
  ASSERT_TRUE(loaded.contains("libQt6Widgets")) << loaded.toStdString();
  for (const char* library : {"libemf2svg", "libuemf", "libQt6OpenGL.", "libQt6Multimedia"})
    EXPECT_FALSE(loaded.contains(library)) << library << " is loaded with the program";
}

}  // namespace
}  // namespace vmrtest
