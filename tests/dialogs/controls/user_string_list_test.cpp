/*
 * Drives a list box that edits a record of strings and checks that the rows shown, the strings and
 * ids stored, the selection and the companion edit stay in step. The fixture fills the record,
 * sets its callbacks and attaches the edit before it calls FillFromList, so the box starts from a
 * finished record. The tests then move, delete and rename through the box and compare both sides.
 * The record's selection counts from 1, with 0 for none, while rows in the box count from 0.
 */
#include "dialogs/controls/user_string_list.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <vector>

namespace user_string_list_test {

// Receives the reported ids in order through the record's userData pointer, so back() is the
// latest selection.
struct Seen {
  std::vector<uint32_t> selected;
};

class UserStringListTest : public ::testing::Test {
 protected:
  UserStringListTest() {
    // count is read before Append raises it, which gives the ids 10, 20, 30 and 40 for A to D.
    for (const char* name : {"A", "B", "C", "D"}) list_.Append(uint32_t(list_.count + 1) * 10, name);
    list_.reorderAllowed = 1;
    list_.renameAllowed = 1;
    list_.userData = &seen_;
    // Captures nothing and reaches seen_ through the data pointer, so userData must point to a
    // Seen.
    list_.selectionChanged = [](uint32_t id, void* data) { static_cast<Seen*>(data)->selected.push_back(id); };
    box_.resize(200, 300);
    box_.SetCompanionEdit(&edit_);
    box_.FillFromList();
  }
  QStringList Shown() const {
    QStringList names;
    for (int i = 0; i < box_.count(); ++i) names.append(box_.item(i)->text());
    return names;
  }
  // Read from the record and not from the box, so that a change made on one side only is noticed.
  QStringList Stored() const {
    QStringList names;
    for (int i = 0; i < list_.Size(); ++i) names.append(list_.StringAt(i));
    return names;
  }

  Seen seen_;
  UserStringList list_;
  QLineEdit edit_;
  // Declared last because it holds pointers to list_ and edit_: it is built after them and
  // destroyed before them.
  VMRUserStringListBox box_{&list_};
};

TEST_F(UserStringListTest, DropsMoveTheItemExceptOntoItselfOrJustBelowIt) {
  const struct {
    // The target is the gap above that row, counted before the item is taken out. Moving 0 to 2
    // puts A above C and gives B, A, C, D; 4 is the end, and -1 means no target.
    int from, target;
    QStringList order;
    std::vector<uint32_t> ids;
  } cases[] = {
      {1, 1, {"A", "B", "C", "D"}, {10, 20, 30, 40}},  {1, 2, {"A", "B", "C", "D"}, {10, 20, 30, 40}},
      {1, -1, {"A", "B", "C", "D"}, {10, 20, 30, 40}}, {0, 4, {"B", "C", "D", "A"}, {20, 30, 40, 10}},
      {3, 0, {"D", "A", "B", "C"}, {40, 10, 20, 30}},  {0, 2, {"B", "A", "C", "D"}, {20, 10, 30, 40}},
  };
  for (const auto& c : cases) {
    UserStringList list;
    for (const char* name : {"A", "B", "C", "D"}) list.Append(uint32_t(list.count + 1) * 10, name);
    VMRUserStringListBox box(&list);
    box.FillFromList();
    box.DropAt(c.from, c.target);
    QStringList shown, stored;
    for (int i = 0; i < box.count(); ++i) shown.append(box.item(i)->text());
    for (int i = 0; i < list.Size(); ++i) stored.append(list.StringAt(i));
    EXPECT_EQ(shown, c.order) << c.from << " -> " << c.target;
    EXPECT_EQ(stored, c.order) << c.from << " -> " << c.target;
    EXPECT_EQ(list.ids, c.ids) << c.from << " -> " << c.target;
  }
}

TEST_F(UserStringListTest, ThePointJustBelowTheLastItemTargetsTheEnd) {
  box_.show();
  const QRect last = box_.visualItemRect(box_.item(3));
  EXPECT_EQ(box_.TargetAt(last.center()), 3);
  // Up to one row height below the last item still means the end, 4. Anything further down is no
  // target, -1.
  EXPECT_EQ(box_.TargetAt(QPoint(5, last.bottom() + 2)), 4);
  EXPECT_EQ(box_.TargetAt(QPoint(5, last.bottom() + last.height())), 4);
  EXPECT_EQ(box_.TargetAt(QPoint(5, last.bottom() + last.height() + 2)), -1);
  box_.DropAt(1, box_.TargetAt(QPoint(5, last.bottom() + 2)));
  EXPECT_EQ(Shown(), (QStringList{"A", "C", "D", "B"}));
  // B now stands in row 3, which the record counts as 4, and its id 20 has moved with it.
  EXPECT_EQ(list_.selection, 4);
  EXPECT_EQ(seen_.selected.back(), 20u);
}

TEST_F(UserStringListTest, DeletingTheSelectedLastStringSelectsTheNewLast) {
  box_.setCurrentRow(3);
  box_.DeleteItem(3);
  EXPECT_EQ(Shown(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(Stored(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(list_.count, 3);
  EXPECT_EQ(list_.selection, 3);
  EXPECT_EQ(edit_.text(), "C");
  EXPECT_EQ(seen_.selected.back(), 30u);
  // A deletion above the selection keeps the position.
  box_.setCurrentRow(1);
  box_.DeleteItem(0);
  // B was selected at position 2. With A gone, position 2 holds C, so the edit follows to the new
  // string.
  EXPECT_EQ(list_.selection, 2);
  EXPECT_EQ(edit_.text(), "C");
}

TEST_F(UserStringListTest, RenamingTakesTheCallbacksTextUnlessItKeepsTheTypedOne) {
  box_.setCurrentRow(0);
  // Returning 0 takes over the buffer as the callback left it, so "new" becomes "Zew". A result of
  // 1 keeps the typed text, and the Q written below is dropped.
  list_.renamed = [](uint32_t, char16_t* text, void*) {
    text[0] = u'Z';
    return 0;
  };
  edit_.setText("new");
  box_.RenameSelected();
  EXPECT_EQ(list_.StringAt(0), "Zew");
  EXPECT_EQ(box_.item(0)->text(), "Zew");
  list_.renamed = [](uint32_t, char16_t* text, void*) {
    text[0] = u'Q';
    return 1;
  };
  // Typed text is cut to 255 characters, so 45 of these 300 are lost.
  edit_.setText(QString(300, u'x'));
  box_.RenameSelected();
  EXPECT_EQ(list_.StringAt(0), QString(255, u'x'));
}

TEST_F(UserStringListTest, ARecordCountBeyondItsStringsIsNotRead) {
  // The count is limited to the strings really held, so 99 shows four rows. A negative count acts
  // as an empty list, which clears the selection and disables the edit.
  list_.count = 99;
  box_.FillFromList();
  EXPECT_EQ(box_.count(), 4);
  list_.count = -3;
  box_.FillFromList();
  EXPECT_EQ(box_.count(), 0);
  EXPECT_EQ(list_.selection, 0);
  EXPECT_FALSE(edit_.isEnabled());
}

}  // namespace user_string_list_test
