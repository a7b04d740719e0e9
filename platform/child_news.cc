/*
 * Turns a child's news (a kind and a detail text) into one newline-ended line and parses such a
 * line back, and gives keys a name to show. newsLine and parseNewsLine both use the kWords table,
 * so the word written for a kind is the one read back. A line is that word, then a blank and the
 * detail when there is one.
 */
#include "platform/child_news.h"

#include <array>
#include <utility>

namespace platform {
namespace {

// A kind missing here gets a line with no word, which parseNewsLine then refuses.
constexpr std::array<std::pair<ChildNews::Kind, std::string_view>, 7> kWords{{
    {ChildNews::kPaused, "paused"},
    {ChildNews::kResumed, "resumed"},
    {ChildNews::kShellOpened, "shell-opened"},
    {ChildNews::kShellClosed, "shell-closed"},
    {ChildNews::kKeyIgnored, "key-ignored"},
    {ChildNews::kStopped, "stopped"},
    {ChildNews::kNoOutput, "no-output"},
}};

// The extended keys that have a name of their own besides F1 to F10.
constexpr std::pair<int, std::string_view> kScanCodeNames[] = {
    {71, "Home"},   {72, "Up"},     {73, "Page Up"}, {75, "Left"},
    {77, "Right"},  {79, "End"},    {80, "Down"},    {81, "Page Down"},
    {82, "Insert"}, {83, "Delete"}, {133, "F11"},    {134, "F12"},
};

}  // namespace

std::string newsLine(const ChildNews& news) {
  std::string line;
  for (const auto& [kind, word] : kWords) {
    if (kind == news.kind) line = word;
  }
  if (!news.detail.empty()) {
    line += ' ';
    for (char c : news.detail) {
      auto code = static_cast<unsigned char>(c);
      // Control bytes become blanks, so a detail holding a newline cannot split one news line into
      // two.
      line += code < 0x20 || code == 0x7f ? ' ' : c;
    }
  }
  // One byte is kept for the newline, so a line is at most kLongestNewsLine bytes, the newline
  // included.
  if (line.size() > kLongestNewsLine - 1) line.resize(kLongestNewsLine - 1);
  line += '\n';
  return line;
}

std::optional<ChildNews> parseNewsLine(std::string_view line) {
  std::size_t blank = line.find(' ');
  std::string_view word = line.substr(0, blank);
  for (const auto& [kind, known] : kWords) {
    if (word != known) continue;
    ChildNews news;
    news.kind = kind;
    // The detail is everything after the first blank, blanks included; with no blank the whole
    // line is the word and the detail stays empty.
    if (blank != std::string_view::npos) news.detail = line.substr(blank + 1);
    return news;
  }
  return std::nullopt;
}

std::string keyName(std::string_view keyText) {
  if (keyText.empty()) return "";
  // A leading zero byte marks an extended key whose scan code follows: 59 gives F1 and 68 gives
  // F10.
  if (keyText[0] == '\0') {
    if (keyText.size() < 2) return "an unknown key";
    int code = static_cast<unsigned char>(keyText[1]);
    if (code >= 59 && code <= 68) return "F" + std::to_string(code - 58);
    for (const auto& [scanCode, name] : kScanCodeNames) {
      if (scanCode == code) return std::string(name);
    }
    return "key code " + std::to_string(code);
  }
  auto code = static_cast<unsigned char>(keyText[0]);
  switch (code) {
    case 8:
      return "Backspace";
    case 9:
      return "Tab";
    case 13:
      return "Enter";
    case 27:
      return "Escape";
    case ' ':
      return "Space";
    default:
      break;
  }
  if (code < 0x20) {
    // Other control bytes name their letter: 1 gives "Control A", 26 gives "Control Z".
    return std::string("Control ") + static_cast<char>(code + 0x40);
  }
  if (code >= 0x7f) return "key code " + std::to_string(code);
  return std::string(1, static_cast<char>(code));
}

}  // namespace platform
