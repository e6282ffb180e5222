// release-manifest: writes the signed version manifest of a release, the file
// that zentrik-server --manifest serves at api/version, from the release's
// files and the publisher's private Ed25519 key; or prints that key's public
// half, the value a client build is configured with.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.h"
#include "base/json.h"
#include "proto/site_form.h"
#include "site/manifest_signature.h"
#include "site/self_update.h"

namespace {

using namespace strelvane;

constexpr std::string_view kUsage =
    "usage:\n"
    "  release-manifest --key PRIVATE.pem --version V --id ID --text TEXT\n"
    "                   --file PLATFORM=PATH=URL [--file ...] [--out FILE]\n"
    "      the signed manifest (JSON) on standard output, or written whole to FILE\n"
    "  release-manifest --public-key PRIVATE.pem\n"
    "      the key's public half: 64 hex digits, the client's STRELVANE_RELEASE_KEY\n"
    "\n"
    "PRIVATE.pem is an Ed25519 private key in PEM form (openssl genpkey -algorithm ed25519).\n"
    "Each --file names a platform key (linux-amd64, ...), the file to publish (its size and\n"
    "SHA-256 go into the manifest; no '=' in its path) and the https address it is served at.\n";

using keyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using digestPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The publisher's private key: an Ed25519 key read from a PEM file.
Result<keyPtr> readPrivateKey(const std::string& path) {
  // The unique_ptr frees the BIO on every return path, and the key read from it below has its own
  // owner, so it outlives the file.
  std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "r"), BIO_free);
  if (!file) {
    ERR_clear_error();
    return Fail("cannot open the key " + path);
  }
  keyPtr key(PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  // Cleared on success as well as on failure, so nothing the PEM reader left in OpenSSL's
  // per-thread error queue can be taken for the result of a later call.
  ERR_clear_error();
  if (!key) return Fail(path + " is not a private key in PEM form");
  // A PEM file can just as well hold an RSA or EC key. The fixed sizes further down, 32 bytes for
  // the public half and 64 for a signature, hold only for Ed25519.
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    return Fail(path + " is not an Ed25519 key");
  }
  return key;
}

// Asks OpenSSL for the raw key rather than an encoded structure: exactly 32 bytes, so 64 hex
// digits. `length` goes in as the buffer's size and comes back as the bytes written, and any other
// length is an error.
Result<std::string> publicKeyHex(EVP_PKEY* key) {
  std::vector<uint8_t> raw(32);
  size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1 || length != raw.size()) {
    ERR_clear_error();
    return Fail("cannot take the public half of the key");
  }
  return HexEncode(raw);
}

// Fills m.Signature with 128 hex digits, the 64-byte Ed25519 signature over site::SignedBytes(m).
// Call it once all other fields are final. On failure the signature stays empty.
Error sign(proto::remoteVersion& m, EVP_PKEY* key) {
  // Emptied before the bytes are built, so they can't depend on a signature m already carried.
  m.Signature.clear();
  const std::string bytes = site::SignedBytes(m);
  std::vector<uint8_t> signature(64);
  size_t length = signature.size();
  digestPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 hashes internally, so the digest argument must be null, and OpenSSL offers it only
  // through the one-shot EVP_DigestSign, not through update and final calls.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &length,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1 ||
      length != signature.size()) {
    ERR_clear_error();
    return Error("cannot sign the manifest");
  }
  m.Signature = HexEncode(signature);
  return {};
}

// The size and SHA-256 of the file at `path`, read in pieces.
Result<proto::verFile> describeFile(const std::string& path, const std::string& url) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path);
  digestPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex2(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return Fail("cannot hash " + path);
  }
  proto::verFile f{url, 0, ""};
  std::vector<char> buffer(1 << 16);
  // The last read normally comes up short and sets eof and fail together, so gcount is used before
  // the stream is tested again. A 70000-byte file gives 65536, then 4464, and the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<size_t>(in.gcount());
    f.Size += static_cast<int64_t>(got);
    EVP_DigestUpdate(ctx.get(), buffer.data(), got);
  }
  // Only bad() tells a read error here: reaching the end of the file sets failbit too, so testing
  // `!in` would refuse files that were read completely.
  if (in.bad()) return Fail("cannot read " + path);
  if (f.Size > site::kMaxUpdateBytes) {
    return Fail(path + " is larger than the " + std::to_string(site::kMaxUpdateBytes >> 20) +
                " MiB a client takes");
  }
  std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) return Fail("cannot hash " + path);
  // The buffer has room for OpenSSL's largest digest. Without cutting it to the 32 bytes of
  // SHA-256, the unused zeros would end up in the hex text.
  digest.resize(length);
  f.SHA256 = HexEncode(digest);
  return f;
}

