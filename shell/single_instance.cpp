/*
 * Lets a second start of the program pass its paths to the copy already running. InstanceServer
 * listens on a local socket and gives each path of a request to the opener; HandToRunningInstance
 * is the client that sends the paths and waits for the answer. Both take the socket's name from
 * InstanceServerName, so they meet only when it gives both the same result. FindOtherInstance
 * turns the answer into whether this copy goes on starting.
 */
#include "shell/single_instance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QWidget>

#include "resources/string_table.h"

namespace {

constexpr int kConnectTimeoutMs = 500;
constexpr int kAnswerTimeoutMs = 5000;
constexpr uint32_t kSecondCopyQuestion = 36909;

const QByteArray kHandedOver = QByteArrayLiteral("opened\n");
const QByteArray kBusy = QByteArrayLiteral("busy\n");

}  // namespace

QString InstanceServerName() {
  // One name for each home directory: the first 16 hex digits of its hash keep the name short and
  // free of path separators.
  const QByteArray home = QDir::homePath().toUtf8();
  return QStringLiteral("velmorand-") +
         QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(16));
}

InstanceServer::InstanceServer(Opener opener) : opener_(std::move(opener)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Serve(socket); });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // Data that came before readyRead was connected raises no new signal for itself, so it is
      // read here.
      if (socket->bytesAvailable()) Serve(socket);
    }
  });
}

bool InstanceServer::Listen() {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (server_.listen(InstanceServerName())) return true;
  // A name left behind by a copy that did not end cleanly.
  QLocalServer::removeServer(InstanceServerName());
  return server_.listen(InstanceServerName());
}

void InstanceServer::Serve(QLocalSocket* socket) {
  // The request: the paths, one a line, ended by an empty line.
  QByteArray request = socket->property("request").toByteArray() + socket->readAll();
  socket->setProperty("request", request);
  // A request may arrive in pieces, so it gathers in the socket's property until its end mark.
  // Paths /a and /b come as "/a\n/b\n\n"; a request without paths is just "\n".
  if (!request.endsWith("\n\n") && request != "\n") return;
  if (QApplication::activeModalWidget()) {
    socket->write(kBusy);
    socket->flush();
    return;
  }
  if (window_) {
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->raise();
    window_->activateWindow();
  }
  for (const QByteArray& line : request.split('\n')) {
    if (!line.isEmpty() && opener_) opener_(QString::fromUtf8(line));
  }
  socket->write(kHandedOver);
  socket->flush();
}

OtherInstance HandToRunningInstance(const QStringList& paths) {
  QLocalSocket socket;
  socket.connectToServer(InstanceServerName());
  if (!socket.waitForConnected(kConnectTimeoutMs)) return OtherInstance::kNone;
  QByteArray request;
  for (const QString& path : paths) request += path.toUtf8() + '\n';
  request += '\n';
  socket.write(request);
  socket.flush();
  QByteArray answer;
  while (!answer.endsWith('\n') && socket.waitForReadyRead(kAnswerTimeoutMs)) answer += socket.readAll();
  if (answer == kBusy) return OtherInstance::kBusy;
  // A copy that took the request but gave no clear answer still runs: this one does not start beside it.
  return answer == kHandedOver || socket.state() == QLocalSocket::ConnectedState ? OtherInstance::kHandedOver
                                                                                 : OtherInstance::kNone;
}

// True lets this copy go on starting: no other copy was found, or the other was busy with a modal
// dialog and ask returned true.
bool FindOtherInstance(const QStringList& paths, const std::function<bool(const QString& question)>& ask) {
  switch (HandToRunningInstance(paths)) {
    case OtherInstance::kNone:
      return true;
    case OtherInstance::kHandedOver:
      return false;
    case OtherInstance::kBusy:
      return ask(QString::fromStdU16String(std::u16string(FindResourceString(kSecondCopyQuestion))));
  }
  return true;
}
