/*
 * Loads a match row and parses its stored hello and verdict texts into typed records, giving up at
 * the first text that does not parse.
 */
#include "server/past_match.h"

#include "base/json.h"
#include "proto/json_form.h"

namespace strelvane::server {
namespace {

// Stored texts are our own, well under this.
constexpr size_t kStoredJsonLimit = 1 << 20;

template <typename T>
Error ReadStored(const std::string& text, T& out) {
  auto doc = ParseJson(text, kStoredJsonLimit);
  if (!doc) return doc.error();
  return proto::ReadJson(*doc, out);
}

}  // namespace

Result<std::optional<PastMatch>> LoadPastMatch(Storage& storage, int64_t id) {
  auto rec = storage.LoadMatch(id);
  if (!rec) return Fail(rec.error());
  // No such match is a success holding an empty optional, which keeps it apart from a failed load.
  if (!*rec) return std::optional<PastMatch>();
  PastMatch m;
  m.record = std::move(**rec);
  // Names the match in a parse failure, as in "match 7: hello: ".
  const std::string what = "match " + std::to_string(id) + ": ";
  for (int p = 0; p < 2; ++p) {
    if (Error e = ReadStored(m.record.hellos[p], m.hellos[p])) return Fail(Error::Wrap(what + "hello: ", e));
  }
  proto::Verdict verdict;
  if (Error e = ReadStored(m.record.verdict, verdict)) return Fail(Error::Wrap(what + "verdict: ", e));
  m.verdict = std::move(verdict);
  return std::optional<PastMatch>(std::move(m));
}

}  // namespace strelvane::server
