/*
 * Runs downloads against servers on the local machine and checks the bytes, alerts and requests
 * that result. Answer picks a canned response by path, Address turns such a path into the UTF-16
 * URL the download calls take, and StreamText reads back what FetchUrl stored. Some tests call
 * FetchUrl, which returns when the fetch is over; others drive a job by hand with StartDownload,
 * PollDownload and FreeDownloadJob, then read the result buffer and free it. The HTTPS test uses
 * its own TLS server instead of the fixture's.
 */
#include "storage/downloads.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "foundation/idle_tasks.h"
#include "foundation/stream_handles.h"
#include "storage/links.h"
#include "tests/storage/tls_loopback_server.h"
#include "tests/support/fake_clock.h"
#include "tests/support/loopback_server.h"
#include "tests/support/progress_host.h"
#include "tests/support/scratch_folder.h"

namespace {

using vmrtest::LoopbackServer;

// 70 * 1,048,576 = 73,400,320 bytes. The /huge case expects no stream, so this must stay above the
// largest body a fetch accepts.
constexpr uint64_t kOversize = 70ull << 20;

LoopbackServer::Response Answer(const std::string& path) {
  LoopbackServer::Response r;
  // Paths are compared as they arrive in the request, so the "/a b" case reaches this branch only
  // if the space was sent as %20; sent otherwise, it would end in the 404 at the bottom.
  if (path == "/ok" || path == "/a%20b") {
    r.body = "sketch bytes";
  } else if (path == "/missing") {
    r.status = 404;
    r.body = "no such page";
  } else if (path == "/broken") {
    r.status = 500;
    r.body = "server fault";
  } else if (path == "/empty") {
    r.status = 204;
  } else if (path == "/to-file") {
    r.status = 302;
    r.headers = "Location: file:///etc/passwd\r\n";
  } else if (path == "/moved") {
    r.status = 302;
    r.headers = "Location: /ok\r\n";
  } else if (path == "/huge") {
    r.generatedBytes = kOversize;
  } else if (path == "/stalled") {
    r.body = "first bytes";
    r.stall = true;
  } else {
    r.status = 404;
  }
  return r;
}

// Empties the stream into a string. The block comes back owned by the caller and is released with
// std::free, and the explicit size means no terminating zero is needed.
std::string StreamText(StreamHandle stream) {
  uint32_t size = 0;
  void* block = TakeStreamContents(stream, &size);
  std::string text(static_cast<const char*>(block), size);
  std::free(block);
  return text;
}

class DownloadsTest : public ::testing::Test {
 protected:
  std::u16string Address(const std::string& path) const {
    return QString::fromStdString(server_.Url(path)).toStdU16String();
  }
  vmrtest::ProgressHost progress_;
  LoopbackServer server_{Answer};
};

TEST_F(DownloadsTest, FetchingGivesTheBytesOrTheAlertOfTheAnswer) {
  struct Case {
    const char* path;
    ResultCode result;
    // Null means the fetch must fail and leave the stream at kNoStream.
    const char* bytes;
  };
  // These eight rows make nine requests, because /moved is followed by a second one for /ok. A new
  // row that redirects over http raises the extra count checked at the end.
  const Case cases[] = {
      {"/ok", 0, "sketch bytes"},
      {"/moved", 0, "sketch bytes"},  // a redirect over http is followed
      {"/a b", 0, "sketch bytes"},    // the address is sent in its encoded form
      {"/missing", kResultUrlNotFound, nullptr},
      {"/broken", kResultUrlUnavailable, nullptr},
      {"/empty", kResultUrlUnavailable, nullptr},  // complete, but no byte came
      {"/to-file", kResultUrlUnavailable, nullptr},
      {"/huge", kResultUrlUnavailable, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    StreamHandle stream = kNoStream;
    EXPECT_EQ(FetchUrl(Address(c.path), &stream), c.result);
    if (c.bytes) {
      // ASSERT leaves the test here, so StreamText is never handed kNoStream.
      ASSERT_NE(stream, kNoStream);
      EXPECT_EQ(StreamText(stream), c.bytes);
    } else {
      EXPECT_EQ(stream, kNoStream);
    }
  }
  // The redirect to a local file was refused, not followed: the server saw every request and nothing asked
  // for more.
  EXPECT_EQ(server_.Requests().size(), std::size(cases) + 1);
}

TEST_F(DownloadsTest, TheRequestNamesTheProgramAndAsksTheServerAfresh) {
  ResultCode result = 0;
  DownloadJob* job = StartDownload(Address("/ok"), 5000, &result);
  ASSERT_NE(job, nullptr);
  DownloadResult done{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!PollDownload(job, &done) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The job goes first and the buffer is read afterwards: the bytes outlive the job and belong to
  // the test, which frees them below.
  FreeDownloadJob(job);
  ASSERT_EQ(done.state, kDownloadComplete);
  EXPECT_EQ(done.httpStatus, 200);
  // The length comes from byteCount, here 12, since capacity may be larger than what was received.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(done.buffer), done.byteCount), "sketch bytes");
  EXPECT_GE(done.capacity, done.byteCount);
  std::free(done.buffer);
  // Must be an ASSERT, because the next line indexes the first request.
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_NE(server_.Requests()[0].find("User-Agent: VMR_5.01_Windows\r\n"), std::string::npos);
}

// Once the body stalls, the clock runs on to the progress window, whose Cancel the user then presses.
struct StallWatch {
  // Has to stay the first member: the callback receives only the IdleTask pointer and casts it
  // back to the whole StallWatch.
  IdleTask task{};
  vmrtest::FakeClock* clock;
  LoopbackServer* server;
  vmrtest::ProgressHost* progress;
};

// Does nothing until the server reports the stall, so the fake clock stands still while the first
// bytes travel. Each call after that moves the clock another 2000 and sets the flag again.
int PressCancelOnceStalled(IdleTask* task, int) {
  auto* watch = reinterpret_cast<StallWatch*>(task);
  if (watch->server->Stalling()) {
    watch->clock->Advance(2000);
    watch->progress->cancelled = true;
  }
  return 1;
}

TEST_F(DownloadsTest, CancellingDuringAStalledBodyStopsAndJoinsTheThread) {
  vmrtest::FakeClock clock;
  StallWatch watch;
  watch.clock = &clock;
  watch.server = &server_;
  watch.progress = &progress_;
  // Registered before the fetch because FetchUrl does not return until it is over, so the cancel
  // has to come from an idle call made during it.
  AddIdleTask(&watch.task, PressCancelOnceStalled, 5);
  StreamHandle stream = kNoStream;
  const ResultCode result = FetchUrl(Address("/stalled"), &stream);
  // The watch lives on this stack frame, so its task must be off the list before the test returns.
  RemoveIdleTask(&watch.task);
  EXPECT_EQ(result, kResultCancelled);
  EXPECT_EQ(stream, kNoStream);
  // The thread has let go of its connection by the time the fetch returns: the server sees the hang-up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The server notices the closed connection in its own time, hence the wait. It is measured on
  // the real steady clock, not on the fake one.
  while (server_.ClientHangUps() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(server_.ClientHangUps(), 1);
}

TEST_F(DownloadsTest, ANetworkFailureGivesTheAlertOfItsKind) {
  struct Case {
    int transfer;
    // Tells apart failures that share a transfer code: CURLE_COULDNT_CONNECT gives the network
    // alert with ENETUNREACH but the URL alert with ECONNREFUSED.
    long systemError;
    ResultCode alert;
  };
  const Case cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, 0, kResultServerUnavailable},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, kResultServerUnavailable},
      {CURLE_OPERATION_TIMEDOUT, 0, kResultServerTimedOut},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, kResultNetworkUnavailable},
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, kResultUrlUnavailable},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, kResultUrlUnavailable},
      {CURLE_PEER_FAILED_VERIFICATION, 0, kResultUrlUnavailable},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadFailureAlert(c.transfer, c.systemError), c.alert) << c.transfer;
  // A port nobody listens on refuses the connection.
  const std::string closed = "http://127.0.0.1:" + std::to_string(server_.port()) + "0/x";
  StreamHandle stream = kNoStream;
  EXPECT_EQ(FetchUrl(QString::fromStdString(closed).toStdU16String(), &stream), kResultUrlUnavailable);
}

