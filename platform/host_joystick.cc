/*
 * Reads two joystick buttons through SDL calls loaded on first use. readButton starts things:
 * start loads the calls, sets hints, starts the joystick and gamepad subsystems, mutes unwanted
 * events and opens the first device. pumpEvents then drains SDL's queue, following devices plugged
 * in or out and latching presses of buttons 0 and 1 (A and B on a gamepad), and at each new 18.2
 * Hz tick it latches any button still held. readButton returns a latch and clears it, so presses
 * between two readings count once. After a failure readButton returns false without calling SDL.
 */
#include "platform/host_joystick.h"

#include <initializer_list>

#include "platform/sdl_joystick_calls.h"

namespace platform {
namespace {

constexpr Uint32 kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

}  // namespace

// Worked through: 54 ms gives 54*182/10000 = 0, 55 ms gives 1, one hour (3,600,000 ms) gives
// 65,520.
std::int64_t timerTickAt(std::uint64_t ms) {
  // 18.2 ticks per second: tick n starts at n * 10000 / 182 ms.
  return static_cast<std::int64_t>(ms * 182 / 10000);
}

HostJoystick::~HostJoystick() {
  if (!started_) return;
  closeDevice();
  // failed_ is also set when the library could not be loaded or initSubSystem failed; in both
  // cases there is nothing to quit.
  if (!failed_) sdl_->quitSubSystem(kSubsystems);
}

void HostJoystick::start() {
  started_ = true;
  sdl_ = sdlJoystickCalls(sdlLibrary_);
  if (sdl_ == nullptr) {
    failed_ = true;
    return;
  }
  // The game runs in a terminal: SDL has no window of ours to be in front.
  sdl_->setHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Ctrl-C and SIGTERM stay the program's own (they restore the terminal);
  // SDL must not turn them into quit events nobody reads.
  sdl_->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl_->initSubSystem(kSubsystems) != 0) {
    failed_ = true;
    return;
  }
  // Only the buttons and the devices coming and going are of interest.
  for (Uint32 type : {SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION,
                      SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERTOUCHPADDOWN,
                      SDL_CONTROLLERTOUCHPADMOTION, SDL_CONTROLLERTOUCHPADUP,
                      SDL_CONTROLLERSENSORUPDATE, SDL_JOYBATTERYUPDATED}) {
    // Ignored types never enter the queue, so pumpEvents only sees device and button events.
    sdl_->eventState(type, SDL_IGNORE);
  }
  // Only the first device is opened; others wait until it is removed.
  if (sdl_->numJoysticks() > 0) openDevice(0);
}

void HostJoystick::openDevice(int deviceIndex) {
  if (sdl_->isGameController(deviceIndex)) {
    controller_ = sdl_->gameControllerOpen(deviceIndex);
    if (controller_ != nullptr) {
      // This joystick handle belongs to the controller; closeDevice closes it only through
      // gameControllerClose.
      joystick_ = sdl_->gameControllerGetJoystick(controller_);
    }
  } else {
    joystick_ = sdl_->joystickOpen(deviceIndex);
  }
  // A failed open leaves both handles null, so held and pumpEvents act as if there were no device.
  if (joystick_ == nullptr) {
    controller_ = nullptr;
    return;
  }
  instance_ = sdl_->joystickInstanceId(joystick_);
  latch_[0] = latch_[1] = false;
  // A tick number is never negative, so the next pump samples the held buttons straight away.
  lastTick_ = -1;
}

void HostJoystick::closeDevice() {
  if (controller_ != nullptr) {
    sdl_->gameControllerClose(controller_);
  } else if (joystick_ != nullptr) {
    sdl_->joystickClose(joystick_);
  }
  controller_ = nullptr;
  joystick_ = nullptr;
  // Events still queued for the closed device then match no instance.
  instance_ = -1;
  latch_[0] = latch_[1] = false;
}

bool HostJoystick::held(int index) {
  if (controller_ != nullptr) {
    auto button =
        index == 0 ? SDL_CONTROLLER_BUTTON_A : SDL_CONTROLLER_BUTTON_B;
    return sdl_->gameControllerGetButton(controller_, button) != 0;
  }
  return joystick_ != nullptr && sdl_->joystickGetButton(joystick_, index) != 0;
}

void HostJoystick::pumpEvents() {
  SDL_Event event;
  while (sdl_->pollEvent(&event)) {
    switch (event.type) {
      case SDL_JOYDEVICEADDED:
        if (joystick_ == nullptr) openDevice(event.jdevice.which);
        break;
      case SDL_JOYDEVICEREMOVED:
        // For a removal `which` is an instance id; for an addition, above, it is a device index.
        if (event.jdevice.which == instance_) {
          closeDevice();
          if (sdl_->numJoysticks() > 0) openDevice(0);
        }
        break;
      case SDL_JOYBUTTONDOWN:
        // A gamepad is read through its controller events instead; `button < 2` keeps the index
        // within latch_.
        if (controller_ == nullptr && event.jbutton.which == instance_ &&
            event.jbutton.button < 2) {
          latch_[event.jbutton.button] = true;
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        if (controller_ != nullptr && event.cbutton.which == instance_) {
          if (event.cbutton.button == SDL_CONTROLLER_BUTTON_A) latch_[0] = true;
          if (event.cbutton.button == SDL_CONTROLLER_BUTTON_B) latch_[1] = true;
        }
        break;
      default:
        break;
    }
  }
  // A button held down latches again at every timer tick.
  std::int64_t tick = timerTickAt(clock_.monotonicMs());
  // Held buttons are sampled once per tick, so repeated readings within one tick report a held
  // button once.
  if (tick != lastTick_) {
    lastTick_ = tick;
    for (int i = 0; i < 2; ++i) {
      if (held(i)) latch_[i] = true;
    }
  }
}

bool HostJoystick::readButton(int button) {
  // Any other button returns false without loading SDL.
  if (button != 1 && button != 2) return false;
  if (!started_) start();
  if (failed_) return false;
  pumpEvents();
  bool pressed = latch_[button - 1];
  latch_[button - 1] = false;
  return pressed;
}

int HostJoystick::pollIntervalMs() {
  if (!started_ || failed_) return -1;
  return joystick_ != nullptr ? kActiveIntervalMs : kIdleIntervalMs;
}

}  // namespace platform
