#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/speech/speech.h"

namespace platform {
namespace {

// Records what would have been spoken: "say:TEXT" and "cancel".
class RecordingSink : public SpeechSink {
 public:
  void say(std::string text) override { log.push_back("say:" + text); }
  void cancel() override { log.push_back("cancel"); }
  std::vector<std::string> log;
};

class NullChannel : public ConsoleChannel {
 public:
  Status write(std::string_view bytes) override {
    written += bytes;
    return Status::ok();
  }
  std::string written;
};

class ScriptedKeyboard : public Keyboard {
 public:
  std::string pollKey() override {
    if (keys.empty()) return "";
    std::string k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
  void waitForInput(int) override { ++waits; }
  std::vector<std::string> keys;
  int waits = 0;
};

struct FeedCase {
  const char* name;
  std::vector<std::string> writes;
  bool flushAtEnd;
  std::vector<std::string> expected;
};

TEST(SpeechFeedTest, CutsTheConsoleStreamIntoUtterances) {
  const FeedCase cases[] = {
      {"line end says the line", {"So 17 is what you have\r\n"}, false,
       {"say:So 17 is what you have"}},
      {"a line written in pieces is one utterance",
       {"Dealers cards are Question and ", "Ten", "\r\n"}, false,
       {"say:Dealers cards are Question and Ten"}},
      {"a prompt without a line end waits for the flush",
       {" Would you like to read the instructions ( Y or N )"}, true,
       {"say: Would you like to read the instructions ( Y or N )"}},
      {"unfinished text is not said before the flush", {"You have $ "}, false,
       {}},
      {"blank lines and bare line ends say nothing", {"   \r\n", "\r\n"}, true,
       {}},
      {"control bytes become blanks", {std::string("a\x01" "b\r\n")}, false,
       {"say:a b"}},
      {"two lines in one write", {"one\r\ntwo\r\n"}, false,
       {"say:one", "say:two"}},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    SpeechFeed feed(sink);
    for (const auto& w : c.writes) feed.addConsoleBytes(w);
    if (c.flushAtEnd) feed.flush();
    EXPECT_EQ(sink.log, c.expected) << c.name;
  }
}

TEST(SpeechFeedTest, WaitsFlushAndKeysInterruptWithoutLosingNewText) {
  RecordingSink sink;
  SpeechFeed feed(sink);
  NullChannel inner;
  SpeakingConsoleChannel channel(inner, feed);
  ScriptedKeyboard keys;
  SpeakingKeyboard keyboard(keys, feed);

  ASSERT_TRUE(channel.write("H = Hit").isOk());
  EXPECT_EQ(inner.written, "H = Hit");  // the stream itself is unchanged
  keys.keys = {"x"};
  // A key typed earlier is found by the discarding polls: what was already
  // spoken is cut off, the new prompt is still said when the wait begins.
  EXPECT_EQ(keyboard.pollKey(), "x");
  EXPECT_EQ(keyboard.pollKey(), "");
  keyboard.waitForInput(-1);
  EXPECT_EQ(keys.waits, 1);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"cancel", "say:H = Hit"}));
}

}  // namespace
}  // namespace platform
