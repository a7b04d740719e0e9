// The disk-wave driver: plays one wave file at a time through SDL audio.
//
// How the output runs. Start output opens the file through our own duplicate
// of the caller's descriptor (wave_source.h) and decodes it into a ring of
// decoded frames as large as the disk buffer the caller lent us. The ring is
// the driver's own memory, so that a read that never comes back can never
// write into the caller's buffer after it has been given back. The first half
// is filled at once by the caller's thread, the rest by a feeder thread that
// tops the ring up whenever there is room. SDL's audio callback, which stands
// where the card's interrupt stood, only copies frames out of the ring: it
// never touches the file, so a slow disk can at worst cause a silent gap,
// never a stalled callback. The output device is opened with the file's own
// rate, channel count and sample format and no changes allowed, so SDL
// converts for the hardware when it must and the file's samples reach the
// device unchanged otherwise.
//
// The status word is set nonzero by Start output and falls to 0 once the last
// sample has been played. SDL does not say how much it and the device still
// hold, so the callback keeps a clock of its own: every frame handed to SDL
// since the device opened takes 1/rate seconds to play, and the device cannot
// have started playing before the first call, nor play a frame before the
// call that handed it. From the frames handed and the time of each call it
// keeps the earliest moment the device can have started (DeviceClock), and
// when it hands the last frames it knows the earliest moment they can have
// been played. The feeder thread, done with the file by then, sleeps until
// that moment and stores 0. Stop clears the word at once, after making sure
// the callback and the feeder have let go of the caller's buffers. After the
// word is 0 nothing of ours touches the caller's buffers or descriptor again.
//
// A stuck read (a hung disk, a decoder that never returns) must not hold the
// caller either: when the callback has found the ring empty for 5 seconds of
// output it ends the output as a read error, and Stop waits 1 second for the
// feeder, then leaves it to itself. Its file and ring are then never released
// and the driver answers code 2 to every later Start output.

#include <SDL.h>
#include <errno.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <semaphore>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/driver_codes.h"
#include "driver/ovwdsk_abi.h"
#include "driver/settings.h"
#include "driver/wave_source.h"

namespace ovwdsk {
namespace {

constexpr uint32_t kVersion = 0x0305;
constexpr size_t kUnitBytes = 4096;
// Frames per period of Initialise's check of the output device.
constexpr Uint16 kCheckFrames = 16;

// Where an output stands, as the audio callback sees it. Draining: the last
// frames have been handed to SDL and are still being played.
enum class Phase { kIdle, kPlaying, kDraining };

using SteadyClock = std::chrono::steady_clock;
constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             SteadyClock::now().time_since_epoch())
      .count();
}

// The open device's pace, as the callback sees it; touched by the callback
// only, and reset while no callback runs (before the device opens).
struct DeviceClock {
  double rate = 0;            // frames per second
  size_t frameBytes = 1;      // bytes of one frame in the callback's format
  int64_t heldLimitNs = 0;    // the most SDL and the device can hold
  uint64_t framesHanded = 0;  // since the device opened
  // The earliest moment the device can have begun playing its first frame.
  int64_t startNs = kNoTime;
};

struct Output {
  // Shared with the callback and the feeder.
  std::atomic<Phase> phase{Phase::kIdle};
  std::atomic<bool> paused{false};
  std::atomic<bool> feederDone{false};
  std::atomic<bool> stopFeeder{false};
  std::atomic<size_t> readBytes{0};   // total bytes taken by the callback
  std::atomic<size_t> writeBytes{0};  // total bytes put in by the feeder
  std::atomic<bool> readFailed{false};
  std::atomic<int> readErrno{0};
  uint16_t* status = nullptr;
  std::atomic<bool> feederExited{true};
  std::vector<unsigned char> ringStore;
  unsigned char* ring = nullptr;
  size_t capacity = 0;         // bytes, a whole number of frames
  size_t stallLimitBytes = 0;  // 5 seconds of output
  size_t stalledBytes = 0;     // callback only: output since the last data
  WaveSource source;
  std::thread feeder;
  std::mutex wakeMutex;
  std::condition_variable wake;
  DeviceClock clock;
  // Set by the callback with the phase kDraining: when the last frame of the
  // output has been played, on the steady clock.
  std::atomic<int64_t> endNs{0};
  // Wakes the feeder thread while it waits for the end: released by the
  // callback at kDraining, by Continue and by a halt.
  std::counting_semaphore<> ending{0};
};

