// The first-run dialog of the real client on a pseudo-terminal: the names
// asked before anything else, saved once, never asked again; bad input at
// the prompts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/client_home.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace strelvane::e2e {
namespace {

using namespace std::chrono_literals;
using support::PtyProcess;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kNamePrompt = " player name (up to 24 chars; Enter = anonymous) > ";
const std::string kDevicePrompt = " device name (e.g. gaming-pc; up to 24 chars; Enter or - = none) > ";
// The standby mode check ends the program right after start-up (status 2),
// with no network step, whatever the menu and standby do.
const std::vector<std::string> kArgs{"--live-only", "--mode", "casual"};
const std::string kModeCheck = "standby works with --mode ranked or live";

class FirstRun : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) dir_.keep();
  }
  std::string saved() const { return dir_.read(support::ClientSettingsDir(dir_.path()) / "config.json"); }
  support::TempDir dir_{"first-run"};
};

TEST_F(FirstRun, EnterAtBothPromptsSavesAnonymousOnce) {
  {
    PtyProcess p(dir_.path(), "strelvane", kArgs);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.WaitFor(kNamePrompt, 10s)) << p.Output();
    EXPECT_THAT(p.Output(), HasSubstr(" Choose your public names before connecting.\r\n"));
    p.Type("\r");
    ASSERT_TRUE(p.WaitFor(kDevicePrompt, 10s)) << p.Output();
    p.Type("\r");
    EXPECT_EQ(p.Wait(10s), 2);
    EXPECT_THAT(p.Output(), HasSubstr(kModeCheck));
  }
  EXPECT_EQ(saved(),
            "{\n  \"name\": \"anonymous\",\n  \"machine\": \"\",\n  \"threads\": 0,\n  \"ascii\": false,\n"
            "  \"lang\": \"\"\n}");

  PtyProcess again(dir_.path(), "strelvane", kArgs);
  EXPECT_EQ(again.Wait(10s), 2);
  EXPECT_THAT(again.Output(), HasSubstr(kModeCheck));
  EXPECT_THAT(again.Output(), Not(HasSubstr("player name")));
  EXPECT_THAT(again.Output(), Not(HasSubstr("device name")));
}

TEST_F(FirstRun, BadInputAtThePrompts) {
  // Control characters and an over-long name typed at the terminal come out
  // cleaned; the name given on the command line is not asked for.
  {
    PtyProcess p(dir_.path(), "strelvane", {"--live-only", "--mode", "casual", "--name", "given"});
    ASSERT_TRUE(p.WaitFor(kDevicePrompt, 10s)) << p.Output();
    EXPECT_THAT(p.Output(), HasSubstr(" public player name: given\r\n"));
    EXPECT_THAT(p.Output(), Not(HasSubstr(kNamePrompt)));
    p.Type(
        "my\x1b[31m\x01"
        "box " +
        std::string(40, 'x') + "\r");
    EXPECT_EQ(p.Wait(10s), 2) << p.Output();
  }
  EXPECT_THAT(saved(),
              HasSubstr("\"name\": \"given\",\n  \"machine\": \"my[31mbox " + std::string(14, 'x') + "\","));

  // The end of input (Ctrl-D) at a prompt cancels the setup and keeps what
  // was saved before.
  std::filesystem::remove(support::ClientSettingsDir(dir_.path()) / "config.json");
  PtyProcess p(dir_.path(), "strelvane", kArgs);
  ASSERT_TRUE(p.WaitFor(kNamePrompt, 10s)) << p.Output();
  p.Type("ann\r");
  ASSERT_TRUE(p.WaitFor(kDevicePrompt, 10s)) << p.Output();
  p.Type("\x04");
  EXPECT_EQ(p.Wait(10s), 1);
  EXPECT_THAT(p.Output(),
              HasSubstr(" setup canceled: enter public names, or use --name and --machine (- means no "
                        "device name)\r\n"));
  EXPECT_FALSE(std::filesystem::exists(support::ClientSettingsDir(dir_.path()) / "config.json"));
}

TEST_F(FirstRun, CtrlCAtAPromptEndsTheProgramAndSavesNothing) {
  // As in the menu's dialogs. Left as a stop request instead, Ctrl-C only
  // echoed and then stopped the match or standby that followed the dialog.
  for (const bool atDevice : {false, true}) {
    SCOPED_TRACE(atDevice ? "device name prompt" : "player name prompt");
    PtyProcess p(dir_.path(), "strelvane", kArgs);
    ASSERT_TRUE(p.WaitFor(kNamePrompt, 10s)) << p.Output();
    if (atDevice) {
      p.Type("ann\r");
      ASSERT_TRUE(p.WaitFor(kDevicePrompt, 10s)) << p.Output();
    }
    const size_t before = p.Output().size();
    p.Type("\x03");
    EXPECT_EQ(p.Wait(10s), 130) << p.Output();
    // The terminal put back (the terminal writes "\n" as "\r\n"), and nothing after it.
    EXPECT_TRUE(p.WaitFor("\x1b[0m\x1b[?25h\r\n", 5s, before)) << p.Output().substr(before);
    EXPECT_THAT(p.Output(), ::testing::EndsWith("\x1b[0m\x1b[?25h\r\n"));
    EXPECT_THAT(p.Output(), Not(HasSubstr(kModeCheck)));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "home/.config/kolvimet/config.json"));
  }
}

}  // namespace
}  // namespace strelvane::e2e
