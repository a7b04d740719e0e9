// Output through the sound server with libpulse. One connection, made at
// Initialise and kept until Terminate, carries every stream; a stream lives
// from Start output until the server confirms its drain (or Stop).
//
// The connection runs on libpulse's threaded mainloop, started at
// Initialise, as libpulse's own pa_simple does: the loop's thread turns it
// and runs every callback with the loop's lock held; every other thread
// takes that lock to call into the connection, and waits for an answer in
// pa_threaded_mainloop_wait, which the callbacks signal. Nothing of ours
// turns the loop.
//
// Every wait for the server is bounded. Initialise waits at most
// kOutputReadyLimitMs for the connection to be ready and Start output as
// long for its stream: a server that takes the connection and never
// answers (stopped, hung, a port that only listens) then counts as none,
// and the driver falls back to ALSA or answers code 10 with ETIMEDOUT.
//
// The stream's write request stands where the card's interrupt stood: it
// copies whatever the ring holds, never touching the file. When the data has
// ended and the ring is empty, the stream is drained, and the status word
// falls in the server's confirmation of the drain. A stream that plays
// nothing for kStallLimit (a suspended sink, a ring the feeder no longer
// fills) ends the output with an error.

#include <errno.h>
#include <pulse/pulseaudio.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/driver_codes.h"
#include "driver/output_device.h"
#include "driver/settings.h"
#include "driver/sync.h"

namespace ovwdsk {
namespace {

constexpr pa_usec_t kReadyLimit =
    static_cast<pa_usec_t>(kOutputReadyLimitMs) * PA_USEC_PER_MSEC;

// How long a stream may play nothing, while not paused, before the output
// ends: a read that never comes back, or a sink that does not play.
constexpr pa_usec_t kStallLimit = 5 * PA_USEC_PER_SEC;
// How often the server is asked how far it has played, while an output
// runs. A clip shorter than this never asks.
constexpr pa_usec_t kProgressCheckEvery = PA_USEC_PER_SEC;

// The host errno for a libpulse error code.
int errnoOf(int paError) {
  switch (paError) {
    case PA_ERR_TIMEOUT:
      return ETIMEDOUT;
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY:
      return EACCES;
    case PA_ERR_PROTOCOL:
    case PA_ERR_VERSION:
      return EPROTO;
    case PA_ERR_CONNECTIONTERMINATED:
      return ECONNRESET;
    case PA_ERR_NOENTITY:
      return ENOENT;
    case PA_ERR_NOTSUPPORTED:
      return ENOTSUP;
    case PA_ERR_INVALID:
      return EINVAL;
    default:
      return ECONNREFUSED;
  }
}

class PulseOutput {
 public:
  PulseOutput() = default;
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;
  ~PulseOutput();
  bool connect(const char* sink, int* err, bool* serverAnswered);
  int start(Output* out, const StreamFormat& format);
  void framesAdded();
  void setPaused(bool paused);
  void stop();

 private:
  // Holds the loop's lock for a scope.
  class Locked {
   public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) {
      pa_threaded_mainloop_lock(loop_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }

   private:
    pa_threaded_mainloop* loop_;
  };

