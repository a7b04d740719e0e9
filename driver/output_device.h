// Where the frames of an output are played: the sound server (libpulse) or,
// where none answers, an ALSA device. The driver picks one at Initialise and
// from then on only talks to this interface.
#ifndef DRIVER_OUTPUT_DEVICE_H_
#define DRIVER_OUTPUT_DEVICE_H_

#include <memory>
#include <string>

#include "driver/output.h"
#include "driver/wave_source.h"

namespace ovwdsk {

struct StreamFormat {
  int rate = 0;
  int channels = 0;
  SampleKind kind = SampleKind::kInt16;
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  // Begins playing `out` in `format`: the device takes frames from the ring
  // as it needs them and, once the device confirms that the last one has
  // been played, calls finishOutput. Returns 0, or errno when the device
  // refuses the format.
  virtual int start(Output* out, const StreamFormat& format) = 0;
  // The feeder has put frames in the ring, or the data has ended.
  virtual void framesAdded() = 0;
  virtual void setPaused(bool paused) = 0;
  // Ends the output at once, dropping what the device still holds. When it
  // returns, the device no longer touches the Output.
  virtual void stop() = 0;
};

// Connects to the sound server (PulseAudio, or PipeWire's PulseAudio
// service) without starting one. With `sink` not empty, that sink must
// exist. Returns null with `*err` set when that fails; `*serverAnswered`
// tells a missing sink from a missing server.
std::unique_ptr<OutputDevice> openPulseOutput(const std::string& sink, int* err,
                                              bool* serverAnswered);

// Opens the ALSA playback device `device` ("default" when empty). Returns
// null with `*err` set when it cannot be opened.
std::unique_ptr<OutputDevice> openAlsaOutput(const std::string& device,
                                             int* err);

}  // namespace ovwdsk

#endif  // DRIVER_OUTPUT_DEVICE_H_
