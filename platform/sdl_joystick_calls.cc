/*
 * Loads SDL at run time with dlopen and fills a table of function pointers by symbol name with
 * dlsym. One table is kept per soname for the life of the process. A library that fails to load,
 * or one that lacks any of the listed calls, yields null; that null is cached too, so the load is
 * never retried.
 */
#include "platform/sdl_joystick_calls.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace platform {
namespace {

template <typename T>
bool find(void* library, const char* name, T* slot) {
  // The slot is written even when the symbol is missing, and the result says whether it was found.
  void* address = dlsym(library, name);
  *slot = reinterpret_cast<T>(address);
  return address != nullptr;
}

bool fill(void* library, SdlJoystickCalls& c) {
  // The chain of && stops at the first missing symbol; the caller then discards the whole table.
  return find(library, "SDL_SetHint", &c.setHint) &&
         find(library, "SDL_InitSubSystem", &c.initSubSystem) &&
         find(library, "SDL_QuitSubSystem", &c.quitSubSystem) &&
         find(library, "SDL_EventState", &c.eventState) &&
         find(library, "SDL_PollEvent", &c.pollEvent) &&
         find(library, "SDL_NumJoysticks", &c.numJoysticks) &&
         find(library, "SDL_IsGameController", &c.isGameController) &&
         find(library, "SDL_GameControllerOpen", &c.gameControllerOpen) &&
         find(library, "SDL_GameControllerGetJoystick",
              &c.gameControllerGetJoystick) &&
         find(library, "SDL_GameControllerGetButton",
              &c.gameControllerGetButton) &&
         find(library, "SDL_GameControllerClose", &c.gameControllerClose) &&
         find(library, "SDL_JoystickOpen", &c.joystickOpen) &&
         find(library, "SDL_JoystickInstanceID", &c.joystickInstanceId) &&
         find(library, "SDL_JoystickGetButton", &c.joystickGetButton) &&
         find(library, "SDL_JoystickClose", &c.joystickClose);
}

const SdlJoystickCalls* load(const char* soname) {
  // RTLD_NOW resolves every dependency at load time, so a broken library fails here rather than at
  // a later call; RTLD_LOCAL keeps SDL's symbols out of the global lookup.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  auto* calls = new SdlJoystickCalls();
  if (!fill(library, *calls)) {
    delete calls;
    dlclose(library);
    return nullptr;
  }
  return calls;
}

}  // namespace

const SdlJoystickCalls* sdlJoystickCalls(const char* soname) {
  // Never unloaded, as a linked library would not be: SDL keeps threads and
  // state of its own until the process ends.
  static std::mutex mutex;
  // Allocated and never freed, so no destructor runs on it at exit.
  static auto* loaded = new std::map<std::string, const SdlJoystickCalls*>();
  std::lock_guard<std::mutex> lock(mutex);
  // Under the mutex, the first call for a name inserts a null entry and loads once; concurrent or
  // later calls for that name get the cached result, including a failure.
  auto [place, added] = loaded->try_emplace(soname, nullptr);
  if (added) place->second = load(soname);
  return place->second;
}

}  // namespace platform
