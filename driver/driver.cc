// The disk-wave driver: plays one wave file at a time through the sound
// server, or ALSA where none answers (output_device.h).
//
// How the output runs. Start output opens the file through our own duplicate
// of the caller's descriptor (wave_source.h) and decodes it into a ring of
// decoded frames as large as the disk buffer the caller lent us. The ring is
// the driver's own memory, so that a read that never comes back can never
// write into the caller's buffer after it has been given back. The first half
// is filled at once by the caller's thread, the rest by a feeder thread that
// tops the ring up whenever there is room. The output device, which stands
// where the card's interrupt stood, only copies frames out of the ring: it
// never touches the file, so a slow disk can at worst cause a gap, never a
// stalled device. The stream is opened in the file's own rate, channel count
// and sample format, so the file's samples reach the device unchanged unless
// the device itself must convert them.
//
// The status word is set nonzero by Start output and falls to 0 when the
// device confirms that the last frame has been played (the server's drain,
// or ALSA's), or at once on Stop. After the word is 0 nothing of ours
// touches the caller's buffers or descriptor again.
//
// Once the output runs, a stuck read (a hung disk, a decoder that never
// returns) must not hold the caller either (the first half of the ring,
// decoded by Start output itself, has no deadline): when the device has
// wanted frames the ring did not have for 5 seconds, it ends the output as a
// read error, and Stop waits 1 second for the feeder, then leaves it to
// itself. Its file and ring are then never released and the driver answers
// code 2 to every later Start output.

#include <errno.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/driver_codes.h"
#include "driver/gain_stage.h"
#include "driver/output.h"
#include "driver/output_device.h"
#include "driver/ovwdsk_abi.h"
#include "driver/settings.h"
#include "driver/sync.h"
#include "driver/voice_activity_map.h"
#include "driver/wave_source.h"
#include "platform/voice_activity_record.h"

namespace ovwdsk {
namespace {

constexpr size_t kUnitBytes = 4096;

struct Driver {
  Mutex callMutex;
  DriverSettings settings;
  OutputDevice device;  // chosen at Initialise
  unsigned char* diskBuffer = nullptr;
  size_t diskBufferBytes = 0;
  void* dmaBuffer = nullptr;
  uint16_t* statusWord = nullptr;
  uint16_t errorCode = 0;
  uint16_t hostErrno = 0;
  bool wedged = false;  // a feeder that never came back holds the output
  // The game's voice-activity record, looked for at Initialise, and the
  // variable's text it was found by (looked for again when that changes).
  // A record once mapped stays mapped for the life of the process: a device
  // thread left behind by Stop may still read it.
  bool voiceLookedFor = false;
  char voiceName[16] = {};
  const platform::VoiceActivityRecord* voice = nullptr;
  Output output;
};

// Never destroyed: a feeder thread may outlive a caller that ends without
// Terminate.
alignas(Driver) unsigned char driverStore[sizeof(Driver)];
pthread_once_t driverMade = PTHREAD_ONCE_INIT;

Driver& driver() {
  pthread_once(&driverMade, [] { new (driverStore) Driver; });
  return *std::launder(reinterpret_cast<Driver*>(driverStore));
}

bool haveDevice(const Driver& d) { return d.device.self != nullptr; }

// ---- the feeder ------------------------------------------------------------

// Decodes into the free part of the ring, at most `limit` bytes in all.
// Returns false once the data has ended (feederDone is then set).
bool fillRing(Output& out, size_t limit) {
  const size_t frameBytes = out.frameBytes;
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
        out.failErrno.store(errno);
        out.failCode.store(kReadError);
      }
      out.feederDone.store(true, std::memory_order_release);
      return false;
    }
    out.writeBytes.store(write + got * frameBytes, std::memory_order_release);
    filled += got * frameBytes;
  }
  return true;
}

