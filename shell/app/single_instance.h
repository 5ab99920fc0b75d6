#pragma once
// One running copy per user: the first copy listens on a local socket; a later copy hands it the documents
// to open and ends, unless the running copy shows a modal window, when the user is asked whether to run a
// second copy.
#include <QStringList>

#include <functional>

#include "platform/local_socket.h"

class QWidget;

// The socket name, per user (from the home folder); the socket is a file of that name in the temporary folder.
QString InstanceServerName();
// The socket file: the name in the temporary folder.
QString InstanceSocketPath();

class InstanceServer {
 public:
  // Called with each document a later copy hands over, after the running copy was raised.
  using Opener = std::function<void(const QString& path)>;
  explicit InstanceServer(Opener opener);
  // Listens, taking over a name left by a copy that ended without closing it. False when that fails, as when
  // another copy listens there (this one then runs beside it without a name).
  bool Listen();
  // The window raised when a later copy starts.
  void SetWindow(QWidget* window) { window_ = window; }

 private:
  void Serve(LocalConnection& connection);

  Opener opener_;
  LocalListener listener_;
  QWidget* window_ = nullptr;
};

enum class OtherInstance {
  kNone,        // no copy runs
  kHandedOver,  // the running copy took the documents
  kBusy,        // the running copy shows a modal window and took nothing
  kUnanswered,  // a copy took the request but did not say that it opened the documents in time
};
// Hands the documents to a running copy, each named from this copy's folder.
OtherInstance HandToRunningInstance(const QStringList& paths);
// Whether this copy goes on: no running copy, or one that did not confirm that it took the documents (this copy
// opens them itself); or one that is busy and the user wants a second copy (ask answers the question of string
// 36909).
bool FindOtherInstance(const QStringList& paths, const std::function<bool(const QString& question)>& ask);
