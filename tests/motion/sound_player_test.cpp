// Functions of time played as sound: the audibility checks before a sound is made, the samples a player hands
// its device (read back from the WAV device's file), the cross-fade after an edit, two players at once, the
// reuse of idle devices, and done notices that come after their player is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression_tokens.h"
#include "calc/redefinition.h"
#include "foundation/alerts.h"
#include "foundation/string_groups.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "motion/sound_player.h"
#include "tests/calc/calc_test_support.h"
#include "tests/motion/motion_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_host.h"
#include "tests/support/scratch_folder.h"

namespace vmrtest {
namespace sound_player_test {

// A device the test holds on to: done notices are sent by hand.
class HeldDevice : public SoundDevice {
 public:
  // Write accepts each buffer and never reports it finished, so a player's buffers stay busy until
  // the test itself calls NotifyDone.
  ResultCode Open() override { return kResultOk; }
  bool Write(int, const int16_t*, int32_t) override { return true; }
  void Reset() override {}
};

// Fixture for tests that play functions as sound through WAV files in a scratch folder. Idle
// devices and the declined-radians flag outlive a single player, so both are cleared around each
// test; otherwise one test could reuse another's device or miss the radians question.
class SoundTest : public MotionTest {
 protected:
  SoundTest() { SetSoundRadiansDeclined(false); }
  ~SoundTest() override {
    // This body runs before the members are destroyed, so the idle devices are closed while their
    // installer and the scratch folder still exist.
    CloseIdleSoundDevices();
    SetSoundRadiansDeclined(false);
  }

  // Builds a y-of-x function object from calculator text and computes it, so that it can be
  // sampled at once. Returns null when the record or the object cannot be made, which callers that
  // dereference the result must check.
  GObj* Function(const std::string& text) {
    CalculationSpec spec{};
    if (!InitExpressionRecord(ExpressionKind::kYOfX, &spec)) return nullptr;
    // The record comes with its own token array. It is released here and replaced by a malloc copy
    // of the text's tokens, because the array is managed with malloc and free.
    std::free(spec.tokens);
    const std::vector<uint16_t> tokens = Tokens(text);
    spec.tokens = static_cast<uint16_t*>(std::malloc(tokens.size() * sizeof(uint16_t)));
    std::memcpy(spec.tokens, tokens.data(), tokens.size() * sizeof(uint16_t));
    spec.count = static_cast<int32_t>(tokens.size());
    GObj* function = NewGObj(kShown, Method::kFunction, 0, &spec, 0, 1, 0, nullptr);
    if (function) RecomputeGObj(function, nullptr, 0);
    return function;
  }

  // Gives a function a new definition in place, as editing it in the calculator does.
  static void Redefine(GObj* function, const std::string& text) {
    // The ASSERT macros here end only this helper, not the calling test, which goes on with the
    // old definition after a failure.
    const std::vector<uint16_t> tokens = Tokens(text);
    RedefinitionEntry entry{};
    entry.object = function;
    entry.edit = {ExpressionKind::kYOfX, static_cast<int32_t>(tokens.size()),
                  static_cast<uint16_t*>(std::malloc(tokens.size() * sizeof(uint16_t)))};
    std::memcpy(entry.edit.tokens, tokens.data(), tokens.size() * sizeof(uint16_t));
    int32_t position = 0;
    // Conversion fills both the expression and its parents in the entry, so it has to come before
    // RedefineInPlace.
    ASSERT_EQ(EditTokensToExpression(&entry.edit, 0, &entry.expression, &entry.parents, nullptr, &position),
              ConversionResult::kConverted);
    // The entry carries the genus the function already has: the edit changes its expression, not
    // what sort of object it is.
    entry.genus = function->genus;
    ASSERT_EQ(RedefineInPlace(&entry, 1), kResultOk);
  }

  static std::string AlertText(ResultCode code) {
    // Each UTF-16 unit is narrowed to one char. The tests narrow the host's text the same way, so
    // the two sides compare equal unit by unit.
    const std::u16string text = GroupString(9, FindAlert(code).textIndex);
    return std::string(text.begin(), text.end());
  }

