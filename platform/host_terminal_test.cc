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
    std::size_t drawnAt = demo.written().size();
    int redrawn = 0;
    for (int child = 1; child <= 3; ++child) {
      ASSERT_TRUE(demo.send(c.childKey));
      ASSERT_TRUE(demo.waitForResult("child done", child)) << demo.result();
      // A key after the child: the screen has been taken back by then.
      ASSERT_TRUE(demo.send("y"));
      ASSERT_TRUE(demo.waitForResult("key 79", child));
      std::string after = demo.written().substr(drawnAt);
      drawnAt = demo.written().size();
      if (after.find("Screen only line") != std::string::npos) ++redrawn;
    }
    EXPECT_EQ(
        ::platform::testing::DemoOnPty::count(demo.written(), kCursorQuestion),
        c.questions);
    EXPECT_EQ(redrawn, c.drawnAgain ? 3 : 0);
  }
}

}  // namespace
}  // namespace platform