  static void signalWaiter(void* self);
  static void contextChanged(pa_context* context, void* self);
  static void streamChanged(pa_stream* stream, void* self);
  static void writeRequested(pa_stream* stream, size_t bytes, void* self);
  static void drained(pa_stream* stream, int success, void* self);
  static void sinkFound(pa_context* context, const pa_sink_info* info, int eol,
                        void* self);
  static void limitReached(pa_mainloop_api* api, pa_time_event* event,
                           const struct timeval* when, void* self);
  static void progressDue(pa_mainloop_api* api, pa_time_event* event,
                          const struct timeval* when, void* self);
  static void timingUpdated(pa_stream* stream, int success, void* self);
  template <typename Done>
  bool waitWithin(pa_usec_t limit, Done done);
  bool openStream(const pa_sample_spec& format, int* err);
  void pump();
  void checkProgress();
  void armProgressCheck();
  void endOutput();
  void dropStream(bool tellServer);
  void lostServer();
  pa_mainloop_api* api() { return pa_threaded_mainloop_get_api(mainloop_); }

  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  Output* out_ = nullptr;  // the output being played, null when none
  char sink_[kMaxOutputDeviceName + 1] = {};  // empty: the default sink
  bool sinkExists_ = false;
  // The bound of the current wait.
  pa_time_event* limitTimer_ = nullptr;
  bool limitPassed_ = false;
  // Operations whose callbacks point at this object: each is cancelled when
  // the output (or the wait) that asked for it ends, so that no answer that
  // comes later reaches an object that may be gone.
  pa_operation* drain_ = nullptr;
  pa_operation* timing_ = nullptr;
  pa_time_event* progressCheck_ = nullptr;
  bool paused_ = false;
  uint64_t playedUpTo_ = 0;  // the server's read index at the last progress
  pa_usec_t lastProgress_ = 0;
};

void cancelOperation(pa_operation** operation) {
  if (*operation == nullptr) return;
  if (pa_operation_get_state(*operation) == PA_OPERATION_RUNNING) {
    pa_operation_cancel(*operation);
  }
  pa_operation_unref(*operation);
  *operation = nullptr;
}

PulseOutput::~PulseOutput() {
  if (mainloop_ == nullptr) return;
  {
    Locked lock(mainloop_);
    // The end of the connection ends the stream on the server too.
    dropStream(/*tellServer=*/false);
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
  }
  // Joins the loop's thread: from here on nothing calls back into us.
  pa_threaded_mainloop_stop(mainloop_);
  pa_threaded_mainloop_free(mainloop_);
}

void PulseOutput::signalWaiter(void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->mainloop_, 0);
}

void PulseOutput::contextChanged(pa_context* context, void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) p->lostServer();
  signalWaiter(self);
}

void PulseOutput::streamChanged(pa_stream* stream, void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  if (stream == p->stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
    p->lostServer();
  }
  signalWaiter(self);
}

// The server went away or dropped the stream in the middle of an output:
// nothing more can be played, so the output ends with code 10.
void PulseOutput::lostServer() {
  if (out_ == nullptr) return;
  failOutput(*out_, kNoAudioOutput, EPIPE);
  endOutput();
}

void PulseOutput::sinkFound(pa_context*, const pa_sink_info* info, int eol,
                            void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  if (eol == 0 && info != nullptr) p->sinkExists_ = true;
  signalWaiter(self);
}

void PulseOutput::limitReached(pa_mainloop_api* api, pa_time_event* event,
                               const struct timeval*, void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  api->time_free(event);
  p->limitTimer_ = nullptr;
  p->limitPassed_ = true;
  signalWaiter(self);
}

// Waits, with the lock held, until `done()` holds or `limit` has passed;
// false when it has passed first.
template <typename Done>
bool PulseOutput::waitWithin(pa_usec_t limit, Done done) {
  if (done()) return true;
  limitPassed_ = false;
  limitTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + limit,
                                      limitReached, this);
  while (!done() && !limitPassed_) pa_threaded_mainloop_wait(mainloop_);
  if (limitTimer_ != nullptr) {
    api()->time_free(limitTimer_);
    limitTimer_ = nullptr;
  }
  return done();
}

bool PulseOutput::connect(const char* sink, int* err, bool* serverAnswered) {
  *serverAnswered = false;
  *err = ECONNREFUSED;
  if (std::strlen(sink) > kMaxOutputDeviceName) {
    *err = ENAMETOOLONG;
    return false;
  }
  std::strcpy(sink_, sink);
  mainloop_ = pa_threaded_mainloop_new();
  if (mainloop_ == nullptr || pa_threaded_mainloop_start(mainloop_) < 0) {
    *err = ENOMEM;
    return false;
  }
  Locked lock(mainloop_);
  context_ = pa_context_new(api(), "OVWDSK.DRV");
  if (context_ == nullptr) {
    *err = ENOMEM;
    return false;
  }
  pa_context_set_state_callback(context_, contextChanged, this);
  // libpulse's default flags, as paplay connects: where the default server
  // has ended (a daemon exits when it has been idle a while), it is started
  // again, if the user's client.conf allows it. That happens here, on this
  // thread, before the ready bound below starts.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
    *err = errnoOf(pa_context_errno(context_));
    return false;
  }
  const bool ready = waitWithin(kReadyLimit, [this] {
    const pa_context_state_t state = pa_context_get_state(context_);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  if (!ready) {
    *err = ETIMEDOUT;  // taken, but never answered: as good as none
    return false;
  }
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
    *err = errnoOf(pa_context_errno(context_));
    return false;
  }
  *serverAnswered = true;
  if (sink_[0] == '\0') return true;
  pa_operation* lookup =
      pa_context_get_sink_info_by_name(context_, sink_, sinkFound, this);
  if (lookup == nullptr) {
    *err = errnoOf(pa_context_errno(context_));
    return false;
  }
  const bool answered = waitWithin(kReadyLimit, [lookup] {
    return pa_operation_get_state(lookup) != PA_OPERATION_RUNNING;
  });
  cancelOperation(&lookup);
  if (!answered) {
    *err = ETIMEDOUT;
    return false;
  }
  if (!sinkExists_) {
    *err = ENOENT;
    return false;
  }
  return true;
}

