/*
 * Plays one side of a casual match by reacting to the server's messages in a single blocking loop.
 * After the hello and the search, each start message makes it run that event's workload locally
 * and answer with done and then the result. The loop goes round once per message until a verdict
 * or an error ends it.
 */
#include "scripted_player.h"

#include "match/catalogue.h"

namespace strelvane::e2e {

using namespace std::chrono_literals;
using server::testing::HelloMsg;
using server::testing::SearchMsg;
using server::testing::TestClient;
using server::testing::TestHello;

Played PlayScripted(TestClient& c, const std::string& name, const std::map<std::string, Forgery>& forgeries) {
  Played out;
  const int threads = 2;
  if (Error e = c.Send(HelloMsg(TestHello(name, threads)))) return {std::nullopt, -1, e.text()};
  if (Error e = c.Send(SearchMsg("casual"))) return {std::nullopt, -1, e.text()};
  while (true) {
    auto m = c.Read(120s);
    if (!m) return {std::nullopt, out.you, m.error().text()};
    // Until this message arrives `you` stays -1, so a failure before pairing reports no side.
    if (m->Type == "match") out.you = m->Match->You;
    if (m->Type == "verdict") {
      out.verdict = *m->Verdict;
      return out;
    }
    if (m->Type != "start") continue;
    const proto::Start& s = *m->Start;
    auto w = match::Workload(s.Event.Name);
    if (!w) return {std::nullopt, out.you, w.error().text()};
    proto::Msg result;
    result.Type = "result";
    result.Result.emplace();
    result.Result->Event = s.Event.Name;
    for (int i = 0; i < s.Runs; ++i) {
      engine::Options o;
      o.Seed = s.Seed;
      o.Run = i;
      o.Threads = s.Event.Mode == "multi" ? threads : 1;
      o.Duration = s.Duration;
      engine::RunResult r = engine::Run(std::stop_token(), **w, o);
      // Forgeries are looked up by event name and applied to every run of that event, after the
      // engine has measured it.
      if (auto f = forgeries.find(s.Event.Name); f != forgeries.end()) f->second(r, **w);
      result.Result->Runs.push_back(std::move(r));
    }
    proto::Msg done;
    done.Type = "done";
    done.Event = s.Event.Name;
    if (Error e = c.Send(done)) return {std::nullopt, out.you, e.text()};
    if (Error e = c.Send(result)) return {std::nullopt, out.you, e.text()};
  }
}

}  // namespace strelvane::e2e
