/*
 * Exercises the host services against real files and processes. A fixture builds a small tree in a
 * fresh folder under /tmp, moves into its game folder so that relative DOS names resolve from
 * there, and removes the tree afterwards. The DosFiles tests are table-driven: each case gives a
 * DOS name and the host path expected, or none. The linker and checksum tests start from a system
 * shared object and from the built driver, OVWDSK_DRIVER, and damage copies of their bytes one way
 * at a time, checking the exact reason text each refusal gives. The last test runs the instance
 * guard from the test binary itself.
 */
#include "wave_player/host/host_sndout_services.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "wave_player/host/driver_checksum.h"
#include "wave_player/host/driver_linker_elf.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class DosNamesTest : public ::testing::Test {
 protected:
  DosNamesTest() {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/dosnamesXXXXXX";
    root_ = mkdtemp(pattern);
    old_ = fs::current_path();
    fs::create_directories(root_ / "game");
    fs::create_directories(root_ / "clips" / "Sub");
    fs::create_directories(root_ / "Sound" / "drv");
    touch("clips/ding.wav");
    touch("clips/Sub/Mixed.Wav");
    touch("Sound/drv/ovwdsk.drv");
    // Two entries that differ only in case, so the cases can check that an exact spelling wins and
    // that otherwise the smaller in byte order is chosen.
    touch("game/exact.WAV");
    touch("game/EXACT.WAV");
    // A name with non-ASCII bytes: only its ASCII letters may differ in case for a match.
    touch("game/caf\xc3\xa9.wav");
    // A directory and a FIFO with file-like names, which findFile and open must both refuse.
    fs::create_directories(root_ / "game" / "folder.wav");
    mkfifo((root_ / "game" / "pipe.wav").c_str(), 0600);
    // The working directory is process-wide, so the destructor restores it before removing the
    // tree.
    fs::current_path(root_ / "game");
  }
  ~DosNamesTest() override {
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  // Each file holds its own relative name, so ding.wav is 14 bytes long, the length checked below.
  void touch(const std::string& name) { std::ofstream(root_ / name) << name; }

  fs::path root_, old_;
  std::unique_ptr<DosFiles> files_ = newHostDosFiles();
};

TEST_F(DosNamesTest, ResolvesPartByPartIgnoringCase) {
  struct Case {
    std::string dosName;
    std::string hostPath;  // empty: not found
  } cases[] = {
      {"..\\CLIPS\\DING.WAV", "../clips/ding.wav"},
      {"..\\clips\\ding.wav", "../clips/ding.wav"},
      {"../Clips/Ding.Wav", "../clips/ding.wav"},
      {"..\\CLIPS\\SUB\\MIXED.WAV", "../clips/Sub/Mixed.Wav"},
      {"EXACT.WAV", "EXACT.WAV"},
      {"exact.WAV", "exact.WAV"},
      {"Exact.wav", "EXACT.WAV"},  // first in byte order
      {"..\\SOUND\\\\DRV\\OVWDSK.DRV", "../Sound//drv/ovwdsk.drv"},
      {"CAF\xc3\xa9.WAV", "caf\xc3\xa9.wav"},
      {"CAF\xc3\x89.WAV", ""},  // only ASCII letters fold
      {"FOLDER.WAV", ""},
      {"PIPE.WAV", ""},
      {"..\\CLIPS", ""},
      {"..\\CLIPS\\", ""},
      {"..\\NONE\\DING.WAV", ""},
      {"", ""},
      {std::string("DING\0.WAV", 9), ""},
  };
  // A case expects success exactly when it gives a host path, and the path is compared only on
  // success.
  for (const Case& c : cases) {
    std::string found;
    bool ok = files_->findFile(c.dosName, &found);
    EXPECT_EQ(ok, !c.hostPath.empty()) << c.dosName;
    if (ok) {
      EXPECT_EQ(found, c.hostPath) << c.dosName;
    }
  }
}

// A leading separator gives an empty first part, which becomes "/" and anchors the lookup at the
// root.
TEST_F(DosNamesTest, AbsoluteNamesResolveFromTheRoot) {
  std::string dosName = root_.string() + "\\CLIPS\\DING.WAV";
  std::string found;
  ASSERT_TRUE(files_->findFile(dosName, &found));
  EXPECT_EQ(found, root_.string() + "/clips/ding.wav");
}

