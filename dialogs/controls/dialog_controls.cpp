/*
 * Finds a dialog's controls by number and adjusts them through that lookup. The id is a dynamic
 * property on the widget: the button builders set it, and the resize anchors and the key test
 * search for it, so tagging has to come first. Anchors become size policies and layout alignments,
 * so the controls must already sit in their layouts. Label mnemonics need no ids but follow the
 * window's focus chain, which should have its final order by then.
 */
#include "dialogs/controls/dialog_controls.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVariant>
#include <QWidget>

#include "resources/string_table.h"

namespace {

constexpr char kControlIdProperty[] = "vmrControlId";

// The layout that holds a widget directly, or null.
QLayout* LayoutHolding(QWidget* widget) {
  QWidget* parent = widget->parentWidget();
  if (!parent || !parent->layout()) return nullptr;
  // Nested layouts: search the parent's layout tree.
  QList<QLayout*> todo{parent->layout()};
  while (!todo.isEmpty()) {
    QLayout* layout = todo.takeFirst();
    if (layout->indexOf(widget) >= 0) return layout;
    for (int i = 0; i < layout->count(); ++i)
      if (QLayout* inner = layout->itemAt(i)->layout()) todo.push_back(inner);
  }
  return nullptr;
}

}  // namespace

void SetControlId(QWidget* control, int id) { control->setProperty(kControlIdProperty, id); }

// Zero stands both for a null control and for one without an id, so 0 cannot be used as an id.
int ControlId(const QWidget* control) {
  const QVariant id = control ? control->property(kControlIdProperty) : QVariant();
  return id.isValid() ? id.toInt() : 0;
}

QWidget* FindControl(const QWidget* root, int id) {
  if (!root || id == 0) return nullptr;
  // Both ids are cut to 16 bits, so 65537 finds a control tagged 1. The second test keeps untagged
  // widgets out: 65536 passes the zero check above but is cut to 0, and would otherwise match the
  // first widget without an id.
  const auto same = [id](const QWidget* w) { return uint16_t(ControlId(w)) == uint16_t(id) && ControlId(w) != 0; };
  if (same(root)) return const_cast<QWidget*>(root);
  for (QWidget* child : root->findChildren<QWidget*>())
    if (same(child)) return child;
  return nullptr;
}

QString DialogText(int layoutId, int controlId) {
  return QString::fromStdU16String(std::u16string(FindDialogText(uint32_t(layoutId), controlId)));
}

QPushButton* AddDialogButton(QDialogButtonBox* box, int id, const QString& caption, QDialogButtonBox::ButtonRole role) {
  QPushButton* button = box->addButton(caption, role);
  SetControlId(button, id);
  return button;
}

QPushButton* AddStandardButton(QDialogButtonBox* box, int id) {
  QDialogButtonBox::ButtonRole role = QDialogButtonBox::ActionRole;
  switch (id) {
    case kIdOk:
      role = QDialogButtonBox::AcceptRole;
      break;
    case kIdCancel:
      role = QDialogButtonBox::RejectRole;
      break;
    case kIdYes:
      role = QDialogButtonBox::YesRole;
      break;
    case kIdNo:
      role = QDialogButtonBox::NoRole;
      break;
    case kIdHelp:
    case kIdSheetHelp:
      role = QDialogButtonBox::HelpRole;
      break;
    default:
      break;
  }
  // The sheet's Help button borrows the caption stored under kIdHelp but keeps its own id, 9.
  const int textId = id == kIdSheetHelp ? kIdHelp : id;
  return AddDialogButton(box, id, DialogText(kStandardButtonsLayout, textId), role);
}

