#pragma once
// An HTTPS server on the loopback interface with a certificate of its own making (for 127.0.0.1, signed by
// itself): it answers every request with a fixed body, one connection at a time, on its own thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace vmrtest {

class TlsLoopbackServer {
 public:
  explicit TlsLoopbackServer(std::string body);
  ~TlsLoopbackServer();
  TlsLoopbackServer(const TlsLoopbackServer&) = delete;
  TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

  // False when the certificate or the socket could not be made.
  bool ready() const { return port_ != 0; }
  std::string Url(const std::string& path) const;
  // The certificate in PEM form: the authority a client must trust to accept the server.
  const std::string& certificatePem() const { return certificatePem_; }
  // Connections whose handshake the client completed.
  int handshakes() const { return handshakes_.load(); }

 private:
  void Serve();

  std::string body_;
  std::string certificatePem_;
  void* context_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> handshakes_{0};
  std::thread thread_;
};

}  // namespace vmrtest
