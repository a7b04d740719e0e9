// The terminal game's side of a scripted session, for the browser tests to
// compare the page with: the real engine on a frozen time of day, a virtual
// monotonic clock, and keys typed one at each wait for a key. Prints one
// JSON object: the console stream, the utterances speaking mode cuts from
// it, the table as last shown at each wait for a key, and the clips played.
//
// usage: web_reference_session --data DIR --time-of-day HUNDREDTHS
//            [--tail TEXT] [--config LINE] -- KEY...
// A KEY is one character, or Enter, Esc, Space, Backspace, F1 to F5.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "card_game/game.h"
#include "card_game/table/start_up.h"
#include "platform/speech/speech.h"
#include "web/host/clip_command.h"

namespace {

// Everything the session prints: the raw console stream, each utterance cut from it in order, one
// snapshot of the shown rows for each wait for a key, and the clip names the interpreter was asked
// to play.
struct Record {
  std::string stream;
  std::vector<std::string> utterances;
  std::vector<std::vector<std::string>> screens;
  std::vector<std::string> clips;
};

// Thrown when the game waits for a key and the script has none left.
struct ScriptEnded {};

// Stores each utterance in the record and uses its 1-based position there as its number.
class RecordingSink : public platform::SpeechSink {
 public:
  explicit RecordingSink(Record& record) : record_(record) {}
  std::uint64_t say(platform::Utterance utterance) override {
    record_.utterances.push_back(utterance.text);
    return record_.utterances.size();
  }
  // Cuts nothing: the record keeps all that was said, as the page's log does.
  void cutThrough(std::uint64_t) override {}
  bool busy() override { return false; }
  std::string takeFailure() override { return ""; }
  // The record keeps every utterance whole.
  std::vector<std::uint64_t> takeSpokenToEnd() override {
    // Each number is reported once and in order, as LogSink does for the page.
    std::vector<std::uint64_t> numbers;
    while (reported_ < record_.utterances.size())
      numbers.push_back(++reported_);
    return numbers;
  }

 private:
  Record& record_;
  std::uint64_t reported_ = 0;
};

// Holds the rows as of the last present(), not the live grid, so a snapshot shows what was on
// screen; before any present() every row is spaces.
class Screen : public platform::TextScreen {
 public:
  platform::ScreenGrid& grid() override { return grid_; }
  void present() override {
    shown.clear();
    for (int r = 1; r <= platform::ScreenGrid::kRows; ++r) {
      shown.push_back(grid_.rowText(r));
    }
  }
  void beep() override {}
  std::vector<std::string> shown = std::vector<std::string>(
      platform::ScreenGrid::kRows,
      std::string(platform::ScreenGrid::kColumns, ' '));

 private:
  platform::ScreenGrid grid_;
};

class Console : public platform::ConsoleChannel {
 public:
  Console(Record& record, platform::SpeechFeed& feed)
      : record_(record), feed_(feed) {}
  // Every write goes both to the record and to the feed, so the stream and the utterances come
  // from the same bytes.
  platform::Status write(std::string_view bytes) override {
    record_.stream.append(bytes);
    feed_.addConsoleBytes(bytes);
    return platform::Status::ok();
  }
  void endUtterance() override { feed_.endUtterance(); }

 private:
  Record& record_;
  platform::SpeechFeed& feed_;
};

// Hands out script keys one at a time. A key moves into the buffer only when the game waits with
// the buffer empty, so polling between waits finds nothing.
class Keyboard : public platform::Keyboard {
 public:
  Keyboard(Record& record, Screen& screen, std::deque<std::string> script)
      : record_(record), screen_(screen), script_(std::move(script)) {}
  std::string pollKey() override {
    if (buffer_.empty()) return "";
    std::string key = buffer_.front();
    buffer_.pop_front();
    return key;
  }
  // The timeout is ignored, since a wait ends at once with a key or with the throw. The screen
  // snapshot is taken just before a key is given, so each snapshot pairs with the key typed at it.
  // An empty script ends the session by throwing ScriptEnded out of runGame.
  void waitForInput(int) override {
    if (!buffer_.empty()) return;
    if (script_.empty()) throw ScriptEnded();
    record_.screens.push_back(screen_.shown);
    buffer_.push_back(script_.front());
    script_.pop_front();
  }

