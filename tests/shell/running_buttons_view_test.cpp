// Action buttons that keep running, as a user makes and presses them in the running program: Edit › Action
// Buttons › Animation… over a point on a circle makes a button whose click sends the point round its circle;
// over the running button the status line says a press stops it, and the next click does. Edit › Action
// Buttons › Sound over a function makes a button whose click plays the function (into a WAV file when the
// environment names that device, or through the audio output where there is one) until it is clicked again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression_tokens.h"

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/windows/semi_modal.h"
#include "kinds/geometry/points.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "motion/action_buttons.h"
#include "motion/sound_player.h"
#include "platform/ui/audio_sink_device.h"
#include "shell/view/sketch_view.h"
#include "tests/calc/calc_test_support.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace running_buttons_view_test {

class RunningButtonsViewTest : public ProgramTest {
 protected:
  GObj* Find(ConstraintIndex method) const {
    for (GObj* o : Objects())
      if (o->constraintIndex == method) return o;
    return nullptr;
  }
  bool Selected(const GObj* object) const {
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected)
      if (o == object) return true;
    return false;
  }
  // Whether the view shows a point's dot at a point of the sketch: the dot is red, the circle's line green.
  bool DotAt(PointD at) const {
    const QImage image = Shown();
    const QPoint pixel = view()->SketchPointToClient({int16_t(std::lround(at.x)), int16_t(std::lround(at.y))});
    if (!image.valid(pixel)) return false;
    const QColor colour = image.pixelColor(pixel);
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
  }

  // A function of time in the page, as the calculator leaves it; angles in radians, so that it sounds.
  GObj* Tone(const std::string& text) const {
    CurrentSketchScope scope(page());
    page()->preferences.angleUnit = 0;
    CalculationSpec spec{};
    if (!InitExpressionRecord(ExpressionKind::kYOfX, &spec)) return nullptr;
    std::free(spec.tokens);
    const std::vector<uint16_t> tokens = Tokens(text);
    spec.tokens = static_cast<uint16_t*>(std::malloc(tokens.size() * sizeof(uint16_t)));
    std::memcpy(spec.tokens, tokens.data(), tokens.size() * sizeof(uint16_t));
    spec.count = static_cast<int32_t>(tokens.size());
    uint16_t status = 0;
    GObj* f = NewGObj(kShown, Method::kFunction, 0, &spec, 0, 1, 0, &status);
    if (f) RecomputeAndInvalidate(f);
    return f;
  }
  // Selects the function with Edit › Select All and makes its sound button; null when none came.
  GObj* SoundButtonOf(GObj* function) {
    if (!ChooseMenuItem({"Edit", "Select All"}) || !WaitUntil([&] { return page()->selectionHead == function; }))
      return nullptr;
    if (!ChooseButtonItem("Sound") || !WaitUntil([&] { return Buttons().size() == 1; })) return nullptr;
    GObj* button = Buttons()[0];
    ClickSketch(kEmpty);
    return WaitUntil([&] { return Inked(Shown(), FaceOf(button)); }) ? button : nullptr;
  }

  static constexpr QPoint kCentre{250, 200}, kRim{330, 200}, kEmpty{250, 380};
  static constexpr double kRadius = 80;
};

TEST_F(RunningButtonsViewTest, AnAnimationButtonSendsItsPointRoundTheCircleUntilPressedAgain) {
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ClickPaletteButton(kPointButton);
  ClickSketch({kCentre.x(), kCentre.y() - static_cast<int>(kRadius)});
  GObj* point = Find(Method::kPointOnPath);
  ASSERT_NE(point, nullptr);
  const PointD start = PointGeometryOf(point).position;
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  ClickSketch({static_cast<int>(std::lround(start.x)), static_cast<int>(std::lround(start.y))});
  ASSERT_TRUE(WaitUntil([&] { return Selected(point); }));

  bool sheetSeen = false;
  WhenSheetShowsPressOk(&sheetSeen);
  ASSERT_TRUE(ChooseButtonItem("Animation"));
  EXPECT_TRUE(sheetSeen) << "the button's properties are offered";
  ASSERT_TRUE(WaitUntil([&] { return Buttons().size() == 1; }));
  GObj* button = Buttons()[0];
  EXPECT_EQ(ButtonHeadOf(button)->kind, ButtonKind::kAnimate);
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), FaceOf(button)); })) << "the button shows";
  EXPECT_TRUE(DotAt(start));

  // Over the idle button the status line offers to perform it.
  MoveTo(FaceOf(button));
  EXPECT_TRUE(WaitUntil([&] { return StatusText() == "Press to perform this action"; })) << StatusText().toStdString();

  // A click sends the point round its circle: its dot leaves where it was.
  ClickSketch(FaceOf(button));
  ASSERT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(point).position;
    return std::hypot(at.x - start.x, at.y - start.y) > 20;
  }));
  EXPECT_GT(ButtonHeadOf(button)->runningCount, 0);
  EXPECT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(point).position;
    return std::hypot(at.x - start.x, at.y - start.y) > 20 && DotAt(at) && !DotAt(start);
  })) << "the point's pixels move";
  {
    const PointD at = PointGeometryOf(point).position;
    EXPECT_NEAR(std::hypot(at.x - kCentre.x(), at.y - kCentre.y()), kRadius, 1e-6) << "on its circle";
  }

  // Over the running button the status line says a press stops it.
  MoveTo(FaceOf(button) + QPoint(2, 0));
  EXPECT_TRUE(WaitUntil([&] { return StatusText() == "Press to stop this action"; })) << StatusText().toStdString();

  // The second click stops it where it is.
  ClickSketch(FaceOf(button));
  ASSERT_TRUE(WaitUntil([&] { return page()->motion.head == nullptr && ButtonHeadOf(button)->runningCount == 0; }));
  const PointD stopped = PointGeometryOf(point).position;
  EXPECT_NEAR(std::hypot(stopped.x - kCentre.x(), stopped.y - kCentre.y()), kRadius, 1e-6);
  EXPECT_TRUE(RunLoopUntil([&] { return DotAt(stopped) && !DotAt(start); }));
  MoveTo(FaceOf(button));
  EXPECT_TRUE(WaitUntil([&] { return StatusText() == "Press to perform this action"; })) << StatusText().toStdString();
}

