// Placeholder so other folders link; replaced by the alert table.
#include "foundation/alerts.h"

int ShowAlert(ResultCode, int) { return 0; }
int AskAlert(ResultCode code, int, int) { return code == kResultCancelled ? 0 : 1; }
