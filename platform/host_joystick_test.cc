#include "platform/host_joystick.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/sdl_joystick_calls.h"

namespace platform {
namespace {

class ManualClock : public Clock {
 public:
  std::int32_t hundredthsSinceMidnight() override { return 0; }
  std::uint64_t monotonicMs() override { return ms; }
  void sleepMs(std::uint64_t delta) override { ms += delta; }
  std::uint64_t ms = 1000;
};

// Attaches one virtual device, as a plain joystick or as a gamepad, and
// drives its buttons the way a player's hands would.
class VirtualPad {
 public:
  explicit VirtualPad(SDL_JoystickType type) {
    SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    int index = SDL_JoystickAttachVirtual(type, 2, 15, 0);
    instance_ = SDL_JoystickGetDeviceInstanceID(index);
    handle_ = SDL_JoystickOpen(index);
    gamepad_ = SDL_IsGameController(index);
  }
  ~VirtualPad() {
    SDL_JoystickClose(handle_);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == instance_) {
        SDL_JoystickDetachVirtual(i);
      }
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  }
  bool attached() const { return handle_ != nullptr; }
  // Whether SDL maps it as a gamepad (so the gamepad path is what runs).
  bool gamepad() const { return gamepad_; }
  // Sets a raw button and lets SDL see the new state.
  void set(int rawButton, bool down) {
    SDL_JoystickSetVirtualButton(handle_, rawButton, down ? 1 : 0);
    SDL_JoystickUpdate();
  }
  void press(int rawButton) {
    set(rawButton, true);
    set(rawButton, false);
  }

 private:
  SDL_Joystick* handle_ = nullptr;
  SDL_JoystickID instance_ = -1;
  bool gamepad_ = false;
};

class HostJoystickTest : public testing::TestWithParam<SDL_JoystickType> {
 protected:
  void SetUp() override {
    pad_ = std::make_unique<VirtualPad>(GetParam());
    ASSERT_TRUE(pad_->attached()) << SDL_GetError();
  }
  void TearDown() override {
    joystick_.reset();
    pad_.reset();
  }

