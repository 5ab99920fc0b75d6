/*
 * Drives a dialog's controls through QTest key and mouse events, so that the dialog's own handlers
 * run as they would for a user, and reads back what the recording host collected.
 */
#include "tests/dialogs/dialog_test_helpers.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "dialogs/controls/dialog_controls.h"
#include "tests/support/recording_host.h"

namespace vmrtest {

QLineEdit* Edit(const QWidget* dialog, int id) { return qobject_cast<QLineEdit*>(FindControl(dialog, id)); }

void Type(const QWidget* dialog, int id, const QString& text) {
  QLineEdit* edit = Edit(dialog, id);
  // An ASSERT leaves this helper, not the test that called it; the test goes on after the recorded
  // failure.
  ASSERT_NE(edit, nullptr) << id;
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

void Click(const QWidget* dialog, int id) {
  QWidget* control = FindControl(dialog, id);
  ASSERT_NE(control, nullptr) << id;
  QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(6, control->height() / 2));
}

std::vector<std::u16string> Messages(const RecordingHost& host) {
  std::vector<std::u16string> texts;
  for (const auto& shown : host.dialogs) texts.push_back(shown.text);
  return texts;
}

std::u16string LastMessage(const RecordingHost& host) { return host.dialogs.empty() ? u"" : host.dialogs.back().text; }

}  // namespace vmrtest
