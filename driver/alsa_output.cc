// Output through ALSA, for machines where no sound server answers. The
// device, opened at Initialise, is kept until Terminate. A player thread
// stands where the card's interrupt stood: it copies frames from the ring to
// the device a period at a time and never touches the file; once the data
// has ended it drains the device, and the status word falls when the drain
// returns.

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <errno.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/driver_codes.h"
#include "driver/output_device.h"

namespace ovwdsk {
namespace {

// How long the player waits for frames the ring does not have before the
// output ends as a read error: a read that never comes back.
constexpr auto kStallLimit = std::chrono::seconds(5);
// The device's buffer: short, so that Stop and the drain end soon.
constexpr unsigned kLatencyUs = 50000;

// libasound, loaded only when the driver falls back to it: a machine with a
// sound server, which is most, never pays for loading it.
struct AlsaLibrary {
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_get_params) getParams = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_drain) drain = nullptr;
  decltype(&snd_pcm_drop) drop = nullptr;
  decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
};

template <typename F>
bool bindSymbol(void* library, const char* name, F* function) {
  *function = reinterpret_cast<F>(dlsym(library, name));
  return *function != nullptr;
}

// ALSA reports to standard error, which is the player's terminal while the
// game runs its clips: the driver answers with its codes instead.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Null when libasound is not installed. Loaded once; never unloaded, as the
// driver itself stays mapped.
const AlsaLibrary* alsaLibrary() {
  static const AlsaLibrary* const loaded = []() -> const AlsaLibrary* {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static AlsaLibrary a;
    const bool bound =
        bindSymbol(library, "snd_pcm_open", &a.open) &&
        bindSymbol(library, "snd_pcm_close", &a.close) &&
        bindSymbol(library, "snd_pcm_set_params", &a.setParams) &&
        bindSymbol(library, "snd_pcm_get_params", &a.getParams) &&
        bindSymbol(library, "snd_pcm_writei", &a.writei) &&
        bindSymbol(library, "snd_pcm_recover", &a.recover) &&
        bindSymbol(library, "snd_pcm_drain", &a.drain) &&
        bindSymbol(library, "snd_pcm_drop", &a.drop) &&
        bindSymbol(library, "snd_lib_error_set_handler", &a.setErrorHandler);
    if (!bound) return nullptr;
    a.setErrorHandler(ignoreAlsaMessage);
    return &a;
  }();
  return loaded;
}

class AlsaOutput final : public OutputDevice {
 public:
  ~AlsaOutput() override;
  int open(const std::string& device);
  int start(Output* out, const StreamFormat& format) override;
  void framesAdded() override;
  void setPaused(bool paused) override;
  void stop() override;

 private:
  void play();
  bool writeFrames(const unsigned char* bytes, size_t frames);
  bool halted();

  const AlsaLibrary& alsa_ = *alsaLibrary();
  snd_pcm_t* pcm_ = nullptr;
  Output* out_ = nullptr;
  std::vector<unsigned char> period_;
  std::thread player_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
  bool stopping_ = false;
};

AlsaOutput::~AlsaOutput() {
  stop();
  if (pcm_ != nullptr) alsa_.close(pcm_);
}

int AlsaOutput::open(const std::string& device) {
  const int rc = alsa_.open(&pcm_, device.empty() ? "default" : device.c_str(),
                            SND_PCM_STREAM_PLAYBACK, 0);
  if (rc < 0) {
    pcm_ = nullptr;
    return -rc;
  }
  return 0;
}

int AlsaOutput::start(Output* out, const StreamFormat& format) {
  stop();
  const int rc = alsa_.setParams(
      pcm_,
      format.kind == SampleKind::kInt16 ? SND_PCM_FORMAT_S16
                                        : SND_PCM_FORMAT_FLOAT,
      SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(format.channels),
      static_cast<unsigned>(format.rate), 1, kLatencyUs);
  if (rc < 0) return -rc;
  snd_pcm_uframes_t bufferFrames = 0;
  snd_pcm_uframes_t periodFrames = 0;
  if (alsa_.getParams(pcm_, &bufferFrames, &periodFrames) < 0 ||
      periodFrames == 0) {
    periodFrames = static_cast<snd_pcm_uframes_t>(format.rate / 100 + 1);
  }
  period_.assign(periodFrames * out->frameBytes, 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    out_ = out;
    paused_ = false;
    stopping_ = false;
  }
  try {
    player_ = std::thread(&AlsaOutput::play, this);
  } catch (const std::system_error& e) {
    out_ = nullptr;
    return e.code().value();
  }
  return 0;
}

bool AlsaOutput::halted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

// Writes whole frames, recovering from an underrun (after a stall or a
// pause). False when the device fails or Stop comes.
bool AlsaOutput::writeFrames(const unsigned char* bytes, size_t frames) {
  while (frames > 0) {
    if (halted()) return false;
    snd_pcm_sframes_t n = alsa_.writei(pcm_, bytes, frames);
    if (n < 0) {
      const int rc = alsa_.recover(pcm_, static_cast<int>(n), 1);
      if (rc < 0) {
        failOutput(*out_, kNoAudioOutput, -rc);
        return false;
      }
      continue;
    }
    bytes += static_cast<size_t>(n) * out_->frameBytes;
    frames -= static_cast<size_t>(n);
  }
  return true;
}

void AlsaOutput::play() {
  Output& out = *out_;
  for (;;) {
    size_t got = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      const auto giveUp = std::chrono::steady_clock::now() + kStallLimit;
      auto ready = [&] {
        return stopping_ || (!paused_ && !ringEmpty(out)) ||
               (!paused_ && allFramesTaken(out));
      };
      while (!ready()) {
        // Paused, the wait has no end; starved, it has.
        if (paused_) {
          changed_.wait(lock);
        } else if (changed_.wait_until(lock, giveUp) ==
                       std::cv_status::timeout &&
                   !ready()) {
          lock.unlock();
          failOutput(out, kReadError, ETIMEDOUT);
          alsa_.drop(pcm_);
          return;
        }
      }
      if (stopping_) break;
      if (allFramesTaken(out)) {
        lock.unlock();
        alsa_.drain(pcm_);
        lock.lock();
        // A pause holds the word nonzero until Continue.
        changed_.wait(lock, [&] { return stopping_ || !paused_; });
        if (!stopping_) finishOutput(out);
        return;
      }
    }
    got = takeFrames(out, period_.data(), period_.size());
    if (!writeFrames(period_.data(), got / out.frameBytes)) break;
  }
  alsa_.drop(pcm_);
}

void AlsaOutput::framesAdded() {
  { std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

void AlsaOutput::setPaused(bool paused) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = paused;
  }
  changed_.notify_all();
}

void AlsaOutput::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (player_.joinable()) player_.join();
  out_ = nullptr;
}

}  // namespace

std::unique_ptr<OutputDevice> openAlsaOutput(const std::string& device,
                                             int* err) {
  if (alsaLibrary() == nullptr) {
    *err = ENOENT;
    return nullptr;
  }
  auto output = std::make_unique<AlsaOutput>();
  *err = output->open(device);
  if (*err != 0) return nullptr;
  return output;
}

}  // namespace ovwdsk
