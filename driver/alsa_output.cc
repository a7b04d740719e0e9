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
#include <cstring>

#include "driver/deadline_call.h"
#include "driver/driver_codes.h"
#include "driver/output_device.h"
#include "driver/settings.h"
#include "driver/sync.h"

namespace ovwdsk {
namespace {

// How long the player waits for frames the ring does not have before the
// output ends as a read error: a read that never comes back.
constexpr int64_t kStallLimitNanos = 5000 * kNanosPerMilli;
// The device's buffer: short, so that Stop and the drain end soon.
constexpr unsigned kLatencyUs = 50000;
// How long Stop waits for the player to leave the device. A device that has
// stopped taking frames holds it in a write or the drain for ever; Stop then
// leaves it there, as it leaves a feeder stuck in a read.
constexpr int64_t kPlayerStopLimitNanos = 1000 * kNanosPerMilli;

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
  // Stops and lets go of the device, or, when Stop had to leave the player
  // in the device, leaves that to the player for when it comes back.
  static void close(void* self);
  int open(const char* device);
  int start(Output* out, const StreamFormat& format);
  void framesAdded();
  void setPaused(bool paused);
  void stop();

 private:
  static void* playThread(void* self);
  void play();
  static void openDevice(void* job);
  static void abandonOpening(void* job);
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
  bool playerExited_ = false;
  // Stop gave up waiting for the player: it is still in the device.
  bool playerLeft_ = false;
  // close came while the player was left in the device: the player frees
  // the device when it comes back.
  bool closed_ = false;
};

// One opening of the device, on a thread of its own: ALSA's default device
// may be a client of a sound server that takes the connection and never
// answers, and its open then waits for ever.
struct AlsaOpening {
  const AlsaLibrary* alsa = nullptr;
  char device[kMaxOutputDeviceName + 1] = {};
  snd_pcm_t* pcm = nullptr;
  int rc = 0;
};

AlsaOutput::~AlsaOutput() {
  stop();
  if (pcm_ != nullptr) alsa_.close(pcm_);
  std::free(period_);
}

void AlsaOutput::openDevice(void* job) {
  auto* opening = static_cast<AlsaOpening*>(job);
  opening->rc = opening->alsa->open(&opening->pcm, opening->device,
                                    SND_PCM_STREAM_PLAYBACK, 0);
  if (opening->rc < 0) opening->pcm = nullptr;
}

// An opening given up on closes the device, should it ever open.
void AlsaOutput::abandonOpening(void* job) {
  auto* opening = static_cast<AlsaOpening*>(job);
  if (opening->pcm != nullptr) opening->alsa->close(opening->pcm);
  std::free(opening);
}

int AlsaOutput::open(const char* device) {
  const char* name = device[0] == '\0' ? "default" : device;
  if (std::strlen(name) > kMaxOutputDeviceName) return ENAMETOOLONG;
  auto* opening = static_cast<AlsaOpening*>(std::malloc(sizeof(AlsaOpening)));
  if (opening == nullptr) return ENOMEM;
  *opening = AlsaOpening{};
  opening->alsa = &alsa_;
  std::strcpy(opening->device, name);
  if (!callWithDeadline(openDevice, abandonOpening, opening,
                        kOutputReadyLimitMs)) {
    return ETIMEDOUT;
  }
  pcm_ = opening->pcm;
  const int rc = opening->rc;
  std::free(opening);
  return rc < 0 ? -rc : 0;
}

int AlsaOutput::start(Output* out, const StreamFormat& format) {
  stop();
  {
    MutexLock lock(mutex_);
    // The player Stop left behind still holds the device.
    if (playerLeft_ && !playerExited_) return ETIMEDOUT;
    playerLeft_ = false;
    playerExited_ = false;
  }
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
  auto* output = static_cast<AlsaOutput*>(self);
  output->play();
  bool closed = false;
  {
    MutexLock lock(output->mutex_);
    output->playerExited_ = true;
    output->changed_.broadcast();
    closed = output->closed_;
  }
  if (closed) deleteDevice<AlsaOutput>(output);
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
    // Stop may have given up on this write and let go of the output.
    if (halted()) return false;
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
  if (!playerStarted_) return;
  playerStarted_ = false;
  bool exited = false;
  {
    MutexLock lock(mutex_);
    const int64_t giveUp = monotonicNanos() + kPlayerStopLimitNanos;
    while (!playerExited_ && monotonicNanos() < giveUp) {
      changed_.waitUntil(mutex_, giveUp);
    }
    exited = playerExited_;
    playerLeft_ = !exited;
  }
  if (exited) {
    pthread_join(player_, nullptr);
    out_ = nullptr;
  } else {
    pthread_detach(player_);
  }
}

void AlsaOutput::close(void* self) {
  auto* output = static_cast<AlsaOutput*>(self);
  output->stop();
  {
    MutexLock lock(output->mutex_);
    if (output->playerLeft_ && !output->playerExited_) {
      output->closed_ = true;
      return;
    }
  }
  deleteDevice<AlsaOutput>(output);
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
  OutputDevice table = tableOf(output);
  table.close = AlsaOutput::close;
  return table;
}

}  // namespace ovwdsk
