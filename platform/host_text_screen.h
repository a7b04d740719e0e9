// The 80x25 screen drawn on the controlling terminal.
#ifndef PLATFORM_HOST_TEXT_SCREEN_H_
#define PLATFORM_HOST_TEXT_SCREEN_H_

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

  // The next present() draws everything again (after a child program or a
  // change of the terminal's size).
  void invalidate() { stale_ = true; }

 private:
  HostTerminal* terminal_;
  ScreenGrid grid_;
  bool stale_ = true;
  unsigned long drawnGeneration_ = 0;
  bool drawnCursorVisible_ = true;
};

}  // namespace platform

#endif  // PLATFORM_HOST_TEXT_SCREEN_H_
