#pragma once
// The number field of the dialogs and property pages: an edit that takes only the characters of a small
// arithmetic expression (a typed "p" becomes π, a typed point the locale's decimal separator), tells its
// dialog of every change, reads its value by evaluating the text, writes a value back as a number text, and
// reports an invalid text once as the dialog collects its values.
#include <QEvent>
#include <QLineEdit>
#include <QString>

// The change notice a number field sends its parent when the parent is no program dialog (a program dialog
// saves and applies its controls on it instead).
const QEvent::Type kNumberFieldChanged = QEvent::Type(QEvent::User + 0x65);

class SmartEdit : public QLineEdit {
 public:
  // accepted: the characters taken (empty: the locale's decimal separator and "01234567890.+-*/^()pe"), each
  // through the typed-letter substitution. escape: Escape gives the focus to the main window.
  explicit SmartEdit(const QString& accepted = QString(), bool escape = false, QWidget* parent = nullptr);

  // The default accepted characters.
  static QString DefaultAcceptedChars();
  // The decimal separator the field shows and reads.
  static QChar Separator();

  virtual bool IsAcceptedChar(QChar c) const;
  // The value narrowed to a float; see GetValue.
  virtual bool GetFloatValue(float* value, bool exchange);
  // The value: the one written last while the text is unchanged since, else the text evaluated (with the
  // front sketch current when none is). An invalid text inside a data exchange (exchange true) is reported
  // once, unless the field is quiet or its dialog is cancelling; an empty text then gets the last value
  // back, selected, and the focus stays here. False when the text is invalid.
  virtual bool GetValue(double* value, bool exchange);
  // Writes the value as a number text at the field's precision (cut to an integer when the accepted
  // characters hold no decimal separator).
  virtual void SetValue(double value);
  // What the number parser reported for the last text read or written: the digits after the decimal point
  // of a plain number ("2.50": 2), or -1 when the text did not parse or is no plain number ("2p", "1/3").
  virtual int ParseResult() const { return parseResult_; }
  virtual void SetPrecision(int precision) { precision_ = precision; }
  // Called when the field loses the focus, after its check.
  virtual void OnValueCommitted() {}

  // Empties the field as the program does (not as typed): the text is no change of the user's, so losing the
  // focus reports nothing, and the kept value stays the value.
  void Empty();
  // Whether the text evaluates as a number now.
  bool IsExpressionValid() const;
  // Reads the value, rounds it to one decimal (half away from zero) and writes it back.
  void RoundToTenth();
  // Appends the extra accepted characters the program keeps among its interface texts.
  void AddAcceptedChars();

  int precision() const { return precision_; }
  bool modified() const { return modified_; }
  double keptValue() const { return value_; }
  const QString& acceptedChars() const { return accepted_; }
  void SetSelectAll(bool on) { selectAll_ = on; }
  void SetFocusRepaint(bool on) { focusRepaint_ = on; }
  void SetQuiet(bool on) { quiet_ = on; }
  bool quiet() const { return quiet_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void OnTextChanged();
  void SetTextQuietly(const QString& text);
  void PostSelectAll();
  void CheckAfterFocusLoss();
  void RepaintSurroundings();
  bool ParentCancelling() const;
  void NotifyParent();

  QString accepted_;
  double value_ = 0;
  bool modified_ = false;
  bool notifying_ = false;
  bool settingText_ = false;
  bool selectAll_ = false;
  bool focusRepaint_ = false;
  bool escape_ = false;
  bool quiet_ = false;
  int parseResult_ = -1;
  int precision_ = 1;
};

// Makes the edit with the id in dialog a number field (an edit already one is answered as it is): the
// field takes the edit's place, id, text and font. Null when there is no such edit.
SmartEdit* AttachSmartEdit(QWidget* dialog, int controlId, const QString& accepted = QString());
