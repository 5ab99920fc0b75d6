// The host's services for support files, help, text code pages and 8-bit text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstdlib>
#include <string>

#include "foundation/text_encodings.h"
#include "shell/app/shell_host.h"
#include "storage/links.h"
#include "tests/shell/program_folder_entry.h"
#include "tests/support/scratch_folder.h"

namespace support_files_test {

using vmrtest::ProgramFolderEntry;

TEST(SupportFiles, CopiesReplaceTheTargetAndNameWhatWentWrong) {
  ShellHost host;
  vmrtest::ScratchFolder target;
  ProgramFolderEntry support("Support Files");
  ASSERT_TRUE(support.made());
  ASSERT_TRUE(support.Write("wbm5.jar", "applet"));
  target.WriteFile("wbm5.jar", "older applet");
  const std::u16string folder = QString::fromStdString(target.Path()).toStdU16String();
  EXPECT_EQ(CopySupportFileByKind(0, folder), 0);
  EXPECT_EQ(target.ReadFile("wbm5.jar"), "applet");
  EXPECT_EQ(target.ListNames(), "wbm5.jar");
  // The example tools are not there; a folder that does not exist cannot be written to.
  EXPECT_EQ(CopySupportFileByKind(1, folder), 457);
  EXPECT_EQ(CopySupportFileByKind(0, folder + u"/missing"), 458);
}

// The help folder the build puts beside the program, moved aside while the test runs.
class HelpFolderAside {
 public:
  HelpFolderAside() : path_(QDir(QCoreApplication::applicationDirPath()).filePath("Velmorand Help")) {
    // A run cut short left it aside: it comes back first.
    if (!QDir(path_).exists()) QDir().rename(path_ + kAside, path_);
    QDir(path_ + kAside).removeRecursively();
    moved_ = QDir(path_).exists() && QDir().rename(path_, path_ + kAside);
  }
  ~HelpFolderAside() {
    if (moved_) QDir().rename(path_ + kAside, path_);
  }
  HelpFolderAside(const HelpFolderAside&) = delete;
  HelpFolderAside& operator=(const HelpFolderAside&) = delete;

 private:
  static constexpr const char* kAside = " (aside)";
  QString path_;
  bool moved_ = false;
};

TEST(SupportFiles, HelpLinksNeedTheHelpFolderBesideTheProgram) {
  ShellHost host;
  HelpFolderAside aside;
  EXPECT_EQ(host.HelpFolderUrl(), u"");
  ResultCode error = 0;
  EXPECT_EQ(LinkToUrl({}, u"help://Reference Center/index.html", &error), u"");
  EXPECT_EQ(error, kResultHelpMissing);
  ProgramFolderEntry help("Velmorand Help");
  ASSERT_TRUE(help.made());
  const QString folder = QDir(QCoreApplication::applicationDirPath()).canonicalPath() + "/Velmorand Help/";
  EXPECT_EQ(host.HelpFolderUrl(), QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded).toStdU16String());
  EXPECT_EQ(LinkToUrl({}, u"help://a.htm", &error), host.HelpFolderUrl() + u"a.htm");
  EXPECT_EQ(error, 0);
}

TEST(TextCodePages, InstalledMeansInTheTableWithAConverter) {
  ShellHost host;
  EXPECT_TRUE(host.IsCodePageInstalled(kEncodingWindowsLatin));
  EXPECT_TRUE(host.IsCodePageInstalled(kEncodingMacRoman));
  EXPECT_FALSE(host.IsCodePageInstalled(-1));
  EXPECT_FALSE(host.IsCodePageInstalled(kEncodingCount));
  for (int index = 0; index < kEncodingCount; ++index) {
    if (kCodePageTable[size_t(index)].codePage == 0) {
      EXPECT_FALSE(host.IsCodePageInstalled(index)) << index;
    }
  }
  // The locale here names no 8-bit code page of the table.
  const int language = host.GetLanguageIndex();
  EXPECT_TRUE(language == kEncodingWindowsLatin || host.IsCodePageInstalled(language));
}

TEST(TextCodePages, EightBitTextBecomesWideTextInTheBufferOrANewBlock) {
  ShellHost host;
  const EncodingIndex keep = DefaultEncodingIndex();
  SetDefaultEncodingIndex(kEncodingWindowsLatin);
  char16_t buffer[260] = {};
  EXPECT_EQ(host.NarrowToWide("Caf\xe9", buffer, nullptr), 0);
  EXPECT_EQ(std::u16string(buffer), u"Caf\u00e9");
  // Past the buffer's 260 characters only a new block holds the text.
  const std::string longText(300, 'a');
  EXPECT_EQ(host.NarrowToWide(longText.c_str(), buffer, nullptr), 32);
  char16_t* made = nullptr;
  EXPECT_EQ(host.NarrowToWide(longText.c_str(), nullptr, &made), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(std::u16string(made), std::u16string(300, u'a'));
  std::free(made);
  EXPECT_EQ(host.NarrowToWide(nullptr, buffer, nullptr), 32);
  SetDefaultEncodingIndex(keep);
}

}  // namespace support_files_test
