// Standby in a terminal, as a player starts it (--live-only, or 1H / 3H in
// the menu): the standby screen against the real server, and Ctrl-C typed on
// the keyboard ending it quietly, with status 0 and the terminal restored, or
// back to the menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/pty.h"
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
  ASSERT_TRUE(host.WaitFor("waiting for peer", 180s)) << host.Output();
  EXPECT_THAT(host.Output(), HasSubstr("Ranked (real opponents only) · standby"));
  EXPECT_THAT(host.Output(), HasSubstr("relay " + srv.url()));
  EXPECT_TRUE(srv.process().WaitForErr(") standby host, session ", 10s)) << srv.process().Err();

  const size_t before = host.Output().size();
  host.Type("\x03");
  ASSERT_EQ(host.Wait(20s), 0) << host.Output();
  // Attributes reset and the cursor shown again (the terminal writes "\n" as "\r\n").
  ASSERT_TRUE(host.WaitFor("\x1b[0m\x1b[?25h\r\n", 5s, before)) << host.Output().substr(before);
  EXPECT_THAT(host.Output(), ::testing::EndsWith("\x1b[0m\x1b[?25h\r\n"));
  EXPECT_THAT(host.Output().substr(before), ::testing::Not(HasSubstr("canceled")));
}

// "3H" in the menu starts standby in live mode; Ctrl-C brings the menu back.
TEST(StandbyProgram, FromTheMenuAndBack) {
  support::TempDir dir("e2e-standby-menu");
  support::ServerProcess srv(dir.path(), {"--events", "hash-single"});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  support::PtyProcess player(dir / "player", "strelvane",
                             {"--name", "host", "--machine", "-", "--server", srv.url(), "--no-color"});
  ASSERT_TRUE(player.WaitFor("number + Enter", 30s)) << player.Output();
  player.Type("3h\r");
  ASSERT_TRUE(player.WaitFor("waiting for peer", 180s)) << player.Output();
  EXPECT_THAT(player.Output(), HasSubstr("Unranked (real opponents only) · standby"));
  EXPECT_TRUE(srv.process().WaitForErr(") standby host, session ", 10s)) << srv.process().Err();

  const size_t before = player.Output().size();
  player.Type("\x03");
  ASSERT_TRUE(player.WaitFor("left standby", 20s, before)) << player.Output().substr(before);
  ASSERT_TRUE(player.WaitFor("number + Enter", 10s, before));
  player.Type("0\r");
  EXPECT_EQ(player.Wait(20s), 0) << player.Output().substr(before);
}

}  // namespace
}  // namespace strelvane::e2e
