#include "shell/app/single_instance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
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
  const QByteArray home = QDir::homePath().toUtf8();
  return QStringLiteral("velmorand-") +
         QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(16));
}

QString InstanceSocketPath() { return QDir::tempPath() + QLatin1Char('/') + InstanceServerName(); }

InstanceServer::InstanceServer(Opener opener)
    : opener_(std::move(opener)), listener_([this](LocalConnection& connection) { Serve(connection); }) {}

bool InstanceServer::Listen() { return listener_.Listen(InstanceSocketPath()); }

void InstanceServer::Serve(LocalConnection& connection) {
  // The request: the paths, one a line, ended by an empty line.
  const QByteArray& request = connection.received();
  if (!request.endsWith("\n\n") && request != "\n") return;
  if (QApplication::activeModalWidget()) {
    connection.Send(kBusy);
    return;
  }
  // The other copy has its answer before the documents open: opening one can wait on the user (the alert for
  // a missing or damaged file), and the other copy has nothing more to do. The connection is not touched
  // after the answer, since opening runs the event loop, which may drop it.
  const QList<QByteArray> lines = request.split('\n');
  connection.Send(kHandedOver);
  if (window_) {
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->raise();
    window_->activateWindow();
  }
  for (const QByteArray& line : lines) {
    if (!line.isEmpty() && opener_) opener_(QString::fromUtf8(line));
  }
}

OtherInstance HandToRunningInstance(const QStringList& paths) {
  LocalClient client;
  if (!client.Connect(InstanceSocketPath(), kConnectTimeoutMs)) return OtherInstance::kNone;
  // The running copy works in a folder of its own: a name is sent as this copy finds it from its folder.
  QByteArray request;
  for (const QString& path : paths) request += QFileInfo(path).absoluteFilePath().toUtf8() + '\n';
  request += '\n';
  client.Send(request, kAnswerTimeoutMs);
  const QByteArray answer = client.ReceiveLine(kAnswerTimeoutMs);
  if (answer == kBusy) return OtherInstance::kBusy;
  if (answer == kHandedOver) return OtherInstance::kHandedOver;
  return client.IsConnected() ? OtherInstance::kUnanswered : OtherInstance::kNone;
}

bool FindOtherInstance(const QStringList& paths, const std::function<bool(const QString& question)>& ask) {
  switch (HandToRunningInstance(paths)) {
    case OtherInstance::kNone:
    case OtherInstance::kUnanswered:
      return true;
    case OtherInstance::kHandedOver:
      return false;
    case OtherInstance::kBusy:
      return ask(QString::fromStdU16String(std::u16string(FindResourceString(kSecondCopyQuestion))));
  }
  return true;
}
