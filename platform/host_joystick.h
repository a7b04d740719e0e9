// The two joystick buttons through SDL2, loaded when first read.
#ifndef PLATFORM_HOST_JOYSTICK_H_
#define PLATFORM_HOST_JOYSTICK_H_

#include <cstdint>

#include "platform/clock.h"
#include "platform/joystick.h"

// SDL's own names for its handles, declared here so that SDL's header stays
// out of the game's.
struct _SDL_Joystick;        // NOLINT(bugprone-reserved-identifier)
struct _SDL_GameController;  // NOLINT(bugprone-reserved-identifier)

namespace platform {

struct SdlJoystickCalls;

// The soname of the SDL 2 runtime, as its Debian package ships it.
inline constexpr char kSdlLibrary[] = "libSDL2-2.0.so.0";

class HostJoystick : public Joystick {
 public:
  // Reads the tick time from `clock` (monotonic milliseconds). SDL, from
  // the library `sdlLibrary`, is loaded and started at the first
  // readButton, not here; without it there is no joystick.
  explicit HostJoystick(Clock& clock, const char* sdlLibrary = kSdlLibrary)
      : clock_(clock), sdlLibrary_(sdlLibrary) {}
  ~HostJoystick() override;

  // The first joystick or gamepad SDL finds, opened when it appears (a pad
  // plugged in later starts working). On a gamepad button 1 is the south
  // face button (A) and button 2 the east one (B); on a plain joystick they
  // are its buttons 0 and 1. No joystick: false.
  bool readButton(int button) override;
  // Before the first reading, or without SDL: negative (nothing latches).
  // A joystick open: 20 ms. None: 500 ms, enough to notice one being
  // plugged in.
  int pollIntervalMs() override;

  static constexpr int kActiveIntervalMs = 20;
  static constexpr int kIdleIntervalMs = 500;

 private:
  void start();
  void pumpEvents();
  void openDevice(int deviceIndex);
  void closeDevice();
  bool held(int index);

  Clock& clock_;
  const char* sdlLibrary_;
  const SdlJoystickCalls* sdl_ = nullptr;
  bool started_ = false;
  bool failed_ = false;
  _SDL_Joystick* joystick_ = nullptr;
  _SDL_GameController* controller_ = nullptr;
  std::int32_t instance_ = -1;
  bool latch_[2] = {false, false};
  std::int64_t lastTick_ = -1;
};

// The number of the 1/18.2-second timer tick that contains `ms`.
std::int64_t timerTickAt(std::uint64_t ms);

}  // namespace platform

#endif  // PLATFORM_HOST_JOYSTICK_H_
