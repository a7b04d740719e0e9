// The SDL calls the joystick makes, as a table filled from the library when
// a joystick is first read. The game does not link SDL: it pulls in the
// whole of a desktop's video and sound stack for two buttons, so a console
// machine without it plays on without a joystick.
#ifndef PLATFORM_SDL_JOYSTICK_CALLS_H_
#define PLATFORM_SDL_JOYSTICK_CALLS_H_

#include <SDL.h>

namespace platform {

struct SdlJoystickCalls {
  decltype(&::SDL_SetHint) setHint;
  decltype(&::SDL_InitSubSystem) initSubSystem;
  decltype(&::SDL_QuitSubSystem) quitSubSystem;
  decltype(&::SDL_EventState) eventState;
  decltype(&::SDL_PollEvent) pollEvent;
  decltype(&::SDL_NumJoysticks) numJoysticks;
  decltype(&::SDL_IsGameController) isGameController;
  decltype(&::SDL_GameControllerOpen) gameControllerOpen;
  decltype(&::SDL_GameControllerGetJoystick) gameControllerGetJoystick;
  decltype(&::SDL_GameControllerGetButton) gameControllerGetButton;
  decltype(&::SDL_GameControllerClose) gameControllerClose;
  decltype(&::SDL_JoystickOpen) joystickOpen;
  decltype(&::SDL_JoystickInstanceID) joystickInstanceId;
  decltype(&::SDL_JoystickGetButton) joystickGetButton;
  decltype(&::SDL_JoystickClose) joystickClose;
};

// The table from the library `soname`, loaded on the first call for that
// name and kept loaded; null when the library, or one of its calls, cannot
// be had.
const SdlJoystickCalls* sdlJoystickCalls(const char* soname);

}  // namespace platform

#endif  // PLATFORM_SDL_JOYSTICK_CALLS_H_
