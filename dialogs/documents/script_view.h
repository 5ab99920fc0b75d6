#pragma once
// The script view: a bar of the main window that shows one custom tool as a script. Above, a comment the user
// types about the tool; below it the tool's givens and steps as rows of formatted text; at the bottom the
// controls that apply the tool step by step, or the sentence that says what the tool waits for. With no tool
// shown the bar shows a help text. The script model (interact/custom_tools/script_view.h) decides what the
// rows say and drives the bar through the operations of ScriptViewWindowOps.
#include <QDockWidget>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text_style.h"
#include "interact/custom_tools/script_view.h"

class QLabel;
class QPainter;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QSplitter;
class QToolButton;
class CScriptStepListBox;

// The row text's size word stays within these.
constexpr int kScriptTextSizeMin = 8;
constexpr int kScriptTextSizeMax = 257;
// The "+" and "-" buttons repeat at this period while held.
constexpr int kScriptRepeatMs = 250;
// The comment edit and the list keep at least these heights when the strip between them is dragged.
constexpr int kScriptCommentMinHeight = 18;
constexpr int kScriptListMinHeight = 36;

// The top item that brings a 1-based row into view in a list of variable item heights showing clientHeight
// pixels from item topItem; -1 when the list stays where it is. While a tool action runs a row below the
// visible part is centred, otherwise it and the item after it end the visible part.
int ScriptScrollTopItem(const std::vector<int>& heights, int clientHeight, int topItem, int row, bool toolAction);

class CScriptView : public QDockWidget {
 public:
  explicit CScriptView(QWidget* parent);
  ~CScriptView() override;
  CScriptView(const CScriptView&) = delete;
  CScriptView& operator=(const CScriptView&) = delete;

  // The one script view while its window exists, else null.
  static CScriptView* Instance();

  // --- what the script model drives ---
  bool IsShown() const;
  // Shows the bar without activating it, or hides it; nothing when it is already so.
  void ShowBar(bool show);
  void SetTitle(const QString& title);
  // Script mode with the rows and the comment (rows > 0), else the help text; a bar that showed rows hides
  // when it gets none.
  void SetMode(int32_t rows, const char16_t* comment);
  // Rebuilds the list with the rows, each measured anew; with no rows the comment empties as well.
  void ResetStepList(int32_t rows);
  void ScrollStepIntoView(int32_t row);
  void UpdateApplyControls();
  // The comment edit's text; false without one.
  bool GetComment(std::u16string* comment) const;

  // --- rows ---
  int32_t rowCount() const { return static_cast<int32_t>(rowSizes_.size()); }
  // Draws the 0-based item into rect.
  void DrawRow(QPainter* painter, int index, const QRect& rect);
  // The 1-based row drawn in bold (a given being dragged, a row whose menu is open), 0 for none.
  int32_t boldRow() const { return boldRow_; }
  void SetBoldRow(int32_t row);
  // The row text's size word; "+" and "-" step it by one within kScriptTextSizeMin..kScriptTextSizeMax.
  int textSize() const { return rowStyle_.word[kStyleSize]; }
  void StepTextSize(int step);
  // One tick of the repeat timer: a held "+" or "-" steps the size.
  void OnRepeatTimer();

  // Prints the script: the print dialog, then the rows page by page.
  void PrintScript();

  CScriptStepListBox* list() const { return list_; }
  QPlainTextEdit* commentEdit() const { return comment_; }
  QSplitter* splitter() const { return splitter_; }
  QLabel* helpText() const { return help_; }
  QLabel* statusText() const { return status_; }
  QLabel* applyLabel() const { return applyLabel_; }
  QPushButton* nextStepButton() const { return nextStep_; }
  QPushButton* allStepsButton() const { return allSteps_; }
  QToolButton* largerButton() const { return larger_; }
  QToolButton* smallerButton() const { return smaller_; }

 protected:
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void MeasureRows();
  void ApplyRowHeights();
  void StepTool(int all);

  CScriptStepListBox* list_ = nullptr;
  QPlainTextEdit* comment_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QLabel* help_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* applyLabel_ = nullptr;
  QPushButton* nextStep_ = nullptr;
  QPushButton* allSteps_ = nullptr;
  QToolButton* larger_ = nullptr;
  QToolButton* smaller_ = nullptr;
  std::vector<QSize> rowSizes_;
  int32_t boldRow_ = 0;
  int repeatTimer_ = 0;
  bool settingComment_ = false;
  TextStyle rowStyle_{};
  std::unique_ptr<QPrinter> printer_;  // the script's printer, made when it first prints
};

// The script view's operations for the script model: each does nothing while there is no script view.
ScriptViewOps ScriptViewWindowOps();
