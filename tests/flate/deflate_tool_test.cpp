// strelvane-tool deflate and compute compress/web as programs: the stream on
// standard output is the library's, byte for byte, and decodes back; chunk
// values are the same in every run of the tool.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/registry.h"
#include "bench/workload.h"
#include "flate/writer.h"
#include "stream_check.h"

extern char** environ;

namespace strelvane::flate {
namespace {

// status stays -1 when the program could not be started or did not exit by itself, so it never
// equals an exit code the tests expect.
struct Outcome {
  int status = -1;
  std::string out;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the tool to its end with files as its standard input and output, so no pipe can fill up and
// block either side. The two file names are the same in each call, so the output is read back
// before returning.
Outcome tool(const std::vector<std::string>& args, const std::string& input) {
  const char* bin = std::getenv("STRELVANE_BIN");
  EXPECT_NE(bin, nullptr);
  // EXPECT_NE records the failure but does not return, and building a std::string from a null
  // pointer is undefined.
  if (bin == nullptr) return {};
  const std::string program = std::string(bin) + "/strelvane-tool";
  const std::string dir = ::testing::TempDir();
  const std::string inPath = dir + "deflate_in", outPath = dir + "deflate_out";
  std::ofstream(inPath, std::ios::binary) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  // O_TRUNC matters because the file is reused: a shorter output would otherwise keep the tail of
  // the previous run.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv only borrows the characters of program and args, which both outlive the spawn call; the
  // list must end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0);
  if (rc != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and reports -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(outPath)};
}

TEST(DeflateTool, WritesTheLibraryStream) {
  std::string input;
  // The number runs through 1000 values before it repeats, so the text recurs every 23,890 bytes,
  // within the 32,768 bytes a match can reach back.
  for (int i = 0; input.size() < 150000; ++i) input += "<p>line " + std::to_string(i * 7 % 1000) + " of text</p>\n";
  for (const char* level : {"1", "6"}) {
    const Outcome o = tool({"deflate", level}, input);
    ASSERT_EQ(o.status, 0) << level;
    std::vector<uint8_t> want;
    auto w = Writer::New(&want, std::stoi(level)).value();
    ASSERT_TRUE(w->Write({reinterpret_cast<const uint8_t*>(input.data()), input.size()}).has_value());
    // The stream in want is complete only after Close, so the comparison has to follow it.
    ASSERT_FALSE(w->Close());
    EXPECT_EQ(o.out, std::string(want.begin(), want.end())) << level;
    const auto back = testing::Inflate({reinterpret_cast<const uint8_t*>(o.out.data()), o.out.size()}, input.size());
    ASSERT_TRUE(back.has_value()) << level;
    EXPECT_EQ(std::string(back->begin(), back->end()), input);
  }
  // Empty input still gives one final fixed-code block: header bits 1, 1, 0 and the seven zero
  // bits of the end-of-block code, ten bits padded to two bytes. The explicit length keeps the
  // zero byte in the string.
  EXPECT_EQ(tool({"deflate", "6"}, "").out, std::string("\x03\x00", 2));
}

TEST(DeflateTool, BadLevel) {
  // A missing level, levels on either side of the accepted range and a surplus argument all have
  // to exit with 2.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"deflate"}, {"deflate", "7"}, {"deflate", "0"}, {"deflate", "1", "2"}}) {
    EXPECT_EQ(tool(args, "x").status, 2) << args.size();
  }
}

TEST(DeflateTool, ComputeIsStableAcrossRuns) {
  for (const char* kind : {"compress", "web"}) {
    const auto* w = bench::Lookup(kind).first;
    ASSERT_NE(w, nullptr);
    // Prepare comes before the first worker is made; the value computed in this process is then
    // the reference for both runs.
    w->Prepare();
    const std::string want = std::to_string(w->NewWorker()->Compute(12345)) + "\n";
    for (int run = 0; run < 2; ++run) {
      const Outcome o = tool({"compute", kind, "12345"}, "");
      EXPECT_EQ(o.status, 0) << kind;
      EXPECT_EQ(o.out, want) << kind;
    }
  }
}

}  // namespace
}  // namespace strelvane::flate
