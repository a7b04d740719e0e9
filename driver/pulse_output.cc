// Output through the sound server with libpulse. One connection, made at
// Initialise and kept until Terminate, carries every stream; a stream lives
// from Start output until the server confirms its drain (or Stop).
//
// The connection's mainloop is turned by the caller's thread until the
// first sound has begun, and by a thread of its own from then on. Initialise
// sends what the connection has to send at once (the cookie) and returns;
// the server reads it while the caller opens its file. Start output then
// turns the loop through the rest of the handshake, the stream's opening and
// its first frames, and only then starts the loop's thread, which plays the
// rest and confirms the drain. On the way to the first sound every answer of
// the server is read by the thread that waits for it: handing each one from
// a mainloop thread to the waiting caller cost a few tenths of a
// millisecond before every clip.
//
// Terminate leaves the thread to close the connection and end, and returns
// at once: stopping and joining the thread, and waiting for the close, cost
// every clip a few tenths of a millisecond at its very end, after the sound.
// The next Initialise, if one comes, frees what is left of it. A loop that
// never got its thread is closed by Terminate itself.
//
// The stream's write request stands where the card's interrupt stood: it
// copies whatever the ring holds, never touching the file. When the data has
// ended and the ring is empty, the stream is drained, and the status word
// falls in the server's confirmation of the drain.

#include <errno.h>
#include <poll.h>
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

// How long the server may ask for frames that the ring does not have before
// the output ends as a read error: a read that never comes back.
constexpr pa_usec_t kStallLimit = 5 * PA_USEC_PER_SEC;

void closeContext(pa_context* context) {
  pa_context_disconnect(context);
  pa_context_unref(context);
}

// libpulse's mainloop behind a lock of ours. Whichever thread turns the loop
// holds the lock, except while it sleeps in poll; every other call into the
// connection is made with the lock held.
struct Loop {
  pa_mainloop* mainloop = nullptr;
  Mutex mutex;
  // Signalled by the callbacks, for a caller that waits while the loop's
  // own thread turns it.
  Condition changed;
  pthread_t thread{};
  bool hasThread = false;
};

// The loop's poll: the lock is let go while it sleeps.
int pollUnlocked(struct pollfd* fds, unsigned long count, int timeoutMs,
                 void* loop) {
  Mutex& mutex = static_cast<Loop*>(loop)->mutex;
  mutex.unlock();
  const int ready = poll(fds, count, timeoutMs);
  const int err = errno;
  mutex.lock();
  errno = err;
  return ready;
}

Loop* newLoop() {
  void* memory = std::malloc(sizeof(Loop));
  if (memory == nullptr) return nullptr;
  auto* loop = new (memory) Loop;
  loop->mainloop = pa_mainloop_new();
  if (loop->mainloop == nullptr) {
    loop->~Loop();
    std::free(memory);
    return nullptr;
  }
  pa_mainloop_set_poll_func(loop->mainloop, pollUnlocked, loop);
  return loop;
}

pa_mainloop_api* apiOf(Loop* loop) {
  return pa_mainloop_get_api(loop->mainloop);
}

void* turnLoop(void* arg) {
  auto* loop = static_cast<Loop*>(arg);
  MutexLock lock(loop->mutex);
  pa_mainloop_run(loop->mainloop, nullptr);
  return nullptr;
}

// Hands the loop to a thread of its own. Called with the lock held; the
// thread starts turning once the caller lets go of it.
int startLoopThread(Loop* loop) {
  const int failed =
      startThread(&loop->thread, turnLoop, loop, /*detached=*/false);
  if (failed == 0) loop->hasThread = true;
  return failed;
}

// Turns the loop for what it can do without waiting: what the connection
// has queued to send goes out. Only while no thread turns the loop.
void turnWithoutWaiting(Loop* loop) {
  // Each turn may queue more (a packet, then its write); the bound only
  // keeps a source that never settles from holding the caller.
  for (int turns = 0;
       turns < 16 && pa_mainloop_iterate(loop->mainloop, 0, nullptr) > 0;
       ++turns) {
  }
}

// Ends the loop's thread, if it has one (it may have ended already), and
// joins it.
void stopLoopThread(Loop* loop) {
  if (!loop->hasThread) return;
  loop->mutex.lock();
  pa_mainloop_quit(loop->mainloop, 0);
  loop->mutex.unlock();
  pthread_join(loop->thread, nullptr);
  loop->hasThread = false;
}

