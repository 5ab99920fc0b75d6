// What a user made comes back exactly, in the running program: short sequences of menu commands, each followed
// by Edit › Undo and Edit › Redo (the page's bytes, as the program's own writer stores them, are those before
// the last command and those after it), or by File › Save As…, File › Close and File › Open (the bytes are those
// saved, and the document opens whole: the reader's parent templates take every object the commands made).
// A pasted circle's label keeps its place beside the circle.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialogs/controls/dialog_controls.h"
#include "interact/custom_tools/tool_type.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/label_placement.h"

namespace vmrtest {
namespace round_trip_view_test {

constexpr QPoint kA{160, 160}, kB{360, 160}, kC{260, 320};
constexpr QPoint kEmpty{600, 440};

// The records of a page body: {tag, payload} in order.
struct Record {
  uint32_t tag = 0;
  QByteArray payload;
};
std::vector<Record> RecordsOf(const QByteArray& body) {
  std::vector<Record> records;
  qsizetype at = 0;
  while (at + 8 <= body.size()) {
    uint32_t length = 0, tag = 0;
    std::memcpy(&length, body.constData() + at, 4);
    std::memcpy(&tag, body.constData() + at + 4, 4);
    at += 8;
    if (length > body.size() - at) break;
    records.push_back({tag, body.mid(at, length)});
    at += length + (length & 1);
  }
  return records;
}

// The record tags of a body, in order of their values.
std::vector<uint32_t> TagsOf(const QByteArray& body) {
  std::vector<uint32_t> tags;
  for (const Record& record : RecordsOf(body)) tags.push_back(record.tag);
  std::sort(tags.begin(), tags.end());
  return tags;
}

// The first record where two bodies part, with both versions of it.
std::string Difference(const QByteArray& expected, const QByteArray& found) {
  const std::vector<Record> a = RecordsOf(expected), b = RecordsOf(found);
  std::string out = "records " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", bytes " +
                    std::to_string(expected.size()) + " and " + std::to_string(found.size());
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const Record none{};
    const Record& x = i < a.size() ? a[i] : none;
    const Record& y = i < b.size() ? b[i] : none;
    if (x.tag == y.tag && x.payload == y.payload) continue;
    out += "; first differing record " + std::to_string(i) + ": expected " + std::to_string(x.tag) + " [" +
           x.payload.toHex(' ').toStdString() + "], found " + std::to_string(y.tag) + " [" +
           y.payload.toHex(' ').toStdString() + "]";
    break;
  }
  return out;
}

class RoundTripViewTest;
using Steps = void (RoundTripViewTest::*)();
// Undo gives back the bytes before the command and Redo those after it; a deletion's Undo gives back the same
// records, the objects it returns coming after the others; the page saved and opened again gives its bytes.
enum class Check { kUndoRedo, kUndoRedoOfDeletion, kReopen };
struct Sequence {
  const char* name;
  Steps before;   // what the sketch holds first
  Steps command;  // the command whose step is taken back and given again, or after which the page is saved
  Check check;
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

class RoundTripViewTest : public ProgramTest, public ::testing::WithParamInterface<Sequence> {
 public:
  // The page's bytes as the program stores them, nothing selected.
  QByteArray Bytes() const { return PageBytesSelecting({}); }

