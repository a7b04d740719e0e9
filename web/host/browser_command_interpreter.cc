#include <emscripten.h>

#include "web/host/browser_host.h"
#include "web/host/clip_command.h"

namespace web {
namespace {

// Plays the clip and resolves when it has ended (or was stopped); keys
// typed meanwhile belong to the clip, as they belong to the wave player.
EM_ASYNC_JS(void, pagePlayClip, (const char* name),
            { await Module.host.playClip(UTF8ToString(name)); });

}  // namespace

platform::StartResult BrowserCommandInterpreter::runCommandLine(
    std::string_view line, const platform::ChildNewsListener&) {
  // A command of another program has nothing to run in a page; like a
  // shell that finds no such program, the line runs and ends at once.
  if (std::optional<std::string> clip = clipOfCommand(line)) {
    pagePlayClip(clip->c_str());
  }
  return {};
}

platform::StartResult BrowserCommandInterpreter::runProgram(
    const std::string&) {
  // The shell has nothing to open in a page.
  return {};
}

}  // namespace web
