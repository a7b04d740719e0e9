// What the game knows about playing its clips.
#ifndef CARD_GAME_SOUND_SOUND_STATE_H_
#define CARD_GAME_SOUND_SOUND_STATE_H_

#include <string>

namespace felthand {

struct SoundSwitches {
  bool noKnuckles = false;  // "NOKNUCKLES"
  bool noQuip = false;      // "/NOQUIP"
  bool noCash = false;      // "/NOCASH"
  bool noSlide = false;     // "NOSLIDE"
};

struct SoundState {
  std::string playerCommand;
  SoundSwitches switches;
  // The player has been told that the clips have no sound output; once a
  // run is enough.
  bool noOutputTold = false;
};

}  // namespace felthand

#endif  // CARD_GAME_SOUND_SOUND_STATE_H_
