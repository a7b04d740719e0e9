// The console channel of screen-reader mode: the exact stream on standard
// output when that is not the terminal, and plain lines on the terminal.
#ifndef PLATFORM_SCREEN_READER_CONSOLE_CHANNEL_H_
#define PLATFORM_SCREEN_READER_CONSOLE_CHANNEL_H_

#include <memory>
#include <string_view>

#include "platform/console_channel.h"
#include "platform/screen_reader_lines.h"
#include "platform/text_screen.h"
#include "platform/voice_activity.h"

namespace platform {

// The pace of the player's screen reader, as the player gives it: each line
// written tells the voice-activity record that the reader speaks for its
// length at that pace, so that the clips sound under it.
struct ReaderPace {
  std::shared_ptr<VoiceActivity> activity;  // null: no record kept
  int charactersPerSecond = 0;
};

// The milliseconds a reader takes for the printable characters of `bytes`
// at `charactersPerSecond` (0 when that is not above 0).
int64_t readingMillis(std::string_view bytes, int charactersPerSecond);

class ScreenReaderConsoleChannel : public ConsoleChannel {
 public:
  // `exactFd` (negative: none) gets every byte as written; `terminalFd`
  // gets the lines, placed by where `grid`'s cursor is when a text is
  // written (the game writes to the channel before the grid).
  ScreenReaderConsoleChannel(int exactFd, int terminalFd,
                             const ScreenGrid& grid, ReaderPace pace = {})
      : exactFd_(exactFd),
        terminalFd_(terminalFd),
        grid_(grid),
        pace_(std::move(pace)) {}

  Status write(std::string_view bytes) override;
  // On the terminal only; standard output never gets it.
  void showTypedAnswer(std::string_view answer) override;
  // A line of the host's own on the terminal, apart from the game's lines;
  // standard output never gets it.
  void showNotice(std::string_view text);

 private:
  int exactFd_;
  int terminalFd_;
  const ScreenGrid& grid_;
  ReaderPace pace_;
  ScreenReaderLines lines_{80};
};

}  // namespace platform

#endif  // PLATFORM_SCREEN_READER_CONSOLE_CHANNEL_H_
