/*
 * Checks how the server turns its command line into settings and works out its default paths.
 * ParseOptions yields either a full set of settings or an error, and the tests give it an empty
 * command line, the accepted spellings and values it must refuse. The path helpers are called
 * directly: the database path reads its environment through a lookup function passed in, so the
 * process's own variables play no part, while the ghost folder depends on what exists in a
 * temporary tree on disk.
 */
#include "server/options.h"

#include <gtest/gtest.h>

#include <map>

#include "support/temp_dir.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;

TEST(Options, Defaults) {
  auto o = ParseOptions({});
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->listen, "127.0.0.1:8470");
  // A changed default has to stay inside the limits that the Errors test holds: 99ms and 61s are
  // refused as durations, 0 and 11 as runs.
  EXPECT_EQ(o->duration, 10s);
  EXPECT_EQ(o->runs, 2);
  EXPECT_EQ(o->leadIn, 5s);
  EXPECT_EQ(o->hostsAfter, 10s);
  EXPECT_EQ(o->ghostAfter, 25s);
  EXPECT_EQ(o->rankedOpenAfter, 120s);
  EXPECT_EQ(o->searchTimeout, 10min);
  EXPECT_EQ(o->verifySample, 40);
  EXPECT_EQ(o->maxConnections, 0);
  EXPECT_EQ(o->helloTimeout, 10s);
  EXPECT_TRUE(o->events.empty());
  EXPECT_TRUE(o->db.empty());
  EXPECT_EQ(o->dbPool, 4);
  EXPECT_TRUE(o->cluster.empty());
  EXPECT_TRUE(o->manifest.empty());
}

TEST(Options, Forms) {
  // One or two dashes open an option, and its value follows after "=" or as the next argument.
  // -version is a switch and must not swallow the --ghosts behind it, or "/g" would be left over
  // as a stray argument.
  auto o = ParseOptions({"--listen", "127.0.0.1:0", "-duration=3s", "--runs=1", "--verify-sample", "0",
                         "--events", "prime-single,hash-single", "--db=/tmp/x.db", "-version", "--ghosts",
                         "/g", "--export-ghosts=12", "--manifest", "/srv/version.json", "--db-pool=9",
                         "--spectators-per-match=5", "--spectators", "7",
                         "--cluster", "redis://10.0.0.5:6380"});
  ASSERT_TRUE(o.has_value()) << o.error().text();
  EXPECT_EQ(o->listen, "127.0.0.1:0");
  EXPECT_EQ(o->duration, 3s);
  EXPECT_EQ(o->runs, 1);
  // Zero is a valid sample size, unlike -1, which Errors refuses.
  EXPECT_EQ(o->verifySample, 0);
  EXPECT_EQ(o->events, (std::vector<std::string>{"prime-single", "hash-single"}));
  EXPECT_EQ(o->db, "/tmp/x.db");
  EXPECT_EQ(o->dbPool, 9);
  EXPECT_EQ(o->spectatorsPerMatch, 5);
  EXPECT_EQ(o->spectators, 7);
  EXPECT_EQ(o->cluster, "redis://10.0.0.5:6380");
  EXPECT_EQ(o->manifest, "/srv/version.json");
  EXPECT_TRUE(o->version);
  EXPECT_EQ(o->ghosts, "/g");
  EXPECT_EQ(o->exportGhosts, 12);
  EXPECT_TRUE(ParseOptions({"-h"})->help);
}

// The brackets that keep an IPv6 address apart from its port are stripped, a missing host comes
// back empty, and 0 and 65535 are the two ends of the port range.
TEST(Options, ListenAddress) {
  struct Case {
    std::string_view listen, host, port;
  } cases[] = {
      {"127.0.0.1:8470", "127.0.0.1", "8470"},
      {"[::1]:0", "::1", "0"},
      {":65535", "", "65535"},
  };
  for (const Case& c : cases) {
    auto a = SplitListen(c.listen);
    ASSERT_TRUE(a.has_value()) << c.listen;
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
  }
}

// Each row is one whole command line with a single thing wrong, such as a missing value, trailing
// text after a number, a duration without a unit or an empty name in a list.
TEST(Options, Errors) {
  const std::vector<std::vector<std::string_view>> bad = {
      {"--nope"},
      {"--runs"},
      {"--runs", "0"},
      {"--runs", "2x"},
      {"--duration", "0"},
      {"--duration", "5"},
      // Clients run nothing outside these bounds.
      {"--duration", "99ms"},
      {"--duration", "61s"},
      {"--runs", "11"},
      {"--lead-in=-1s"},
      {"--verify-sample=-1"},
      {"stray"},
      {"--events", "a,,b"},
      {"--help=maybe"},
      {"--export-ghosts", "0"},
      {"--db-pool", "0"},
      {"--spectators", "-1"},
      {"--spectators-per-match", "many"},
      {"--cluster", "localhost:6379"},
      // --listen must be host:port with a port the system can take
      {"--listen", "nonsense"},
      {"--listen", "127.0.0.1:"},
      {"--listen", "127.0.0.1:http"},
      {"--listen", "127.0.0.1:65536"},
      {"--listen", "127.0.0.1:-1"},
  };
  for (const auto& args : bad) {
    EXPECT_FALSE(ParseOptions(args).has_value()) << args[0];
  }
}

TEST(Options, DefaultDatabasePath) {
  // Builds a getenv look-alike that owns its variables. The pointers it returns point into the
  // captured map, so they are valid only while that lambda lives.
  auto env = [](std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> const char* {
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.c_str();
    };
  };
  EXPECT_EQ(*DefaultDatabasePath(env({{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}})), "/d/zentrik/zentrik.db");
  // A relative XDG_DATA_HOME is not a valid base directory.
  EXPECT_EQ(*DefaultDatabasePath(env({{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}})),
            "/h/.local/share/zentrik/zentrik.db");
  // With neither variable set there is no path to fall back on, and the caller gets no value.
  EXPECT_FALSE(DefaultDatabasePath(env({})).has_value());
}

// An installed server (prefix/bin beside prefix/share) finds the ghosts its
// package ships; a build tree's bin/ghosts wins where it exists.
TEST(Options, GhostFolderFor) {
  support::TempDir tree("ghost-folder");
  tree.write("usr/bin/zentrik-server", "");
  tree.write("usr/share/zentrik-server/ghosts/a.json", "{}");
  EXPECT_EQ(GhostFolderFor(tree / "usr/bin/zentrik-server"),
            (tree.path() / "usr/share/zentrik-server/ghosts").string());

  tree.write("build/bin/zentrik-server", "");
  tree.write("build/bin/ghosts/a.json", "{}");
  EXPECT_EQ(GhostFolderFor(tree / "build/bin/zentrik-server"), (tree.path() / "build/bin/ghosts").string());
}

}  // namespace
}  // namespace strelvane::server
