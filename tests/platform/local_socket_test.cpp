/*
 * Exercises a listener and client that talk over a Unix domain socket file, covering message
 * exchange, ownership of the file, failed connections and the refusal of peers from another user.
 * The listener lives on the test's thread and is served by its event loop, while a blocking client
 * runs on a second thread, or the other side runs in a forked child. Handlers and client lambdas
 * write to locals of the test, which are read once the thread or child has ended. Each test has a
 * temporary folder of its own, so socket names never collide.
 */
#include "platform/local_socket.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace local_socket_test {

// Limit of one blocking client call. Connect, Send and ReceiveLine in a row can take 15 s, which
// stays inside the 20 s (4 * kTimeoutMs) that RunBeside and WaitFor go on serving events.
constexpr int kTimeoutMs = 5000;
constexpr uid_t kNobody = 65534;

// Runs work on a thread while this one serves the event loop; false when it did not end in time.
bool RunBeside(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    work();
    done = true;
  });
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done && elapsed.elapsed() < 4 * kTimeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The work holds references to the caller's locals, and destroying a thread that is still
  // joinable would terminate the program, so the join must come before returning.
  other.join();
  return done;
}

sockaddr_un UnixAddress(const QByteArray& file) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // At most one byte less than sun_path holds is copied, so the zeroed last byte still ends the
  // string; a longer name is cut short.
  std::memcpy(address.sun_path, file.constData(), std::min(sizeof address.sun_path - 1, size_t(file.size())));
  return address;
}

// A socket bound at path whose process "ended": the file stays, nothing listens.
void LeaveSocketFile(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = UnixAddress(QFile::encodeName(path));
  // Binding creates the file, and closing the descriptor does not remove it. As listen is never
  // called, a later connect to it is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

class LocalSocketTest : public ::testing::Test {
 protected:
  QString Path() const { return folder_.filePath(QStringLiteral("channel")); }
  QTemporaryDir folder_;
};

TEST_F(LocalSocketTest, ARequestOfAnySizeReachesTheListenerAndItsAnswerComesBack) {
  for (const qsizetype size : {qsizetype(1), qsizetype(3 << 20)}) {
    SCOPED_TRACE(size);
    int served = 0;
    LocalListener listener([&](LocalConnection& connection) {
      // A large request may arrive in pieces, with the handler called before it is whole. The
      // newline is the request's last byte, so until it is there the handler leaves without
      // answering; 3 << 20 bytes are then answered with "3145728".
      if (!connection.received().endsWith('\n')) return;
      ++served;
      EXPECT_TRUE(connection.Send(QByteArray::number(connection.received().size()) + '\n'));
    });
    ASSERT_TRUE(listener.Listen(Path()));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &status), 0);
    // Only the owner may read or write the socket file, which keeps other users from connecting to
    // it.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const QByteArray request = QByteArray(size - 1, 'x') + '\n';
    QByteArray answer;
    bool connected = false;
    ASSERT_TRUE(RunBeside([&] {
      LocalClient client;
      connected = client.Connect(Path(), kTimeoutMs) && client.Send(request, kTimeoutMs);
      answer = client.ReceiveLine(kTimeoutMs);
    }));
    EXPECT_TRUE(connected);
    EXPECT_EQ(answer, QByteArray::number(size) + '\n');
    EXPECT_EQ(served, 1);
  }
}

TEST_F(LocalSocketTest, AListenerTakesThePlaceOfAFileLeftBehindAndRemovesItsOwnOnClose) {
  LeaveSocketFile(Path());
  LocalListener listener([](LocalConnection& connection) { connection.Send("here\n"); });
  ASSERT_TRUE(listener.Listen(Path()));
  QByteArray answer;
  ASSERT_TRUE(RunBeside([&] {
    LocalClient client;
    if (client.Connect(Path(), kTimeoutMs) && client.Send("?\n", kTimeoutMs)) answer = client.ReceiveLine(kTimeoutMs);
  }));
  EXPECT_EQ(answer, "here\n");
  listener.Close();
  EXPECT_FALSE(QFile::exists(Path()));
}

// A copy started beside a running one leaves the running one's name alone; a copy that quits removes only the
// file it made, not the one a later copy made in its place.
TEST_F(LocalSocketTest, ANameInUseIsNotTakenAndCloseRemovesOnlyTheListenersOwnFile) {
  // The answer tells which listener stands behind the path, as each one sends its own word.
  const auto answerOf = [this] {
    QByteArray answer;
    EXPECT_TRUE(RunBeside([&] {
      LocalClient client;
      if (client.Connect(Path(), kTimeoutMs) && client.Send("?\n", kTimeoutMs)) answer = client.ReceiveLine(kTimeoutMs);
    }));
    return answer;
  };
  LocalListener first([](LocalConnection& connection) { connection.Send("first\n"); });
  ASSERT_TRUE(first.Listen(Path()));
  {
    // The inner scope destroys the second listener before the path is tried again, so its
    // destruction must leave the first one's file alone too.
    LocalListener second([](LocalConnection& connection) { connection.Send("second\n"); });
    EXPECT_FALSE(second.Listen(Path()));
  }
  EXPECT_EQ(answerOf(), "first\n") << "the running listener keeps its name";

  // Removing the file takes away only the name: the first listener still holds its socket but
  // can't be reached, and the third can bind a new file there.
  ASSERT_TRUE(QFile::remove(Path()));
  LocalListener third([](LocalConnection& connection) { connection.Send("third\n"); });
  ASSERT_TRUE(third.Listen(Path()));
  first.Close();
  EXPECT_TRUE(QFile::exists(Path())) << "the first listener's file had gone: the file there is the third's";
  EXPECT_EQ(answerOf(), "third\n");
  third.Close();
  EXPECT_FALSE(QFile::exists(Path()));
}

