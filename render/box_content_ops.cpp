/*
 * Keeps the record of content-drawing functions in use, starting from neutral ones that draw
 * nothing and find no picture. Renderers therefore call through BoxContent without testing for
 * null.
 */
#include "render/box_content_ops.h"

namespace {

constexpr BoxContentOps kNeutralBoxContent = {
    .DrawObjectLabel = [](GObj*, DrawPort*, int32_t, int32_t, float) {},
    .DrawTable = [](const Rect16*, GObj*, DrawPort*, float) {},
    .LookUpPicture = [](int32_t) -> PictureHolder* { return nullptr; },
    .DrawImageTransformed = [](const AffineMap*, float, PictureHolder*, DrawPort*) {},
};

// Constant initialisation makes the neutral record ready before any dynamic static initialiser
// runs.
constinit OperationRecord<BoxContentOps> gBoxContent{kNeutralBoxContent};
const OperationRecordListing kBoxContentListed{gBoxContent};

}  // namespace

const BoxContentOps& BoxContent() { return gBoxContent.Active(); }
BoxContentOps InstallBoxContentOps(const BoxContentOps& ops) { return gBoxContent.Install(ops); }
const BoxContentOps& InstalledBoxContentOps() { return gBoxContent.Given(); }
