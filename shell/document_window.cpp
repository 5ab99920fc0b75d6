#include "shell/document_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "model/engine_state.h"
#include "model/genus_table.h"
#include "model/sketch.h"
#include "model/sketch_document.h"

DocumentWindow::DocumentWindow() {
  setWindowTitle(QStringLiteral("Velmorand"));
  resize(1024, 768);
  Sketch* page = nullptr;
  if (NewSketchDocument(this, &document_) == kResultOk &&
      AddDocumentPage(kDocumentPages, document_, this, 0, &page) == kResultOk) {
    CurrentSketchScope scope(page);
    ActivateCurrentSketch();
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  connect(clipboard, &QClipboard::dataChanged, this, [this] { ReportClipboard(); });
  ReportClipboard();
}

DocumentWindow::~DocumentWindow() { DestroySketchDocument(document_); }

void DocumentWindow::ReportClipboard() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const int hasText = data && data->hasText() ? 1 : 0;
  const int hasPicture = data && data->hasImage() ? 1 : 0;
  SetClipboardAvailability(0, hasText, hasText, 0, hasPicture, GenusTable[ToU32(Genus::kPicture)].StableGenusId);
}
