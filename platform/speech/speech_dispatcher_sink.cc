// The speech-dispatcher sink. All libspeechd calls happen on one worker
// thread: the program only appends to a queue under a mutex, so a speech
// service that is missing, slow or hung never holds up play.
//
// The worker hands speech-dispatcher one utterance at a time and waits for
// the service to report its end. The service then never holds more than the
// utterance being spoken, and a cut can silence exactly that one: its
// cancel command would drop every message of ours it holds, later ones too.
#include <dirent.h>
#include <libspeechd.h>
#include <signal.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/speech/speech.h"
#include "platform/voice_activity.h"

namespace platform {
namespace {

struct QueuedUtterance {
  std::uint64_t number;
  Utterance utterance;
};

// What the program and the worker share. The worker owns it jointly with
// the sink: a worker left behind by the sink's destructor goes on using it
// safely.
struct SinkState {
  std::string clientName;
  VoiceSettings settings;
  // Told whether utterances are queued or spoken; may be null.
  std::shared_ptr<VoiceActivity> activity;

  std::mutex mutex;
  std::condition_variable wake;      // the worker waits on this
  std::condition_variable finished;  // the destructor waits on this
  std::deque<QueuedUtterance> queue;
  std::uint64_t lastNumber = 0;
  std::uint64_t cutThrough = 0;
  std::uint64_t speaking = 0;  // number held by the service, 0 if none
  // The service numbers the messages it takes, in the order it takes them.
  // The worker waits for the one it handed over last; an event of an
  // earlier one it gave up on waiting for comes too late to count.
  std::size_t lastBegun = 0;     // highest message reported begun
  std::size_t lastFinished = 0;  // highest reported ended or cancelled
  std::size_t lastEnded = 0;     // highest reported ended, not cancelled
  // Our numbers of the utterances spoken to their end, not yet taken.
  std::deque<std::uint64_t> spokenToEnd;
  bool connecting = true;
  bool broken = false;  // the service is out of reach: silence from now on
  std::string failure;  // not yet reported
  std::string note;     // settings not taken, not yet reported
  bool stopping = false;
  bool workerDone = false;
};

// libspeechd's event callbacks carry no pointer of ours, only the client id
// of the connection; this finds the state of that connection. It is never
// destroyed, since the library's event thread may call in while the
// program exits.
class EventRouter {
 public:
  static EventRouter& instance() {
    static EventRouter* router = new EventRouter;
    return *router;
  }
  void add(std::size_t client, const std::shared_ptr<SinkState>& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    states_[client] = state;
  }
  void remove(std::size_t client) {
    std::lock_guard<std::mutex> lock(mutex_);
    states_.erase(client);
  }
  std::shared_ptr<SinkState> find(std::size_t client) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = states_.find(client);
    return it == states_.end() ? nullptr : it->second.lock();
  }

 private:
  std::mutex mutex_;
  std::map<std::size_t, std::weak_ptr<SinkState>> states_;
};

void onMessageEvent(std::size_t message, std::size_t client,
                    SPDNotificationType type) {
  std::shared_ptr<SinkState> state = EventRouter::instance().find(client);
  if (!state) return;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    std::size_t& last =
        type == SPD_EVENT_BEGIN ? state->lastBegun : state->lastFinished;
    last = std::max(last, message);
    if (type == SPD_EVENT_END) {
      state->lastEnded = std::max(state->lastEnded, message);
    }
  }
  state->wake.notify_all();
}

// Past this the service is taken to have lost an utterance's end (it cannot
// take that long to say it), and the next one is handed over.
std::chrono::milliseconds longestTime(const Utterance& utterance) {
  return std::chrono::milliseconds(3000 + 400 * utterance.text.size());
}

bool hasModule(SPDConnection* connection, const std::string& name) {
  char** modules = spd_list_modules(connection);
  bool found = false;
  for (char** m = modules; m != nullptr && *m != nullptr; ++m) {
    if (name == *m) found = true;
  }
  free_spd_modules(modules);
  return found;
}

// The voices of the output module in use.
bool hasVoice(SPDConnection* connection, const std::string& name) {
  SPDVoice** voices = spd_list_synthesis_voices(connection);
  bool found = false;
  for (SPDVoice** v = voices; v != nullptr && *v != nullptr; ++v) {
    if ((*v)->name != nullptr && name == (*v)->name) found = true;
  }
  free_spd_voices(voices);
  return found;
}

std::string moduleInUse(SPDConnection* connection) {
  char* name = spd_get_output_module(connection);
  std::string module = name != nullptr ? name : "";
  std::free(name);
  return module;
}