  void Segment(QPoint a, QPoint b) {
    ASSERT_TRUE(ChooseTool(ToolType::kSegment));
    ClickSketch(a);
    ClickSketch(b);
    ClickPaletteButton(kArrowButton);
  }
  void SelectAt(const std::vector<QPoint>& points) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    for (QPoint at : points) ClickSketch(at, Qt::ShiftModifier);
  }
  void Choose(const QString& menu, const QString& item) {
    ASSERT_TRUE(ChooseOnceEnabled(menu, item)) << item.toStdString();
  }
  // The next dialog is answered with OK.
  void PressOkOnNextDialog() {
    WhenModalShows("QDialog", [](QWidget* dialog) {
      QWidget* ok = FindControl(dialog, kIdOk);
      if (!ok) {
        dialog->close();
        return;
      }
      QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
  }
  void Undo() { ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo")); }
  void Redo() { ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo")); }
  // File › Save As… to a new file of the scratch home, File › Close and File › Open of that file.
  void SaveCloseAndOpen() {
    const QString path = QString::fromStdString(home_.PathOf("round trip.vmr"));
    QFile::remove(path);
    WhenModalShows("QFileDialog", [path](QWidget* dialog) {
      auto* name = dialog->findChild<QWidget*>("fileNameEdit");
      if (!name) {
        dialog->close();
        return;
      }
      TypeFileName(dialog, name, path);
    });
    ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(path) && window() && !window()->isWindowModified(); }));
    ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
    // A document the program cannot read back whole opens as a copy after a message: the message fails.
    auto told = std::make_shared<QString>();
    WhenMessageDialogShows([told](QWidget* message) {
      for (QLabel* label : message->findChildren<QLabel*>()) *told += label->text();
      message->close();
    });
    CChildFrame* opened = OpenDocumentFile(path);
    EXPECT_TRUE(told->isEmpty()) << told->toStdString();
    ASSERT_NE(opened, nullptr);
  }

  void CopiedSegment() {
    Segment(kA, kB);
    SelectAt({kA, kB, (kA + kB) / 2});
    ASSERT_TRUE(ChooseMenuItem("Edit", "Copy"));
  }
  void CopiedCoordinateSystem() {
    Choose("Graph", "Define Coordinate System");
    Choose("Edit", "Select All");
    ASSERT_TRUE(ChooseMenuItem("Edit", "Copy"));
  }
  void Paste() { Choose("Edit", "Paste"); }
  void Nothing() {}
  void PlotConstant() {
    const size_t before = Objects().size();
    WhenCalculatorShows("2");
    Choose("Graph", "Plot New Function…");
    ASSERT_TRUE(WaitUntil([&] { return Objects().size() >= before + 2; }));
  }
  void PolarGrid() {
    Choose("Graph", "Define Coordinate System");
    ASSERT_TRUE(ChooseMenuItem({"Graph", "Grid Form", "Polar Grid"}));
  }
  void ConstantFunction() {
    WhenCalculatorShows("2");
    Choose("Number", "New Function…");
    ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 1; }));
  }
  void PlotFunction() { Choose("Graph", "Plot Function"); }
  void SelectedSegment() {
    Segment(kA, kB);
    SelectAt({(kA + kB) / 2});
  }
  void HideShowButton() { ASSERT_TRUE(ChooseButtonItem("Hide/Show")); }
  void PressedHideShowButton() {
    HideShowButton();
    ASSERT_TRUE(WaitUntil([&] { return Buttons().size() == 1; }));
    ClickSketch(kEmpty);
    ClickSketch(FaceOf(Buttons()[0]));
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).at(0)->hiddenState != 0; }))
        << "the button hid the segment";
  }

  void DottedGrid() { Choose("Graph", "Dotted Grid"); }
  void Translate() {
    PressOkOnNextDialog();
    Choose("Transform", "Translate");
  }
  GObj* FirstOfClass(uint32_t classIndex) const {
    for (GObj* o : Objects())
      if (o->classIndex == classIndex) return o;
    return nullptr;
  }
  // A point of the x axis, right of the unit point (the origin is the system's leftmost point).
  QPoint OnXAxis() const {
    GObj* origin = nullptr;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kPoint && (!origin || o->bounds.left < origin->bounds.left)) origin = o;
    return origin ? MiddleOf(origin) + QPoint(70, 0) : QPoint();
  }
  void ShownGridWithAxisSelected() {
    Choose("Graph", "Show Grid");
    SelectAt({OnXAxis()});
    ASSERT_NE(page()->selectionHead, nullptr);
  }
  void Cut() { Choose("Edit", "Cut"); }
  void Clear() { Choose("Edit", "Clear"); }
  void Colour() {
    QMenu* colours = OpenSubmenu(OpenMenu("Display"), "Color");
    ASSERT_NE(colours, nullptr);
    QAction* swatch = ItemWithId(colours, kCommandPaletteFirst + 1);
    ASSERT_NE(swatch, nullptr);
    ClickItem(colours, swatch);
  }
  void CaptionAndAxisSelected() {
    Choose("Graph", "Define Coordinate System");
    ASSERT_TRUE(ChooseMenuItem({"Graph", "Grid Form", "Rectangular Grid"}));
    const QPoint at{120, 80};
    ASSERT_TRUE(ChooseTool(ToolType::kText));
    ClickSketch(at);
    QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::keyClicks(view(), "ab");
    ClickSketch({at.x(), at.y() + 300});
    ASSERT_TRUE(WaitUntil([&] { return FirstOfClass(ObjClass::kCaption) != nullptr; }));
    SelectAt({MiddleOf(FirstOfClass(ObjClass::kCaption)), OnXAxis()});
  }
  void LinkButton() {
    bool seen = false;
    WhenSheetShowsPressOk(&seen);
    ASSERT_TRUE(ChooseButtonItem("Link"));
    ASSERT_TRUE(WaitUntil([&] { return seen; }));
  }
  std::vector<GObj*> OfClass(uint32_t classIndex) const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == classIndex && o->hiddenState == 0) found.push_back(o);
    return found;
  }
  void SelectObjects(const std::vector<GObj*>& objects) {
    std::vector<QPoint> at;
    for (GObj* o : objects) at.push_back(MiddleOf(o));
    SelectAt(at);
  }
  void SelectedPoint() {
    ASSERT_TRUE(ChooseTool(ToolType::kPoint));
    ClickSketch(kC);
    SelectAt({kC});
  }
  void DilatedTracedMeasuredAndLinked() {
    Segment(kA, kB);
    ASSERT_TRUE(ChooseTool(ToolType::kPoint));
    ClickSketch(kC);
    SelectAt({(kA + kB) / 2});
    PressOkOnNextDialog();
    Choose("Transform", "Dilate");
    std::vector<GObj*> straight = OfClass(ObjClass::kStraight);
    ASSERT_GE(straight.size(), 2u);
    SelectObjects({straight[0], straight[1]});
    Colour();
    SelectObjects({straight[0]});
    Choose("Display", "Trace");
    std::vector<GObj*> points = OfClass(ObjClass::kPoint);
    ASSERT_GE(points.size(), 3u);
    SelectObjects({points[0], points[1], points[2]});
    Choose("Measure", "Angle");
  }
};

