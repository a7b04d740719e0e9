/*
 * Finds the clip a player's command line names. The part before any '>' is split into words, and
 * the first word must be one of the three players. The first later word ending in ".wav" gives the
 * clip, lowercased, but only if its name is plain.
 */
#include "web/host/clip_command.h"

#include <vector>

#include "platform/ascii_case.h"

namespace web {
namespace {

// Splits on runs of spaces and tabs and drops empty words: "  a\tb " gives "a" and "b".
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = line.size();
    result.push_back(line.substr(at, end - at));
    at = end;
  }
  return result;
}

bool plainName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> clipOfCommand(std::string_view line) {
  // What follows a '>' is the redirection, not the player's arguments.
  std::vector<std::string_view> parts = words(line.substr(0, line.find('>')));
  if (parts.empty()) return std::nullopt;
  std::string program = platform::toLowerAscii(parts[0]);
  if (program != "sndout" && program != "plany" && program != "playwav") {
    return std::nullopt;
  }
  constexpr std::string_view kWave = ".wav";
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    // A word of four characters or fewer has no name before ".wav", so a bare ".wav" is passed
    // over.
    if (part.size() <= kWave.size()) continue;
    std::string_view ending = part.substr(part.size() - kWave.size());
    if (platform::toLowerAscii(ending) != kWave) continue;
    std::string_view name = part.substr(0, part.size() - kWave.size());
    // Only the first .wav word counts: if its name is not plain, the line has no clip even when a
    // later word would pass.
    if (!plainName(name)) return std::nullopt;
    return platform::toLowerAscii(name);
  }
  return std::nullopt;
}

}  // namespace web
