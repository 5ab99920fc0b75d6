#pragma once
// List boxes whose items the program draws itself: COwnerDrawListBox paints the selection and focus of an
// item and leaves its content to DrawItemContent; CMFSListBox measures and draws formatted-text entries,
// which a derived list supplies through DrawEntry and MeasureEntry.
#include <QListWidget>
#include <QSize>

#include <cstdint>
#include <vector>

class QPainter;
struct MfsDrawContext;

class COwnerDrawListBox : public QListWidget {
 public:
  explicit COwnerDrawListBox(QWidget* parent = nullptr);

  // Empties the list, adds count empty items and selects the first.
  virtual void SetItemCount(int count);
  // Draws an item's content over rect; nothing in the base.
  virtual void DrawItemContent(QPainter* painter, int index, const QRect& rect);
  // An item's size; 100 × 12 in the base.
  virtual QSize MeasureItemContent(int index);
  // The cursor over a point: true when the list set it (the base leaves it).
  virtual bool OnSetCursorHook(const QPoint& at);

  // Draws an item as the list does: the highlight colour when selected, else the window colour, the focus
  // rectangle when it has the focus, then its content unless the index is -1.
  void DrawItem(QPainter* painter, int index, const QRect& rect, bool selected, bool focused);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
};

class CMFSListBox : public COwnerDrawListBox {
 public:
  explicit CMFSListBox(QWidget* parent = nullptr);

  // Measures every entry (MeasureEntry) in the list's font, then fills the list.
  void SetItemCount(int count) override;
  // The entry's measured size + 2 each way.
  QSize MeasureItemContent(int index) override;
  // Draws the entry (DrawEntry) over rect inset by 2 pixels, on a transparent background.
  void DrawItemContent(QPainter* painter, int index, const QRect& rect) override;
  QSize entrySize(int index) const;

 protected:
  virtual void DrawEntry(MfsDrawContext* context, int index, const QRect& rect) = 0;
  virtual void MeasureEntry(MfsDrawContext* context, int index, QSize* size) = 0;

 private:
  struct EntrySize {
    uint16_t width, height;
  };
  std::vector<EntrySize> sizes_;
};
