#pragma once
// The object Properties sheet: the pages the engine filled for one object (the button and parameter pages
// are in button_prop_pages.h), each over its array of field records, with the live apply after each save of
// a page. A click on another sketch object, a link of the description or a choice from the Parents or
// Children menu switches the sheet to that object.
#include "dialogs/controls/link_actor.h"
#include "dialogs/sheets/prop_sheet.h"
#include "model/property_page_table.h"

class CMenuButton;
class CMfsButton;
class CSliderEdit;
class QGroupBox;
class QPushButton;
class SmartEdit;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
struct GObj;

// The pages' layouts.
constexpr int kObjectPageLayout = 167;
constexpr int kLabelPageLayout = 169;
constexpr int kValuePageLayout = 170;
constexpr int kOpacityPageLayout = 285;
constexpr int kPlotSamplesLayout = 168;
constexpr int kPlotDomainLayout = 181;
constexpr int kPlotDisplayLayout = 283;
constexpr int kAngleMarkerPageLayout = 293;
constexpr int kTickMarkPageLayout = 302;
constexpr int kIterationPageLayout = 240;
constexpr int kTablePageLayout = 261;
constexpr int kAxisPageLayout = 282;
constexpr int kFunctionPageLayout = 304;
// The caption's greatest length before a shorter form of the object's name is tried.
constexpr int kPropertiesCaptionLength = 45;
// The first command id of the Parents and Children menus' items.
constexpr int kRelativesMenuFirstId = 4096;
// The characters of an object's label an item of those menus shows.
constexpr int kRelativesMenuLabelLength = 40;

class CPropDlg : public CVMRPropSheet {
 public:
  CPropDlg(bool semiModal, PropertyPageRecords* records, DialogApplyCallback apply);

  // true: notes the page kind in front and removes every page but the Object page (its data saved);
  // false: builds the pages again for the records' object, starting on the records' start kind.
  void RebuildPages(bool tearDown) override;
  // Switches the sheet to another object, the edits of the one shown kept.
  void SwitchTo(GObj* object);
  PropertyPageRecords* records() const { return records_; }
  // The kind of the page in front.
  int32_t currentKind() const;

 private:
  // Adds the pages of the kinds the records hold after the Object page and brings the start kind's page to
  // the front; the caption names the object.
  void BuildPages();
  void SetCaption();

  PropertyPageRecords* records_;
};

// The Object page: whether the object is hidden and arrow-selectable, its description with links, and
// menus of its parents and children.
class PropObjectPage : public VMRPropPage, public CHyperMfsLinkActor {
 public:
  PropObjectPage(CPropDlg* sheet, PropertyPageRecords* records);
  ~PropObjectPage() override;
  bool ExchangePageFields(bool save) override;
  void ActOnLink(BalloonLink* link) override;
  CMenuButton* parentsButton() const { return parents_; }
  CMenuButton* childrenButton() const { return children_; }
  CMfsButton* description() const { return description_; }

 private:
  void ShowObject();
  void Choose(int id, CMenuButton* button);
  // Fills the parents' (0) or children's (1) menu with their labels as it drops down.
  void NameRelatives(int which, CMenuButton* button);

  CPropDlg* sheet_;
  PropertyPageRecords* records_;
  CMfsButton* description_;
  CMenuButton* parents_;
  CMenuButton* children_;
  std::vector<GObj*> listed_[2];
};

// The Label page: the label's text (applied live), whether it shows, and whether custom tools use it.
class PropLabelPage : public VMRPropPage {
 public:
  PropLabelPage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;
  QLineEdit* edit() const { return edit_; }

 private:
  CPropDlg* sheet_;
  PropertyPageRecords* records_;
  QLineEdit* edit_;
  QCheckBox* useLabel_;
};

