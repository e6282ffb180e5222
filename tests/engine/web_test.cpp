// The web workload: the reference request of the design, parsing, routing,
// rendering with escaping, the compression threshold, and the same values
// whatever thread count computes them.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/registry.h"
#include "engine/run.h"
#include "engine/splitmix64.h"
#include "engine/web.h"
#include "engine/web_render.h"
#include "engine/web_request.h"
#include "engine/web_tables.h"

namespace strelvane::engine {
namespace {

// Follows chunk parameter 0 with request index 0 through build, parse and route, each checked
// against fixed reference values, so a change in the order of random draws or in the wording of a
// header shows up here.
TEST(WebRequest, ReferenceRequestZero) {
  std::string req;
  buildRequest(req, 0, 0, SharedWebTables(), SharedWordList());
  EXPECT_TRUE(req.starts_with("GET /api/v3/dlpls/45679?page=5&lang=ja&q=eynoa+ibcegounh<lumgbw> HTTP/1.1\r\n"))
      << req;
  EXPECT_NE(req.find("\r\nAccept-Encoding: gzip, deflate\r\n"), std::string::npos);
  EXPECT_TRUE(req.ends_with("\r\nCookie: theme=dark; sid=f3b8488c368cb0a6\r\n\r\n")) << req;

  const parsedRequest p = parseRequest(req);
  EXPECT_EQ(p.method, "GET");
  EXPECT_EQ(p.path, "/api/v3/dlpls/45679");
  ASSERT_EQ(p.query.size(), 3u);
  EXPECT_EQ(p.query[2].first, "q");
  EXPECT_EQ(p.query[2].second, "eynoa ibcegounh<lumgbw>");
  // The request spells it Accept-Encoding; the lookup by a lower-case name must still find it.
  ASSERT_NE(p.header("accept-encoding"), nullptr);
  EXPECT_EQ(*p.header("accept-encoding"), "gzip, deflate");

  const routedRequest r = routeRequest(p, SharedWebTables());
  EXPECT_EQ(r.status, 200);
  // The last path segment, 45679, becomes the id, and what stands before it is the key looked up
  // among the routes.
  EXPECT_EQ(SharedWebTables().paths[r.route], "/api/v3/dlpls");
  EXPECT_EQ(r.id, 45679);
  // The sid is read as hexadecimal and its low 21 bits pick the session: 0xf3b8488c368cb0a6 &
  // 0x1FFFFF = 0xCB0A6.
  EXPECT_EQ(r.session, SharedWebTables().sessions[0xf3b8488c368cb0a6 & 0x1FFFFF]);
}

TEST(WebRequest, ParsingAndRouting) {
  const webTables& t = SharedWebTables();
  const std::string known = t.paths[5];
  struct Case {
    std::string text;
    int status;
    int route;
    int64_t id;
    uint64_t sidIndex;
  };
  // Expected values are status, route, id and session index. An id or sid that is not a number
  // counts as 0. With two Cookie headers the later sid wins: 0x200001 & 0x1FFFFF = 1, where the
  // first would give 0x1FFFFF.
  const Case cases[] = {
      {"GET " + known + "/12?q=a\r\nCOOKIE: sid=10\r\n\r\n", 200, 5, 12, 0x10},
      {"POST " + known + "/12 HTTP/1.1\r\n\r\n", 404, 5, 12, 0},              // method other than GET
      {"GET /api/v9/nothere/7 HTTP/1.1\r\n\r\n", 404, 0, 7, 0},                // unknown route key
      {"GET " + known + "/x1 HTTP/1.1\r\nCookie: sid=zz\r\n\r\n", 200, 5, 0, 0},  // id and sid not numbers
      {"GET " + known + "/3 HTTP/1.1\r\nCookie: a=1; sid=1FFFFF\r\nCookie: sid=200001\r\n\r\n", 200, 5, 3, 1},
      {"GET " + known + "/3 HTTP/1.1\r\nCookie: \r\n\r\n", 200, 5, 3, 0},    // empty cookie
  };
  for (const Case& c : cases) {
    const routedRequest r = routeRequest(parseRequest(c.text), t);
    EXPECT_EQ(r.status, c.status) << c.text;
    // The route is compared for status 200 only, so the route column of the 404 rows has no
    // effect.
    if (c.status == 200) {
      EXPECT_EQ(r.route, c.route) << c.text;
    }
    EXPECT_EQ(r.id, c.id) << c.text;
    EXPECT_EQ(r.session, t.sessions[c.sidIndex]) << c.text;
  }
  // Unknown routes render with route 0.
  EXPECT_EQ(routeRequest(parseRequest("GET /nope/1 HTTP/1.1\r\n\r\n"), t).route, 0);
  // Query values: '+' becomes a blank, no percent-decoding, a part without
  // '=' is a key with an empty value.
  const parsedRequest p = parseRequest("GET /a?q=x+y%20&flag&q=z HTTP/1.1\r\n\r\n");
  // A repeated key is kept as an entry of its own, in request order: q, flag, q.
  ASSERT_EQ(p.query.size(), 3u);
  EXPECT_EQ(p.query[0].second, "x y%20");
  EXPECT_EQ(p.query[1].first, "flag");
  EXPECT_EQ(p.query[1].second, "");
}

TEST(WebRender, TitleItemsAndEscaping) {
  std::string esc;
  appendEscaped(esc, "a&b'c<d>e\"f");
  // The ampersands of the entities themselves must not be escaped again, or < would come out as
  // &amp;lt; instead of &lt;.
  EXPECT_EQ(esc, "a&amp;b&#39;c&lt;d&gt;e&#34;f");

  const WordList& words = SharedWordList();
  const parsedRequest p = parseRequest("GET /x/1?q=w1+w2<w3>&q=more HTTP/1.1\r\n\r\n");
  routedRequest r;
  r.route = 2;
  r.id = 10;
  r.session = 41;  // 41 mod 40 + 8 = 9 items
  std::string body;
  renderBody(body, p, r, words);
  // The title joins the values of both q parameters with nothing between them, and escapes them.
  EXPECT_TRUE(body.starts_with("<!doctype html><html><head><title>w1 w2&lt;w3&gt;more</title></head><body><ul>"));
  EXPECT_TRUE(body.ends_with("</ul></body></html>"));
  size_t items = 0;
  for (size_t at = body.find("<li "); at != std::string::npos; at = body.find("<li ", at + 1)) ++items;
  EXPECT_EQ(items, 9u);
  // The first item: data-id = id + 0 + route × 100,000; words and price from
  // a generator seeded with session XOR id.
  SplitMix64 g(41 ^ 10);
  // The draws are separate statements because their order matters: first word, second word, price.
  // Inside one concatenation C++ would leave the order open. The seed is 41 XOR 10 = 35.
  const std::string& u1 = words[g.Next() % 4096];
  const std::string& u2 = words[g.Next() % 4096];
  const uint64_t price = g.Next() % 100000;
  const std::string first =
      "<li data-id=\"200010\">" + u1 + " &amp; " + u2 + " <b>" + std::to_string(price) + " yen</b></li>";
  // Searching with the <ul> in front pins the item to the first place in the list.
  EXPECT_NE(body.find("<ul>" + first), std::string::npos) << body.substr(0, 200);
}

TEST(WebCompress, ThresholdAndAcceptEncoding) {
  std::vector<uint8_t> out;
  // The writer keeps a pointer to out, so out is declared first and the same vector goes to
  // compressBody along with the writer.
  auto fw = flate::Writer::New(&out, 1).value();
  // The threshold is exclusive: 1024 bytes stay as they are, 1025 are compressed. A refused body
  // must be left unchanged.
  std::string exact(1024, 'a');
  EXPECT_FALSE(compressBody(exact, "gzip, deflate", *fw, out));
  EXPECT_EQ(exact, std::string(1024, 'a'));
  std::string over(1025, 'a');
  std::string noAccept = over;
  EXPECT_FALSE(compressBody(noAccept, "gzip", *fw, out));
  EXPECT_FALSE(compressBody(noAccept, "", *fw, out));
  // On success the compressed stream replaces the body in place, so over now holds raw deflate
  // data.
  ASSERT_TRUE(compressBody(over, "gzip, deflate", *fw, out));
  // Room for exactly the original size: a longer result fails to decompress, and a shorter one
  // shows in n.
  std::vector<char> back(1025);
  size_t n = 0;
  auto* d = libdeflate_alloc_decompressor();
  EXPECT_EQ(libdeflate_deflate_decompress(d, over.data(), over.size(), back.data(), back.size(), &n),
            LIBDEFLATE_SUCCESS);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(std::string(back.data(), n), std::string(1025, 'a'));
}

TEST(WebWorkload, SameValuesWithOneAndTwoThreadsAndAnyWorker) {
  const auto [w, found] = Lookup("web");
  ASSERT_TRUE(found);
  EXPECT_EQ(w->Name(), "web/v1");
  w->Prepare();
  auto used = w->NewWorker();
  // Gives this worker some history, so that anything carried over from chunk 5 would make its
  // chunk 0 differ from a fresh worker's.
  used->Compute(5);
  EXPECT_EQ(used->Compute(0), w->NewWorker()->Compute(0));

  auto run = [&](int threads) {
    Options o;
    o.Seed = 7;
    o.Threads = threads;
    o.Duration = std::chrono::milliseconds(200);
    return engine::Run({}, *w, o);
  };
  const RunResult one = run(1);
  const RunResult two = run(2);
  ASSERT_GT(one.Values.size(), 0u);
  // Runs are limited by time, so their chunk counts differ; only the indices both reached can be
  // compared.
  const size_t n = std::min(one.Values.size(), two.Values.size());
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(one.Values[i], two.Values[i]) << i;
}

}  // namespace
}  // namespace strelvane::engine
