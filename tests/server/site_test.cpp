// The site on the server's port, over real HTTP on loopback with a real
// SQLite file: the JSON the client reads (decoded by the client's own
// functions), the online count on a clock the test moves, the answers to bad
// requests, the watch pages and the live feeds (the pages in a browser:
// tests/browser).
#include "site/site.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>


#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "proto/json_form.h"
#include "server/client.h"
#include "server/live_matches.h"
#include "server/match_feed.h"
#include "server/online_count.h"
#include "server/server.h"
#include "server/storage.h"
#include "support/process.h"
#include "support/tcp.h"
#include "support/temp_dir.h"
#include "support/test_client.h"
#include "support/wait.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

struct HttpAnswer {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
};

HttpAnswer Http(const std::string& address, const std::string& method, const std::string& target) {
  auto raw = testing::HttpRaw(address, method + " " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
  if (!raw) return {};
  HttpAnswer a;
  const size_t end = raw->find("\r\n\r\n");
  a.head = raw->substr(0, end);
  a.body = end == std::string::npos ? "" : raw->substr(end + 4);
  if (raw->size() > 12) a.status = std::atoi(raw->substr(9, 3).c_str());
  return a;
}

proto::Hello Hello(const std::string& name, int numCPU = 8) {
  proto::Hello h = testing::TestHello(name);
  h.NumCPU = numCPU;
  h.CPU = "Test CPU " + std::to_string(numCPU);
  h.Machine = "rig";
  return h;
}

// A finished match of one event: `winner` (0, 1, or -1 for none) has the
// higher rate; player 1's result is rejected when `rejected` is set.
MatchRecord Finished(int64_t id, const proto::Hello& a, const proto::Hello& b, int winner, bool ranked,
                     bool rejected = false) {
  MatchRecord m;
  m.id = id;
  m.startedAt = "2026-12-15T10:" + std::to_string(10 + id % 50) + ":00Z";
  m.mode = ranked ? "ranked" : "casual";
  m.ranked = ranked;
  m.players = {IdentityOf(a), IdentityOf(b)};
  proto::AppendJson(m.hellos[0], a);
  proto::AppendJson(m.hellos[1], b);
  m.durationNs = 10'000'000'000;
  m.runs = 2;
  proto::EventScore s;
  s.Event = "hash-single";
  s.Rate = {winner == 1 ? 90.0 : 100.0, winner == 1 ? 100.0 : winner == 0 ? 90.0 : 100.0};
  if (rejected) {
    s.Rate[1] = 0;
    s.Errors[1] = "run 0: final hash differs";
  }
  s.Winner = winner;
  s.Margin = winner < 0 ? 0 : 11.1;
  EventRecord ev;
  ev.name = s.Event;
  ev.seed = 7;
  for (int p = 0; p < 2; ++p) {
    ev.players[p].rate = s.Rate[p];
    ev.players[p].error = s.Errors[p];
    ev.players[p].runRates = {s.Rate[p], s.Rate[p]};
  }
  m.events = {ev};
  proto::Verdict v;
  v.ID = id;
  v.Players = {a.Name, b.Name};
  v.Events = {s};
  v.Points = {winner == 0 ? 1 : 0, winner == 1 ? 1 : 0};
  v.Margins = {winner == 0 ? 11.1 : 0, winner == 1 ? 11.1 : 0};
  v.Winner = winner;
  v.By = winner < 0 ? "draw" : "points";
  proto::AppendJson(m.verdict, v);
  m.winner = winner;
  m.by = v.By;
  return m;
}

class SiteTest : public ::testing::Test {
 protected:
  // Stores `matches` in the database, then starts the server on it.
  void Start(const std::vector<MatchRecord>& matches = {}) {
    {
      auto storage = Storage::Open(db_.string());
      ASSERT_TRUE(storage.has_value()) << storage.error().text();
      for (const MatchRecord& m : matches) ASSERT_FALSE((*storage)->SaveMatch(m)) << m.id;
    }
    Options o = options_;
    o.listen = "127.0.0.1:0";
    o.db = db_.string();
    o.leadIn = 0s;
    o.duration = 30s;
    o.runs = 1;
    o.events = {"hash-single"};
    auto s = Server::Start(o, [this] { return std::chrono::steady_clock::time_point(now_.load()); });
    ASSERT_TRUE(s.has_value()) << s.error().text();
    server_ = std::move(*s);
  }
  void TearDown() override { server_.reset(); }

  std::string Address() const { return server_->Address(); }
  std::string Url() const { return "ws://" + server_->Address() + "/agent"; }
  HttpAnswer Get(const std::string& target) { return Http(Address(), "GET", target); }
  // The count "api/online" answers for `query`; -1 when it does not.
  int64_t Online(const std::string& query = "") {
    auto a = Get("/api/online" + query);
    if (a.status != 200) return -1;
    return nlohmann::json::parse(a.body).at("online").get<int64_t>();
  }
  void Advance(std::chrono::steady_clock::duration d) { now_.store(now_.load() + d); }

  Options options_;  // what Start changes besides
  support::TempDir dir_{"site"};
  std::filesystem::path db_ = dir_ / "z.db";
  std::atomic<std::chrono::steady_clock::duration> now_{std::chrono::hours(1)};
  std::unique_ptr<Server> server_;
};

const std::string kHomeA(32, 'a');
const std::string kHomeB = "0123456789abcdef0123456789ABCDEF";

TEST_F(SiteTest, RecentMatchesNewestFirstAndAtMostTwenty) {
  std::vector<MatchRecord> matches;
  for (int64_t id = 1; id <= 22; ++id)
    matches.push_back(Finished(id, Hello("ann"), Hello("bob"), id % 2, false));
  matches[20].ghost = proto::GhostInfo{1, 7, std::chrono::system_clock::time_point(std::chrono::hours(24))};
  Start(matches);
  auto a = Get("/api/matches");
  ASSERT_EQ(a.status, 200) << a.head;
  EXPECT_THAT(a.head, HasSubstr("Content-Type: application/json"));
  auto list = nlohmann::json::parse(a.body);
  ASSERT_EQ(list.size(), 20u);
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].at("id"), 22 - static_cast<int64_t>(i));
  const auto& newest = list[0];  // match 22: ann (side 0) lost
  EXPECT_EQ(newest.at("at"), "2026-12-15T10:32:00Z");
  EXPECT_EQ(newest.at("names"), nlohmann::json({"ann", "bob"}));
  EXPECT_EQ(newest.at("points"), nlohmann::json({1, 0}));
  EXPECT_EQ(newest.at("winner"), 0);
  EXPECT_FALSE(newest.contains("ghost"));
  EXPECT_EQ(list[1].at("ghost"), nlohmann::json({{"player", 1}}));
  proto::matchRecord ghostMatch;
  ASSERT_TRUE(site::getJSON(Url(), "api/match/21", ghostMatch));
  EXPECT_EQ(ghostMatch.Ghost, matches[20].ghost);
}

