// When the drawn screen is checked after a child, on a real pseudo-terminal
// that the test plays: the cursor position question costs a round trip, and
// on a terminal that never answers, a wait.
#include "platform/host_terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/demo_on_pty.h"

namespace platform {
namespace {

constexpr char kCursorQuestion[] = "\033[6n";

// A child whose keys are not echoed (the game's clips, whose output goes
// to the null device) cannot have moved anything on the screen: nothing is
// asked. One whose keys are echoed may have: the terminal is asked, and
// one that does not answer is asked only once; the screen is then drawn
// again after every such child.
TEST(CursorQuestionTest, AskedOnlyWhereAChildMayHaveDrawnAndNeverInVain) {
  struct Case {
    const char* name;
    const char* mode;
    const char* childKey;
    const char* answer;  // empty: the terminal never answers
    int questions;       // after three children
    bool drawnAgain;     // the screen is drawn again after each
  } cases[] = {
      {"silent children, answering", "--silent-children", "w", "\033[10;3R", 0,
       false},
      {"silent children, not answering", "--silent-children", "w", "", 0,
       false},
      {"echoing children, answering", "", "c", "\033[1;1R", 3, true},
      {"echoing children, not answering", "", "c", "", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::platform::testing::DemoOnPty demo(c.mode, c.answer);
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.waitForResult("pid ", 1));
    for (int child = 1; child <= 3; ++child) {
      ASSERT_TRUE(demo.send(c.childKey));
      ASSERT_TRUE(demo.waitForResult("child done", child)) << demo.result();
    }
    ASSERT_TRUE(demo.finish());
    using ::platform::testing::DemoOnPty;
    EXPECT_EQ(DemoOnPty::count(demo.written(), kCursorQuestion), c.questions);
    // Drawn once at the start, and again after each child that may have
    // drawn.
    EXPECT_EQ(DemoOnPty::count(demo.written(), "Screen only line"),
              c.drawnAgain ? 4 : 1);
  }
}

}  // namespace
}  // namespace platform
