// The application's clipboard: what it says it offers, asked question by question and within a hold that
// reads the offered formats once.
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <functional>

#include "tests/support/counting_mime_data.h"

namespace clipboard_test {

using vmrtest::CountingMimeData;

class ApplicationClipboardTest : public testing::Test {
 protected:
  void SetUp() override { previous_ = SetClipboardPort(nullptr); }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    SetClipboardPort(previous_);
  }

  ClipboardPort* previous_ = nullptr;
};

struct Answers {
  bool text, image, script, png, urls;
  bool operator==(const Answers&) const = default;
};

Answers Ask() {
  ClipboardPort& clipboard = Clipboard();
  return {clipboard.HasText(), clipboard.HasImage(), clipboard.HasFormat(QStringLiteral("VMR500ScriptFormat")),
          clipboard.HasFormat(QStringLiteral("image/png")), clipboard.HasFormat(QStringLiteral("text/uri-list"))};
}

// Whatever the clipboard holds, a hold answers as the questions asked one by one do.
TEST_F(ApplicationClipboardTest, AHoldAnswersAsTheQuestionsAskedOneByOne) {
  const struct {
    const char* name;
    std::function<void(QMimeData*)> fill;
    Answers expected;
  } cases[] = {
      {"nothing", [](QMimeData*) {}, {false, false, false, false, false}},
      {"text", [](QMimeData* d) { d->setText(QStringLiteral("abc")); }, {true, false, false, false, false}},
      {"addresses only",
       [](QMimeData* d) { d->setUrls({QUrl(QStringLiteral("file:///tmp/a.vmr"))}); },
       {true, false, false, false, true}},
      {"an image",
       [](QMimeData* d) { d->setImageData(QImage(4, 3, QImage::Format_ARGB32)); },
       {false, true, false, false, false}},
      {"script data and png bytes",
       [](QMimeData* d) {
         d->setData(QStringLiteral("VMR500ScriptFormat"), QByteArray(8, '\1'));
         d->setData(QStringLiteral("image/png"), QByteArray(8, '\2'));
       },
       {false, false, true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* data = new QMimeData;
    c.fill(data);
    QGuiApplication::clipboard()->setMimeData(data);
    const Answers asked = Ask();
    EXPECT_EQ(asked, c.expected);
    const ClipboardFormatsHeld held;
    EXPECT_EQ(Ask(), asked);
  }
  QGuiApplication::clipboard()->clear();
  const ClipboardFormatsHeld held;
  EXPECT_EQ(Ask(), (Answers{false, false, false, false, false}));
}

// A hold reads the formats once for all its questions, nested holds share that reading, and the questions
// after it, or after a write through the port, read anew.
TEST_F(ApplicationClipboardTest, AHoldReadsTheFormatsOnce) {
  int reads = 0;
  auto* data = new CountingMimeData(&reads);
  data->setText(QStringLiteral("abc"));
  QGuiApplication::clipboard()->setMimeData(data);
  Ask();
  EXPECT_GE(reads, 5);

  reads = 0;
  {
    const ClipboardFormatsHeld held;
    Ask();
    {
      const ClipboardFormatsHeld inner;
      Ask();
    }
    Ask();
    EXPECT_EQ(reads, 1);
  }
  Ask();
  EXPECT_GT(reads, 1);

  const ClipboardFormatsHeld held;
  EXPECT_TRUE(Clipboard().HasText());
  ClipboardPort& clipboard = Clipboard();
  ASSERT_TRUE(clipboard.Open());
  ASSERT_TRUE(clipboard.PutBytes(QStringLiteral("VMR500ScriptFormat"), QByteArray(4, '\3')));
  ASSERT_TRUE(clipboard.Close());
  EXPECT_EQ(Ask(), (Answers{false, false, true, false, false}));
}

}  // namespace clipboard_test