TEST_F(SiteTest, EmptySiteAnswersEmptyLists) {
  Start();
  EXPECT_EQ(Get("/api/matches").body, "[]");
  EXPECT_EQ(Online(), 0);
}

TEST_F(SiteTest, PastMatchReadsInTheClient) {
  const MatchRecord stored = Finished(5, Hello("ann"), Hello("bob <b>"), 0, true, true);
  Start({stored});
  proto::matchRecord got;
  ASSERT_TRUE(site::getJSON(Url(), "api/match/5", got));
  EXPECT_EQ(got.ID, 5);
  ASSERT_TRUE(got.StartedAt.has_value());
  EXPECT_EQ(FormatRFC3339(*got.StartedAt), stored.startedAt);
  EXPECT_EQ(got.Duration, 10s);
  EXPECT_EQ(got.Runs, 2);
  EXPECT_TRUE(got.Ranked);
  EXPECT_FALSE(got.Ghost.has_value());
  EXPECT_EQ(got.Players[0], Hello("ann"));
  EXPECT_EQ(got.Players[1], Hello("bob <b>"));
  proto::Verdict want;
  ASSERT_FALSE(proto::ReadJson(nlohmann::json::parse(stored.verdict), want));
  EXPECT_EQ(got.Verdict, static_cast<const proto::MatchVerdict&>(want));
  EXPECT_EQ(got.Verdict.Events.at(0).Errors[1], "run 0: final hash differs");
  EXPECT_FALSE(site::getJSON(Url(), "api/match/6", got));  // none: 404
}

