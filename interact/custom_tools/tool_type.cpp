/*
 * Stores and returns the program's tool type unchecked, starting with arrow-translate.
 */
#include "interact/custom_tools/tool_type.h"

namespace {

int32_t gToolType = ToolType::kArrowTranslate;

}  // namespace

int32_t CurrentToolType() { return gToolType; }

void StoreToolType(int32_t type) { gToolType = type; }
