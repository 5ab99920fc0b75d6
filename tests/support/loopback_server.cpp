/*
 * Answers HTTP requests with responses made by a handler, on a thread of its own. Serve accepts
 * one connection at a time; Answer reads its head, logs it, calls the handler and sends the reply.
 * Waits are cut into short slices so that the destructor's stop flag is noticed. The request log
 * is shared under a mutex, the flags and the counter are atomics, and the handler runs on the
 * server thread.
 */
#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vmrtest {

namespace {

// The longest single wait before a loop looks at stop_ again.
constexpr int kSliceMs = 20;

// Sends all bytes; false when the client has gone.
bool SendAll(int socket, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE that would end
    // the test program. send may take only part of the data, hence the loop.
    const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= size_t(sent);
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

}  // namespace

int OpenLoopbackListener(uint16_t* port) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is still 0, so bind picks a free port and getsockname reads it back into address.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) close(listener);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

int AcceptWithin(int listener, int ms) {
  pollfd waiting{listener, POLLIN, 0};
  if (poll(&waiting, 1, ms) <= 0) return -1;
  return accept(listener, nullptr, nullptr);
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = OpenLoopbackListener(&port_);
  if (listener_ >= 0) thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  // The thread polls listener_ until it ends, so the join must come before the close.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

void LoopbackServer::Serve() {
  while (!stop_) {
    const int client = AcceptWithin(listener_, kSliceMs);
    if (client < 0) continue;
    Answer(client);
    close(client);
  }
}

void LoopbackServer::Answer(int socket) {
  std::string head;
  char buffer[4096];
  // A head may arrive in several pieces; reading goes on until the blank line that ends it.
  while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
    pollfd waiting{socket, POLLIN, 0};
    if (poll(&waiting, 1, kSliceMs) <= 0) continue;
    const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, size_t(got));
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back(head);
  }
  // For "GET /a.vmr HTTP/1.1" the spaces are at 3 and 10, so pathStart is 4 and the 6 characters
  // from there are "/a.vmr".
  const size_t pathStart = head.find(' ') + 1;
  const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
  const Response response = handler_(path);
  const uint64_t length = response.generatedBytes ? response.generatedBytes : response.body.size();
  // A stalled response announces 1000 bytes more than its length, so the client keeps waiting: a
  // 5-byte body is sent with Content-Length 1005.
  const std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) +
                            "\r\nContent-Length: " + std::to_string(response.stall ? length + 1000 : length) +
                            "\r\nConnection: close\r\n" + response.headers + "\r\n";
  if (!SendAll(socket, reply.data(), reply.size())) return;
  if (!SendAll(socket, response.body.data(), response.body.size())) {
    ++hangUps_;
    return;
  }
  if (response.stall) {
    // Waits for the client to go (its end of the connection closes) or for the server to stop.
    stalling_ = true;
    while (!stop_) {
      pollfd waiting{socket, POLLIN, 0};
      // Readable with nothing to receive means the client closed its end; bytes that do arrive are
      // dropped.
      if (poll(&waiting, 1, kSliceMs) > 0 && recv(socket, buffer, sizeof buffer, 0) <= 0) {
        ++hangUps_;
        break;
      }
    }
    stalling_ = false;
    return;
  }
  // One block is sent over and over, so a large download needs little memory: 150000 bytes go out
  // as 65536, 65536 and 18928.
  std::vector<char> zeros(64 * 1024, 0);
  for (uint64_t left = response.generatedBytes; left > 0 && !stop_;) {
    const size_t chunk = size_t(std::min<uint64_t>(left, zeros.size()));
    if (!SendAll(socket, zeros.data(), chunk)) {
      ++hangUps_;
      return;
    }
    left -= chunk;
  }
}

}  // namespace vmrtest