// One --file: PLATFORM=PATH=URL, the address taking everything after the
// second '='.
Error addFile(proto::remoteVersion& m, std::string_view spec) {
  const size_t first = spec.find('=');
  const size_t second = first == std::string_view::npos ? first : spec.find('=', first + 1);
  // Refuses a missing '=' and an empty platform, path or address, in that order. "p=f=u?v=1" has
  // first = 1 and second = 3, which gives platform "p", path "f" and address "u?v=1".
  if (second == std::string_view::npos || first == 0 || second == first + 1 || second + 1 == spec.size()) {
    return Error("--file " + std::string(spec) + ": give PLATFORM=PATH=URL");
  }
  const std::string platform(spec.substr(0, first));
  // Checked before the file is read; otherwise the assignment below would silently replace the
  // earlier entry.
  if (m.Files.contains(platform)) return Error("--file: platform " + platform + " given twice");
  auto file = describeFile(std::string(spec.substr(first + 1, second - first - 1)),
                           std::string(spec.substr(second + 1)));
  if (!file) return file.error();
  m.Files[platform] = *file;
  return {};
}

// The manifest as a client reads it (texts cleaned) must still verify with
// the key's public half: a text the client would change is refused here
// rather than by every client.
Error checkAsClientsRead(const std::string& json, const std::string& publicKey) {
  auto doc = ParseJson(json, 64 << 10);
  if (!doc) return Error("the manifest is over the 64 KiB clients read");
  proto::remoteVersion read;
  // Read into a fresh struct from the serialized text, so the signature is checked against what
  // was written out and not against the values still in memory.
  if (Error e = proto::ReadJson(*doc, read)) return e;
  if (Error e = site::VerifyManifest(read, publicKey)) {
    return Error::Wrap("clients would refuse this manifest (a text with control characters?): ", e);
  }
  return {};
}

// Writes to a neighbour of `path` and renames it into place, so a failed write leaves an existing
// file at `path` as it was. Being in the same folder keeps the rename within one file system.
Error writeWhole(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test because buffered text may reach the disk only now; a full disk would
    // otherwise go unnoticed.
    out.close();
    if (!out) {
      std::filesystem::remove(partial);
      return Error("cannot write " + partial);
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    std::filesystem::remove(partial);
    return Error("cannot write " + path + ": " + ec.message());
  }
  return {};
}

// In the plain strings, empty means not given. The three optionals keep "absent" apart from
// "empty", so `--text ""` is accepted while leaving out --text is an error.
struct options {
  std::string key, publicKeyOf, out;
  std::optional<std::string> version, id, text;
  std::vector<std::string> files;
};

// Each option takes the next argument as its value, even one that starts with "--". A repeated
// option keeps its last value, except --file, which collects them in order.
Result<options> parse(const std::vector<std::string_view>& args) {
  options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    if (i + 1 == args.size()) return Fail(std::string(flag) + " needs a value");
    const std::string value(args[++i]);
    if (flag == "--key") {
      o.key = value;
    } else if (flag == "--public-key") {
      o.publicKeyOf = value;
    } else if (flag == "--version") {
      o.version = value;
    } else if (flag == "--id") {
      o.id = value;
    } else if (flag == "--text") {
      o.text = value;
    } else if (flag == "--file") {
      o.files.push_back(value);
    } else if (flag == "--out") {
      o.out = value;
    } else {
      return Fail("unknown option " + std::string(flag));
    }
  }
  return o;
}

// Runs one of two modes. --public-key wins and the other options are then ignored; otherwise the
// manifest is built, signed, checked as a client would and only then written.
Error run(const options& o) {
  if (!o.publicKeyOf.empty()) {
    auto key = readPrivateKey(o.publicKeyOf);
    if (!key) return key.error();
    auto hex = publicKeyHex(key->get());
    if (!hex) return hex.error();
    std::cout << *hex << "\n";
    return {};
  }
  if (o.key.empty()) return Error("--key is missing");
  if (!o.version || !o.id || !o.text) return Error("--version, --id and --text are all needed");
  if (o.version->empty() || *o.version == "dev")
    return Error("--version: clients take no update for an empty or \"dev\" version");
  if (o.files.empty()) return Error("no --file: a manifest offers at least one");
  auto key = readPrivateKey(o.key);
  if (!key) return key.error();
  proto::remoteVersion m{*o.version, *o.id, *o.text, {}, ""};
  for (const std::string& spec : o.files) {
    if (Error e = addFile(m, spec)) return e;
  }
  // Signing comes after the last addFile, since the entries must be in the manifest before its
  // bytes are taken.
  if (Error e = sign(m, key->get())) return e;
  std::string json;
  proto::AppendJson(json, m);
  json += '\n';
  auto publicKey = publicKeyHex(key->get());
  if (!publicKey) return publicKey.error();
  // Done before any output: a refused manifest prints nothing and leaves the --out file untouched.
  if (Error e = checkAsClientsRead(json, *publicKey)) return e;
  if (o.out.empty()) {
    // Flushed so that a write error shows in the stream state tested next.
    std::cout << json << std::flush;
    return std::cout ? Error() : Error("cannot write the standard output");
  }
  return writeWhole(o.out, json);
}

}  // namespace

// Help is recognised only as the first argument. With no arguments the usage goes to stderr with
// status 1; when asked for, to stdout with status 0.
int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    (args.empty() ? std::cerr : std::cout) << kUsage;
    return args.empty() ? 1 : 0;
  }
  auto o = parse(args);
  // An Error converts to true when it holds a problem, a Result when it holds a value, hence the
  // opposite tests.
  Error e = o ? run(*o) : o.error();
  if (!e) return 0;
  std::cerr << "release-manifest: " << e.text() << "\n";
  return 1;
}
