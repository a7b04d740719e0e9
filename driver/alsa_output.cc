// Output through ALSA, for machines where no sound server answers. The
// device, opened at Initialise, is kept until Terminate. A player thread
// stands where the card's interrupt stood: it copies frames from the ring to
// the device a period at a time and never touches the file; once the data
// has ended it drains the device, and the status word falls when the drain
// returns.

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <cstdlib>

#include "driver/driver_codes.h"
#include "driver/output_device.h"
#include "driver/sync.h"

namespace ovwdsk {
namespace {

// How long the player waits for frames the ring does not have before the
// output ends as a read error: a read that never comes back.
constexpr int64_t kStallLimitNanos = 5000 * kNanosPerMilli;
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

AlsaLibrary alsaFunctions;
const AlsaLibrary* alsaLoaded = nullptr;
pthread_once_t alsaTried = PTHREAD_ONCE_INIT;

void loadAlsa() {
  void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  AlsaLibrary& a = alsaFunctions;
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
  if (!bound) return;
  a.setErrorHandler(ignoreAlsaMessage);
  alsaLoaded = &a;
}

// Null when libasound is not installed. Loaded once; never unloaded, as the
// driver itself stays mapped.
const AlsaLibrary* alsaLibrary() {
  pthread_once(&alsaTried, loadAlsa);
  return alsaLoaded;
}

class AlsaOutput {
 public:
  AlsaOutput() = default;
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;
  ~AlsaOutput();
  int open(const char* device);
  int start(Output* out, const StreamFormat& format);
  void framesAdded();
  void setPaused(bool paused);
  void stop();

 private:
  static void* playThread(void* self);
  void play();
  bool writeFrames(const unsigned char* bytes, size_t frames);
  bool halted();

  const AlsaLibrary& alsa_ = *alsaLibrary();
  snd_pcm_t* pcm_ = nullptr;
  Output* out_ = nullptr;
  unsigned char* period_ = nullptr;  // malloc'd, one period of frames
  size_t periodBytes_ = 0;
  pthread_t player_{};
  bool playerStarted_ = false;  // not yet joined
  Mutex mutex_;
  Condition changed_;
  bool paused_ = false;
  bool stopping_ = false;
};

AlsaOutput::~AlsaOutput() {
  stop();
  if (pcm_ != nullptr) alsa_.close(pcm_);
  std::free(period_);
}

int AlsaOutput::open(const char* device) {
  const int rc = alsa_.open(&pcm_, device[0] == '\0' ? "default" : device,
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
  const size_t bytes = periodFrames * out->frameBytes;
  if (bytes != periodBytes_) {
    std::free(period_);
    period_ = static_cast<unsigned char*>(std::malloc(bytes));
    periodBytes_ = period_ != nullptr ? bytes : 0;
  }
  if (period_ == nullptr) return ENOMEM;
  {
    MutexLock lock(mutex_);
    out_ = out;
    paused_ = false;
    stopping_ = false;
  }
  const int failed = startThread(&player_, playThread, this,
                                 /*detached=*/false);
  if (failed != 0) {
    out_ = nullptr;
    return failed;
  }
  playerStarted_ = true;
  return 0;
}

void* AlsaOutput::playThread(void* self) {
  static_cast<AlsaOutput*>(self)->play();
  return nullptr;
}

bool AlsaOutput::halted() {
  MutexLock lock(mutex_);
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
      mutex_.lock();
      const int64_t giveUp = monotonicNanos() + kStallLimitNanos;
      auto ready = [&] {
        return stopping_ || (!paused_ && !ringEmpty(out)) ||
               (!paused_ && allFramesTaken(out));
      };
      while (!ready()) {
        // Paused, the wait has no end; starved, it has.
        if (paused_) {
          changed_.wait(mutex_);
        } else if (!changed_.waitUntil(mutex_, giveUp) && !ready()) {
          mutex_.unlock();
          failOutput(out, kReadError, ETIMEDOUT);
          alsa_.drop(pcm_);
          return;
        }
      }
      if (stopping_) {
        mutex_.unlock();
        break;
      }
      if (allFramesTaken(out)) {
        mutex_.unlock();
        alsa_.drain(pcm_);
        mutex_.lock();
        // A pause holds the word nonzero until Continue.
        while (!stopping_ && paused_) changed_.wait(mutex_);
        const bool stopped = stopping_;
        mutex_.unlock();
        if (!stopped) finishOutput(out);
        return;
      }
      mutex_.unlock();
    }
    got = takeFrames(out, period_, periodBytes_);
    if (!writeFrames(period_, got / out.frameBytes)) break;
  }
  alsa_.drop(pcm_);
}

void AlsaOutput::framesAdded() {
  { MutexLock lock(mutex_); }
  changed_.broadcast();
}

void AlsaOutput::setPaused(bool paused) {
  {
    MutexLock lock(mutex_);
    paused_ = paused;
  }
  changed_.broadcast();
}

void AlsaOutput::stop() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  changed_.broadcast();
  if (playerStarted_) {
    pthread_join(player_, nullptr);
    playerStarted_ = false;
  }
  out_ = nullptr;
}

}  // namespace

OutputDevice openAlsaOutput(const char* device, int* err) {
  if (alsaLibrary() == nullptr) {
    *err = ENOENT;
    return {};
  }
  auto* output = newDevice<AlsaOutput>();
  if (output == nullptr) {
    *err = ENOMEM;
    return {};
  }
  *err = output->open(device);
  if (*err != 0) {
    deleteDevice<AlsaOutput>(output);
    return {};
  }
  return tableOf(output);
}

}  // namespace ovwdsk
