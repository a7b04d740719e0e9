// The clip commands of the three wave players the game knows, as a page
// carries them out: the clip named on the line is played in the page.
#ifndef WEB_HOST_CLIP_COMMAND_H_
#define WEB_HOST_CLIP_COMMAND_H_

#include <optional>
#include <string>
#include <string_view>

namespace web {

// The clip a command line plays, without its ".wav" ("deal" for
// "sndout /q deal.wav > nul"), or nothing when the line does not start one
// of the players (sndout, plany, playwav, in any case) or names no wave
// file. A clip name is kept only when it is a plain file name: letters,
// digits, '-' and '_'; anything else (a folder, "..") is no clip.
std::optional<std::string> clipOfCommand(std::string_view line);

}  // namespace web

#endif  // WEB_HOST_CLIP_COMMAND_H_
