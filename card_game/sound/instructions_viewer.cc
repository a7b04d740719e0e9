#include "card_game/sound/instructions_viewer.h"

#include <memory>
#include <string>

#include "platform/keyboard.h"

namespace felthand {
namespace {

// A line longer than this is written in pieces of this size, with its one
// line end after the last piece, so that no line is held whole in memory.
constexpr std::size_t kLongestHeldLine = 64 * 1024;

// Control characters in the file reach neither the speech software nor the
// terminal as such: each is written as a blank. Tabs pass.
char shown(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (byte < 32 && byte != '\t') || byte == 127 ? ' ' : c;
}

// Writes the file line by line through the console channel, each line with
// a line end; a line ends at CR LF, CR or LF, or at the end of the file.
// Returns false when the file cannot be opened or read or holds nothing.
bool writeFileLines(Game& game) {
  std::unique_ptr<platform::InputFile> file;
  if (!game.platform.files.openForReading(kInstructionsFile, &file).isOk()) {
    return false;
  }
  bool anyByte = false;
  bool lineStarted = false;  // bytes of the current line have been read
  bool afterReturn = false;  // the byte before was a CR
  std::string line;
  char buffer[4096];
  while (true) {
    std::size_t count = 0;
    if (!file->read(buffer, sizeof buffer, &count).isOk()) return false;
    if (count == 0) break;
    anyByte = true;
    for (char c : std::string_view(buffer, count)) {
      if (afterReturn) {
        afterReturn = false;
        if (c == '\n') continue;  // the LF of a CR LF
      }
      if (c == '\r' || c == '\n') {
        writeSpoken(game.console, line, true);
        line.clear();
        lineStarted = false;
        afterReturn = c == '\r';
        continue;
      }
      line.push_back(shown(c));
      lineStarted = true;
      if (line.size() >= kLongestHeldLine) {
        writeSpoken(game.console, line, false);
        line.clear();
      }
    }
  }
  if (!anyByte) return false;
  if (lineStarted) writeSpoken(game.console, line, true);
  return true;
}

// The message for a missing file; returns the key that closes it.
KeyPress showMissingFile(Game& game) {
  static const std::string kLines[] = {
      " The instruction file felthand.txt can not be found",
      " please unzip the dosfh2.zip file again and re-run this game",
      " or contact Quenwick at the e-mail address",
      std::string(" ") + FELTHAND_CONTACT_EMAIL,
      std::string(" or by phone at ") + FELTHAND_CONTACT_PHONE,
      " ",
      " Press any key to continue",
  };
  while (true) {
    moveCursor(game.console, 25, 1);
    for (const std::string& line : kLines)
      writeSpoken(game.console, line, true);
    KeyPress key = waitForKey(game.console);
    clearScreen(game.console);
    // F1 to F6 (or a plain key of the same code) show the message again; the
    // lower-cased key cannot hold a code from 65 to 70.
    if (key.code < platform::scan::kF1 ||
        key.code > platform::scan::kScrollLock) {
      return key;
    }
  }
}

}  // namespace

KeyPress showInstructions(Game& game) {
  while (true) {
    clearScreen(game.console);
    moveCursor(game.console, 24, 1);
    if (!writeFileLines(game)) return showMissingFile(game);
    moveCursor(game.console, 25, 1);
    writeSpoken(game.console,
                " Would you like to read the instructions again ( Y or N )",
                false);
    KeyPress key = waitForKey(game.console);
    if (key.text == "n") {
      clearScreen(game.console);
      return key;
    }
  }
}

}  // namespace felthand
