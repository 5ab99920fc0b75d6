#pragma once
// The Graph menu's plotting dialogs. Plot Points, Plot Value and Plot Curve are semi-modal: while one is open
// the user may click values and functions in the front sketch, and the click fills the field that has the
// focus (the command's drop-target session follows the focus). Their value fields hold a typed number or a
// clicked value and grow with what they show, the dialog with them (never beyond 800 × 600 pixels, never
// below its size at opening). Plot Points plots one point after another and ends only with Done or Cancel;
// Plot Value and Plot Curve end with OK. Plot Table Data chooses the two columns of a table to plot.
#include <QPoint>
#include <QSize>

#include <cstdint>

#include "dialogs/controls/value_object_field.h"
#include "dialogs/vmr_dialog.h"

class CMenuButton;
class CMfsButton;
class CMFSGObjWnd;
class QAbstractButton;
class QLabel;
class QPushButton;
struct FieldDescriptor;
struct PlotCurveRequest;
struct PlotPointsRequest;
struct PlotValueRequest;
struct Sketch;

// The layouts.
constexpr int kPlotPointsLayout = 185;
constexpr int kPlotValueLayout = 306;
constexpr int kPlotCurveLayout = 311;
constexpr int kPlotTableDataLayout = 273;

// The controls.
namespace PlotControl {
enum : int {
  kPlot = 10,         // Plot Points' plot button
  kFirstEdit = 1141,  // the number edits of the value fields
  kSecondEdit = 1142,
  kFirstObject = 1449,  // the object windows: of the value fields, the target, the two functions
  kSecondObject = 1450,
  kOpenText = 1451,  // the texts of the row: "(" or "Plot", "," or "on", ")"
  kCommaText = 1452,
  kCloseText = 1143,
  kRectangular = 1139,
  kPolar = 1140,
  kDescription = 1567,  // Plot Value's description under the row
  kHeading = 1707,      // Plot Curve: "Plot (x, y)", the domain's edits and the variable between them
  kDomainMinimum = 1708,
  kDomainMaximum = 1709,
  kVariableLine = 1710,
  kCoordinatesGroup = 1711,
  kDomainGroup = 1712,
  kXColumn = 1369,  // Plot Table Data: the column buttons, the sample pair, the radios
  kYColumn = 1370,
  kSample = 1368,
  kTableRectangular = 1266,
  kTablePolar = 1267,
};
}  // namespace PlotControl

// The largest size the value dialogs grow to.
constexpr QSize kPlotDialogMaximumSize{800, 600};

// What the three value dialogs share: the command's request and change callback, the sketch they work on,
// the value fields (each over a record the dialog keeps in step with the request), the session's mode by
// the focus, a key typed over a shown value, and the size that follows the fields.
class CPlotDialog : public CVMRDialog {
 public:
  CPlotDialog(int layoutId, void* request, void* callback, QWidget* parent);
  ~CPlotDialog() override;

  void OnFieldFocus(int code, QWidget* control) override;
  ValueObjectField* field(int index) const { return fields_[index]; }
  QWidget* Control(int id) const;
  // Resizes the dialog to what its fields show, within its size at opening and 800 × 600.
  void RedoLayout();

 protected:
  // The session's mode while the control has the focus.
  virtual int32_t DropModeOf(QWidget* focus) const = 0;
  // The change the command hears of after each save; non-zero when the controls are to be loaded again.
  virtual int Changed() { return 0; }
  bool UpdateData(bool save) override;
  virtual void Load() = 0;
  virtual bool Save() = 0;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Builders.
  QLabel* AddText(int id);
  QAbstractButton* AddRadio(int id);
  QPushButton* AddButton(class QDialogButtonBox* box, int id, int role);
  // A value field over the record in the row, in place of the edit; the record starts as the slot.
  ValueObjectField* AddValueField(int index, class QHBoxLayout* row, int editId, int objectId);
  CMFSGObjWnd* AddObjectWindow(class QHBoxLayout* row, int id, GObj** cell, int mode);
  // The record of a field from its slot of the request, and back.
  virtual void Pull(int) {}
  virtual void Push(int) {}
  // Reads the field's edit into its record when it holds no object and its expression is valid.
  void ReadField(int index);
  bool FieldComplete(int index) const;
  void* request() const { return request_; }
  void* callback() const { return callback_; }
  Sketch* sketch() const { return sketch_; }
  // The key typed over a shown object was taken: the record follows, then the dialog.
  virtual void AfterTypedOver(int index);
  virtual void AfterObjectDropped();

