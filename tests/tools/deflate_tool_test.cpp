// strelvane-tool deflate and compute compress/web as programs: the stream on
// standard output is the library's, byte for byte, and decodes back; chunk
// values are the same in every run of the tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/registry.h"
#include "engine/workload.h"
#include "flate/writer.h"
#include "stream_check.h"
#include "support/process.h"

namespace strelvane::flate {
namespace {

using support::Outcome;

// Runs build/bin/strelvane-tool with `args` and `input` on standard input.
Outcome tool(const std::vector<std::string>& args, const std::string& input) {
  return support::Run("strelvane-tool", args, input);
}

TEST(DeflateTool, WritesTheLibraryStream) {
  std::string input;
  for (int i = 0; input.size() < 150000; ++i) input += "<p>line " + std::to_string(i * 7 % 1000) + " of text</p>\n";
  for (const char* level : {"1", "6"}) {
    const Outcome o = tool({"deflate", level}, input);
    ASSERT_EQ(o.status, 0) << level;
    std::vector<uint8_t> want;
    auto w = Writer::New(&want, std::stoi(level)).value();
    ASSERT_TRUE(w->Write({reinterpret_cast<const uint8_t*>(input.data()), input.size()}).has_value());
    ASSERT_FALSE(w->Close());
    EXPECT_EQ(o.out, std::string(want.begin(), want.end())) << level;
    const auto back = testing::Inflate({reinterpret_cast<const uint8_t*>(o.out.data()), o.out.size()}, input.size());
    ASSERT_TRUE(back.has_value()) << level;
    EXPECT_EQ(std::string(back->begin(), back->end()), input);
  }
  EXPECT_EQ(tool({"deflate", "6"}, "").out, std::string("\x03\x00", 2));
}

TEST(DeflateTool, BadLevel) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"deflate"}, {"deflate", "7"}, {"deflate", "0"}, {"deflate", "1", "2"}}) {
    EXPECT_EQ(tool(args, "x").status, 2) << args.size();
  }
}

TEST(DeflateTool, ComputeIsStableAcrossRuns) {
  for (const char* kind : {"compress", "web"}) {
    const auto* w = engine::Lookup(kind).first;
    ASSERT_NE(w, nullptr);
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
