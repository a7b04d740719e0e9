/*
 * Tests the host services behind DOS-style file names, driver linking and the earlier-instance
 * check. The fixture builds a fresh tree under /tmp with mixed-case names, a non-ASCII name, and a
 * directory and a fifo that carry sound-file names. It then makes the tree's game directory
 * current, so relative DOS names resolve from there. Each test checks results only through isOk(),
 * the found path or a returned flag.
 */
#include "platform/host_sndout_services.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

class DosNamesTest : public ::testing::Test {
 protected:
  DosNamesTest() {
    char pattern[] = "/tmp/dosnamesXXXXXX";
    root_ = mkdtemp(pattern);
    old_ = fs::current_path();
    fs::create_directories(root_ / "game");
    fs::create_directories(root_ / "clips" / "Sub");
    fs::create_directories(root_ / "Sound" / "drv");
    touch("clips/ding.wav");
    touch("clips/Sub/Mixed.Wav");
    touch("Sound/drv/ovwdsk.drv");
    touch("game/exact.WAV");
    touch("game/EXACT.WAV");
    touch("game/caf\xc3\xa9.wav");
    fs::create_directories(root_ / "game" / "folder.wav");
    mkfifo((root_ / "game" / "pipe.wav").c_str(), 0600);
    // The tree is built through absolute root_ paths first; only then does the working directory
    // change.
    fs::current_path(root_ / "game");
  }
  ~DosNamesTest() override {
    // The old directory is restored before the removal, so the process does not sit in a deleted
    // directory.
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  // Each file holds its own relative name, so clips/ding.wav is the 14 bytes that the read test
  // expects.
  void touch(const std::string& name) { std::ofstream(root_ / name) << name; }

  fs::path root_, old_;
  // This runs before the constructor body, so the service exists before the tree and the directory
  // change do.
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
  // A found path must match exactly; for a name that is not found, only the false result is
  // checked.
  for (const Case& c : cases) {
    std::string found;
    bool ok = files_->findFile(c.dosName, &found);
    EXPECT_EQ(ok, !c.hostPath.empty()) << c.dosName;
    if (ok) {
      EXPECT_EQ(found, c.hostPath) << c.dosName;
    }
  }
}

TEST_F(DosNamesTest, AbsoluteNamesResolveFromTheRoot) {
  // root_ is absolute, so the host root is followed by backslash-separated DOS parts.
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
  // After all 14 bytes are taken, a one-byte read has nothing left and must fail.
  EXPECT_FALSE(files_->read(fd, buffer, 1).isOk());  // past the end
  // Rewinding returns to offset 0, so five bytes can be read again.
  ASSERT_TRUE(files_->rewind(fd).isOk());
  ASSERT_TRUE(files_->read(fd, buffer, 5).isOk());
  EXPECT_TRUE(files_->close(fd).isOk());

  EXPECT_FALSE(files_->open("folder.wav", &fd).isOk());
  EXPECT_FALSE(files_->open("pipe.wav", &fd).isOk());  // and does not hang
  EXPECT_FALSE(files_->open("none.wav", &fd).isOk());
}

TEST(HostDriverLinker, RefusesWhatIsNotADriver) {
  auto linker = newHostDriverLinker();
  std::unique_ptr<DriverImage> image;
  // Not a shared object at all.
  EXPECT_FALSE(linker->link("/etc/hostname", &image).isOk());
  EXPECT_FALSE(linker->link("/nonexistent/OVWDSK.DRV", &image).isOk());
  // A shared object without the entry.
  EXPECT_FALSE(linker->link("/lib/x86_64-linux-gnu/libm.so.6", &image).isOk());
  // No failed link leaves a partly built image behind.
  EXPECT_EQ(image, nullptr);
}

TEST(HostInstanceGuard, AProgramRunByAnotherNeverCountsAsWaiting) {
  // The test binary's ancestors (ctest, a shell) are other programs.
  EXPECT_FALSE(newHostInstanceGuard()->earlierInstanceWaiting());
}

}  // namespace
}  // namespace platform
