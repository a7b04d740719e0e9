// The console channel: the byte stream that speech software reads.
#ifndef PLATFORM_CONSOLE_CHANNEL_H_
#define PLATFORM_CONSOLE_CHANNEL_H_

#include <string_view>

#include "platform/status.h"

namespace platform {

class ConsoleChannel {
 public:
  virtual ~ConsoleChannel() = default;

  // Hands every byte to the host at once (no buffering left behind when this
  // returns). Line ends are written by the caller as CR LF.
  virtual Status write(std::string_view bytes) = 0;

  // The calls below are for a voice that follows this stream (speaking
  // mode); they never change the stream, and a channel without a voice
  // ignores them.

  // The game moves on to another place on the screen: what was written
  // since the last line end is said on its own, not run into what follows.
  virtual void endUtterance() {}

  // Said by the voice but never written to the stream: what a speech
  // program hears from the keyboard rather than reads from the console (the
  // echo of a typed answer, its line editor's messages, the bell).
  enum class Spoken {
    kText,       // words
    kCharacter,  // one typed character, said by its name ("percent")
    kKey,        // a key by its name ("backspace")
  };
  virtual void sayOnly(Spoken /*kind*/, std::string_view /*text*/) {}

  // The answer being typed, as it stands after each key (a character
  // added, one taken back, all cleared); never part of the stream. A channel
  // that shows the stream as lines with no screen drawn (screen-reader
  // mode) shows it on the terminal, so that a screen reader's own echo and
  // review find what was typed; the next text of the stream starts a new
  // line, as Enter does.
  virtual void showTypedAnswer(std::string_view /*answer*/) {}
};

}  // namespace platform

#endif  // PLATFORM_CONSOLE_CHANNEL_H_