TEST_F(DosNamesTest, OpensReadsRewindsAndCloses) {
  int fd = -1;
  ASSERT_TRUE(files_->open("../clips/ding.wav", &fd).isOk());
  std::uint64_t length = 0;
  ASSERT_TRUE(files_->length(fd, &length).isOk());
  EXPECT_EQ(length, 14u);
  char buffer[14];
  ASSERT_TRUE(files_->read(fd, buffer, 14).isOk());
  EXPECT_EQ(std::string(buffer, 14), "clips/ding.wav");
  // The read position is now at the end, so asking for one more byte fails instead of returning a
  // short count.
  EXPECT_FALSE(files_->read(fd, buffer, 1).isOk());  // past the end
  ASSERT_TRUE(files_->rewind(fd).isOk());
  ASSERT_TRUE(files_->read(fd, buffer, 5).isOk());
  EXPECT_TRUE(files_->close(fd).isOk());

  EXPECT_FALSE(files_->open("folder.wav", &fd).isOk());
  // Opening a FIFO that has no writer would block in a blocking open, so the test finishing is
  // itself the check.
  EXPECT_FALSE(files_->open("pipe.wav", &fd).isOk());  // and does not hang
  EXPECT_FALSE(files_->open("none.wav", &fd).isOk());
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A shared object of this machine's own kind, though not a driver.
constexpr const char* kSharedObject = "/lib/x86_64-linux-gnu/libm.so.6";

// The part of an image that the loader maps, as the build stamps it.
std::string loadedPart(const std::string& image) {
  // On a failed inspection `end` stays 0 and the part returned is empty, besides the failure being
  // flagged.
  std::uint64_t end = 0;
  EXPECT_TRUE(inspectDriverImage(image.data(), image.size(), &end).isOk());
  return image.substr(0, static_cast<std::size_t>(end));
}

TEST(HostDriverLinker, RefusesWhatIsNotADriver) {
  auto linker = newHostDriverLinker();
  std::unique_ptr<DriverImage> image;
  // Plain text, which fails the image inspection before any checksum or loader step.
  std::string text = fileBytes("/etc/hostname");
  Status notElf =
      linker->link("/etc/hostname", text.data(), text.size(), &image);
  EXPECT_FALSE(notElf.isOk());
  std::string object = fileBytes(kSharedObject);
  ASSERT_GT(object.size(), 4096u);
  // Whole, but not stamped by our build.
  Status notOurs =
      linker->link(kSharedObject, object.data(), object.size(), &image);
  EXPECT_EQ(notOurs.message(), "it has no checksum");
  // Whole and stamped, but without the entry: the driver with its entry
  // renamed, stamped again.
  std::string renamed = loadedPart(fileBytes(OVWDSK_DRIVER));
  // Every occurrence of the entry name has its first character replaced, so dlsym finds no entry
  // by that name.
  for (std::size_t at = renamed.find(OVWDSK_ENTRY_NAME);
       at != std::string::npos; at = renamed.find(OVWDSK_ENTRY_NAME, at)) {
    renamed[at] = 'O';
  }
  // Restamped so that the checksum passes and the refusal can only come from the missing entry.
  ASSERT_TRUE(stampDriverChecksum(renamed.data(), renamed.size()).isOk());
  // Written to a file because link hands the path, not the bytes, to dlopen.
  char path[] = "/tmp/renamed_driverXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, renamed.data(), renamed.size()),
            static_cast<ssize_t>(renamed.size()));
  close(fd);
  Status noEntry = linker->link(path, renamed.data(), renamed.size(), &image);
  unlink(path);
  EXPECT_EQ(noEntry.message(), "it has no entry " OVWDSK_ENTRY_NAME);
  // Only its first page read: refused before the loader maps the file.
  Status cut = linker->link(kSharedObject, object.data(), 4096, &image);
  EXPECT_NE(cut.message().find("it is cut short (4096 of "), std::string::npos)
      << cut.message();
  EXPECT_EQ(image, nullptr);
}

