// The sndout program: plays one wave file through the disk-wave driver.
#include <string>
#include <vector>

#include "platform/host_sndout_services.h"
#include "wave_player/sndout.h"
#include "wave_player/temporary_host.h"

int main(int argc, char** argv) {
  sndout::StdoutChannel out;
  sndout::NoKeys keyboard;
  sndout::MonotonicClock clock;
  sndout::ChildRunner interpreter;
  sndout::ProcessEnvironment environment;
  auto memory = platform::newHostMemoryAllocator();
  auto files = platform::newHostDosFiles();
  auto linker = platform::newHostDriverLinker();
  auto guard = platform::newHostInstanceGuard();
  sndout::Services services{out,         keyboard,    clock,
                            interpreter, environment, *memory,
                            *files,      *linker,     *guard};
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return sndout::runSndout(services, arguments);
}
