#pragma once
// Property sheets and their pages. A page exchanges its whole array of engine field records through a
// callback that names the control of each field; the sheet holds the pages in tabs, applies the engine's
// changes live after each save of a page, and remembers its place.
#include <QPointer>

#include <memory>
#include <vector>

#include "dialogs/vmr_dialog.h"
#include "foundation/field_descriptor.h"

class QDialogButtonBox;
class QTabWidget;
class CVMRPropSheet;

// The control of a field on a page kind; 0 when the field has none there.
using PageControlIdCallback = uint32_t (*)(int32_t pageKind, int32_t fieldIndex);

class VMRPropPage : public QWidget {
 public:
  VMRPropPage(int layoutId, int anchorControl, FieldDescriptor* fields, void* object, PageControlIdCallback controlId,
              int32_t pageKind, int32_t fieldCount, QWidget* parent = nullptr);

  // Opens the page's help topic, when there is one.
  virtual void ShowHelp();
  virtual uint32_t GetHelpTopicIndex() const { return helpTopic_; }
  // Moves every field that has a control on the page (save: into the records); false when any check failed
  // (all fields are still moved). Notes the page's kind as the one that exchanged last.
  virtual bool ExchangePageFields(bool save);
  virtual int GetAnchorControl() const { return anchorControl_; }

  // The page's data exchange: after a save the sheet's apply callback runs, and the fields are loaded
  // again when it changed the data.
  bool UpdateData(bool save);

  void SetHelpTopicIndex(uint32_t index) { helpTopic_ = index; }
  int32_t pageKind() const { return pageKind_; }
  void* object() const { return object_; }
  int layoutId() const { return layoutId_; }
  // Set while Escape, F1, Cancel or Help is being pressed in the sheet.
  bool cancelling() const { return cancelling_; }
  void SetCancelling(bool on) { cancelling_ = on; }

  // The kind of the page that exchanged its fields last.
  static int32_t CurrentPageKind();

 private:
  CVMRPropSheet* Sheet() const;

  int layoutId_;
  uint32_t helpTopic_ = 0;
  int32_t pageKind_;
  int32_t fieldCount_;
  FieldDescriptor* fields_;
  void* object_;
  PageControlIdCallback controlId_;
  bool cancelling_ = false;
  int anchorControl_;
};

class CVMRPropSheet : public CAnimationFriendlyDialog {
 public:
  // The sheet's OK, Cancel and Help buttons.
  static constexpr int kHelpButton = kIdSheetHelp;

  // semiModal: the sheet runs without blocking the program's windows, and clicks on objects of the front
  // sketch reach it.
  CVMRPropSheet(const QString& caption, QWidget* parent, int startPage, bool semiModal, void* engineData,
                DialogApplyCallback apply);
  ~CVMRPropSheet() override;

  // Adds a page as the next tab, under its title.
  void AddPage(VMRPropPage* page, const QString& title);
  VMRPropPage* activePage() const;
  QTabWidget* tabs() const { return tabs_; }

  // Tears down (true) or builds (false) the pages again; nothing in the base.
  virtual void RebuildPages(bool) {}
  // Saves (or loads) the active page and, after a save, applies the engine's changes live; the fields are
  // loaded again when the engine changed the data. A call while one runs answers true at once.
  virtual bool SaveAndApply(bool save);
  // The place shared by every sheet that keeps none of its own.
  virtual bool RememberedPosition(bool store, QPoint* point);

  // Runs the sheet modally: the id it ended with; without a visible main window Cancel, unseen.
  int DoModal();

  bool semiModal() const { return semiModal_; }
  // The semi-modal dialog that was the main window's open dialog when this sheet opened, or null.
  QWidget* nextDialog() const { return mode_ ? mode_->nextDialog() : nullptr; }
  void* engineData() const { return engineData_; }
  bool liveApply() const { return apply_ != nullptr; }
  // Calls the apply callback with the engine data (0 without one).
  int Apply() const { return apply_ ? apply_(engineData_) : 0; }

  void accept() override;
  void reject() override;
  void setVisible(bool visible) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  // Removes and deletes every page after the first keep pages; no page saves or loads meanwhile.
  void RemovePagesAfter(int keep);
  // Brings a page to the front without the page left saving its fields.
  void ShowPageQuietly(int index);
  bool initialised() const { return initialised_; }

 private:
  void Initialise();
  void PageChanged(int index);
  void SetPageCancelling(bool on);
  void ShowHelp();
  // A pointer event of a semi-modal sheet aimed outside it: a click on a sketch object tears the pages
  // down, runs the click's value and builds them again when the value changed the data.
  void OnSketchPointer(QEvent::Type type, Qt::MouseButton button, QPoint global);

  QTabWidget* tabs_;
  QDialogButtonBox* buttons_;
  std::vector<VMRPropPage*> pages_;
  int startPage_;
  bool semiModal_;
  void* engineData_;
  DialogApplyCallback apply_;
  bool exchangeGuard_ = false;
  bool initialised_ = false;
  int shownPage_ = -1;
  bool switchingBack_ = false;
  std::unique_ptr<SemiModalMode> mode_;
};
