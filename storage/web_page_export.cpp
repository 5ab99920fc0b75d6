/*
 * Writes the current sketch as an HTML page whose applet parameter lists the construction, one
 * numbered line per object. ExportWebPage walks the objects in list order; FindExportKeyword picks
 * the first matching table row, LineWriter turns the row's codes into arguments, and StylePart
 * adds the style words. Arguments refer to parents by line number, so a parent has to be written
 * before its children, and an object left out takes its descendants with it. Objects left out
 * become the selection, if visible, and change the result code.
 */
#include "storage/web_page_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "calc/expression.h"
#include "calc/parametric_colour.h"
#include "calc/units.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/plots.h"
#include "model/button_kinds.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/packed_real.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "motion/action_buttons.h"
#include "motion/animate_targets.h"
#include "render/drawing_metrics.h"
#include "render/print_layout.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_object_hits.h"
#include "text/objects/text_objects.h"
#include "text/objects/text_references.h"

namespace {

using Code = ExportParameterCode;
using Cond = ExportCondition;
// Fills the unused places of a row's five codes and writes nothing.
constexpr Code N = Code::kNone;

// Codes are carried out from left to right. Those that read stored reals share a running index, so
// their order has to follow the layout of the object's data.
constexpr ExportKeywordRow Row(uint32_t id, uint32_t objectClass, Cond condition, int32_t value, const char* keyword,
                               std::array<Code, 5> codes, uint8_t flags = ExportStyle::kUsual) {
  return {ConstraintId{id}, objectClass, condition, value, keyword, codes, flags};
}
constexpr ExportKeywordRow Any(uint32_t id, const char* keyword, std::array<Code, 5> codes,
                               uint8_t flags = ExportStyle::kUsual) {
  return Row(id, kExportAnyClass, Cond::kAlways, 0, keyword, codes, flags);
}
constexpr ExportKeywordRow AnyIf(uint32_t id, Cond condition, int32_t value, const char* keyword,
                                 std::array<Code, 5> codes, uint8_t flags = ExportStyle::kUsual) {
  return Row(id, kExportAnyClass, condition, value, keyword, codes, flags);
}

// Holds no colour flag, so rows using it never write a colour word. The same goes for
// kColouredFlags, whose rows give the colour through their parameters instead.
constexpr uint8_t kPointFlags = ExportStyle::kHidden | ExportStyle::kTraced | ExportStyle::kPointStyle;
constexpr uint8_t kColouredFlags =
    ExportStyle::kHidden | ExportStyle::kLine | ExportStyle::kTraced | ExportStyle::kPointStyle;
constexpr int32_t kFunctionGenus = int32_t(ToU32(Genus::kFunction));

constexpr Code kPos = Code::kPosition, kPar = Code::kParents, kRev = Code::kParentsReversed;
constexpr Code kVal = Code::kValueAfterEquals, kGrp = Code::kNewGroup, kExp = Code::kExpression;
constexpr Code kLbl = Code::kLabel, kBtn = Code::kButtonPosition, kFn = Code::kFunctionText;
constexpr Code kReal = Code::kReal, kSmp = Code::kSampleCount;

}  // namespace

