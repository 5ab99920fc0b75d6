/*
 * Tests link buttons against the pages of a document. FindBrokenPageLinks runs ResolvePageLink on
 * each link-to-page button of a page and counts the failures; without a document, all of them
 * fail.
 */
#include "motion/page_links.h"

#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "motion/action_buttons.h"

bool ResolvePageLink(const GObj* button, const SketchDocument* document) {
  if (!IsActionButton(button) || !document) return false;
  const ButtonData& data = *ButtonDataOf(button);
  const Sketch* page = FindPageById(document, static_cast<uint16_t>(data.targetPage), nullptr);
  if (!page) return false;
  const int32_t key = data.head.option;
  // A zero key asks for the page alone, so no button is searched for.
  if (key == 0) return true;
  for (const GObj* o = page->firstObject; o; o = o->next) {
    if (IsActionButton(o) && ButtonHeadOf(o)->spare == key) return true;
  }
  return false;
}

int32_t FindBrokenPageLinks(Sketch* page, int select, SketchDocument* document) {
  if (!page) return 0;
  // Selecting works on the current sketch, so the page becomes current first; plain counting
  // leaves it unchanged.
  CurrentSketchScope current(select ? page : CurrentSketch());
  if (select) DeselectAll();
  int32_t count = 0;
  for (GObj* o = page->firstObject; o; o = o->next) {
    if (!IsActionButton(o) || ButtonHeadOf(o)->kind != ButtonKind::kLinkToPage || ResolvePageLink(o, document))
      continue;
    ++count;
    if (select) {
      SetGObjHidden(o, kShown, 0);
      SelectGObj(o);
    }
  }
  return count;
}
