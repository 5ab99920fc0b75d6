#include "interact/commands/command_kinds.h"

namespace {

// word, dirty category, update handler, flags; by kind. Rows of update handler 1 hold the offset of their
// program in the rule-program area; rows of handlers 0 and 13 hold their text and action.
constexpr CommandKindRow kCommandKinds[kCommandKindCount] = {
    {0, 1, 1, 0x00},       // 0 "&Point on Object"
    {99, 1, 1, 0x00},      // 1 "&Midpoint"
    {137, 1, 1, 0x00},     // 2 "&Intersection"
    {267, 1, 1, 0x00},     // 3 "&Segment"
    {301, 1, 1, 0x00},     // 4 "Parall&el Line"
    {361, 1, 1, 0x00},     // 5 "Perpen&dicular Line"
    {421, 1, 1, 0x00},     // 6 "Angle &Bisector"
    {467, 1, 1, 0x00},     // 7 "&Circle by Center+Point"
    {485, 1, 1, 0x00},     // 8 "Circle by Center+&Radius"
    {575, 1, 1, 0x00},     // 9 "I&nterior"
    {675, 1, 1, 0x00},     // 10 "&Translate…"
    {693, 1, 1, 0x00},     // 11 "&Rotate…"
    {711, 1, 1, 0x00},     // 12 "&Dilate…"
    {729, 1, 1, 0x00},     // 13 "Re&flect"
    {747, 1, 1, 0x03},     // 14 "&Mark"
    {5894, 0, 0, 0x01},    // 15 "&Quit" (46)
    {6023, 0, 0, 0x00},    // 16 "&Open…" (47)
    {6152, 0, 0, 0x00},    // 17 "Velmorand &Quivelane…" (48)
    {0, 4, 14, 0x05},      // 18 "&Save…" (49), "&Save" (50)
    {0, 3, 15, 0x01},      // 19 "Save &As…" (51), "Save &as HTML…" (52)
    {913, 1, 1, 0x00},     // 20 "Loc&us"
    {1019, 1, 1, 0x02},    // 21 "&Hide Objects"
    {0, 12, 9, 0x04},      // 22 "&Show All Hidden" (65)
    {8461, 0, 0, 0x00},    // 23 "&New Sketch" (66)
    {0, 6, 2, 0x25},       // 24 "&Undo" (67), "&Undo ^A^B ^C" (68), "&Undo All" (196)
    {1, 6, 2, 0x25},       // 25 "&Redo" (69), "&Redo ^A^B ^C" (70), "&Redo All" (197)
    {0, 7, 3, 0x02},       // 26 "&Split/Merge" (71) and 72 to 77
    {1039, 7, 1, 0x08},    // 27 "&Animate"
    {1083, 1, 1, 0x13},    // 28 "T&race"
    {1167, 8, 1, 0x19},    // 29 "&Increase Speed"
    {1203, 8, 1, 0x19},    // 30 "&Decrease Speed"
    {1239, 1, 1, 0x02},    // 31 "&Delete"
    {11030, 0, 0, 0x25},   // 32 "&About Velmorand…" (86)
    {1259, 1, 1, 0x02},    // 33 "&Length"
    {1297, 1, 1, 0x02},    // 34 "&Distance"
    {1377, 1, 1, 0x02},    // 35 "&Perimeter"
    {1419, 1, 1, 0x02},    // 36 "&Circumference"
    {1461, 1, 1, 0x02},    // 37 "&Angle"
    {1535, 1, 1, 0x02},    // 38 "Ar&ea"
    {1579, 1, 1, 0x02},    // 39 "Arc An&gle"
    {1655, 1, 1, 0x02},    // 40 "Arc &Length"
    {1729, 1, 1, 0x02},    // 41 "Geometric &Slope"
    {1753, 1, 1, 0x02},    // 42 "&Radius"
    {1797, 1, 1, 0x00},    // 43 "Rati&o"
    {1835, 1, 1, 0x08},    // 44 "Calc&ulate…"
    {1843, 7, 1, 0x02},    // 45 "Coordina&tes"
    {1957, 1, 1, 0x02},    // 46 "E&quation"
    {23, 10, 6, 0x25},     // 47 text given by the current tool
    {1999, 1, 1, 0x03},    // 48 "Select Pare&nts"
    {2017, 1, 1, 0x03},    // 49 "Select C&hildren"
    {2035, 7, 1, 0x00},    // 50 "&Hide/Show"
    {2071, 1, 1, 0x00},    // 51 "&Animation…"
    {2089, 1, 1, 0x00},    // 52 "&Movement…"
    {24857, 2, 13, 0x00},  // 53 "&Link…" (194)
    {2134, 1, 1, 0x00},    // 54 "&Scroll…"
    {2158, 1, 1, 0x00},    // 55 "Sound"
    {2238, 1, 1, 0x00},    // 56 "&Define Coordinate System"
    {2366, 1, 1, 0x03},    // 57 "&Mark Coordinate System"
    {0, 12, 8, 0x04},   // 58 "Show &Grid" (133), "Hide &Grid" (134), "Show &Coordinate System" (135), "Hide &Coordinate
                        // System" (136)
    {0, 11, 11, 0x15},  // 59 "&Snap Points" (137)
    {2395, 1, 1, 0x08},    // 60 "&Plot Points…"
    {2437, 1, 1, 0x02},    // 61 "Plot &Table Data…"
    {2459, 1, 1, 0x08},    // 62 "Plot &Value on ^A…"
    {2531, 1, 1, 0x08},    // 63 "Plot New &Function…"
    {0, 11, 7, 0x04},      // 64 "&Polar Grid" (143)
    {0, 11, 7, 0x04},      // 65 "&Square Grid" (144)
    {0, 11, 7, 0x04},      // 66 "&Rectangular Grid" (145)
    {0, 11, 7, 0x04},      // 67 "&Trigonometric Axis" (146), "&Trigonometric Axes" (147)
    {2581, 1, 1, 0x00},    // 68 "&Line"
    {2615, 1, 1, 0x00},    // 69 "Ra&y"
    {0, 13, 10, 0x15},     // 70 "&Erase Traces" (156)
    {2649, 7, 1, 0x19},    // 71 "&Stop Animation"
    {2697, 1, 1, 0x12},    // 72 "Show La&bels"
    {2757, 1, 1, 0x02},    // 73 "Mark Ce&nter"
    {2777, 1, 1, 0x02},    // 74 "Mark &Mirror"
    {2797, 1, 1, 0x02},    // 75 "Mark &Angle"
    {2865, 1, 1, 0x02},    // 76 "Mark Rati&o"
    {2915, 1, 1, 0x02},    // 77 "Mark Di&stance"
    {2937, 1, 1, 0x02},    // 78 "Mark &Vector"
    {0, 3, 17, 0x04},      // 79 "Pre&ferences…" (161), "Advanced Pre&ferences…" (162)
    {2957, 1, 1, 0x02},    // 80 "Pr&operties…"
    {0, 9, 5, 0x35},       // 81 "Show Toolb&ox" (176), "Hide Toolb&ox" (177)
    {2977, 1, 1, 0x02},    // 82 "Abscissa (&x)"
    {3059, 1, 1, 0x02},    // 83 "Ordinate (&y)"
    {3141, 1, 1, 0x02},    // 84 "&Length/Distance"
    {3249, 1, 1, 0x02},    // 85 "&Perimeter"
    {3290, 7, 1, 0x03},    // 86 "D&otted"
    {3290, 7, 1, 0x03},    // 87 "&Dashed"
    {3290, 7, 1, 0x03},    // 88 "&Solid"
    {3290, 7, 1, 0x03},    // 89 "&Hairline"
    {3290, 7, 1, 0x03},    // 90 "Thi&n"
    {3290, 7, 1, 0x03},    // 91 "&Medium"
    {3290, 7, 1, 0x03},    // 92 "Thic&k"
    {3298, 7, 1, 0x03},    // 93 "&Dot"
    {3298, 7, 1, 0x03},    // 94 "&Small"
    {3298, 7, 1, 0x03},    // 95 "&Medium"
    {3298, 7, 1, 0x03},    // 96 "&Large"
    {3306, 14, 1, 0x22},   // 97 "Te&xt Style…"
    {0, 15, 12, 0x35},     // 98 "Show &Text Palette" (236), "Hide &Text Palette" (237)
    {3346, 1, 1, 0x00},    // 99 "&Angle"
    {0, 4, 16, 0x25},      // 100 "&Close…" (199), "&Close" (200)
    {3404, 1, 1, 0x00},    // 101 "&Presentation…"
    {3428, 1, 1, 0x00},    // 102 "&Parametric…"
    {3468, 7, 1, 0x22},    // 103 "&Other…"
    {3508, 8, 1, 0x05},    // 104 "Show &Motion Controller"
    {3528, 1, 1, 0x08},    // 105 "&New Function…"
    {27178, 2, 13, 0x04},  // 106 "&Document Options…" (212)
    {27323, 2, 13, 0x00},  // 107 "Pa&ge Setup…" (213)
    {27450, 2, 13, 0x00},  // 108 "Print Pre&view…" (214)
    {27577, 2, 13, 0x04},  // 109 "&Print…" (215)
    {3536, 14, 1, 0x20},   // 110 "Cu&t"
    {3568, 14, 1, 0x20},   // 111 "&Copy"
    {0, 5, 18, 0x24},      // 112 "&Paste" (218), 240 to 245
    {3600, 14, 1, 0x20},   // 113 "Cl&ear"
    {3632, 1, 1, 0x00},    // 114 "&Arc on Circle"
    {3674, 1, 1, 0x00},    // 115 "Arc through &3 Points"
    {3698, 1, 1, 0x02},    // 116 "Define Deri&vative Function"
    {3736, 7, 1, 0x00},    // 117 "&Iterate…"
    {3816, 1, 1, 0x02},    // 118 "&Edit Definition…"
    {3900, 1, 1, 0x02},    // 119 "Coord&inate Distance"
    {3922, 1, 1, 0x02},    // 120 "&Slope"
    {31932, 2, 13, 0x04},  // 121 "Ne&w Parameter…" (249)
    {3960, 7, 1, 0x02},    // 122 "&Label…"
    {3996, 1, 1, 0x00},    // 123 "&Tabulate"
    {4022, 1, 1, 0x02},    // 124 "&Add Table Data…"
    {4044, 1, 1, 0x02},    // 125 "R&emove Table Data…"
    {4068, 7, 1, 0x02},    // 126 "&Value of Point"
    {0, 1, 19, 0x02},      // 127 "Bring to Front" (262)
    {1, 1, 19, 0x02},      // 128 "Send to Back" (263)
    {4144, 1, 1, 0x02},    // 129 "Increase Value"
    {4166, 1, 1, 0x02},    // 130 "Decrease Value"
    {4188, 1, 1, 0x02},    // 131 "Increase Resolution"
    {4206, 1, 1, 0x02},    // 132 "Decrease Resolution"
    {4224, 1, 1, 0x02},    // 133 "Increase Iterations"
    {4247, 1, 1, 0x02},    // 134 "Decrease Iterations"
    {4270, 1, 1, 0x04},    // 135 "Define &Custom Transform…"
    {0, 16, 21, 0x04},     // 136 "&Edit Custom Transforms…" (280)
    {4330, 1, 1, 0x00},    // 137 "Perpen&dicular Line"
    {4348, 1, 1, 0x02},    // 138 "Crop Picture to Polygon"
    {0, 1, 20, 0x02},      // 139 "Crossbar" (268)
    {1, 1, 20, 0x02},      // 140 "Open Arrow" (269)
    {2, 1, 20, 0x02},      // 141 "Hollow Arrow" (270)
    {3, 1, 20, 0x02},      // 142 "Solid Arrow" (271)
    {4, 1, 20, 0x02},      // 143 "Forward Arrow" (272)
    {5, 1, 20, 0x02},      // 144 "Backward Arrow" (273)
    {4372, 1, 1, 0x02},    // 145 "Define Function from &Drawing"
    {35407, 2, 13, 0x04},  // 146 "Plot Parametric &Curve…" (276)
    {0, 11, 7, 0x04},      // 147 "D&otted Grid" (277)
};

// Menu code to kind; kNoCommandKind where a code runs no kind.
constexpr uint8_t kMenuCodeKinds[kMenuCodeCount] = {
    0,   1,   2,   3,  4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  18,  19,  20,  21,
    22,  23,  24,  25, 26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,
    43,  44,  45,  46, 47,  48,  49,  50,  51,  52,  53,  54,  56,  57,  58,  59,  60,  63,  64,  65,  66,
    68,  69,  70,  71, 72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  87,  90,  91,
    148, 148, 148, 97, 99,  100, 101, 102, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116,
    117, 103, 118, 98, 119, 120, 121, 123, 124, 125, 122, 67,  126, 55,  127, 128, 129, 130, 131, 132, 133,
    134, 88,  86,  92, 89,  93,  94,  95,  96,  135, 136, 137, 138, 17,  145, 62,  61,  146, 147};

}  // namespace