// The rank query as the client builds it for a player of Hello().
std::string RankPath(const std::string& name, int numCPU = 8) {
  return "api/rank?cpu=Test+CPU+" + std::to_string(numCPU) + "&machine=rig&name=" + name +
         "&num_cpu=" + std::to_string(numCPU);
}

TEST_F(SiteTest, RankedMatchesMoveRanksAndUnrankedOnesDoNot) {
  const proto::Hello ann = Hello("ann"), bob = Hello("bob"), cid = Hello("cid", 4), dee = Hello("dee");
  // Everyone is provisional here (fewer than 10 ranked matches): each side
  // moves a quarter of the usual change, and a repeat in the day half that.
  Start({
      Finished(1, ann, bob, 0, true),        // equal RP: 16 x 0.25: ann +4, bob -4
      Finished(2, bob, ann, 1, true),        // ann 1004 beats bob 996: 15.6 x 0.125: +2 / -2
      Finished(3, bob, ann, 0, false),       // casual: nothing moves
      Finished(4, cid, dee, 0, false),       // casual only: still unranked
      Finished(5, dee, bob, 0, true, true),  // dee 1000 beats bob 994 (rejected): 15.7 x 0.25: +4 / -4
  });
  struct Case {
    std::string path;
    proto::Rank want;
  } cases[] = {
      // Best rates in hash-single: ann and dee 100, bob 90. The score's
      // reference is the third-highest best rate, here bob's.
      {RankPath("ann"), {"bronze", "open", 1000, 1006, 2}},
      {RankPath("bob"), {"bronze", "open", 1000, 990, 3}},
      {RankPath("%20ann%20"), {"bronze", "open", 1000, 1006, 2}},  // cleaned as a hello is
      {RankPath("cid", 4), {"", "light", 0, 1000, 0}},
      {RankPath("dee"), {"bronze", "open", 1000, 1004, 1}},
      {RankPath("nobody"), {"", "open", 0, 1000, 0}},
  };
  for (const Case& c : cases) {
    proto::Rank got;
    ASSERT_TRUE(site::getJSON(Url(), c.path, got)) << c.path;
    EXPECT_EQ(got, c.want) << c.path;
  }
}

TEST_F(SiteTest, OnlineCountsMenusInTheLastMinuteAndAgents) {
  Start();
  EXPECT_EQ(Online("?home=" + kHomeA), 1);
  EXPECT_EQ(Online("?home=" + kHomeA), 1);  // the same instance again
  EXPECT_EQ(Online("?home=" + kHomeB), 2);
  EXPECT_EQ(Online("?home=" + std::string(32, 'A')), 2);  // kHomeA in capitals
  EXPECT_EQ(Online("?home=" + kHomeB + "&leave=1"), 1);   // gone at once
  Advance(59s);
  EXPECT_EQ(Online(), 1);
  EXPECT_EQ(Online("?home=" + kHomeB), 2);
  Advance(2s);  // kHomeA last seen 61 s ago
  EXPECT_EQ(Online(), 1);
  // Connected agents count while they are connected (from when the server
  // has taken the connection, a moment after the client's dial returns).
  auto agent = testing::TestClient::Dial(Address());
  ASSERT_TRUE(agent.has_value());
  EXPECT_TRUE(support::Eventually([&] { return Online() == 2; }));
  agent->reset();
  EXPECT_TRUE(support::Eventually([&] { return Online() == 1; }));
  Advance(60s);
  EXPECT_EQ(Online(), 0);
}

TEST(OnlineCount, ManyInstancesStayWithinTheTable) {
  auto now = std::chrono::steady_clock::now();
  OnlineCount online([&] { return now; }, 100);
  char id[33];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(id, sizeof id, "%032x", i);
    online.Home(id);
  }
  EXPECT_EQ(online.Count(), 100);
  // The newest stay; the oldest made room.
  online.Leave(id);
  EXPECT_EQ(online.Count(), 99);
  online.Leave("00000000000000000000000000000000");
  EXPECT_EQ(online.Count(), 99);
}

