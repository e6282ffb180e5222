// strelvane-tool as a program: exit statuses, usage errors, and agreement of
// its answers with the engine library it is built on.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/registry.h"
#include "bench/run.h"

extern char** environ;

namespace strelvane::tool {
namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs build/bin/strelvane-tool with `args`, its output streams in files.
Outcome Tool(const std::vector<std::string>& args) {
  const char* bin = std::getenv("STRELVANE_BIN");
  EXPECT_NE(bin, nullptr) << "STRELVANE_BIN is not set";
  if (bin == nullptr) return {};
  const std::string program = std::string(bin) + "/strelvane-tool";
  const std::string dir = ::testing::TempDir();
  // Named after this process, so that test programs run side by side by
  // CTest never share the files.
  const std::string stem = dir + "strelvane_tool_" + std::to_string(getpid());
  const std::string outPath = stem + ".out", errPath = stem + ".err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << "cannot start " << program;
  if (rc != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(outPath), Slurp(errPath)};
}

const bench::Workload& Kind(std::string_view key) {
  auto [w, found] = bench::Lookup(key);
  EXPECT_TRUE(found) << key;
  return *w;
}

TEST(Tool, BadArgumentsGiveOneUsageLineAndStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"compute"},
      {"compute", "hash"},
      {"compute", "hash", "1", "2"},
      {"compute", "nosuchkind", "1"},
      {"compute", "hash", "-1"},
      {"compute", "hash", "+1"},
      {"compute", "hash", "12x"},
      {"compute", "hash", " 12"},
      {"compute", "hash", "0x"},
      {"compute", "hash", "0x0x1"},
      {"compute", "hash", "18446744073709551616"},  // 2^64
      {"compute", "hash", "0x10000000000000000"},
      {"param", "hash", "1", "0"},
      {"param", "hash", "1", "-1", "0"},
      {"chain", "hash", "1"},
      {"chain", "hash", "1", "0", "5", "five"},
      {"run"},
      {"run", "hash", "prime"},
      {"run", "hash", "--threads", "0"},
      {"run", "hash", "--threads", "two"},
      {"run", "hash", "--duration", "10"},
      {"run", "hash", "--duration", "-1s"},
      {"run", "hash", "--seed"},
      {"run", "hash", "--values=yes"},
      {"run", "hash", "--fast"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& a : args) line += " " + a;
    const Outcome o = Tool(args);
    EXPECT_EQ(o.status, 2) << line;
    EXPECT_TRUE(o.out.empty()) << line;
    EXPECT_TRUE(o.err.starts_with("strelvane-tool: ")) << line << ": " << o.err;
    EXPECT_NE(o.err.find("usage: strelvane-tool "), std::string::npos) << line << ": " << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << line << ": " << o.err;
  }
}

TEST(Tool, HelpListsEverySubcommand) {
  const Outcome o = Tool({"--help"});
  EXPECT_EQ(o.status, 0);
  for (const char* name : {"compute KIND", "param KIND", "chain KIND", "run KIND"}) {
    EXPECT_NE(o.out.find(name), std::string::npos) << name;
  }
}

TEST(Tool, ComputeMatchesTheLibraryOverTheFullRange) {
  for (const char* kind : {"hash", "prime"}) {
    const bench::Workload& w = Kind(kind);
    auto worker = w.NewWorker();
    for (const auto& [text, param] : std::vector<std::pair<std::string, uint64_t>>{
             {"0", 0},
             {"18446744073709551615", ~uint64_t{0}},
             {"0xFFFFFFFFFFFFFFFE", ~uint64_t{1}},
             {"0x7b", 123},
         }) {
      const Outcome o = Tool({"compute", kind, text});
      EXPECT_EQ(o.status, 0) << kind << " " << text << ": " << o.err;
      EXPECT_EQ(o.out, std::to_string(worker->Compute(param)) + "\n") << kind << " " << text;
    }
  }
}

TEST(Tool, ParamAndChainFollowTheRunSeed) {
  const bench::Workload& w = Kind("hash");
  const uint64_t seed = 0xfedcba9876543210;
  const bench::Hash runSeed = bench::RunSeed(w.Name(), seed, 3);

  Outcome o = Tool({"param", "hash", "0xfedcba9876543210", "3", "18446744073709551615"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, std::to_string(w.ChunkParam(runSeed, ~uint64_t{0})) + "\n");

  // No values: the final hash is the seed hash itself.
  o = Tool({"chain", "hash", "18364758544493064720", "3"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, bench::String(runSeed) + "\n");

  o = Tool({"chain", "hash", "0xfedcba9876543210", "3", "1", "0xffffffffffffffff", "7"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, bench::String(bench::Chain(w, {1, ~uint64_t{0}, 7}, runSeed)) + "\n");
}

// The operator's re-check: a run's JSON line, its values chained again by the
// library and by the tool's own chain subcommand, gives its final hash.
TEST(Tool, RunLineRechecksWithChain) {
  const bench::Workload& w = Kind("hash");
  Outcome o = Tool({"run", "hash", "--threads", "2", "--duration=300ms", "--seed", "0x2a",
                    "--run", "1", "--values"});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line";
  const auto line = nlohmann::ordered_json::parse(o.out);
  std::vector<std::string> keys;
  for (auto it = line.begin(); it != line.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"workload", "threads", "chunks", "elapsed_ns", "rate",
                                            "final_hash", "values"}));
  EXPECT_EQ(line["workload"], w.Name());
  EXPECT_EQ(line["threads"], 2);
  const auto values = line["values"].get<std::vector<uint64_t>>();
  EXPECT_EQ(values.size(), line["chunks"].get<uint64_t>());
  ASSERT_FALSE(values.empty());
  EXPECT_GT(line["elapsed_ns"].get<int64_t>(), 300'000'000);
  EXPECT_GT(line["rate"].get<double>(), 0);
  const std::string finalHash = line["final_hash"];
  EXPECT_EQ(finalHash, bench::String(bench::Chain(w, values, bench::RunSeed(w.Name(), 42, 1))));

  std::vector<std::string> chainArgs{"chain", "hash", "42", "1"};
  for (uint64_t v : values) chainArgs.push_back(std::to_string(v));
  o = Tool(chainArgs);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, finalHash + "\n");

  // Without --values the line leaves them out; duration 0 runs no chunk.
  o = Tool({"run", "--duration", "0", "hash"});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto empty = nlohmann::json::parse(o.out);
  EXPECT_FALSE(empty.contains("values"));
  EXPECT_EQ(empty["chunks"], 0);
  EXPECT_EQ(empty["threads"], 1);
  EXPECT_EQ(empty["final_hash"], bench::String(bench::RunSeed(w.Name(), 0, 0)));
}

}  // namespace
}  // namespace strelvane::tool