struct Driver {
  std::mutex callMutex;
  DriverSettings settings;
  bool initialised = false;
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec deviceFormat{};
  unsigned char* diskBuffer = nullptr;
  size_t diskBufferBytes = 0;
  void* dmaBuffer = nullptr;
  uint16_t* statusWord = nullptr;
  uint16_t errorCode = 0;
  uint16_t hostErrno = 0;
  bool wedged = false;  // a feeder that never came back holds the output
  Output output;
};

Driver& driver() {
  // Never destroyed: a feeder thread may outlive a caller that ends without
  // Terminate, and the callback may run until the process exits.
  static Driver* const d = new Driver;
  return *d;
}

void storeStatus(uint16_t* status, uint16_t value) {
  if (status != nullptr) __atomic_store_n(status, value, __ATOMIC_SEQ_CST);
}

// ---- the audio side --------------------------------------------------------

int64_t framesToNs(const DeviceClock& clock, uint64_t frames) {
  return static_cast<int64_t>(static_cast<double>(frames) * 1e9 / clock.rate);
}

// Called at the start of each callback: brings the earliest start of the
// device up to date. A call later than the frames handed so far could have
// been played means the device ran dry (or this is its first call): it
// cannot have begun before now less those frames. When the calls run ahead
// of the clock by more than SDL and the device can hold (SDL's own timer
// outputs pace themselves in whole milliseconds), the start moves up.
void advanceClock(DeviceClock& clock, int64_t now) {
  const int64_t start = now - framesToNs(clock, clock.framesHanded);
  if (clock.startNs == kNoTime || start > clock.startNs) {
    clock.startNs = start;
  } else if (clock.startNs - start > clock.heldLimitNs) {
    clock.startNs = start + clock.heldLimitNs;
  }
}

void audioCallback(void* userdata, Uint8* stream, int len) {
  Output& out = *static_cast<Output*>(userdata);
  const size_t want = static_cast<size_t>(len);
  DeviceClock& clock = out.clock;
  advanceClock(clock, nowNs());
  const uint64_t handedBefore = clock.framesHanded;
  clock.framesHanded += want / clock.frameBytes;
  const Phase phase = out.phase.load(std::memory_order_acquire);
  if (phase != Phase::kPlaying || out.paused.load(std::memory_order_acquire)) {
    std::memset(stream, 0, want);
    return;
  }
  const bool done = out.feederDone.load(std::memory_order_acquire);
  const size_t read = out.readBytes.load(std::memory_order_relaxed);
  const size_t available =
      out.writeBytes.load(std::memory_order_acquire) - read;
  const size_t take = available < want ? available : want;
  const size_t at = read % out.capacity;
  const size_t first = take < out.capacity - at ? take : out.capacity - at;
  std::memcpy(stream, out.ring + at, first);
  std::memcpy(stream + first, out.ring, take - first);
  std::memset(stream + take, 0, want - take);
  out.readBytes.store(read + take, std::memory_order_release);
  if (take == 0 && !done) {
    out.stalledBytes += want;
    if (out.stalledBytes >= out.stallLimitBytes) {
      out.readErrno.store(ETIMEDOUT, std::memory_order_relaxed);
      out.readFailed.store(true, std::memory_order_relaxed);
      out.phase.store(Phase::kIdle, std::memory_order_release);
      storeStatus(out.status, 0);
      out.ending.release();
    }
    return;
  }
  out.stalledBytes = 0;
  if (done && take == available) {
    // The last frame handed is played no sooner than this.
    const uint64_t lastFrame = handedBefore + take / clock.frameBytes;
    out.endNs.store(clock.startNs + framesToNs(clock, lastFrame),
                    std::memory_order_relaxed);
    out.phase.store(Phase::kDraining, std::memory_order_release);
    out.ending.release();
  } else {
    out.wake.notify_one();
  }
}