  // The WAV devices write into the scratch folder, one file per device.
  ScratchFolder folder_;
  // The serial number runs on across all tests of the process, so a test cannot know which number
  // its device gets. The installer is declared after the folder and so is destroyed before it.
  SoundDeviceOpsInstaller devices_{{[]() -> SoundDevice* {
    static int serial = 0;
    return new WavSoundDevice(gFolder + "/device-" + std::to_string(++serial) + ".wav");
  }}};
  // Static because the device-making lambda captures nothing. SetUp fills it before a test body
  // can create a player.
  static inline std::string gFolder;
  RecordingHost host_;

  void SetUp() override { gFolder = folder_.Path(); }

  static std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Skips the 44 header bytes, then 4 bytes per frame: two channels of 16 bits, low byte first.
  // Frame 10, channel 1 is at 44 + 40 + 2 = 86. There is no bounds check, so the file's size must
  // be checked first.
  static int16_t SampleAt(const std::vector<uint8_t>& file, size_t frame, int channel) {
    const size_t at = 44 + frame * 4 + size_t(channel) * 2;
    return static_cast<int16_t>(file[at] | (file[at + 1] << 8));
  }
  // Reads a little-endian number by starting from its highest byte: 0x22 0x56 gives 0x5622, which
  // is 22050.
  static uint32_t Word(const std::vector<uint8_t>& file, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | file[at + size_t(i)];
    return v;
  }
};

// Each case fails in one way: a constant has no oscillation, .01 is a tiny amplitude, sin(50*x)
// makes about 8 cycles a second, and 3+sin runs from 2 to 4, beyond full scale at 1. The last,
// about 159 cycles a second at full amplitude, passes.
TEST_F(SoundTest, AudibilityChecksWarnAboutFunctionsThatWillNotBeHeardWell) {
  struct Case {
    const char* function;
    ResultCode expected;
  } const cases[] = {
      {"0.5", kResultSoundFlat},          {".01*sin(2000*x)", kResultSoundTooQuiet},
      {"sin(50*x)", kResultSoundTooSlow}, {"3+sin(2000*x)", kResultSoundClipped},
      {"sin(1000*x)", kResultOk},
  };
  sketch_.sketch()->preferences.angleUnit = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    GObj* f = Function(c.function);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(AssessFunctionAudibility(f), c.expected);
  }
}

TEST_F(SoundTest, ConfirmingAsksAboutInaudibleFunctionsAndTellsAboutClipping) {
  sketch_.sketch()->preferences.angleUnit = 0;
  GObj* flat = Function("0.5");
  host_.answer = false;
  EXPECT_FALSE(ConfirmSoundFunction(flat));
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(std::string(host_.questions[0].text.begin(), host_.questions[0].text.end()), AlertText(kResultSoundFlat));
  host_.answer = true;
  EXPECT_TRUE(ConfirmSoundFunction(flat));

  // Clipping is only told: the sound is made, every sample at the largest value.
  GObj* loud = Function("3+sin(2000*x)");
  // Counted beforehand because the flat function has already asked; clipping must add a dialog and
  // no question.
  const size_t asked = host_.questions.size();
  EXPECT_TRUE(ConfirmSoundFunction(loud));
  EXPECT_EQ(host_.questions.size(), asked);
  ASSERT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(std::string(host_.dialogs[0].text.begin(), host_.dialogs[0].text.end()), AlertText(kResultSoundClipped));
  SoundPlayer* player = nullptr;
  ASSERT_EQ(CreateSoundPlayer(nullptr, loud, &player), kResultOk);
  // The function never falls below 2, so every sample is held at the limit. Both blocks are
  // already filled when the player has been created.
  for (int b = 0; b < 2; ++b)
    for (int i = 0; i < kSoundBlockSamples; ++i) ASSERT_EQ(player->samples[0][b][i], 32767) << b << " " << i;
  FreeSoundPlayer(player);
}

TEST_F(SoundTest, TrigonometryInDegreesFirstOffersRadians) {
  GObj* tone = Function("sin(1000*x)");
  // In radians nothing is asked.
  sketch_.sketch()->preferences.angleUnit = 0;
  EXPECT_TRUE(ConfirmSoundFunction(tone));
  EXPECT_TRUE(host_.questions.empty());
  // In degrees the switch is offered first; yes switches the sketch to radians.
  sketch_.sketch()->preferences.angleUnit = 1;
  host_.answer = true;
  EXPECT_TRUE(ConfirmSoundFunction(tone));
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(std::string(host_.questions[0].text.begin(), host_.questions[0].text.end()),
            AlertText(kResultOfferRadians));
  EXPECT_EQ(sketch_.sketch()->preferences.angleUnit, 0);
  // Declined once, it is not offered again in this run.
  sketch_.sketch()->preferences.angleUnit = 1;
  host_.answer = false;
  // The answer is not checked: in degrees sin(1000*x) makes under 3 cycles a second, so other
  // questions may follow the declined offer.
  ConfirmSoundFunction(tone);
  const size_t asked = host_.questions.size();
  ConfirmSoundFunction(tone);
  EXPECT_EQ(sketch_.sketch()->preferences.angleUnit, 1);
  EXPECT_TRUE(SoundRadiansDeclined());
  // Looks only at questions asked since the refusal. Others are allowed, so the texts are compared
  // and not the count.
  for (size_t i = asked; i < host_.questions.size(); ++i)
    EXPECT_NE(std::string(host_.questions[i].text.begin(), host_.questions[i].text.end()),
              AlertText(kResultOfferRadians));
}

TEST_F(SoundTest, TheDeviceGetsTheFunctionsSamplesAndAnEditFadesAcrossOneBlock) {
  sketch_.sketch()->preferences.angleUnit = 0;
  GObj* tone = Function("sin(1000*x)");
  SoundPlayer* player = nullptr;
  ASSERT_EQ(CreateSoundPlayer(nullptr, tone, &player), kResultOk);
  const std::string path = gFolder + "/device-";
  // Blocks 0 and 1 are written at once; block 2 is waiting as the next block.
  Redefine(tone, "sin(2000*x)");
  PumpSoundPlayer(player);
  FreeSoundPlayer(player);

  std::vector<std::string> files;
  // Takes the first numbered file found, since the serial depends on the tests run before. The
  // folder holds only this test's device file.
  for (int n = 1; n < 100 && files.empty(); ++n) {
    std::ifstream probe(path + std::to_string(n) + ".wav");
    if (probe) files.push_back(path + std::to_string(n) + ".wav");
  }
  ASSERT_EQ(files.size(), 1u);
  const std::vector<uint8_t> file = ReadAll(files[0]);
  // Four blocks of 4-byte frames must be there before SampleAt reads into blocks 2 and 3.
  ASSERT_GE(file.size(), 44u + 4u * 4 * kSoundBlockSamples);
  EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Word(file, 22, 2), 2u);
  EXPECT_EQ(Word(file, 24, 4), 22050u);
  EXPECT_EQ(Word(file, 34, 2), 16u);
  EXPECT_EQ(Word(file, 40, 4), file.size() - 44);