// The sound device the environment names while it lives.
class SoundDeviceNamed {
 public:
  explicit SoundDeviceNamed(const QByteArray& name) : previous_(qgetenv("VMR_SOUND_DEVICE")) {
    if (name.isEmpty()) {
      qunsetenv("VMR_SOUND_DEVICE");
    } else {
      qputenv("VMR_SOUND_DEVICE", name);
    }
  }
  ~SoundDeviceNamed() {
    // The device of this test is not handed to a later one.
    CloseIdleSoundDevices();
    if (previous_.isEmpty()) {
      qunsetenv("VMR_SOUND_DEVICE");
    } else {
      qputenv("VMR_SOUND_DEVICE", previous_);
    }
  }
  SoundDeviceNamed(const SoundDeviceNamed&) = delete;
  SoundDeviceNamed& operator=(const SoundDeviceNamed&) = delete;

 private:
  QByteArray previous_;
};

TEST_F(RunningButtonsViewTest, ASoundButtonWritesItsFunctionsSamplesUntilClickedAgain) {
  const QString folder = QString::fromStdString(home_.PathOf("sounds"));
  ASSERT_TRUE(QDir().mkpath(folder));
  SoundDeviceNamed wav("wav:" + folder.toUtf8());
  GObj* tone = Tone("sin(1000*x)");
  ASSERT_NE(tone, nullptr);
  GObj* button = SoundButtonOf(tone);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(ButtonHeadOf(button)->kind, ButtonKind::kSound);

  ClickSketch(FaceOf(button));
  ASSERT_TRUE(WaitUntil([&] { return ButtonHeadOf(button)->runningCount > 0; }));
  QString path;
  ASSERT_TRUE(WaitUntil([&] {
    const QStringList files = QDir(folder).entryList({"*.wav"}, QDir::Files);
    if (files.size() == 1) path = folder + "/" + files[0];
    return !path.isEmpty();
  }));
  // The sketch's ticks keep the device fed: more than the two blocks queued at the press.
  constexpr qint64 kHeader = 44, kFrame = 4;
  ASSERT_TRUE(RunLoopUntil([&] { return QFileInfo(path).size() > kHeader + 3 * kSoundBlockSamples * kFrame; }));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.read(kHeader + 2000 * kFrame);
  ASSERT_EQ(bytes.size(), kHeader + 2000 * kFrame);
  for (int frame = 0; frame < 2000; ++frame) {
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.constData() + kHeader + frame * kFrame);
    const auto sample = static_cast<int16_t>(at[0] | at[1] << 8);
    ASSERT_NEAR(sample, 32767 * std::sin(1000.0 * frame / kSoundSampleRate), 2) << "frame " << frame;
  }

  // Clicked again, it falls silent: the device is set aside and its file grows no more.
  ClickSketch(FaceOf(button));
  ASSERT_TRUE(WaitUntil([&] { return ButtonHeadOf(button)->runningCount == 0 && IdleSoundDeviceCount() == 1; }));
  EXPECT_EQ(page()->buttonsRunning, 0);
  const qint64 written = QFileInfo(path).size();
  const uint32_t tick = page()->tick.tickCounter;
  RunLoopUntil([&] { return page()->tick.tickCounter > tick + 3 || !page()->tick.task.active; }, 1000);
  EXPECT_EQ(QFileInfo(path).size(), written);
}

TEST_F(RunningButtonsViewTest, ASoundButtonPlaysThroughTheAudioOutputWhereThereIsOne) {
  SoundDeviceNamed output("");
  {
    AudioSinkSoundDevice probe;
    if (probe.Open() != kResultOk) GTEST_SKIP() << "no audio output here";
  }
  GObj* tone = Tone("sin(1000*x)");
  ASSERT_NE(tone, nullptr);
  GObj* button = SoundButtonOf(tone);
  ASSERT_NE(button, nullptr);
  ClickSketch(FaceOf(button));
  ASSERT_TRUE(WaitUntil([&] { return ButtonHeadOf(button)->runningCount > 0; }));
  const uint32_t tick = page()->tick.tickCounter;
  EXPECT_TRUE(RunLoopUntil([&] { return page()->tick.tickCounter > tick + 10; })) << "the ticks feed the output";
  EXPECT_GT(ButtonHeadOf(button)->runningCount, 0);
  ClickSketch(FaceOf(button));
  EXPECT_TRUE(WaitUntil([&] { return ButtonHeadOf(button)->runningCount == 0 && page()->buttonsRunning == 0; }));
}

}  // namespace running_buttons_view_test
}  // namespace vmrtest
