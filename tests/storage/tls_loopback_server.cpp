/*
 * Builds a throwaway TLS identity in memory, then runs a small accept loop that speaks just enough
 * HTTP for a client under test. The constructor makes key, certificate and context, opens the
 * listener and starts the thread last, so Serve finds everything it reads in place. The loop polls
 * an atomic stop flag between short waits, which lets the destructor join the thread before it
 * releases the socket and the context.
 */
#include "tests/storage/tls_loopback_server.h"

#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vmrtest {

namespace {

constexpr int kSliceMs = 20;

bool AddExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is passed as both issuer and subject because it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) return false;
  // X509_add_ext stores a copy, so the local extension is freed whether or not it was added.
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A key and a self-signed certificate for 127.0.0.1, valid for a day.
X509* MakeCertificate(EVP_PKEY* key) {
  X509* certificate = X509_new();
  if (!certificate) return nullptr;
  // The version field counts from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  // The signature covers the extensions, so X509_sign must come after them; it returns 0 on
  // failure.
  if (!AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1") ||
      !AddExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign") ||
      X509_sign(certificate, key, EVP_sha256()) == 0) {
    X509_free(certificate);
    return nullptr;
  }
  return certificate;
}

}  // namespace

TlsLoopbackServer::TlsLoopbackServer(std::string body) : body_(std::move(body)) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = key ? MakeCertificate(key) : nullptr;
  SSL_CTX* context = certificate ? SSL_CTX_new(TLS_server_method()) : nullptr;
  if (context && SSL_CTX_use_certificate(context, certificate) == 1 && SSL_CTX_use_PrivateKey(context, key) == 1) {
    BIO* pem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(pem, certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(pem, &data);
    // The bytes belong to the BIO, so they are copied out before it is freed.
    certificatePem_.assign(data, size_t(size));
    BIO_free(pem);
    // Ownership moves to context_; nulling the local turns the SSL_CTX_free below into a no-op on
    // success. The context holds its own references to certificate and key.
    context_ = context;
    context = nullptr;
  }
  SSL_CTX_free(context);
  X509_free(certificate);
  EVP_PKEY_free(key);
  if (!context_) return;
  listener_ = OpenLoopbackListener(&port_);
  if (listener_ < 0) return;
  thread_ = std::thread([this] { Serve(); });
}

TlsLoopbackServer::~TlsLoopbackServer() {
  // Serve uses the listener and the context, so both outlive the join.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string TlsLoopbackServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TlsLoopbackServer::Serve() {
  while (!stop_) {
    const int client = AcceptWithin(listener_, kSliceMs);
    if (client < 0) continue;
    // A client that stops talking does not hold the server for long.
    timeval limit{5, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* session = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(session, client);
    if (SSL_accept(session) == 1) {
      ++handshakes_;
      std::string head;
      char buffer[4096];
      // The search covers all of head, so a blank line split across two reads is still found.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int got = SSL_read(session, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, size_t(got));
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                                "\r\nConnection: close\r\n\r\n" + body_;
      SSL_write(session, reply.data(), int(reply.size()));
      SSL_shutdown(session);
    }
    SSL_free(session);
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it.
    close(client);
  }
}

}  // namespace vmrtest