  // The cast cuts towards zero after adding a half, so positive values round to nearest while -1
  // gives -32766.5 and then -32766. Block 0 is compared exactly, so the player must round the same
  // way.
  const auto expected = [](double v) { return static_cast<int16_t>(v * 32767 + 0.5); };
  for (int i = 0; i < kSoundBlockSamples; ++i) {
    ASSERT_EQ(SampleAt(file, size_t(i), 0), SampleAt(file, size_t(i), 1));
    ASSERT_EQ(SampleAt(file, size_t(i), 0), expected(std::sin(1000.0 * i / 22050))) << i;
  }
  // Block 2 fades from the old function into the new one.
  for (int i = 0; i < kSoundBlockSamples; i += 7) {
    // Time counts from the start of the sound, not of the block, so the new function joins at the
    // moment it would have reached anyway.
    const double t = (2 * kSoundBlockSamples + i) / 22050.0;
    // The new function's weight starts at 0 and stays just below 1 at the block's last sample;
    // block 3 then has it alone.
    const double w = double(i) / kSoundBlockSamples;
    const double faded = (1 - w) * std::sin(1000 * t) + w * std::sin(2000 * t);
    ASSERT_NEAR(SampleAt(file, size_t(2 * kSoundBlockSamples + i), 0), expected(faded), 1) << i;
  }
  // Block 3 is the new function.
  for (int i = 0; i < kSoundBlockSamples; i += 7) {
    const double t = (3 * kSoundBlockSamples + i) / 22050.0;
    ASSERT_NEAR(SampleAt(file, size_t(3 * kSoundBlockSamples + i), 0), expected(std::sin(2000 * t)), 1) << i;
  }
}

