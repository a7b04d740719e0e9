// Locks, wake-ups, threads and the clock of the driver, straight on POSIX.
//
// The driver is loaded into every sndout run, once per clip the game plays,
// so it links no C++ runtime library: loading libstdc++ cost more time and
// memory than the rest of sndout's own start. These few wrappers are all of
// <thread>, <mutex> and <condition_variable> that it needs. The module is
// linked as C with --no-undefined, so a call into the C++ runtime that
// creeps back in fails the build.
#ifndef DRIVER_SYNC_H_
#define DRIVER_SYNC_H_

#include <pthread.h>
#include <stdint.h>
#include <time.h>

namespace ovwdsk {

// Nanoseconds on the monotonic clock.
inline int64_t monotonicNanos() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

inline constexpr int64_t kNanosPerMilli = 1000000;

inline void sleepMillis(int64_t millis) {
  timespec span{static_cast<time_t>(millis / 1000),
                static_cast<long>(millis % 1000 * kNanosPerMilli)};
  while (nanosleep(&span, &span) != 0) {
  }
}

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  ~Mutex() { pthread_mutex_destroy(&mutex_); }
  void lock() { pthread_mutex_lock(&mutex_); }
  void unlock() { pthread_mutex_unlock(&mutex_); }

 private:
  friend class Condition;
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() { mutex_.unlock(); }

 private:
  Mutex& mutex_;
};

// A condition variable whose deadlines are on the monotonic clock, so that
// a change of the wall clock neither cuts a wait short nor stretches it.
class Condition {
 public:
  Condition() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond_, &attr);
    pthread_condattr_destroy(&attr);
  }
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  ~Condition() { pthread_cond_destroy(&cond_); }

  // `mutex` is held by the caller.
  void wait(Mutex& mutex) { pthread_cond_wait(&cond_, &mutex.mutex_); }
  // False once `deadline` (monotonicNanos) has passed.
  bool waitUntil(Mutex& mutex, int64_t deadline) {
    const timespec when{static_cast<time_t>(deadline / 1000000000),
                        static_cast<long>(deadline % 1000000000)};
    return pthread_cond_timedwait(&cond_, &mutex.mutex_, &when) == 0;
  }
  void signal() { pthread_cond_signal(&cond_); }
  void broadcast() { pthread_cond_broadcast(&cond_); }

 private:
  pthread_cond_t cond_;
};

// Starts `body(arg)` on a thread of its own, detached when `detached` (then
// nobody joins it). Returns 0 or the errno of the failure.
inline int startThread(pthread_t* thread, void* (*body)(void*), void* arg,
                       bool detached) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  const int rc = pthread_create(thread, &attr, body, arg);
  pthread_attr_destroy(&attr);
  return rc;
}

}  // namespace ovwdsk

#endif  // DRIVER_SYNC_H_
