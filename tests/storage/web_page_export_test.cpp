/*
 * Exports small sketches as web pages and compares the text with what is expected. Point and
 * Construct build the objects, recompute them and set plain styles, so that a script line shows
 * just what a test changed. ScriptLines runs Export, cuts the script out of the page and splits it
 * into lines. The number in braces is the object's place in the script, and children name their
 * parents by it. Besides the text, tests look at the result code and at the selection the export
 * leaves behind. One test hands the page to a real browser.
 */
#include "storage/web_page_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "foundation/list_heap.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/packed_real.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "motion/action_buttons.h"
#include "motion/animate_targets.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/memory_streams.h"
#include "tests/support/scratch_folder.h"
#include "text/labels/labels.h"

namespace web_page_export_test {

class WebPageExportTest : public ::testing::Test {
 protected:
  WebPageExportTest() {
    // Left, top, right, bottom: the page's applet gets 410 - 10 = 400 by 320 - 20 = 300, and 10
    // and 20 are taken off each written position.
    sketch_.sketch()->windowRect = {10, 20, 410, 320};
    sketch_.sketch()->preferences.angleUnit = 0;
    sketch_.sketch()->preferences.distanceUnit = 0;
  }
  ~WebPageExportTest() override {
    // The text services are not installed here: the labels the tests give are freed by hand.
    for (GObj* o = sketch_.sketch()->firstObject; o; o = o->next) FreeLabelTextRecord(&o->label);
    sketch_.End();
  }

  // An object without style words: plain line, medium point, black.
  static GObj* Plain(GObj* object) {
    object->lineWeight = 1;
    object->lineStyle = 2;
    object->pointStyle = 1;
    object->colour = 0;
    return object;
  }
  // The position is in sketch coordinates, so Point(10, 20) is written as Point(0,0). It must be
  // set before the recompute. The point is made selectable because one that is not takes another
  // keyword.
  GObj* Point(double x, double y) {
    GObj* p = sketch_.AddFreePoint();
    PointGeometryOf(p).position = {x, y};
    RecomputeGObj(p, nullptr, 0);
    p->selectable = 1;
    return Plain(p);
  }
  // Takes the class and genus of the result from the method's own record, so a test names just the
  // method and its parents. The data, such as 0.5 for a point on a path, is attached before
  // InitData and the recompute, which may depend on it.
  GObj* Construct(ConstraintIndex method, std::initializer_list<GObj*> parents,
                  std::initializer_list<double> data = {}) {
    const ConstraintRecord& record = ConstraintAt(method);
    GObj* object = sketch_.Add(record.ResultClass, method, record.ResultGenus, parents);
    if (data.size()) object->data = vmrtest::DoubleList(data);
    // A class may have no InitData; the step is then skipped.
    if (InitDataOp init = GObjClassOf(object->classIndex).InitData) {
      EXPECT_EQ(init(object, nullptr), 1);
    }
    RecomputeGObj(object, nullptr, 0);
    return Plain(object);
  }
  static void GiveLabel(GObj* object, const char16_t* text) {
    // Releases an earlier label first, so that a second call on the same object does not leak its
    // text.
    FreeLabelTextRecord(&object->label);
    // A failure returns from this helper only; the calling test runs on with the object
    // unlabelled.
    ASSERT_EQ(InitLabelTextRecord(&object->label, text), 0);
    LabelOf(object)->shown = 1;
  }

