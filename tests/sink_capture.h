// What the private PulseAudio daemon (tools/private-pulse, started by CTest
// in build/pulse) played: its sink's monitor, recorded with parec.
#ifndef TESTS_SINK_CAPTURE_H_
#define TESTS_SINK_CAPTURE_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace felthand_test {

// The PULSE_SERVER of the private daemon of this build.
std::string privatePulseServer();

// Records the sink (s16le, 22050 Hz mono) from construction until stop().
class SinkCapture {
 public:
  explicit SinkCapture(const std::string& rawPath);
  ~SinkCapture();
  SinkCapture(const SinkCapture&) = delete;
  SinkCapture& operator=(const SinkCapture&) = delete;
  // True once the recorder receives the sink's output.
  bool recording() const { return recording_; }
  // Lets the sink render what it still holds, ends the recorder and returns
  // every sample it received.
  std::vector<int16_t> stop();

 private:
  std::string path_;
  pid_t recorder_ = -1;
  bool recording_ = false;
};

// The samples of `raw` from the first one that is not silence, with the
// silence after the last nonzero sample dropped.
std::vector<int16_t> soundedStretch(const std::vector<int16_t>& raw);

}  // namespace felthand_test

#endif  // TESTS_SINK_CAPTURE_H_
