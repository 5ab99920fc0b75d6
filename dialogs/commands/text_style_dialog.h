#pragma once
// The text style dialogs. "Text Style" edits one style of formatted text (the Text Style command's format
// of the selection); "Text Styles" edits the six default styles of the Text preferences, one text type at a
// time, and where they apply. Both show the font faces with the recently used ones on top, a size box that
// takes digits only, three-state Bold, Italic and Underline boxes, the colour menu button and swatch, and a
// preview of the style.
#include <QCheckBox>

#include <cstdint>

#include "dialogs/vmr_dialog.h"
#include "foundation/text_style.h"

class CMenuButton;
class QComboBox;
class QListWidget;

// The layouts.
constexpr int kFontDialogLayout = 180;
constexpr int kTextStylesDialogLayout = 312;
// The help topic of "Text Styles".
constexpr uint32_t kTextStylesHelpTopic = 65;

// The controls.
namespace TextStyleControl {
enum : int {
  kFaces = 1121,
  kSize = 1122,
  kBold = 1123,
  kItalic = 1124,
  kUnderline = 1125,
  kColourLabel = -1,
  kColourMenu = 1248,
  kColourSwatch = 1249,
  kPreview = 1266,
  kTextTypes = 1293,
  kTextTypeLabel = -2,
  kApplyToLabel = -3,
  kThisSketch = 1264,
  kNewSketches = 1265,
};
}  // namespace TextStyleControl

// The sizes the size box lists.
constexpr int kStandardFontSizes[] = {9, 10, 12, 14, 16, 18, 24, 36, 48, 64, 72};
// The sizes a style may take, in points.
constexpr int kSmallestStyleSize = 1;
constexpr int kLargestStyleSize = 1638;

// The colour of a style (0x00BBGGRR; true), or, for a style without one (or none), the text colour of the
// current sketch view's port (false; black without a view).
bool StyleColourOrDefault(const TextStyle* style, uint32_t* colour);
// The colour chooser started from that colour; true and the colour chosen on OK.
bool GetStyleColorOrDefault(const TextStyle* style, uint32_t* chosen);

// A three-state box of a style word (1 off, 2 on, 0 not set). For a word that was set a click toggles
// between off and on; for one that was not set it goes off, on, not set, off again.
class StyleWordBox : public QCheckBox {
 public:
  StyleWordBox(const QString& text, QWidget* parent);
  // Shows a word and chooses the way the box cycles.
  void ShowWord(int word);
  // The word the box gives, or the one it showed when it is left not set.
  int16_t Word(int16_t previous) const;

 protected:
  void nextCheckState() override;

 private:
  bool wasUnset_ = false;
};

class CVmrFontDialog : public CVMRDialog {
 public:
  // Over a style (the engine's data of the dialog).
  CVmrFontDialog(int layoutId, TextStyle* style, QWidget* parent = nullptr);
  explicit CVmrFontDialog(QWidget* parent = nullptr);

  bool RememberedPosition(bool store, QPoint* point) override;
  // The style being edited.
  virtual TextStyle* EditedStyle();

  // The recent faces, an empty separator item, then every face of the font table after the default one;
  // the face shown is kept.
  void FillFontList();
  // Gives the edited style a colour (0x00BBGGRR).
  void SetStyleColour(uint32_t rgb);
  // The style the preview shows: the edited one with the controls' values, no message shown.
  TextStyle PreviewStyle();
  // The face shown (empty when none is).
  QString shownFace() const { return shownFace_; }

  QComboBox* faces() const { return faces_; }
  QComboBox* sizes() const { return sizes_; }
  StyleWordBox* box(int id) const;

 protected:
  bool UpdateData(bool save) override;
  // Loads the controls from a style, saves them into one (false when the size fails its check).
  void LoadControls(const TextStyle& style);
  bool SaveControls(TextStyle* style, bool report);
  // Builds the controls of the style into a layout; the layouts of derived dialogs add theirs.
  QWidget* BuildStyleControls();
  QWidget* BuildButtons();

 private:
  void OnSizeEdited(const QString& text);
  void OnFaceChosen();
  void OnColourMenu();
  void OnColourSwatch();
  void Redraw();

  TextStyle* style_ = nullptr;
  QComboBox* faces_ = nullptr;
  QComboBox* sizes_ = nullptr;
  StyleWordBox* bold_ = nullptr;
  StyleWordBox* italic_ = nullptr;
  StyleWordBox* underline_ = nullptr;
  CMenuButton* colourMenu_ = nullptr;
  QWidget* swatch_ = nullptr;
  QWidget* preview_ = nullptr;
  QString shownFace_;
  bool cutting_ = false;
};

class CVmrTextStyleDialog : public CVmrFontDialog {
 public:
  // Over the six default styles of the text types (in their order) and the preferences' apply-to state
  // (0 this sketch, 1 new sketches, 2 both); page: the preferences page that opened it, whose "This
  // Sketch" and "New Sketches" boxes follow the dialog's.
  CVmrTextStyleDialog(QWidget* page, TextStyle* styles, int32_t* scope, QWidget* parent = nullptr);

  TextStyle* EditedStyle() override;
  int selectedType() const { return type_; }
  // Saves the controls into the shown type's style and shows another type's.
  void SelectType(int type);
  QListWidget* types() const { return types_; }

 private:
  void OnScopeClicked(QCheckBox* clicked);
  void ShowScope(int32_t scope);

  QWidget* page_;
  TextStyle* styles_;
  int32_t* scope_;
  QListWidget* types_ = nullptr;
  QCheckBox* thisSketch_ = nullptr;
  QCheckBox* newSketches_ = nullptr;
  int type_ = 0;
};

// The maker of dialog kind 6: the data is the TextStyle edited, the value the help topic; an open dialog or
// sheet of the main window is disabled while it runs. True when it ended with OK.
bool RunFontDialog(void* owner, void* callback, void* data, uint32_t value);
