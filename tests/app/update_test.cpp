// The self-update: the progress line, and whole updates of a copied program
// from an HTTP server on loopback, the good one swapping the file and
// restarting into it, the bad ones (a wrong file, a site in the clear, a
// manifest without the release key's signature, a build without a key)
// leaving the program as it was.
#include "app/update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/sha256.h"
#include "site/self_update.h"
#include "support/fake_site.h"
#include "support/process.h"
#include "support/sign_manifest.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace strelvane::app {
namespace {

using namespace std::chrono_literals;
using support::FakeSite;
using ::testing::HasSubstr;

std::string sha256Hex(const std::string& bytes) {
  return engine::String(engine::Sha256(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
}

std::vector<std::string> names(const std::filesystem::path& dir) {
  std::vector<std::string> list;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) list.push_back(entry.path().filename());
  std::sort(list.begin(), list.end());
  return list;
}

TEST(ProgressLine, ShowsEachStepOfFivePercentOnce) {
  std::vector<std::string> shown;
  progressLine line("downloading v9", [&shown](std::string_view text) { shown.emplace_back(text); });
  for (double f : {0.0, 0.03, 0.12, 0.14, 0.15, 0.19, 0.999, 1.0}) line(f);
  EXPECT_EQ(shown, (std::vector<std::string>{"\r downloading v9   12%", "\r downloading v9   15%",
                                             "\r downloading v9   99%", "\r downloading v9  100%"}));

  site::progressWriter counter{
      .total = 200, .done = 0, .fn = [&shown](double f) { shown.push_back(std::to_string(f)); }};
  shown.clear();
  EXPECT_EQ(counter.write("0123456789"), 10u);
  EXPECT_EQ(counter.done, 10);
  EXPECT_EQ(shown, std::vector<std::string>{std::to_string(0.05)});
  counter.total = 0;  // an unknown size reports nothing
  counter.write("x");
  EXPECT_EQ(shown.size(), 1u);
}

// True once process `pid` has taken its pending SIGINT (or has ended).
bool interruptTaken(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  bool pending = false;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("State:") && line.find('Z') != std::string::npos) return true;
    if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
      pending |= (std::stoull(line.substr(line.find(':') + 1), nullptr, 16) >> (SIGINT - 1)) & 1;
    }
  }
  return !pending;
}

// The build the site offers: a script that shows how it was started.
std::string newBuild() { return "#!/bin/sh\nprintf 'new build:'\nprintf ' [%s]' \"$@\"\necho\nexit 7\n"; }

class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "bin");
    install("update_driver");
  }
  // The program that updates itself: a copy of a driver, named as ours.
  void install(const char* driver) {
    std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe").parent_path() / driver, exe_,
                               std::filesystem::copy_options::overwrite_existing);
    original_ = dir_.read(exe_);
  }
  void TearDown() override {
    if (HasFailure()) dir_.keep();
  }

  struct Outcome {
    int status;
    std::string out;
  };
  // `signing`: none for a manifest signed with the key the driver trusts,
  // else the driver's --sign PEM or --unsigned.
  Outcome update(const std::string& server, const std::string& url, int64_t size, const std::string& sha,
                 std::vector<std::string> signing = {}) {
    std::vector<std::string> args = std::move(signing);
    args.insert(args.end(), {server, url, std::to_string(size), sha, "--keep", "two words"});
    support::Process p(dir_.path(), "run", exe_.string(), args);
    const auto status = p.Wait(60s);
    return {status.value_or(-1), p.Out() + p.Err()};
  }

  support::TempDir dir_{"update"};
  const std::filesystem::path exe_ = dir_ / "bin/strelvane";
  std::string original_;
};

