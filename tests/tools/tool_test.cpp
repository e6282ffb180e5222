// strelvane-tool as a program: exit statuses, usage errors, and agreement of
// its answers with the engine library it is built on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/chain.h"
#include "engine/registry.h"
#include "support/process.h"

namespace strelvane::tool {
namespace {

using support::Outcome;

// Runs build/bin/strelvane-tool with `args`.
Outcome Tool(const std::vector<std::string>& args) { return support::Run("strelvane-tool", args); }

// Returns the registry's own workload, not a copy. The expectation only records a failure and the
// pointer is followed either way, so pass keys that the registry holds.
const engine::Workload& Kind(std::string_view key) {
  auto [w, found] = engine::Lookup(key);
  EXPECT_TRUE(found) << key;
  return *w;
}

TEST(Tool, BadArgumentsGiveOneUsageLineAndStatus2) {
  // The cases cover missing and surplus operands, number forms that lenient parsers accept (sign,
  // leading space, trailing letters), values of 2^64, and options with a bad, missing or unwanted
  // value. A duration such as 10 needs a unit.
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
      {"solo", "hash-single"},
      {"solo", "--runs", "0"},
      {"solo", "--threads", "many"},
      {"solo", "--threads", "-100000"},  // fewer than one thread left
      {"solo", "--duration", "0"},
      {"solo", "--events", "hash-single,Prime-multi"},
      {"solo", "--events="},
      {"solo", "--values"},
      {"solo", "--json"},
  };
  for (const auto& args : cases) {
    // The command as text, to tell in a failure message which case it was.
    std::string line;
    for (const auto& a : args) line += " " + a;
    const Outcome o = Tool(args);
    // Status 2 is for usage errors alone; a chain check that fails gives 1.
    EXPECT_EQ(o.status, 2) << line;
    EXPECT_TRUE(o.out.empty()) << line;
    EXPECT_TRUE(o.err.starts_with("strelvane-tool: ")) << line << ": " << o.err;
    EXPECT_NE(o.err.find("usage: strelvane-tool "), std::string::npos) << line << ": " << o.err;
    // The first newline must be the last character, which means exactly one line. For empty output
    // both sides would wrap to npos and agree, but the prefix check above already fails there.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << line << ": " << o.err;
  }
}

TEST(Tool, HelpListsEverySubcommand) {
  const Outcome o = Tool({"--help"});
  EXPECT_EQ(o.status, 0);
  for (const char* name : {"compute KIND", "param KIND", "chain KIND", "chain FILE", "run KIND", "solo ["}) {
    EXPECT_NE(o.out.find(name), std::string::npos) << name;
  }
}

TEST(Tool, ComputeMatchesTheLibraryOverTheFullRange) {
  for (const char* kind : {"hash", "prime"}) {
    const engine::Workload& w = Kind(kind);
    // One library worker serves all four parameters while the tool starts a new process for each,
    // so an answer that depended on earlier calls would show up as a difference.
    auto worker = w.NewWorker();
    // Both ends of the unsigned 64-bit range, with upper and lower case hex digits: 0x7b is 7 * 16
    // + 11 = 123.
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
  const engine::Workload& w = Kind("hash");
  // The top bit is set, so reading the seed as a signed number would fail or change it.
  // 18364758544493064720 below is the same seed in decimal.
  const uint64_t seed = 0xfedcba9876543210;
  // The run seed is derived from the workload's Name(), not from the key "hash" used on the
  // command line, and from the seed and run 3.
  const engine::Hash runSeed = engine::RunSeed(w.Name(), seed, 3);

  Outcome o = Tool({"param", "hash", "0xfedcba9876543210", "3", "18446744073709551615"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, std::to_string(w.ChunkParam(runSeed, ~uint64_t{0})) + "\n");

  // No values: the final hash is the seed hash itself.
  o = Tool({"chain", "hash", "18364758544493064720", "3"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, engine::String(runSeed) + "\n");

  // Decimal and hex values may be mixed, and they are chained in the order given.
  o = Tool({"chain", "hash", "0xfedcba9876543210", "3", "1", "0xffffffffffffffff", "7"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, engine::String(engine::Chain(w, {1, ~uint64_t{0}, 7}, runSeed)) + "\n");
}

// The operator's re-check: a run's JSON line, its values chained again by the
// library and by the tool's own chain subcommand, gives its final hash.
TEST(Tool, RunLineRechecksWithChain) {
  const engine::Workload& w = Kind("hash");
  // Options are accepted both as "--name value" and as "--name=value". Seed 0x2a is the 42 used in
  // the checks below.
  Outcome o = Tool({"run", "hash", "--threads", "2", "--duration=300ms", "--seed", "0x2a",
                    "--run", "1", "--values"});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line";
  // The ordered variant keeps the keys as they were written; plain json sorts them, and the order
  // could not be compared.
  const auto line = nlohmann::ordered_json::parse(o.out);
  std::vector<std::string> keys;
  for (auto it = line.begin(); it != line.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"workload", "threads", "chunks", "elapsed_ns", "rate",
                                            "final_hash", "values"}));
  EXPECT_EQ(line["workload"], w.Name());
  EXPECT_EQ(line["threads"], 2);
  const auto values = line["values"].get<std::vector<uint64_t>>();
  // Two threads still give one list with one value per chunk.
  EXPECT_EQ(values.size(), line["chunks"].get<uint64_t>());
  ASSERT_FALSE(values.empty());
  // The run may overshoot the 300 ms asked for but must not end before them.
  EXPECT_GT(line["elapsed_ns"].get<int64_t>(), 300'000'000);
  EXPECT_GT(line["rate"].get<double>(), 0);
  const std::string finalHash = line["final_hash"];
  EXPECT_EQ(finalHash, engine::String(engine::Chain(w, values, engine::RunSeed(w.Name(), 42, 1))));

  std::vector<std::string> chainArgs{"chain", "hash", "42", "1"};
  // The values go back as decimal arguments in the order of the line, since another order would
  // give another hash.
  for (uint64_t v : values) chainArgs.push_back(std::to_string(v));
  o = Tool(chainArgs);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, finalHash + "\n");

  // Without --values the line leaves them out; duration 0 runs no chunk.
  o = Tool({"run", "--duration", "0", "hash"});
  // Options may come before the kind, and a bare 0 is accepted without a unit.
  ASSERT_EQ(o.status, 0) << o.err;
  const auto empty = nlohmann::json::parse(o.out);
  EXPECT_FALSE(empty.contains("values"));
  EXPECT_EQ(empty["chunks"], 0);
  EXPECT_EQ(empty["threads"], 1);
  // With no chunk the final hash is the run seed itself, here for the defaults of seed 0 and run
  // 0.
  EXPECT_EQ(empty["final_hash"], engine::String(engine::RunSeed(w.Name(), 0, 0)));
}

}  // namespace
}  // namespace strelvane::tool
