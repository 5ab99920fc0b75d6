/*
 * Lets the user pick a folder in Qt's own file dialog and writes it as UTF-8 into the caller's
 * request. The constructor turns the request into options and labels, and exec() runs the tick
 * timer around the modal loop. accept() asks ChosenFolder() for the path and stores it. The
 * request is borrowed, so it must outlive the dialog, and it is written only when OK succeeds.
 */
#include "dialogs/windows/folder_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>

#include <cstring>

#include "foundation/file_paths.h"
#include "resources/string_table.h"

namespace {

constexpr int kTickMs = 20;
constexpr uint32_t kFolderNameTextId = 2260;  // "Folder name:"

}  // namespace

CVmrFolderDialog::CVmrFolderDialog(QWidget* parent, FolderRequest* request, std::function<void()> tick)
    : QFileDialog(parent), request_(request), tickAction_(std::move(tick)) {
  setOption(QFileDialog::DontUseNativeDialog);
  setOption(QFileDialog::ShowDirsOnly);
  setFileMode(QFileDialog::Directory);
  setAcceptMode(QFileDialog::AcceptOpen);
  if (request_->folder[0]) setDirectory(QString::fromUtf8(request_->folder));
  // The name and type rows go: the list alone says which folder is chosen.
  for (const char* name : {"fileTypeLabel", "fileTypeCombo", "fileNameEdit"}) {
    // Hidden, not deleted: the name field's place in the grid is still read below to position the
    // check box.
    if (auto* widget = findChild<QWidget*>(QString::fromLatin1(name))) widget->hide();
  }
  if (auto* label = findChild<QLabel*>(QStringLiteral("fileNameLabel"))) {
    label->setText(QString::fromUtf16(FindResourceString(kFolderNameTextId).data(),
                                      qsizetype(FindResourceString(kFolderNameTextId).size())));
    label->hide();
  }
  if (!request_->title.empty()) setWindowTitle(QString::fromStdU16String(request_->title));
  if (!request_->okText.empty()) setLabelText(QFileDialog::Accept, QString::fromStdU16String(request_->okText));
  if (!request_->checkBoxCaption.empty()) {
    checkBox_ = new QCheckBox(QString::fromStdU16String(request_->checkBoxCaption), this);
    checkBox_->setObjectName(QStringLiteral("folderCheckBox"));
    checkBox_->setChecked(request_->checkBoxState != 0);
    // Where the name row stood, under the list.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
      // This is a row past the last one, kept when the name field is not in this grid; otherwise
      // getItemPosition replaces it with the field's row.
      int row = grid->rowCount();
      if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const int at = grid->indexOf(edit);
        if (at >= 0) {
          int column = 0, rowSpan = 0, columnSpan = 0;
          grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
        }
      }
      grid->addWidget(checkBox_, row, 1);
    }
  }
  tick_.setInterval(kTickMs);
  QObject::connect(&tick_, &QTimer::timeout, this, [this] {
    if (tickAction_) tickAction_();
  });
}

int CVmrFolderDialog::exec() {
  if (tickAction_) tick_.start();
  const int result = QFileDialog::exec();
  tick_.stop();
  return result;
}

QAbstractItemView* CVmrFolderDialog::ShownView() const {
  // Only one of the two views is visible at a time; before the dialog is shown neither is, and the
  // list view stands in.
  for (const char* name : {"listView", "treeView"}) {
    auto* view = findChild<QAbstractItemView*>(QString::fromLatin1(name));
    if (view && view->isVisible()) return view;
  }
  return findChild<QAbstractItemView*>(QStringLiteral("listView"));
}

QString CVmrFolderDialog::ChosenFolder() const {
  const QString shown = directory().absolutePath();
  std::u16string path = shown.toStdU16String();
  std::u16string normalised;
  // A path that cannot be normalised is used as it stands.
  if (NormalizePath(normalised, path)) path = normalised;
  QString chosen = QString::fromStdU16String(path);
  if (QAbstractItemView* view = ShownView()) {
    const QModelIndexList rows = view->selectionModel() ? view->selectionModel()->selectedRows() : QModelIndexList();
    if (!rows.isEmpty()) {
      const QString name = rows.first().data(Qt::DisplayRole).toString();
      if (!name.isEmpty()) {
        // The root already ends in a slash: "/" and "home" give "/home", while "/home" and "work"
        // give "/home/work".
        if (!chosen.endsWith(u'/')) chosen += u'/';
        chosen += name;
      }
    }
  }
  return chosen;
}

void CVmrFolderDialog::accept() {
  const QByteArray folder = ChosenFolder().toUtf8();
  // The size counts UTF-8 bytes, not characters, and an equal size is refused too, so that a zero
  // byte is left after the path.
  if (size_t(folder.size()) >= FolderRequest::kFolderBytes) {
    // The buffer and the tool-folder preference hold 2,047 bytes: a longer folder is not cut.
    QFileDialog::done(QDialog::Rejected);
    return;
  }
  std::memset(request_->folder, 0, sizeof request_->folder);
  std::memcpy(request_->folder, folder.constData(), size_t(folder.size()));
  if (checkBox_) request_->checkBoxState = checkBox_->isChecked() ? 1 : 0;
  // Calling done directly passes by QFileDialog::accept, which would go by the hidden name field
  // instead of the list's selection.
  QFileDialog::done(QDialog::Accepted);
}

bool RunFolderDialog(QWidget* parent, FolderRequest* request, std::function<void()> tick) {
  if (!request) return false;
  CVmrFolderDialog dialog(parent, request, std::move(tick));
  return dialog.exec() == QDialog::Accepted;
}
