// The curses calls the terminal makes, as a table chosen when a program is
// linked: the game links the library (curses_linked.cc); the wave player
// loads it the first time it sets its terminal up (curses_loaded.cc), so a
// clip played without keys never maps it, and one played with keys maps it
// while the sound plays instead of before.
#ifndef PLATFORM_CURSES_CALLS_H_
#define PLATFORM_CURSES_CALLS_H_

#include <curses.h>

namespace platform {

struct CursesCalls {
  decltype(&::newterm) newTerm;
  decltype(&::set_term) setTerm;
  decltype(&::delscreen) delScreen;
  decltype(&::set_escdelay) setEscDelay;
  decltype(&::newpad) newPad;
  decltype(&::delwin) delWin;
  decltype(&::keypad) keyPad;
  decltype(&::nodelay) noDelay;
  decltype(&::key_defined) keyDefined;
  decltype(&::define_key) defineKey;
  decltype(&::tigetstr) tiGetStr;
  decltype(&::nonl) noNewline;
  decltype(&::cbreak) cBreak;
  decltype(&::noecho) noEcho;
  decltype(&::intrflush) intrFlush;
  decltype(&::def_prog_mode) defProgMode;
  decltype(&::reset_prog_mode) resetProgMode;
  decltype(&::endwin) endWin;
  decltype(&::wgetch) wGetCh;
  decltype(&::ungetch) unGetCh;
  decltype(&::curs_set) cursSet;
  decltype(&::clearok) clearOk;
  decltype(&::getcurx) getCurX;
  decltype(&::getcury) getCurY;
  decltype(&::werase) wErase;
  decltype(&::wmove) wMove;
  decltype(&::waddch) wAddCh;
  decltype(&::wrefresh) wRefresh;
  // The library's variables, read where they stand: set_term changes them.
  WINDOW** stdScr;
  WINDOW** curScr;
  int* screenColumns;
  int* screenLines;
};

// The table, or null when the library cannot be had (the terminal then
// gives no keys, as one that curses cannot describe).
const CursesCalls* cursesCalls();

}  // namespace platform

#endif  // PLATFORM_CURSES_CALLS_H_