// The Opacity page: the opacity in percent on a track bar, and whether a polygon interior draws its frame.
class PropLayerPage : public VMRPropPage {
 public:
  PropLayerPage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;
  CSliderEdit* edit() const { return edit_; }
  QSlider* slider() const { return slider_; }
  QCheckBox* frame() const { return frame_; }

 private:
  void UpdateMinimum();
  void SliderMoved(int position);

  CPropDlg* sheet_;
  PropertyPageRecords* records_;
  CSliderEdit* edit_;
  QSlider* slider_;
  QCheckBox* frame_;
};

// The Value page: the value's precision and what its text is headed with.
class PropMeasurePage : public VMRPropPage {
 public:
  PropMeasurePage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;
  QComboBox* precision() const { return precision_; }
  QRadioButton* formButton(int index) const { return forms_[index]; }
  SmartEdit* valueEdit() const { return value_; }

 private:
  CPropDlg* sheet_;
  PropertyPageRecords* records_;
  QComboBox* precision_;
  QRadioButton* forms_[3];
  // A parameter's value, its unit and whether the sketch shows it in an edit box.
  QLabel* valueLabel_;
  SmartEdit* value_;
  QLabel* unit_;
  QCheckBox* editBox_;
};

// The Plot page: the sample count, continuous or discrete display, the domain with its bound line, and a
// transformed picture's allowable distortion.
class PropLocusPage : public VMRPropPage {
 public:
  PropLocusPage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;
  // The layout the page's fields call for: samples only, samples and domain, or both with display choices.
  static int LayoutFor(const FieldDescriptor* fields);
  SmartEdit* samples() const { return samples_; }
  SmartEdit* domainEdit(int end) const { return domain_[end]; }
  QComboBox* distortion() const { return distortion_; }
  CMfsButton* boundLine() const { return bounds_; }
  QGroupBox* domainGroup() const { return domainGroup_; }

 private:
  void UpdateArrowheads();

  CPropDlg* sheet_;
  PropertyPageRecords* records_;
  SmartEdit* samples_;
  SmartEdit* domain_[2];
  CMfsButton* bounds_;
  QGroupBox* domainGroup_;
  QGroupBox* displayGroup_;
  QGroupBox* distortionGroup_;
  QComboBox* distortion_;
  QCheckBox* arrowheads_;
};

// The Marker page: an angle marker's angle, strokes and direction tick, or a tick mark's strokes, style and
// arrow direction.
class CPropMarkerPage : public VMRPropPage {
 public:
  CPropMarkerPage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;
  QComboBox* strokes() const { return strokes_; }

 private:
  CPropDlg* sheet_;
  PropertyPageRecords* records_;
  QComboBox* strokes_;
};

// The Iteration page: the depth, full orbit or final iteration, and where the points on paths go.
class PropIterationPage : public VMRPropPage {
 public:
  PropIterationPage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;
  QPushButton* randomizeButton() const { return randomize_; }

 private:
  void Randomize();

  CPropDlg* sheet_;
  PropertyPageRecords* records_;
  QLineEdit* depth_;
  QGroupBox* placement_;
  QPushButton* randomize_;
};

// The Table page: whether the last row follows the changing values.
class PropTablePage : public VMRPropPage {
 public:
  PropTablePage(CPropDlg* sheet, PropertyPageRecords* records);
};

// The Axis page: decimal numbers or fractions and multiples of pi.
class CPropAxisPage : public VMRPropPage {
 public:
  CPropAxisPage(CPropDlg* sheet, PropertyPageRecords* records);
};

// The Function page: the smoothing of a function defined by a drawing (applied as the slider moves), and
// its notation.
class PropFunctionPage : public VMRPropPage {
 public:
  PropFunctionPage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;
  QSlider* slider() const { return slider_; }

 private:
  CPropDlg* sheet_;
  QSlider* slider_;
};

// The maker of the dialog of kind 4: runs the sheet over the engine's records with its live apply.
bool RunPropertiesSheet(void* owner, void* callback, void* data, uint32_t value);
