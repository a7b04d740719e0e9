// The joystick of HostPlatform, apart from the rest so that only programs
// that read the joystick carry the code that loads SDL.
#include "platform/host_joystick.h"
#include "platform/host_platform_services.h"

namespace platform {

Joystick& HostPlatform::joystick() {
  Services& s = *services_;
  if (s.joystick == nullptr)
    s.joystick = std::make_unique<HostJoystick>(s.clock);
  return *s.joystick;
}

}  // namespace platform
