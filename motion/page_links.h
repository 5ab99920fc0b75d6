#pragma once
// Link buttons that go to a page: whether their target is still there.
#include <cstdint>

struct GObj;
struct Sketch;
struct SketchDocument;

// Whether the link button's target page is in the document and, when it names a button there, that page holds
// an action button with that key.
bool ResolvePageLink(const GObj* button, const SketchDocument* document);
// The number of the page's link-to-page buttons that do not resolve; with select, the page's selection is
// emptied first and each such button is shown (when hidden) and selected.
int32_t FindBrokenPageLinks(Sketch* page, int select, SketchDocument* document);
