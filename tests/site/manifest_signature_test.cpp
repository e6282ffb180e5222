// The release signature of a version manifest: a manifest signed with the
// tests' publisher key verifies with its public half, and any change to what
// it offers, or a signature that is missing, malformed or another key's, is
// refused with its reason.
#include "site/manifest_signature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "proto/site_form.h"
#include "site/update_check.h"
#include "support/fake_site.h"
#include "support/sign_manifest.h"
#include "support/temp_dir.h"

namespace strelvane::site {
namespace {

std::string throwawayKey() {
  std::string hex = support::ReadFile(support::ReleaseKeyFile("throwaway.pub.hex"));
  while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.back()))) hex.pop_back();
  return hex;
}

proto::remoteVersion signedManifest(const char* pem = "throwaway.pem") {
  proto::remoteVersion m{"0.7.0",
                         "0.7.0+abcdef1",
                         "v0.7.0",
                         {{"linux-amd64", {"https://h/d/a", 123, std::string(64, 'a')}},
                          {"linux-arm64", {"https://h/d/b", 456, std::string(64, 'b')}}},
                         ""};
  const Error e = support::SignManifest(m, support::ReleaseKeyFile(pem));
  EXPECT_FALSE(e) << e.text();
  return m;
}

TEST(ManifestSignature, OnlyTheSignedManifestOfTheReleaseKeyVerifies) {
  const std::string key = throwawayKey();
  const std::string notSigned = "the update is not signed";
  const std::string malformed = "the update's signature is malformed";
  const std::string mismatch = "the update's signature does not match this program's release key";
  struct Case {
    const char* what;
    std::function<void(proto::remoteVersion&)> change;
    std::string error;
  } cases[] = {
      {"as signed", [](proto::remoteVersion&) {}, ""},
      {"version", [](proto::remoteVersion& m) { m.Version = "0.7.1"; }, mismatch},
      {"id", [](proto::remoteVersion& m) { m.ID = "0.7.0+abcdef2"; }, mismatch},
      {"text", [](proto::remoteVersion& m) { m.Text = "v0.7.0 "; }, mismatch},
      {"a file's url", [](proto::remoteVersion& m) { m.Files["linux-amd64"].URL = "https://evil/a"; },
       mismatch},
      {"a file's size", [](proto::remoteVersion& m) { m.Files["linux-amd64"].Size = 124; }, mismatch},
      {"a file's sha256", [](proto::remoteVersion& m) { m.Files["linux-arm64"].SHA256[63] = 'c'; }, mismatch},
      {"a platform added", [](proto::remoteVersion& m) { m.Files["windows-amd64"] = m.Files["linux-amd64"]; },
       mismatch},
      {"signature removed", [](proto::remoteVersion& m) { m.Signature.clear(); }, notSigned},
      {"signature cut short", [](proto::remoteVersion& m) { m.Signature.pop_back(); }, malformed},
      {"signature in upper case",
       [](proto::remoteVersion& m) {
         for (char& c : m.Signature) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
       },
       malformed},
      {"signature not hex", [](proto::remoteVersion& m) { m.Signature[0] = 'g'; }, malformed},
      {"signature with a digit changed",
       [](proto::remoteVersion& m) { m.Signature[0] = m.Signature[0] == '0' ? '1' : '0'; }, mismatch},
      {"signed by another key", [](proto::remoteVersion& m) { m = signedManifest("other.pem"); }, mismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    proto::remoteVersion m = signedManifest();
    c.change(m);
    EXPECT_EQ(VerifyManifest(m, key).text(), c.error);
  }
}

// The signature travels as a key of the manifest: the client fetches a signed
// manifest from the site as any other (readers ignore keys they do not know,
// see UpdateCheck's "extra"), and what it read verifies.
TEST(ManifestSignature, ASignedManifestReadFromTheSiteVerifies) {
  const proto::remoteVersion sent = signedManifest();
  std::string json;
  proto::AppendJson(json, sent);
  EXPECT_THAT(json, ::testing::EndsWith(",\"signature\":\"" + sent.Signature + "\"}"));
  EXPECT_EQ(SignedBytes(sent).substr(0, 29), "strelvane release manifest 1\n");
  EXPECT_THAT(SignedBytes(sent), ::testing::Not(::testing::HasSubstr("signature")));

  support::FakeSite site(support::EveryRequest(200, json));
  const auto read = fetchManifest(site.server());
  ASSERT_TRUE(read) << read.error().text();
  ASSERT_TRUE(*read);
  EXPECT_EQ(**read, sent);
  EXPECT_FALSE(VerifyManifest(**read, throwawayKey()));
}

}  // namespace
}  // namespace strelvane::site
