#pragma once
// A list of user-named strings (page names, custom transform names) that the user selects, renames through
// a companion edit field and reorders by dragging. The dialog owns the record; the list box keeps it in
// step with what it shows.
#include <QListWidget>

#include <array>
#include <cstdint>
#include <vector>

class QLineEdit;

constexpr int kUserStringSlot = 256;

struct UserStringList {
  int32_t count = 0;
  // 1-based index of the selected string, 0 for none.
  int32_t selection = 0;
  // One id per string (0: the string has no id) and one slot per string, terminated within the slot.
  std::vector<uint32_t> ids;
  std::vector<std::array<char16_t, kUserStringSlot>> strings;
  int32_t renameAllowed = 0;
  int32_t reorderAllowed = 0;
  void* userData = nullptr;
  // Told the id of the selected string (0 for none).
  void (*selectionChanged)(uint32_t id, void* userData) = nullptr;
  // Told a rename: text (at most 255 characters and a terminator) may be changed; 0 takes the text as the
  // callback left it, non-zero keeps the typed text.
  int (*renamed)(uint32_t id, char16_t* text, void* userData) = nullptr;

  // Appends a string (cut to 255 characters).
  void Append(uint32_t id, const QString& text);
  // The string at index, empty outside the list.
  QString StringAt(int index) const;
  // The number of strings the record really holds: its count, never more than its slots and ids.
  int Size() const;
};

class VMRUserStringListBox : public QListWidget {
 public:
  explicit VMRUserStringListBox(UserStringList* list, QWidget* parent = nullptr);

  // The edit that shows and renames the selected string; read-only unless renaming is allowed.
  void SetCompanionEdit(QLineEdit* edit);
  // Shows every string of the record and selects the record's selection.
  void FillFromList();
  // Takes the companion edit's text as the selected string's new name.
  void RenameSelected();
  void SetItemText(int index, const QString& text);
  void DeleteItem(int index);
  virtual void MoveItem(int from, int to);
  virtual void OnItemDoubleClick(int) {}

  // The drop target of a point: the item under it; below the last item, within one item height, the
  // position after the last (count); else -1.
  int TargetAt(QPoint point) const;
  // A drop of item from at target: nothing for no target, the item itself or the position just after it.
  void DropAt(int from, int target);
  int insertMark() const { return insertMark_; }
  bool dragging() const { return dragging_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnSelectionChange();
  void CancelDrag();
  void SetInsertMark(int target);

  UserStringList* list_;
  QLineEdit* edit_ = nullptr;
  int insertMark_ = -1;
  int dragFrom_ = -1;
  QPoint pressPoint_;
  bool dragging_ = false;
  bool filling_ = false;
};
