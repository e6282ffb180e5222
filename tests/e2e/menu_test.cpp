// The main menu of the real client in a real terminal (tmux), against a real
// zentrik-server on loopback: typed choices and their messages, a ranked
// match started with Enter alone, Ctrl-C during a match, a stopped server,
// and the end of input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/client_home.h"
#include "support/process.h"
#include "support/tcp.h"
#include "support/temp_dir.h"
#include "support/terminal.h"
#include "support/wait.h"

namespace strelvane::e2e {
namespace {

using namespace std::chrono_literals;
using support::Process;
using support::ServerProcess;
using support::Terminal;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPrompt = "number + Enter (Enter alone = 1, R = refresh) >";

class Menu : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) dir_.keep();
  }
  // The menu of player `name` on `server`, in a terminal of its own.
  std::unique_ptr<Terminal> menu(const std::string& name, const std::string& server) {
    // Wide enough for the recent matches beside the menu.
    auto t = std::make_unique<Terminal>(
        dir_ / name, "strelvane",
        std::vector<std::string>{"--server", server, "--name", name, "--machine", "-"}, 160, 45);
    EXPECT_TRUE(t->WaitFor(kPrompt, support::kPatience)) << t->Screen();
    return t;
  }
  // Types a choice and Enter.
  static void choose(Terminal& t, const std::string& choice) {
    t.Type(choice);
    t.Press("Enter");
  }
  // Waits until the screen no longer shows `text`.
  static bool gone(Terminal& t, const std::string& text) {
    return support::Eventually([&] { return t.Screen().find(text) == std::string::npos; });
  }
  // Refreshes the menu until its screen shows `text`: what the site answers
  // reaches the screen at the next drawing after it arrives, and a loaded
  // machine may take longer than the menu's first wait. "r" is typed only at
  // an empty prompt, once per drawing.
  static bool refreshedUntil(Terminal& t, const std::string& text) {
    return support::Eventually([&] {
      std::string screen = t.Screen();
      if (screen.find(text) != std::string::npos) return true;
      screen.erase(screen.find_last_not_of(" \n") + 1);
      if (screen.ends_with(kPrompt)) choose(t, "r");
      return false;
    });
  }

  support::TempDir dir_{"e2e-menu"};
};

TEST_F(Menu, TypedChoicesAndTheirMessages) {
  ServerProcess srv(dir_.path(), {});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  auto t = menu("ann", srv.url());
  // The site answers: the online count (this menu is there) and the recent
  // matches (none yet).
  ASSERT_TRUE(refreshedUntil(*t, "online 1")) << t->Screen();
  ASSERT_TRUE(refreshedUntil(*t, "│ no matches yet")) << t->Screen();
  const std::string screen = t->Screen();
  EXPECT_THAT(screen, HasSubstr(" name      ann  @ (none)"));
  EXPECT_THAT(screen, HasSubstr("  1  Ranked (real opponents only)"));
  EXPECT_THAT(screen, HasSubstr("  7  open watch page                   http://" + srv.address() + "/"));
  EXPECT_THAT(screen, HasSubstr("RECENT MATCHES"));

  struct Case {
    const char* input;
    const char* message;
  } cases[] = {
      {"2h", "2 includes ghost matches, so it cannot be a standby. Use 1H or 3H."},
      {"u", "you have the latest version"},
      {"01", "enter 1-7 (1H / 3H for standby) or 0"},
      {"1 H", "enter 1-7 (1H / 3H for standby) or 0"},
      {"  2H  ", "2 includes ghost matches, so it cannot be a standby. Use 1H or 3H."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    choose(*t, c.input);
    EXPECT_TRUE(t->WaitFor(std::string(" ") + c.message + "\n\n " + kPrompt, support::kPatience))
        << t->Screen();
    choose(*t, "r");  // the message is shown once
    EXPECT_TRUE(gone(*t, c.message)) << t->Screen();
  }

  choose(*t, "q");
  ASSERT_EQ(t->Wait(support::kPatience), 0);
  EXPECT_THAT(t->Screen(), Not(HasSubstr(kPrompt)));  // cleared on the way out
}

TEST_F(Menu, EnterAloneStartsARankedMatch) {
  ServerProcess srv(dir_.path(),
                    {"--events", "hash-single", "--duration", "1s", "--runs", "1", "--lead-in", "2s"});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  auto t = menu("ann", srv.url());
  Process bob(dir_ / "bob", "bob", "strelvane",
              {"--play", "--mode", "ranked", "--name", "bob", "--machine", "-", "--server", srv.url()});
  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor("Enter = back to menu", 300s)) << t->Screen();
  ASSERT_EQ(bob.Wait(60s), 0) << bob.Err();
  EXPECT_THAT(bob.Out(), HasSubstr("MATCH  #00001"));
  const std::string after = t->Screen();
  EXPECT_THAT(after, HasSubstr("MATCH  #00001"));
  EXPECT_THAT(after, Not(HasSubstr("not a ranked match")));
  EXPECT_THAT(after, HasSubstr(" RP ("));  // the rank line: the site's rank before and after, the move

  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor(kPrompt, support::kPatience)) << t->Screen();
  EXPECT_THAT(t->Screen(), Not(HasSubstr("MATCH  #00001")));
  choose(*t, "0");
  ASSERT_EQ(t->Wait(support::kPatience), 0);
  EXPECT_THAT(dir_.read(support::ClientSettingsDir(dir_ / "ann") / "wyl.log"),
              HasSubstr("\"match\":1,\"me\":\"ann\",\"opp\":\"bob\""));
}