TEST_P(RoundTripViewTest, GiveBackTheBytes) {
  const Sequence& sequence = GetParam();
  (this->*sequence.before)();
  ASSERT_FALSE(HasFatalFailure());
  const QByteArray before = Bytes();
  (this->*sequence.command)();
  ASSERT_FALSE(HasFatalFailure());
  const QByteArray after = Bytes();
  EXPECT_EQ(ObjectsTheReaderRefuses(), "") << "what the commands made is read back";
  if (sequence.check != Check::kReopen) {
    Undo();
    if (sequence.check == Check::kUndoRedo) {
      EXPECT_TRUE(WaitUntil([&] { return Bytes() == before; })) << "undone: " << Difference(before, Bytes());
    } else {
      EXPECT_TRUE(WaitUntil([&] { return TagsOf(Bytes()) == TagsOf(before); }))
          << "undone: " << Difference(before, Bytes());
    }
    Redo();
    EXPECT_TRUE(WaitUntil([&] { return Bytes() == after; })) << "redone: " << Difference(after, Bytes());
  } else {
    SaveCloseAndOpen();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(WaitUntil([&] { return Bytes() == after; })) << "reopened: " << Difference(after, Bytes());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RoundTripViewTest,
    ::testing::Values(
        Sequence{"PasteOfASegment", &RoundTripViewTest::CopiedSegment, &RoundTripViewTest::Paste, Check::kUndoRedo},
        Sequence{"PasteOfACoordinateSystem", &RoundTripViewTest::CopiedCoordinateSystem, &RoundTripViewTest::Paste,
                 Check::kUndoRedo},
        Sequence{"PlottedConstant", &RoundTripViewTest::Nothing, &RoundTripViewTest::PlotConstant, Check::kReopen},
        Sequence{"PlottedConstantInAPolarGrid", &RoundTripViewTest::PolarGrid, &RoundTripViewTest::PlotConstant,
                 Check::kReopen},
        Sequence{"ConstantFunctionPlotted", &RoundTripViewTest::ConstantFunction, &RoundTripViewTest::PlotFunction,
                 Check::kReopen},
        Sequence{"PressedHideShowButton", &RoundTripViewTest::SelectedSegment,
                 &RoundTripViewTest::PressedHideShowButton, Check::kReopen},
        Sequence{"HideShowButton", &RoundTripViewTest::SelectedSegment, &RoundTripViewTest::HideShowButton,
                 Check::kReopen},
        Sequence{"DottedGrid", &RoundTripViewTest::Nothing, &RoundTripViewTest::DottedGrid, Check::kReopen},
        Sequence{"TranslatedPoint", &RoundTripViewTest::SelectedPoint, &RoundTripViewTest::Translate, Check::kReopen},
        Sequence{"DilatedTracedMeasuredAndLinked", &RoundTripViewTest::DilatedTracedMeasuredAndLinked,
                 &RoundTripViewTest::LinkButton, Check::kReopen},
        Sequence{"ColourOverACaption", &RoundTripViewTest::CaptionAndAxisSelected, &RoundTripViewTest::Colour,
                 Check::kUndoRedo},
        Sequence{"ClearOfAnAxis", &RoundTripViewTest::ShownGridWithAxisSelected, &RoundTripViewTest::Clear,
                 Check::kUndoRedoOfDeletion},
        Sequence{"CutOfAnAxis", &RoundTripViewTest::ShownGridWithAxisSelected, &RoundTripViewTest::Cut,
                 Check::kUndoRedoOfDeletion}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// A circle whose label was dragged below it, copied and pasted into a new document: the pasted circle's label
// stands below the pasted circle, as far from it as the copied one.
TEST_F(RoundTripViewTest, APastedCirclesLabelKeepsItsSideOfTheCircle) {
  constexpr QPoint kCentre{260, 200}, kRim{340, 200};
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  GObj* circle = FirstOfClass(ObjClass::kCircle);
  ASSERT_NE(circle, nullptr);
  SelectAt({kCentre + QPoint(0, 80)});
  Choose("Display", "Show Label");
  Rect16 label{};
  ASSERT_TRUE(WaitUntil([&] { return GetLabelRect(circle, &label) != 0; }));
  const QPoint labelAt = view()->SketchRectToClient(label).center();
  ClickSketch(kEmpty);
  Drag(labelAt, kCentre + QPoint(0, 100));
  ASSERT_TRUE(GetLabelRect(circle, &label));
  const QPoint below = view()->SketchRectToClient(label).center() - MiddleOf(circle);
  ASSERT_GT(below.y(), 60) << "the label stands below the circle";

  Choose("Edit", "Select All");
  ASSERT_TRUE(ChooseMenuItem("Edit", "Copy"));
  ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
  ASSERT_TRUE(WaitUntil([&] { return Objects().empty(); }));
  Choose("Edit", "Paste");
  GObj* pasted = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (pasted = FirstOfClass(ObjClass::kCircle)) != nullptr; }));
  Rect16 pastedLabel{};
  ASSERT_TRUE(WaitUntil([&] { return GetLabelRect(pasted, &pastedLabel) != 0; }));
  const QPoint pastedBelow = view()->SketchRectToClient(pastedLabel).center() - MiddleOf(pasted);
  EXPECT_LE((pastedBelow - below).manhattanLength(), 2)
      << "copied " << below.x() << ", " << below.y() << "; pasted " << pastedBelow.x() << ", " << pastedBelow.y();
}

}  // namespace round_trip_view_test
}  // namespace vmrtest