// Order matters, because the first matching row wins. FixedPoint stands before the unconditional
// Point row, and the toggle button row before the plain hide and show rows, which would otherwise
// catch such objects. Several rows share an id, such as 0 or 62, and differ by class or condition.
const std::array<ExportKeywordRow, kExportKeywordCount> kExportKeywordTable = {{
    Row(0, ObjClass::kPoint, Cond::kFixedPoint, 0, "FixedPoint", {kPos, N, N, N, N}, kPointFlags),
    Row(0, ObjClass::kPoint, Cond::kAlways, 0, "Point", {kPos, N, N, N, N}, kPointFlags),
    Any(1, "Midpoint", {kPar, N, N, N, N}),
    Any(2, "Segment", {kRev, N, N, N, N}),
    Any(64, "Ray", {kRev, N, N, N, N}),
    Any(63, "Line", {kRev, N, N, N, N}),
    Any(3, "Circle", {kPar, N, N, N, N}),
    Any(4, "Circle by radius", {kPar, N, N, N, N}),
    Any(5, "Perpendicular", {kRev, N, N, N, N}),
    Any(6, "Parallel", {kRev, N, N, N, N}),
    Any(7, "Bisector", {kPar, N, N, N, N}),
    Any(8, "Polygon", {kPar, N, N, N, N}),
    Any(9, "Intersect", {kPar, N, N, N, N}),
    Any(10, "Circle interior", {kPar, N, N, N, N}),
    Any(11, "Intersect1", {kPar, N, N, N, N}),
    Any(12, "Intersect2", {kPar, N, N, N, N}),
    Any(13, "Intersect1", {kPar, N, N, N, N}),
    Any(14, "Intersect2", {kPar, N, N, N, N}),
    Any(15, "Point on object", {kPar, Code::kPathPlace, N, N, N}),
    Any(34, "Reflection", {kPar, N, N, N, N}),
    Any(16, "VectorTranslation", {kPar, N, N, N, N}),
    Any(29, "Rotation/MeasuredAngle", {kPar, N, N, N, N}),
    Any(17, "Translation", {kPar, Code::kFirstOfThreeReals, Code::kFirstOfThreeReals, N, N}),
    Any(23, "Translation/MarkedAngle/FixedDistance", {kPar, Code::kFirstOfThreeReals, N, N, N}),
    Any(26, "Translation/MarkedAngle/MarkedDistance", {kPar, N, N, N, N}),
    Any(24, "Translation/FixedAngle/MarkedDistance", {kPar, Code::kAngleOfFourReals, N, N, N}),
    Any(21, "Translation", {kPar, Code::kPolarOffset, N, N, N}),
    Any(52, "UnitPoint", {kPar, kReal, N, N, N}),
    Any(54, "SquareUnitPoint", {kPar, N, N, N, N}),
    AnyIf(58, Cond::kAxisDirection, 0, "HorizontalAxis", {kPar, N, N, N, N}),
    AnyIf(58, Cond::kAxisDirection, 1, "VerticalAxis", {kPar, N, N, N, N}),
    Any(61, "CoordSysByAxes", {kPar, N, N, N, N}),
    Any(55, "RectangularUnitPoint", {kPar, kReal, N, N, N}),
    Any(69, "PlotXY", {Code::kParentsFromSecond, N, N, N, N}),
    Any(67, "PlotFixedXY", {kPar, kReal, kReal, N, N}),
    Any(49, "Coordinates", {kPar, kPos, kVal, N, N}),
    Any(65, "Abscissa", {kPar, kPos, kVal, N, N}),
    Any(66, "Ordinate", {kPar, kPos, kVal, N, N}),
    Any(86, "CoordinateDistance", {kPar, kPos, kVal, N, N}),
    Any(27, "Rotation", {kPar, Code::kAngleOfFourReals, N, N, N}),
    Any(28, "Rotation/MarkedAngle", {kPar, N, N, N, N}),
    Any(30, "Dilation", {kPar, kReal, N, N, N}),
    Any(31, "Dilation/SegmentRatio", {kPar, N, N, N, N}),
    Any(32, "Dilation/3PtRatio", {kPar, N, N, N, N}),
    Any(33, "Dilation/MarkedRatio", {kPar, N, N, N, N}),
    Any(36, "Length", {kPar, kPos, kVal, N, N}),
    Any(41, "Angle", {kPar, kPos, kVal, N, N}),
    Any(39, "Perimeter", {kPar, kPos, kVal, N, N}),
    Any(40, "Circumference", {kPar, kPos, kVal, N, N}),
    Any(46, "Radius", {kPar, kPos, kVal, N, N}),
    Any(42, "Area", {kPar, kPos, kVal, N, N}),
    Any(45, "Slope", {kPar, kPos, kVal, N, N}),
    Any(37, "Distance", {kRev, kPos, kVal, N, N}),
    Any(38, "Distance", {kRev, kPos, kVal, N, N}),
    Row(0, ObjClass::kCalculation, Cond::kGenusIsNot, kFunctionGenus, "Parameter",
        {Code::kParameterValue, kPos, kVal, N, N}),
    Row(0, ObjClass::kCaption, Cond::kAlways, 0, "FixedText", {kPos, Code::kValueText, N, N, N}),
    Any(48, "Calculate", {kPos, kVal, kExp, kGrp, kPar}),
    Row(0, ObjClass::kCalculation, Cond::kGenusIs, kFunctionGenus, "Function", {kPos, kFn, kExp, kGrp, kPar}),
    Any(71, "Function", {kPos, kFn, kExp, kGrp, kPar}),
    Any(78, "Function", {kPos, kFn, kExp, kGrp, kPar}),
    Any(72, "FunctionPlot", {kPar, kSmp, Code::kPlotDomain, Code::kPlotForm, N}),
    AnyIf(47, Cond::kParentCount, 2, "Ratio/Segments", {kPar, kPos, kVal, N, N}),
    AnyIf(47, Cond::kParentCount, 3, "Ratio/Points", {kPar, kPos, kVal, N, N}),
    AnyIf(62, Cond::kToggleButton, 0, "ToggleVisibilityButton", {kBtn, Code::kToggleCaptions, kGrp, kPar, N}),
    AnyIf(62, Cond::kButtonKind, ButtonKind::kHide, "HideButton", {kBtn, kLbl, kGrp, kPar, N}),
    AnyIf(62, Cond::kButtonKind, ButtonKind::kShow, "ShowButton", {kBtn, kLbl, kGrp, kPar, N}),
    AnyIf(62, Cond::kButtonKind, ButtonKind::kMove, "MoveButton", {kBtn, Code::kMoveSpeed, kLbl, kGrp, kRev}),
    AnyIf(62, Cond::kButtonKind, ButtonKind::kAnimate, "AnimateButton", {kBtn, kLbl, kGrp, Code::kAnimateTargets, N}),
    Any(35, "Locus", {Code::kParentsFirstThirdSecond, kSmp, N, N, N}),
    Any(102, "Locus", {Code::kParentsFirstThirdSecond, kSmp, N, N, N}),
    AnyIf(75, Cond::kColourModel, 16, "Colorized_Spectrum", {kPar, Code::kColourRange, N, N, N}, kColouredFlags),
    AnyIf(75, Cond::kColourModel, 32, "Colorized_Grayscale", {kPar, Code::kColourRange, N, N, N}, kColouredFlags),
    AnyIf(75, Cond::kColourModel, 48, "Colorized_RGB", {kPar, Code::kColourRange, N, N, N}, kColouredFlags),
    AnyIf(75, Cond::kColourModel, 64, "Colorized_HSV", {kPar, Code::kColourRange, N, N, N}, kColouredFlags),
    Any(90, "PeggedText", {kPar, N, N, N, N}),
}};