// Decodes into the free part of the ring, at most `limit` bytes in all.
// Returns false once the data has ended (feederDone is then set).
bool fillRing(Output& out, size_t limit) {
  const size_t frameBytes = static_cast<size_t>(out.source.frameBytes);
  size_t filled = 0;
  while (filled < limit) {
    const size_t write = out.writeBytes.load(std::memory_order_relaxed);
    const size_t free =
        out.capacity - (write - out.readBytes.load(std::memory_order_acquire));
    const size_t at = write % out.capacity;
    size_t room = free < out.capacity - at ? free : out.capacity - at;
    if (room > limit - filled) room = limit - filled;
    const size_t frames = room / frameBytes;
    if (frames == 0) return true;
    bool failed = false;
    errno = 0;
    const size_t got =
        readWaveFrames(&out.source, out.ring + at, frames, &failed);
    if (got == 0) {
      if (failed) {
        out.readErrno.store(errno, std::memory_order_relaxed);
        out.readFailed.store(true, std::memory_order_relaxed);
      }
      out.feederDone.store(true, std::memory_order_release);
      return false;
    }
    out.writeBytes.store(write + got * frameBytes, std::memory_order_release);
    filled += got * frameBytes;
  }
  return true;
}

// Waits until the callback has handed the last frames and they have been
// played, then ends the output. Returns early when the output is halted.
void finishOutput(Output& out) {
  auto halted = [&] { return out.stopFeeder.load(std::memory_order_acquire); };
  while (out.phase.load(std::memory_order_acquire) == Phase::kPlaying) {
    if (halted()) return;
    out.ending.acquire();
  }
  // Ended otherwise: halted, or given up by the callback on a stuck read.
  if (out.phase.load(std::memory_order_acquire) != Phase::kDraining) return;
  const SteadyClock::time_point end{
      std::chrono::duration_cast<SteadyClock::duration>(
          std::chrono::nanoseconds(out.endNs.load()))};
  while (!halted() && SteadyClock::now() < end)
    out.ending.try_acquire_until(end);
  // A pause holds the word nonzero until Continue.
  while (!halted() && out.paused.load(std::memory_order_acquire)) {
    out.ending.acquire();
  }
  if (halted()) return;
  out.phase.store(Phase::kIdle, std::memory_order_release);
  storeStatus(out.status, 0);
}

void feederLoop(Output* out) {
  struct Exit {
    Output* out;
    ~Exit() { out->feederExited.store(true, std::memory_order_release); }
  } exit{out};
  while (!out->stopFeeder.load(std::memory_order_acquire) &&
         !out->feederDone.load(std::memory_order_acquire)) {
    if (!fillRing(*out, out->capacity)) break;
    std::unique_lock<std::mutex> lock(out->wakeMutex);
    out->wake.wait_for(lock, std::chrono::milliseconds(10));
  }
  finishOutput(*out);
}

// ---- the caller's side ---------------------------------------------------

void setError(Driver& d, uint16_t code, int err = 0) {
  d.errorCode = code;
  d.hostErrno = static_cast<uint16_t>(err);
}

bool outputRunning(Driver& d) {
  return d.output.phase.load(std::memory_order_acquire) != Phase::kIdle;
}

// Brings the output to rest: the callback no longer reads the ring, the
// feeder has ended, the file is closed and the status word is 0.
void haltOutput(Driver& d) {
  Output& out = d.output;
  if (d.device != 0) SDL_LockAudioDevice(d.device);
  const bool wasRunning = out.phase.load() != Phase::kIdle;
  out.phase.store(Phase::kIdle);
  out.paused.store(false);
  if (d.device != 0) SDL_UnlockAudioDevice(d.device);
  out.stopFeeder.store(true);
  out.wake.notify_all();
  out.ending.release();
  if (out.feeder.joinable()) {
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!out.feederExited.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (out.feederExited.load(std::memory_order_acquire)) {
      out.feeder.join();
    } else {
      out.feeder.detach();
      d.wedged = true;
      if (d.errorCode == 0) setError(d, kReadError, ETIMEDOUT);
    }
  }
  if (out.readFailed.load() && d.errorCode == 0) {
    setError(d, kReadError, out.readErrno.load());
  }
  out.readFailed.store(false);
  if (!d.wedged) closeWaveSource(&out.source);
  if (wasRunning) storeStatus(out.status, 0);
}

// Power of two frames per period: about 10 ms (8 to 16), and at most a
// quarter of the ring so that the feeder keeps ahead of the callback. Short
// periods end an output sooner (SDL waits two periods when it closes the
// device) while leaving the device room against underruns. A power of two,
// because SDL 2.26 was slower both to start and to close with other sizes
// (on its dummy output, 220 frames at 22050 Hz made a clip about 20 ms
// slower than 256).
Uint16 periodFrames(int rate, size_t ringFrames) {
  size_t frames = 64;
  while (frames * 2 <= static_cast<size_t>(rate) / 64 &&
         frames * 2 <= ringFrames / 4 && frames < 8192) {
    frames *= 2;
  }
  return static_cast<Uint16>(frames);
}