// Frees a loop that no thread turns. What it still carries must have been
// closed.
void freeLoop(Loop* loop) {
  pa_mainloop_free(loop->mainloop);
  loop->~Loop();
  std::free(loop);
}

// The connection that the last Terminate left to its thread to close, and
// the thread's loop. Initialise and Terminate never run at once (the driver
// takes one call at a time).
struct Ending {
  Loop* loop = nullptr;
  pa_context* context = nullptr;  // null once closed
} ending;

// Runs on the loop's thread, with its lock held: the connection's end,
// and then the thread's.
void closeAndQuit(pa_mainloop_api* api, void*) {
  if (ending.context != nullptr) {
    closeContext(ending.context);
    ending.context = nullptr;
  }
  api->quit(api, 0);
}

// Frees what the last Terminate left: the thread has ended, or is stopped
// here, and a connection it had not come to yet is closed here.
void freeEnding() {
  if (ending.loop == nullptr) return;
  stopLoopThread(ending.loop);
  if (ending.context != nullptr) closeContext(ending.context);
  freeLoop(ending.loop);
  ending = Ending{};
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
  static void contextChanged(pa_context* context, void* self);
  static void streamChanged(pa_stream* stream, void* self);
  static void writeRequested(pa_stream* stream, size_t bytes, void* self);
  static void drained(pa_stream* stream, int success, void* self);
  static void sinkFound(pa_context* context, const pa_sink_info* info, int eol,
                        void* self);
  static void stallChecked(pa_mainloop_api* api, pa_time_event* event,
                           const struct timeval* when, void* self);
  void openStream();
  void pump();
  void endOutput();
  void dropStream(bool tellServer);
  bool waitForLoop();
  void waitFor(pa_operation* operation);
  bool waitUntilReady();
  void lostServer();

  Loop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* stallTimer_ = nullptr;
  Output* out_ = nullptr;
  char sink_[kMaxOutputDeviceName + 1] = {};  // empty: the default sink
  // Start output's stream, waiting for the connection to be ready.
  bool streamWanted_ = false;
  pa_sample_spec wanted_{};
  int streamError_ = 0;  // errno: the stream could not be opened
  bool sinkExists_ = false;
  bool draining_ = false;
};

PulseOutput::~PulseOutput() {
  if (loop_ == nullptr) return;
  {
    MutexLock lock(loop_->mutex);
    // The end of the connection ends the stream on the server too.
    dropStream(/*tellServer=*/false);
    // From here on nothing of the connection calls back into this object.
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
    }
    if (loop_->hasThread) {
      ending.loop = loop_;
      ending.context = context_;
      pa_mainloop_api_once(apiOf(loop_), closeAndQuit, nullptr);
      return;
    }
  }
  // No thread turns the loop: the connection is closed here.
  if (context_ != nullptr) closeContext(context_);
  freeLoop(loop_);
}

void PulseOutput::contextChanged(pa_context* context, void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  if (!PA_CONTEXT_IS_GOOD(state)) p->lostServer();
  if (state == PA_CONTEXT_READY && p->streamWanted_) p->openStream();
  p->loop_->changed.signal();
}

void PulseOutput::streamChanged(pa_stream* stream, void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  if (stream == p->stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
    p->lostServer();
  }
  p->loop_->changed.signal();
}

// The server went away or dropped the stream in the middle of an output:
// nothing more can be played, so the output ends with code 10.
void PulseOutput::lostServer() {
  if (out_ == nullptr) return;
  failOutput(*out_, kNoAudioOutput, EPIPE);
  out_ = nullptr;
}

void PulseOutput::sinkFound(pa_context*, const pa_sink_info* info, int eol,
                            void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  if (eol == 0 && info != nullptr) p->sinkExists_ = true;
  p->loop_->changed.signal();
}

// Waits for the loop to have done something, with the lock held: turns it
// here until it has a thread of its own, and from then on sleeps until a
// callback signals. False when the loop can no longer be turned.
bool PulseOutput::waitForLoop() {
  if (loop_->hasThread) {
    loop_->changed.wait(loop_->mutex);
    return true;
  }
  return pa_mainloop_iterate(loop_->mainloop, 1, nullptr) >= 0;
}