int PulseOutput::start(Output* out, const StreamFormat& format) {
  pa_sample_spec sampleFormat{};
  sampleFormat.format =
      format.kind == SampleKind::kInt16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
  sampleFormat.rate = static_cast<uint32_t>(format.rate);
  sampleFormat.channels = static_cast<uint8_t>(format.channels);
  if (!pa_sample_spec_valid(&sampleFormat)) return EINVAL;

  Locked lock(mainloop_);
  dropStream(/*tellServer=*/true);  // the last output's drained stream
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
    return errnoOf(pa_context_errno(context_));  // the server has gone
  }
  // Set before the stream exists: the server's first request for frames
  // comes as the stream becomes ready.
  out_ = out;
  paused_ = false;
  int err = 0;
  if (!openStream(sampleFormat, &err)) {
    dropStream(/*tellServer=*/true);
    return err;
  }
  const bool settled = waitWithin(kReadyLimit, [this] {
    return pa_stream_get_state(stream_) != PA_STREAM_CREATING;
  });
  if (!settled || pa_stream_get_state(stream_) != PA_STREAM_READY) {
    err = settled ? errnoOf(pa_context_errno(context_)) : ETIMEDOUT;
    dropStream(/*tellServer=*/true);
    return err;
  }
  pump();
  if (out_ != nullptr) {
    playedUpTo_ = 0;
    lastProgress_ = pa_rtclock_now();
    armProgressCheck();
  }
  return 0;
}

// Opens a stream in `format` for out_. Runs with the lock held.
bool PulseOutput::openStream(const pa_sample_spec& format, int* err) {
  pa_channel_map map;
  pa_channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_WAVEEX);
  stream_ = pa_stream_new(context_, "wave", &format, &map);
  if (stream_ == nullptr) {
    *err = ENOMEM;
    return false;
  }
  pa_stream_set_state_callback(stream_, streamChanged, this);
  pa_stream_set_write_callback(stream_, writeRequested, this);
  // The server holds as much as the ring: the file is read ahead by no more
  // than the disk buffer the caller lent, as on the card. Where the game's
  // voice can duck the clip, it holds 0.4 s at most: the gain is applied
  // as the frames are handed over, and what the server already holds is
  // heard at the old gain. Less runs dry on a loaded machine (a fifth of a
  // second did, with two compilers on two cores).
  size_t held = out_->capacity;
  if (out_->gain.voice != nullptr) {
    const size_t bound = (format.rate * 2 / 5 + 1) * out_->frameBytes;
    if (bound < held) held = bound;
  }
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(held);
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  if (pa_stream_connect_playback(stream_, sink_[0] == '\0' ? nullptr : sink_,
                                 &attr, PA_STREAM_NOFLAGS, nullptr,
                                 nullptr) < 0) {
    *err = errnoOf(pa_context_errno(context_));
    return false;
  }
  return true;
}

void PulseOutput::writeRequested(pa_stream*, size_t, void* self) {
  static_cast<PulseOutput*>(self)->pump();
}