  // The page written for the current sketch, and the export's result.
  std::string Export(ResultCode* result, std::u16string_view fileName = u"page.htm") {
    ResultCode opened = kResultOk;
    StreamHandle stream = OpenMemoryWriteStream(256, 0, &opened);
    EXPECT_EQ(opened, kResultOk);
    *result = ExportWebPage(stream, fileName);
    const std::vector<uint8_t> bytes = vmrtest::TakeStreamBytes(stream);
    return std::string(bytes.begin(), bytes.end());
  }
  // The script lines between the Construction parameter's quotes.
  std::vector<std::string> ScriptLines(ResultCode* result) {
    const std::string page = Export(result);
    const std::string start = "<PARAM NAME=Construction VALUE=\"\r\n";
    const size_t from = page.find(start);
    // The script ends at the first quote followed by > and CR LF. If the start was not found, from
    // is npos and this search fails as well, so an empty list is returned.
    const size_t to = page.find("\">\r\n", from);
    std::vector<std::string> lines;
    if (from == std::string::npos || to == std::string::npos) return lines;
    std::string body = page.substr(from + start.size(), to - from - start.size());
    // Each turn moves one line, without its CR LF, from the front of body into the list. What
    // remains at the end is a line that was not terminated.
    for (size_t at = body.find("\r\n"); at != std::string::npos; at = body.find("\r\n")) {
      lines.push_back(body.substr(0, at));
      body.erase(0, at + 2);
    }
    EXPECT_EQ(body, "") << "every line ends in CR LF";
    return lines;
  }
  // Gives the objects in the order of the selection's own chain; a test that does not care about
  // the order has to sort.
  std::vector<GObj*> Selection() const {
    std::vector<GObj*> out;
    for (GObj* o = sketch_.sketch()->selectionHead; o; o = o->nextSelected) out.push_back(o);
    return out;
  }

