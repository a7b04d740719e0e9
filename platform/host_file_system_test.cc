/*
 * Tests HostFileSystem against a fresh folder for each test, made by SetUp with mkdtemp and
 * removed by TearDown. The helpers write, read and list files in it, so each case can check both
 * the contents and that no temporary was left beside the target. The reading cases check that only
 * ordinary files open, and that a refusal carries the host errno and hands out no file. The
 * replacing cases check new, shorter and empty contents, the kept mode, and that a failed write or
 * rename leaves the target as it was.
 */
#include "platform/host_file_system.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

class HostFileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X's in place, so the pattern must be a writable array; dir_ then
    // takes the name it made.
    char pattern[] = "/tmp/host_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // remove_all takes the folder with anything still in it, a leftover temporary included.
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) { return dir_ + "/" + name; }
  void put(const std::string& name, const std::string& contents) {
    std::ofstream(path(name), std::ios::binary) << contents;
  }
  std::string get(const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every entry of the folder, so a temporary left behind shows up.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    // Sorted, so the tests can compare against a sorted list whatever order the directory yields.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Reads into a buffer of `chunk` bytes until a read reports zero bytes, which is the end of the
  // file; a failed read is reported and ends the loop with what came so far.
  std::string readAll(InputFile& file, std::size_t chunk) {
    std::string out;
    std::vector<char> buffer(chunk);
    for (;;) {
      std::size_t count = 0;
      Status s = file.read(buffer.data(), buffer.size(), &count);
      EXPECT_TRUE(s.isOk()) << s.message();
      if (!s.isOk() || count == 0) return out;
      out.append(buffer.data(), count);
    }
  }

  std::string dir_;
  HostFileSystem files_;
};

TEST_F(HostFileSystemTest, ReadsAnOrdinaryFileToTheEnd) {
  // The 5011 bytes, read 7 at a time, take 715 full reads, one of 6 bytes and one of none, so both
  // a short last read and the end are exercised.
  std::string contents = "sndout /q\r\n" + std::string(5000, 'x');
  put("felthand.cfg", contents);
  std::unique_ptr<InputFile> file;
  ASSERT_TRUE(files_.openForReading(path("felthand.cfg"), &file).isOk());
  EXPECT_EQ(readAll(*file, 7), contents);
}

TEST_F(HostFileSystemTest, RefusesWhatIsNotAnOrdinaryFile) {
  fs::create_directory(path("folder"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string name;
    int error;
  };
  // A FIFO with no writer would hold a plain open for ever.
  const Case cases[] = {{path("folder"), EISDIR},
                        {path("fifo"), EINVAL},
                        {"/dev/null", EINVAL},
                        {path("missing"), ENOENT}};
  for (const Case& c : cases) {
    std::unique_ptr<InputFile> file;
    Status s = files_.openForReading(c.name, &file);
    EXPECT_FALSE(s.isOk()) << c.name;
    EXPECT_EQ(s.hostError(), c.error) << c.name;
    // On a refusal the out pointer must stay empty, not hold a half-opened file.
    EXPECT_EQ(file, nullptr) << c.name;
  }
}

TEST_F(HostFileSystemTest, ReplaceFileCreatesAndReplacesWholeFiles) {
  ASSERT_TRUE(files_.replaceFile(path("felthand.cfg"), "plany\r\n").isOk());
  EXPECT_EQ(get("felthand.cfg"), "plany\r\n");
  put("long.cfg", std::string(10000, 'o'));
  ASSERT_TRUE(files_.replaceFile(path("long.cfg"), "short").isOk());
  EXPECT_EQ(get("long.cfg"), "short");
  // Empty contents still create the file, with nothing in it.
  ASSERT_TRUE(files_.replaceFile(path("empty.cfg"), "").isOk());
  EXPECT_EQ(get("empty.cfg"), "");
  // Exactly the three targets: no temporary survives a successful replace.
  EXPECT_EQ(entries(), (std::vector<std::string>{"empty.cfg", "felthand.cfg",
                                                 "long.cfg"}));
}

TEST_F(HostFileSystemTest, ReplaceFileKeepsPermissionsOfTheOldFile) {
  put("felthand.cfg", "old");
  // The replacement must come out with the old file's mode, 0640, and not with a mode of its own.
  fs::permissions(path("felthand.cfg"), fs::perms(0640));
  ASSERT_TRUE(files_.replaceFile(path("felthand.cfg"), "new").isOk());
  EXPECT_EQ(fs::status(path("felthand.cfg")).permissions(), fs::perms(0640));
}

TEST_F(HostFileSystemTest, FailedReplaceLeavesTargetAndNoTemporary) {
  // A directory in the target's place makes the replace fail; the directory must still be there
  // afterwards and nothing left beside it.
  fs::create_directory(path("felthand.cfg"));
  Status s = files_.replaceFile(path("felthand.cfg"), "sndout /q\r\n");
  EXPECT_FALSE(s.isOk());
  EXPECT_EQ(s.hostError(), EISDIR);
  EXPECT_TRUE(fs::is_directory(path("felthand.cfg")));
  EXPECT_EQ(entries(), (std::vector<std::string>{"felthand.cfg"}));

  // A missing parent folder fails at once, with ENOENT.
  s = files_.replaceFile(path("no-folder/felthand.cfg"), "x");
  EXPECT_EQ(s.hostError(), ENOENT);
}

TEST_F(HostFileSystemTest, WriteFailureMidwayKeepsTheOldContents) {
  put("felthand.cfg", "sndout /q\r\n");
  // A file size limit makes the write fail part way, like a full disk.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // A 4096-byte limit is below the 10000 bytes written, so the write stops part way and fails with
  // EFBIG.
  small.rlim_cur = 4096;
  // Past the limit the process would get SIGXFSZ, whose default ends it; ignored, the write
  // returns EFBIG instead.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Status s = files_.replaceFile(path("felthand.cfg"), std::string(10000, 'z'));
  // Restored before any check, so the tests that follow run under the old limit and handler.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(s.isOk());
  EXPECT_EQ(s.hostError(), EFBIG);
  EXPECT_EQ(get("felthand.cfg"), "sndout /q\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"felthand.cfg"}));
}

}  // namespace
}  // namespace platform
