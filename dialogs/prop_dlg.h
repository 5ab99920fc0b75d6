#pragma once
// The object Properties sheet: the pages the engine filled for one object (Object, Label, Opacity and
// Value here), each over its array of field records, with the live apply after each save of a page. A
// click on another sketch object, a link of the description or a choice from the Parents or Children menu
// switches the sheet to that object.
#include "dialogs/link_actor.h"
#include "dialogs/prop_sheet.h"
#include "model/property_page_table.h"

class CMenuButton;
class CMfsButton;
class CSliderEdit;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSlider;
struct GObj;

// The pages' layouts.
constexpr int kObjectPageLayout = 167;
constexpr int kLabelPageLayout = 169;
constexpr int kValuePageLayout = 170;
constexpr int kOpacityPageLayout = 285;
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

 private:
  CPropDlg* sheet_;
  PropertyPageRecords* records_;
  QComboBox* precision_;
  QRadioButton* forms_[3];
};

// The maker of the dialog of kind 4: runs the sheet over the engine's records with its live apply.
bool RunPropertiesSheet(void* owner, void* callback, void* data, uint32_t value);
