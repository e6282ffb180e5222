// The update from a published release, end to end: a client of this version
// in a real terminal, a release of version 9.9.9 written by scripts/release
// and served by a loopback https site (openssl's own test server, its
// certificate trusted through SSL_CERT_FILE), the menu's "U": the client
// downloads, checks, swaps and restarts as 9.9.9, and that start removes the
// old file. A tampered file, a manifest signed by another key and an unsigned
// one are refused, and the program is left as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/process.h"
#include "support/script_server.h"
#include "support/temp_dir.h"
#include "support/terminal.h"
#include "support/wait.h"

namespace strelvane::update_release {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Terminal;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

constexpr const char* kPrompt = "number + Enter (Enter alone = 1, R = refresh) >";

std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> list;
  for (const auto& entry : fs::directory_iterator(dir)) list.push_back(entry.path().filename());
  std::sort(list.begin(), list.end());
  return list;
}

// A loopback https site giving out the files of `root` as they stand at each
// request: openssl's test server, with a fresh certificate for "localhost".
class HttpsSite {
 public:
  HttpsSite(const fs::path& dir, const fs::path& root) : ca_(dir / "site-cert.pem") {
    fs::create_directories(root);
    const auto id = agent::testing::SelfSigned("localhost");
    std::ofstream(ca_) << id.certPem;
    std::ofstream(dir / "site-key.pem") << id.keyPem;
    server_.emplace(dir, "site", "/bin/sh",
                    std::vector<std::string>{
                        "-c", "cd \"$0\" && exec openssl s_server -WWW -accept 127.0.0.1:0 -cert \"$1\" -key \"$2\"",
                        root.string(), ca_.string(), (dir / "site-key.pem").string()});
    const std::regex accept("ACCEPT 127\\.0\\.0\\.1:([0-9]+)");
    support::Eventually([&] {
      std::smatch m;
      const std::string out = server_->Out();
      if (!std::regex_search(out, m, accept)) return false;
      port_ = m[1];
      return true;
    });
  }

  bool up() const { return !port_.empty(); }
  std::string address() const { return "https://localhost:" + port_ + "/"; }
  std::string agent() const { return "wss://localhost:" + port_ + "/agent"; }
  const fs::path& ca() const { return ca_; }
  std::string log() const { return server_->Out() + server_->Err(); }

 private:
  fs::path ca_;
  std::optional<support::Process> server_;
  std::string port_;
};

class UpdateRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_.up()) << site_.log();
    // The children inherit it: the client trusts the site's certificate.
    ::setenv("SSL_CERT_FILE", site_.ca().c_str(), 1);
    // The version-9.9.9 programs, as scripts/release takes them.
    fs::create_directories(dir_ / "next");
    fs::copy_file(NEXT_CLIENT, dir_ / "next" / "strelvane");
    fs::create_symlink(RELEASE_MANIFEST, dir_ / "next" / "release-manifest");
  }
  void TearDown() override {
    ::unsetenv("SSL_CERT_FILE");
    if (HasFailure()) dir_.keep();
  }

  // scripts/release for the 9.9.9 programs, signed with the key `keyFile` of
  // tests/support/release_key, into `<case>/release`. The test build may come
  // from a tree with changes.
  fs::path release(const fs::path& at, const std::string& keyFile) {
    fs::create_directories(at / "keys");
    fs::copy_file(fs::path(SOURCE_DIR) / "tests/support/release_key" / keyFile, at / "keys" / "release-key.pem");
    const fs::path out = at / "release";
    auto run = support::Run(fs::path(SOURCE_DIR) / "scripts/release",
                            {"--site", site_.address(), "--out", out.string(), "--keys", (at / "keys").string(),
                             "--programs", (dir_ / "next").string(), "--allow-changes"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return out;
  }

  // Puts a release on the site: the manifest at api/version, the files
  // under download/.
  void publish(const fs::path& release, const std::string& manifest) {
    // The site serves from inside `root_`: its content changes, not the folder.
    fs::remove_all(root_ / "api");
    fs::remove_all(root_ / "download");
    fs::create_directories(root_ / "api");
    fs::create_directories(root_ / "download");
    std::ofstream(root_ / "api" / "version") << manifest;
    for (const auto& entry : fs::directory_iterator(release)) {
      const std::string name = entry.path().filename();
      if (name != "manifest.json" && name != "SHA256SUMS") fs::copy_file(entry.path(), root_ / "download" / name);
    }
  }

  // A copy of this version's client, alone in `<at>/app`.
  fs::path install(const fs::path& at) {
    fs::create_directories(at / "app");
    fs::copy_file(CURRENT_CLIENT, at / "app" / "strelvane");
    return at / "app" / "strelvane";
  }

  // The client's menu on the site, once it offers the update.
  std::unique_ptr<Terminal> menuOffering(const fs::path& at, const fs::path& program) {
    auto t = std::make_unique<Terminal>(
        at, program.string(), std::vector<std::string>{"--server", site_.agent(), "--name", "ann", "--machine", "-"});
    EXPECT_TRUE(support::Eventually([&] {
      std::string screen = t->Screen();
      if (screen.find("press U to update") != std::string::npos) return true;
      screen.erase(screen.find_last_not_of(" \n") + 1);
      if (screen.ends_with(kPrompt)) choose(*t, "r");
      return false;
    })) << t->Screen();
    return t;
  }

  static void choose(Terminal& t, const std::string& choice) {
    t.Type(choice);
    t.Press("Enter");
  }

  support::TempDir dir_{"update-release"};
  fs::path root_ = dir_ / "site";
  HttpsSite site_{dir_.path(), root_};
};

TEST_F(UpdateRelease, MenuUSwapsInTheReleaseAndRestartsAsIt) {
  const fs::path at = dir_ / "good";
  const fs::path release = this->release(at, "throwaway.pem");
  ASSERT_TRUE(fs::exists(release / "manifest.json"));
  EXPECT_THAT(support::ReadFile(release / "SHA256SUMS"), HasSubstr("  strelvane-9.9.9-linux-amd64\n"));
  publish(release, support::ReadFile(release / "manifest.json"));
  const fs::path program = install(at);

  auto t = menuOffering(at, program);
  EXPECT_THAT(t->Screen(), HasSubstr("UPDATE v9.9.9"));
  choose(*t, "U");
  // The restarted program is 9.9.9, and its start removed the old file.
  ASSERT_TRUE(t->WaitFor("v9.9.9 (", support::kPatience)) << t->Screen();
  ASSERT_TRUE(t->WaitFor(kPrompt, support::kPatience)) << t->Screen();
  EXPECT_EQ(names(at / "app"), std::vector<std::string>{"strelvane"});
  choose(*t, "q");
  EXPECT_EQ(t->Wait(support::kPatience), 0);

  auto version = support::Run(program.string(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, MatchesRegex("strelvane v9\\.9\\.9 \\([0-9a-f]+(\\+dirty)?\\)\n"));
}

TEST_F(UpdateRelease, ABadReleaseIsRefusedAndTheProgramLeftAsItWas) {
  struct Case {
    const char* name;  // also its folder
    const char* key;
    std::function<std::string(const fs::path& release, std::string manifest)> spoil;
    const char* message;
  } cases[] = {
      {"tampered-file", "throwaway.pem",
       [](const fs::path& release, std::string manifest) {
         std::fstream file(release / "strelvane-9.9.9-linux-amd64", std::ios::in | std::ios::out | std::ios::binary);
         char byte = 0;
         file.seekg(4096);
         file.get(byte);
         file.seekp(4096);
         file.put(static_cast<char>(byte ^ 0x5a));
         return manifest;
       },
       "the downloaded file did not match (size or SHA-256)"},
      {"foreign-key", "other.pem", [](const fs::path&, std::string manifest) { return manifest; },
       "signature"},
      {"unsigned", "throwaway.pem",
       [](const fs::path&, std::string manifest) {
         auto j = nlohmann::json::parse(manifest);
         j.erase("signature");
         return j.dump();
       },
       "not signed"},
  };
  const std::string original = support::ReadFile(CURRENT_CLIENT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = dir_ / c.name;
    const fs::path release = this->release(at, c.key);
    ASSERT_TRUE(fs::exists(release / "manifest.json"));
    publish(release, c.spoil(release, support::ReadFile(release / "manifest.json")));
    const fs::path program = install(at);

    auto t = menuOffering(at, program);
    choose(*t, "U");
    EXPECT_TRUE(t->WaitFor("could not update: ", support::kPatience)) << t->Screen();
    EXPECT_TRUE(t->WaitFor(c.message, support::kPatience)) << t->Screen();
    EXPECT_TRUE(t->WaitFor(kPrompt, support::kPatience)) << t->Screen();
    EXPECT_EQ(names(at / "app"), std::vector<std::string>{"strelvane"});
    EXPECT_TRUE(support::ReadFile(program) == original);
    choose(*t, "q");
    EXPECT_EQ(t->Wait(support::kPatience), 0);
  }
}

}  // namespace
}  // namespace strelvane::update_release
