#include "platform/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The socket address of path; false when the path does not fit.
bool AddressOf(const QByteArray& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.isEmpty() || size_t(path.size()) >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
  return true;
}

int NewSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Whether the process at the other end of fd runs as this user.
bool PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
         peer.uid == ::geteuid();
}

// Waits until fd is ready for events or timeoutMs pass; false on time-out or error.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  QElapsedTimer elapsed;
  elapsed.start();
  for (;;) {
    const int left = std::max(0, timeoutMs - int(elapsed.elapsed()));
    const int ready = ::poll(&entry, 1, left);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// Writes all of bytes to a non-blocking socket, waiting up to timeoutMs each time it is full.
bool SendAll(int fd, const QByteArray& bytes, int timeoutMs) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, timeoutMs)) return false;
    } else {
      return false;
    }
  }
  return true;
}

constexpr int kServerSendTimeoutMs = 5000;

// Whether a listener takes connections at the socket address: one that does (or whose queue is full) belongs
// to a copy that runs; a file nobody listens on was left by one that ended.
bool SomeoneListens(const sockaddr_un& address) {
  const int fd = NewSocket();
  if (fd < 0) return false;
  const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const bool listens = result == 0 || errno == EAGAIN;
  ::close(fd);
  return listens;
}

}  // namespace

LocalConnection::LocalConnection(int fd) : fd_(fd) {}

LocalConnection::~LocalConnection() {
  notifier_.reset();
  ::close(fd_);
}

bool LocalConnection::Send(const QByteArray& bytes) { return SendAll(fd_, bytes, kServerSendTimeoutMs); }

bool LocalConnection::ReadAvailable() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      received_.append(buffer, n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
}

LocalListener::LocalListener(Reader reader) : reader_(std::move(reader)) {}

LocalListener::~LocalListener() { Close(); }

bool LocalListener::Listen(const QString& path) {
  Close();
  const QByteArray file = QFile::encodeName(path);
  sockaddr_un address;
  if (!AddressOf(file, &address)) return false;
  const int fd = NewSocket();
  if (fd < 0) return false;
  auto bound = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; };
  bool ok = bound();
  if (!ok && errno == EADDRINUSE && !SomeoneListens(address)) {
    // A file left there by a copy that did not end cleanly; another user's stays, and so does anything else
    // of that name.
    struct stat status {};
    if (::lstat(file.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::geteuid() &&
        ::unlink(file.constData()) == 0)
      ok = bound();
  }
  struct stat made {};
  if (ok)
    ok = ::chmod(file.constData(), S_IRUSR | S_IWUSR) == 0 && ::lstat(file.constData(), &made) == 0 &&
         ::listen(fd, SOMAXCONN) == 0;
  if (!ok) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = file;
  device_ = made.st_dev;
  inode_ = made.st_ino;
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Accept(); });
  return true;
}

void LocalListener::Close() {
  connections_.clear();
  notifier_.reset();
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  // The name goes only while it is still this listener's file: a copy that started after this one may have
  // taken it over since (when the file was removed by hand, for instance).
  struct stat status {};
  if (::lstat(path_.constData(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_)
    ::unlink(path_.constData());
  path_.clear();
}

void LocalListener::Accept() {
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (!PeerIsThisUser(fd)) {
      ::close(fd);
      continue;
    }
    auto connection = std::make_unique<LocalConnection>(fd);
    LocalConnection* raw = connection.get();
    connection->notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(raw->notifier_.get(), &QSocketNotifier::activated, [this, raw] {
      const qsizetype before = raw->received_.size();
      const bool open = raw->ReadAvailable();
      if (raw->received_.size() > before) {
        // The reader may run a nested event loop: it is not called again for this connection meanwhile.
        raw->notifier_->setEnabled(false);
        reader_(*raw);
        if (!Holds(raw)) return;  // the reader closed the listener
        raw->notifier_->setEnabled(open);
      }
      if (!open) Drop(raw);
    });
    connections_.push_back(std::move(connection));
  }
}

bool LocalListener::Holds(const LocalConnection* connection) const {
  return std::any_of(connections_.begin(), connections_.end(),
                     [connection](const auto& held) { return held.get() == connection; });
}

void LocalListener::Drop(LocalConnection* connection) {
  std::erase_if(connections_, [connection](const auto& held) { return held.get() == connection; });
}

LocalClient::~LocalClient() { Disconnect(); }

void LocalClient::Disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LocalClient::Connect(const QString& path, int timeoutMs) {
  Disconnect();
  sockaddr_un address;
  if (!AddressOf(QFile::encodeName(path), &address)) return false;
  const int fd = NewSocket();
  if (fd < 0) return false;
  int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (result < 0 && errno == EAGAIN) {
    // The listener's backlog is full: wait for it to take the connection.
    if (WaitFor(fd, POLLOUT, timeoutMs)) {
      int error = 0;
      socklen_t length = sizeof error;
      result = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
    }
  }
  if (result < 0 || !PeerIsThisUser(fd)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool LocalClient::Send(const QByteArray& bytes, int timeoutMs) {
  if (fd_ < 0) return false;
  if (SendAll(fd_, bytes, timeoutMs)) return true;
  Disconnect();
  return false;
}

QByteArray LocalClient::ReceiveLine(int timeoutMs) {
  QByteArray line;
  char buffer[4096];
  while (fd_ >= 0 && !line.endsWith('\n')) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      line.append(buffer, n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd_, POLLIN, timeoutMs)) break;
    } else {
      Disconnect();  // closed by the other end, or broken
    }
  }
  return line;
}