TEST_F(Update, AGoodFileIsSwappedInAndStartedWithTheSameArguments) {
  const std::string build = newBuild();
  FakeSite site({{"/files/strelvane", {200, build}}});
  const std::string url = site.address() + "files/strelvane";
  Outcome o = update(site.server(), url, static_cast<int64_t>(build.size()), sha256Hex(build));

  EXPECT_THAT(site.requests(), ::testing::ElementsAre("GET /files/strelvane HTTP/1.1"));
  EXPECT_EQ(o.status, 7) << o.out;  // the new build's own status
  EXPECT_THAT(o.out, HasSubstr("new build: [" + site.server() + "] [" + url + "] [" + std::to_string(build.size()) +
                               "] [" + sha256Hex(build) + "] [--keep] [two words]\n"));
  EXPECT_THAT(o.out, HasSubstr("\n downloading v9.9.9"));
  EXPECT_THAT(o.out, HasSubstr("\r downloading v9.9.9  100%\n updated to v9.9.9. restarting...\n"));
  EXPECT_EQ(names(dir_ / "bin"), (std::vector<std::string>{"strelvane", "strelvane.old"}));
  EXPECT_EQ(dir_.read(exe_), build);
  EXPECT_EQ(dir_.read("bin/strelvane.old"), original_);
  struct stat st{};
  ASSERT_EQ(stat(exe_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(Update, ABadDownloadLeavesTheProgramAsItWas) {
  const std::string build = newBuild();
  const int64_t size = static_cast<int64_t>(build.size());
  const std::string sha = sha256Hex(build);
  std::string upper = sha;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const std::string mismatch = "the downloaded file did not match (size or SHA-256). try again later";
  struct Case {
    const char* what;
    std::string body;
    int status;
    int64_t size;
    std::string sha;
    std::string error;
  } cases[] = {
      {"wrong digest", build, 200, size, sha256Hex(build + "x"), mismatch},
      {"short file", build.substr(1), 200, size, sha, mismatch},
      {"one byte too long", build + "x", 200, size, sha, mismatch},
      {"upper-case digest", build, 200, size, upper, mismatch},
      {"not found", "gone", 404, size, sha, "download failed: 404 Not Found"},
      // Whatever a manifest claims, nothing near 50 GiB is written.
      {"a claimed 50 GiB", build, 200, int64_t{50} << 30, sha,
       "the update claims 53687091200 bytes, more than the 256 MiB an update may take"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSite site({{"/files/strelvane", {c.status, c.body}}});
    Outcome o = update(site.server(), site.address() + "files/strelvane", c.size, c.sha);
    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.out, HasSubstr("could not update: " + c.error + "\n you can also get the new one at " +
                                 site.address() + "download/\n"));
    EXPECT_EQ(names(dir_ / "bin"), std::vector<std::string>{"strelvane"});
    EXPECT_EQ(dir_.read(exe_), original_);
  }
}

// A manifest that this build's release key does not verify, or any manifest
// for a build without a key, is refused before anything is downloaded.
TEST_F(Update, NoUpdateWithoutTheReleaseKeysSignature) {
  const std::string build = newBuild();
  struct Case {
    const char* what;
    const char* driver;
    std::vector<std::string> signing;
    std::string error;
  } cases[] = {
      {"unsigned", "update_driver", {"--unsigned"}, "the update is not signed"},
      {"another key",
       "update_driver",
       {"--sign", support::ReleaseKeyFile("other.pem")},
       "the update's signature does not match this program's release key"},
      {"a build without a key",
       "update_driver_keyless",
       {},
       "this build has no release key and cannot update itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install(c.driver);
    FakeSite site({{"/files/strelvane", {200, build}}});
    Outcome o = update(site.server(), site.address() + "files/strelvane", static_cast<int64_t>(build.size()),
                       sha256Hex(build), c.signing);
    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.out, HasSubstr("could not update: " + c.error + "\n you can also get the new one at " +
                                 site.address() + "download/\n"));
    EXPECT_THAT(site.requests(), ::testing::IsEmpty());
    EXPECT_EQ(names(dir_ / "bin"), std::vector<std::string>{"strelvane"});
    EXPECT_EQ(dir_.read(exe_), original_);
  }
}

// A copy that a package installed is the package manager's to update.
TEST_F(Update, APackagedCopyIsLeftToThePackageManager) {
  dir_.write("share/strelvane/managed-by-package", "strelvane\n");
  const std::string build = newBuild();
  FakeSite site({{"/files/strelvane", {200, build}}});
  Outcome o = update(site.server(), site.address() + "files/strelvane", static_cast<int64_t>(build.size()),
                     sha256Hex(build));
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.out, HasSubstr("could not update: this copy was installed by a package: update it with the "
                               "system's package manager\n"));
  EXPECT_THAT(site.requests(), ::testing::IsEmpty());
  EXPECT_EQ(names(dir_ / "bin"), std::vector<std::string>{"strelvane"});
  EXPECT_EQ(dir_.read(exe_), original_);
}

// Once the new build runs, the old process only waits for it: the menu has
// left the site's online count first, and Ctrl-C (which the terminal sends to
// both) neither stops nor ends the old one, so that the shell's prompt comes
// back only when the new build ends, with its status.
TEST_F(Update, TheOldProcessLeavesThenWaitsThroughCtrlCForTheNewBuild) {
  const auto release = dir_ / "release";
  ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
  const std::string build =
      "#!/bin/sh\n: > '" + (dir_ / "started").string() + "'\nread go < '" + release.string() + "'\nexit 7\n";
  FakeSite site({{"/files/strelvane", {200, build}}});
  support::Process p(dir_.path(), "run", exe_.string(),
                     {"--menu", site.server(), site.address() + "files/strelvane",
                      std::to_string(build.size()), sha256Hex(build)});
  ASSERT_TRUE(support::Eventually([&] { return std::filesystem::exists(dir_ / "started"); }))
      << p.Out() << p.Err();
  EXPECT_THAT(site.requests(), ::testing::Contains(::testing::EndsWith("&leave=1 HTTP/1.1")));

  for (int press = 1; press <= 2; ++press) {
    p.Signal(SIGINT);
    ASSERT_TRUE(support::Eventually([&] { return interruptTaken(p.pid()); })) << press;
  }
  EXPECT_FALSE(p.Wait(std::chrono::milliseconds(0))) << "the old process ended at Ctrl-C";
  std::ofstream(release) << "go\n";
  EXPECT_EQ(p.Wait(60s), 7) << p.Out() << p.Err();
}

// A manifest read in the clear could name any file: updates come from an
// https site, or from a site on this machine.
TEST_F(Update, NoUpdateFromASiteReachedInTheClear) {
  struct Case {
    std::string server, url, error;
  } cases[] = {
      {"ws://updates.invalid/agent", "https://updates.invalid/strelvane",
       "refusing to update from a site without https: http://updates.invalid/"},
      {"wss://updates.invalid/agent", "http://updates.invalid/strelvane",
       "refusing to download the program without https: http://updates.invalid/strelvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    Outcome o = update(c.server, c.url, 10, std::string(64, '0'));
    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.out, HasSubstr("could not update: " + c.error + "\n"));
    EXPECT_EQ(names(dir_ / "bin"), std::vector<std::string>{"strelvane"});
  }
}

// The real program removes what an update left behind when it starts (but
// not just to print its version).
TEST(CleanOld, TheNextStartRemovesTheOldBuild) {
  support::TempDir dir("clean-old");
  const auto exe = dir / "bin/strelvane";
  std::filesystem::create_directories(exe.parent_path());
  std::filesystem::copy_file(support::BinDir() / "strelvane", exe);
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  dir.write("bin/strelvane.old", "the previous build");

  support::Process version(dir.path(), "version", exe.string(), {"--version"});
  ASSERT_EQ(version.Wait(30s), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "bin/strelvane.old"));

  support::Process replay(dir.path(), "replay", exe.string(), {"--replay", (dir / "none.jsonl").string()});
  ASSERT_EQ(replay.Wait(30s), 1) << replay.Err();
  EXPECT_FALSE(std::filesystem::exists(dir / "bin/strelvane.old"));
  EXPECT_TRUE(std::filesystem::exists(exe));
}

}  // namespace
}  // namespace strelvane::app
