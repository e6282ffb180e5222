// release-manifest, the publisher's manifest writer: the key's public half,
// a signed manifest that clients read and verify (and openssl as well), and
// its refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <span>

#include "base/hex.h"
#include "base/json.h"
#include "engine/sha256.h"
#include "proto/site_form.h"
#include "site/manifest_signature.h"
#include "support/process.h"
#include "support/sign_manifest.h"
#include "support/temp_dir.h"

namespace strelvane::tool {
namespace {

using support::Outcome;
using ::testing::HasSubstr;

Outcome Publish(const std::vector<std::string>& args) { return support::Run("release-manifest", args); }

std::string keyFile(const char* name) { return support::ReleaseKeyFile(name).string(); }

std::string sha256Hex(const std::string& bytes) {
  return engine::String(
      engine::Sha256(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
}

// The checks inside are EXPECT, because ASSERT can't be used in a function that returns a value.
// After a failure the test goes on with an empty or partly filled manifest, so later mismatches
// may only be consequences of the first.
proto::remoteVersion readManifest(const std::string& json) {
  proto::remoteVersion m;
  // The second argument bounds the text at 64 * 1024 = 65536 bytes.
  auto doc = ParseJson(json, 64 << 10);
  EXPECT_TRUE(doc) << json;
  if (doc) {
    EXPECT_FALSE(proto::ReadJson(*doc, m)) << json;
  }
  return m;
}

TEST(ReleaseManifest, PrintsThePublicHalfOfTheKey) {
  const Outcome o = Publish({"--public-key", keyFile("throwaway.pem")});
  EXPECT_EQ(o.status, 0) << o.err;
  // Compared with the whole file, so the tool's output has to end with the same newline that the
  // file does.
  EXPECT_EQ(o.out, support::ReadFile(support::ReleaseKeyFile("throwaway.pub.hex")));
}

// Gives each test a fresh folder with two small builds and, through args(), a complete command
// line that the tool accepts. Tests spoil one part of it by position: index 7 is the value of
// --text and the last element is the second --file value. Adding or moving options here means
// adjusting those places.
class Signed : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("amd64", "the x86-64 build");
    dir_.write("arm64", std::string(100'000, 'a'));  // more than one read
  }
  std::vector<std::string> args(const char* key = "throwaway.pem") {
    return {"--key", keyFile(key), "--version", "1.2.0", "--id", "1.2.0+abcdef1", "--text",
            "v1.2.0 (abcdef1)",
            // An address may hold '=' itself.
            "--file", "linux-amd64=" + (dir_ / "amd64").string() + "=https://h/d/a?v=1", "--file",
            "linux-arm64=" + (dir_ / "arm64").string() + "=https://h/d/b"};
  }
  support::TempDir dir_{"release-manifest"};
};

TEST_F(Signed, TheManifestDescribesTheFilesAndVerifiesWithTheReleaseKey) {
  const Outcome o = Publish(args());
  ASSERT_EQ(o.status, 0) << o.err;
  const proto::remoteVersion m = readManifest(o.out);
  EXPECT_EQ(m.Version, "1.2.0");
  EXPECT_EQ(m.ID, "1.2.0+abcdef1");
  EXPECT_EQ(m.Text, "v1.2.0 (abcdef1)");
  // The first two '=' split a --file value into platform, path and address, so the later one in
  // "?v=1" stays in the address. Sizes are in bytes: "the x86-64 build" has 16. The digests are
  // computed here from the contents, not taken from the tool.
  EXPECT_EQ(m.Files, (std::map<std::string, proto::verFile>{
                         {"linux-amd64", {"https://h/d/a?v=1", 16, sha256Hex("the x86-64 build")}},
                         {"linux-arm64", {"https://h/d/b", 100'000, sha256Hex(std::string(100'000, 'a'))}}}));
  std::string key = support::ReadFile(support::ReleaseKeyFile("throwaway.pub.hex"));
  // Drops the newline at the end of the key file, leaving only the hex digits for VerifyManifest.
  key.pop_back();
  // An Error is true when something failed, so false here means the signature verified.
  EXPECT_FALSE(site::VerifyManifest(m, key));

  // Ed25519 signs deterministically: the same release gives the same file,
  // written whole with --out.
  std::vector<std::string> toFile = args();
  toFile.insert(toFile.end(), {"--out", (dir_ / "version.json").string()});
  ASSERT_EQ(Publish(toFile).status, 0);
  EXPECT_EQ(dir_.read("version.json"), o.out);

  // The tool signs with whatever key it is given and still exits with 0. A wrong key shows up only
  // when a client checks the manifest against its own release key.
  const Outcome other = Publish(args("other.pem"));
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(site::VerifyManifest(readManifest(other.out), key).text(),
            "the update's signature does not match this program's release key");
}

// The signature is plain Ed25519 over the signed bytes: openssl's own
// verifier agrees.
TEST_F(Signed, OpensslVerifiesTheSignature) {
  const std::filesystem::path openssl = "/usr/bin/openssl";
  if (!std::filesystem::exists(openssl)) GTEST_SKIP() << "no openssl program";
  const Outcome o = Publish(args());
  ASSERT_EQ(o.status, 0) << o.err;
  const proto::remoteVersion m = readManifest(o.out);
  dir_.write("signed", site::SignedBytes(m));
  // The manifest carries the signature as hex, while openssl reads the raw bytes from a file.
  const auto signature = HexDecode(m.Signature);
  ASSERT_TRUE(signature);
  dir_.write("signature", std::string(signature->begin(), signature->end()));
  // An absolute program path leaves support's program folder aside.
  ASSERT_EQ(support::Run(openssl, {"pkey", "-in", keyFile("throwaway.pem"), "-pubout", "-out",
                                   (dir_ / "public.pem").string()})
                .status,
            0);
  // With -rawin openssl takes the message itself and not a digest made beforehand, which is what
  // plain Ed25519 signs.
  const std::vector<std::string> verify = {"pkeyutl",
                                           "-verify",
                                           "-pubin",
                                           "-inkey",
                                           (dir_ / "public.pem").string(),
                                           "-rawin",
                                           "-in",
                                           (dir_ / "signed").string(),
                                           "-sigfile",
                                           (dir_ / "signature").string()};
  const Outcome good = support::Run(openssl, verify);
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  // One extra space must break the signature; otherwise the success above would prove little. The
  // command names its files by path, so rewriting "signed" is enough to run it again unchanged.
  dir_.write("signed", site::SignedBytes(m) + " ");
  EXPECT_NE(support::Run(openssl, verify).status, 0);
}

TEST_F(Signed, RefusesWhatWouldNotMakeAManifest) {
  // Each error is only a part of the expected message. Some rows lack more than one thing, and the
  // text says which complaint must appear: "no text" has no --file either, yet must be told about
  // --text.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"no key", {"--version", "1", "--id", "1+a", "--text", "t", "--file", "a=b=c"}, "--key is missing"},
      {"no text",
       {"--key", keyFile("throwaway.pem"), "--version", "1", "--id", "1+a"},
       "--text are all needed"},
      {"dev",
       {"--key", keyFile("throwaway.pem"), "--version", "dev", "--id", "1+a", "--text", "t"},
       "\"dev\""},
      {"no file",
       {"--key", keyFile("throwaway.pem"), "--version", "1", "--id", "1+a", "--text", "t"},
       "no --file"},
      {"a key that is not PEM", {"--public-key", (dir_ / "amd64").string()}, "not a private key in PEM form"},
      {"a missing key", {"--public-key", (dir_ / "none.pem").string()}, "cannot open the key"},
      {"unknown option", {"--sign", "x"}, "unknown option --sign"},
      {"a value missing", {"--key"}, "--key needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = Publish(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.err, HasSubstr(c.error));
    // A refusal prints nothing on standard output, so a caller that redirects it doesn't end up
    // with part of a manifest.
    EXPECT_EQ(o.out, "");
  }
  const std::vector<std::pair<std::string, std::string>> files = {
      {"linux-arm64=" + (dir_ / "arm64").string(), "give PLATFORM=PATH=URL"},
      {"linux-arm64=" + (dir_ / "none").string() + "=https://h/x", "cannot read"},
  };
  for (const auto& [file, error] : files) {
    SCOPED_TRACE(file);
    std::vector<std::string> a = args();
    // Replaces the second --file value. This must come before --out is appended, because back()
    // would then be the output path.
    a.back() = file;
    a.insert(a.end(), {"--out", (dir_ / "version.json").string()});
    const Outcome o = Publish(a);
    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.err, HasSubstr(error));
    // The first --file is still valid, so this also covers a failure after a good file: no output
    // file may appear.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "version.json"));
  }
  std::vector<std::string> control = args();
  // The escape character \x1b is the fault here; the rest of the command line stays valid, so the
  // refusal comes from the text alone.
  control[7] = "v1\x1b[31m";  // --text: a control character the client drops
  EXPECT_THAT(Publish(control).err, HasSubstr("clients would refuse this manifest"));
}

}  // namespace
}  // namespace strelvane::tool