const char* deviceName(const Driver& d) {
  return d.settings.outputDevice.empty() ? nullptr
                                         : d.settings.outputDevice.c_str();
}

bool deviceHasFormat(const Driver& d, const SDL_AudioSpec& wanted) {
  return d.device != 0 && d.deviceFormat.freq == wanted.freq &&
         d.deviceFormat.format == wanted.format &&
         d.deviceFormat.channels == wanted.channels &&
         d.deviceFormat.samples == wanted.samples;
}

void closeDevice(Driver& d) {
  if (d.device != 0) SDL_CloseAudioDevice(d.device);
  d.device = 0;
}

// Opens the output device for `wanted` and starts it at once, so that its
// first request for samples comes now; the callback answers from the output
// as it stands (silence while there is none). Returns false when no device
// can be opened.
bool openDevice(Driver& d, const SDL_AudioSpec& wanted) {
  closeDevice(d);
  DeviceClock& clock = d.output.clock;
  clock = DeviceClock{};
  clock.rate = wanted.freq;
  clock.frameBytes = SDL_AUDIO_BITSIZE(wanted.format) / 8 * wanted.channels;
  // SDL's buffer and the device's own: a few periods at most.
  clock.heldLimitNs = framesToNs(clock, 4 * uint64_t{wanted.samples});
  SDL_AudioSpec obtained{};
  d.device = SDL_OpenAudioDevice(deviceName(d), 0, &wanted, &obtained, 0);
  if (d.device == 0) return false;
  SDL_PauseAudioDevice(d.device, 0);
  d.deviceFormat = wanted;
  return true;
}

SDL_AudioSpec requestFor(const Driver& d, int rate, SDL_AudioFormat format,
                         int channels, size_t ringFrames) {
  SDL_AudioSpec request{};
  request.freq = rate;
  request.format = format;
  request.channels = static_cast<Uint8>(channels);
  request.samples = periodFrames(rate, ringFrames);
  request.callback = audioCallback;
  request.userdata = const_cast<Output*>(&d.output);
  return request;
}

uint16_t initialise(Driver& d) {
  setError(d, kNoError);
  if (d.initialised) return 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    setError(d, kNoAudioOutput);
    return kNoAudioOutput;
  }
  // Make sure now that the output device opens, so that a missing output is
  // reported here. It is opened for good by Start output, in the file's
  // format, so that its first request takes the file's first frames rather
  // than a period of silence. The check asks for periods short enough that
  // SDL's wait for the device to drain when it closes (two periods, in whole
  // milliseconds) comes to nothing.
  SDL_AudioSpec check = requestFor(d, 22050, AUDIO_S16SYS, 1, 8192);
  check.samples = kCheckFrames;
  const bool opened = openDevice(d, check);
  closeDevice(d);
  if (!opened) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setError(d, kNoAudioOutput);
    return kNoAudioOutput;
  }
  d.initialised = true;
  return 0;
}

void terminate(Driver& d) {
  haltOutput(d);
  if (!d.initialised) return;
  closeDevice(d);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  d.initialised = false;
}

