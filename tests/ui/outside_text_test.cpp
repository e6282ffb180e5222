// Texts from the server carrying terminal escapes (a title change, ESC ] 0 ;
// ... BEL, and a colour) in every text field of a match's messages: no frame
// of any phase, and no result box, writes them to the terminal. Our own
// styling is off, so any ESC byte would be the server's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "display_guard.h"
#include "match_fixture.h"

namespace strelvane::ui {
namespace {

using namespace testing;

const std::string kEvil = "\x1b]0;owned\x07\x1b[31m";

proto::Match evilMatch() {
  proto::Match m = sampleMatch();
  for (proto::Hello& p : m.Players) {
    for (std::string* text : {&p.Name, &p.OS, &p.Arch, &p.CPU, &p.Bench, &p.Toolchain, &p.Rev, &p.Machine}) {
      *text += kEvil;
    }
  }
  for (proto::Event& e : m.Events) e.Name += kEvil;  // names the display table does not know
  m.Events[1].Mode += kEvil;
  m.Events[1].Kind += kEvil;
  m.Ranks = std::array<std::optional<proto::Rank>, 2>{proto::Rank{.Tier = "gold" + kEvil, .League = kEvil},
                                                      proto::Rank{.Tier = kEvil, .League = "light" + kEvil}};
  return m;
}

TEST(OutsideText, NoEscapeFromTheServerReachesTheScreen) {
  DisplayGuard display(false, "en", false);
  setenv("TZ", "UTC", 1);
  tzset();
  Time now = kT0;
  std::unique_ptr<UI> u = uiAt(&now);
  u->setSize(120, 40);  // wide enough for the side panel
  const proto::Match m = evilMatch();
  std::string shown;
  const auto frame = [&] {
    for (const std::string& line : u->lines()) shown += line + "\n";
  };

  u->handle(matchMsg(m));
  frame();  // the tale of the tape and the countdown
  for (size_t e = 0; e < 2; ++e) {
    const std::string& name = m.Events[e].Name;
    now += 10s;
    u->handle(startMsg(name));
    now += 500ms;
    frame();  // the title card
    u->handle(progressMsg(true, name, 0, 500, 5s, proto::Tele{.CPU = 50, .MHz = 4000, .TempC = 60}));
    u->handle(progressMsg(false, name, 0, 400, 5s));
    now += 5s;
    frame();  // the lanes, the event title and strip, the side panel
    proto::EventScore score = scoreOf(name, 100, 80, 0, 25);
    score.Errors = {"", "refused" + kEvil};
    u->handle(scoreMsg(score));
    frame();
  }
  proto::Verdict v;
  v.ID = m.ID;
  v.Players = {"bob" + kEvil, "alice" + kEvil};
  v.Events = {scoreOf(m.Events[0].Name, 100, 80, 0, 25), scoreOf(m.Events[1].Name, 1, 2, 1, 50)};
  v.Events[1].Errors = {kEvil, ""};
  v.Points = {1, 1};
  v.Winner = -1;
  v.By = "draw" + kEvil;
  u->handle(verdictMsg(v));
  frame();
  shown += u->result();

  EXPECT_NE(shown.find("]0;owned[31m"), std::string::npos);  // the texts are shown, cleaned
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
}

}  // namespace
}  // namespace strelvane::ui
