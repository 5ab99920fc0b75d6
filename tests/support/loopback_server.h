#pragma once
// An HTTP server on the loopback interface for download tests: it answers one request at a time on its own
// thread, from a table of paths, and never reaches another host. Stopped and joined when it goes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vmrtest {

// A listening socket on a free port of the loopback interface: its descriptor and port, or -1.
int OpenLoopbackListener(uint16_t* port);
// The next connection to the listener, waited for at most ms; -1 when none came.
int AcceptWithin(int listener, int ms);

class LoopbackServer {
 public:
  struct Response {
    int status = 200;
    std::string headers;  // extra header lines, each ending in "\r\n"
    std::string body;
    uint64_t generatedBytes = 0;  // in place of body: this many zero bytes
    bool stall = false;           // sends the head and part of the body, then waits for the client to go
  };
  // Answers every request by its path ("/a.vmr"); an unknown path gets 404.
  using Handler = std::function<Response(const std::string& path)>;

  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the path.
  std::string Url(const std::string& path) const;
  // The requests received so far, each its head as sent.
  std::vector<std::string> Requests() const;
  // Connections the client closed while the server still had data for them.
  int ClientHangUps() const { return hangUps_.load(); }
  // A stalled response is waiting for its client now.
  bool Stalling() const { return stalling_.load(); }

 private:
  void Serve();
  void Answer(int socket);

  Handler handler_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> hangUps_{0};
  std::atomic<bool> stalling_{false};
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace vmrtest
