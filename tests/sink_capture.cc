/*
 * Records what the private sound daemon plays: a forked parec child writes the sink monitor's raw
 * samples into a file, and stop() reads that file back as 16-bit samples. The constructor waits
 * until the file grows or the child exits. The expected order is construct, play, then stop. The
 * destructor calls stop() again, which then only rereads the file. soundedStretch trims zero
 * samples from both ends of a recording.
 */
#include "tests/sink_capture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace felthand_test {

std::string privatePulseServer() {
  // An unset variable falls back to the relative "build", so the socket path then depends on the
  // working directory; for example, /tmp/b gives "unix:/tmp/b/pulse/native".
  const char* build = std::getenv("FELTHAND_BUILD_DIR");
  return std::string("unix:") + (build != nullptr ? build : "build") +
         "/pulse/native";
}

SinkCapture::SinkCapture(const std::string& rawPath) : path_(rawPath) {
  const std::string server = privatePulseServer();
  recorder_ = fork();
  if (recorder_ == 0) {
    // O_TRUNC empties any leftover file, so the size check below sees only this recorder's bytes;
    // exit code 127 lets the parent's waitpid notice a failed start.
    const int fd = open(rawPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(127);
    dup2(fd, STDOUT_FILENO);
    setenv("PULSE_SERVER", server.c_str(), 1);
    execlp("parec", "parec", "--raw", "--format=s16le", "--rate=22050",
           "--channels=1", "--device=felthand.monitor", "--latency-msec=10",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // The daemon's silence client keeps the sink busy, so the recorder writes
  // zeros as soon as it is connected.
  const auto giveUp =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  struct stat st {};
  // Polls every 5 ms for up to 10 s; a reaped child sets recorder_ to -1 so stop() never signals a
  // dead pid, and a timeout leaves recording_ false.
  while (std::chrono::steady_clock::now() < giveUp) {
    if (stat(path_.c_str(), &st) == 0 && st.st_size > 0) {
      recording_ = true;
      break;
    }
    if (waitpid(recorder_, nullptr, WNOHANG) == recorder_) {
      recorder_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

SinkCapture::~SinkCapture() { stop(); }

std::vector<int16_t> SinkCapture::stop() {
  if (recorder_ > 0) {
    // The sink renders in blocks of about 10 ms and the recorder reads with
    // 10 ms latency: a tenth of a second lets everything played reach it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(recorder_, SIGINT);
    // Waiting for the child to end before reading means its output is already in the file.
    waitpid(recorder_, nullptr, 0);
    recorder_ = -1;
  }
  std::ifstream in(path_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // An odd trailing byte is dropped by the division: 5 bytes give 2 samples.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

std::vector<int16_t> soundedStretch(const std::vector<int16_t>& raw) {
  size_t first = 0;
  while (first < raw.size() && raw[first] == 0) ++first;
  size_t end = raw.size();
  while (end > first && raw[end - 1] == 0) --end;
  return std::vector<int16_t>(raw.begin() + static_cast<ptrdiff_t>(first),
                              raw.begin() + static_cast<ptrdiff_t>(end));
}

}  // namespace felthand_test
