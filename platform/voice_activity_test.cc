// The game's side of the voice-activity record: the descriptor its
// children inherit, what the record says, and the screen reader's pace.
#include "platform/voice_activity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/screen_reader_console_channel.h"

namespace platform {
namespace {

TEST(VoiceActivityTest, ChildrenInheritARecordTheyCanReadOnly) {
  std::string error;
  auto activity = VoiceActivity::create(&error);
  ASSERT_NE(activity, nullptr) << error;
  const int fd = activity->descriptor();
  EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "not passed on";
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  struct stat about;
  ASSERT_EQ(fstat(fd, &about), 0);
  EXPECT_TRUE(S_ISREG(about.st_mode));
  EXPECT_EQ(about.st_size, kVoiceActivityRecordBytes);
  // Nobody can shrink it under the game's mapping.
  EXPECT_NE(fcntl(fd, F_GET_SEALS) & F_SEAL_SHRINK, 0);
  VoiceActivityRecord read{};
  ASSERT_EQ(pread(fd, &read, sizeof read, 0),
            static_cast<ssize_t>(sizeof read));
  EXPECT_EQ(read.magic, kVoiceActivityMagic);
  EXPECT_EQ(read.busyNow, 0u);
}

TEST(VoiceActivityTest, BusyUntilGrowsFromNowOrFromItsEnd) {
  std::string error;
  auto activity = VoiceActivity::create(&error);
  ASSERT_NE(activity, nullptr) << error;
  const VoiceActivityRecord& record = activity->record();
  const struct {
    int64_t nowMs;
    int64_t millis;
    int64_t until;
  } steps[] = {
      {1000, 500, 1500},  // from now
      {1200, 300, 1800},  // from the end still ahead
      {5000, 100, 5100},  // the end has passed: from now again
  };
  for (const auto& s : steps) {
    activity->extendBusy(s.nowMs, s.millis);
    EXPECT_EQ(record.busyUntilMs, s.until) << s.nowMs;
    EXPECT_TRUE(voiceSpeaks(&record, s.until - 1));
    EXPECT_FALSE(voiceSpeaks(&record, s.until));
  }
  activity->setBusy(true);
  EXPECT_TRUE(voiceSpeaks(&record, 99999));
  activity->setBusy(false);
  EXPECT_FALSE(voiceSpeaks(&record, 99999));
}

TEST(VoiceActivityTest, AReaderTakesItsPaceForThePrintableCharacters) {
  const struct {
    const char* bytes;
    int pace;
    int64_t millis;
  } cases[] = {
      {"How much is your bet ", 20, 1050},
      {"Jack\r\n", 10, 400},   // line ends take no time
      {"\x1b[2J\a", 10, 300},  // escape and bell; "[2J" is read
      {"Jack", 0, 0},          // no pace given
      {"", 15, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readingMillis(c.bytes, c.pace), c.millis) << c.bytes;
  }
}

}  // namespace
}  // namespace platform
