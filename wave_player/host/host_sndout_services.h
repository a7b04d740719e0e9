// Host implementations of the services only the wave player uses.
#ifndef WAVE_PLAYER_HOST_HOST_SNDOUT_SERVICES_H_
#define WAVE_PLAYER_HOST_HOST_SNDOUT_SERVICES_H_

#include <memory>

#include "wave_player/host/dos_files.h"
#include "wave_player/host/driver_linker.h"
#include "wave_player/host/instance_guard.h"

namespace platform {

// DOS names resolved part by part against the directories of the host.
std::unique_ptr<DosFiles> newHostDosFiles();

// Driver images bound with dlopen by path, entry found with dlsym.
std::unique_ptr<DriverLinker> newHostDriverLinker();

// Walks the ancestor processes through /proc.
std::unique_ptr<InstanceGuard> newHostInstanceGuard();

}  // namespace platform

#endif  // WAVE_PLAYER_HOST_HOST_SNDOUT_SERVICES_H_
