#pragma once
// The Calculator window over the expression editor: the expression control (typing, editing keys, pointer
// selection), the preview line below it, the Values, Functions and Units popups, and OK, which is offered
// while the expression is complete.
#include <QDialog>

class QPushButton;
class QTimer;
struct MfsNode;

class CalculatorExpressionControl;
class CalculatorPreview;

class CCalculatorDialog : public QDialog {
 public:
  // parameter: the calculator window's value: its title item (string group 17) in the low 16 bits.
  CCalculatorDialog(uint32_t parameter, QWidget* parent);
  ~CCalculatorDialog() override;
  CCalculatorDialog(const CCalculatorDialog&) = delete;
  CCalculatorDialog& operator=(const CCalculatorDialog&) = delete;

  // Brings the window up to date after an edit: the preview when the editor asks for it, OK's state and the
  // expression control.
  void Refresh();

 private:
  void Tick();
  void ShowPopup(int which, QPushButton* button);

  CalculatorExpressionControl* expression_;
  CalculatorPreview* preview_;
  QPushButton* ok_;
  QTimer* timer_;
};
