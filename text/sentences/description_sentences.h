#pragma once
// Sentences that describe an object in words: the sentence of its construction method ("^A is the midpoint
// of ^B.^#"), whose caret directives name the object, its parents, lists of them, numbers stored with the
// construction and, for an object that does not exist, the clause that says why.
#include <cstdint>
#include <string>

struct GObj;

// String groups of the sentences.
constexpr int kSentenceGroup = 11;      // the Information tool's sentences, item = sentence index
constexpr int kClauseGroup = 12;        // why an object does not exist
constexpr int kStepTemplateGroup = 13;  // construction-step templates, same index as the sentences

// The longest text one directive expands to, and the longest an Information argument shows.
constexpr int kDirectiveTextLimit = 256;
constexpr int kInformationTextLimit = 512;

// The sentence index of an object: its method's index, with the indices that stand for a choice made by the
// object's state resolved (ratios by their parent count, buttons by their kind, free objects by their class
// ...). stepMode 1 asks for the construction-step template instead of the Information sentence.
int DescriptionStringIndex(GObj* object, int stepMode);

// The caret-directive callback of ExpandCaretTemplate; context is the described object. Writes at most
// capacity characters when out is given and returns the directive's whole length (at most 256).
int ExpandDescriptionDirective(char16_t letter, int variant, void* context, int capacity, char16_t* out);
// The text one directive expands to for the object, at most limit characters.
std::u16string DescriptionDirectiveText(char16_t letter, int variant, GObj* object, int limit);

// A new engine block (std::free) holding the string-group item with its directives expanded for the object,
// terminated; null when memory is short.
char16_t* FormatGroupString(int group, int item, GObj* object);
// The Information sentence of the object as plain text.
std::u16string DescribeObjectText(GObj* object);

// Why the object does not exist: 0 when it exists (no clause), else 1 with the clause (still holding its
// directives) in *out, *outOneMissing 1 and *outMissingParent the parent when exactly one parent is missing
// (else 0 and null). Any out may be null.
int UndefinedClause(GObj* object, std::u16string* out, int* outOneMissing, GObj** outMissingParent);

// 1 while the current sketch is busy (its objects are being rebuilt): sentences then say nothing about
// objects that do not exist.
int SketchIsBusy();
