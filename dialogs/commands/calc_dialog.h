#pragma once
// The Calculator: the window in which the user builds the expression of a new or edited calculation,
// function or parameter definition. The expression itself belongs to the calculator's expression editor; the
// window turns its keypad, keys, pointer, popups and clicks in the sketch into editor calls, draws the
// editor's expression, previews the result and enables its keys by what the editor says may come next. It
// is semi-modal: clicks on values and functions in the front sketch reach it.
#include <QPoint>

#include <cstdint>

#include "dialogs/vmr_dialog.h"

class CMenuButton;
class CMfsButton;
class QAbstractButton;
class QGroupBox;
class QGridLayout;
class QLabel;
class QSplitter;
class QTimer;
struct Sketch;
class CalcExpressionArea;

// The controls of the Calculator's layout.
namespace CalcControl {
inline constexpr int kValues = 4;
inline constexpr int kFunctions = 5;
inline constexpr int kUnits = 6;
inline constexpr int kEquation = 7;
inline constexpr int kFirstDigit = 1080;  // 1080..1089: the digits 0..9
inline constexpr int kLastDigit = 1089;
inline constexpr int kPoint = 1090;
inline constexpr int kOpen = 1091;
inline constexpr int kClose = 1092;
inline constexpr int kFirstOperator = 1093;  // + - * / ^
inline constexpr int kMinus = 1094;
inline constexpr int kLastOperator = 1097;
inline constexpr int kBackspace = 1098;
inline constexpr int kVariable = 1099;
inline constexpr int kFirstKey = kFirstDigit;
inline constexpr int kLastKey = kVariable;
inline constexpr int kExpression = 1155;
inline constexpr int kPreview = 1352;
inline constexpr int kPreviewFrame = 1358;
inline constexpr int kExpressionFrame = 1360;
inline constexpr int kMessage = 1363;
}  // namespace CalcControl

// The faces a keypad key shows besides its own id's: the point under a comma locale, and the variable of
// each function form.
namespace CalcKeyFace {
inline constexpr int kComma = 1121;
inline constexpr int kX = 1099;
inline constexpr int kY = 1100;
inline constexpr int kR = 1101;
inline constexpr int kTheta = 1102;
}  // namespace CalcKeyFace

constexpr int kCalcDialogLayout = 172;
// The least height of each of the two panes, the preview's and the expression's.
constexpr int kCalcPaneMinimum = 36;
// The function form of a plain calculation: no variable.
constexpr int32_t kCalcPlainForm = 4;

// The place the Calculator opened at last, kept while the program runs.
RememberedPlace& CalcDialogPlace();

class CCalcDialog : public CVMRDialog {
 public:
  // editorData: the calculator's expression editor. value: the caption (an item of string group 17) in the
  // low 16 bits, the help topic in the high 16 bits.
  CCalcDialog(void* editorData, uint32_t value, QWidget* parent = nullptr);
  ~CCalcDialog() override;
  CCalcDialog(const CCalcDialog&) = delete;
  CCalcDialog& operator=(const CCalcDialog&) = delete;

  // The open calculator, or null.
  static CCalcDialog* Open();

  // Brings the keys and the preview up to date and redraws the expression.
  void Refresh();
  // Holds the calculation or function being redefined and every value the expression refers to (there from
  // the start, clicked in the sketch or chosen from the Values popup): when one of them leaves its page the
  // calculator ends as Cancel, so that no calculation is made of, or redefined on, what the page no longer
  // has.
  void HoldReferencedValues();
  // The keys enabled by what the editor allows next; OK the default button while it may be pressed. When
  // the editor stops taking clicked values, the sketch's drop-target session ends.
  void RefreshKeypad();
  // The preview of the result, or the editor's message in its place.
  void RefreshPreview();
  // A keypad key (1080..1099) pressed.
  void PressKey(int id);
  // A key meant for the calculator, whichever control has the focus: true when it was taken.
  bool HandleKey(QKeyEvent* event);
  // A typed character: true when the editor used it.
  bool TypeCharacter(char16_t character);
  // The popup of a menu button (4 values, 5 functions, 6 units, 7 function forms).
  void ShowPopup(int controlId);
  // The face a keypad key shows now (its own id, or one of CalcKeyFace).
  int KeyFace(int id) const;
  QSplitter* splitter() const { return splitter_; }
  // The sketch the calculator's command runs on: the editor reads its values and lists there.
  Sketch* sketch() const { return sketch_; }

  void DeliverSketchClick(DialogApplyCallback value) override;
  bool RememberedPosition(bool store, QPoint* point) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Follows the pointer over the items of an open popup.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildKeypad();
  QWidget* BuildPanes();
  QWidget* BuildButtons();
  QAbstractButton* Key(int id) const;
  void SetKeyFace(int id, int face);
  // Presses the button for a moment without holding the event loop.
  void Flash(QAbstractButton* button);
  void FlashToken(uint16_t token);
  void Tick();
  void SetHot(uint32_t command);

  CalcExpressionArea* area_ = nullptr;
  CMfsButton* preview_ = nullptr;
  QLabel* message_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QGridLayout* keypad_ = nullptr;
  QAbstractButton* ok_ = nullptr;
  QAbstractButton* cancel_ = nullptr;
  QTimer* timer_ = nullptr;
  Sketch* sketch_ = nullptr;
  bool valuesAllowed_ = false;
  bool tracking_ = false;
  char16_t decimalSeparator_;
};