void PulseOutput::waitFor(pa_operation* operation) {
  if (operation == nullptr) return;
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
         waitForLoop()) {
  }
  // Given up on (the loop could not be turned): no answer may call back.
  if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
    pa_operation_cancel(operation);
  }
  pa_operation_unref(operation);
}

// Runs with the loop locked.
bool PulseOutput::waitUntilReady() {
  pa_context_state_t state;
  while ((state = pa_context_get_state(context_)) != PA_CONTEXT_READY &&
         PA_CONTEXT_IS_GOOD(state)) {
    if (!waitForLoop()) return false;
  }
  return state == PA_CONTEXT_READY;
}

bool PulseOutput::connect(const char* sink, int* err, bool* serverAnswered) {
  *serverAnswered = false;
  *err = ECONNREFUSED;
  if (std::strlen(sink) > kMaxOutputDeviceName) {
    *err = ENAMETOOLONG;
    return false;
  }
  std::strcpy(sink_, sink);
  freeEnding();
  loop_ = newLoop();
  if (loop_ == nullptr) return false;
  MutexLock lock(loop_->mutex);
  context_ = pa_context_new(apiOf(loop_), "OVWDSK.DRV");
  if (context_ == nullptr) return false;
  pa_context_set_state_callback(context_, contextChanged, this);
  // Never start a server: a console machine without one falls back to ALSA.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) <
      0) {
    return false;
  }
  // The server has answered once it has taken the connection. Unless a sink
  // must be looked for, the rest of the handshake (the cookie, the client's
  // name: two round trips) is left to Start output, which turns the loop
  // through it. A local socket that takes the connection has done so by now
  // (one that does not failed the connect above); a network server's answer
  // is waited for.
  const char* server = pa_context_get_server(context_);
  const bool local =
      server != nullptr &&
      (std::strncmp(server, "unix:", 5) == 0 || server[0] == '/');
  pa_context_state_t state;
  while (!local &&
         ((state = pa_context_get_state(context_)) == PA_CONTEXT_UNCONNECTED ||
          state == PA_CONTEXT_CONNECTING)) {
    if (!waitForLoop()) return false;
  }
  // The cookie goes out now, so that the server reads it while the caller
  // opens its file.
  turnWithoutWaiting(loop_);
  state = pa_context_get_state(context_);
  bool ready = PA_CONTEXT_IS_GOOD(state);
  if (ready && sink_[0] != '\0') {
    ready = waitUntilReady();
    if (ready) {
      *serverAnswered = true;
      waitFor(
          pa_context_get_sink_info_by_name(context_, sink_, sinkFound, this));
      if (!sinkExists_) {
        *err = ENOENT;
        ready = false;
      }
    }
  }
  if (ready) *serverAnswered = true;
  return ready;
}

int PulseOutput::start(Output* out, const StreamFormat& format) {
  pa_sample_spec sampleFormat{};
  sampleFormat.format =
      format.kind == SampleKind::kInt16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
  sampleFormat.rate = static_cast<uint32_t>(format.rate);
  sampleFormat.channels = static_cast<uint8_t>(format.channels);
  if (!pa_sample_spec_valid(&sampleFormat)) return EINVAL;

  MutexLock lock(loop_->mutex);
  dropStream(/*tellServer=*/true);
  // Set before the stream exists: the server's first request for frames,
  // which comes as the stream becomes ready, is then answered by whichever
  // thread turns the loop at once.
  out_ = out;
  draining_ = false;
  wanted_ = sampleFormat;
  streamError_ = 0;
  streamWanted_ = true;
  // With the handshake that Initialise began still going, the stream is
  // opened as soon as it ends (contextChanged).
  if (pa_context_get_state(context_) == PA_CONTEXT_READY) openStream();
  int result = 0;
  for (;;) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
      result = ECONNREFUSED;  // the handshake or the connection failed
      break;
    }
    if (streamError_ != 0) {
      result = streamError_;
      break;
    }
    if (stream_ != nullptr) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) {
        result = EIO;
        break;
      }
    }
    if (!waitForLoop()) {
      result = EIO;
      break;
    }
  }
  streamWanted_ = false;
  if (result == 0) {
    pump();
    if (!loop_->hasThread) {
      // The first frames (and the drain of a clip that fits) go out from
      // here; the loop's thread takes over from them.
      turnWithoutWaiting(loop_);
      result = startLoopThread(loop_);
    }
  }
  if (result != 0) dropStream(/*tellServer=*/true);
  return result;
}

