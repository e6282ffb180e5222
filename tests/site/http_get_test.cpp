// The one GET and its two body sinks: what each keeps at its cap, the file
// sink's digest and write errors, and what a transfer reports for another
// status, an unreachable site and a stop request (a real HTTP exchange on
// loopback).
#include "site/http_get.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/cancel.h"
#include "support/fake_site.h"
#include "base/cancel.h"
#include "support/tcp.h"
#include "support/temp_dir.h"

namespace strelvane::site {
namespace {

using namespace std::chrono_literals;

std::string urlOf(const support::FakeSite& site, const std::string& path) {
  const std::string server = site.server();  // ws://127.0.0.1:PORT/agent
  return "http" + server.substr(2, server.size() - 2 - 5) + path;
}

TEST(MemorySink, KeepsOneByteMoreThanItsLimitAndThenEnds) {
  struct Case {
    std::vector<std::string> pieces;
    std::string kept;
    bool more;  // whether it asks for the rest
  } cases[] = {
      {{"abc", "d"}, "abcd", true},
      {{"abcd", "e"}, "abcde", false},
      {{"abcdefgh"}, "abcde", false},
  };
  for (const Case& c : cases) {
    MemorySink sink(4);
    bool more = true;
    for (const std::string& p : c.pieces) more = sink.take(p);
    EXPECT_EQ(sink.body(), c.kept);
    EXPECT_EQ(more, c.more) << c.kept;
  }
}

TEST(FileSink, WritesHashesAndCountsUpToItsCap) {
  support::TempDir dir("file-sink");
  auto file = sys::File::create(dir / "body", 0600);
  ASSERT_TRUE(file) << file.error().text();
  std::string counted;
  FileSink sink(*file, 3, [&counted](std::string_view bytes) { counted += bytes; });
  EXPECT_TRUE(sink.take("ab"));
  EXPECT_FALSE(sink.take("cde"));  // past the cap: the transfer ends
  ASSERT_FALSE(file->close());
  EXPECT_EQ(dir.read("body"), "abc");
  EXPECT_EQ(counted, "abc");
  EXPECT_EQ(sink.written(), 3);
  EXPECT_FALSE(sink.error());
  // SHA-256 of "abc", the standard's first example.
  EXPECT_EQ(sink.sha256Hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // A write that fails (a full disk) ends the transfer with its error.
  auto full = sys::File::create("/dev/full", 0600);
  ASSERT_TRUE(full) << full.error().text();
  FileSink failing(*full, 10, nullptr);
  EXPECT_FALSE(failing.take("x"));
  EXPECT_EQ(failing.error().text(), "write /dev/full: No space left on device");
}

TEST(HttpGet, TheAnswerAndWhereItsBodyWent) {
  support::FakeSite ok(support::EveryRequest(200, "hello"));
  MemorySink body(1 << 10);
  auto answer = httpGet(urlOf(ok, "a"), GetOptions{10s, false, {}}, body);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(body.body(), "hello");
  EXPECT_EQ(ok.requests().at(0), "GET /a HTTP/1.1");

  // Another status is an answer too; its body is not kept.
  support::FakeSite missing(support::EveryRequest(404, "no such page"));
  MemorySink dropped(1 << 10);
  answer = httpGet(urlOf(missing, "b"), GetOptions{10s, false, {}}, dropped);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->status, 404);
  EXPECT_EQ(answer->statusLine, "404 Not Found");
  EXPECT_EQ(dropped.body(), "");

  // https only refuses a plain address before asking anything.
  MemorySink none(1 << 10);
  EXPECT_FALSE(httpGet("http://127.0.0.1:1/x", GetOptions{10s, true, {}}, none));
}

TEST(HttpGet, FailuresAreErrorsWithTheirReason) {
  // Nothing listens there.
  int port = 0;
  const int probe = support::ListenLoopback(port);
  ASSERT_GE(probe, 0);
  ::close(probe);
  MemorySink body(1 << 10);
  auto refused = httpGet("http://127.0.0.1:" + std::to_string(port) + "/", GetOptions{10s, false, {}}, body);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().text(), ::testing::HasSubstr("onnect"));

  // A site that takes the request and never answers, and a stop request.
  const int silent = support::ListenLoopback(port);
  ASSERT_GE(silent, 0);
  std::stop_source stop;
  stop.request_stop();
  auto stopped = httpGet("http://127.0.0.1:" + std::to_string(port) + "/",
                         GetOptions{60s, false, stop.get_token()}, body);
  ::close(silent);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().Is(kCanceled)) << stopped.error().text();
}

}  // namespace
}  // namespace strelvane::site
