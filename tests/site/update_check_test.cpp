// The update check: the manifest as the site serves it, and which manifests
// offer an update to this build.
#include "site/update_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_site.h"

namespace strelvane::site {
namespace {


// The raw string needs its delimiter "j": the text field contains a parenthesis followed by a
// quote, which would end a plain raw string early. The field "extra" is unknown to the reader and
// must be ignored.
const std::string kManifest =
    R"j({"version":"0.7.0","id":"0.7.0+abcdef1","text":"v0.7.0 (abcdef1)","extra":1,"files":{)j"
    R"j("linux-amd64":{"url":"https://h/d/a","size":123,"sha256":"00ff"},)j"
    R"j("linux-arm64":{"url":"https://h/d/b","size":456,"sha256":"ee11"}}})j";

TEST(UpdateCheck, PlatformAndIdentity) {
  EXPECT_THAT(platformKey(), ::testing::AnyOf("linux-amd64", "linux-arm64"));
  // The whole identity must match: a version without "+", then "+" and either "dev" or seven hex
  // digits, with "+dirty" allowed after the digits. "0.6.5+1234abc" and "0.6.5+1234abc+dirty" both
  // fit.
  EXPECT_THAT(localIdentity(), ::testing::MatchesRegex("[^+]+\\+([0-9a-f]{7}(\\+dirty)?|dev)"));
}

TEST(UpdateCheck, ManifestReadFromTheSite) {
  support::FakeSite site(support::EveryRequest(200, kManifest));
  const auto m = fetchManifest(site.server());
  EXPECT_EQ(site.requests().at(0), "GET /api/version HTTP/1.1");
  // The result has two layers: the outer one tells whether the check worked, the inner one whether
  // the site has a manifest. Both are asserted before the fields are read.
  ASSERT_TRUE(m) << m.error().text();
  ASSERT_TRUE(*m);
  EXPECT_EQ((*m)->Version, "0.7.0");
  EXPECT_EQ((*m)->ID, "0.7.0+abcdef1");
  EXPECT_EQ((*m)->Text, "v0.7.0 (abcdef1)");
  ASSERT_EQ((*m)->Files.size(), 2u);
  EXPECT_EQ((*m)->Files.at("linux-amd64").URL, "https://h/d/a");
  EXPECT_EQ((*m)->Files.at("linux-amd64").Size, 123);
  EXPECT_EQ((*m)->Files.at("linux-arm64").SHA256, "ee11");
}

// A site that publishes no manifest (404) offers nothing; a site that cannot
// be asked, or whose answer does not read, is a failure with its reason,
// never "nothing new".
TEST(UpdateCheck, NoManifestAndFailuresToldApart) {
  // The 404 and 500 cases serve a manifest that reads well, so the status alone decides them. For
  // a wrong type, the error names the path to the field, such as "files: linux-amd64: size: ";
  // what follows that prefix is left open.
  struct Case {
    const char* name;
    std::vector<support::FakeSite::Route> routes;
    std::string error;  // empty: no manifest, and no failure
  } cases[] = {
      {"404", support::EveryRequest(404, kManifest), ""},
      {"500", support::EveryRequest(500, kManifest), "the site answered 500 Internal Server Error"},
      {"not JSON", support::EveryRequest(200, "<html>"), "the site's manifest does not read: "},
      {"a file entry of the wrong type", support::EveryRequest(200, R"({"version":"1","files":{"linux-amd64":[1]}})"),
       "the site's manifest does not read: files: linux-amd64: "},
      {"a size that is text", support::EveryRequest(200, R"({"files":{"linux-amd64":{"size":"big"}}})"),
       "the site's manifest does not read: files: linux-amd64: size: "},
      // Valid JSON, but longer than the 64 KiB the check reads.
      {"over 64 KiB", support::EveryRequest(200, R"({"version":"1","text":")" + std::string(64 << 10, 'a') + "\"}"),
       "the site's manifest does not read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::FakeSite site(c.routes);
    const auto m = fetchManifest(site.server());
    // The empty text needs a branch of its own, because every error text starts with an empty
    // prefix and the matcher below would accept any failure.
    if (c.error.empty()) {
      ASSERT_TRUE(m) << m.error().text();
      EXPECT_FALSE(*m);
    } else {
      ASSERT_FALSE(m);
      EXPECT_THAT(m.error().text(), ::testing::StartsWith(c.error));
    }
  }
  // When the connection fails, the reason must name the address that was tried.
  const auto stopped = fetchManifest("ws://127.0.0.1:1/agent");
  ASSERT_FALSE(stopped);
  EXPECT_THAT(stopped.error().text(), ::testing::HasSubstr("127.0.0.1"));
  const auto notAURL = fetchManifest("not a url");
  ASSERT_FALSE(notAURL);
  EXPECT_EQ(notAURL.error().text(), "no site address in the server URL \"not a url\"");
}

// What counts is whether the identity differs, not which version is higher: 0.6.0 is offered to a
// 0.6.5 build, while 9.9.9 with this build's identity is not. The manifest also needs a version
// other than "dev" and a file for the platform.
TEST(UpdateCheck, WhichManifestsOfferAnUpdate) {
  const proto::verFile file{"https://h/f", 1, "ab"};
  struct Case {
    const char* name;
    proto::remoteVersion m;
    bool offered;
  } cases[] = {
      {"another build", {"0.7.0", "0.7.0+abcdef1", "v0.7.0", {{"linux-amd64", file}}, ""}, true},
      {"an older build", {"0.6.0", "0.6.0+1111111", "v0.6.0", {{"linux-amd64", file}}, ""}, true},
      {"the same identity, another version",
       {"9.9.9", "0.6.5+1234abc", "v9", {{"linux-amd64", file}}, ""},
       false},
      {"no version", {"", "0.7.0+abcdef1", "x", {{"linux-amd64", file}}, ""}, false},
      {"a development version", {"dev", "dev+abcdef1", "x", {{"linux-amd64", file}}, ""}, false},
      {"no file for this platform", {"0.7.0", "0.7.0+abcdef1", "x", {{"windows-amd64", file}}, ""}, false},
  };
  for (const Case& c : cases) {
    // Identity and platform are passed in, so the table gives the same results on whatever machine
    // runs it.
    EXPECT_EQ(offersUpdate(c.m, "0.6.5+1234abc", "linux-amd64"), c.offered) << c.name;
  }
}

TEST(UpdateCheck, ThisBuildAgainstTheSite) {
  std::string same = kManifest;
  // The 13 characters are the length of "0.7.0+abcdef1". The search finds the "id" field, as
  // "version" holds no "+" part.
  same.replace(same.find("0.7.0+abcdef1"), 13, localIdentity());
  // The first file (11 characters of key) is renamed to the running platform, so that a missing
  // file cannot be the reason why nothing is offered.
  same.replace(same.find("linux-amd64"), 11, platformKey());
  support::FakeSite current(support::EveryRequest(200, same));
  const auto none = checkUpdate(current.server());
  ASSERT_TRUE(none) << none.error().text();
  // The check succeeded and offers nothing, because the identity is this build's own.
  EXPECT_FALSE(*none);

  std::string other = kManifest;
  // Here the ID stays as it is and only the platform is adapted, so the differing identity makes
  // this an update.
  other.replace(other.find("linux-amd64"), 11, platformKey());
  support::FakeSite newer(support::EveryRequest(200, other));
  const auto m = checkUpdate(newer.server());
  ASSERT_TRUE(m) << m.error().text();
  ASSERT_TRUE(*m);
  EXPECT_EQ((*m)->Text, "v0.7.0 (abcdef1)");

  EXPECT_FALSE(checkUpdate("ws://127.0.0.1:1/agent"));  // a failed check, not "nothing new"
}

}  // namespace
}  // namespace strelvane::site