void ApplyResizeAnchors(QWidget* dialog, const ResizeAnchor* table) {
  if (!dialog || !table) return;
  // The share group named last takes the growth.
  uint16_t primaryGroup = 0;
  // The growing group is known only once the whole table has been read, hence a pass of its own.
  // Entries whose control is absent do not count: if the last group named has no control in this
  // dialog, the group before it grows instead of none.
  for (const ResizeAnchor* entry = table; entry->controlId; ++entry) {
    if ((entry->flags & kAnchorStretchY) && (entry->flags & (kAnchorShareFirst | kAnchorShareSecond)) &&
        FindControl(dialog, entry->controlId))
      primaryGroup = entry->flags & kAnchorShareFirst ? kAnchorShareFirst : kAnchorShareSecond;
  }
  for (const ResizeAnchor* entry = table; entry->controlId; ++entry) {
    QWidget* control = FindControl(dialog, entry->controlId);
    if (!control) continue;
    QSizePolicy policy = control->sizePolicy();
    Qt::Alignment alignment;
    const uint16_t flags = entry->flags;
    // A stretched control gets no alignment in that direction, because a layout keeps an aligned
    // widget at its preferred size instead of filling the cell. That is why stretching is tested
    // first and excludes the edge flags.
    if (flags & kAnchorStretchX) {
      policy.setHorizontalPolicy(QSizePolicy::Expanding);
    } else if (flags & kAnchorRight) {
      alignment |= Qt::AlignRight;
    } else if (flags & kAnchorCentreX) {
      alignment |= Qt::AlignHCenter;
    }
    if (flags & kAnchorStretchY) {
      policy.setVerticalPolicy(QSizePolicy::Expanding);
      const uint16_t group = flags & (kAnchorShareFirst | kAnchorShareSecond);
      // With the second group primary, its controls and ungrouped ones get stretch 1, while the
      // first group's get 0 and the Preferred policy.
      policy.setVerticalStretch(!group || group == primaryGroup ? 1 : 0);
      if (group && group != primaryGroup) policy.setVerticalPolicy(QSizePolicy::Preferred);
    } else if (flags & kAnchorBottom) {
      alignment |= Qt::AlignBottom;
    } else if (flags & kAnchorCentreY) {
      alignment |= Qt::AlignVCenter;
    }
    control->setSizePolicy(policy);
    if (entry->minimumHeight) control->setMinimumHeight(entry->minimumHeight);
    if (alignment)
      if (QLayout* layout = LayoutHolding(control)) layout->setAlignment(control, alignment);
  }
}

bool IsMnemonicKey(const QWidget* dialog, int controlId, const QKeyEvent* event) {
  if (!event || event->type() != QEvent::KeyPress || event->text().isEmpty()) return false;
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;
  const QWidget* control = FindControl(dialog, controlId);
  if (!control) return false;
  QString text;
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
    text = button->text();
  } else if (auto* label = qobject_cast<const QLabel*>(control)) {
    text = label->text();
  } else {
    text = control->windowTitle();
  }
  const qsizetype amp = text.indexOf(QLatin1Char('&'));
  if (amp < 0 || amp + 1 >= text.size()) return false;
  return event->text().at(0).toLower() == text.at(amp + 1).toLower();
}

void MoveControlBy(QWidget* control, const QPoint& offset) {
  if (control) control->move(control->pos() + offset);
}

int LabelMnemonicAt(const QString& text) {
  // A doubled "&" is stepped over as a pair: in "A && &B" the loop jumps from 2 to 4 and returns
  // 5. The bound leaves out a lone "&" at the end.
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] != QLatin1Char('&')) return int(i);
    ++i;
  }
  return -1;
}

namespace {

// The page a control belongs to: the nearest ancestor shown in a stack of pages (a tab of a sheet), else the
// window.
QWidget* PageOf(QWidget* control, QWidget* window) {
  QWidget* page = control->parentWidget();
  while (page && page != window && !qobject_cast<QStackedWidget*>(page->parentWidget())) page = page->parentWidget();
  return page ? page : window;
}

// The text without its mnemonic markers ("&&" stands for one "&").
QString WithoutMnemonic(const QString& text) {
  QString plain;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skipping the marker and copying what follows turns "&Name" into "Name" and "R&&D" into
    // "R&D"; a final "&" stays.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

}  // namespace

void TieLabelMnemonics(QWidget* window) {
  if (!window) return;
  for (QLabel* label : window->findChildren<QLabel*>()) {
    // Wrapped labels carry messages, not captions of controls.
    if (label->buddy() || label->wordWrap() || label->textFormat() == Qt::RichText ||
        LabelMnemonicAt(label->text()) < 0)
      continue;
    QWidget* page = PageOf(label, window);
    QWidget* buddy = nullptr;
    // The chain runs from the window through its controls back to the window: only a control after the
    // label counts.
    for (QWidget* next = label->nextInFocusChain(); next && next != label && next != window;
         next = next->nextInFocusChain()) {
      // The focus chain spans the whole window, so controls of other pages are passed over;
      // otherwise a key could lead to a control on a hidden tab. Other labels and controls the Tab
      // key does not reach are no targets either.
      if (!page->isAncestorOf(next) || qobject_cast<QLabel*>(next) || !(next->focusPolicy() & Qt::TabFocus)) continue;
      buddy = next;
      break;
    }
    if (buddy) {
      label->setBuddy(buddy);
    } else {
      // QLabel interprets "&" only when it has a buddy, so the marker would otherwise appear as a
      // plain character.
      label->setText(WithoutMnemonic(label->text()));
    }
  }
}
