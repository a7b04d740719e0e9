// The driver's look at the game's voice-activity record: the record the
// game makes is mapped and followed; any other descriptor or text is no
// record, and nothing of it is left mapped or open.
#include "driver/voice_activity_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/voice_activity.h"

namespace ovwdsk {
namespace {

// A memory file holding `bytes` of `content`, sealed against shrinking
// when `sealed`.
int memoryFile(const void* content, size_t bytes, bool sealed) {
  const int fd = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, content, bytes), static_cast<ssize_t>(bytes));
  if (sealed) {
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
  }
  return fd;
}

TEST(VoiceActivityMapTest, TheGamesRecordIsFollowed) {
  std::string error;
  auto activity = platform::VoiceActivity::create(&error);
  ASSERT_NE(activity, nullptr) << error;
  const std::string name = std::to_string(activity->descriptor());
  const platform::VoiceActivityRecord* record = mapVoiceActivity(name.c_str());
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(platform::voiceSpeaks(record, 100));
  activity->setBusy(true);
  EXPECT_TRUE(platform::voiceSpeaks(record, 100));
  activity->setBusy(false);
  activity->extendBusy(100, 250);
  EXPECT_TRUE(platform::voiceSpeaks(record, 349));
  EXPECT_FALSE(platform::voiceSpeaks(record, 350));
  unmapVoiceActivity(record);
}

TEST(VoiceActivityMapTest, AnythingElseIsNoRecord) {
  const platform::VoiceActivityRecord good{platform::kVoiceActivityMagic, 0, 0};
  platform::VoiceActivityRecord otherMagic = good;
  otherMagic.magic = platform::kVoiceActivityMagic + 1;  // another layout
  char longer[sizeof good + 8] = {};
  std::memcpy(longer, &good, sizeof good);

  const int wrongMagic = memoryFile(&otherMagic, sizeof otherMagic, true);
  const int tooShort = memoryFile(&good, sizeof good - 8, true);
  const int tooLong = memoryFile(longer, sizeof longer, true);
  const int unsealed = memoryFile(&good, sizeof good, false);
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  const int folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int closed = dup(folder);
  close(closed);

  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not a number", "three"},
      {"number and more", std::to_string(wrongMagic) + "x"},
      {"negative", "-" + std::to_string(wrongMagic)},
      {"blank in front", " " + std::to_string(wrongMagic)},
      {"too many digits", "0000000000" + std::to_string(wrongMagic)},
      {"closed descriptor", std::to_string(closed)},
      {"a pipe", std::to_string(pipeEnds[0])},
      {"a folder", std::to_string(folder)},
      {"another magic word", std::to_string(wrongMagic)},
      {"too short", std::to_string(tooShort)},
      {"too long", std::to_string(tooLong)},
      {"may shrink under the mapping", std::to_string(unsealed)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mapVoiceActivity(c.text.c_str()), nullptr) << c.name;
  }
  EXPECT_EQ(mapVoiceActivity(nullptr), nullptr);
  // The same record sealed is taken: the cases above failed each for its
  // own reason.
  const int sealed = memoryFile(&good, sizeof good, true);
  const platform::VoiceActivityRecord* record =
      mapVoiceActivity(std::to_string(sealed).c_str());
  EXPECT_NE(record, nullptr);
  unmapVoiceActivity(record);
  for (int fd : {wrongMagic, tooShort, tooLong, unsealed, pipeEnds[0],
                 pipeEnds[1], folder, sealed}) {
    close(fd);
  }
}

}  // namespace
}  // namespace ovwdsk
