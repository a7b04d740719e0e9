/*
 * Runs a job on a detached thread and waits on a condition until the thread reports it done or the
 * deadline passes. Both sides share a heap CallState that starts with two references, and
 * whichever releases last destroys it. On timeout the waiter marks the state abandoned under the
 * mutex, and the thread then calls abandon instead of signalling. When allocation or thread start
 * fails, the work runs inline.
 */
#include "driver/deadline_call.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "driver/sync.h"

namespace ovwdsk {
namespace {

// Shared by the caller and the thread, each holding a reference; whichever
// lets go last frees it, as the thread may outlive a caller that gave up.
struct CallState {
  Mutex mutex;
  Condition finished;
  std::atomic<int> references{2};
  void (*work)(void*) = nullptr;
  void (*abandon)(void*) = nullptr;
  void* job = nullptr;
  bool done = false;
  bool abandoned = false;
};

void release(CallState* state) {
  // fetch_sub returns the prior count, so 1 means this was the last reference.
  if (state->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    state->~CallState();
    std::free(state);
  }
}

void* runCall(void* arg) {
  auto* state = static_cast<CallState*>(arg);
  state->work(state->job);
  {
    MutexLock lock(state->mutex);
    // Both sides decide under the mutex, so the job is either returned or abandoned, never both.
    if (state->abandoned) {
      state->abandon(state->job);
    } else {
      state->done = true;
      state->finished.broadcast();
    }
  }
  release(state);
  return nullptr;
}

}  // namespace

bool callWithDeadline(void (*work)(void*), void (*abandon)(void*), void* job,
                      int deadlineMs) {
  void* memory = std::malloc(sizeof(CallState));
  if (memory == nullptr) {
    work(job);
    return true;
  }
  auto* state = new (memory) CallState;
  state->work = work;
  state->abandon = abandon;
  state->job = job;
  pthread_t thread;
  if (startThread(&thread, runCall, state, /*detached=*/true) != 0) {
    // The thread never ran, so its reference will never be released; destroy directly.
    state->~CallState();
    std::free(memory);
    work(job);
    return true;
  }
  const int64_t giveUp = monotonicNanos() + deadlineMs * kNanosPerMilli;
  bool done = false;
  {
    MutexLock lock(state->mutex);
    // The loop absorbs spurious wakeups before the deadline.
    while (!state->done && monotonicNanos() < giveUp) {
      state->finished.waitUntil(state->mutex, giveUp);
    }
    done = state->done;
    state->abandoned = !done;
  }
  release(state);
  return done;
}

}  // namespace ovwdsk