// Hands the server what the ring holds, as much as it asks for; drains the
// stream once the data has ended. Runs with the lock held.
void PulseOutput::pump() {
  if (stream_ == nullptr || out_ == nullptr || drain_ != nullptr) return;
  if (pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  size_t room = pa_stream_writable_size(stream_);
  if (room == static_cast<size_t>(-1)) return;
  while (room >= out_->frameBytes) {
    void* data = nullptr;
    size_t bytes = room;
    if (pa_stream_begin_write(stream_, &data, &bytes) < 0) break;
    const size_t got = takeFrames(*out_, data, bytes);
    if (got == 0) {
      pa_stream_cancel_write(stream_);
      break;
    }
    pa_stream_write(stream_, data, got, nullptr, 0, PA_SEEK_RELATIVE);
    room -= got;
  }
  if (allFramesTaken(*out_)) {
    drain_ = pa_stream_drain(stream_, drained, this);
  }
}

void PulseOutput::drained(pa_stream*, int success, void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  // libpulse lets go of the operation after this call; ours goes now.
  pa_operation_unref(p->drain_);
  p->drain_ = nullptr;
  if (success == 0 || p->out_ == nullptr) return;
  finishOutput(*p->out_);
  // The drained stream stays, idle, until the next output or Terminate:
  // letting go of it here would keep the loop's thread and the server busy
  // just when the caller wakes up to go on.
  p->endOutput();
}

void PulseOutput::armProgressCheck() {
  progressCheck_ = pa_context_rttime_new(
      context_, pa_rtclock_now() + kProgressCheckEvery, progressDue, this);
}

void PulseOutput::progressDue(pa_mainloop_api* api, pa_time_event* event,
                              const struct timeval*, void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  api->time_free(event);
  p->progressCheck_ = nullptr;
  if (p->out_ == nullptr || p->stream_ == nullptr) return;
  if (p->timing_ == nullptr) {
    p->timing_ = pa_stream_update_timing_info(p->stream_, timingUpdated, p);
  }
  p->armProgressCheck();
}

void PulseOutput::timingUpdated(pa_stream*, int success, void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  pa_operation_unref(p->timing_);
  p->timing_ = nullptr;
  if (success != 0) p->checkProgress();
}

// Ends the output once its stream has played nothing for kStallLimit while
// not paused. With the ring empty and the data not ended, the feeder's read
// has stopped coming back (a read error); else the sink does not play (it
// is suspended, or the server is stuck). Runs with the lock held.
void PulseOutput::checkProgress() {
  if (out_ == nullptr || stream_ == nullptr) return;
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
  const pa_usec_t now = pa_rtclock_now();
  if (timing == nullptr) return;
  const auto playedUpTo = static_cast<uint64_t>(timing->read_index);
  if (paused_ || playedUpTo != playedUpTo_) {
    playedUpTo_ = playedUpTo;
    lastProgress_ = now;
    return;
  }
  if (now - lastProgress_ < kStallLimit) return;
  const bool starved =
      ringEmpty(*out_) && !out_->feederDone.load(std::memory_order_acquire);
  failOutput(*out_, starved ? kReadError : kNoAudioOutput, ETIMEDOUT);
  dropStream(/*tellServer=*/true);
}

// The output no longer touches the ring, and nothing asked for it can call
// back. Runs with the lock held.
void PulseOutput::endOutput() {
  out_ = nullptr;
  cancelOperation(&drain_);
  cancelOperation(&timing_);
  if (progressCheck_ != nullptr) {
    api()->time_free(progressCheck_);
    progressCheck_ = nullptr;
  }
}

// Lets go of the stream; with `tellServer`, what the server still holds of
// it is dropped and the stream closed at once. Runs with the lock held.
void PulseOutput::dropStream(bool tellServer) {
  endOutput();
  if (stream_ == nullptr) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  if (tellServer && pa_stream_get_state(stream_) == PA_STREAM_READY) {
    pa_operation* flush = pa_stream_flush(stream_, nullptr, nullptr);
    if (flush != nullptr) pa_operation_unref(flush);
    pa_stream_disconnect(stream_);
  }
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseOutput::framesAdded() {
  Locked lock(mainloop_);
  pump();
}

void PulseOutput::setPaused(bool paused) {
  Locked lock(mainloop_);
  if (stream_ == nullptr || out_ == nullptr) return;
  paused_ = paused;
  // The stall guard counts from the end of the pause.
  lastProgress_ = pa_rtclock_now();
  pa_operation* cork =
      pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr);
  if (cork != nullptr) pa_operation_unref(cork);
}

void PulseOutput::stop() {
  Locked lock(mainloop_);
  // An output that has ended (drained, or failed) leaves the server nothing
  // to flush: its stream goes with the next output or with the connection.
  if (out_ == nullptr) return;
  dropStream(/*tellServer=*/true);
}

}  // namespace

OutputDevice openPulseOutput(const char* sink, int* err, bool* serverAnswered) {
  *serverAnswered = false;
  auto* output = newDevice<PulseOutput>();
  if (output == nullptr) {
    *err = ENOMEM;
    return {};
  }
  if (!output->connect(sink, err, serverAnswered)) {
    deleteDevice<PulseOutput>(output);
    return {};
  }
  return tableOf(output);
}

}  // namespace ovwdsk
