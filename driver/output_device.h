// Where the frames of an output are played: the sound server (libpulse) or,
// where none answers, an ALSA device. The driver picks one at Initialise and
// from then on only calls through this table.
#ifndef DRIVER_OUTPUT_DEVICE_H_
#define DRIVER_OUTPUT_DEVICE_H_

#include <cstdlib>
#include <new>

#include "driver/output.h"
#include "driver/wave_source.h"

namespace ovwdsk {

// How long an output may take to become ready (the sound server's
// handshake, or the opening of the ALSA device) before it counts as none.
// driver/README.md says why this figure.
inline constexpr int kOutputReadyLimitMs = 1000;

struct StreamFormat {
  int rate = 0;
  int channels = 0;
  SampleKind kind = SampleKind::kInt16;
};

struct OutputDevice {
  void* self = nullptr;  // null: no device
  // Begins playing `out` in `format`: the device takes frames from the ring
  // as it needs them and, once the device confirms that the last one has
  // been played, calls finishOutput. Returns 0, or errno when the device
  // refuses the format.
  int (*start)(void* self, Output* out, const StreamFormat& format) = nullptr;
  // The feeder has put frames in the ring, or the data has ended.
  void (*framesAdded)(void* self) = nullptr;
  void (*setPaused)(void* self, bool paused) = nullptr;
  // Ends the output at once, dropping what the device still holds. When it
  // returns, the device no longer touches the Output.
  void (*stop)(void* self) = nullptr;
  // Stops, lets go of the device and frees `self`.
  void (*close)(void* self) = nullptr;
};

// A device object of class `Device` in memory of its own (the driver links
// no operator new): null when there is none to be had.
template <typename Device>
Device* newDevice() {
  void* memory = std::malloc(sizeof(Device));
  return memory == nullptr ? nullptr : new (memory) Device;
}

template <typename Device>
void deleteDevice(void* self) {
  static_cast<Device*>(self)->~Device();
  std::free(self);
}

// The table of `device`: each entry calls the member of the same name, and
// close deletes it.
template <typename Device>
OutputDevice tableOf(Device* device) {
  OutputDevice table;
  table.self = device;
  table.start = [](void* self, Output* out, const StreamFormat& format) {
    return static_cast<Device*>(self)->start(out, format);
  };
  table.framesAdded = [](void* self) {
    static_cast<Device*>(self)->framesAdded();
  };
  table.setPaused = [](void* self, bool paused) {
    static_cast<Device*>(self)->setPaused(paused);
  };
  table.stop = [](void* self) { static_cast<Device*>(self)->stop(); };
  table.close = deleteDevice<Device>;
  return table;
}

// Connects to the sound server (PulseAudio, or PipeWire's PulseAudio
// service) as paplay does, so that libpulse may start the user's server
// again; waits at most kOutputReadyLimitMs for it to be ready (ETIMEDOUT).
// With `sink` not empty, that sink must exist. Returns a device, or one with
// a null `self` and `*err` set; `*serverAnswered` tells a missing sink from
// a missing server.
OutputDevice openPulseOutput(const char* sink, int* err, bool* serverAnswered);

// Opens the ALSA playback device `device` ("default" when empty). Returns a
// device, or one with a null `self` and `*err` set.
OutputDevice openAlsaOutput(const char* device, int* err);

}  // namespace ovwdsk

#endif  // DRIVER_OUTPUT_DEVICE_H_
