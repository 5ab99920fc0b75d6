#pragma once
// The folder dialog: the program's file dialog showing folders only, whose OK takes the folder selected in
// its list, or else the folder it shows. A request's caption adds a check box below the list.
#include <QFileDialog>
#include <QString>
#include <QTimer>

#include <functional>

#include "foundation/host_services.h"

class QAbstractItemView;
class QCheckBox;

class CVmrFolderDialog : public QFileDialog {
 public:
  // tick runs every 20 ms while the dialog is shown (may be empty), so that the sketch's idle work goes on.
  CVmrFolderDialog(QWidget* parent, FolderRequest* request, std::function<void()> tick);

  int exec() override;
  // OK: the chosen folder goes into the request (with the check box's state); a folder too long for the
  // request's buffer is refused and the dialog ends as cancelled, the request unchanged.
  void accept() override;

  // The check box, when the request has a caption; else null.
  QCheckBox* checkBox() const { return checkBox_; }
  // The folder OK takes: the folder shown, normalised, joined by one "/" to the name of the folder selected
  // in the list when there is one.
  QString ChosenFolder() const;

 private:
  // The list or detail view the dialog shows.
  QAbstractItemView* ShownView() const;

  FolderRequest* request_;
  QCheckBox* checkBox_ = nullptr;
  QTimer tick_;
  std::function<void()> tickAction_;
};

// Runs the dialog over the request, modal over parent. True when it ended with OK, the request updated;
// otherwise the request is unchanged.
bool RunFolderDialog(QWidget* parent, FolderRequest* request, std::function<void()> tick);