  ValueObjectField* fields_[2] = {};
  ValueFieldRecord records_[2] = {};
  CMFSGObjWnd* windows_[2] = {};  // object windows that are no value field's (Plot Value's target, the functions)

 private:
  static int Apply(void* dialog);
  void* request_;
  void* callback_;
  Sketch* sketch_;
};

class CPlotPoint : public CPlotDialog {
 public:
  // callback: the command's PlotPointsChanged, called with the sketch's angle unit after each save.
  CPlotPoint(PlotPointsRequest* request, void* callback, QWidget* parent = nullptr);
  void DeliverSketchClick(DialogApplyCallback value) override;
  bool RememberedPosition(bool store, QPoint* point) override;
  // Plot: the point is made, the fields emptied, the first focused; the dialog stays open.
  void OnPlot();
  bool Complete() const { return FieldComplete(0) && FieldComplete(1); }
  bool plotted() const { return plotted_; }

 protected:
  int32_t DropModeOf(QWidget* focus) const override;
  int Changed() override;
  void Load() override;
  bool Save() override;
  void Pull(int index) override;
  void Push(int index) override;
  void keyPressEvent(QKeyEvent* event) override;
  void AfterTypedOver(int index) override;

 private:
  PlotPointsRequest* points() const { return static_cast<PlotPointsRequest*>(request()); }
  void RefreshButtons();
  void OnRadio();
  bool plotted_ = false;
};

class CPlotValue : public CPlotDialog {
 public:
  // callback: the command's UpdatePlotValuePreview, called after each save.
  CPlotValue(PlotValueRequest* request, void* callback, QWidget* parent = nullptr);
  void DeliverSketchClick(DialogApplyCallback value) override;
  bool RememberedPosition(bool store, QPoint* point) override;

 protected:
  int32_t DropModeOf(QWidget* focus) const override;
  int Changed() override;
  void Load() override;
  bool Save() override;
  void Pull(int index) override;
  void Push(int index) override;

 private:
  PlotValueRequest* value() const { return static_cast<PlotValueRequest*>(request()); }
  GObj* shownValue_ = nullptr;  // the value object and target at the last load
  GObj* shownPath_ = nullptr;
};

class CPlotCurve : public CPlotDialog {
 public:
  explicit CPlotCurve(PlotCurveRequest* request, QWidget* parent = nullptr);
  void DeliverSketchClick(DialogApplyCallback value) override;
  bool RememberedPosition(bool store, QPoint* point) override;

 protected:
  int32_t DropModeOf(QWidget* focus) const override;
  void Load() override;
  bool Save() override;

 private:
  PlotCurveRequest* curve() const { return static_cast<PlotCurveRequest*>(request()); }
  bool ExchangeDomain(bool save);
  // The two functions' windows and OK, which needs both.
  void ShowFunctions();
};

class CPlotData : public CVMRDialog {
 public:
  // Over the Plot Table Data record (calc/table_data.h).
  explicit CPlotData(FieldDescriptor* record, QWidget* parent = nullptr);
  bool RememberedPosition(bool store, QPoint* point) override;
  // The column popup of a button (the x or the y button's command): the choice becomes the column.
  void ChooseColumn(int command);

 protected:
  bool UpdateData(bool save) override;

 private:
  FieldDescriptor* record() const { return static_cast<FieldDescriptor*>(engineData()); }
  void Relabel();
  void RebuildSample();
  Sketch* sketch_;
};

// The dialog makers of kinds 7 (Plot Points), 8 (Plot Value), 9 (Plot Curve) and 18 (Plot Table Data); each
// opens with its own help topic.
bool RunPlotPointsDialog(void* owner, void* callback, void* data, uint32_t value);
bool RunPlotValueDialog(void* owner, void* callback, void* data, uint32_t value);
bool RunPlotCurveDialogMaker(void* owner, void* callback, void* data, uint32_t value);
bool RunPlotTableDataDialogMaker(void* owner, void* callback, void* data, uint32_t value);