 private:
  Record& record_;
  Screen& screen_;
  std::deque<std::string> script_;
  std::deque<std::string> buffer_;
};

class Joystick : public platform::Joystick {
 public:
  // No button ever reads as pressed, and the poll interval is the page joystick's -1.
  bool readButton(int) override { return false; }
  int pollIntervalMs() override { return -1; }
};

// The time of day never moves, and monotonic time advances only through sleeps, so each run with
// the same script reads the same times.
class Clock : public platform::Clock {
 public:
  explicit Clock(std::int32_t timeOfDay) : timeOfDay_(timeOfDay) {}
  std::int32_t hundredthsSinceMidnight() override { return timeOfDay_; }
  std::uint64_t monotonicMs() override { return nowMs_; }
  void sleepMs(std::uint64_t ms) override { nowMs_ += ms; }

 private:
  std::int32_t timeOfDay_;
  std::uint64_t nowMs_ = 0;
};

// Runs nothing and records only the clips of player command lines, found by the same clipOfCommand
// the page uses.
class Interpreter : public platform::CommandInterpreter {
 public:
  explicit Interpreter(Record& record) : record_(record) {}
  platform::StartResult runCommandLine(
      std::string_view line, const platform::ChildNewsListener&) override {
    if (auto clip = web::clipOfCommand(line)) record_.clips.push_back(*clip);
    return {};
  }
  platform::StartResult runProgram(const std::string&) override { return {}; }

 private:
  Record& record_;
};

// The session's clips give no news, so a notice would be a fault of the
// session itself: it goes to standard error, beside the record.
class StderrNotices : public platform::Notices {
 public:
  void show(std::string_view text) override {
    std::cerr << "notice: " << text << "\n";
  }
  void report(std::string_view whole, std::string_view) override {
    show(whole);
  }
};

// Reads from its own copy of the bytes. std::string::copy gives at most what is left from at_, so
// once at_ reaches the end every read gives a count of 0.
class MemoryFile : public platform::InputFile {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  platform::Status read(char* buffer, std::size_t size,
                        std::size_t* count) override {
    *count = bytes_.copy(buffer, size, at_);
    at_ += *count;
    return platform::Status::ok();
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// An in-memory file table keyed by exact name. A missing name gives an error with code 2, and
// replacing stores the contents under the name, so later reads see what was written.
class Files : public platform::FileSystem {
 public:
  platform::Status openForReading(
      const std::string& name,
      std::unique_ptr<platform::InputFile>* file) override {
    auto it = files.find(name);
    if (it == files.end()) return platform::Status::error("missing", 2);
    *file = std::make_unique<MemoryFile>(it->second);
    return platform::Status::ok();
  }
  platform::Status replaceFile(const std::string& name,
                               std::string_view contents) override {
    files[name] = std::string(contents);
    return platform::Status::ok();
  }
  std::map<std::string, std::string> files;
};

class Environment : public platform::Environment {
 public:
  std::optional<std::string> get(const std::string&) override {
    return std::nullopt;
  }
};

// Named keys map to the texts the game reads; an extended key is a zero character followed by its
// scan code. Any other single character is typed as itself, and anything else ends the program
// with status 2.
std::string keyText(const std::string& name) {
  static const std::map<std::string, std::string> named = {
      {"Enter", "\r"},
      {"Esc", "\x1b"},
      {"Space", " "},
      {"Backspace", "\b"},
      {"F1", std::string("\0;", 2)},
      {"F2", std::string("\0<", 2)},
      {"F3", std::string("\0=", 2)},
      {"F4", std::string("\0>", 2)},
      {"F5", std::string("\0?", 2)},
  };
  auto it = named.find(name);
  if (it != named.end()) return it->second;
  if (name.size() == 1) return name;
  std::cerr << "web_reference_session: no such key: " << name << "\n";
  std::exit(2);
}

// Bytes as the page reads them: each one a character of the same code.
std::string json(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 32 || byte >= 127) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Writes a JSON array of the texts, separated by commas with no spaces; an empty vector gives [].
std::string json(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ",";
    out += json(texts[i]);
  }
  return out + "]";
}

[[noreturn]] void usage() {
  std::cerr << "usage: web_reference_session --data DIR --time-of-day "
               "HUNDREDTHS [--tail TEXT] [--config LINE] -- KEY...\n";
  std::exit(2);
}

}  // namespace

// Reads option pairs until "--" and turns every later argument into a script key. The time of day
// must lie in 0 to 8639999, as a day holds 24 × 60 × 60 × 100 hundredths.
int main(int argc, char** argv) {
  std::string dataDir;
  std::string tail;
  std::optional<std::string> config;
  std::int32_t timeOfDay = -1;
  std::deque<std::string> script;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") break;
    // Every option takes a value, so an option that is the last argument is a usage error.
    if (i + 1 >= argc) usage();
    std::string value = argv[++i];
    if (arg == "--data") {
      dataDir = value;
    } else if (arg == "--tail") {
      tail = value;
    } else if (arg == "--config") {
      config = value;
    } else if (arg == "--time-of-day") {
      // atoi gives 0 for text that is not a number, and 0 passes the range check below.
      timeOfDay = std::atoi(value.c_str());
    } else {
      usage();
    }
  }
  if (dataDir.empty() || timeOfDay < 0 || timeOfDay >= 8640000) usage();
  // If "--" was given, i stands on it, so the keys start after it; with no "--" the loop ended at
  // argc and the script stays empty.
  for (++i; i < argc; ++i) script.push_back(keyText(argv[i]));