TEST_F(SiteTest, BadRequestsAndUnknownPaths) {
  Start({Finished(1, Hello("ann"), Hello("bob"), 0, false)});
  const std::string rank = "/api/rank?cpu=X&machine=&name=ann&num_cpu=";
  struct Case {
    const char* method;
    std::string target;
    int status;
  } cases[] = {
      {"GET", "/nothing", 404},
      {"GET", "/api", 404},
      {"GET", "/api/match/2", 404},
      {"GET", "/match/2", 404},
      {"GET", "/agent", 404},  // not an upgrade
      {"GET", "/api/match/", 404},
      {"GET", "/api/match/1", 200},
      {"GET", "/api/match/x1", 400},
      {"GET", "/api/match/0", 400},
      {"GET", "/api/match/-1", 400},
      {"GET", "/api/match/99999999999999999999", 400},
      {"GET", "/match/1%27", 400},
      {"GET", rank + "8", 200},
      {"GET", rank + "0", 400},
      {"GET", rank + "eight", 400},
      {"GET", rank + "8&num_cpu=8", 400},
      {"GET", "/api/rank?cpu=X&name=ann&num_cpu=8", 400},  // no machine
      {"GET", "/api/rank?cpu=%zz&machine=&name=ann&num_cpu=8", 400},
      {"GET", "/api/online?home=" + kHomeA.substr(1), 400},
      {"GET", "/api/online?home=" + kHomeA.substr(1) + "g", 400},
      {"GET", "/api/online?home=" + kHomeA + "&leave=yes", 400},
      {"GET", "/api/online?leave=1", 400},
      {"POST", "/api/online", 405},
      {"HEAD", "/nothing", 404},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Http(Address(), c.method, c.target).status, c.status) << c.method << " " << c.target;
  // HEAD: the headers GET would get, no body.
  const auto get = Get("/api/matches");
  const auto head = Http(Address(), "HEAD", "/api/matches");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_THAT(head.head + "\r\n", HasSubstr("Content-Length: " + std::to_string(get.body.size()) + "\r\n"));
}

// Texts from players (names, machines, errors) that would be markup.
const char kMarkup[] = "<img src=x onerror=alert(1)>";

TEST_F(SiteTest, WatchPagesListLiveMatchesAndResultsEscaped) {
  proto::Hello evil = Hello(kMarkup);
  Start({Finished(3, Hello("ann"), evil, 0, true, true)});
  // Two searchers pair and play a long event: a live match.
  auto a = testing::TestClient::Dial(Address());
  auto b = testing::TestClient::Dial(Address());
  ASSERT_TRUE(a && b);
  for (auto* c : {a->get(), b->get()}) {
    ASSERT_FALSE(c->Send(testing::HelloMsg(testing::TestHello(c == a->get() ? "carol" : "dave&co"))));
    ASSERT_FALSE(c->Send(testing::SearchMsg("casual")));
  }
  ASSERT_TRUE((*a)->ReadUntil("start").has_value());

  const auto front = Get("/");
  ASSERT_EQ(front.status, 200);
  EXPECT_THAT(front.head, HasSubstr("Content-Type: text/html; charset=utf-8"));
  EXPECT_THAT(front.body, HasSubstr("carol"));
  EXPECT_THAT(front.body, HasSubstr("dave&amp;co"));
  EXPECT_THAT(front.body, HasSubstr("<a href=\"/match/3\">#3</a>"));
  EXPECT_THAT(front.body, HasSubstr("&lt;img src=x onerror=alert(1)&gt;"));
  EXPECT_THAT(front.body, Not(HasSubstr(kMarkup)));

  const auto page = Get("/match/3");
  ASSERT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("hash-single"));
  EXPECT_THAT(page.body, HasSubstr("100.00/s"));
  EXPECT_THAT(page.body, HasSubstr("11.1 %"));
  EXPECT_THAT(page.body, HasSubstr("rejected"));
  EXPECT_THAT(page.body, HasSubstr("run 0: final hash differs"));
  EXPECT_THAT(page.body, HasSubstr("<span class=\"win\">ann</span> wins on points"));
  EXPECT_THAT(page.body, Not(HasSubstr(kMarkup)));
  const auto watch = Get("/watch/1");
  ASSERT_EQ(watch.status, 200);
  for (const auto* p : {&front, &page, &watch}) {
    EXPECT_THAT(p->body, Not(HasSubstr("http://")));
    EXPECT_THAT(p->body, Not(HasSubstr("https://")));
    EXPECT_THAT(p->body, Not(HasSubstr("<script>")));  // scripts only from /static/
    EXPECT_THAT(p->body, Not(HasSubstr("<style")));
    EXPECT_THAT(p->head, HasSubstr("Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self';"));
    EXPECT_THAT(p->head, HasSubstr("X-Content-Type-Options: nosniff"));
    EXPECT_THAT(p->head, HasSubstr("Referrer-Policy: no-referrer"));
  }
  struct Static {
    std::string path;
    std::string type;
  } files[] = {{"/static/watch.js", "text/javascript"}, {"/static/live.js", "text/javascript"},
               {"/static/site.css", "text/css"}, {"/static/icon.svg", "image/svg+xml"}};
  for (const Static& f : files) {
    const auto answer = Get(f.path);
    EXPECT_EQ(answer.status, 200) << f.path;
    EXPECT_THAT(answer.head, HasSubstr("Content-Type: " + f.type)) << f.path;
    EXPECT_THAT(answer.head, HasSubstr("Cache-Control: public, max-age=600")) << f.path;
  }
  EXPECT_EQ(Get("/static/nothing.js").status, 404);
}

