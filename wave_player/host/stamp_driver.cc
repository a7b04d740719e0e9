// stamp_driver IMAGE: writes the checksum of a driver image's loaded part
// into the image's checksum note. The build runs it on every driver image as
// the last step that changes it.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "wave_player/host/driver_checksum.h"
#include "wave_player/host/driver_linker_elf.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(std::fprintf(stderr, "usage: stamp_driver IMAGE\n"));
    return 2;
  }
  std::string image;
  {
    std::ifstream in(argv[1], std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), {});
    if (!in && !in.eof()) {
      std::perror(argv[1]);
      return 1;
    }
  }
  std::uint64_t loadedEnd = 0;
  platform::Status status =
      platform::inspectDriverImage(image.data(), image.size(), &loadedEnd);
  if (status.isOk() && loadedEnd > image.size()) {
    status = platform::Status::error("it is cut short");
  }
  if (status.isOk()) {
    status = platform::stampDriverChecksum(image.data(),
                                           static_cast<std::size_t>(loadedEnd));
  }
  if (!status.isOk()) {
    static_cast<void>(std::fprintf(stderr, "stamp_driver: %s: %s\n", argv[1],
                                   status.message().c_str()));
    return 1;
  }
  std::fstream out(argv[1], std::ios::binary | std::ios::in | std::ios::out);
  out.write(image.data(), static_cast<std::streamsize>(loadedEnd));
  if (!out.flush()) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
