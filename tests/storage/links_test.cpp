/*
 * Turns link texts into addresses and kinds, adds query pairs to web links, percent-encodes text
 * and opens web links through a recording host. The results are compared as whole strings, so
 * scheme, folder, escapes and the order of the pairs all count. LinkHost stands in for the
 * browser: it notes what it is asked to open and answers with the result a test has set.
 */
#include "storage/links.h"

#include <gtest/gtest.h>

#include <QUrl>

#include "foundation/host_services.h"
#include "tests/support/recording_host.h"

namespace links_test {

struct LinkCase {
  const char16_t* link;
  int kind;
  std::u16string address;
};

TEST(Links, KindsAndAddressesFollowTheSchemeAndTheExtension) {
  const std::u16string program = u"/opt/vmr app/";
  const std::u16string programUrl =
      QUrl::fromLocalFile(QString::fromStdU16String(program)).toString(QUrl::FullyEncoded).toStdU16String();
  // The space in the folder makes the escape visible; checking it here keeps a difference in QUrl
  // from looking like one in LinkToUrl.
  ASSERT_EQ(programUrl, u"file:///opt/vmr%20app/");
  const LinkCase cases[] = {
      {u"HTTP://x", kLinkHttp, u"HTTP://x"},
      {u"mailto:a", kLinkOther, u"mailto:a"},
      {u"sketchapp://Samples/a.vmr", kLinkDocument, programUrl + u"Samples/a.vmr"},
      {u"rdb://h/p/x.rdb", kLinkCollection, u"http://h/p/x.rdb"},
      {u"rdl://h/p/x", kLinkDocument, u"http://h/p/x"},
      {u"https://h/A.VMR", kLinkDocument, u"https://h/A.VMR"},
      {u"file:///f/i.rdb", kLinkCollection, u"file:///f/i.rdb"},
      {u"help://x.vmr", kLinkHelp, u""},     // help links name no documents; no help folder here
      {u"1:a.vmr", kLinkOther, u"1:a.vmr"},  // no scheme: a digit before the colon
      {u".vmr", kLinkOther, u".vmr"},
  };
  vmrtest::RecordingHost host;
  for (const LinkCase& c : cases) {
    // Starts at -1 so that a call which never writes the kind shows up.
    int kind = -1;
    ResultCode error = 0;
    LinkBases bases;
    bases.documentFolder = u"/doc/";
    bases.programFolder = program;
    bases.linkKind = &kind;
    const std::u16string address = LinkToUrl(bases, c.link, &error);
    EXPECT_EQ(kind, c.kind) << QString::fromStdU16String(c.link).toStdString();
    EXPECT_EQ(address, c.address) << QString::fromStdU16String(c.link).toStdString();
    EXPECT_EQ(error, c.kind == kLinkHelp ? kResultHelpMissing : 0);
  }
}

TEST(Links, ADocumentLinkNeedsADocumentWithAFile) {
  ResultCode error = 0;
  LinkBases bases;
  bases.programFolder = u"/p/";
  EXPECT_EQ(LinkToUrl(bases, u"sketchdoc://a.vmr", &error), u"");
  EXPECT_EQ(error, kResultNoDocumentFolder);
  bases.documentFolder = u"/d/";
  // error still holds the code of the first call, so the zero checked next has to be written by
  // this one.
  EXPECT_EQ(LinkToUrl(bases, u"sketchdoc://a.vmr", &error), u"file:///d/a.vmr");
  EXPECT_EQ(error, 0);
}

TEST(Links, WebLinkCodesBecomeQueryPairsAtTheEnd) {
  struct Case {
    std::u16string link;
    std::u16string expected;
  };
  // Codes count in front of the address, not behind it. The first pair is joined with ? and later
  // ones with &, and ?Q goes without leaving a pair.
  const Case cases[] = {
      {u"?Qhttp://h/", u"http://h/"},
      {u"?P?V?Bhttp://h/", u"http://h/?product=Velmorand%20Version%205&version=5.01&build=0984"},
      {u"?V?Q?Bhttp://h/", u"http://h/?version=5.01&build=0984"},
      {u"http://h/?V", u"http://h/?V"},
  };
  for (const Case& c : cases) {
    std::u16string text = c.link;
    AppendWebLinkQuery(text);
    EXPECT_EQ(text, c.expected);
  }
  // A pair that would pass the link's capacity is left out; its code still goes.
  std::u16string longLink = u"?Vhttp://h/" + std::u16string(kWebLinkCapacity - 20, u'a');
  // Without its code the link is 9 + capacity - 20, so capacity - 11 characters long. The pair
  // ?version=5.01 has 13, which would make capacity + 2, two too many.
  AppendWebLinkQuery(longLink);
  EXPECT_EQ(longLink, u"http://h/" + std::u16string(kWebLinkCapacity - 20, u'a'));
}

TEST(Links, PercentEncodingWritesUtf8BytesAndStopsAtItsLimit) {
  std::u16string value = u"a b\u00e9-._~/";
  EXPECT_EQ(PercentEncode(value), 1);
  EXPECT_EQ(value, u"a%20b%C3%A9-._~%2F");
  std::u16string tooLong(100, u' ');  // 300 characters once encoded
  // A refusal must leave the text as it was, not half encoded.
  EXPECT_EQ(PercentEncode(tooLong), 0);
  EXPECT_EQ(tooLong, std::u16string(100, u' '));
  std::u16string tooManyBytes(128, u'\u00e9');  // 256 bytes of UTF-8
  EXPECT_EQ(PercentEncode(tooManyBytes), 0);
}

// A host that records the links it is asked to open and answers with a set result.
class LinkHost : public vmrtest::RecordingHost {
 public:
  ResultCode OpenLink(const std::u16string* name, const std::u16string& link, int origin) override {
    opened.push_back(link);
    origins.push_back(origin);
    named = name != nullptr;
    return result;
  }
  std::vector<std::u16string> opened;
  std::vector<int> origins;
  bool named = false;
  ResultCode result = 0;
};

TEST(Links, WebLinksOpenAsTheProgramsOwnAndShowTheirFailure) {
  LinkHost host;
  EXPECT_EQ(OpenWebLinkById(1), 0);
  host.result = kResultLinkNotOpened;
  EXPECT_EQ(OpenWebLink(u"?Bhttps://h/x"), kResultLinkNotOpened);
  host.result = kResultCancelled;
  EXPECT_EQ(OpenWebLink(u"https://h/y"), kResultCancelled);
  EXPECT_EQ(host.opened, (std::vector<std::u16string>{u"help://Reference Center/index.html", u"https://h/x?build=0984",
                                                      u"https://h/y"}));
  EXPECT_EQ(host.origins, (std::vector<int>(3, HostServices::kLinkFromProgram)));
  // named keeps the answer of the last call alone, here that of the cancelled link.
  EXPECT_FALSE(host.named);
  // Only the failure shows its alert ("That URL cannot be opened in a browser."); a cancel shows nothing.
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].text, u"That URL cannot be opened in a browser.");
}

}  // namespace links_test
