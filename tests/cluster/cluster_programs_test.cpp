// Three zentrik-server programs on one Redis and one PostgreSQL, all started
// by the test on loopback, with real strelvane clients on different
// processes: a ranked and a casual match cross processes and end in their
// verdicts, and every process's site answers the same; a runner killed
// (SIGKILL) mid-match leaves the player on the surviving process with the
// opponent-left path and a verdict.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "server/cluster_presence.h"
#include "support/postgres_server.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/redis_server.h"
#include "support/temp_dir.h"
#include "support/test_client.h"
#include "support/wait.h"

namespace strelvane::cluster {
namespace {

using namespace std::chrono_literals;
using support::Process;
using support::ServerProcess;

std::string Body(const std::string& address, const std::string& target) {
  auto r = server::testing::HttpRaw(address,
                                    "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  if (!r) return "(failed: " + r.error().text() + ")";
  const size_t at = r->find("\r\n\r\n");
  return at == std::string::npos ? *r : r->substr(at + 4);
}

class ClusterPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(redis_.error(), "");
    ASSERT_EQ(support::SharedPostgres().error(), "");
    db_ = support::SharedPostgres().CreateDatabase();
    ASSERT_NE(db_, "");
  }
  void TearDown() override {
    if (HasFailure()) dir_.keep();
  }

  void StartServers(const std::vector<std::string>& options) {
    for (size_t i = 0; i < servers_.size(); ++i) {
      const auto dir = dir_.path() / ("server" + std::to_string(i));
      std::filesystem::create_directories(dir);
      std::vector<std::string> args{"--db", db_, "--cluster", redis_.url()};
      args.insert(args.end(), options.begin(), options.end());
      servers_[i] = std::make_unique<ServerProcess>(dir, args);
      ASSERT_FALSE(servers_[i]->address().empty()) << servers_[i]->process().Err();
    }
  }

  std::unique_ptr<Process> Player(int server, const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args{
        "--play", "--name", name, "--machine", name, "--server", servers_[server]->url()};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Process>(dir_.path(), name, "strelvane", args);
  }

  // Every process answers `target` with the same body (once the shared state
  // has gone round); that body.
  std::string Same(const std::string& target) {
    std::string first;
    const bool same = support::Eventually([&] {
      first = Body(servers_[0]->address(), target);
      for (size_t i = 1; i < servers_.size(); ++i) {
        if (Body(servers_[i]->address(), target) != first) return false;
      }
      return true;
    });
    EXPECT_TRUE(same) << target << ": " << first;
    return first;
  }

  support::TempDir dir_{"cluster"};
  support::RedisServer redis_;
  std::string db_;
  std::array<std::unique_ptr<ServerProcess>, 3> servers_;
};

TEST_F(ClusterPrograms, RankedCasualAndStandbyMatchesAcrossProcesses) {
  ASSERT_NO_FATAL_FAILURE(StartServers(
      {"--events", "hash-single,prime-single", "--duration", "1s", "--runs", "1", "--lead-in", "1s"}));
  // A ranked pair on processes 0 and 1, a casual pair on 1 and 2, and a live
  // searcher on 0 meets the standby host on 2.
  support::PtyProcess host(dir_.path(), "strelvane",
                           {"--live-only", "--mode", "live", "--name", "host", "--machine", "-", "--server",
                            servers_[2]->url(), "--no-color"});
  ASSERT_TRUE(host.started());
  auto alice = Player(0, "alice", {});
  auto bob = Player(1, "bob", {});
  auto carol = Player(1, "carol", {"--casual"});
  auto dave = Player(2, "dave", {"--casual"});
  ASSERT_TRUE(host.WaitFor("waiting for peer", 300s)) << host.Output();
  auto erin = Player(0, "erin", {"--mode", "live"});
  for (auto* p : {alice.get(), bob.get(), carol.get(), dave.get(), erin.get()}) {
    EXPECT_EQ(p->Wait(300s), 0) << p->Err();
  }
  host.Type("\x03");
  EXPECT_EQ(host.Wait(20s), 0) << host.Output();
  const std::string matches = Same("/api/matches");
  for (const char* name : {"alice", "bob", "carol", "dave", "erin", "host"}) {
    EXPECT_NE(matches.find(std::string("\"") + name + "\""), std::string::npos) << matches;
  }
  EXPECT_NE(matches.find("\"ranked\":true"), std::string::npos) << matches;
  Same("/api/rank?name=alice&machine=alice&cpu=x&num_cpu=1");
  Same("/api/online");
  // The match ran on one process, whose log has it; the other forwarded.
  int runners = 0;
  for (const auto& s : servers_) runners += s->process().Err().find("vs") != std::string::npos;
  EXPECT_GE(runners, 1);
}

TEST_F(ClusterPrograms, RunnerKilledMidMatchLeavesTheOtherPlayerAVerdict) {
  ASSERT_NO_FATAL_FAILURE(StartServers(
      {"--events", "hash-single,prime-single", "--duration", "4s", "--runs", "2", "--lead-in", "1s"}));
  auto alice = Player(0, "alice", {"--casual"});
  auto bob = Player(1, "bob", {"--casual"});
  // The runner logs the match: its process is the one killed.
  int runner = -1;
  ASSERT_TRUE(support::Eventually(
      [&] {
        for (int i = 0; i < 2; ++i) {
          if (servers_[i]->process().Err().find("match 1: ") != std::string::npos) runner = i;
        }
        return runner >= 0;
      },
      300s));
  Process& stays = runner == 0 ? *bob : *alice;
  ASSERT_TRUE(support::Eventually([&] { return stays.Out().find("1/2") != std::string::npos; }, 300s))
      << stays.Out() << stays.Err();
  servers_[runner]->process().Signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(support::Eventually([&] {
    return stays.Out().find("your opponent left the match") != std::string::npos;
  })) << stays.Out();
  EXPECT_LE(std::chrono::steady_clock::now() - killed, server::kNoticeDeath + 5s);
  EXPECT_EQ(stays.Wait(120s), 0) << stays.Err();
  // The match died with its runner: nothing of it is stored, and the
  // database still answers.
  const int other = 1 - runner;
  EXPECT_EQ(Body(servers_[other]->address(), "/api/matches"), "[]");
}

}  // namespace
}  // namespace strelvane::cluster
