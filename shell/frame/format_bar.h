#pragma once
// The format bar: face, size and colour of the selected text, and its bold, italic and underline buttons.
// It is a bar of the main window, hidden until text is edited or the user shows it.
#include <QComboBox>
#include <QToolBar>
#include <QToolButton>

#include <cstdint>
#include <functional>

class FontTable;
struct TextStyle;

// Controls of the bar.
constexpr int kFormatSizeBox = 1246;
constexpr int kFormatFontBox = 1247;
constexpr int kFormatColourMenuButton = 1248;
constexpr int kFormatColourButton = 1249;
// Commands of its buttons.
constexpr int kCommandBold = 32882;
constexpr int kCommandUnderline = 32883;
constexpr int kCommandItalic = 32884;
constexpr int kCommandIncreaseSize = 32892;
constexpr int kCommandDecreaseSize = 32893;
constexpr int kCommandTextBar = 33910;

// The colour button: a button face with a swatch of the selection's colour (a hatch when the selection has
// none).
class FormatColourButton : public QToolButton {
 public:
  using QToolButton::QToolButton;
  // hasFormat: a text format exists; hasColour: it carries rgb (0x00BBGGRR).
  void SetSwatch(bool hasFormat, bool hasColour, uint32_t rgb);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool hasFormat_ = false;
  bool hasColour_ = false;
  uint32_t rgb_ = 0;
};

class CFormatBar : public QToolBar {
 public:
  // What the bar asks of the main window.
  struct Frame {
    // The main window's colour popup at a point of the screen: check mode, current colour; true and the
    // colour chosen.
    std::function<bool(const QPoint& at, bool checkMode, uint32_t current, uint32_t* chosen)> colourPopup;
    // The colour chooser on *colour; true on OK.
    std::function<bool(uint32_t* colour)> pickColour;
    // The text colour of the front sketch's view port, used when the selection has none.
    std::function<uint32_t()> portTextColour;
    // A command of the bar's buttons.
    std::function<void(int id)> command;
    // Gives the focus back to the main window.
    std::function<void()> returnFocus;
    // Runs a step with the front sketch current: the text format the bar reads and changes is that of the
    // front sketch's selection or edited text. Without it the step runs as it is.
    std::function<void(const std::function<void()>& step)> inFrontSketch;
  };

  CFormatBar(const FontTable* fonts, Frame frame, QWidget* parent);
  ~CFormatBar() override;
  CFormatBar(const CFormatBar&) = delete;
  CFormatBar& operator=(const CFormatBar&) = delete;

  QComboBox* fontBox() const { return fontBox_; }
  QComboBox* sizeBox() const { return sizeBox_; }
  FormatColourButton* colourButton() const { return colourButton_; }
  QToolButton* colourMenuButton() const { return colourMenuButton_; }
  // The size shown, in twips (1/20 point).
  int currentSize() const { return currentSize_; }
  bool formattingPossible() const { return possible_; }

  // A size text in twips: a decimal number (blanks around it allowed) times 20, truncated, negative values
  // 0; -1 for an empty text, -2 for any other text.
  static int SizeTextToTwips(const QString& text);
  // A size in twips as the size box shows it: whole points as "%d", else "%.1f" rounded to half points.
  static QString SizeText(int twips);

  // Takes the size box's text: an invalid text or a size outside 1 to 1638 points shows its message and
  // puts the previous size back; an empty text changes nothing; otherwise the size is applied to the
  // selection. True when a size was applied.
  bool ChooseSize();
  // Takes the font box's text: the face named exactly, else the first face it begins, is applied to the
  // selection and recorded among the recent fonts; the separator puts the previous face back; a text that
  // names no face applies the default face. True when a face was applied.
  bool ChooseFace();
  // Refills the font box: the recent fonts, a separator, then every face; keeps the text it showed.
  void FillFontBox();
  // The colour button: the chooser on the selection's colour (or the view port's text colour).
  void OnColourButton();
  // The colour menu button: the main window's colour popup under the button.
  void OnColourMenuButton();
  // The bar from the current text format (formatting possible when enabled and a format exists).
  void Sync(bool enabled);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyColour(uint32_t rgb);
  // Applies a change of the current text format (Shift held keeps the document's default style).
  void ApplyFormat(const TextStyle& change);
  // The selection's colour: true and its colour, or false and the view port's text colour.
  bool SelectionColour(uint32_t* colour) const;
  void PutBackSize();
  // Runs the step with the front sketch current, as the main window makes it (the step alone without one).
  void InFrontSketch(const std::function<void()>& step) const;

  const FontTable* fonts_;
  Frame frame_;
  QComboBox* fontBox_ = nullptr;
  QComboBox* sizeBox_ = nullptr;
  QToolButton* colourMenuButton_ = nullptr;
  FormatColourButton* colourButton_ = nullptr;
  int currentSize_ = 0;
  QString faceName_;
  bool possible_ = false;
  bool choosing_ = false;
  void* listener_ = nullptr;
};

// Brings the bar up to date with the current text format; enabled: text formatting may be offered now.
void SyncFormatBar(CFormatBar* bar, bool enabled);
