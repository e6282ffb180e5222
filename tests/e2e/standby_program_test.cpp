// strelvane --live-only in a terminal, as a player starts it: the standby
// screen against the real server, and Ctrl-C typed on the keyboard ending it
// quietly with status 0 and the terminal restored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"

namespace strelvane::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST(StandbyProgram, CtrlCEndsStandbyQuietly) {
  support::TempDir dir("e2e-standby");
  support::ServerProcess srv(dir.path(), {"--events", "hash-single"});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  support::PtyProcess host(dir / "host", "strelvane",
                           {"--live-only", "--mode", "ranked", "--name", "host", "--machine", "-", "--server",
                            srv.url(), "--no-color"});
  ASSERT_TRUE(host.started());
  // The first start prepares the benchmark tables before it connects.
  ASSERT_TRUE(host.Screen().WaitFor("waiting for peer", 180s)) << host.Screen().Text();
  const std::string screen = host.Screen().Text();
  EXPECT_THAT(screen, HasSubstr("Ranked (real opponents only) · standby"));
  EXPECT_THAT(screen, HasSubstr("relay " + srv.url()));
  EXPECT_TRUE(srv.process().WaitForErr(") standby host, session ", 10s)) << srv.process().Err();

  host.Type("\x03");
  ASSERT_EQ(host.Wait(20s), 0) << host.Screen().Text();
  // Attributes reset and the cursor shown again (the terminal writes "\n" as "\r\n").
  EXPECT_THAT(host.Screen().Raw(), ::testing::EndsWith("\x1b[0m\x1b[?25h\r\n"));
  EXPECT_THAT(host.Screen().Text(), ::testing::Not(HasSubstr("canceled")));
}

}  // namespace
}  // namespace strelvane::e2e
