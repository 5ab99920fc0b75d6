/*
 * Keeps the record of formatted-text operations that drawing code calls through, starting from
 * neutral functions that do nothing or report failure, so callers need no test for an installed
 * record.
 */
#include "render/formatted_text_ops.h"

namespace {

constexpr FormattedTextOps kNeutralFormattedText = {
    .ParseWithSlots = [](const char*, int32_t, MfsNode**) -> MfsNode* { return nullptr; },
    .SetSlotText = [](MfsNode*, const char*, int32_t) { return 0; },
    .MarkTreeDirty = [](MfsNode*) {},
    .LayoutTree = [](MfsNode*, DrawPort*, const TextStyle*, TextTreeBox* box) { *box = {}; },
    .DrawTree = [](MfsNode*, DrawPort*, const TextStyle*, int32_t, int32_t, float) {},
    .FreeTree = [](MfsNode*) {},
};

// Constant initialisation makes the record ready before dynamic initialisers run in other sources.
constinit OperationRecord<FormattedTextOps> gFormattedText{kNeutralFormattedText};
const OperationRecordListing kFormattedTextListed{gFormattedText};

}  // namespace

const FormattedTextOps& FormattedText() { return gFormattedText.Active(); }
FormattedTextOps InstallFormattedTextOps(const FormattedTextOps& ops) { return gFormattedText.Install(ops); }
const FormattedTextOps& InstalledFormattedTextOps() { return gFormattedText.Given(); }
