// The speech-dispatcher sink. All libspeechd calls happen on one worker
// thread: the program only appends to a short queue under a mutex, so a
// speech service that is missing, slow or hung never holds up play.
#include <libspeechd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/speech/speech.h"

namespace platform {
namespace {

class SpeechDispatcherSink : public SpeechSink {
 public:
  explicit SpeechDispatcherSink(std::string clientName)
      : clientName_(std::move(clientName)) {
    worker_ = std::thread([this] { run(); });
  }

  ~SpeechDispatcherSink() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    // A worker stuck in a hung service is left behind rather than holding
    // up the end of the program.
    std::unique_lock<std::mutex> lock(mutex_);
    if (finished_.wait_for(lock, std::chrono::milliseconds(300),
                           [this] { return workerDone_; })) {
      lock.unlock();
      worker_.join();
    } else {
      lock.unlock();
      worker_.detach();
    }
  }

  void say(std::string text) override { push(Op{false, std::move(text)}); }
  void cancel() override { push(Op{true, {}}); }

 private:
  struct Op {
    bool cancel;
    std::string text;
  };

  void push(Op op) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (op.cancel) queue_.clear();  // nothing queued is worth saying now
      if (queue_.size() >= kMaxQueued) queue_.pop_front();
      queue_.push_back(std::move(op));
    }
    wake_.notify_one();
  }

  void run() {
    char* error = nullptr;
    SPDConnection* connection =
        spd_open2(clientName_.c_str(), "main", nullptr, SPD_MODE_SINGLE,
                  nullptr, /*autospawn=*/1, &error);
    free(error);
    for (;;) {
      Op op;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        op = std::move(queue_.front());
        queue_.pop_front();
      }
      if (connection == nullptr) continue;  // no service: silence
      if (op.cancel) {
        spd_cancel(connection);
      } else {
        spd_say(connection, SPD_TEXT, op.text.c_str());
      }
    }
    if (connection != nullptr) spd_close(connection);
    std::lock_guard<std::mutex> lock(mutex_);
    workerDone_ = true;
    finished_.notify_all();
  }

  static constexpr std::size_t kMaxQueued = 64;

  std::string clientName_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Op> queue_;
  bool stopping_ = false;
  bool workerDone_ = false;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<SpeechSink> makeSpeechDispatcherSink(
    const std::string& clientName) {
  return std::make_unique<SpeechDispatcherSink>(clientName);
}

}  // namespace platform
