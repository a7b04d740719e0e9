// What the player hears of the news the clip player gives while a clip
// plays: the keys belong to it then, and a key that paused the sound,
// opened a command shell or did nothing at all would otherwise leave the
// player in silence.
#ifndef CARD_GAME_SOUND_CLIP_NEWS_H_
#define CARD_GAME_SOUND_CLIP_NEWS_H_

#include <string>
#include <vector>

#include "card_game/game.h"
#include "platform/child_news.h"

namespace felthand {

// Listens to one clip.
class ClipNews {
 public:
  explicit ClipNews(Game& game) : game_(game) {}

  // News while the clip plays: a pause or a command shell is told at once,
  // with how to go on; the first news of no sound output in a run is told
  // with its reason and where to read more; keys that did nothing are
  // gathered for clipEnded(). The rest needs no word: the player's own key
  // did what the player asked.
  void hear(const platform::ChildNews& news);
  // The clip has ended: the keys it took, if any, and that they must be
  // typed again (they never reach the game).
  void clipEnded();

 private:
  // Said by the voice and shown on the terminal; never on the console
  // stream.
  void tell(const std::string& words);

  Game& game_;
  std::vector<std::string> takenKeys_;
};

// The words for the keys a clip took, by their names.
std::string takenKeysWords(const std::vector<std::string>& names);

}  // namespace felthand

#endif  // CARD_GAME_SOUND_CLIP_NEWS_H_
