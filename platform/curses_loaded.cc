// The curses table of a program that loads the library when it is first
// asked for: the same library the game links, found by its soname.
#include <dlfcn.h>

#include "platform/curses_calls.h"

namespace platform {
namespace {

constexpr char kLibrary[] = "libncurses.so.6";

// Stores the symbol's address in `slot`, cast to the slot's pointer type, and reports whether it
// was found; a missing name leaves the slot null. For a variable such as stdscr the address is the
// variable's own, which fits the WINDOW** slot.
template <typename T>
bool find(void* library, const char* name, T* slot) {
  void* address = dlsym(library, name);
  *slot = reinterpret_cast<T>(address);
  return address != nullptr;
}

const CursesCalls* load() {
  // RTLD_NOW resolves every function at load, so a library that cannot be bound fails here rather
  // than on a later call; RTLD_LOCAL keeps its symbols out of the global scope.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  // Static so that the returned pointer outlives this call; only load fills it.
  static CursesCalls calls;
  CursesCalls& c = calls;
  // The && chain stops at the first missing name and leaves later slots unset, so a miss yields no
  // table at all.
  const bool found = find(library, "newterm", &c.newTerm) &&
                     find(library, "set_term", &c.setTerm) &&
                     find(library, "delscreen", &c.delScreen) &&
                     find(library, "set_escdelay", &c.setEscDelay) &&
                     find(library, "newpad", &c.newPad) &&
                     find(library, "delwin", &c.delWin) &&
                     find(library, "keypad", &c.keyPad) &&
                     find(library, "nodelay", &c.noDelay) &&
                     find(library, "key_defined", &c.keyDefined) &&
                     find(library, "define_key", &c.defineKey) &&
                     find(library, "tigetstr", &c.tiGetStr) &&
                     find(library, "nonl", &c.noNewline) &&
                     find(library, "cbreak", &c.cBreak) &&
                     find(library, "noecho", &c.noEcho) &&
                     find(library, "intrflush", &c.intrFlush) &&
                     find(library, "def_prog_mode", &c.defProgMode) &&
                     find(library, "reset_prog_mode", &c.resetProgMode) &&
                     find(library, "endwin", &c.endWin) &&
                     find(library, "wgetch", &c.wGetCh) &&
                     find(library, "ungetch", &c.unGetCh) &&
                     find(library, "curs_set", &c.cursSet) &&
                     find(library, "clearok", &c.clearOk) &&
                     find(library, "getcurx", &c.getCurX) &&
                     find(library, "getcury", &c.getCurY) &&
                     find(library, "werase", &c.wErase) &&
                     find(library, "wmove", &c.wMove) &&
                     find(library, "waddch", &c.wAddCh) &&
                     find(library, "wrefresh", &c.wRefresh) &&
                     find(library, "stdscr", &c.stdScr) &&
                     find(library, "curscr", &c.curScr) &&
                     find(library, "COLS", &c.screenColumns) &&
                     find(library, "LINES", &c.screenLines);
  if (!found) {
    // Releasing the library on a miss means a part-filled table is never handed out.
    dlclose(library);
    return nullptr;
  }
  return &calls;
}

}  // namespace

const CursesCalls* cursesCalls() {
  // Loaded once, by whichever thread asks first; never unloaded, as a
  // linked library would not be.
  static const CursesCalls* const calls = load();
  return calls;
}

}  // namespace platform
