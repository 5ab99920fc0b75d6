#pragma once
// What the shell tests share: a scratch home (settings, preferences and the running-copy socket live there)
// and the engine's state put back afterwards.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QSettings>

#include <functional>
#include <string>

#include "tests/support/scratch_folder.h"

namespace vmrtest {

class ShellTest : public ::testing::Test {
 protected:
  ShellTest();
  ~ShellTest() override;

  ScratchFolder home_;

 private:
  QByteArray keepHome_;
  std::u16string keepPreferencesPath_;
};

// Writes a document of one page at path, built by build while the page is the current sketch.
void WriteOnePageDocument(const std::string& path, const std::function<void()>& build);

}  // namespace vmrtest
