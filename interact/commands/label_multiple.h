#pragma once
// Labelling several selected objects at once from one typed first label, and the formatted texts the
// transformation dialogs show for the objects marked for them.
#include "platform/result_codes.h"

struct MfsNode;

// The Label Multiple Objects dialog's kind and its help topic.
constexpr int kLabelMultipleDialogKind = 19;
constexpr int kLabelMultipleHelpTopic = 59;

// The Label command over several selected objects: asks for a first label (the dialog's record, see
// text/labels/label_sequences.h) and gives each selected object, in selection order, the next label of its
// sequence; automatic labelling goes on after a label it would have given itself. kResultCancelled when the
// dialog is cancelled (or cannot be shown).
ResultCode LabelMultipleObjectsCommand();

// The name of the object marked in a slot: a measured value's measurement name, else its name (the label
// only for an angle marker, with its genus name otherwise); null when the slot holds nothing.
MfsNode* MarkedObjectText(int slot);
// Item of string group 17 with "%1", "%2", "%3" the names of the objects marked in slots a, b and c (an
// italic "t" for "%2" when b holds no object); null unless the three slots are marked.
MfsNode* TransformDialogItemText(int slotA, int slotB, int item, int slotC);