TEST_F(Menu, CtrlCStopsTheMatchAndTheMenuGoesOn) {
  ServerProcess srv(dir_.path(), {"--events", "hash-single"});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  auto t = menu("ann", srv.url());
  choose(*t, "3");
  ASSERT_TRUE(t->WaitFor("waiting for peer", 120s)) << t->Screen();
  t->Press("C-c");
  ASSERT_TRUE(t->WaitFor(" match canceled\n\n " + std::string(kPrompt), support::kPatience)) << t->Screen();

  // A second match after the first was stopped is not stopped at once.
  choose(*t, "2");
  ASSERT_TRUE(t->WaitFor("waiting for peer", 120s)) << t->Screen();
  t->Press("C-c");
  ASSERT_TRUE(t->WaitFor(" match canceled", support::kPatience)) << t->Screen();
  choose(*t, "quit");
  ASSERT_EQ(t->Wait(support::kPatience), 0);
}

TEST_F(Menu, KeysTypedDuringAMatchAreDropped) {
  // Typed during the race, "q hello" was once taken for the Enter that leaves
  // the result and "2" for the next choice: the result flashed past and a
  // casual search started by itself.
  ServerProcess srv(dir_.path(),
                    {"--events", "hash-single", "--duration", "3s", "--runs", "1", "--lead-in", "2s"});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  auto t = menu("ann", srv.url());
  choose(*t, "3");
  Process bob(dir_ / "bob", "bob", "strelvane",
              {"--play", "--mode", "live", "--name", "bob", "--machine", "-", "--server", srv.url()});
  ASSERT_TRUE(t->WaitFor("RUN 1/1", 300s)) << t->Screen();
  choose(*t, "q hello");
  choose(*t, "2");
  ASSERT_TRUE(t->WaitFor("Enter = back to menu", 120s)) << t->Screen();
  ASSERT_EQ(bob.Wait(60s), 0) << bob.Err();
  EXPECT_THAT(t->Screen(), HasSubstr("MATCH  #00001"));

  // The result waits for a fresh Enter, and the menu after it for a choice.
  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor(kPrompt, 10s)) << t->Screen();
  EXPECT_THAT(t->Screen(), Not(HasSubstr("FINDING AN OPPONENT")));
  choose(*t, "q");
  ASSERT_EQ(t->Wait(10s), 0) << t->Screen();
}

TEST_F(Menu, StoppedServerShowsPlaceholders) {
  std::string url;
  {
    ServerProcess srv(dir_.path(), {});
    ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
    url = srv.url();
  }  // stopped: nothing answers on its port now
  auto t = menu("ann", url);
  const std::string screen = t->Screen();
  EXPECT_THAT(screen, HasSubstr("online ─"));
  EXPECT_THAT(screen, HasSubstr("could not load"));
  EXPECT_THAT(screen, HasSubstr(" rank      …"));

  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor(" could not play: ", 120s)) << t->Screen();
  EXPECT_TRUE(t->WaitFor(kPrompt, support::kPatience));
  choose(*t, "exit");
  ASSERT_EQ(t->Wait(support::kPatience), 0) << t->Screen();
}

TEST_F(Menu, SilentSiteDoesNotHoldTheMenu) {
  // A port that takes connections into its backlog and never answers: each
  // site request runs to its 4-second deadline, while the menu is drawn
  // after its first wait with the recent column still loading.
  int port = 0;
  const int fd = support::ListenLoopback(port);
  ASSERT_GE(fd, 0);
  const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/agent";

  auto t = menu("ann", url);
  const std::string first = t->Screen();
  EXPECT_THAT(first, HasSubstr("│ RECENT MATCHES\n"));
  EXPECT_THAT(first, HasSubstr("│ …\n"));  // still waiting for the site
  EXPECT_THAT(first, HasSubstr("online ─"));
  // Past the deadline of the first requests, a drawing shows the failure.
  EXPECT_TRUE(refreshedUntil(*t, "│ could not load")) << t->Screen();
  choose(*t, "q");
  ASSERT_EQ(t->Wait(support::kPatience), 0);
  close(fd);
}

TEST_F(Menu, ClosedInputEndsTheMenu) {
  ServerProcess srv(dir_.path(), {});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  Process p(dir_ / "closed", "closed", "strelvane",
            {"--server", srv.url(), "--name", "ann", "--machine", "-", "--no-color"});
  ASSERT_EQ(p.Wait(30s), 0) << p.Err();
  EXPECT_THAT(p.Out(), HasSubstr(kPrompt));
  EXPECT_THAT(p.Out(), ::testing::EndsWith("\x1b[2J\x1b[H"));
  EXPECT_EQ(p.Err(), "");
}

}  // namespace
}  // namespace strelvane::e2e
