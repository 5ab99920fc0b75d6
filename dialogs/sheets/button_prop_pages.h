#pragma once
// The pages of the object Properties sheet for action buttons (Hide/Show, Animate, Move, Scroll, Link,
// Presentation) and for a parameter's animation settings (Parameter).
#include <QStringList>

#include "dialogs/sheets/prop_dlg.h"

class QListWidget;
class QAbstractButton;

// The pages' layouts.
constexpr int kHideShowPageLayout = 182;
constexpr int kAnimatePageLayout = 183;
constexpr int kMovePageLayout = 184;
constexpr int kScrollPageLayout = 186;
constexpr int kLinkPageLayout = 187;
constexpr int kParameterPageLayout = 245;
constexpr int kPresentationPageLayout = 252;
// The Animate page's target list and menu buttons, and the commands of its menus.
constexpr int kAnimateTargetList = 1293;
constexpr int kAnimateDirectionButton = 1330;
constexpr int kAnimateSpeedButton = 1322;
constexpr int kAnimateCustomSpeed = 1323;
constexpr int kFirstSpeedCommand = 1000;
constexpr int kFirstDirectionCommand = 1010;
// The Link page's page and button menus, its address edit and the texts of a one-page document.
constexpr int kLinkPageButton = 1213;
constexpr int kLinkTargetButton = 1214;
constexpr int kLinkAddressEdit = 1153;
constexpr int kLinkButtonLabel = 1215;
constexpr int kLinkOnePageText = 1216;
// The characters of a page's name the page menu shows.
constexpr int kLinkPageNameLength = 40;

// Hide/Show: show, hide or toggle, select after showing, fade.
class PropHideShowButtonPage : public VMRPropPage {
 public:
  PropHideShowButtonPage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;

 private:
  void UpdateSelectAfterShow();
};

// Move: the speed and whether the points follow a moving destination.
class PropMoveButtonPage : public VMRPropPage {
 public:
  PropMoveButtonPage(CPropDlg* sheet, PropertyPageRecords* records);
};

// Scroll: where the point comes to in the window.
class PropButtonPage : public VMRPropPage {
 public:
  PropButtonPage(CPropDlg* sheet, PropertyPageRecords* records);
};

// Parameter: the domain, speed and duration of new animations, continuously or discretely, and the step of
// the + and - keys.
class PropParameterPage : public VMRPropPage {
 public:
  PropParameterPage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;
  QLabel* unitsLabel() const { return units_; }

 private:
  void UpdateUnits();

  QLabel* units_;
};

// Animate: one target of the button at a time, chosen from the list, with the settings that apply to it.
class PropAnimationPage : public VMRPropPage {
 public:
  PropAnimationPage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;
  int GetAnchorControl() const override;
  QListWidget* targetList() const { return list_; }
  CMenuButton* speedButton() const { return speed_; }
  CMenuButton* directionButton() const { return direction_; }
  // Saves the page, applies it to the current target's record, and loads or refreshes what changed.
  void ApplyChanges();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  FieldDescriptor* Fields() const;
  void FillList();
  void ShowControls();
  void HighlightTarget();
  void Command(int id);

  PropertyPageRecords* records_;
  QListWidget* list_;
  CMenuButton* direction_;
  CMenuButton* speed_;
  SmartEdit* custom_;
  bool loading_ = false;
};

// Link: a page of the document, and a button on it to press, or an address.
class PropLinkButtonPage : public VMRPropPage {
 public:
  PropLinkButtonPage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;
  CMenuButton* pageButton() const { return page_; }
  CMenuButton* targetButton() const { return button_; }
  QLineEdit* address() const { return address_; }
  // The texts of the page menu and of the button menu as they are now.
  QStringList PageItems() const;
  QStringList ButtonItems() const;

 private:
  FieldDescriptor* Fields() const;
  void UpdateEnabling();
  void UpdateCaptions();
  void RunPageMenu();
  void RunButtonMenu();
  void ShowPage(int index);
  void ShowFrontPage();

  PropertyPageRecords* records_;
  QAbstractButton* pageRadio_;
  QAbstractButton* urlRadio_;
  CMenuButton* page_;
  CMenuButton* button_;
  QLineEdit* address_;
  QLabel* buttonLabel_;
  QLabel* onePage_;
  bool loading_ = false;
};

// Presentation: simultaneously or sequentially, what happens first, and what stops a simultaneous one.
class PropPresentButtonPage : public VMRPropPage {
 public:
  PropPresentButtonPage(CPropDlg* sheet, PropertyPageRecords* records);
  bool ExchangePageFields(bool save) override;

 private:
  void ShowControls();

  PropertyPageRecords* records_;
};
