/* Preloaded into a sound player by bench/player_phases.py: notes on the
 * monotonic clock when the player reaches each step of a libpulse playback,
 * and writes the times to the file named by PHASE_PROBE_OUT when the
 * process ends. Each wrapper passes its call on unchanged. The libpulse
 * functions are found in the library itself, and the probe calls none of
 * them by name, so that it also works in a player that loads libpulse with
 * dlopen (RTLD_LOCAL) after start-up. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double started, connecting, ready, streaming, firstWrite, drained;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void* real(const char* name) {
  void* library = dlopen("libpulse.so.0", RTLD_LAZY | RTLD_NOLOAD);
  void* f = library ? dlsym(library, name) : NULL;
  return f ? f : dlsym(RTLD_NEXT, name);
}

__attribute__((constructor)) static void atStart(void) { started = now(); }

int pa_context_connect(pa_context* c, const char* server,
                       pa_context_flags_t flags, const pa_spawn_api* api) {
  static int (*next)(pa_context*, const char*, pa_context_flags_t,
                     const pa_spawn_api*);
  if (!next) next = real("pa_context_connect");
  if (!connecting) connecting = now();
  return next(c, server, flags, api);
}

static pa_context_notify_cb_t stateCallback;

static void stateChanged(pa_context* c, void* user) {
  static pa_context_state_t (*stateOf)(const pa_context*);
  if (!stateOf) stateOf = real("pa_context_get_state");
  if (!ready && stateOf(c) == PA_CONTEXT_READY) ready = now();
  if (stateCallback) stateCallback(c, user);
}

void pa_context_set_state_callback(pa_context* c, pa_context_notify_cb_t cb,
                                   void* user) {
  static void (*next)(pa_context*, pa_context_notify_cb_t, void*);
  if (!next) next = real("pa_context_set_state_callback");
  stateCallback = cb;
  next(c, cb ? stateChanged : NULL, user);
}

int pa_stream_connect_playback(pa_stream* s, const char* dev,
                               const pa_buffer_attr* attr,
                               pa_stream_flags_t flags,
                               const pa_cvolume* volume, pa_stream* sync) {
  static int (*next)(pa_stream*, const char*, const pa_buffer_attr*,
                     pa_stream_flags_t, const pa_cvolume*, pa_stream*);
  if (!next) next = real("pa_stream_connect_playback");
  if (!streaming) streaming = now();
  return next(s, dev, attr, flags, volume, sync);
}

int pa_stream_write(pa_stream* s, const void* data, size_t bytes,
                    pa_free_cb_t freeData, int64_t offset,
                    pa_seek_mode_t seek) {
  static int (*next)(pa_stream*, const void*, size_t, pa_free_cb_t, int64_t,
                     pa_seek_mode_t);
  if (!next) next = real("pa_stream_write");
  if (!firstWrite) firstWrite = now();
  return next(s, data, bytes, freeData, offset, seek);
}

static pa_stream_success_cb_t drainCallback;

static void drainConfirmed(pa_stream* s, int success, void* user) {
  if (!drained) drained = now();
  if (drainCallback) drainCallback(s, success, user);
}

pa_operation* pa_stream_drain(pa_stream* s, pa_stream_success_cb_t cb,
                              void* user) {
  static pa_operation* (*next)(pa_stream*, pa_stream_success_cb_t, void*);
  if (!next) next = real("pa_stream_drain");
  drainCallback = cb;
  return next(s, drainConfirmed, user);
}

__attribute__((destructor)) static void atEnd(void) {
  const char* path = getenv("PHASE_PROBE_OUT");
  if (!path) return;
  char line[256];
  const int n = snprintf(
      line, sizeof line, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", started,
      connecting, ready, streaming, firstWrite, drained, now());
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)n) != n) {
  }
  close(fd);
}
