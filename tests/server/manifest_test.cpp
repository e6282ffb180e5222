// The version manifest on the server's port: the operator's file as it stands
// at each request, read by the client's own update check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/server.h"
#include "site/update_check.h"
#include "support/temp_dir.h"
#include "support/test_client.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;

// The status of GET `target` and the body.
std::pair<int, std::string> Get(const std::string& address, const std::string& target) {
  auto raw = testing::HttpRaw(address, "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
  if (!raw || raw->size() < 12) return {0, ""};
  const size_t end = raw->find("\r\n\r\n");
  return {std::atoi(raw->substr(9, 3).c_str()), end == std::string::npos ? "" : raw->substr(end + 4)};
}

std::unique_ptr<Server> StartWith(const support::TempDir& dir, const std::string& manifest) {
  Options o;
  o.listen = "127.0.0.1:0";
  o.db = (dir / "z.db").string();
  o.events = {"hash-single"};
  o.manifest = manifest;
  auto s = Server::Start(o, {});
  EXPECT_TRUE(s.has_value()) << s.error().text();
  return s ? std::move(*s) : nullptr;
}

TEST(VersionManifest, ServesTheOperatorsFileAsItStandsAtEachRequest) {
  support::TempDir dir("manifest");
  const std::string path = (dir / "version.json").string();
  auto server = StartWith(dir, path);
  ASSERT_TRUE(server);
  const std::string url = "ws://" + server->Address() + "/agent";
  const std::string other = R"({"version":"9.9.9","id":"9.9.9+abcdef0","text":"v9.9.9","files":{")" +
                            site::platformKey() +
                            R"(":{"url":"https://example.net/s","size":10,"sha256":"00"}}})";
  const std::string current = R"({"version":"9.9.9","id":")" + site::localIdentity() + R"(","text":"now"})";
  // The publisher's signature is one more key, which the server passes on.
  const std::string signedOther =
      other.substr(0, other.size() - 1) + R"(,"signature":")" + std::string(128, 'a') + "\"}";
  struct Step {
    const char* what;
    std::optional<std::string> file;  // none: no file
    int status;
    std::optional<std::string> offered;  // the text of the build the client is offered
    std::string problem;                 // what the 503 says is wrong
  } steps[] = {
      {"no file yet", std::nullopt, 404, std::nullopt, ""},
      {"another build", other, 200, "v9.9.9", ""},
      {"another build, signed", signedOther, 200, "v9.9.9", ""},
      {"this build", current, 200, std::nullopt, ""},
      {"not JSON", "{\"version\":", 503, std::nullopt, "not valid JSON"},
      {"an array", "[]", 503, std::nullopt, "not a version manifest: want an object, got an array"},
      {"not the manifest the clients read", R"({"version":"9.9.9","files":{"linux-amd64":[1]}})", 503,
       std::nullopt, "not a version manifest: "},
      {"over 64 KiB", "{\"pad\":\"" + std::string(64 << 10, 'x') + "\"}", 503, std::nullopt,
       "over 64 KiB, more than clients read"},
      {"withdrawn", std::nullopt, 404, std::nullopt, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.file) {
      dir.write("version.json", *s.file);
    } else {
      std::filesystem::remove(path);
    }
    auto [status, body] = Get(server->Address(), "/api/version");
    EXPECT_EQ(status, s.status);
    if (status == 200) {
      EXPECT_EQ(body, *s.file);
    }
    if (status == 503) {
      EXPECT_THAT(body, ::testing::StartsWith("version manifest unavailable: " + s.problem));
      EXPECT_THAT(body, ::testing::Not(::testing::HasSubstr(path)));  // the server's files stay its own
    }
    // The client's check: the 503s are failures, a missing file offers nothing.
    auto checked = site::checkUpdate(url);
    EXPECT_EQ(checked.has_value(), s.status != 503);
    if (!checked) {
      EXPECT_EQ(checked.error().text(), "the site answered 503 Service Unavailable");
    }
    const auto offer = checked.value_or(std::nullopt);
    EXPECT_EQ(offer.has_value(), s.offered.has_value());
    if (offer && s.offered) {
      EXPECT_EQ(offer->Text, *s.offered);
    }
  }

  // A file the server cannot read (a folder in its place: the server may run
  // as root, which reads any file).
  std::filesystem::create_directory(path);
  auto [status, body] = Get(server->Address(), "/api/version");
  EXPECT_EQ(status, 503);
  EXPECT_EQ(body, "version manifest unavailable: cannot be read: Is a directory\n");
}

TEST(VersionManifest, NoneWithoutTheOption) {
  support::TempDir dir("manifest-none");
  auto server = StartWith(dir, "");
  ASSERT_TRUE(server);
  EXPECT_EQ(Get(server->Address(), "/api/version").first, 404);
}

}  // namespace
}  // namespace strelvane::server