TEST_F(LocalSocketTest, ConnectingWhereNoneListensFailsAtOnce) {
  LeaveSocketFile(Path());
  const QString nothing = folder_.filePath(QStringLiteral("nothing"));
  const QString tooLong = folder_.filePath(QString(120, QLatin1Char('n')));
  // In turn: a file nobody listens on, no file, and a name of 120 characters, more than the 108
  // bytes of sun_path on Linux.
  for (const QString& path : {Path(), nothing, tooLong}) {
    SCOPED_TRACE(path.toStdString());
    LocalClient client;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(client.Connect(path, kTimeoutMs));
    EXPECT_LT(elapsed.elapsed(), kTimeoutMs);
    EXPECT_FALSE(client.IsConnected());
  }
  LocalListener listener([](LocalConnection&) {});
  EXPECT_FALSE(listener.Listen(tooLong));
}

TEST_F(LocalSocketTest, AListenerClosedWhileServingEndsTheConnectionWithoutAnAnswer) {
  // Close is called from inside the listener's own handler, while the connection being served is
  // still in use by the caller.
  LocalListener listener([&](LocalConnection&) { listener.Close(); });
  ASSERT_TRUE(listener.Listen(Path()));
  // Both start with values the checks reject, so a client that returns early fails the test.
  QByteArray answer = "unset";
  bool stillConnected = true;
  ASSERT_TRUE(RunBeside([&] {
    LocalClient client;
    if (!client.Connect(Path(), kTimeoutMs) || !client.Send("?\n", kTimeoutMs)) return;
    answer = client.ReceiveLine(kTimeoutMs);
    stillConnected = client.IsConnected();
  }));
  EXPECT_TRUE(answer.isEmpty());
  EXPECT_FALSE(stillConnected);
  EXPECT_FALSE(listener.IsListening());
}

// Another user's end of a connection, from a child process that runs as that user. The socket's folder and
// file are opened to all so that only the peer check stands between the two.
class OtherUserTest : public LocalSocketTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as root to take another user's part";
    ASSERT_EQ(::chmod(QFile::encodeName(folder_.path()).constData(), 0777), 0);
  }
  // Forks a child that runs part as the other user and ends with its result as exit status.
  pid_t AsOtherUser(const std::function<int()>& part) {
    const pid_t child = ::fork();
    // The group is changed first, because after setuid the process no longer has the right to.
    // _exit skips destructors and test teardown, which would otherwise run a second time in the
    // child.
    if (child == 0) {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
      ::_exit(part());
    }
    return child;
  }
  // Serves the event loop until the child ends; its exit status, or -1.
  int WaitFor(pid_t child) {
    QElapsedTimer elapsed;
    elapsed.start();
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child runs, leaving time to serve the listener the
    // child talks to.
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (elapsed.elapsed() > 4 * kTimeoutMs) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(OtherUserTest, AListenerEndsAConnectionFromAnotherUserUnread) {
  int served = 0;
  LocalListener listener([&](LocalConnection&) { ++served; });
  ASSERT_TRUE(listener.Listen(Path()));
  // Without this the mode 0600 would stop the child at connect, with status 91, before the
  // listener could judge its peer.
  ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0666), 0);
  const QByteArray file = QFile::encodeName(Path());
  const pid_t child = AsOtherUser([&file] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = UnixAddress(file);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 91;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would kill the child.
    if (::send(fd, "x\n", 2, MSG_NOSIGNAL) != 2) return 0;  // already ended
    char byte;
    return ::recv(fd, &byte, 1, 0) <= 0 ? 0 : 92;  // ended by the listener, no answer
  });
  EXPECT_EQ(WaitFor(child), 0);
  EXPECT_EQ(served, 0);
}

TEST_F(OtherUserTest, AClientRefusesAListenerOfAnotherUser) {
  const QByteArray file = QFile::encodeName(Path());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = AsOtherUser([&file, &ready] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = UnixAddress(file);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::chmod(file.constData(), 0666) != 0)
      return 93;
    // The byte is sent only once the socket is listening and open to others, so the parent can't
    // connect too early.
    if (::write(ready[1], "r", 1) != 1) return 94;
    const int peer = ::accept(fd, nullptr, nullptr);
    char byte;
    return peer >= 0 && ::recv(peer, &byte, 1, 0) <= 0 ? 0 : 95;  // closed without a word
  });
  ::close(ready[1]);
  char byte = 0;
  // With the parent's write end closed, a child that exits early brings end of file: read returns
  // 0 and the assertion fails instead of hanging.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  LocalClient client;
  EXPECT_FALSE(client.Connect(Path(), kTimeoutMs));
  // Status 0 means the child did accept a connection and got no byte from it, so the refusal came
  // after connecting.
  EXPECT_EQ(WaitFor(child), 0);
}

}  // namespace local_socket_test