// Applies the settings and returns a note of those the service does not
// know, which it would otherwise take in silence: they are left out, and
// the service's own module or voice speaks.
std::string applySettings(SPDConnection* connection,
                          const VoiceSettings& settings) {
  std::string note;
  auto addNote = [&note](const std::string& text) {
    note += (note.empty() ? "" : "; ") + text;
  };
  if (!settings.outputModule.empty()) {
    if (hasModule(connection, settings.outputModule)) {
      spd_set_output_module(connection, settings.outputModule.c_str());
    } else {
      addNote("speech-dispatcher has no output module named " +
              settings.outputModule + ", its own is used");
    }
  }
  if (!settings.language.empty()) {
    spd_set_language(connection, settings.language.c_str());
  }
  if (!settings.voice.empty()) {
    if (hasVoice(connection, settings.voice)) {
      spd_set_synthesis_voice(connection, settings.voice.c_str());
    } else {
      std::string module = moduleInUse(connection);
      addNote("speech-dispatcher has no voice named " + settings.voice +
              (module.empty() ? std::string() : " for " + module) +
              ", its own is used");
    }
  }
  if (settings.rate) spd_set_voice_rate(connection, *settings.rate);
  if (settings.pitch) spd_set_voice_pitch(connection, *settings.pitch);
  if (settings.volume) spd_set_volume(connection, *settings.volume);
  return note;
}

// Queues a CHAR or KEY command and returns the number the service gives
// the message, or -1. libspeechd's spd_char and spd_key say only whether
// it was queued; the reply names the number ("225-17").
int queueWithNumber(SPDConnection* connection, const char* command,
                    const std::string& argument) {
  if (spd_execute_command(connection, "SET SELF PRIORITY message") != 0) {
    return -1;
  }
  std::string line = std::string(command) + " " + argument;
  char* reply = nullptr;
  int result = spd_execute_command_with_reply(connection, line.c_str(), &reply);
  int number = -1;
  if (result == 0 && reply != nullptr &&
      std::sscanf(reply, "225-%d", &number) != 1) {
    number = -1;
  }
  std::free(reply);
  return number;
}

// Hands one utterance to the service; returns the number the service gave
// its message, or -1 when the service is out of reach.
int handOver(SPDConnection* connection, const Utterance& utterance) {
  switch (utterance.kind) {
    case ConsoleChannel::Spoken::kCharacter:
      return queueWithNumber(connection, "CHAR", utterance.text);
    case ConsoleChannel::Spoken::kKey:
      return queueWithNumber(connection, "KEY", utterance.text);
    case ConsoleChannel::Spoken::kText:
      break;
  }
  return spd_say(connection, SPD_MESSAGE, utterance.text.c_str());
}

// Called with the lock held, after each change of the queue or of what is
// spoken: the clips sound under the voice while it has lines to say.
void noteActivity(SinkState& s) {
  if (s.activity) s.activity->setBusy(s.speaking != 0 || !s.queue.empty());
}

// Called with the lock held: nothing more will be spoken.
void breakDown(SinkState& s, std::string failure) {
  if (!s.broken) s.failure = std::move(failure);  // told once only
  s.broken = true;
  s.connecting = false;
  s.queue.clear();
  s.speaking = 0;
  noteActivity(s);
}

SPDConnection* connect(SinkState& s) {
  char* error = nullptr;
  SPDConnection* connection =
      spd_open2(s.clientName.c_str(), "main", nullptr, SPD_MODE_THREADED,
                nullptr, /*autospawn=*/1, &error);
  std::string why = error != nullptr ? error : "";
  std::free(error);
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) {
    why.pop_back();
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  if (connection == nullptr) {
    breakDown(s, "cannot reach speech-dispatcher" +
                     (why.empty() ? std::string() : ": " + why));
  }
  return connection;
}

// Whether a thread of this process is blocked reading descriptor `fd`.
bool someThreadReads(int fd) {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  bool reads = false;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream file(std::string("/proc/self/task/") + task->d_name +
                       "/syscall");
    long number = -1;
    std::string first;
    if (!(file >> number >> first)) continue;
    if (number == SYS_read && std::strtol(first.c_str(), nullptr, 16) == fd) {
      reads = true;
      break;
    }
  }
  closedir(tasks);
  return reads;
}

// spd_close cancels libspeechd's event reader and destroys the locks it
// shares with it before the reader has ended. A reader cancelled while it
// still waits for its last reply to be taken goes on using them after they
// are gone; a reader blocked on the socket for the next line uses nothing
// else. Right after a command the reader may not be back there yet: close
// once it is. A reader that ended with a broken connection reads no more,
// hence the bound, and no wait at all where the break is known.
void closeWhenTheReaderWaits(SPDConnection* connection, bool broken) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (!broken && !someThreadReads(connection->socket) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  spd_close(connection);
}