  // Declared before sketch_ so that it is destroyed after it: the sketch's objects need their
  // kinds until the end.
  GeometricKindsScope kinds_;
  vmrtest::FixtureSketch sketch_;
};

// With the window's corner at (10, 20), a lands at 110 - 10 = 100 and 70.25 - 20 = 50.25, and b at
// 20 and 200. The parents {a, b} are numbers 1 and 2 but are written as (2,1).
TEST_F(WebPageExportTest, TwoPointsAndTheirSegmentGiveThreeNumberedLinesWithTheSegmentsParentsReversed) {
  GObj* a = Point(110, 70.25);
  GObj* b = Point(30, 220);
  GObj* segment = Construct(Method::kSegment, {a, b});
  EXPECT_STREQ(FindExportKeyword(segment)->keyword, "Segment");
  ResultCode result = 0;
  const std::vector<std::string> lines = ScriptLines(&result);
  EXPECT_EQ(result, kResultWebPageMade);
  // Positions count from the window's top-left corner.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"{1} Point(100,50.25);", "{2} Point(20,200);", "{3} Segment(2,1)[black];"}));
  EXPECT_EQ(Selection(), std::vector<GObj*>{}) << "nothing left out, nothing selected";
}

// Line and ray write their parents reversed, circle and polygon in the order given. The ray from
// {a, c} is therefore (3,1), while the circle from {a, b} is (1,2).
TEST_F(WebPageExportTest, ConstructionsTakeTheirRowsKeywordAndParentOrder) {
  GObj* a = Point(10, 20);
  GObj* b = Point(110, 20);
  GObj* c = Point(60, 120);
  const struct {
    ConstraintIndex method;
    std::initializer_list<GObj*> parents;
    const char* line;
  } cases[] = {
      {Method::kCircleByCentreAndPoint, {a, b}, "Circle(1,2)[black]"},
      {Method::kLine, {a, b}, "Line(2,1)[black]"},
      {Method::kRay, {a, c}, "Ray(3,1)[black]"},
      {Method::kPolygon, {a, b, c}, "Polygon(1,2,3)[black]"},
  };
  std::vector<std::string> expected = {"{1} Point(0,0);", "{2} Point(100,0);", "{3} Point(50,100);"};
  for (const auto& c : cases) {
    Construct(c.method, c.parents);
    // The list already holds the three points, so the first construction gets number 3 + 1 = 4,
    // and each further one the next.
    expected.push_back("{" + std::to_string(expected.size() + 1) + "} " + c.line + ";");
  }
  ResultCode result = 0;
  EXPECT_EQ(ScriptLines(&result), expected);
  EXPECT_EQ(result, kResultWebPageMade);
}

// An apostrophe becomes two and a double quote four, so neither a text nor the attribute around it
// is ended early. A semicolon would end the script line, hence the colon.
TEST_F(WebPageExportTest, TextsAreQuotedWithApostrophesDoubledAndSemicolonsAsColons) {
  EXPECT_EQ(QuoteExportText(u"it's \"x\"; y"), "'it''s ''''x'''': y'");
  EXPECT_EQ(QuoteExportText(u""), "''");
  EXPECT_EQ(QuoteExportText(u"\u00e9\u20ac"), "'\xc3\xa9\xe2\x82\xac'") << "UTF-8";
  // A shown label goes into the point's style part; inside the attribute an ampersand becomes a reference,
  // so that the page's reader gets the label back as it was.
  GiveLabel(Point(10, 20), u"it's \"x\"; y");
  GiveLabel(Point(10, 20), u"a&lt;b");
  ResultCode result = 0;
  const std::vector<std::string> lines = ScriptLines(&result);
  // Stops here on a wrong count, since the next lines index the list.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "{1} Point(0,0)[label('it''s ''''x'''': y')];");
  // From a&lt;b the semicolon turns into a colon and the ampersand into its reference, which gives
  // a&amp;lt:b.
  EXPECT_EQ(lines[1], "{2} Point(0,0)[label('a&amp;lt:b')];");
}

// The lowest byte is red: 0x123456 splits into 0x56 = 86, 0x34 = 52 and 0x12 = 18, written as
// color(86,52,18). Only an exact match gets a name, so 0x0100FF is spelled out, and the top byte
// is ignored, so 0xAA0000FF is red.
TEST_F(WebPageExportTest, ColoursAreNamedOnlyWhereTheRowAllowsThem) {
  const struct {
    uint32_t colour;  // 0x00BBGGRR
    const char* name;
  } cases[] = {
      {0x000000, "black"},          {0x0000FF, "red"},
      {0x00FFFF, "yellow"},         {0xFF0000, "blue"},
      {0xFFFFFF, "white"},          {0xFF00FF, "magenta"},
      {0xFFFF00, "cyan"},           {0x00FF00, "green"},
      {0x0100FF, "color(255,0,1)"}, {0x123456, "color(86,52,18)"},
      {0xAA0000FF, "red"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExportColourName(c.colour), c.name) << std::hex << c.colour;

  GObj* a = Point(10, 20);
  GObj* b = Point(50, 20);
  a->colour = 0x0000FF;  // a free point writes no colour word
  GObj* segment = Construct(Method::kSegment, {a, b});
  // Two midpoints of one segment are two objects with numbers of their own, which lets a named and
  // a spelled-out colour be seen side by side.
  Construct(Method::kMidpoint, {segment})->colour = 0x0000FF;
  Construct(Method::kMidpoint, {segment})->colour = 0x0100FF;
  ResultCode result = 0;
  const std::vector<std::string> lines = ScriptLines(&result);
  EXPECT_EQ(lines, (std::vector<std::string>{"{1} Point(0,0);", "{2} Point(40,0);", "{3} Segment(2,1)[black];",
                                             "{4} Midpoint(3)[red];", "{5} Midpoint(3)[color(255,0,1)];"}));
}

// The arc has no keyword, so the points on it cannot be written either, as they would name a
// parent without a number. Only a, b and c give lines, and the result says the page is incomplete.
// The arc and its shown child end up selected, which points the user to what is absent.
TEST_F(WebPageExportTest, ChildrenOfObjectsLeftOutAreLeftOutTooAndBothEndSelected) {
  GObj* a = Point(10, 20);
  GObj* b = Point(60, 70);
  GObj* c = Point(110, 20);
  GObj* arc = Construct(Method::kArcThroughPoints, {a, b, c});
  EXPECT_EQ(FindExportKeyword(arc), nullptr);
  GObj* on = Construct(Method::kPointOnPath, {arc}, {0.5});
  EXPECT_NE(FindExportKeyword(on), nullptr) << "its row is there; its parent is what keeps it out";
  GObj* hidden = Construct(Method::kPointOnPath, {arc}, {0.25});
  hidden->hiddenState = kHiddenByUser;
  // Selected beforehand so that the test can tell a cleared selection from one that was merely
  // added to.
  SelectGObj(a);
  ResultCode result = 0;
  const std::vector<std::string> lines = ScriptLines(&result);
  EXPECT_EQ(result, kResultWebPageIncomplete);
  EXPECT_EQ(lines.size(), 3u);
  std::vector<GObj*> selected = Selection();
  // Sorted by address on both sides, because the order of selection is not what is tested.
  std::sort(selected.begin(), selected.end());
  std::vector<GObj*> expected = {arc, on};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(selected, expected) << "the selection before is cleared; hidden objects stay unselected";
}

// Hiding wins over label, trace and size: each of them is set, yet one word is written. The second
// export, with nothing but hiddenState changed, shows that they were there to be written.
TEST_F(WebPageExportTest, AHiddenPointWithoutAButtonWritesHiddenAlone) {
  GObj* p = Point(30, 40);
  GiveLabel(p, u"P");
  // Written as large; the value 1 that Plain sets writes no word.
  p->pointStyle = 3;
  p->traced = 1;
  p->hiddenState = kHiddenByUser;
  ResultCode result = 0;
  EXPECT_EQ(ScriptLines(&result), std::vector<std::string>{"{1} Point(20,20)[hidden];"});
  // Shown, the same point writes its label and styles.
  p->hiddenState = kShown;
  EXPECT_EQ(ScriptLines(&result), std::vector<std::string>{"{1} Point(20,20)[label('P'),traced,large];"});
}

// The keyword depends on the object's state at the time of the call and not on its method alone,
// so the same point changes keyword when selectable changes.
TEST_F(WebPageExportTest, PointsThatTheArrowCannotSelectAreFixed) {
  GObj* p = Point(30, 40);
  p->selectable = 0;
  EXPECT_STREQ(FindExportKeyword(p)->keyword, "FixedPoint");
  p->selectable = 1;
  EXPECT_STREQ(FindExportKeyword(p)->keyword, "Point");
}

TEST_F(WebPageExportTest, RealsAlwaysUseAPointWhateverTheLocale) {
  // Copied into a string because later setlocale calls may overwrite the text the pointer leads
  // to.
  const std::string keep = std::setlocale(LC_NUMERIC, nullptr);
  const char* comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
    // A successful call leaves that locale in force, so the loop stops at the first one installed.
    // If none is, nothing was changed and the skip needs no restoring.
    if (std::setlocale(LC_NUMERIC, name)) {
      comma = name;
      break;
    }
  }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
  Point(110.5, 40);
  ResultCode result = 0;
  const std::vector<std::string> lines = ScriptLines(&result);
  // Restored before the comparison, so that the locale does not leak into other tests in the
  // process.
  std::setlocale(LC_NUMERIC, keep.c_str());
  EXPECT_EQ(lines, std::vector<std::string>{"{1} Point(100.5,20);"}) << comma;
}

TEST_F(WebPageExportTest, ThePageHasItsFixedHeadAppletLineUnitsAndFoot) {
  Point(10, 20);
  const struct {
    int32_t angleUnit;
    const char* units;  // what follows the grammar line
  } cases[] = {
      {0, "<PARAM NAME=PixelsPerLengthUnit VALUE=1>\r\n"},
      {1, "<PARAM NAME=MeasureInDegrees VALUE=1><PARAM NAME=DirectedAngles VALUE=0>\r\n"},
      {2, "<PARAM NAME=MeasureInDegrees VALUE=1>\r\n<PARAM NAME=PixelsPerLengthUnit"},
  };
  for (const auto& c : cases) {
    // The unit is changed on the same sketch, and each turn exports the page anew.
    sketch_.sketch()->preferences.angleUnit = c.angleUnit;
    ResultCode result = 0;
    const std::string page = Export(&result, u"My page.htm");
    EXPECT_EQ(result, kResultWebPageMade);
    // A search backwards from position 0 can match only there, so this checks how the page begins.
    EXPECT_EQ(page.rfind("<!--This file created by Velmorand 5.01-->\r\n<HTML><HEAD>", 0), 0u);
    EXPECT_NE(page.find("<TITLE>My page</TITLE></HEAD><BODY>\r\n"), std::string::npos);
    const std::string applet =
        "<APPLET CODE=\"VMR.class\"  ARCHIVE=\"wbm5.jar\" CODEBASE=\".\" WIDTH=400 HEIGHT=300 ALIGN=CENTER>"
        "<PARAM NAME=MinGrammarVersion VALUE=2>\r\n";
    // Joining the two texts also checks that the unit parameters follow the grammar line directly.
    // For unit 0 that means no parameter about degrees comes between.
    EXPECT_NE(page.find(applet + c.units), std::string::npos) << c.angleUnit;
    EXPECT_NE(page.find("if( IsFileMissing( \"./wbm5.jar\"))"), std::string::npos);
    EXPECT_NE(page.find("<P ALIGN=CENTER>My page</P></H4>\r\n</BODY>\r\n</HTML>\r\n"), std::string::npos);
    const std::string foot = "</BODY>\r\n</HTML>\r\n";
    // Compares the tail, so nothing may follow the closing tags.
    EXPECT_EQ(page.substr(page.size() - foot.size()), foot);
  }
}

// A browser reads the page back: the Construction parameter holds the script as written, label included, and
// the page's own check finds the applet missing without an uncaught exception.
TEST_F(WebPageExportTest, ABrowserReadsTheScriptBackAndTheNoticeOfTheMissingApplet) {
  const QString browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
  if (browser.isEmpty()) GTEST_SKIP() << "chromium is not installed";
  GiveLabel(Point(10, 20), u"a&lt;b");
  vmrtest::ScratchFolder folder;
  const std::string path = folder.PathOf("page.htm");
  StreamHandle stream = kNoStream;
  ASSERT_EQ(OpenFileStreamForWrite(&stream, path.c_str()), kResultOk);
  EXPECT_EQ(ExportWebPage(stream, u"page.htm"), kResultWebPageMade);
  // Closed before the browser starts, so that it reads a complete file.
  ASSERT_EQ(CloseStream(stream), kResultOk);

  QProcess chromium;
  // The profile lies in the scratch folder, apart from any the user has. The page as parsed goes
  // to standard output, and the log, with the page's script errors, to standard error.
  chromium.start(browser, {"--headless", "--no-sandbox", "--disable-gpu", "--enable-logging=stderr", "--v=0",
                           QString::fromStdString("--user-data-dir=" + folder.PathOf("profile")), "--dump-dom",
                           QUrl::fromLocalFile(QString::fromStdString(path)).toString()});
  // Waits up to two minutes, given in milliseconds.
  ASSERT_TRUE(chromium.waitForFinished(120000)) << "the browser did not finish";
  const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
  const QString log = QString::fromUtf8(chromium.readAllStandardError());
  // The document as the browser serialises it: an attribute's "&" and '"' come out as references.
  const QString start = QStringLiteral("<param name=\"Construction\" value=\"");
  const qsizetype from = dom.indexOf(start, 0, Qt::CaseInsensitive);
  ASSERT_GE(from, 0) << dom.toStdString();
  // A quote inside the value would appear as a reference, so the first plain quote ends the
  // attribute.
  const qsizetype to = dom.indexOf(u'"', from + start.size());
  QString value = dom.mid(from + start.size(), to - from - start.size());
  // The ampersand is turned back last. Done first, a written &amp;quot; would become &quot; and
  // then wrongly a quote.
  value.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  EXPECT_EQ(value.toStdString(), "\n{1} Point(0,0)[label('a&lt:b')];\n") << "the parser folds CR LF into LF";
  EXPECT_TRUE(
      dom.contains("<p>This Webmorand may be unusable because the applet file (wbm5.jar) appears to be "
                   "missing from its proper location."))
      << dom.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Uncaught"))) << log.toStdString();
}

// An animate button's stored speed is written as a whole number from 1 to the largest a page's integers hold,
// whatever its word: the largest words stand for about 2^64 either way.
TEST_F(WebPageExportTest, AnAnimateButtonsSpeedIsAWholeNumberAPageHolds) {
  ActionButtonsScope buttons;
  // The braces fix the order of evaluation, so the ends are numbers 1 and 2, the segment 3, the
  // point on it 4 and the button 5.
  GObj* segment = Construct(Method::kSegment, {Point(50, 60), Point(150, 60)});
  GObj* point = sketch_.AddPointOn(segment);
  ListOffset targets = 0;
  ASSERT_TRUE(ListHeapAppend(&targets, point->handle));
  GObj* button = CreateActionButton(ButtonKind::kAnimate, targets, 0, 0, 0);
  ASSERT_NE(button, nullptr);
  uint32_t words = 0;
  // A view into the button's own data, which lets the loop set speed words directly. The word
  // count checked next makes sure that the data is exactly one target's record.
  auto* stored = reinterpret_cast<AnimateTargetRecord*>(ListElements(button->data, &words));
  ASSERT_EQ(words, kAnimateTargetWords);
  // Fractions are cut off, so 2.75 gives 2, and whatever falls below 1 is raised to 1, as 0.25 is.
  // 3e9 is above 2147483647, or 2^31 - 1, and is held there.
  const struct Case {
    PackedReal speed;
    const char* written;
  } cases[] = {
      {EncodePackedReal(5), "5"},
      {EncodePackedReal(2.75), "2"},
      {EncodePackedReal(0.25), "1"},
      {0x7FFFFFFF, "2147483647"},
      {0xFFFF0000, "1"},
      {0xFFFFFFFF, "1"},
      {EncodePackedReal(3e9), "2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    stored->speed = c.speed;
    ResultCode result = 0;
    const std::vector<std::string> lines = ScriptLines(&result);
    ASSERT_EQ(lines.size(), 5u);
    // The groups after the label: the point and its segment, the speed, once only, the direction.
    EXPECT_NE(lines[4].find(std::string("'Animate Point')(4,3)(") + c.written + ")(0)(1)"), std::string::npos)
        << lines[4];
  }
}

// The page's name wins, and the file name serves only when it is empty. Just the last extension
// goes, so a.b.htm gives a.b and .htm gives nothing. Characters with a meaning in markup are
// dropped, not replaced.
TEST(WebPageTitle, PageNameElseFileNameWithoutExtensionsLeftOutCharactersAndWholeCharacters) {
  const std::u16string euros(107, u'\u20ac');  // 321 bytes of UTF-8
  const struct {
    std::u16string page, file;
    std::string title;
  } cases[] = {
      {u"Page one", u"a.htm", "Page one"},
      {u"", u"a.b.htm", "a.b"},
      {u"", u".htm", ""},
      {u"", u"plain", "plain"},
      {u"", u"x<y&\"z\">.htm", "xyz"},
      {euros, u"", std::string(106 * 3, '\0')},
  };
  for (const auto& c : cases) {
    const std::string title = WebPageTitle(c.page, c.file);
    // 107 euro signs of 3 bytes make 321, one over the limit, so 106 whole ones remain: 318 bytes.
    // This row is checked by length and first character instead of by its title.
    if (c.page == euros) {
      EXPECT_EQ(title.size(), 318u) << "cut before the character that would pass 320 bytes";
      EXPECT_EQ(title.substr(0, 3), "\xe2\x82\xac");
    } else {
      EXPECT_EQ(title, c.title);
    }
  }
}

}  // namespace web_page_export_test
