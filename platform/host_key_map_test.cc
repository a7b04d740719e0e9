/*
 * Tests key decoding in three layers. The table tests give keyTextForCursesKey and altKeyText
 * single ncurses keys. decodeKey is fed whole streams with kNoMoreInput where the input ran dry,
 * and each case checks the texts produced and that the decoder ends idle. KeysOnATerminalTest
 * sends the same kinds of bytes through a pseudo-terminal to the demo program and compares its
 * reports. A trailing "n" marks the point where each burst has been fully handled.
 */
#include "platform/host_key_map.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/testing/demo_on_pty.h"

namespace platform {
namespace {

// The extended key text, built as keyTextForCursesKey does it: a zero character, then the scan
// code.
std::string ext(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

TEST(KeyTextForCursesKeyTest, MapsTerminalKeysToPcKeyTexts) {
  struct Case {
    int key;
    std::string text;
  };
  // The function keys run by offset from F1: F5 is 59 + 4 = 63 and F10 is 68, while F11 and F12
  // take codes of their own.
  const Case cases[] = {
      {'a', "a"},
      {'Y', "Y"},
      {'5', "5"},
      {' ', " "},
      {'\r', "\r"},
      {'\n', "\n"},  // Ctrl-J stays a line feed
      {'\t', "\t"},
      {27, "\x1b"},
      {127, "\b"},  // the Backspace key sends DEL
      {8, "\b"},
      {200, std::string(1, static_cast<char>(200))},
      {0, std::string(1, '\0')},
      {KEY_ENTER, "\r"},
      {KEY_BACKSPACE, "\b"},
      {KEY_F(1), ext(59)},
      {KEY_F(5), ext(63)},
      {KEY_F(10), ext(68)},
      {KEY_F(11), ext(133)},
      {KEY_F(12), ext(134)},
      {KEY_HOME, ext(71)},
      {KEY_UP, ext(72)},
      {KEY_PPAGE, ext(73)},
      {KEY_LEFT, ext(75)},
      {KEY_RIGHT, ext(77)},
      {KEY_END, ext(79)},
      {KEY_DOWN, ext(80)},
      {KEY_NPAGE, ext(81)},
      {KEY_IC, ext(82)},
      {KEY_DC, ext(83)},
      {KEY_A1, ext(71)},  // keypad corners
      {KEY_A3, ext(73)},
      {KEY_C1, ext(79)},
      {KEY_C3, ext(81)},
      {KEY_B2, ext(76)},
      {KEY_BTAB, ext(15)},
      // No PC equivalent: dropped.
      {KEY_F(13), ""},
      {KEY_MOUSE, ""},
      {KEY_RESIZE, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyTextForCursesKey(c.key), c.text) << "key " << c.key;
  }
}

TEST(AltKeyTextTest, LettersAndDigitsGetTheirScanCodes) {
  struct Case {
    int key;
    std::string text;
  };
  // Capitals take the same code as their small letters ('X' and 'x' are both 45). The digits 1 to
  // 9 count up from 120, so '9' is 128, and '0' has its own code, 129.
  const Case cases[] = {
      {'q', ext(16)},
      {'p', ext(25)},
      {'a', ext(30)},
      {'l', ext(38)},
      {'z', ext(44)},
      {'m', ext(50)},
      {'x', ext(45)},
      {'X', ext(45)},
      {'E', ext(18)},
      {'1', ext(120)},
      {'9', ext(128)},
      {'0', ext(129)},
      {'[', ext(26)},
      {'.', ext(52)},
      {'\r', ext(28)},
      {127, ext(14)},
      {27, ext(1)},
      {' ', " "},  // Alt with Space is Space on the PC
      {KEY_UP, ext(152)},
      {KEY_DOWN, ext(160)},
      {KEY_F(1), ext(104)},
      {KEY_F(12), ext(140)},
      // No Alt combination on the PC: dropped with its Esc.
      {'!', ""},
      {1, ""},
      {KEY_F(13), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(altKeyText(c.key), c.text) << "key " << c.key;
  }
}

// What ncurses reports, one key at a time; kNoMoreInput (N) where the input
// ran dry. A terminal's strings and reports are never keys, and never Esc.
TEST(DecodeKeyTest, DropsWhatIsNoKeyAndNeverTakesItForEsc) {
  constexpr int N = kNoMoreInput;
  // Each byte becomes one key, read as unsigned so that bytes above 127 stay positive like
  // ncurses's.
  auto bytes = [](std::string_view text) {
    std::vector<int> keys;
    for (unsigned char c : text) keys.push_back(c);
    return keys;
  };
  auto join = [](std::vector<std::vector<int>> parts) {
    std::vector<int> keys;
    for (auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
    return keys;
  };
  // Traced: in "Alt+O", Esc then 'O' waits as an introducer, and kNoMoreInput turns it into
  // altKeyText('O'). In "OSC cut short", kNoMoreInput inside the string settles the decoder, so
  // the later 's' is read afresh. In "CSI broken by a control byte", 13 is neither a parameter nor
  // a final byte, so the sequence is dropped and 13 is decoded again as Enter.
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::vector<std::string> texts;
  } cases[] = {
      {"plain keys", {'h', 's', N}, {"h", "s"}},
      {"lone Esc", {27, N}, {"\x1b"}},
      {"Esc twice at once", {27, 27, N}, {"\x1b"}},
      {"Alt+x", {27, 'x', N}, {ext(45)}},
      {"Alt+Up as Esc and the Up key", {27, 27, KEY_UP, N}, {ext(152)}},
      {"Alt+Up as Esc and the cursor key", {27, KEY_UP, N}, {ext(152)}},
      {"Alt+!", {27, '!', 'h', N}, {"h"}},
      {"Alt+[", {27, '[', N}, {ext(26)}},
      {"Alt+]", {27, ']', N}, {ext(27)}},
      {"Alt+O", {27, 'O', N}, {ext(24)}},
      {"Alt+Shift+P", {27, 'P', N}, {ext(25)}},
      {"OSC ended by BEL", join({{27}, bytes("]0;title"), {7, 'h', N}}), {"h"}},
      {"OSC ended by ESC \\",
       join({{27}, bytes("]11;rgb:0/0/0"), {27}, bytes("\\s"), {N}}),
       {"s"}},
      {"APC", join({{27}, bytes("_Gi=31;OK"), {27, '\\', N}}), {}},
      {"DCS", join({{27}, bytes("P1$r0m"), {27, '\\', N}}), {}},
      {"PM", join({{27}, bytes("^secret"), {27, '\\', N}}), {}},
      {"SOS cancelled by CAN",
       join({{27}, bytes("Xabc"), {0x18, 'e', N}}),
       {"e"}},
      {"OSC holding what ncurses took for a key",
       join({{27}, bytes("]2;a"), {KEY_UP}, bytes("b"), {7, N}}),
       {}},
      {"OSC cut short",
       join({{27}, bytes("]0;tit"), {N}, bytes("s"), {N}}),
       {"s"}},
      {"Esc within a string gets out",
       join({{27}, bytes("]0;t"), {27, N}}),
       {"\x1b"}},
      {"X10 mouse as ncurses reports it",
       join({{KEY_MOUSE}, bytes(" !!h"), {N}}),
       {"h"}},
      {"X10 mouse undecoded", join({{27}, bytes("[M !!h"), {N}}), {"h"}},
      {"SGR mouse",
       join({{27}, bytes("[<0;10;5M"), {27}, bytes("[<0;10;5m"), {N}}),
       {}},
      {"SGR mouse after ncurses's kmous",
       join({{KEY_MOUSE}, bytes("<0;10;5Mh"), {N}}),
       {"h"}},
      {"SGR mouse after a kmous holding the \"<\"",
       join({{KEY_MOUSE}, bytes("0;10;5m"), {'h', N}}),
       {"h"}},
      {"a key with modifiers", join({{27}, bytes("[1;5A"), {N}}), {}},
      {"SS3 unknown", join({{27}, bytes("Oz"), {'e', N}}), {"e"}},
      {"CSI broken by a control byte",
       join({{27}, bytes("[12"), {13, N}}),
       {"\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    std::vector<std::string> texts;
    for (int key : c.keys) {
      std::string text = decodeKey(decoder, key);
      if (!text.empty()) texts.push_back(text);
    }
    EXPECT_EQ(texts, c.texts);
    // Every stream ends with kNoMoreInput, so each state must settle to idle on it.
    EXPECT_EQ(decoder.state, KeyDecoder::State::kIdle);
  }
}

// The same bytes through a real pseudo-terminal and ncurses: the demo
// program reports every key it reads. Each burst is written at once, as a
// terminal sends it, and followed by "n" a moment later.
class KeysOnATerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(demo_.started()); }

  std::string result() { return demo_.result(); }
  bool waitForResult(const std::string& part, int times) {
    return demo_.waitForResult(part, times);
  }
  void send(const std::string& bytes) { ASSERT_TRUE(demo_.send(bytes)); }

  testing::DemoOnPty demo_{"--no-draw"};
};

TEST_F(KeysOnATerminalTest, StringsReportsAndAltKeysAreNeverEsc) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string keys;  // as the demo reports them
  } cases[] = {
      {"OSC ended by BEL", "\x1b]0;a title\x07", ""},
      {"OSC ended by ESC \\", "\x1b]11;rgb:0000/0000/0000\x1b\\", ""},
      {"APC", "\x1b_Gi=31;OK\x1b\\", ""},
      {"DCS", "\x1bP1$r0 q\x1b\\", ""},
      {"PM and SOS", "\x1b^pm\x1b\\\x1bXsos\x1b\\", ""},
      {"Alt+Up", "\x1b\x1b[A", "key 00 98\n"},
      {"Alt+x", "\x1bx", "key 00 2d\n"},
      {"Alt+.", "\x1b.", "key 00 34\n"},
      {"X10 mouse press", "\x1b[M !!", ""},
      {"X10 mouse press and release", "\x1b[M !!\x1b[M#!!", ""},
      {"SGR mouse press and release", "\x1b[<0;10;5M\x1b[<0;10;5m", ""},
      {"Ctrl+Up", "\x1b[1;5A", ""},
      // A cursor position report that came after its question was given up.
      {"cursor position report", "\x1b[12;40R", ""},
      {"Esc", "\x1b", "key 1b\n"},
      {"Up", "\x1b[A", "key 00 48\n"},
  };
  // The number of "n" markers sent so far, handed to waitForResult as how many times the marker's
  // report must have appeared.
  int markers = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output before the burst, so that only what this burst added is compared.
    std::string before = result();
    send(c.bytes);
    // After the escape delay and the sequence gap, so that "n" is a key of
    // its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    send("n");
    ASSERT_TRUE(waitForResult("key 6e\n", ++markers)) << result();
    std::string after = result().substr(before.size());
    // The demo reports bytes in hex: Alt+Up is "00 98", that is 152 as in altKeyText(KEY_UP); Up
    // is "00 48", that is 72; the marker "n" is 6e.
    EXPECT_EQ(after, c.keys + "key 6e\n");
  }
}

}  // namespace
}  // namespace platform