TEST_F(DownloadsTest, OnlyHttpAndHttpsAreFetched) {
  for (const char16_t* address : {u"file:///etc/passwd", u"ftp://127.0.0.1/x", u"gopher://127.0.0.1/"}) {
    // Reset for each address, so a stream left by one round cannot affect the next.
    StreamHandle stream = kNoStream;
    EXPECT_EQ(FetchUrl(address, &stream), kResultUrlUnavailable);
    EXPECT_EQ(stream, kNoStream);
  }
}

}  // namespace

namespace {

// Fetches the same page twice, first without naming the server's authority, which must fail, then
// with its certificate supplied as the authority file, which must succeed.
TEST(HttpsDownloads, AServerIsTrustedOnlyWhenItsAuthorityIs) {
  vmrtest::TlsLoopbackServer server("secret page");
  ASSERT_TRUE(server.ready());
  vmrtest::ScratchFolder folder;
  folder.WriteFile("authority.pem", server.certificatePem());
  struct Case {
    bool trusted;
    int32_t state;
    ResultCode alert;
  };
  for (const Case c : {Case{false, kDownloadFailed, kResultUrlUnavailable}, Case{true, kDownloadComplete, 0}}) {
    // Built anew each round, so the authority file is set only in the round that asks for it.
    DownloadOptions options;
    if (c.trusted) options.authorityFile = folder.PathOf("authority.pem");
    ResultCode result = 0;
    DownloadJob* job =
        StartDownload(QString::fromStdString(server.Url("/page")).toStdU16String(), 5000, &result, options);
    ASSERT_NE(job, nullptr);
    DownloadResult done{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!PollDownload(job, &done) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FreeDownloadJob(job);
    EXPECT_EQ(done.state, c.state);
    EXPECT_EQ(done.alertCode, c.alert);
    // The failed round must report a byteCount of 0, which makes this the empty string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(done.buffer), done.byteCount), c.trusted ? "secret page" : "");
    std::free(done.buffer);
  }
  // Counts both rounds together: only the one that knew the authority may complete a handshake.
  EXPECT_EQ(server.handshakes(), 1);
}

}  // namespace
