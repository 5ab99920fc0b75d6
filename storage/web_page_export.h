#pragma once
// The web page of a sketch: a page that shows the front page through the web-applet viewer, with the page's
// settings as applet parameters and a construction script of one line per object the viewer knows. Objects it
// does not know are left out and selected afterwards. The keyword table, the parameter codes, the operator
// tokens and the colour names are data below; the writers are small functions of the .cpp file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/stream_handles.h"
#include "model/constraint_table.h"
#include "platform/result_codes.h"

struct GObj;

// The results of an export, shown through their alerts.
constexpr ResultCode kResultWebPageMade = 16;           // every object exported
constexpr ResultCode kResultWebPageIncomplete = 17;     // some objects left out (they are selected)
constexpr ResultCode kResultWebPageAppletMissing = 18;  // the applet archive is not beside the page
constexpr ResultCode kResultWebPageAppletLocked = 19;   // the applet archive could not be written there
// Some objects left out, and the applet archive is not beside the page.
constexpr ResultCode kResultWebPageIncompleteAppletMissing = 156;

// The applet archive the page loads, copied beside the page (support file kind 0).
inline constexpr char16_t kWebAppletArchive[] = u"wbm5.jar";
constexpr int kWebAppletSupportKind = 0;

// What a parameter code writes (see the .cpp file's writers).
enum class ExportParameterCode : uint8_t {
  kNone = 0,
  kPosition = 1,
  kParents = 2,
  kParentsReversed = 3,
  kParentsFromSecond = 4,
  kParentsFirstThirdSecond = 5,
  kNewGroup = 6,
  kReal = 7,
  kMoveSpeed = 8,
  kFirstOfThreeReals = 9,
  kAngleOfFourReals = 10,
  kLabel = 11,
  kValueAfterEquals = 12,
  kValueText = 13,
  kParameterValue = 14,
  kExpression = 15,
  kButtonPosition = 16,
  kPathPlace = 17,
  kPolarOffset = 18,
  kSampleCount = 19,
  kColourRange = 20,
  kToggleCaptions = 21,
  kFunctionText = 22,
  kPlotDomain = 23,
  kPlotForm = 24,
  kAnimateTargets = 25,
};

// What a row's condition tests.
enum class ExportCondition : uint8_t {
  kAlways = 0,
  kParentCount = 1,
  kButtonKind = 2,
  kAxisDirection = 3,  // 0 horizontal, 1 vertical
  kGenusIs = 4,        // the genus is the value's (a GenusIndex) or descends from it
  kGenusIsNot = 5,
  kColourModel = 6,  // the settings word's colour model nibble (AND 0xF0)
  kToggleButton = 7,
  kFixedPoint = 8,  // a point the arrow tool cannot select
};

// Bits of a row's style flags: which style words may follow its parameters.
namespace ExportStyle {
constexpr uint8_t kHidden = 0x01;
constexpr uint8_t kColour = 0x02;
constexpr uint8_t kLine = 0x08;
constexpr uint8_t kTraced = 0x10;
constexpr uint8_t kPointStyle = 0x20;
constexpr uint8_t kUsual = 0x3B;
}  // namespace ExportStyle

// The class value of rows that apply to objects of any class.
constexpr uint32_t kExportAnyClass = 20;

struct ExportKeywordRow {
  ConstraintId construction;
  uint32_t objectClass;  // an ObjClass, or kExportAnyClass
  ExportCondition condition;
  int32_t conditionValue;
  const char* keyword;
  std::array<ExportParameterCode, 5> codes;
  uint8_t styleFlags;
};
constexpr size_t kExportKeywordCount = 75;
extern const std::array<ExportKeywordRow, kExportKeywordCount> kExportKeywordTable;

// The first row of the table that applies to the object; null for none.
const ExportKeywordRow* FindExportKeyword(const GObj* object);

// Writes the current document's front page (the current sketch) as a web page; fileName is the page's file
// name without its folder. 16, 17 (the objects left out are then selected), a stream error, or 101 when a
// parameter could not be written.
ResultCode ExportWebPage(StreamHandle stream, std::u16string_view fileName);

// A text as the script quotes it: between apostrophes, in UTF-8, apostrophes doubled, a double quote as four
// apostrophes and a semicolon as a colon.
std::string QuoteExportText(std::u16string_view text);
// An object colour (0x00BBGGRR) as the script names it: one of eight names, else "color(R,G,B)".
std::string ExportColourName(uint32_t colour);
// The page's title: the page name, else the file name before its last "."; UTF-8 without the characters
// '"', '&', '<' and '>', at most 320 bytes and never a split character.
std::string WebPageTitle(std::u16string_view pageName, std::u16string_view fileName);
