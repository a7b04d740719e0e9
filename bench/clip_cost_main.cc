// clip_cost_bench: times felthand::playClip on the host services, the way the
// game pays for a clip: the host command interpreter (/bin/sh -c), the
// terminal handed over and taken back, the player run and waited for.
//
//   clip_cost_bench GAME_DIR CLIP REPETITIONS "PLAYER" ["PLAYER" ...]
//
// Runs in GAME_DIR with GAME_DIR first on PATH (as the game has its own
// folder there). Each repetition plays CLIP once with every player in turn,
// so a busy machine slows them alike. Before each clip it waits a random
// time of up to 20 ms, untimed: the sound server confirms a drain at the end
// of one of its sink's blocks of about 10 ms, so clips played back to back
// lock to the sink's clock and each player's would land on the same side of
// a block's end, a whole block more or less by chance of timing. Prints one
// line per clip played: the player's index, a tab, and the milliseconds
// playClip took.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "card_game/game.h"
#include "card_game/sound/clips.h"
#include "platform/host_notices.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s GAME_DIR CLIP REPETITIONS PLAYER [PLAYER...]\n",
                 argv[0]);
    return 2;
  }
  const std::string gameDir = argv[1];
  const std::string clip = argv[2];
  const int repetitions = std::atoi(argv[3]);
  std::vector<std::string> players(argv + 4, argv + argc);
  if (chdir(gameDir.c_str()) != 0) {
    std::perror(gameDir.c_str());
    return 2;
  }
  const char* path = std::getenv("PATH");
  std::string newPath =
      gameDir + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  setenv("PATH", newPath.c_str(), 1);

  platform::HostOptions options;
  options.drawScreen = false;
  options.screenReaderFromEnvironment = false;
  options.discardCommandErrors = true;
  platform::HostPlatform host(options);
  platform::HostNotices notices(host, "clip_cost");
  felthand::Platform services{
      host.screen(),   host.console(),     host.keyboard(),
      host.joystick(), host.clock(),       host.interpreter(),
      host.files(),    host.environment(), notices};
  felthand::Game game(services);

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pauseUs(0, 20000);
  std::vector<std::size_t> order(players.size());
  for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
  for (int r = 0; r < repetitions; ++r) {
    // A new order each time: neither command always runs first.
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t p : order) {
      game.sound.playerCommand = players[p];
      std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
      auto start = std::chrono::steady_clock::now();
      try {
        felthand::playClip(game, clip);
      } catch (const felthand::FatalError& e) {
        host.restoreTerminal();
        std::fprintf(stderr, "%s: %s\n", players[p].c_str(), e.what());
        return 1;
      }
      std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      std::printf("%zu\t%.3f\n", p, took.count());
    }
  }
  host.restoreTerminal();
  std::fflush(stdout);
  return 0;
}