// Opens the stream Start output asked for. Runs with the loop locked,
// once the connection is ready.
void PulseOutput::openStream() {
  streamWanted_ = false;
  pa_channel_map map;
  pa_channel_map_init_extend(&map, wanted_.channels, PA_CHANNEL_MAP_WAVEEX);
  stream_ = pa_stream_new(context_, "wave", &wanted_, &map);
  if (stream_ == nullptr) {
    streamError_ = ENOMEM;
    return;
  }
  pa_stream_set_state_callback(stream_, streamChanged, this);
  pa_stream_set_write_callback(stream_, writeRequested, this);
  // The server holds as much as the ring: the file is read ahead by no more
  // than the disk buffer the caller lent, as on the card.
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(out_->capacity);
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  if (pa_stream_connect_playback(stream_, sink_[0] == '\0' ? nullptr : sink_,
                                 &attr, PA_STREAM_NOFLAGS, nullptr,
                                 nullptr) < 0) {
    streamError_ = EIO;
  }
}

void PulseOutput::writeRequested(pa_stream*, size_t, void* self) {
  static_cast<PulseOutput*>(self)->pump();
}

// Hands the server what the ring holds, as much as it asks for; drains the
// stream once the data has ended. Runs with the loop locked.
void PulseOutput::pump() {
  if (stream_ == nullptr || out_ == nullptr || draining_) return;
  size_t room = pa_stream_writable_size(stream_);
  if (room == static_cast<size_t>(-1)) return;
  bool wrote = false;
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
    wrote = true;
  }
  pa_mainloop_api* api = apiOf(loop_);
  if (wrote && stallTimer_ != nullptr) {
    api->time_free(stallTimer_);
    stallTimer_ = nullptr;
  }
  if (allFramesTaken(*out_)) {
    draining_ = true;
    pa_operation* drain = pa_stream_drain(stream_, drained, this);
    if (drain != nullptr) pa_operation_unref(drain);
  } else if (room >= out_->frameBytes && stallTimer_ == nullptr) {
    stallTimer_ = pa_context_rttime_new(
        context_, pa_rtclock_now() + kStallLimit, stallChecked, this);
  }
}

void PulseOutput::stallChecked(pa_mainloop_api* api, pa_time_event* event,
                               const struct timeval*, void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  api->time_free(event);
  p->stallTimer_ = nullptr;
  if (p->out_ == nullptr) return;
  if (ringEmpty(*p->out_) &&
      !p->out_->feederDone.load(std::memory_order_acquire)) {
    failOutput(*p->out_, kReadError, ETIMEDOUT);
    p->dropStream(/*tellServer=*/true);
  } else {
    p->pump();
  }
}

void PulseOutput::drained(pa_stream* stream, int success, void* self) {
  auto* p = static_cast<PulseOutput*>(self);
  // A drain cut short by Stop or by a lost server has been dealt with.
  if (stream != p->stream_ || success == 0 || p->out_ == nullptr) return;
  finishOutput(*p->out_);
  // The drained stream stays, idle, until the next output or Terminate:
  // letting go of it here would keep this thread and the server busy just
  // when the caller wakes up to go on.
  p->endOutput();
}

// The output no longer touches the ring. Runs with the loop locked.
void PulseOutput::endOutput() {
  out_ = nullptr;
  if (stallTimer_ != nullptr) {
    apiOf(loop_)->time_free(stallTimer_);
    stallTimer_ = nullptr;
  }
}

// Lets go of the stream; with `tellServer`, what the server still holds of
// it is dropped and the stream closed at once. Runs with the mainloop
// locked.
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
  MutexLock lock(loop_->mutex);
  pump();
}

void PulseOutput::setPaused(bool paused) {
  MutexLock lock(loop_->mutex);
  if (stream_ != nullptr) {
    pa_operation* cork =
        pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr);
    if (cork != nullptr) pa_operation_unref(cork);
  }
}

void PulseOutput::stop() {
  MutexLock lock(loop_->mutex);
  // An output that has ended (drained, or failed) leaves the server nothing
  // to flush: its stream goes with the next output or with the connection.
  // Telling the server here would wake the loop's thread just as Terminate
  // follows and waits for the same lock.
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
