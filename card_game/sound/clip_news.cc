/*
 * Turns the clip player's news into words for the player. ClipNews::hear sorts each piece of news
 * while a clip runs: a pause or a shell is told at once, and ignored keys are gathered. clipEnded
 * then tells the gathered keys in one sentence built by takenKeysWords and empties the list. Each
 * telling goes to the voice and to the notices, never onto the console stream. The no-output news
 * is told at most once, guarded by a flag in the game's sound state that outlasts each ClipNews.
 */
#include "card_game/sound/clip_news.h"

#include <algorithm>

namespace felthand {

namespace {

constexpr const char* kPaused = "The sound is paused. Press any key to go on.";
constexpr const char* kShellOpened =
    "The sound player opened a command shell. Type exit and Enter to come "
    "back to the game.";
// A clip can take keys without end (a key held down): the words name this
// many and count the rest.
constexpr std::size_t kMostNamedKeys = 20;

}  // namespace

std::string takenKeysWords(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string words = names.size() == 1 ? "The sound took the key "
                                        : "The sound took the keys ";
  // With 25 names, 20 are listed and " and 5 more" is added; the singular wording follows the
  // total count, so only a single name gives "the key" and "it".
  std::size_t named = std::min(names.size(), kMostNamedKeys);
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) words += ", ";
    words += names[i];
  }
  if (names.size() > named) {
    words += " and " + std::to_string(names.size() - named) + " more";
  }
  words += names.size() == 1 ? ". Type it again." : ". Type them again.";
  return words;
}

void ClipNews::tell(const std::string& words) {
  game_.platform.console.sayOnly(platform::ConsoleChannel::Spoken::kText,
                                 words);
  game_.platform.notices.show(words);
}

void ClipNews::hear(const platform::ChildNews& news) {
  switch (news.kind) {
    case platform::ChildNews::kPaused:
      tell(kPaused);
      break;
    case platform::ChildNews::kShellOpened:
      tell(kShellOpened);
      break;
    case platform::ChildNews::kKeyIgnored:
      // A key with an empty name is dropped, so it is neither named nor counted.
      if (!news.detail.empty()) takenKeys_.push_back(news.detail);
      break;
    // The braces give the strings below a scope of their own inside the switch.
    case platform::ChildNews::kNoOutput: {
      if (game_.sound.noOutputTold) break;
      game_.sound.noOutputTold = true;
      const std::string rest =
          " The game goes on without them; see Hearing the clips in the "
          "README.";
      std::string whole = "The clips make no sound";
      if (!news.detail.empty()) whole += " (" + news.detail + ")";
      whole += "." + rest;
      game_.platform.console.sayOnly(platform::ConsoleChannel::Spoken::kText,
                                     whole);
      // The notice gets the full sentence and the same sentence without the clip player's detail.
      game_.platform.notices.report(whole, "The clips make no sound." + rest);
      break;
    }
    case platform::ChildNews::kResumed:
    case platform::ChildNews::kShellClosed:
    case platform::ChildNews::kStopped:
      break;
  }
}

void ClipNews::clipEnded() {
  if (takenKeys_.empty()) return;
  tell(takenKeysWords(takenKeys_));
  // Cleared so that a later clipEnded on this object says nothing again.
  takenKeys_.clear();
}

}  // namespace felthand