TEST_F(SoundTest, TwoPlayersPlayOnTwoDevicesAndAStoppedPlayersDeviceIsReused) {
  sketch_.sketch()->preferences.angleUnit = 0;
  GObj* low = Function("sin(1000*x)");
  GObj* high = Function("sin(3000*x)");
  SoundPlayer* a = nullptr;
  SoundPlayer* b = nullptr;
  ASSERT_EQ(CreateSoundPlayer(nullptr, low, &a), kResultOk);
  // Two different functions give two channels. Player a still holds its device, so b has to get
  // another.
  ASSERT_EQ(CreateSoundPlayer(high, low, &b), kResultOk);
  EXPECT_NE(a->output->slot, b->output->slot);
  EXPECT_EQ(b->channelCount, 2);
  // Kept before a is freed, to show that the next player gets the same slot and empties the idle
  // list.
  SoundDeviceSlot* first = a->output->slot;
  FreeSoundPlayer(a);
  EXPECT_EQ(IdleSoundDeviceCount(), 1);
  ASSERT_EQ(CreateSoundPlayer(nullptr, high, &a), kResultOk);
  EXPECT_EQ(a->output->slot, first);
  EXPECT_EQ(IdleSoundDeviceCount(), 0);
  FreeSoundPlayer(a);
  FreeSoundPlayer(b);
  EXPECT_EQ(IdleSoundDeviceCount(), 2);
}

TEST_F(SoundTest, WithoutASoundDeviceNothingPlays) {
  SoundDeviceOpsInstaller none{{[]() -> SoundDevice* { return nullptr; }}};
  // A non-null start value shows that a failed creation sets the pointer to null itself.
  SoundPlayer* player = reinterpret_cast<SoundPlayer*>(1);
  EXPECT_EQ(CreateSoundPlayer(nullptr, Function("sin(1000*x)"), &player), kResultSoundFailed);
  EXPECT_EQ(player, nullptr);
}

TEST_F(SoundTest, ADoneNoticeAfterThePlayerIsFreedTouchesNothing) {
  // Static so that the captureless lambda can hand the new device to the test.
  static HeldDevice* held = nullptr;
  SoundDeviceOpsInstaller devices{{[]() -> SoundDevice* { return held = new HeldDevice; }}};
  SoundPlayer* player = nullptr;
  ASSERT_EQ(CreateSoundPlayer(nullptr, Function("sin(1000*x)"), &player), kResultOk);
  ASSERT_NE(held, nullptr);
  // Finishing buffer 0 must free that buffer alone; buffer 1 stays busy, so its notice is still
  // due when the player is freed.
  held->NotifyDone(0);
  EXPECT_EQ(player->output->busy[0], 0);
  EXPECT_EQ(player->output->busy[1], 1);
  FreeSoundPlayer(player);
  // The device waits idle for its next player; a late notice finds none (the sanitizer build sees any touch
  // of the freed output).
  EXPECT_FALSE(held->attached());
  held->NotifyDone(1);
  held = nullptr;
}

TEST_F(SoundTest, TheNullDeviceFinishesBuffersOnTheEnginesClock) {
  FakeClock clock;
  static NullSoundDevice* device = nullptr;
  SoundDeviceOpsInstaller devices{{[]() -> SoundDevice* { return device = new NullSoundDevice; }}};
  SoundPlayer* player = nullptr;
  ASSERT_EQ(CreateSoundPlayer(nullptr, Function("sin(1000*x)"), &player), kResultOk);
  EXPECT_EQ(device->framesWritten(), 2 * kSoundBlockSamples);
  // At 100 ms neither block has finished, so pumping must write nothing more.
  clock.Advance(100);
  PumpSoundPlayer(player);
  EXPECT_EQ(device->framesWritten(), 2 * kSoundBlockSamples);
  // A block plays for 150 ms (rounded up to 150): both are done then, and both are refilled.
  clock.Advance(50);
  PumpSoundPlayer(player);
  EXPECT_EQ(device->framesWritten(), 4 * kSoundBlockSamples);
  FreeSoundPlayer(player);
  device = nullptr;
}

}  // namespace sound_player_test
}  // namespace vmrtest
