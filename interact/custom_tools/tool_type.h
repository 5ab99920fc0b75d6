#pragma once
// The selected tool: one value for the whole program, which the tool layer stores when a tool is chosen and
// which the prompts, the pointer dispatch and the commands read.
#include <cstdint>

namespace ToolType {
enum : int32_t {
  kArrowTranslate = 1,  // the arrow tool and its drag modes
  kArrowRotate = 2,
  kArrowDilate = 3,
  kPoint = 4,
  kCompass = 5,
  kSegment = 6,
  kRay = 7,
  kLine = 8,
  kPolygon = 9,  // 9 to 11: the polygon variants
  kPolygonEdges = 10,
  kPolygonInterior = 11,
  kInformation = 12,
  kText = 13,
  kCustomToolsButton = 14,
  kCustomTool = 16,
  kMarker = 17,
};
}  // namespace ToolType

int32_t CurrentToolType();
// Stores the tool type as it stands (selecting a tool does more: the tool layer's SelectTool).
void StoreToolType(int32_t type);

// Holds a tool type for the scope's lifetime, then puts back the type found on entry.
class ToolTypeScope {
 public:
  explicit ToolTypeScope(int32_t type) : previous_(CurrentToolType()) { StoreToolType(type); }
  ~ToolTypeScope() { StoreToolType(previous_); }
  ToolTypeScope(const ToolTypeScope&) = delete;
  ToolTypeScope& operator=(const ToolTypeScope&) = delete;

 private:
  int32_t previous_;
};