const CommandKindRow* CommandKindRowOf(int kind) {
  if (kind < 0 || kind >= kCommandKindCount) return nullptr;
  return &kCommandKinds[kind];
}

uint16_t CommandKindWord(int kind) {
  const CommandKindRow* row = CommandKindRowOf(kind);
  return row ? row->word : 0;
}

int CommandKindCategory(int kind) {
  const CommandKindRow* row = CommandKindRowOf(kind);
  return row ? row->category : 0;
}

int CommandKindUpdateHandler(int kind) {
  const CommandKindRow* row = CommandKindRowOf(kind);
  return row ? row->updateHandler : 0;
}

uint8_t CommandKindFlags(int kind) {
  const CommandKindRow* row = CommandKindRowOf(kind);
  return row ? row->flags : 0;
}

bool KindOfMenuCode(int code, int* kind) {
  int found = kNoCommandKind;
  if (code >= 0 && code < kMenuCodeCount) found = kMenuCodeKinds[code];
  if (kind) *kind = found;
  return found != kNoCommandKind;
}

bool CommandKindKeepsDocument(int kind) {
  // Quit, Open, the document browser, Save, Save As, New, About, the toolbox, the text bar, the motion
  // controller, Close, Print Preview, Print, Copy, and the help (no kind).
  static constexpr int kKeeping[] = {15, 16, 17, 18, 19, 23, 32, 81, 98, 100, 104, 108, 109, 111, kNoCommandKind};
  for (const int keeping : kKeeping)
    if (kind == keeping) return true;
  return false;
}
