#pragma once
// Local stream sockets between copies of the program that one user runs: a listener on a socket file, served
// from the event loop, and a blocking client. Both ends refuse a connection whose other end runs as another
// user, and the socket file is readable and writable by its owner only.
#include <sys/types.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

// One accepted connection of a listener.
class LocalConnection {
 public:
  explicit LocalConnection(int fd);
  ~LocalConnection();
  LocalConnection(const LocalConnection&) = delete;
  LocalConnection& operator=(const LocalConnection&) = delete;

  // Every byte received so far.
  const QByteArray& received() const { return received_; }
  // Writes all of bytes (waiting while the other end is slow to read). False when the connection broke.
  bool Send(const QByteArray& bytes);

 private:
  friend class LocalListener;
  // Reads what is there; false when the other end closed or the connection broke.
  bool ReadAvailable();

  int fd_;
  QByteArray received_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

class LocalListener {
 public:
  // Called from the event loop each time bytes arrive on a connection.
  using Reader = std::function<void(LocalConnection& connection)>;
  explicit LocalListener(Reader reader);
  ~LocalListener();
  LocalListener(const LocalListener&) = delete;
  LocalListener& operator=(const LocalListener&) = delete;

  // Listens on the socket file at path, taking the place of a socket file of this user's left there by a
  // listener that ended. False when that fails: the path is too long for a socket, a listener takes
  // connections there, or the file there is another user's or no socket.
  bool Listen(const QString& path);
  // Stops listening, ends the connections and removes the socket file while it is still this listener's.
  void Close();
  bool IsListening() const { return fd_ >= 0; }

 private:
  void Accept();
  bool Holds(const LocalConnection* connection) const;
  void Drop(LocalConnection* connection);

  Reader reader_;
  int fd_ = -1;
  QByteArray path_;
  // The socket file this listener made, by device and inode.
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<std::unique_ptr<LocalConnection>> connections_;
};

class LocalClient {
 public:
  LocalClient() = default;
  ~LocalClient();
  LocalClient(const LocalClient&) = delete;
  LocalClient& operator=(const LocalClient&) = delete;

  // Connects to the listener at path within timeoutMs. False when none listens there or it runs as
  // another user.
  bool Connect(const QString& path, int timeoutMs);
  // Writes all of bytes within timeoutMs; false when the connection broke or the time ran out.
  bool Send(const QByteArray& bytes, int timeoutMs);
  // Reads until a line is complete ('\n' received), the other end closed, or timeoutMs passed between
  // bytes; returns what arrived.
  QByteArray ReceiveLine(int timeoutMs);
  // Whether the connection stands: connected, and not closed by the other end.
  bool IsConnected() const { return fd_ >= 0; }

 private:
  void Disconnect();

  int fd_ = -1;
};