  ManualClock clock_;
  std::unique_ptr<VirtualPad> pad_;
  std::unique_ptr<HostJoystick> joystick_ =
      std::make_unique<HostJoystick>(clock_);
};

// Raw buttons 0 and 1 are the plain joystick's first two buttons and the
// gamepad's A and B in SDL's mapping of a virtual pad.
TEST_P(HostJoystickTest, PressAndReleaseBetweenReadingsIsReportedOnce) {
  EXPECT_FALSE(joystick_->readButton(1));
  pad_->press(0);
  EXPECT_TRUE(joystick_->readButton(1));
  EXPECT_FALSE(joystick_->readButton(1));
  clock_.ms += 200;  // later ticks do not bring back a released button
  EXPECT_FALSE(joystick_->readButton(1));
}

TEST_P(HostJoystickTest, TwoPressesBetweenReadingsAreReportedOnce) {
  EXPECT_FALSE(joystick_->readButton(2));
  pad_->press(1);
  pad_->press(1);
  EXPECT_TRUE(joystick_->readButton(2));
  EXPECT_FALSE(joystick_->readButton(2));
}

TEST_P(HostJoystickTest, HeldButtonIsReportedAgainAfterEachTick) {
  EXPECT_FALSE(joystick_->readButton(1));
  pad_->set(0, true);
  EXPECT_TRUE(joystick_->readButton(1));
  // Still within the same tick: nothing new.
  EXPECT_FALSE(joystick_->readButton(1));
  for (int tick = 0; tick < 3; ++tick) {
    clock_.ms += 55;  // one tick is 54.9 ms
    EXPECT_TRUE(joystick_->readButton(1)) << "tick " << tick;
    EXPECT_FALSE(joystick_->readButton(1)) << "tick " << tick;
  }
  pad_->set(0, false);
  clock_.ms += 55;
  EXPECT_FALSE(joystick_->readButton(1));
}

TEST_P(HostJoystickTest, ButtonsLatchIndependently) {
  EXPECT_FALSE(joystick_->readButton(1));
  pad_->press(1);
  // Reading button 1 must not lose button 2's press, nor report it.
  EXPECT_FALSE(joystick_->readButton(1));
  EXPECT_TRUE(joystick_->readButton(2));
  pad_->press(0);
  EXPECT_FALSE(joystick_->readButton(2));
  EXPECT_TRUE(joystick_->readButton(1));
  // Other buttons of the pad are not buttons 1 and 2.
  pad_->press(5);
  EXPECT_FALSE(joystick_->readButton(1));
  EXPECT_FALSE(joystick_->readButton(2));
}

TEST_P(HostJoystickTest, PollsQuicklyOnlyOnceReadingStarted) {
  EXPECT_EQ(pad_->gamepad(), GetParam() == SDL_JOYSTICK_TYPE_GAMECONTROLLER);
  EXPECT_LT(joystick_->pollIntervalMs(), 0);
  joystick_->readButton(1);
  EXPECT_EQ(joystick_->pollIntervalMs(), HostJoystick::kActiveIntervalMs);
}

INSTANTIATE_TEST_SUITE_P(PlainAndGamepad, HostJoystickTest,
                         testing::Values(SDL_JOYSTICK_TYPE_UNKNOWN,
                                         SDL_JOYSTICK_TYPE_GAMECONTROLLER));

TEST(HostJoystickHotPlugTest, PadPluggedInLaterStartsWorking) {
  ManualClock clock;
  HostJoystick joystick(clock);
  EXPECT_FALSE(joystick.readButton(1));
  EXPECT_EQ(joystick.pollIntervalMs(), HostJoystick::kIdleIntervalMs);
  {
    VirtualPad pad(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    EXPECT_FALSE(joystick.readButton(1));  // notices the new pad
    EXPECT_EQ(joystick.pollIntervalMs(), HostJoystick::kActiveIntervalMs);
    pad.press(0);
    EXPECT_TRUE(joystick.readButton(1));
  }
  // Unplugged: back to slow polling, and nothing reads as pressed.
  EXPECT_FALSE(joystick.readButton(1));
  EXPECT_EQ(joystick.pollIntervalMs(), HostJoystick::kIdleIntervalMs);
}

// A machine without SDL, or with something else under its name, plays on
// with no joystick: nothing reads as pressed and nothing is polled.
TEST(HostJoystickWithoutSdlTest, NoLibraryMeansNoJoystick) {
  VirtualPad pad(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  for (const char* library : {"libSDL2-not-installed.so.0", "libc.so.6"}) {
    EXPECT_EQ(sdlJoystickCalls(library), nullptr) << library;
    ManualClock clock;
    HostJoystick joystick(clock, library);
    pad.set(0, true);
    for (int button : {1, 2}) {
      EXPECT_FALSE(joystick.readButton(button)) << library << " " << button;
    }
    EXPECT_LT(joystick.pollIntervalMs(), 0) << library;
    pad.set(0, false);
  }
}

TEST(HostJoystickWithoutSdlTest, TheRuntimeIsFoundByItsSoname) {
  const SdlJoystickCalls* calls = sdlJoystickCalls(kSdlLibrary);
  ASSERT_NE(calls, nullptr);
  // The same library the test links: one SDL, one set of devices.
  EXPECT_EQ(calls->numJoysticks, &SDL_NumJoysticks);
}

TEST(TimerTickTest, TicksAre18Point2PerSecond) {
  struct Case {
    std::uint64_t ms;
    std::int64_t tick;
  };
  for (const Case& c : {Case{0, 0}, Case{54, 0}, Case{55, 1}, Case{1000, 18},
                        Case{10000, 182}, Case{3'600'000, 65'520}}) {
    EXPECT_EQ(timerTickAt(c.ms), c.tick) << c.ms;
  }
}

}  // namespace
}  // namespace platform
