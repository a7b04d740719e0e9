// The 80x25 screen drawn on the controlling terminal.
#ifndef PLATFORM_HOST_TEXT_SCREEN_H_
#define PLATFORM_HOST_TEXT_SCREEN_H_

#include <string>
#include <string_view>

#include "platform/host_terminal.h"
#include "platform/text_screen.h"

namespace platform {

// How long a notice of the host's own stays on the drawn table.
enum class NoticeLasts {
  kUntilTableChanges,  // drawn over by the game's next change to the table
  kUntilKeyRead,       // kept over the table until the player's next key
};

class HostTextScreen : public TextScreen {
 public:
  // Draws on `terminal` when it is drawing; with a null or non-drawing
  // terminal the grid is kept and nothing is drawn. The bell goes to
  // `terminal` whenever there is one.
  explicit HostTextScreen(HostTerminal* terminal) : terminal_(terminal) {}

  ScreenGrid& grid() override { return grid_; }
  // Draws the grid at the top left of the terminal (what fits on a smaller
  // one) when it changed since the last drawing or a redraw was asked for.
  void present() override;
  void beep() override;
  // Shows a line of the host's own on the bottom rows of the terminal, over
  // whatever is drawn there, for as long as `lasts` says; the table is then
  // drawn over it at its next change. Nothing without a drawn screen.
  void showNotice(std::string_view text, NoticeLasts lasts);
  // The player pressed a key: a notice kept until then goes with the
  // table's next change.
  void keyRead();

  // The next present() draws everything again (after a child program or a
  // change of the terminal's size).
  void invalidate() { stale_ = true; }

 private:
  HostTerminal* terminal_;
  ScreenGrid grid_;
  bool stale_ = true;
  unsigned long drawnGeneration_ = 0;
  bool drawnCursorVisible_ = true;
  // The notice on show, and the table's generation it was shown at.
  std::string notice_;
  unsigned long noticeGeneration_ = 0;
  bool noticeDrawn_ = false;
  bool noticeUntilKey_ = false;

  void drawNotice();
};

}  // namespace platform

#endif  // PLATFORM_HOST_TEXT_SCREEN_H_
