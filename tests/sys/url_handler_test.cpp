// Opening the watch page: the URL handler found on PATH, started without a
// shell, and nothing left behind in the process table.
#include "sys/url_handler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"
#include "support/wait.h"

namespace strelvane::sys {
namespace {

using namespace std::chrono_literals;

// PATH pointed at a folder of the test's own for the scope.
class fakePath {
 public:
  explicit fakePath(const std::filesystem::path& dir) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    setenv("PATH", dir.c_str(), 1);
  }
  ~fakePath() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

void writeProgram(const support::TempDir& dir, const std::string& text, mode_t mode) {
  dir.write("bin/xdg-open", text);
  chmod((dir / "bin/xdg-open").c_str(), mode);
}

TEST(URLHandler, StartsTheHandlerAndLeavesNoChild) {
  support::TempDir dir("browser");
  const std::string seen = (dir / "seen").string();
  // Its first argument and the number of arguments, then it lingers, so that
  // a child left behind would show.
  writeProgram(dir,
               "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s|%s\\n' \"$1\" \"$#\" > '" + seen + ".tmp'\nmv '" +
                   seen + ".tmp' '" + seen + "'\nsleep 1\n",
               0755);
  fakePath path(dir / "bin");
  ASSERT_FALSE(openURL("http://127.0.0.1:8470/?a=1&b=$(touch x)"));
  ASSERT_TRUE(support::Eventually([&] { return std::filesystem::exists(seen); }));
  std::ifstream in(seen);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "http://127.0.0.1:8470/?a=1&b=$(touch x)|1");  // one argument, no shell in between
  // The handler is still running, yet this process has no child at all.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(URLHandler, FailuresToStart) {
  support::TempDir dir("browser");
  std::filesystem::create_directories(dir / "bin");
  fakePath path(dir / "bin");
  EXPECT_EQ(openURL("").text(), "no URL");
  EXPECT_EQ(openURL("http://h/").text(), "cannot start xdg-open: No such file or directory");
  writeProgram(dir, "not a program\n", 0644);  // present, not executable: not taken
  EXPECT_EQ(openURL("http://h/").text(), "cannot start xdg-open: No such file or directory");
  writeProgram(dir,
               std::string("\x7f"
                           "ELF garbage",
                           11),
               0755);  // executable, but exec refuses it
  EXPECT_EQ(openURL("http://h/").text(), "cannot start xdg-open: Exec format error");
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace strelvane::sys
