// The curses table of a program linked with the library.
#include "platform/curses_calls.h"

namespace platform {

const CursesCalls* cursesCalls() {
  // A function-local static, filled with the library's own addresses on the first call and kept
  // for the program's life, so every caller gets the same pointer and it is never null. The last
  // four slots hold the addresses of stdscr, curscr, COLS and LINES, not their values.
  static const CursesCalls calls = {
      .newTerm = &::newterm,
      .setTerm = &::set_term,
      .delScreen = &::delscreen,
      .setEscDelay = &::set_escdelay,
      .newPad = &::newpad,
      .delWin = &::delwin,
      .keyPad = &::keypad,
      .noDelay = &::nodelay,
      .keyDefined = &::key_defined,
      .defineKey = &::define_key,
      .tiGetStr = &::tigetstr,
      .noNewline = &::nonl,
      .cBreak = &::cbreak,
      .noEcho = &::noecho,
      .intrFlush = &::intrflush,
      .defProgMode = &::def_prog_mode,
      .resetProgMode = &::reset_prog_mode,
      .endWin = &::endwin,
      .wGetCh = &::wgetch,
      .unGetCh = &::ungetch,
      .cursSet = &::curs_set,
      .clearOk = &::clearok,
      .getCurX = &::getcurx,
      .getCurY = &::getcury,
      .wErase = &::werase,
      .wMove = &::wmove,
      .wAddCh = &::waddch,
      .wRefresh = &::wrefresh,
      .stdScr = &stdscr,
      .curScr = &curscr,
      .screenColumns = &COLS,
      .screenLines = &LINES,
  };
  return &calls;
}

}  // namespace platform
