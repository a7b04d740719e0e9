#include <emscripten.h>

#include <string>

#include "web/host/browser_host.h"

namespace web {
namespace {

EM_JS(void, pageDrawScreen,
      (const char* cells, int row, int column, bool cursorVisible), {
        Module.host.drawScreen(HEAPU8.slice(cells, cells + 25 * 80), row,
                               column, cursorVisible);
      });

EM_JS(void, pageBeep, (), { Module.host.beep(); });

}  // namespace

void BrowserTextScreen::present() {
  // The page redraws only what changed: a present() after every write
  // would otherwise rebuild the table for each echoed key.
  if (grid_.generation() == drawnGeneration_ && grid_.row() == drawnRow_ &&
      grid_.column() == drawnColumn_ &&
      grid_.cursorVisible() == drawnCursorVisible_) {
    return;
  }
  std::string cells;
  cells.reserve(platform::ScreenGrid::kRows * platform::ScreenGrid::kColumns);
  for (int r = 1; r <= platform::ScreenGrid::kRows; ++r) {
    cells += grid_.rowText(r);
  }
  pageDrawScreen(cells.data(), grid_.row(), grid_.column(),
                 grid_.cursorVisible());
  drawnGeneration_ = grid_.generation();
  drawnRow_ = grid_.row();
  drawnColumn_ = grid_.column();
  drawnCursorVisible_ = grid_.cursorVisible();
}

void BrowserTextScreen::beep() { pageBeep(); }

}  // namespace web
