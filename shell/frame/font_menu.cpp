/*
 * Fills a menu with checkable font items and carries out the command id such an item reports. Ids
 * and table positions convert by one fixed offset, so builder and handler must agree on it. Recent
 * fonts are read when the menu is built, and applying a font records it for a later build.
 */
#include "shell/frame/font_menu.h"

#include <QMenu>

#include "foundation/string_groups.h"
#include "shell/frame/font_table.h"
#include "text/styles/current_text_format.h"

namespace {

constexpr int kRecentFontsTitleGroup = 3;
constexpr int kRecentFontsTitleIndex = 32;

QAction* FontItem(QMenu* menu, int position, int current, const FontTable& table,
                  const std::function<void(int)>& choose) {
  const int id = kFontCommandBase + position;
  auto* action = new QAction(QString::fromStdU16String(table.Face(position)), menu);
  action->setData(id);
  action->setCheckable(true);
  action->setChecked(position == current);
  QObject::connect(action, &QAction::triggered, menu, [choose, id] {
    if (choose) choose(id);
  });
  return action;
}

}  // namespace

void BuildFontMenu(QMenu* menu, QAction* anchor, int current, const FontTable& table,
                   const std::function<void(int id)>& choose) {
  if (!menu) return;
  QList<QAction*> faces;
  // Position 0, the default face, gets no item. The id limit admits positions 1 to 1000.
  for (int position = 1; position < table.size() && kFontCommandBase + position <= kFontCommandLast; ++position)
    faces.append(FontItem(menu, position, current, table, choose));
  // An anchor that is not in this menu counts as none, and a null action makes the insert calls
  // below append.
  QAction* before = anchor && menu->actions().contains(anchor) ? anchor : nullptr;
  std::vector<int> recent;
  for (int i = 0; i < kRecentFontCount; ++i) {
    const int position = CurrentTextFormat().GetRecentFont(i);
    if (position >= 1 && position < table.size() && kFontCommandBase + position <= kFontCommandLast)
      recent.push_back(position);
  }
  if (!recent.empty()) {
    auto* title =
        new QAction(QString::fromStdU16String(GroupString(kRecentFontsTitleGroup, kRecentFontsTitleIndex)), menu);
    title->setEnabled(false);
    menu->insertAction(before, title);
    for (int position : recent) menu->insertAction(before, FontItem(menu, position, current, table, choose));
    menu->insertSeparator(before);
  }
  menu->insertActions(before, faces);
}

bool ApplyFontCommand(int id, int shift, const FontTable& table) {
  const int position = id - kFontCommandBase;
  if (id > kFontCommandRangeLast || position < 1 || position >= table.size()) return false;
  TextStyle change{};
  // A style's face number is one above the table position: id 32904 is position 5 and is stored as
  // 6.
  change.word[kStyleFont] = static_cast<int16_t>(position + 1);
  CurrentTextFormat().SetCurrentTextFormat(&change, shift, 0);
  CurrentTextFormat().AddRecentFont(position);
  return true;
}
