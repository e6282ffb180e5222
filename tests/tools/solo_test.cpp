// strelvane-tool solo as a program: the results table, the result file and
// its re-check by chain, output without escapes when piped, and Ctrl-C.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "ui/readout.h"

namespace strelvane::tool {
namespace {

using namespace std::chrono_literals;
using support::Outcome;

// Nothing listens on port 1: the standings are left out at once.
const std::string kNoServer = "ws://127.0.0.1:1/agent";

// Parsing with exceptions off turns malformed text, or the unreadable stream of a file that did
// not open, into a discarded value. That value is no object, so the callers' is_object() assertion
// reports it.
nlohmann::json readJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the next tool process opens it.
void writeJson(const std::filesystem::path& path, const nlohmann::json& doc) { std::ofstream(path) << doc.dump(); }

// For two values the median is their mean, so this fits the table only while the tool is run with
// --runs 2.
double median(double a, double b) { return (a + b) / 2; }

TEST(Solo, ShortRunPrintsTheTableAndWritesAFileThatChainConfirms) {
  support::TempDir dir("solo-test");
  const auto file = dir / "solo.json";
  // The events are named against catalogue order, so the order checked below cannot simply be that
  // of the command line.
  const Outcome o = support::Run("strelvane-tool", {"solo", "--duration", "200ms", "--runs", "2", "--events",
                                                    "prime-single,hash-single", "--json", file.string(), "--values",
                                                    "--server", kNoServer});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << "escape in piped output:\n" << o.out;
  EXPECT_EQ(o.out.find('\r'), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("preparing the benchmark tables..."), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("same CPU model"), std::string::npos) << "no server, no standings:\n" << o.out;

  const nlohmann::json doc = readJson(file);
  ASSERT_TRUE(doc.is_object()) << "the file does not parse";
  EXPECT_EQ(doc["complete"], true);
  EXPECT_EQ(doc["format"], "strelvane-tool solo");
  EXPECT_NE(doc["bench"].get<std::string>().find("hash-single=hash/v1"), std::string::npos);
  EXPECT_FALSE(doc["version"].get<std::string>().empty());
  EXPECT_GT(doc["system"]["num_cpu"].get<int>(), 0);
  ASSERT_EQ(doc["events"].size(), 2u);

  // Events in catalogue order, each with its own seed; every run of it under
  // that seed with its values; the table's rate is the median of the runs in
  // the workload's unit, on the event's line.
  const struct {
    const char* event;
    const char* kind;
  } want[] = {{"hash-single", "hash"}, {"prime-single", "prime"}};
  for (size_t i = 0; i < 2; ++i) {
    const nlohmann::json& ev = doc["events"][i];
    EXPECT_EQ(ev["event"], want[i].event);
    EXPECT_EQ(ev["threads"], 1);
    ASSERT_EQ(ev["runs"].size(), 2u) << want[i].event;
    for (int r = 0; r < 2; ++r) {
      const nlohmann::json& run = ev["runs"][r];
      EXPECT_EQ(run["seed"], ev["seed"]);
      EXPECT_EQ(run["run"], r);
      EXPECT_EQ(run["duration_ns"], 200'000'000);
      // One value per chunk: the final hash is chained over all of them, so a missing one would
      // make the re-check impossible.
      EXPECT_EQ(run["values"].size(), run["chunks"].get<size_t>());
      EXPECT_GT(run["chunks"].get<uint64_t>(), 0u);
    }
    const double rate = median(ev["runs"][0]["rate"].get<double>(), ev["runs"][1]["rate"].get<double>());
    const std::string seed = [&] {
      // Two characters for "0x", sixteen digits and the terminator make 19. The zero padding
      // matters for the search below: a seed of 0x2a is looked for as 0x000000000000002a.
      char text[19];
      snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(ev["seed"].get<uint64_t>()));
      return std::string(text);
    }();
    // The search starts at the table's heading, so progress lines printed earlier cannot match.
    // The newline and the space pin the whole name to the start of a line. Without a heading the
    // start is npos, the search fails too, and the assertion below reports it.
    const size_t row = o.out.find("\n" + std::string(want[i].event) + " ", o.out.find("median rate"));
    ASSERT_NE(row, std::string::npos) << o.out;
    // row is the newline before the line. With row 10 and the next newline at 50, this takes 39
    // characters from 11 to 49, without either newline.
    const std::string line = o.out.substr(row + 1, o.out.find('\n', row + 1) - row - 1);
    EXPECT_NE(line.find(seed), std::string::npos) << line;
    EXPECT_NE(line.find(ui::rateReadout(want[i].kind, rate)), std::string::npos) << line;
    EXPECT_NE(line.find('%'), std::string::npos) << "spread: " << line;
  }
  EXPECT_NE(doc["events"][0]["seed"], doc["events"][1]["seed"]);

  // chain re-checks the file: over the values it carries, over values it
  // computes again when they are left out, and a changed value or hash fails.
  Outcome c = support::Run("strelvane-tool", {"chain", file.string()});
  EXPECT_EQ(c.status, 0) << c.out << c.err;
  EXPECT_NE(c.out.find("4 of 4 runs confirmed"), std::string::npos) << c.out;

  nlohmann::json bare = doc;
  for (auto& ev : bare["events"]) {
    for (auto& run : ev["runs"]) run["values"] = nlohmann::json::array();
  }
  writeJson(dir / "bare.json", bare);
  c = support::Run("strelvane-tool", {"chain", (dir / "bare.json").string()});
  EXPECT_EQ(c.status, 0) << c.out << c.err;
  EXPECT_NE(c.out.find("4 of 4 runs confirmed"), std::string::npos) << c.out;

