#include "foundation/alerts.h"

#include <string>

#include "foundation/host_services.h"
#include "foundation/string_groups.h"

namespace {

constexpr int kAlertStringGroup = 9;
// Titles and texts are loaded into buffers of this size: at most 255 characters each.
constexpr int kAlertStringBuffer = 256;

// {code, title index, text index, help link, notice}; looked up by the first row with the code.
constexpr AlertRecord kAlertTable[] = {
    {114, 2, 3, 0, 0},      // Split/Merge
    {113, 4, 5, 0, 0},      // Locus
    {100, 0, 1, 0, 0},      // Memory
    {200, 9, 10, 0, 0},     // Custom Tool
    {201, 9, 11, 0, 0},     // Custom Tool
    {204, 9, 12, 0, 0},     // Custom Tool
    {102, 8, 13, 0, 0},     // Motion
    {103, 8, 14, 0, 0},     // Motion
    {104, 8, 15, 0, 0},     // Motion
    {107, 8, 16, 0, 0},     // Motion
    {108, 8, 17, 0, 0},     // Motion
    {109, 8, 18, 0, 0},     // Motion
    {110, 8, 19, 0, 0},     // Motion
    {111, 8, 20, 0, 0},     // Motion
    {106, 21, 22, 0, 0},    // Reflect
    {115, 23, 24, 0, 0},    // Cannot Rotate
    {116, 25, 26, 0, 0},    // Cannot Dilate
    {117, 25, 27, 0, 0},    // Cannot Dilate
    {118, 28, 182, 0, 0},   // Undefined Angle
    {119, 183, 35, 0, 0},   // Undefined Scale Factor
    {120, 36, 37, 3, 0},    // Center Doesn’t Exist
    {121, 38, 39, 0, 0},    // Undefined Distance
    {122, 40, 41, 0, 0},    // Undefined Vector
    {123, 42, 43, 0, 0},    // Mirror Doesn’t Exist
    {124, 44, 45, 0, 0},    // Transforming Center Only
    {125, 46, 47, 0, 0},    // Reflecting Mirror Only
    {205, 48, 49, 0, 1},    // Duplicate Name
    {126, 50, 51, 0, 0},    // Merged Text
    {127, 52, 53, 0, 1},    // Broken Link
    {128, 54, 55, 0, 1},    // Units Warning
    {129, 56, 57, 0, 0},    // New Coordinate System
    {130, 56, 58, 0, 0},    // New Coordinate System
    {131, 59, 61, 0, 0},    // Text Tool
    {400, 52, 62, 0, 0},    // Broken Link
    {410, 52, 63, 0, 0},    // Broken Link
    {411, 64, 65, 0, 0},    // Pages Removed
    {403, 66, 67, 0, 0},    // Link Failed
    {404, 68, 69, 0, 0},    // Download Problem
    {405, 68, 70, 0, 0},    // Download Problem
    {406, 68, 71, 0, 0},    // Download Problem
    {407, 68, 72, 0, 0},    // Download Problem
    {408, 68, 73, 0, 0},    // Download Problem
    {409, 68, 74, 0, 0},    // Download Problem
    {413, 68, 75, 0, 0},    // Download Problem
    {414, 68, 76, 0, 0},    // Download Problem
    {24, 68, 77, 0, 0},     // Download Problem
    {33, 84, 85, 0, 0},     // Document Problem
    {37, 84, 86, 0, 0},     // Document Problem
    {38, 84, 87, 0, 0},     // Document Problem
    {39, 84, 88, 0, 0},     // Document Problem
    {44, 84, 89, 0, 0},     // Document Problem
    {1, 90, 91, 0, 1},      // Imported Document
    {12, 92, 93, 0, 1},     // Document Notice
    {32, 84, 94, 0, 0},     // Document Problem
    {41, 84, 95, 0, 0},     // Document Problem
    {42, 84, 96, 0, 0},     // Document Problem
    {22, 84, 97, 0, 0},     // Document Problem
    {23, 84, 86, 0, 0},     // Document Problem: a folder, pipe or device under a document's name
    {27, 226, 227, 0, 0},   // Disk Full
    {13, 92, 98, 0, 1},     // Document Notice
    {5, 92, 99, 0, 1},      // Document Notice
    {16, 100, 101, 0, 1},   // Webmorand
    {17, 100, 102, 56, 1},  // Webmorand
    {18, 100, 103, 55, 1},  // Webmorand
    {19, 100, 104, 55, 1},  // Webmorand
    {14, 92, 105, 0, 1},    // Document Notice
    {6, 92, 106, 0, 1},     // Document Notice
    {7, 92, 107, 0, 1},     // Document Notice
    {10, 92, 108, 61, 1},   // Document Notice
    {11, 92, 109, 0, 1},    // Document Notice
    {8, 92, 110, 0, 1},     // Document Notice
    {134, 111, 112, 0, 1},  // Derivatives
    {135, 111, 113, 0, 1},  // Derivatives
    {136, 111, 114, 0, 1},  // Derivatives
    {137, 111, 115, 0, 0},  // Derivatives
    {138, 6, 116, 0, 0},    // Error
    {139, 117, 118, 0, 1},  // Restart Needed
    {141, 119, 120, 0, 0},  // Fixed Unit Length
    {412, 66, 121, 0, 0},   // Link Failed
    {142, 122, 123, 0, 1},  // Trigonometric Functions
    {143, 122, 124, 0, 1},  // Trigonometric Functions
    {144, 122, 125, 0, 1},  // Trigonometric Functions
    {4, 92, 126, 0, 1},     // Document Notice
    {3, 92, 127, 0, 1},     // Document Notice
    {15, 92, 128, 0, 1},    // Document Notice
    {145, 129, 130, 0, 0},  // Missing Destination Images
    {146, 129, 131, 0, 0},  // Missing Destination Images
    {147, 129, 132, 0, 0},  // Missing Destination Images
    {148, 133, 134, 0, 1},  // Conflicting Pre-Images
    {149, 135, 136, 0, 0},  // Presentation
    {150, 135, 137, 0, 0},  // Presentation
    {416, 138, 139, 0, 0},  // Help Not Found
    {455, 140, 141, 0, 0},  // Printing Problem
    {456, 140, 142, 0, 0},  // Printing Problem
    {202, 178, 143, 0, 0},  // Step-By-Step Warning
    {151, 144, 145, 0, 1},  // Custom Tools
    {427, 146, 147, 0, 0},  // Data-Defined Function
    {428, 146, 148, 0, 0},  // Data-Defined Function
    {429, 149, 150, 0, 0},  // Plot Table Data
    {152, 151, 152, 0, 0},  // Plot Value
    {153, 151, 153, 0, 0},  // Plot Value
    {154, 151, 154, 0, 0},  // Plot Value
    {155, 155, 156, 0, 0},  // Missing Function
    {422, 157, 158, 0, 0},  // Sound Problem
    {423, 157, 159, 0, 0},  // Sound Problem
    {424, 157, 160, 0, 0},  // Sound Problem
    {425, 157, 161, 0, 0},  // Sound Problem
    {426, 157, 162, 0, 1},  // Sound Problem
    {430, 205, 163, 0, 0},  // Custom Transform
    {431, 205, 164, 0, 0},  // Custom Transform
    {432, 205, 165, 0, 0},  // Custom Transform
    {433, 205, 166, 0, 0},  // Custom Transform
    {434, 205, 167, 0, 0},  // Custom Transform
    {435, 205, 168, 0, 0},  // Custom Transform
    {436, 205, 169, 0, 0},  // Custom Transform
    {437, 205, 170, 0, 0},  // Custom Transform
    {438, 205, 171, 0, 1},  // Custom Transform
    {440, 172, 173, 0, 0},  // Picture Problem
    {439, 174, 175, 0, 1},  // Accelerated Graphics Problem
    {457, 176, 177, 0, 1},  // Document Access
    {207, 176, 179, 0, 1},  // Document Access
    {156, 176, 180, 0, 1},  // Document Access
    {458, 176, 181, 0, 1},  // Document Access
    {160, 228, 229, 0, 0},  // Cannot Redo
};

// A code the table does not hold: "Error" / "That operation could not complete because an error occurred."
constexpr AlertRecord kGenericAlert = {0, 6, 7, 0, 0};

std::u16string LoadAlertString(int index) {
  char16_t buffer[kAlertStringBuffer];
  int n = LoadGroupString(kAlertStringGroup, index, buffer, kAlertStringBuffer);
  return std::u16string(buffer, static_cast<size_t>(n));
}

// 206 (a custom tool's assumed objects are missing) has its own message, shown where it arises.
bool ShowsNothing(ResultCode code) { return code == kResultOk || code == kResultCancelled || code == 206; }

}  // namespace

std::span<const AlertRecord> AlertTable() { return kAlertTable; }

const AlertRecord& FindAlert(AlertCode code) {
  for (const AlertRecord& row : kAlertTable)
    if (static_cast<AlertCode>(row.code) == code) return row;
  return kGenericAlert;
}

int ShowAlert(ResultCode code, int keepIdle) {
  if (ShowsNothing(code)) return 0;
  const AlertRecord& row = FindAlert(code);
  return Host().ShowMessageDialog(static_cast<int>(row.notice), LoadAlertString(row.textIndex),
                                  LoadAlertString(row.titleIndex), row.helpLink, keepIdle);
}

int AskAlert(ResultCode code, int okCancel, int keepIdle) {
  if (code == kResultOk) return 1;
  if (code == kResultCancelled) return 0;
  const AlertRecord& row = FindAlert(code);
  uint32_t buttons = okCancel ? HostServices::kButtonsOkCancel : HostServices::kButtonsYesNo;
  return Host().AskMessageBox(buttons, keepIdle, LoadAlertString(row.titleIndex), LoadAlertString(row.textIndex)) ? 1
                                                                                                                  : 0;
}