// By value on purpose: this is the worker's own share of the state, which
// keeps it alive when the sink leaves the worker behind.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void runWorker(std::shared_ptr<SinkState> state) {
  // A write to a service that went away must fail, not end the program.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  SinkState& s = *state;
  SPDConnection* connection = connect(s);
  std::size_t client = 0;
  if (connection != nullptr) {
    client = static_cast<std::size_t>(spd_get_client_id(connection));
    EventRouter::instance().add(client, state);
    connection->callback_begin = onMessageEvent;
    connection->callback_end = onMessageEvent;
    connection->callback_cancel = onMessageEvent;
    spd_set_notification_on(connection, SPD_BEGIN);
    spd_set_notification_on(connection, SPD_END);
    spd_set_notification_on(connection, SPD_CANCEL);
    std::string note = applySettings(connection, s.settings);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.note = std::move(note);
    s.connecting = false;
  }

  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
    if (s.stopping) break;
    QueuedUtterance next = std::move(s.queue.front());
    s.queue.pop_front();
    s.speaking = next.number;
    lock.unlock();
    // The message's number; its events may come before this returns.
    int result = handOver(connection, next.utterance);
    lock.lock();
    if (result < 0) {
      breakDown(s, "lost the connection to speech-dispatcher");
      continue;
    }
    auto message = static_cast<std::size_t>(result);
    auto deadline =
        std::chrono::steady_clock::now() + longestTime(next.utterance);
    bool cancelled = false;
    while (!s.stopping && !s.broken && s.lastFinished < message) {
      // A cancel that reaches the service after it has handed the message
      // to its synthesizer but before speech begins can be lost, and the
      // message is then said in full: cut once it has begun.
      bool begun = s.lastBegun >= message;
      if (!cancelled && begun && s.cutThrough >= s.speaking) {
        cancelled = true;
        lock.unlock();
        result = spd_cancel(connection);
        lock.lock();
        if (result < 0)
          breakDown(s, "lost the connection to speech-dispatcher");
        continue;
      }
      if (s.wake.wait_until(lock, deadline) == std::cv_status::timeout) break;
    }
    // Its end, not its cancel: the service said all of it.
    if (s.lastEnded >= message && !s.broken) {
      s.spokenToEnd.push_back(next.number);
      if (s.spokenToEnd.size() > SpeechSink::kLongestEndNews)
        s.spokenToEnd.pop_front();
    }
    s.speaking = 0;
    noteActivity(s);
  }
  const bool broken = s.broken;
  lock.unlock();

  if (connection != nullptr) {
    EventRouter::instance().remove(client);
    closeWhenTheReaderWaits(connection, broken);
  }
  lock.lock();
  s.workerDone = true;
  s.finished.notify_all();
}

class SpeechDispatcherSink : public SpeechSink {
 public:
  SpeechDispatcherSink(std::string clientName, VoiceSettings settings,
                       std::shared_ptr<VoiceActivity> activity)
      : state_(std::make_shared<SinkState>()) {
    state_->clientName = std::move(clientName);
    state_->settings = std::move(settings);
    state_->activity = std::move(activity);
    worker_ = std::thread(runWorker, state_);
  }

  ~SpeechDispatcherSink() override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
    // A worker stuck in a hung service is left behind rather than holding
    // up the end of the program; it holds its own share of the state.
    bool done = state_->finished.wait_for(
        lock, std::chrono::milliseconds(kSpeechWorkerGraceMs),
        [this] { return state_->workerDone; });
    lock.unlock();
    if (done) {
      worker_.join();
    } else {
      worker_.detach();
    }
  }

  std::uint64_t say(Utterance utterance) override {
    std::uint64_t number;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      number = ++state_->lastNumber;
      if (state_->broken) return number;
      state_->queue.push_back({number, std::move(utterance)});
      noteActivity(*state_);
    }
    state_->wake.notify_all();
    return number;
  }

  void cutThrough(std::uint64_t last) override {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (last <= state_->cutThrough) return;
      state_->cutThrough = last;
      auto& q = state_->queue;
      q.erase(std::remove_if(q.begin(), q.end(),
                             [last](const QueuedUtterance& u) {
                               return u.number <= last;
                             }),
              q.end());
      noteActivity(*state_);
    }
    state_->wake.notify_all();
  }

  bool busy() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->connecting || state_->speaking != 0 ||
           !state_->queue.empty();
  }

  std::string takeFailure() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::string failure;
    failure.swap(state_->failure);
    return failure;
  }

  std::string takeNote() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::string note;
    note.swap(state_->note);
    return note;
  }

  std::vector<std::uint64_t> takeSpokenToEnd() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<std::uint64_t> numbers(state_->spokenToEnd.begin(),
                                       state_->spokenToEnd.end());
    state_->spokenToEnd.clear();
    return numbers;
  }

 private:
  std::shared_ptr<SinkState> state_;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<SpeechSink> makeSpeechDispatcherSink(
    const std::string& clientName, const VoiceSettings& settings,
    std::shared_ptr<VoiceActivity> activity) {
  return std::make_unique<SpeechDispatcherSink>(clientName, settings,
                                                std::move(activity));
}

}  // namespace platform
