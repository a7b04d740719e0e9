#include "card_game/sound/instructions_viewer.h"

#include <memory>
#include <string>

namespace felthand {
namespace {

// Control characters in the file reach neither the speech software nor the
// terminal as such: each is written as a blank. Tabs pass.
void blankControlCharacters(std::string& text) {
  for (char& c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && byte != '\t') || byte == 127) c = ' ';
  }
}

// Writes the file line by line through the console channel. Lines end at
// CR LF, CR or LF; a long line is written in the pieces it is read in, with
// its one line end after the last piece. Returns false when the file cannot
// be opened or read or holds nothing.
bool writeFileLines(Game& game) {
  std::unique_ptr<platform::InputFile> file;
  if (!game.platform.files.openForReading(kInstructionsFile, &file).isOk()) {
    return false;
  }
  bool anyByte = false;
  bool lineOpen = false;     // part of a line written, its end not yet
  bool afterReturn = false;  // the last byte was a CR
  char buffer[4096];
  while (true) {
    std::size_t count = 0;
    if (!file->read(buffer, sizeof buffer, &count).isOk()) return false;
    if (count == 0) break;
    anyByte = true;
    std::string_view chunk(buffer, count);
    std::size_t start = 0;
    if (afterReturn && chunk[0] == '\n') start = 1;  // CR LF split by a read
    afterReturn = false;
    while (start < chunk.size()) {
      std::size_t end = chunk.find_first_of("\r\n", start);
      std::string piece(chunk.substr(start, end == std::string_view::npos
                                                ? std::string_view::npos
                                                : end - start));
      blankControlCharacters(piece);
      if (end == std::string_view::npos) {
        if (!piece.empty()) writeSpoken(game, piece, false);
        lineOpen = true;
        break;
      }
      writeSpoken(game, piece, true);
      lineOpen = false;
      start = end + 1;
      if (chunk[end] == '\r') {
        if (start < chunk.size()) {
          if (chunk[start] == '\n') ++start;
        } else {
          afterReturn = true;
        }
      }
    }
  }
  if (!anyByte) return false;
  if (lineOpen) writeSpoken(game, "", true);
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
    moveCursor(game, 25, 1);
    for (const std::string& line : kLines) writeSpoken(game, line, true);
    KeyPress key = waitForKey(game);
    clearScreen(game);
    if (key.code < 59 || key.code > 70) return key;
  }
}

}  // namespace

KeyPress showInstructions(Game& game) {
  while (true) {
    clearScreen(game);
    moveCursor(game, 24, 1);
    if (!writeFileLines(game)) return showMissingFile(game);
    moveCursor(game, 25, 1);
    writeSpoken(game,
                " Would you like to read the instructions again ( Y or N )",
                false);
    KeyPress key = waitForKey(game);
    if (key.text == "n") {
      clearScreen(game);
      return key;
    }
  }
}

}  // namespace felthand
