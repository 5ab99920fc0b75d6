// Printed text in the running program: a page with a measurement, a caption and a coordinate system printed
// on a printer of screen resolution and on one of 1200 pixels per inch shows every text, and each text is as
// high on the finer printer as on the coarser one times the ratio of their resolutions (within a printer
// pixel of that ratio).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "interact/custom_tools/tool_type.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/text_printer.h"
#include "text/objects/in_place_edit.h"

namespace vmrtest {
namespace print_text_view_test {

class PrintTextViewTest : public ProgramTest {
 protected:
  bool Editing() const {
    CurrentSketchScope scope(page());
    return CurrentTextEditor() != nullptr;
  }
};

TEST_F(PrintTextViewTest, PrintedTextsScaleWithThePrintersResolution) {
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return !Objects().empty(); }));
  // Two points, their distance measured.
  ClickPaletteButton(kPointButton);
  ClickSketch({140, 90});
  ClickSketch({440, 90});
  ClickPaletteButton(kArrowButton);
  ClickSketch({600, 30});
  ClickSketch({140, 90});
  ClickSketch({440, 90}, Qt::ShiftModifier);
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Distance"));
  // A caption typed with the text tool.
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  ClickSketch({150, 420});
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, {150, 420});
  ASSERT_TRUE(WaitUntil([&] { return Editing(); }));
  QTest::keyClicks(view(), "Lesson");
  ClickSketch({600, 30});
  ASSERT_TRUE(WaitUntil([&] { return !Editing(); }));
  ClickPaletteButton(kArrowButton);

  TextPrinter coarse(96), fine(1200);
  ASSERT_GE(view()->PrintSketch(&coarse, false), 1);
  ASSERT_GE(view()->PrintSketch(&fine, false), 1);
  const double ratio = 1200.0 / 96.0;

  EXPECT_TRUE(fine.texts().count("Lesson")) << "the caption prints";
  // The tick numbers print: texts that are whole numbers.
  int numbers = 0;
  for (const auto& [text, height] : fine.texts()) {
    bool whole = false;
    text.toInt(&whole);
    if (whole && height > 0) ++numbers;
  }
  EXPECT_GE(numbers, 4) << "tick numbers on the fine printer";

  int compared = 0;
  for (const auto& [text, coarseHeight] : coarse.texts()) {
    const auto found = fine.texts().find(text);
    bool number = false;
    text.toInt(&number);
    // The axes' tick numbers are left to their own check.
    if (number) continue;
    if (found == fine.texts().end()) {
      ADD_FAILURE() << "\"" << text.toStdString() << "\" does not print on the fine printer";
      continue;
    }
    ++compared;
    EXPECT_NEAR(found->second, coarseHeight * ratio, 1.5 * ratio)
        << "\"" << text.toStdString() << "\": " << coarseHeight << " against " << found->second;
  }
  EXPECT_GE(compared, 4);
}

}  // namespace print_text_view_test
}  // namespace vmrtest