// A spectator that keeps what a feed hands it.
struct Keeper : Spectator {
  void Deliver(Frame f) override {
    if (f) {
      frames.push_back(*f);
    } else {
      closed = true;
    }
  }
  // The JSON of each frame of event `name`.
  std::vector<nlohmann::json> Of(std::string_view name) const {
    std::vector<nlohmann::json> out;
    const std::string head = "event: " + std::string(name) + "\ndata: ";
    for (const std::string& f : frames) {
      if (f.starts_with(head)) out.push_back(nlohmann::json::parse(f.substr(head.size())));
    }
    return out;
  }
  std::vector<std::string> frames;
  bool closed = false;
};

LiveMatch TwoEventMatch() {
  LiveMatch m;
  m.id = 7;
  m.mode = "casual";
  m.players = {Hello("ann"), Hello(kMarkup)};
  m.catalogue = {{"hash-single", "single", "hash"}, {"prime-single", "single", "prime"}};
  m.duration = 10s;
  m.runs = 1;
  return m;
}

proto::Progress Report(uint64_t chunks, Duration elapsed) { return {"hash-single", 0, chunks, elapsed, std::nullopt}; }

TEST(MatchFeedTest, LateJoinerGetsTheStateSoFarThenTheLiveFrames) {
  LiveMatches live;
  auto feed = live.Add(TwoEventMatch());
  auto early = std::make_shared<Keeper>();
  ASSERT_EQ(feed->Join(early), Feed::Joined::kJoined);
  feed->EventStarted(0);
  // Many more reports than the history keeps: it stays bounded and spans the event.
  for (int i = 1; i <= 1000; ++i) {
    feed->Progress(0, Report(10 * i, i * 10ms), i * 10ms);
    feed->Progress(1, Report(5 * i, i * 10ms), i * 10ms);
  }
  proto::EventScore score{"hash-single", {1000, 500}, {"", ""}, 0, 100};
  feed->Scored(score);
  feed->EventStarted(1);
  feed->Progress(1, {"prime-single", 0, 30, 1s, std::nullopt}, 1s);

  auto late = std::make_shared<Keeper>();
  ASSERT_EQ(feed->Join(late), Feed::Joined::kJoined);
  ASSERT_EQ(late->frames.size(), 1u);
  const auto state = late->Of("state").at(0);
  EXPECT_EQ(state.at("players").at(1).at("name"), kMarkup);  // JSON, for textContent
  EXPECT_EQ(state.at("events").size(), 2u);
  EXPECT_EQ(state.at("current"), 1);
  EXPECT_EQ(state.at("scores").at(0).at("rate"), nlohmann::json({1000.0, 500.0}));
  EXPECT_TRUE(state.at("progress").at(0).is_null());  // nothing yet in the new event
  EXPECT_EQ(state.at("progress").at(1).at("rate"), 30.0);
  EXPECT_EQ(state.at("spectators"), 2);
  EXPECT_EQ(state.at("history").at(1).size(), 1u);

  // The early spectator's frames, in order; the first event's history was bounded.
  EXPECT_EQ(early->Of("progress").size(), 2001u);
  EXPECT_EQ(early->Of("progress").at(1), nlohmann::json::parse(
      R"({"side":1,"run":0,"chunks":5,"elapsed_ns":10000000,"rate":500,"at_ms":10})"));
  EXPECT_EQ(early->Of("score").at(0).at("margin_percent"), 100.0);

  proto::MatchVerdict v{{score}, {1, 0}, {100, 0}, 0, "points"};
  feed->Finished(v);
  for (auto* k : {early.get(), late.get()}) {
    EXPECT_EQ(k->Of("verdict").at(0).at("points"), nlohmann::json({1, 0}));
    EXPECT_TRUE(k->closed);
  }
  EXPECT_EQ(feed->Join(std::make_shared<Keeper>()), Feed::Joined::kEnded);
}