// Runs the feeder until the data ends or Stop; `arg` is the Driver.
void* feederLoop(void* arg) {
  Driver& d = *static_cast<Driver*>(arg);
  Output* out = &d.output;
  const OutputDevice device = d.device;
  while (!out->stopFeeder.load(std::memory_order_acquire)) {
    const bool more = fillRing(*out, out->capacity);
    MutexLock lock(out->wakeMutex);
    // Checked under the lock that Stop takes to set it: a read that came
    // back after Stop gave up on it must not reach a device that Terminate
    // may have closed.
    if (out->stopFeeder.load(std::memory_order_acquire)) break;
    device.framesAdded(device.self);
    if (!more) break;
    out->wake.waitUntil(out->wakeMutex, monotonicNanos() + 10 * kNanosPerMilli);
  }
  out->feederExited.store(true, std::memory_order_release);
  return nullptr;
}

// ---- the caller's side ---------------------------------------------------

void setError(Driver& d, uint16_t code, int err = 0) {
  d.errorCode = code;
  d.hostErrno = static_cast<uint16_t>(err);
}

bool outputRunning(Driver& d) { return d.output.playing.load(); }

// Takes over an error that ended the output by itself, for Get error.
void collectFailure(Driver& d) {
  Output& out = d.output;
  const uint16_t code = out.failCode.exchange(0);
  if (code != 0 && d.errorCode == 0) setError(d, code, out.failErrno.load());
}

// Brings the output to rest: the device no longer reads the ring, the
// feeder has ended, the file is closed and the status word is 0.
void haltOutput(Driver& d) {
  Output& out = d.output;
  const bool wasRunning = out.playing.exchange(false);
  if (haveDevice(d)) d.device.stop(d.device.self);
  {
    MutexLock lock(out.wakeMutex);
    out.stopFeeder.store(true);
  }
  out.wake.broadcast();
  if (out.feederStarted) {
    out.feederStarted = false;
    const int64_t giveUp = monotonicNanos() + 1000 * kNanosPerMilli;
    while (!out.feederExited.load(std::memory_order_acquire) &&
           monotonicNanos() < giveUp) {
      sleepMillis(1);
    }
    if (out.feederExited.load(std::memory_order_acquire)) {
      pthread_join(out.feeder, nullptr);
    } else {
      pthread_detach(out.feeder);
      d.wedged = true;
      if (d.errorCode == 0) setError(d, kReadError, ETIMEDOUT);
    }
  }
  collectFailure(d);
  if (!d.wedged) closeWaveSource(&out.source);
  if (wasRunning) storeStatus(out.status, 0);
}

// Maps the record the game names, unless the name is the one already
// looked for. A longer name than any descriptor number names no record.
void lookForVoice(Driver& d) {
  const char* name = getenv(platform::kVoiceActivityVariable);
  if (name == nullptr) name = "";
  const size_t length = strnlen(name, sizeof d.voiceName);
  if (length == sizeof d.voiceName) name = "";
  if (d.voiceLookedFor && strcmp(name, d.voiceName) == 0) return;
  d.voiceLookedFor = true;
  memcpy(d.voiceName, name, strlen(name) + 1);
  d.voice = mapVoiceActivity(name);
}

// The sound server if one answers within kOutputReadyLimitMs, else ALSA. A
// server that answers but has no sink of the name asked for is not passed
// over: the name was meant for it.
uint16_t initialise(Driver& d) {
  setError(d, kNoError);
  lookForVoice(d);
  if (haveDevice(d)) return 0;
  if (d.settings.outputDeviceTooLong) {
    setError(d, kNoAudioOutput, ENAMETOOLONG);
    return kNoAudioOutput;
  }
  int err = 0;
  bool serverAnswered = false;
  d.device = openPulseOutput(d.settings.outputDevice, &err, &serverAnswered);
  if (!haveDevice(d) && !serverAnswered) {
    // A server that took the connection and never answered is the cause
    // worth reporting, more than ALSA's missing device.
    const int serverErr = err;
    d.device = openAlsaOutput(d.settings.outputDevice, &err);
    if (serverErr == ETIMEDOUT) err = serverErr;
  }
  if (!haveDevice(d)) {
    setError(d, kNoAudioOutput, err);
    return kNoAudioOutput;
  }
  return 0;
}

