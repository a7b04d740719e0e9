// The 80x25 screen drawn on the controlling terminal.
#ifndef PLATFORM_HOST_TEXT_SCREEN_H_
#define PLATFORM_HOST_TEXT_SCREEN_H_

#include <string>
#include <string_view>

#include "platform/host_terminal.h"
#include "platform/text_screen.h"

namespace platform {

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
  // whatever is drawn there, until the game next writes to the table, which
  // is then drawn over it. Nothing without a drawn screen.
  void showNotice(std::string_view text);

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

  void drawNotice();
};

}  // namespace platform

#endif  // PLATFORM_HOST_TEXT_SCREEN_H_