TEST(MatchFeedTest, RateHistoryIsDecimatedToItsBound) {
  LiveMatches live;
  auto feed = live.Add(TwoEventMatch());
  feed->EventStarted(0);
  for (int i = 1; i <= 5000; ++i) feed->Progress(0, Report(i, i * 10ms), i * 10ms);
  auto k = std::make_shared<Keeper>();
  ASSERT_EQ(feed->Join(k), Feed::Joined::kJoined);
  const auto history = k->Of("state").at(0).at("history").at(0);
  EXPECT_LE(history.size(), kRateHistory);
  EXPECT_GE(history.size(), kRateHistory / 4);
  EXPECT_EQ(history.front().at(0), 10);          // from the start
  EXPECT_GE(history.back().at(0).get<int>(), 48000);  // to the latest
}

TEST(MatchFeedTest, SpectatorsAreBoundedPerFeedAndInAll) {
  FeedLimits limits;
  limits.perFeed = 2;
  limits.budget = std::make_shared<SpectatorBudget>(3);
  LiveMatches live(limits);
  auto first = live.Add(TwoEventMatch());
  LiveMatch other = TwoEventMatch();
  other.id = 8;
  auto second = live.Add(other);
  std::vector<std::shared_ptr<Keeper>> k;
  for (int i = 0; i < 5; ++i) k.push_back(std::make_shared<Keeper>());
  EXPECT_EQ(first->Join(k[0]), Feed::Joined::kJoined);
  EXPECT_EQ(first->Join(k[1]), Feed::Joined::kJoined);
  EXPECT_EQ(first->Join(k[2]), Feed::Joined::kFull);  // the match's bound
  EXPECT_EQ(second->Join(k[2]), Feed::Joined::kJoined);
  EXPECT_EQ(second->Join(k[3]), Feed::Joined::kFull);  // the bound of all
  EXPECT_EQ(live.Join(k[3]), Feed::Joined::kFull);     // the front page's feed counts too
  first->Leave(k[0].get());
  EXPECT_EQ(live.Join(k[3]), Feed::Joined::kJoined);
  EXPECT_EQ(limits.budget->Count(), 3);
  // A match that ends gives its spectators' places back.
  first->Finished({});
  EXPECT_EQ(limits.budget->Count(), 2);
  live.Remove(7);
  EXPECT_EQ(k[3]->Of("ended").at(0).at("id"), 7);
}

// An open HTTP request read as it streams, on a raw loopback socket.
class RawStream {
 public:
  RawStream(const std::string& address, const std::string& target, int receiveBuffer = 0) {
    fd_ = support::ConnectLoopback(address);
    if (fd_ >= 0 && receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const std::string req = "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
    if (fd_ >= 0) (void)::send(fd_, req.data(), req.size(), MSG_NOSIGNAL);
  }
  ~RawStream() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Reads what has arrived.
  void Poll() {
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0) text_.append(buf, static_cast<size_t>(n));
  }
  bool Has(const std::string& what) {
    Poll();
    return text_.find(what) != std::string::npos;
  }
  const std::string& Text() const { return text_; }

