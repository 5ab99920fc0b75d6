// Operations of the structural elements: rows, delimiter groups, the radical, fractions and scripts, and
// the caret counts of the leaves.
#include "text/mfs/mfs_structures.h"

#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/text_runs.h"

namespace {

// An absent part counts as zero carets, so the fraction and script formulas stay usable for an
// element that has lost a part.
int32_t CaretsOf(const MfsNode* node) { return node ? node->caretCount : 0; }

int32_t SumOfChildren(const MfsNode* node) {
  int32_t sum = 0;
  for (const MfsNode* child = node->firstChild; child; child = child->nextSibling) sum += child->caretCount;
  return sum;
}

const MfsNode* SecondChild(const MfsNode* node) { return node->firstChild ? node->firstChild->nextSibling : nullptr; }

// A "?" run under parent.
bool QuestionRun(MfsNode* parent, MfsNode** run) {
  *run = NewPlaceholderText(parent);
  return *run != nullptr;
}

// An element of the type with count "?" runs as its parts; null (nothing left) when memory is short.
MfsNode* ElementOfQuestionRuns(int type, int count, MfsNode** runs) {
  MfsNode* element = NewMfsNode(type, nullptr, 0);
  if (!element) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (!QuestionRun(element, &runs[i])) {
      // The entries already stored in runs are dead after this, so callers read them only when an
      // element came back.
      FreeMfsNode(element);
      return nullptr;
    }
  }
  return element;
}

}  // namespace

// A child that is not found, or null, gives the sum of all children. With counts 3, 1 and 4, the
// third child starts at 4.
int32_t CaretAfterEarlierChildren(const MfsNode* node, const MfsNode* child) {
  int32_t offset = 0;
  for (const MfsNode* c = node->firstChild; c && c != child; c = c->nextSibling) offset += c->caretCount;
  return offset;
}

// The 1 is the step into the group. With a single child of 3 carets the child covers 1 to 4, and
// caret 5, the group's count, lies behind it.
int32_t DelimiterCaretOfChild(const MfsNode* node, const MfsNode* child) {
  return 1 + CaretAfterEarlierChildren(node, child);
}

// Every child but the first is taken for the second. With parts of 3 and 2 carets the first covers
// 1 to 4, the second 5 to 7, and the count is 8.
int32_t FractionCaretOfChild(const MfsNode* node, const MfsNode* child) {
  if (child == node->firstChild) return 1;
  return CaretsOf(node->firstChild) + 2;
}

// The first part shares caret 0 with the element, so there is no step into it. Parts of 3 and 2
// carets cover 0 to 3 and 4 to 6, and the count is 7.
int32_t ScriptCaretOfChild(const MfsNode* node, const MfsNode* child) {
  if (child == node->firstChild) return 0;
  return CaretsOf(node->firstChild) + 1;
}

// This and the recounts below read the counts stored in the children, so children have to be
// recounted before their parent.
void RecountSumOfChildren(MfsNode* node) { node->caretCount = SumOfChildren(node); }

void RecountDelimiter(MfsNode* node) { node->caretCount = SumOfChildren(node) + 2; }

void RecountFraction(MfsNode* node) { node->caretCount = CaretsOf(node->firstChild) + CaretsOf(SecondChild(node)) + 3; }

void RecountScript(MfsNode* node) { node->caretCount = CaretsOf(node->firstChild) + CaretsOf(SecondChild(node)) + 2; }

void RecountNoCarets(MfsNode* node) { node->caretCount = 0; }

void RecountOneCaret(MfsNode* node) { node->caretCount = 1; }

int AnyChildContainsOperator(const MfsNode* node, int depth) {
  for (const MfsNode* child = node->firstChild; child; child = child->nextSibling) {
    if (MfsContainsOperator(child, depth + 1)) return 1;
  }
  return 0;
}

// Only the first part is asked; an operator in the second does not count for the element.
int ScriptContainsOperator(const MfsNode* node, int depth) { return MfsContainsOperator(node->firstChild, depth + 1); }

int KeepsFixedParts(const MfsNode*, const MfsNode*) { return 1; }

// The one run serves all three roles. On failure the output pointers are left untouched.
MfsNode* DelimiterTemplate(int type, MfsNode** caretPlain, MfsNode** caretSelected, MfsNode** selectionSlot) {
  MfsNode* run = nullptr;
  MfsNode* element = ElementOfQuestionRuns(type, 1, &run);
  if (element) *caretPlain = *caretSelected = *selectionSlot = run;
  return element;
}

// Fraction and scripts: the first part is selected without a selection and receives the selection, the
// second is selected after the selection moved in.
MfsNode* TwoPartTemplate(int type, MfsNode** caretPlain, MfsNode** caretSelected, MfsNode** selectionSlot) {
  MfsNode* runs[2] = {};
  MfsNode* element = ElementOfQuestionRuns(type, 2, runs);
  if (element) {
    *caretPlain = runs[0];
    *caretSelected = runs[1];
    *selectionSlot = runs[0];
  }
  return element;
}

// For the first part nothing is written, and for the other only the level word, so the remaining
// words stay as the caller passed them.
void ScriptStyleOfChild(const MfsNode* node, const MfsNode* child, const TextStyle*, TextStyle* words) {
  if (child != node->firstChild) words->word[kStyleLevel] = 1;
}

// The payload is eight plain integers, so assignment copies it whole and cannot fail. Both nodes
// must already carry this kind of payload.
int DelimiterCopyPayload(MfsNode* copy, const MfsNode* original) {
  *MfsPayload<MfsDelimiterPayload>(copy) = *MfsPayload<MfsDelimiterPayload>(original);
  return 1;
}