uint16_t startOutput(Driver& d, uint16_t handle, int fd) {
  auto refuse = [&](uint16_t code, int err = 0) {
    setError(d, code, err);
    return code;
  };
  if (handle != 0) return refuse(kBadHandle);
  if (outputRunning(d) || d.wedged) return refuse(kOutputRunning);
  haltOutput(d);  // an output that ended by itself: release what it held
  setError(d, kNoError);
  if (!d.initialised) return refuse(kNoAudioOutput);
  if (d.dmaBuffer == nullptr) return refuse(kNoDmaBuffer);
  if (d.diskBuffer == nullptr) return refuse(kNoDiskBuffer);

  Output& out = d.output;
  int err = 0;
  const uint16_t code =
      openWaveSource(fd, &out.source, &err, std::chrono::milliseconds(3000));
  if (code != kNoError) return refuse(code, err);
  const size_t frameBytes = static_cast<size_t>(out.source.frameBytes);
  const size_t ringFrames = d.diskBufferBytes / frameBytes;
  if (ringFrames == 0) {
    closeWaveSource(&out.source);
    return refuse(kNoDiskBuffer);
  }
  const SDL_AudioSpec wanted = requestFor(
      d, out.source.info.samplerate,
      out.source.kind == SampleKind::kInt16 ? AUDIO_S16SYS : AUDIO_F32SYS,
      out.source.info.channels, ringFrames);
  // A device open in another format closes now; the output opens its own
  // once the ring holds the first frames.
  const bool reuse = deviceHasFormat(d, wanted);
  if (!reuse) closeDevice(d);

  out.capacity = ringFrames * frameBytes;
  try {
    out.ringStore.assign(out.capacity, 0);
  } catch (const std::bad_alloc&) {
    closeWaveSource(&out.source);
    return refuse(kOutOfMemory, ENOMEM);
  }
  out.ring = out.ringStore.data();
  out.stallLimitBytes =
      static_cast<size_t>(out.source.info.samplerate) * frameBytes * 5;
  out.stalledBytes = 0;
  out.readBytes.store(0);
  out.writeBytes.store(0);
  out.feederDone.store(false);
  out.stopFeeder.store(false);
  out.readFailed.store(false);
  out.paused.store(false);
  while (out.ending.try_acquire()) {
  }
  out.status = d.statusWord;
  // Half the ring now, so that output begins with data in hand.
  fillRing(out, out.capacity / 2);
  storeStatus(out.status, 1);
  if (reuse) SDL_LockAudioDevice(d.device);
  out.phase.store(Phase::kPlaying, std::memory_order_release);
  if (reuse) SDL_UnlockAudioDevice(d.device);
  if (!reuse && !openDevice(d, wanted)) {
    haltOutput(d);
    // The format is within our limits, so a refusal is the device's.
    return refuse(kNoAudioOutput);
  }
  // Tops up the ring, if the file did not fit, and ends the output.
  out.feederExited.store(false);
  try {
    out.feeder = std::thread(feederLoop, &out);
  } catch (const std::system_error& e) {
    out.feederExited.store(true);
    haltOutput(d);
    return refuse(kOutOfMemory, e.code().value());
  }
  return 0;
}

uint16_t dispatch(Driver& d, OvwdskRegisters* r) {
  switch (r->function) {
    case OVWDSK_SET_SETTINGS:
      return parseSettings(static_cast<const char*>(r->address), &d.settings);
    case OVWDSK_QUERY_VERSION:
      if (r->cx != 1 || r->address == nullptr) return 1;
      *static_cast<uint32_t*>(r->address) = kVersion;
      return 0;
    case OVWDSK_SET_DISK_BUFFER:
      if (r->si != 0) return kBadHandle;
      if (outputRunning(d)) return kOutputRunning;
      d.diskBuffer = static_cast<unsigned char*>(r->address);
      d.diskBufferBytes = d.diskBuffer == nullptr ? 0 : r->cx * kUnitBytes;
      return 0;
    case OVWDSK_INITIALISE:
      return initialise(d);
    case OVWDSK_TERMINATE:
      terminate(d);
      return 0;
    case OVWDSK_SET_DMA_BUFFER:
      if (r->si != 0) return kBadHandle;
      d.dmaBuffer = r->cx == 0 ? nullptr : r->address;
      return 0;
    case OVWDSK_GET_ERROR:
      if (!outputRunning(d) && d.output.readFailed.load() && d.errorCode == 0) {
        setError(d, kReadError, d.output.readErrno.load());
      }
      r->dx = d.hostErrno;
      return d.errorCode;
    case OVWDSK_SET_STATUS_ADDRESS:
      if (r->si != 0) return kBadHandle;
      if (outputRunning(d)) return kOutputRunning;
      d.statusWord = static_cast<uint16_t*>(r->address);
      return 0;
    case OVWDSK_START_OUTPUT:
      return startOutput(d, r->dx, r->ax);
    case OVWDSK_PAUSE:
      if (r->dx == 0 && outputRunning(d)) d.output.paused.store(true);
      return 0;
    case OVWDSK_CONTINUE:
      if (r->dx == 0) {
        d.output.paused.store(false);
        d.output.ending.release();
      }
      return 0;
    case OVWDSK_STOP:
      if (r->dx == 0) haltOutput(d);
      return 0;
    default:
      return 0xFFFF;
  }
}

}  // namespace
}  // namespace ovwdsk

extern "C" __attribute__((visibility("default"))) uint16_t ovwdsk_call(
    OvwdskRegisters* registers) {
  if (registers == nullptr) return 0xFFFF;
  ovwdsk::Driver& d = ovwdsk::driver();
  std::lock_guard<std::mutex> lock(d.callMutex);
  return ovwdsk::dispatch(d, registers);
}
