// The sndout program: plays one wave file through the disk-wave driver.
#include <malloc.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/child_news.h"
#include "platform/host_news_outlet.h"
#include "platform/host_platform.h"
#include "platform/standard_descriptors.h"
#include "wave_player/host/host_memory.h"
#include "wave_player/host/host_sndout_services.h"
#include "wave_player/sndout.h"

int main(int argc, char** argv) {
  // Started with one of them closed, the program's first open() (the
  // terminal) would take its number, and each child would get that file as
  // its standard stream. Should even /dev/null fail to open, there is no
  // stream left to say so on: the program goes on as it was started.
  static_cast<void>(platform::openStandardDescriptors());
  // When the program that started us ends (the game killed in the middle of
  // a clip, the shell closed), playing on would hold the sound and read keys
  // from a terminal that belongs to someone else: hang up as a terminal
  // would. The hang-up restores the terminal like any other, and a player
  // started under nohup keeps playing.
  pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (getppid() != parent) std::raise(SIGHUP);

  // The driver's threads (the sound server's, the file's) would each get a
  // malloc arena of their own, whose pages count for a few small blocks;
  // nothing here allocates often enough to contend for one.
  mallopt(M_ARENA_MAX, 1);

  platform::HostOptions options;
  // Keys come from the terminal, but nothing is drawn on it: every line
  // goes to standard output.
  options.drawScreen = false;
  options.screenReaderFromEnvironment = false;
  options.comspecFallsBackToShell = true;
  // The first keys are looked for once the sound has started.
  options.keysSetUpAtFirstUse = true;
  platform::HostPlatform host(options);
  platform::HostMemoryAllocator memory;
  auto files = platform::newHostDosFiles();
  auto linker = platform::newHostDriverLinker();
  auto guard = platform::newHostInstanceGuard();
  platform::HostNewsOutlet news(
      host.environment().get(platform::kChildNewsVariable));
  sndout::Services services{host.console(),
                            host.keyboard(),
                            host.clock(),
                            host.interpreter(),
                            host.environment(),
                            memory,
                            *files,
                            *linker,
                            *guard,
                            news};
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int status = sndout::runSndout(services, arguments);
  host.restoreTerminal();
  return status;
}
