// News from a child program while it runs: what it did with a key the
// player typed, or why it makes no sound. The child writes one line per
// event on a pipe that the program running it hands over (the descriptor's
// number in the child's environment, under kChildNewsVariable).
#ifndef PLATFORM_CHILD_NEWS_H_
#define PLATFORM_CHILD_NEWS_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kChildNewsVariable = "FELTHAND_CLIP_NEWS";

struct ChildNews {
  enum Kind {
    kPaused,       // a key paused the sound until the next key
    kResumed,      // the next key went on with it
    kShellOpened,  // a key opened a command shell
    kShellClosed,  // that shell has ended
    kKeyIgnored,   // a key that does nothing there (detail: its name)
    kStopped,      // a key stopped the sound
    kNoOutput,     // no sound output could be had (detail: why)
  };
  Kind kind = kPaused;
  std::string detail;

  bool operator==(const ChildNews&) const = default;
};

// Delivered on the thread that waits for the child, while it runs.
using ChildNewsListener = std::function<void(const ChildNews&)>;

// A news line holds at most this many bytes, its line end included; a
// longer detail is cut to fit.
constexpr std::size_t kLongestNewsLine = 200;

// The line for `news`: its kind's word, a blank and the detail, "\n".
// Control bytes in the detail become blanks, so the line stays one line.
std::string newsLine(const ChildNews& news);
// The news a line (without its line end) carries; nothing for a line of
// an unknown kind.
std::optional<ChildNews> parseNewsLine(std::string_view line);

// Where a child sends its news.
class NewsOutlet {
 public:
  virtual ~NewsOutlet() = default;
  // Never blocks and never fails the caller: news that cannot go is dropped.
  virtual void send(const ChildNews& news) = 0;
};

// A key text (a character, or a zero character and a PC scan code) by the
// name a player knows it by: "5", "Enter", "F1", "Left".
std::string keyName(std::string_view keyText);

}  // namespace platform

#endif  // PLATFORM_CHILD_NEWS_H_
