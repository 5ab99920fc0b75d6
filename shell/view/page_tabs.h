#pragma once
// The page tabs of a document window: a tab strip and a divider in the row of the sketch view's horizontal
// scroll bar. The user drags the divider to widen the tab area or to hide the tabs; choosing a tab shows
// that page.
#include <QTabBar>
#include <QWidget>

#include <cstdint>

class CVMRView;

// A tab strip whose tabs show page names. A name's "&" characters (among its first 32) are kept as "m" in
// the tab text, so that the tab is measured without mnemonics, with a mask of their positions (bit i for
// character i) as the tab's data; the tabs are painted with the "&" characters back in place.
class CPageTabCtrl : public QTabBar {
 public:
  explicit CPageTabCtrl(QWidget* parent = nullptr);

  // The tab text of a name and the mask of its "&" positions.
  static QString TabText(const QString& name, uint32_t* mask);
  // The text a tab shows: its text with the masked positions turned back into "&" (at most 40 characters).
  static QString DrawnText(const QString& text, uint32_t mask);
  QString DrawnText(int index) const;
  uint32_t Mask(int index) const;
  // The height a tab needs for its text, the selected tab's lowered text included.
  int NeededHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize tabSizeHint(int index) const override;
};

class CVmrSplitter : public QWidget {
 public:
  // The tab area is hidden (7 pixels of divider) at first.
  static constexpr int kHiddenWidth = 7;
  // The divider's width: the tabs end this far left of the tab area's right edge.
  static constexpr int kDividerWidth = 6;

  // Holds the view (taken over as a child).
  explicit CVmrSplitter(CVMRView* view, QWidget* parent = nullptr);
  ~CVmrSplitter() override;
  CVmrSplitter(const CVmrSplitter&) = delete;
  CVmrSplitter& operator=(const CVmrSplitter&) = delete;

  CVMRView* view() const { return view_; }
  CPageTabCtrl* tabs() const { return tabs_; }
  // 0: empty (fewer than two tabs), 7: hidden, else the tab area's width in pixels.
  int tabAreaWidth() const { return tabAreaWidth_; }
  bool dragging() const { return dragging_; }
  bool tabsShown() const { return tabsShown_; }

  void AddPageTab(const QString& name);
  void DeleteAllPageTabs();
  void SelectPageTab(int index);
  // Shows the tabs as wide as they need (at most the view's width - 50), or hides them.
  void ShowPageTabs(bool show);

  // The divider dragged to x (in the view's coordinates), and released there.
  void DragDividerTo(int x);
  void ReleaseDivider();
  // Lays the tab area out: empty with fewer than two tabs, never wider than the scroll bar's row - 50.
  void RecalcLayout();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The width the tabs need: the right edge of the first tab + 9 with one tab, + 39 with more.
  int NeededWidth() const;
  int LastTabRight() const;
  int RowWidth() const;
  void Apply();

  CVMRView* view_;
  QWidget* row_;
  CPageTabCtrl* tabs_;
  int tabAreaWidth_ = kHiddenWidth;
  bool tabsShown_ = false;
  bool dragging_ = false;
};