// Each kind of damage is told from the bytes alone, with its reason.
TEST(HostDriverLinker, ToldFromTheHead) {
  auto linker = newHostDriverLinker();
  const std::string object = fileBytes(kSharedObject);
  ASSERT_GT(object.size(), 4096u);
  std::uint64_t wholeEnd = 0;
  // The head alone is enough to work out the loaded end, which must lie past the first page and
  // within the file.
  ASSERT_TRUE(linker->loadedLength(object.data(), 4096, &wholeEnd).isOk());
  EXPECT_GT(wholeEnd, 4096u);
  EXPECT_LE(wholeEnd, object.size());

  // Each case damages a copy of the first page at one ELF header offset and leaves the rest as
  // read.
  auto patched = [&](std::size_t at, std::string bytes) {
    std::string copy = object.substr(0, 4096);
    copy.replace(at, bytes.size(), bytes);
    return copy;
  };
  struct Case {
    const char* name;
    std::string head;
    const char* reason;
  } cases[] = {
      {"empty", "", "it is too short to be a driver (0 bytes)"},
      {"text",
       "Hello, this is a text and no driver at all, truly no ELF!!!"
       "                                    ",
       "it is not a driver image"},
      {"first bytes only", object.substr(0, 40),
       "it is too short to be a driver (40 bytes)"},
      {"32-bit", patched(EI_CLASS, {ELFCLASS32}),
       "it is built for another kind of machine"},
      {"big-endian", patched(EI_DATA, {ELFDATA2MSB}),
       "it is built for another kind of machine"},
      {"another machine", patched(18, {static_cast<char>(EM_AARCH64), 0}),
       "it is built for another kind of machine"},
      {"a program", patched(16, {ET_EXEC, 0}), "it is not a loadable module"},
      {"program headers elsewhere",
       patched(32, {0, 0x10, 0, 0, 0, 0, 0, 0}),  // e_phoff 4096
       "it is cut short before its program headers end"},
      {"no program headers", patched(56, {0, 0}),
       "its program headers are damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t end = 0;
    // Every case must fail with exactly its reason text.
    Status s = linker->loadedLength(c.head.data(), c.head.size(), &end);
    EXPECT_FALSE(s.isOk());
    EXPECT_EQ(s.message(), c.reason);
  }
}

// A driver linked to bind at load is loaded lazily, any other bound whole:
// told from the dynamic section, whichever of the three ways says it.
TEST(HostDriverLinker, ToldWhetherTheDriverBindsAtLoad) {
  struct Case {
    const char* name;
    std::vector<ElfW(Dyn)> dynamic;
    bool cutShort;  // the dynamic section reaches past the bytes given
    bool bindsAtLoad;
  } cases[] = {
      {"lazy", {{DT_FLAGS, {DF_SYMBOLIC}}, {DT_NULL, {0}}}, false, false},
      {"DF_BIND_NOW", {{DT_FLAGS, {DF_BIND_NOW}}, {DT_NULL, {0}}}, false, true},
      {"DF_1_NOW",
       {{DT_FLAGS_1, {DF_1_NODELETE | DF_1_NOW}}, {DT_NULL, {0}}},
       false,
       true},
      {"DT_BIND_NOW", {{DT_BIND_NOW, {0}}, {DT_NULL, {0}}}, false, true},
      {"after the end", {{DT_NULL, {0}}, {DT_BIND_NOW, {0}}}, false, false},
      {"cut short", {{DT_BIND_NOW, {0}}, {DT_NULL, {0}}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A minimal image: the ELF header, a PT_LOAD covering everything, and a PT_DYNAMIC pointing at
    // the entries after both program headers.
    ElfW(Ehdr) header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_type = ET_DYN;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(ElfW(Phdr));
    header.e_phnum = 2;
    // For 64-bit ELF this is 64 + 2 × 56 = 176; two dynamic entries of 16 bytes each then make a
    // 208-byte image.
    const std::size_t dynamicAt = sizeof header + 2 * sizeof(ElfW(Phdr));
    const std::size_t dynamicSize = c.dynamic.size() * sizeof(ElfW(Dyn));
    ElfW(Phdr) load{};
    load.p_type = PT_LOAD;
    load.p_filesz = load.p_memsz = dynamicAt + dynamicSize;
    ElfW(Phdr) dynamic{};
    dynamic.p_type = PT_DYNAMIC;
    dynamic.p_offset = dynamicAt;
    dynamic.p_filesz = dynamic.p_memsz = dynamicSize;
    std::string image(dynamicAt + dynamicSize, '\0');
    std::memcpy(image.data(), &header, sizeof header);
    std::memcpy(image.data() + sizeof header, &load, sizeof load);
    std::memcpy(image.data() + sizeof header + sizeof load, &dynamic,
                sizeof dynamic);
    std::memcpy(image.data() + dynamicAt, c.dynamic.data(), dynamicSize);
    // Dropping the last byte leaves the final dynamic entry incomplete, and such an image is
    // expected to count as not binding at load.
    if (c.cutShort) image.resize(image.size() - 1);
    EXPECT_EQ(driverBindsAtLoad(image.data(), image.size()), c.bindsAtLoad);
  }
}

// The driver as built carries the checksum of its loaded part; damage
// anywhere the loader reads is told from it, and stripping, which a package
// does, is not damage.
TEST(DriverChecksum, TellsADamagedDriverFromAWholeOne) {
  const std::string built = fileBytes(OVWDSK_DRIVER);
  const std::string loaded = loadedPart(built);
  // The offset of the stamped value inside the checksum note, expected within the first page.
  const std::size_t valueAt = driverChecksumAt(loaded.data(), loaded.size());
  ASSERT_GT(valueAt, 0u);
  ASSERT_LT(valueAt, 4096u);
  char folder[] = "/tmp/driver_checksumXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string copy = std::string(folder) + "/OVWDSK.DRV";
  std::ofstream(copy, std::ios::binary) << built;
  // Runs strip through the shell, so the strip tool must be on the path for this test to pass.
  ASSERT_EQ(std::system(("strip " + copy).c_str()), 0);
  const std::string stripped = fileBytes(copy);
  fs::remove_all(folder);
  ASSERT_LT(stripped.size(), built.size());

  auto changed = [&](std::size_t at, char by) {
    std::string image = loaded;
    image[at] = static_cast<char>(image[at] ^ by);
    return image;
  };
  // A fixed-seed xorshift sequence overwrites every byte from offset 4096 on, so the headers stay
  // whole and each run damages the same way.
  std::string randomBody = loaded;
  std::uint32_t x = 2463534242u;
  for (std::size_t at = 4096; at < randomBody.size(); ++at) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomBody[at] = static_cast<char>(x);
  }
  const std::string damaged = "it is damaged (its checksum does not match)";
  struct Case {
    const char* name;
    std::string image;
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"as built", loaded, nullptr},
      {"stripped", loadedPart(stripped), nullptr},
      {"section headers elsewhere",
       changed(offsetof(ElfW(Ehdr), e_shoff) + 1, 0x10), nullptr},
      {"headers whole, body random", randomBody, damaged.c_str()},
      {"one bit of the last byte", changed(loaded.size() - 1, 0x01),
       damaged.c_str()},
      {"one bit in the middle", changed(loaded.size() / 2, 0x40),
       damaged.c_str()},
      {"a program header", changed(sizeof(ElfW(Ehdr)) + 9, 0x01),
       damaged.c_str()},
      {"the checksum itself", changed(valueAt + 7, 0x80), damaged.c_str()},
      {"one byte short", loaded.substr(0, loaded.size() - 1), damaged.c_str()},
      {"its note's name", changed(valueAt - 4, 0x20), "it has no checksum"},
      {"another's shared object", loadedPart(fileBytes(kSharedObject)),
       "it has no checksum"},
  };
  // Accepted cases must pass; refused ones must give exactly the expected text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status checked = checkDriverChecksum(c.image.data(), c.image.size());
    if (c.reason == nullptr) {
      EXPECT_TRUE(checked.isOk()) << checked.message();
    } else {
      EXPECT_EQ(checked.message(), c.reason);
    }
  }
}

TEST(HostInstanceGuard, AProgramRunByAnotherNeverCountsAsWaiting) {
  // The test binary's ancestors (ctest, a shell) are other programs.
  EXPECT_FALSE(newHostInstanceGuard()->earlierInstanceWaiting());
}

}  // namespace
}  // namespace platform