  Record record;
  RecordingSink sink(record);
  platform::SpeechFeed feed(sink, nullptr, nullptr);
  Screen screen;
  Console console(record, feed);
  Keyboard keyboard(record, screen, std::move(script));
  Joystick joystick;
  Clock clock(timeOfDay);
  Interpreter interpreter(record);
  Files files;
  Environment environment;
  std::ifstream instructions(dataDir + "/felthand.txt", std::ios::binary);
  std::stringstream text;
  text << instructions.rdbuf();
  // The file table starts with the data folder's felthand.txt under its bare name and, when
  // --config is given, a felthand.cfg holding that one line ended by CR LF.
  files.files["felthand.txt"] = text.str();
  if (config) files.files["felthand.cfg"] = *config + "\r\n";

  // The waits cut utterances as the page's do.
  platform::SpeakingKeyboard spokenKeyboard(keyboard, feed,
                                            platform::ReviewKeys::kPassedOn);
  platform::SpeakingClock spokenClock(clock, feed);
  platform::SpeakingInterpreter spokenInterpreter(interpreter, feed);
  StderrNotices notices;
  // The console feeds the cutter directly, as LogConsoleChannel does in the page; the screen and
  // joystick go in bare, and no voice is added.
  felthand::Platform services{screen,   console,     spokenKeyboard,
                              joystick, spokenClock, spokenInterpreter,
                              files,    environment, notices};
  felthand::Game game(services);
  // ended stays true only when runGame returns. Running out of script keys is the other way out,
  // and the program still prints and exits with 0.
  bool ended = true;
  try {
    felthand::runGame(game, tail);
  } catch (const ScriptEnded&) {
    ended = false;
  }
  // Cuts the stream once more before printing, because the game may end or stop in the middle of
  // an utterance.
  feed.endUtterance();
  // Prints one JSON object on one line: ended, stream, utterances and clips, then screens as an
  // array of row arrays.
  std::cout << "{\"ended\":" << (ended ? "true" : "false")
            << ",\"stream\":" << json(record.stream)
            << ",\"utterances\":" << json(record.utterances)
            << ",\"clips\":" << json(record.clips) << ",\"screens\":[";
  for (std::size_t s = 0; s < record.screens.size(); ++s) {
    if (s > 0) std::cout << ",";
    std::cout << json(record.screens[s]);
  }
  std::cout << "]}\n";
  return 0;
}
