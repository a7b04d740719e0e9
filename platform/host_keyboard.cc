/*
 * Reads keys from a HostTerminal, decodes byte sequences into text, and waits for input or for a
 * shared 16-bit word to change. The callbacks run before a blocking wait, on a resize and after
 * each decoded key. With no terminal, no key is ever read.
 */
#include "platform/host_keyboard.h"

#include <curses.h>
#include <poll.h>

#include <utility>

#include "platform/host_key_map.h"
#include "platform/host_word_watch.h"

namespace platform {

HostKeyboard::HostKeyboard(HostTerminal* terminal,
                           std::function<void()> beforeWait,
                           std::function<void()> onResize,
                           std::function<void()> onKey)
    : terminal_(terminal),
      beforeWait_(std::move(beforeWait)),
      onResize_(std::move(onResize)),
      onKey_(std::move(onKey)) {}

std::string HostKeyboard::pollKey() {
  if (terminal_ == nullptr) return "";
  KeyDecoder decoder;
  for (;;) {
    int key = terminal_->readKey();
    // A sequence has begun but no byte is ready, so one short wait lets the rest arrive.
    if (key < 0 && midSequence(decoder)) {
      terminal_->waitForInput(kSequenceGapMs);
      key = terminal_->readKey();
    }
    if (key == KEY_RESIZE) {
      if (onResize_) onResize_();
      continue;
    }
    std::string text = decodeKey(decoder, key < 0 ? kNoMoreInput : key);
    if (!text.empty() && onKey_) onKey_();
    // A byte that only extends a sequence gives empty text and is read past, while an empty read
    // ends the poll.
    if (!text.empty() || key < 0) return text;
  }
}

void HostKeyboard::waitForInput(int timeoutMs) {
  if (beforeWait_) beforeWait_();
  if (terminal_ == nullptr) {
    // With no descriptors, poll only sleeps, and forever when the timeout is negative.
    poll(nullptr, 0, timeoutMs < 0 ? -1 : timeoutMs);
    return;
  }
  terminal_->waitForInput(timeoutMs);
}

void HostKeyboard::waitForInputOrChange(const std::uint16_t* word,
                                        std::uint16_t seen, int timeoutMs) {
  // A writer that does not announce its change is seen within this.
  constexpr int kUnannouncedChangeMs = 50;
  // A change already made returns before any wait.
  if (__atomic_load_n(word, __ATOMIC_ACQUIRE) != seen) return;
  if (terminal_ == nullptr) {
    // No key can come: only the word is waited for.
    if (beforeWait_) beforeWait_();
    waitForWordChange(word, seen, timeoutMs, kUnannouncedChangeMs);
    return;
  }
  HostWordWatch watch(word, seen, kUnannouncedChangeMs);
  // Without a watch descriptor, the base class waits instead.
  if (watch.fd() < 0) {
    Keyboard::waitForInputOrChange(word, seen, timeoutMs);
    return;
  }
  if (beforeWait_) beforeWait_();
  terminal_->waitForInput(timeoutMs, watch.fd());
}

}  // namespace platform