namespace {

// --- the page's fixed parts ---

constexpr std::string_view kPageStart = "<!--This file created by Velmorand 5.01-->\r\n";
constexpr std::string_view kHeadStart =
    "<HTML><HEAD><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\r\n<TITLE>";
constexpr std::string_view kHeadEnd = "</TITLE></HEAD><BODY>\r\n";
constexpr std::string_view kCredit =
    "<P><HR SIZE=\"4\">This page shows a sketch made with Velmorand through the Webmorand applet viewer."
    "<HR SIZE=\"4\"></P>\r\n";
// Opened here and closed after the title at the foot of the page, so the script and the applet lie
// inside the heading.
constexpr std::string_view kHeadingStart = "<H4 ALIGN=CENTER>";
// The script sends a synchronous HEAD request for the archive and treats status 200 or 0 as
// present. The time added to the query keeps a cached answer from being used. The archive name has
// to agree with the one in the applet tag.
constexpr std::string_view kScriptBlock =
    "\r\n<SCRIPT LANGUAGE=\"JavaScript\">\r\n<!--\r\n"
    "// This script checks whether the applet archive lies beside this page and says so when it does not.\r\n"
    "// Authors may delete it.\r\n"
    "if( IsFileMissing( \"./wbm5.jar\"))\r\n"
    "{\r\n"
    "  document.write( \"<p>This Webmorand may be unusable because the applet file (wbm5.jar) appears to be missing"
    " from its proper location. (It should be located in the same directory as this web page on the web server.)"
    "</p>\");\r\n"
    "}\r\n"
    "function IsFileMissing( iFileName)\r\n"
    "{\r\n"
    "  if( navigator.userAgent.indexOf( \"Opera\") >= 0)\r\n"
    "    return false;\r\n"
    "  var request = null;\r\n"
    "  try\r\n"
    "  {\r\n"
    "    if( window.ActiveXObject)\r\n"
    "    {\r\n"
    "      try { request = new ActiveXObject( \"MSXML2.XMLHTTP.6.0\"); }\r\n"
    "      catch( e6)\r\n"
    "      {\r\n"
    "        try { request = new ActiveXObject( \"MSXML2.XMLHTTP.3.0\"); }\r\n"
    "        catch( e3) { return false; }\r\n"
    "      }\r\n"
    "    }\r\n"
    "    else\r\n"
    "      request = new XMLHttpRequest();\r\n"
    "    var separator = iFileName.indexOf( \"?\") >= 0 ? \"&\" : \"?\";\r\n"
    "    request.open( \"HEAD\", iFileName + separator + new Date().getTime(), false);\r\n"
    "    request.send( null);\r\n"
    "    return !( request.status == 200 || request.status == 0);\r\n"
    "  }\r\n"
    "  catch( e)\r\n"
    "  {\r\n"
    "    return true;\r\n"
    "  }\r\n"
    "}\r\n"
    "//-->\r\n</SCRIPT>\r\n";
// Ends at WIDTH= because the window's width is written straight after it.
constexpr std::string_view kAppletStart = "<APPLET CODE=\"VMR.class\"  ARCHIVE=\"wbm5.jar\" CODEBASE=\".\" WIDTH=";
constexpr std::string_view kGrammar = "<PARAM NAME=MinGrammarVersion VALUE=2>\r\n";
constexpr std::string_view kDegrees = "<PARAM NAME=MeasureInDegrees VALUE=1><PARAM NAME=DirectedAngles VALUE=0>\r\n";
constexpr std::string_view kDirectedDegrees = "<PARAM NAME=MeasureInDegrees VALUE=1>\r\n";
// Opens a double-quoted attribute that lasts until kConstructionEnd, so nothing written in between
// may contain a bare double quote.
constexpr std::string_view kConstructionStart = "<PARAM NAME=Construction VALUE=\"\r\n";
constexpr std::string_view kConstructionEnd = "\">\r\n";
constexpr std::string_view kJavaNotice =
    "Please install <a href=\"https://www.java.com/\">Java</a> (version 1.4 or later) to use Webmorand applets."
    "</APPLET>\r\n";
constexpr std::string_view kFoot = "</BODY>\r\n</HTML>\r\n";

// The title's longest UTF-8 form.
constexpr size_t kTitleBytes = 320;
// The longest label a parameter writes.
constexpr size_t kLabelCharacters = 80;

struct ColourName {
  uint32_t rgb;  // 0x00BBGGRR
  const char* name;
};
// Matches are exact; a shade one step away from red is written by its three numbers.
constexpr ColourName kExportColourNames[] = {
    {0x000000, "black"}, {0x0000FF, "red"},     {0x00FFFF, "yellow"}, {0xFF0000, "blue"},
    {0xFFFFFF, "white"}, {0xFF00FF, "magenta"}, {0xFFFF00, "cyan"},   {0x00FF00, "green"},
};

struct OperatorName {
  uint16_t token;
  const char* text;
};
constexpr OperatorName kExportOperatorTable[] = {
    {0x1000, "+"},     {0x1001, "-"},     {0x1002, "*"},     {0x1003, "/"},     {0x1004, "^"},
    {0x1005, "!"},     {0x2000, "@sin_"}, {0x2001, "@cos_"}, {0x2002, "@tan_"}, {0x2003, "@asin"},
    {0x2004, "@acos"}, {0x2005, "@atan"}, {0x2006, "@abs_"}, {0x2007, "@sqrt"}, {0x2008, "@ln__"},
    {0x2009, "@log_"}, {0x200A, "@sgn_"}, {0x200B, "@rond"}, {0x200C, "@trnc"},
};
// The top four bits of a token give its range and the rest an index within it, so 0x6002 is the
// third parent.
constexpr uint16_t kVariableToken = 0x3000;
constexpr uint16_t kParentToken = 0x6000;
constexpr uint16_t kFunctionToken = 0x7000;
constexpr uint16_t kTokenRangeMask = 0xF000;

// Move-button speed codes by speed setting.
constexpr int kMoveSpeedCodes[] = {1, 3, 5};
// The largest integer a page's script reads.
constexpr double kLargestPageInteger = 2147483647.0;

// Measurement stable ids that measure coordinates: their value text ends at ":".
constexpr uint32_t kCoordinatesId = 49;
constexpr uint32_t kLiveCaptionId = 73;
constexpr uint32_t kPeggedTextId = 90;
constexpr uint32_t kPointOnPathId = 15;
constexpr uint32_t kLocusIds[] = {35, 102};
constexpr uint32_t kButtonId = 62;

// The keyword table is keyed by this id, not by constraintIndex, which is merely the position in
// the constraint table.
uint32_t StableIdOf(const GObj* object) { return ToU32(ConstraintAt(object->constraintIndex).StableId); }

// A zero list gives an empty vector. Entries may be null, so callers that follow a pointer check
// it first.
std::vector<GObj*> ListObjects(ListOffset list) {
  std::vector<GObj*> out;
  uint32_t count = 0;
  const uint32_t* words = list ? ListElements(list, &count) : nullptr;
  for (uint32_t i = 0; words && i < count; ++i) out.push_back(GObjOfHandle(GObjHandle(words[i])));
  return out;
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // Joins a surrogate pair into one code point and steps over its second half: D83D DE00 becomes
    // 1F600 and is written as the bytes F0 9F 98 80.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      // Half a pair on its own has no UTF-8 form, so the replacement character stands in for it.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A real as "%g" writes it in the C locale, whatever the locale in force.
std::string Real(double value) {
  char buffer[64];
  // Six significant digits: one third gives 0.333333 and 1234567 gives 1.23457e+06. The decimal
  // sign is a point in every locale, which matters because commas separate the arguments.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  // "%g" writes at least two exponent digits.
  const size_t e = text.find('e');
  if (e != std::string::npos) {
    // Skips the e and the sign to count the digits after them, so a single digit such as 1e-5
    // would become 1e-05.
    size_t digits = e + 2;
    if (text.size() - digits < 2) text.insert(digits, "0");
  }
  return text;
}

std::string Integer(int64_t value) { return std::to_string(value); }

// A double quote would end the surrounding attribute and a semicolon ends a construction line, so
// neither is passed on: the first becomes four single quotes and the second a colon. A single
// quote is doubled. Working byte by byte is fine, since the bytes of longer UTF-8 characters are
// never equal to these.
std::string QuoteUtf8(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "''";
    } else if (c == '"') {
      out += "''''";
    } else if (c == ';') {
      out += ':';
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The object's display text as plain UTF-8.
std::string ValueText(const GObj* object) {
  MfsWriteOptions options{};
  options.flags = kMfsWritePlainText | kMfsWriteChosenOnly;
  // The first call has no buffer and just counts the bytes; the second fills a string of that
  // size. Both need the same options, or the count would not fit.
  const int32_t count = WriteObjectText(object, nullptr, &options);
  if (count <= 0) return {};
  std::string text(size_t(count), '\0');
  WriteObjectText(object, text.data(), &options);
  return text;
}

std::u16string LabelString(GObj* object) {
  int length = 0;
  const char16_t* text = GetLabelText(object, 0, &length);
  return text && length > 0 ? std::u16string(text, size_t(length)) : std::u16string();
}

bool IsHideShowButton(const GObj* object) {
  if (object->classIndex != ObjClass::kButton) return false;
  const int32_t kind = ButtonHeadOf(object)->kind;
  return kind == ButtonKind::kHide || kind == ButtonKind::kShow;
}

// Whether a hidden object's styles are still written: a child shows or reveals it.
bool HasRevealingChild(const GObj* object) {
  for (const GObj* child : ListObjects(object->children)) {
    if (!child) continue;
    const uint32_t id = StableIdOf(child);
    if (IsHideShowButton(child) || id == kLiveCaptionId || id == kPeggedTextId) return true;
  }
  return false;
}

// Decides whether an object's texts and style words are written. For a hidden object that nothing
// reveals they are left empty or out, while its line stays, because children may refer to its
// number.
bool StylesWritten(const GObj* object) { return object->hiddenState == kShown || HasRevealingChild(object); }

bool RowMatches(const ExportKeywordRow& row, const GObj* object) {
  // The cheap tests on id and class come first, and they also shield the conditions from objects
  // of other constructions.
  if (row.construction != ConstraintAt(object->constraintIndex).StableId) return false;
  if (row.objectClass != kExportAnyClass && row.objectClass != object->classIndex) return false;
  const int32_t value = row.conditionValue;
  switch (row.condition) {
    case Cond::kAlways:
      return true;
    case Cond::kParentCount: {
      uint32_t count = 0;
      // An object without a parent list counts as having none.
      if (object->parents) ListCount(object->parents, &count);
      return int32_t(count) == value;
    }
    case Cond::kButtonKind:
      return object->classIndex == ObjClass::kButton && ButtonHeadOf(object)->kind == value;
    case Cond::kAxisDirection:
      // 0 stands for horizontal and 1 for vertical, matching the two axis rows of the table.
      return object->classIndex == ObjClass::kAxis && (AxisGeometryOf(object).horizontal ? 0 : 1) == value;
    case Cond::kGenusIs:
      return GenusIsA(object->genus, GenusIndex(uint32_t(value))) != 0;
    case Cond::kGenusIsNot:
      return GenusIsA(object->genus, GenusIndex(uint32_t(value))) == 0;
    case Cond::kColourModel: {
      // The colour model sits in the first data word, so the construction and the presence of data
      // are checked before it is read.
      if (object->constraintIndex != Method::kParametricColour || !object->data) return false;
      return int32_t(ListElementAt(object->data, 0) & kColourModelMask) == value;
    }
    case Cond::kToggleButton:
      return IsHideShowButton(object) && (ButtonHeadOf(object)->flags & kButtonToggle);
    case Cond::kFixedPoint:
      // A point that cannot be selected counts as fixed.
      return object->selectable == 0;
  }
  return false;
}

// Whether the object may be exported at all (its row aside).
bool CanExport(const GObj* object, const std::unordered_map<const GObj*, int>& numbers) {
  const std::vector<GObj*> parents = ListObjects(object->parents);
  for (const GObj* parent : parents) {
    const auto found = numbers.find(parent);
    // A number above zero means the parent already has a line. Zero means it was visited and left
    // out, and a missing entry that it has not been reached; either way the child could not refer
    // to it.
    if (!parent || found == numbers.end() || found->second <= 0) return false;
  }
  if (object->classIndex == ObjClass::kMeasurement && object->constraintIndex == Method::kFree && !object->defined)
    return false;
  const uint32_t id = StableIdOf(object);
  if (id == kLocusIds[0] || id == kLocusIds[1]) {
    // A locus needs a point or straight object first, a path second and a point third. The count
    // is checked before the three are looked at.
    if (parents.size() < 3) return false;
    const GenusIndex first = parents[0]->genus, second = parents[1]->genus, third = parents[2]->genus;
    if (!GenusIsA(first, Genus::kPoint) && !GenusIsA(first, Genus::kStraight)) return false;
    if (!GenusIsA(third, Genus::kPoint)) return false;
    if (!GenusIsA(second, Genus::kStraight) && !GenusIsA(second, Genus::kCircle) &&
        !GenusIsA(second, Genus::kPolygon) && !GenusIsA(second, Genus::kCircleInterior) &&
        !GenusIsA(second, Genus::kAxis))
      return false;
  }
  if (id == kButtonId && ButtonHeadOf(object)->kind == ButtonKind::kAnimate) {
    for (const GObj* target : parents) {
      // WriteAnimateTargets names a path for each target, so a single target that is not a point
      // on a path keeps the whole button out.
      if (StableIdOf(target) != kPointOnPathId) return false;
    }
  }
  return true;
}

// The writer of one object's line: its parameter groups and the running index into its data.
class LineWriter {
 public:
  LineWriter(GObj* object, const std::unordered_map<const GObj*, int>& numbers, const Rect16& window)
      : object_(object), numbers_(numbers), window_(window), styles_(StylesWritten(object)) {}

  const std::string& text() const { return text_; }

  // Writes one parameter code; false when it cannot be written.
  bool Write(Code code) {
    switch (code) {
      case Code::kNone:
        return true;
      case Code::kPosition:
      case Code::kButtonPosition:
        return WritePosition();
      case Code::kParents:
        for (GObj* p : Parents()) Value(Integer(Number(p)));
        return true;
      case Code::kParentsReversed: {
        const std::vector<GObj*> parents = Parents();
        // Parents 4 and 7 are written as 7,4.
        for (auto p = parents.rbegin(); p != parents.rend(); ++p) Value(Integer(Number(*p)));
        return true;
      }
      case Code::kParentsFromSecond: {
        const std::vector<GObj*> parents = Parents();
        // Rotates the list by one place: parents 3, 5, 8 are written as 5,8,3.
        for (size_t i = 0; i < parents.size(); ++i) Value(Integer(Number(parents[(i + 1) % parents.size()])));
        return true;
      }
      case Code::kParentsFirstThirdSecond: {
        const std::vector<GObj*> parents = Parents();
        if (parents.size() < 3) return false;
        // Parents 3, 5, 8 are written as 3,8,5, which puts the path last.
        for (size_t i : {0, 2, 1}) Value(Integer(Number(parents[i])));
        return true;
      }
      case Code::kNewGroup:
        // Closes one argument group and opens the next. Resetting first_ keeps a comma from
        // following the new bracket.
        text_ += ")(";
        first_ = true;
        return true;
      case Code::kReal:
        Value(Real(NextReal()));
        return true;
      case Code::kMoveSpeed: {
        const uint32_t setting = ButtonHeadOf(object_)->flags;
        // Settings beyond the table are written as 0.
        Value(Integer(setting < std::size(kMoveSpeedCodes) ? kMoveSpeedCodes[setting] : 0));
        return true;
      }
      case Code::kFirstOfThreeReals: {
        const double first = RealAt(index_);
        // Writes one real and steps over three, at two words each. Used twice in a row, as
        // Translation does, it writes the first and the fourth real.
        index_ += 6;
        Value(Real(first));
        return true;
      }
      case Code::kAngleOfFourReals: {
        const double a = RealAt(index_), b = RealAt(index_ + 2);
        index_ += 8;
        // The first two reals act as sine and cosine, and the angle is negated: 1 and 0 give
        // -1.5708. The index still passes all four reals, eight words.
        Value(Real(-std::atan2(a, b)));
        return true;
      }
      case Code::kLabel: {
        std::u16string label = styles_ ? LabelString(object_) : std::u16string();
        // The label is cut before quoting, so the cut cannot split a doubled quote or drop the
        // closing one.
        if (label.size() > kLabelCharacters) label.resize(kLabelCharacters);
        Value(QuoteExportText(label));
        return true;
      }
      case Code::kValueAfterEquals:
        Value(QuoteUtf8(styles_ ? ValueAfterEquals() : std::string()));
        return true;
      case Code::kValueText:
      case Code::kFunctionText:
        Value(QuoteUtf8(styles_ ? ValueText(object_) : std::string()));
        return true;
      case Code::kParameterValue: {
        double value = 0;
        ObjectValueOf(object_, &value);
        Value(Real(value));
        return true;
      }
      case Code::kExpression:
        return WriteExpression();
      case Code::kPathPlace: {
        const std::vector<GObj*> parents = Parents();
        if (!parents.empty() && GenusIsA(parents[0]->genus, Genus::kCircle)) {
          const double a = RealAt(index_), b = RealAt(index_ + 2);
          // On a circle the place is a direction held in two reals, here cosine first: 0 and 1
          // give -1.5708. On other paths it is a single real, so the index moves by four words or
          // by two.
          index_ += 4;
          Value(Real(-std::atan2(b, a)));
        } else {
          Value(Real(NextReal()));
        }
        return true;
      }
      case Code::kPolarOffset: {
        // Takes the first, second and fifth of seven reals: a sine, a cosine and a distance. With
        // 0.5, 0.866025 and 10 it writes 8.66025,-5.
        const double first = RealAt(index_), second = RealAt(index_ + 2), distance = RealAt(index_ + 8);
        index_ += 14;
        Value(Real(distance * second));
        Value(Real(-(distance * first)));
        return true;
      }
      case Code::kSampleCount:
        // Sample counts are kept in the plot geometry, so objects of other classes write 0.
        Value(Integer(object_->classIndex == ObjClass::kPlot ? PlotGeometryOf(object_).sampleCount : 0));
        return true;
      case Code::kColourRange: {
        double start = 0, end = 0;
        uint32_t mode = 0;
        // The settings are fetched as start, mode, end but written as start, end, mode.
        GetParametricColorSettings(object_, &start, &mode, &end);
        Value(Real(start));
        Value(Real(end));
        Value(Integer(mode & kColourModeMask));
        return true;
      }
      case Code::kToggleCaptions:
        return WriteToggleCaptions();
      case Code::kPlotDomain: {
        // The range exists for function plots alone, so anything else fails instead of writing
        // meaningless numbers.
        if (object_->classIndex != ObjClass::kPlot || !GenusIsA(object_->genus, Genus::kFunctionPlot)) return false;
        Value(Real(PlotGeometryOf(object_).rangeStart));
        Value(Real(PlotGeometryOf(object_).rangeEnd));
        return true;
      }
      case Code::kPlotForm:
        Value(Integer(object_->classIndex == ObjClass::kPlot ? PlotGeometryOf(object_).plotForm : 0));
        return true;
      case Code::kAnimateTargets:
        return WriteAnimateTargets();
    }
    return false;
  }

 private:
  // Puts a comma in front of each value but the first of a group. All arguments go through here,
  // so the separators stay right across groups.
  void Value(const std::string& value) {
    if (!first_) text_ += ',';
    text_ += value;
    first_ = false;
  }
  std::vector<GObj*> Parents() const { return ListObjects(object_->parents); }
  // CanExport has already made sure that parents have a number; 0 is for an object that has none.
  int Number(const GObj* object) const {
    const auto found = numbers_.find(object);
    return found == numbers_.end() ? 0 : found->second;
  }
  double RealAt(uint32_t word) const {
    uint32_t count = 0;
    const uint32_t* words = object_->data ? ListElements(object_->data, &count) : nullptr;
    // A real takes two words, and one that would run past the data reads as 0, so short data
    // yields a line with zeros and not a read beyond the list.
    if (!words || word + 2 > count) return 0;
    double value = 0;
    // Copied because the words are aligned for 32 bits, which may not be enough for a double.
    std::memcpy(&value, words + word, sizeof value);
    return value;
  }
  double NextReal() {
    const double value = RealAt(index_);
    index_ += 2;
    return value;
  }

  bool WritePosition() {
    // The corner of the bounds is the starting point and stays in force when none of the finer
    // rules below applies.
    double x = object_->bounds.left, y = object_->bounds.top;
    PointD position{};
    const GObjClass& row = GObjClassOf(object_->classIndex);
    // Points use their exact position, since the bounds are whole numbers around the drawn dot.
    if (object_->classIndex == ObjClass::kPoint && row.Position && row.Position(object_, &position)) {
      x = position.x;
      y = position.y;
    } else if (object_->classIndex == ObjClass::kCaption || object_->classIndex == ObjClass::kMeasurement ||
               object_->classIndex == ObjClass::kCalculation) {
      double baseline = 0, unused = 0;
      if (GetTextObjectOrigin(object_, object_, &baseline, &unused)) {
        // The origin answers the baseline below the text's margin.
        y = baseline - ReferenceTextMargin(object_).y;
      }
      // Measurements and calculations are moved in by the text margins; captions are not.
      if (object_->classIndex != ObjClass::kCaption) {
        x += DrawingMetrics.TextMarginX;
        y += DrawingMetrics.TextMarginY;
      }
    }
    // Page coordinates start at the window's corner: a point at 110, 95 in a window whose corner
    // is at 10, 20 is written as 100,75.
    Value(Real(x - window_.left));
    Value(Real(y - window_.top));
    return true;
  }

  std::string ValueAfterEquals() const {
    const std::string text = ValueText(object_);
    const char mark = StableIdOf(object_) == kCoordinatesId ? ':' : '=';
    // Searches from the end, so a name that itself contains the mark does not matter: "a = b = 5"
    // gives "5". Without a mark the whole text is returned.
    const size_t at = text.rfind(mark);
    if (at == std::string::npos) return text;
    size_t from = at + 1;
    if (from < text.size() && text[from] == ' ') ++from;
    return text.substr(from);
  }

  bool WriteExpression() {
    ExpressionDefinition definition{};
    // An object without a formula writes an empty quoted string, so the argument keeps its place
    // and the export goes on.
    if (!DefinitionOf(object_, &definition) || !definition.expression) {
      Value("''");
      return true;
    }
    const Expression& e = *definition.expression;
    std::string tokens;
    // Tokens keep their stored order and each brings its own trailing space, so they can simply be
    // joined.
    for (int32_t i = 0; i < e.tokenCount; ++i) tokens += TokenText(e, e.tokens[i], definition.kind);
    Value(QuoteUtf8(tokens));
    return true;
  }

  static std::string TokenText(const Expression& e, uint16_t token, int32_t form) {
    for (const OperatorName& op : kExportOperatorTable) {
      if (op.token == token) return std::string(op.text) + ' ';
    }
    const uint16_t range = token & kTokenRangeMask;
    // This token also lies in the range of constants, so it has to be tested first. In a plain
    // calculation there is no variable and it means constant 0.
    if (token == kVariableToken && form != ExpressionKind::kCalculation) return "x ";
    if (range == 0x3000 || range == 0x4000 || range == 0x5000) {
      // The three ranges share one array of constants: 0x4002 means constants[2]. An index outside
      // the array is written as 0.
      const int32_t index = token - range;
      const double constant = index < e.constantCount && e.constants ? e.constants[index] : 0;
      std::string text = Real(std::fabs(constant)) + ' ';
      // The sign follows the number as a separate mark, so -2.5 is written as "2.5 ! ".
      if (constant < 0) text += "! ";
      return text;
    }
    // Parents are lettered by position: 0x6000 is A and 0x6001 is B. Functions below are lettered
    // the same way behind @f.
    if (range == kParentToken) return std::string(1, char('A' + (token - kParentToken))) + ' ';
    if (range == kFunctionToken) return std::string("@f") + char('A' + (token - kFunctionToken)) + ' ';
    return {};
  }

  bool WriteToggleCaptions() {
    if (!IsHideShowButton(object_)) return false;
    const int32_t kind = ButtonHeadOf(object_)->kind;
    // A label holds one caption at a time, so the button is switched to each verb in turn and
    // read. The last call puts back the verb it had; leaving in between would change the sketch.
    SetHideShowCaptionVerb(ButtonKind::kHide, object_);
    const std::u16string hide = LabelString(object_);
    SetHideShowCaptionVerb(ButtonKind::kShow, object_);
    const std::u16string show = LabelString(object_);
    SetHideShowCaptionVerb(kind, object_);
    Value(styles_ ? QuoteExportText(hide + u"|" + show) : "''");
    return true;
  }

  // Writes four groups: target and path numbers in pairs, then speeds, once-only marks and
  // directions, one per target. Points 5 and 6 on paths 3 and 4 start the line with 5,3,6,4 and a
  // new group. Each group goes through the targets in the same order, which is how the values
  // belong together.
  bool WriteAnimateTargets() {
    const std::vector<GObj*> targets = Parents();
    uint32_t words = 0;
    const uint32_t* data = object_->data ? ListElements(object_->data, &words) : nullptr;
    const auto record = [&](size_t i) {
      AnimateTargetRecord r{};
      // A record that is not wholly inside the data stays zeroed, so missing settings read as no
      // flags.
      if (data && (i + 1) * kAnimateTargetWords <= words) std::memcpy(&r, data + i * kAnimateTargetWords, sizeof r);
      return r;
    };
    const auto pathOf = [&](const GObj* target) {
      // A point on a path has the path as its first parent.
      return ListObjects(target->parents).empty() ? nullptr : ListObjects(target->parents).front();
    };
    for (const GObj* target : targets) {
      Value(Integer(Number(target)));
      const GObj* path = pathOf(target);
      Value(Integer(path ? Number(path) : 0));
    }
    Write(Code::kNewGroup);
    // A speed is a whole number from 1 to the largest a page's integers hold; a stored word reaches 2^64 either
    // way and is held within that range before it becomes an integer.
    for (size_t i = 0; i < targets.size(); ++i) {
      const double speed = std::clamp(DecodePackedReal(record(i).speed), 1.0, kLargestPageInteger);
      // The conversion drops the fraction, so 2.7 becomes 2. It relies on the clamp above, since a
      // double outside the integer's range cannot be converted.
      Value(Integer(int64_t(speed)));
    }
    Write(Code::kNewGroup);
    for (size_t i = 0; i < targets.size(); ++i)
      Value(Integer((record(i).flags & AnimateTargetFlag::kOnceOnly) ? 1 : 0));
    Write(Code::kNewGroup);
    for (size_t i = 0; i < targets.size(); ++i) {
      const uint32_t v = (record(i).flags & AnimateTargetFlag::kDirectionMask) >> AnimateTargetFlag::kDirectionShift;
      const GObj* path = pathOf(targets[i]);
      const GenusIndex g = path ? path->genus : Genus::kNone;
      int code = 0;
      // On a straight path the code is 1 unless the stored direction is 2. On a circle, polygon or
      // circle interior it is 1 just for direction 0. So direction 1 gives 1 on a segment but 0 on
      // a circle.
      if (v != 2 && path && GenusIsA(g, Genus::kStraight)) {
        code = 1;
      } else if (v != 0) {
        code = 0;
      } else {
        code =
            path && (GenusIsA(g, Genus::kCircle) || GenusIsA(g, Genus::kPolygon) || GenusIsA(g, Genus::kCircleInterior))
                ? 1
                : 0;
      }
      Value(Integer(code));
    }
    return true;
  }

  GObj* object_;
  // A reference to the caller's map, so the writer sees the numbers given so far and must not
  // outlive the map.
  const std::unordered_map<const GObj*, int>& numbers_;
  Rect16 window_;
  bool styles_;
  std::string text_;
  bool first_ = true;
  // Counts 32-bit words, not reals; each code that reads data moves it past what it used or
  // skipped.
  uint32_t index_ = 0;
};

// The style part of a line ("" when no word applies).
std::string StylePart(GObj* object, uint8_t flags) {
  std::vector<std::string> words;
  const bool styles = StylesWritten(object);
  const GObjClass& row = GObjClassOf(object->classIndex);
  // A class without a StyleCaps method counts as having no styles at all.
  const uint32_t caps = row.StyleCaps ? row.StyleCaps(object) : 0;
  if (styles && object->classIndex == ObjClass::kPoint && IsLabelShown(object))
    words.push_back("label(" + QuoteExportText(LabelString(object)) + ")");
  if (styles && (flags & ExportStyle::kColour) && (caps & kStyleColour))
    words.push_back(ExportColourName(object->colour & 0xFFFFFF));
  // Does not depend on styles: a hidden object has to say so even when its other words are left
  // out.
  if ((flags & ExportStyle::kHidden) && object->hiddenState != kShown) words.push_back("hidden");
  if (styles && (flags & ExportStyle::kTraced) && (caps & kStyleStroked) && object->traced) words.push_back("traced");
  if (styles && (flags & ExportStyle::kLine) && (caps & (kStyleLineStyle | kStyleLineWeight))) {
    // Line weight 1 and line styles other than 0 and 1 write no word, just as point style 1 does
    // below.
    if (object->lineWeight == 0) words.push_back("hairline");
    if (object->lineWeight == 2) words.push_back("mediumLine");
    if (object->lineWeight == 3) words.push_back("thick");
    if (object->lineStyle == 0) words.push_back("dotted");
    if (object->lineStyle == 1) words.push_back("dashed");
  }
  if (styles && (flags & ExportStyle::kPointStyle) && (caps & kStylePointStyle)) {
    if (object->pointStyle == 0) words.push_back("dot");
    if (object->pointStyle == 2) words.push_back("mediumPoint");
    if (object->pointStyle == 3) words.push_back("large");
  }
  if (words.empty()) return {};
  std::string part = "[";
  for (size_t i = 0; i < words.size(); ++i) part += (i ? "," : "") + words[i];
  return part + "]";
}

// Inside the attribute's double quotes an ampersand starts a character reference: it is written as one.
std::string AttributeText(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '&' ? std::string("&amp;") : std::string(1, c);
  return out;
}

class PageWriter {
 public:
  explicit PageWriter(StreamHandle stream) : stream_(stream) {}
  ResultCode result() const { return result_; }
  PageWriter& operator<<(std::string_view text) {
    // The first error sticks and later text is dropped, so a caller can chain many pieces and
    // check result() once. Empty text, such as a missing title, causes no write.
    if (result_ == kResultOk && !text.empty()) result_ = StreamWrite(uint32_t(text.size()), text.data(), stream_);
    return *this;
  }

 private:
  StreamHandle stream_;
  ResultCode result_ = kResultOk;
};

}  // namespace

const ExportKeywordRow* FindExportKeyword(const GObj* object) {
  if (!object) return nullptr;
  // Null means no row fits, and the object is then left out of the page.
  for (const ExportKeywordRow& row : kExportKeywordTable) {
    if (RowMatches(row, object)) return &row;
  }
  return nullptr;
}

std::string QuoteExportText(std::u16string_view text) { return QuoteUtf8(Utf8(text)); }

std::string ExportColourName(uint32_t colour) {
  // The top byte is dropped before comparing. Red is the lowest byte, so 0x0080FF is written as
  // color(255,128,0).
  const uint32_t rgb = colour & 0xFFFFFF;
  for (const ColourName& entry : kExportColourNames) {
    if (entry.rgb == rgb) return entry.name;
  }
  return "color(" + Integer(rgb & 0xFF) + "," + Integer((rgb >> 8) & 0xFF) + "," + Integer((rgb >> 16) & 0xFF) + ")";
}

std::string WebPageTitle(std::u16string_view pageName, std::u16string_view fileName) {
  std::u16string_view source = pageName;
  if (source.empty()) {
    const size_t dot = fileName.rfind(u'.');
    // Only the last extension is removed, so "a.b.vmr" gives "a.b". A file name without a dot is
    // used whole.
    source = dot == std::u16string_view::npos ? fileName : fileName.substr(0, dot);
  }
  std::string title;
  for (size_t i = 0; i < source.size(); ++i) {
    const char16_t c = source[i];
    // These characters could be taken for markup, so they are left out and not escaped.
    if (c == u'"' || c == u'&' || c == u'<' || c == u'>') continue;
    const bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < source.size();
    const std::string one = Utf8(source.substr(i, pair ? 2 : 1));
    // The limit counts bytes, and a character that would pass it ends the title, so no character
    // is cut in the middle.
    if (title.size() + one.size() > kTitleBytes) break;
    title += one;
    if (pair) ++i;
  }
  return title;
}

ResultCode ExportWebPage(StreamHandle stream, std::u16string_view fileName) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  // A page without a name has a null pointer here, and an empty view makes WebPageTitle turn to
  // the file name.
  const std::u16string_view pageName = sketch->pageName ? std::u16string_view(sketch->pageName) : std::u16string_view();
  const std::string title = WebPageTitle(pageName, fileName);
  const Rect16 window = sketch->windowRect;
  PageWriter page(stream);
  page << kPageStart << kHeadStart << title << kHeadEnd << kCredit << kHeadingStart << kScriptBlock;
  page << kAppletStart << Integer(window.right - window.left) << " HEIGHT=" << Integer(window.bottom - window.top)
       << " ALIGN=CENTER>" << kGrammar;
  const int angleUnit = sketch->preferences.angleUnit;
  // Units other than 1 and 2 write no angle parameter.
  if (angleUnit == 1) page << kDegrees;
  if (angleUnit == 2) page << kDirectedDegrees;
  const int distanceUnit = sketch->preferences.distanceUnit;
  page << "<PARAM NAME=PixelsPerLengthUnit VALUE="
       << (distanceUnit == 0 ? std::string("1") : Real(DistanceUnitToPixels(distanceUnit, 1.0))) << ">\r\n";
  // Starts as white, then the sketch's own background is asked for; the lowest byte is red.
  Colorref background = 0xFFFFFF;
  CurrentSketchBackgroundColour(&background);
  page << "<PARAM NAME=BackRed VALUE=" << Integer(background & 0xFF) << ">\r\n"
       << "<PARAM NAME=BackGreen VALUE=" << Integer((background >> 8) & 0xFF) << ">\r\n"
       << "<PARAM NAME=BackBlue VALUE=" << Integer((background >> 16) & 0xFF) << ">\r\n";
  page << kConstructionStart;

  std::unordered_map<const GObj*, int> numbers;
  // Objects that got no line, in list order; they decide both the selection and the result at the
  // end.
  std::vector<GObj*> left;
  int next = 1;
  for (GObj* object = sketch->firstObject; object && page.result() == kResultOk; object = object->next) {
    // Looking up the object also enters it with 0, which CanExport takes to mean not written. An
    // object that already has a number is not written again.
    if (numbers[object] != 0) continue;
    const ExportKeywordRow* row = CanExport(object, numbers) ? FindExportKeyword(object) : nullptr;
    if (!row) {
      left.push_back(object);
      continue;
    }
    // Each object gets a fresh writer, because the text, the comma state and the data index must
    // start over.
    LineWriter line(object, numbers, window);
    for (Code code : row->codes) {
      // Gives up at once; what was written before stays in the stream, so the caller has an
      // unfinished page.
      if (!line.Write(code)) return kResultFailed;
    }
    // A segment on points 1 and 2 becomes {3} Segment(2,1), then any style words, a semicolon and
    // a line end. The number in braces is what later lines use to refer to it.
    page << AttributeText("{" + Integer(next) + "} " + row->keyword + "(" + line.text() + ")" +
                          StylePart(object, row->styleFlags) + ";\r\n");
    // The number is used up only when a line was made, so numbers run without gaps and equal the
    // order of the lines.
    numbers[object] = next++;
  }
  page << kConstructionEnd << kJavaNotice << "<P ALIGN=CENTER>" << title << "</P></H4>\r\n" << kFoot;
  // A write error outranks the count of objects left out, and the selection is then not touched.
  if (page.result() != kResultOk) return page.result();
  if (left.empty()) return kResultWebPageMade;
  DeselectAll();
  for (GObj* object : left) {
    // Hidden objects are not selected, yet they still make the result incomplete, so that result
    // can come with an empty selection.
    if (object->hiddenState == kShown) SelectGObj(object);
  }
  return kResultWebPageIncomplete;
}