 private:
  int fd_ = -1;
  std::string text_;
};

TEST_F(SiteTest, FeedsStreamToSpectatorsWithinTheirLimits) {
  options_.spectatorsPerMatch = 1;
  Start();
  RawStream front(Address(), "/api/live/feed");
  ASSERT_TRUE(support::Eventually([&] { return front.Has("event: state"); }));
  EXPECT_THAT(front.Text(), HasSubstr("Content-Type: text/event-stream"));
  EXPECT_THAT(front.Text(), HasSubstr("Content-Security-Policy: default-src 'none'; script-src 'self';"));
  auto a = testing::TestClient::Dial(Address());
  auto b = testing::TestClient::Dial(Address());
  ASSERT_TRUE(a && b);
  for (auto* c : {a->get(), b->get()}) {
    ASSERT_FALSE(c->Send(testing::HelloMsg(testing::TestHello(c == a->get() ? "carol" : "dave"))));
    ASSERT_FALSE(c->Send(testing::SearchMsg("casual")));
  }
  ASSERT_TRUE((*a)->ReadUntil("start").has_value());
  ASSERT_TRUE(support::Eventually([&] { return front.Has("event: started"); }));
  EXPECT_THAT(front.Text(), HasSubstr("\"name\":\"dave\""));

  RawStream watcher(Address(), "/api/watch/1/feed");
  ASSERT_TRUE(support::Eventually([&] { return watcher.Has("event: state"); }));
  proto::Msg p = TypedMsg(proto::kTypeProgress);
  p.Progress = proto::Progress{"hash-single", 0, 42, 1s, std::nullopt};
  ASSERT_FALSE((*a)->Send(p));
  EXPECT_TRUE(support::Eventually([&] { return watcher.Has("\"chunks\":42"); }));

  struct Case {
    std::string target;
    int status;
  } cases[] = {
      {"/api/watch/1/feed", 503},  // one spectator per match here
      {"/api/watch/2/feed", 404},
      {"/api/watch/1/other", 404},
      {"/api/watch/x/feed", 400},
      {"/watch/1", 200},
      {"/watch/2", 404},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.target).status, c.status) << c.target;
}

TEST_F(SiteTest, SpectatorWhoStopsReadingIsDropped) {
  Start();
  auto a = testing::TestClient::Dial(Address());
  auto b = testing::TestClient::Dial(Address());
  ASSERT_TRUE(a && b);
  for (auto* c : {a->get(), b->get()}) {
    ASSERT_FALSE(c->Send(testing::HelloMsg(testing::TestHello(c == a->get() ? "carol" : "dave"))));
    ASSERT_FALSE(c->Send(testing::SearchMsg("casual")));
  }
  ASSERT_TRUE((*a)->ReadUntil("start").has_value());
  RawStream stalled(Address(), "/api/watch/1/feed", 4096);
  ASSERT_TRUE(support::Eventually([&] { return stalled.Has("event: state"); }));
  // Reports until the frames no one reads pass the spectator's bound and
  // what the sockets hold; the server drops the spectator while the match
  // goes on.
  proto::Msg p = TypedMsg(proto::kTypeProgress);
  p.Progress = proto::Progress{"hash-single", 0, 0, 1s, std::nullopt};
  bool dropped = false;
  for (uint64_t i = 1; i <= 200'000 && !dropped; ++i) {
    p.Progress->Chunks = i;
    ASSERT_FALSE((*a)->Send(p));
    if (i % 5000 == 0) {
      RawStream probe(Address(), "/api/watch/1/feed");
      // The count the feed gives a newcomer: 1, the newcomer alone, once
      // the stalled one is out (earlier probes may still count for a moment).
      ASSERT_TRUE(support::Eventually([&] { return probe.Has("\"spectators\":"); }));
      dropped = probe.Text().find("\"spectators\":1}") != std::string::npos;
    }
  }
  EXPECT_TRUE(dropped);
  EXPECT_THAT(Get("/").body, HasSubstr("href=\"/watch/1\""));  // the match goes on
}

}  // namespace
}  // namespace strelvane::server
