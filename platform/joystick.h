// The joystick service: two buttons, each with a latch.
#ifndef PLATFORM_JOYSTICK_H_
#define PLATFORM_JOYSTICK_H_

namespace platform {

class Joystick {
 public:
  virtual ~Joystick() = default;

  // Returns whether button 1 or 2 of the first joystick was pressed since
  // the previous reading of that button, and clears its latch. A press sets
  // the latch; a button held down sets it again at every tick of 1/18.2 s.
  // No joystick: false.
  virtual bool readButton(int button) = 0;

  // How often a waiting caller must read the buttons, in milliseconds, for
  // presses and plug-ins to be noticed in time; negative when no reading is
  // needed while waiting for a key.
  virtual int pollIntervalMs() = 0;
};

}  // namespace platform

#endif  // PLATFORM_JOYSTICK_H_