void terminate(Driver& d) {
  haltOutput(d);
  if (haveDevice(d)) d.device.close(d.device.self);
  d.device = OutputDevice{};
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
  if (!haveDevice(d)) return refuse(kNoAudioOutput);
  if (d.dmaBuffer == nullptr) return refuse(kNoDmaBuffer);
  if (d.diskBuffer == nullptr) return refuse(kNoDiskBuffer);

  Output& out = d.output;
  int err = 0;
  const uint16_t code =
      openWaveSource(fd, &out.source, &err, /*openDeadlineMs=*/3000);
  if (code != kNoError) return refuse(code, err);
  const size_t frameBytes = static_cast<size_t>(out.source.frameBytes);
  const size_t ringFrames = d.diskBufferBytes / frameBytes;
  if (ringFrames == 0) {
    closeWaveSource(&out.source);
    return refuse(kNoDiskBuffer);
  }
  out.frameBytes = frameBytes;
  out.capacity = ringFrames * frameBytes;
  // Left uninitialised: only the pages the decoder writes become resident,
  // which for a short clip is a small part of the disk buffer's size.
  if (out.ringStoreBytes != out.capacity) {
    std::free(out.ringStore);
    out.ringStore = static_cast<unsigned char*>(std::malloc(out.capacity));
    out.ringStoreBytes = out.ringStore != nullptr ? out.capacity : 0;
  }
  if (out.ringStore == nullptr) {
    closeWaveSource(&out.source);
    return refuse(kOutOfMemory, ENOMEM);
  }
  out.ring = out.ringStore;
  out.readBytes.store(0);
  out.writeBytes.store(0);
  out.feederDone.store(false);
  out.stopFeeder.store(false);
  out.failCode.store(0);
  out.failErrno.store(0);
  out.status = d.statusWord;
  out.gain = GainStage{};
  out.gain.volume = effectsGain(d.settings.effectsVolume);
  out.gain.voice = d.voice;
  // Half the ring now, so that output begins with data in hand.
  fillRing(out, out.capacity / 2);
  out.playing.store(true);
  storeStatus(out.status, 1);
  StreamFormat format;
  format.rate = out.source.info.samplerate;
  format.channels = out.source.info.channels;
  format.kind = out.source.kind;
  const int refused = d.device.start(d.device.self, &out, format);
  if (refused != 0) {
    haltOutput(d);
    // The format is within our limits, so a refusal is the device's.
    return refuse(kNoAudioOutput, refused);
  }
  // Tops up the ring, if the file did not fit. A clip that did, which is
  // most of the game's, needs no thread.
  if (out.feederDone.load(std::memory_order_acquire)) return 0;
  out.feederExited.store(false);
  const int failed = startThread(&out.feeder, feederLoop, &d,
                                 /*detached=*/false);
  if (failed != 0) {
    out.feederExited.store(true);
    haltOutput(d);
    return refuse(kOutOfMemory, failed);
  }
  out.feederStarted = true;
  return 0;
}

uint16_t dispatch(Driver& d, OvwdskRegisters* r) {
  switch (r->function) {
    case OVWDSK_SET_SETTINGS:
      return parseSettings(static_cast<const char*>(r->address), &d.settings);
    case OVWDSK_QUERY_VERSION:
      if (r->cx != 1 || r->address == nullptr) return 1;
      *static_cast<uint32_t*>(r->address) = kDriverVersion;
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
      if (!outputRunning(d)) collectFailure(d);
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
      if (r->dx == 0 && outputRunning(d))
        d.device.setPaused(d.device.self, true);
      return 0;
    case OVWDSK_CONTINUE:
      if (r->dx == 0 && haveDevice(d)) d.device.setPaused(d.device.self, false);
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
  ovwdsk::MutexLock lock(d.callMutex);
  return ovwdsk::dispatch(d, registers);
}
