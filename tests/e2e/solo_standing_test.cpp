// strelvane-tool solo against a real zentrik-server whose storage holds
// results of two processor models: the site's standing answers and the
// table's standing columns.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "server/storage.h"
#include "site/site.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "sys/sysinfo.h"

namespace strelvane::e2e {
namespace {

using namespace std::chrono_literals;

constexpr double kSlow = 1e-6;  // below any real rate
constexpr double kFast = 1e12;  // above any real rate
const std::string kOtherCPU = "Other CPU 9000";

// One stored match: `ours` (this machine's processor) against the other
// model, each with its hash-single result; and a prime-single event that no
// hash-single question may count.
server::MatchRecord match(int64_t id, double ours, double theirs, const std::string& theirError = "") {
  server::MatchRecord m;
  m.id = id;
  m.startedAt = "2026-12-15T03:00:00Z";
  m.mode = "casual";
  m.players = {server::PlayerIdentity{"here", "", sys::CPUModel(), 2},
               server::PlayerIdentity{"there", "", kOtherCPU, 8}};
  m.hellos = {"{}", "{}"};
  m.durationNs = 10'000'000'000;
  m.runs = 1;
  server::EventRecord hash;
  hash.name = "hash-single";
  hash.players[0].rate = ours;
  hash.players[1].rate = theirs;
  hash.players[1].error = theirError;
  server::EventRecord prime;
  prime.name = "prime-single";
  prime.players[0].rate = kSlow;
  prime.players[1].rate = kSlow;
  m.events = {hash, prime};
  m.verdict = "{}";
  return m;
}

std::optional<nlohmann::json> standing(const std::string& server, const std::string& query) {
  auto body = site::getBody(server, "api/standing?" + query, 5000ms);
  if (!body) return std::nullopt;
  return nlohmann::json::parse(*body, nullptr, false);
}

TEST(SoloStanding, PercentilesAmongStoredResultsOfTheSameModelAndOfAll) {
  support::TempDir dir("solo-standing");
  {
    // Ours: slow, fast, slow. Theirs: slow, fast, and a rejected slow one.
    auto storage = server::Storage::Open((dir / "zentrik.db").string());
    ASSERT_TRUE(storage.has_value()) << storage.error().text();
    for (const auto& m : {match(1, kSlow, kSlow), match(2, kFast, kFast), match(3, kSlow, kSlow, "disconnected")}) {
      ASSERT_FALSE((*storage)->SaveMatch(m));
    }
  }
  support::ServerProcess server(dir.path(), {});
  ASSERT_FALSE(server.address().empty()) << server.process().Err();

  const struct {
    std::string query;
    int64_t sameCount;
    double samePercentile;
    int64_t allCount;
    double allPercentile;
  } cases[] = {
      // Accepted hash-single results: ours 3 (2 slow, 1 fast), all 5 (3 slow).
      {"event=hash-single&cpu=" + site::queryEscape(sys::CPUModel()) + "&rate=1", 3, 200.0 / 3, 5, 60},
      {"event=hash-single&cpu=" + site::queryEscape(kOtherCPU) + "&rate=1", 2, 50, 5, 60},
      {"event=hash-single&cpu=" + site::queryEscape(kOtherCPU) + "&rate=1e13", 2, 100, 5, 100},
      // Equal rates are not beaten.
      {"event=hash-single&cpu=" + site::queryEscape(kOtherCPU) + "&rate=1e-6", 2, 0, 5, 0},
      {"event=membw-multi&cpu=x&rate=1", 0, 0, 0, 0},
      // The texts are values, never SQL.
      {"event=hash-single&cpu=x'%20OR%20'1'%3D'1&rate=1", 0, 0, 5, 60},
  };
  for (const auto& tc : cases) {
    auto answer = standing(server.url(), tc.query);
    ASSERT_TRUE(answer && answer->is_object()) << tc.query;
    EXPECT_EQ((*answer)["same_cpu"]["count"], tc.sameCount) << tc.query;
    EXPECT_NEAR((*answer)["same_cpu"]["percentile"].get<double>(), tc.samePercentile, 1e-9) << tc.query;
    EXPECT_EQ((*answer)["all"]["count"], tc.allCount) << tc.query;
    EXPECT_NEAR((*answer)["all"]["percentile"].get<double>(), tc.allPercentile, 1e-9) << tc.query;
  }
  for (const std::string bad : {"cpu=x&rate=1", "event=hash-single&cpu=x", "event=hash-single&cpu=x&rate=fast",
                                "event=hash-single&cpu=x&rate=nan", "event=hash-single&cpu=x&rate=-1"}) {
    EXPECT_FALSE(standing(server.url(), bad)) << bad;
  }

  // The tool's own rate lies between the slow and the fast results.
  const support::Outcome o = support::Run(
      "strelvane-tool", {"solo", "--duration", "200ms", "--runs", "1", "--events", "hash-single", "--server", server.url()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("same CPU model"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("faster than 67% of 3  faster than 60% of 5"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace strelvane::e2e
