#include "site/program_swap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sys/own_program.h"
#include "sys/process.h"

namespace strelvane::site {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNextFlag = "--swap-next=";

// A fresh folder under the system's temporary folder, removed at the end.
class scratchDir {
 public:
  scratchDir() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("strelvane-swap-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~scratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Started by RunningProgramIsReplaced as a copy of this test program: swaps
// its own running file for the one --swap-next names, as a self-update does.
TEST(ProgramSwap, DISABLED_SwapsItselfWhileRunning) {
  fs::path next;
  for (const std::string& arg : sys::ownArguments()) {
    if (arg.starts_with(kNextFlag)) next = arg.substr(kNextFlag.size());
  }
  ASSERT_FALSE(next.empty()) << "run by RunningProgramIsReplaced only";
  auto self = sys::ownProgramPath();
  ASSERT_TRUE(self) << self.error().text();
  const Error err = swapProgram(*self, next);
  EXPECT_FALSE(err) << err.text();
}

TEST(ProgramSwap, RunningProgramIsReplaced) {
  auto self = sys::ownProgramPath();
  ASSERT_TRUE(self) << self.error().text();
  const fs::path tool = self->parent_path().parent_path() / "bin" / ("strelvane-tool" + self->extension().string());
  ASSERT_TRUE(fs::exists(tool)) << tool;

  scratchDir dir;
  const fs::path app = dir.path() / self->filename();
  const fs::path next = dir.path() / ("next" + self->extension().string());
  fs::copy_file(*self, app);
  fs::copy_file(tool, next);

  const std::vector<std::string> args = {"--gtest_also_run_disabled_tests",
                                         "--gtest_filter=ProgramSwap.DISABLED_SwapsItselfWhileRunning",
                                         std::string(kNextFlag) + next.string()};
  auto status = sys::runProgram(app, args);
  ASSERT_TRUE(status) << status.error().text();
  ASSERT_EQ(*status, 0);

  EXPECT_FALSE(fs::exists(next));
  ASSERT_EQ(fs::file_size(app), fs::file_size(tool));
  EXPECT_EQ(fs::file_size(oldProgramPath(app)), fs::file_size(*self));
  // The new build runs under the old name: the tool without a subcommand.
  status = sys::runProgram(app, {});
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(*status, 2);

  // Nothing runs the previous build any more: the next start deletes it.
  removeOldProgram(app);
  EXPECT_FALSE(fs::exists(oldProgramPath(app)));
  EXPECT_TRUE(fs::exists(app));
}

TEST(ProgramSwap, FailedSwapLeavesTheProgram) {
  scratchDir dir;
  const fs::path app = dir.path() / "app";
  {
    std::ofstream(app) << "current";
  }
  const Error err = swapProgram(app, dir.path() / "missing");
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("missing"), std::string::npos) << err.text();
  EXPECT_TRUE(fs::exists(app));
  EXPECT_FALSE(fs::exists(oldProgramPath(app)));
}

}  // namespace
}  // namespace strelvane::site