  nlohmann::json changedValue = doc;
  // Flipping the lowest bit changes the value whatever it was, 6 to 7 or 7 to 6, while the
  // recorded hash stays as it is.
  changedValue["events"][1]["runs"][0]["values"][0] = changedValue["events"][1]["runs"][0]["values"][0].get<uint64_t>() ^ 1;
  // Built from the copy without values, so a wrong hash is tested against values the tool computes
  // itself; value.json tests a wrong value against the recorded hash.
  nlohmann::json changedHash = bare;
  changedHash["events"][0]["runs"][1]["final_hash"] = std::string(64, '0');
  for (const auto& [name, changed] : {std::pair{"value.json", changedValue}, std::pair{"hash.json", changedHash}}) {
    writeJson(dir / name, changed);
    c = support::Run("strelvane-tool", {"chain", (dir / name).string()});
    EXPECT_EQ(c.status, 1) << name;
    EXPECT_NE(c.out.find("final hash differs"), std::string::npos) << name << ": " << c.out;
    // Each file has one changed run out of two events with two runs each, and the other three must
    // still be confirmed.
    EXPECT_NE(c.out.find("3 of 4 runs confirmed"), std::string::npos) << name << ": " << c.out;
  }

  c = support::Run("strelvane-tool", {"chain", (dir / "missing.json").string()});
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.err.find("cannot open"), std::string::npos) << c.err;
}

TEST(Solo, CtrlCKeepsTheFinishedRunsInAFileMarkedIncomplete) {
  support::TempDir dir("solo-test");
  const auto file = dir / "solo.json";
  support::Process p(dir.path(), "solo", "strelvane-tool",
                     {"solo", "--duration", "1s", "--runs", "3", "--events", "hash-single,prime-single", "--json",
                      file.string(), "--server", kNoServer});
  // The first run's line is printed when it ends; stop during the second.
  ASSERT_TRUE(support::Eventually([&] { return p.Out().find("run 1/3") != std::string::npos; }, 60s))
      << p.Out() << p.Err();
  p.Signal(SIGINT);
  // One of six one-second runs is over by now, so a tool that ignored the signal would go on for
  // about five seconds. The 2 s bound tells that apart from a prompt stop, and the 10 s wait only
  // limits a hang.
  const auto stopped = std::chrono::steady_clock::now();
  EXPECT_EQ(p.Wait(10s), 1) << p.Err();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s) << "Ctrl-C did not stop the run at once";
  EXPECT_NE(p.Err().find("marked incomplete"), std::string::npos) << p.Err();

  const nlohmann::json doc = readJson(file);
  ASSERT_TRUE(doc.is_object()) << "the file does not parse";
  EXPECT_EQ(doc["complete"], false);
  ASSERT_EQ(doc["events"].size(), 1u) << "the second event never started";
  // The signal may arrive just as the second run ends, so one or two kept runs are both right.
  // Three would mean that the tool ran on.
  const size_t runs = doc["events"][0]["runs"].size();
  EXPECT_GE(runs, 1u);
  EXPECT_LT(runs, 3u) << "the stopped run is not kept";
  // Looks for leftovers whose names begin with ".solo.json.", which would show that writing the
  // result was not carried through or not tidied up.
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename();
    EXPECT_FALSE(name.starts_with("." + file.filename().string() + ".")) << "a temporary file was left: " << name;
  }

  const Outcome c = support::Run("strelvane-tool", {"chain", file.string()});
  // Being incomplete is no failure for chain: the kept runs still confirm, and the mark is only
  // mentioned in the output.
  EXPECT_EQ(c.status, 0) << c.out << c.err;
  EXPECT_NE(c.out.find("marked incomplete"), std::string::npos) << c.out;
}

// Everything the tool writes to a pseudo-terminal as its standard output,
// until it ends.
std::string onTerminal(const std::vector<std::string>& args) {
  // Named, not a temporary, because argv keeps pointers into this string and into args until execv
  // has read them.
  const std::string program = (support::BinDir() / "strelvane-tool").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int master = -1;
  // The child gets the terminal as standard input, output and error alike, so error text ends up
  // in the result too. argv is built before the fork, which leaves the child nothing to do but
  // execv.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and stream buffers copied from the test process, which exit
    // would run and flush a second time. Status 127 then fails the check below.
    _exit(127);
  }
  std::string out;
  char buf[4096];
  // On Linux, reading the master fails with EIO once the child's side is closed, so an error ends
  // the loop just as 0 does.
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(master);
  int status = 0;
  // Waiting comes after reading to the end: a child blocked on a full terminal buffer would not
  // exit if it were waited for first.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  return out;
}

TEST(Solo, OnATerminalTheRunningFiguresAreRedrawnInPlace) {
  const std::string out =
      onTerminal({"solo", "--duration", "500ms", "--runs", "1", "--events", "hash-single", "--server", kNoServer});
  // At least one live redraw before the run's final line replaces it.
  const size_t first = out.find("\r\x1b[K  run 1/1");
  ASSERT_NE(first, std::string::npos) << out;
  // The carriage return and the erase sequence overwrite the line, so each redraw leaves another
  // copy in the captured bytes. Two different positions prove at least one redraw before the final
  // line.
  const size_t last = out.rfind("\r\x1b[K  run 1/1");
  EXPECT_LT(first, last) << out;
  const std::string final = out.substr(last, out.find('\n', last) - last);
  EXPECT_NE(final.find("iB/s"), std::string::npos) << final;  // MiB/s or GiB/s, as fast as the machine is
  EXPECT_NE(out.find("median rate"), std::string::npos) << out;
}

}  // namespace
}  // namespace strelvane::tool
