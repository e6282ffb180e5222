// The RESP client: the reply parser on byte streams cut anywhere and past
// its bounds, and the client against a real redis-server (commands, errors,
// pub/sub, a restart of the server under a running client).
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <future>
#include <mutex>
#include <thread>

#include "server/redis_client.h"
#include "server/redis_reply.h"
#include "support/redis_server.h"
#include "support/wait.h"

namespace strelvane::server {
namespace {

using Kind = RedisReply::Kind;

// Next() has three outcomes: an error, success with an empty optional while the bytes so far hold
// no whole reply, or a reply. The inner loop drains until the empty one, so after each byte the
// parser has to keep its partial state, even inside a nested array.
TEST(RedisParser, ReadsEveryKindFedOneByteAtATime) {
  const std::string stream =
      "+OK\r\n-ERR no\r\n:-42\r\n$5\r\nab\r\nc\r\n$-1\r\n*2\r\n$1\r\nx\r\n*1\r\n:7\r\n*0\r\n";
  RedisParser p;
  std::vector<RedisReply> got;
  for (char c : stream) {
    p.Feed(std::string_view(&c, 1));
    for (;;) {
      auto r = p.Next();
      ASSERT_TRUE(r.has_value()) << r.error().text();
      if (!*r) break;
      got.push_back(std::move(**r));
    }
  }
  // Seven counts top-level replies only: the "x" and the array holding 7 belong to the sixth. A
  // nil, an empty array and an error line are replies too, not parse failures.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0].kind, Kind::kStatus);
  EXPECT_EQ(got[0].text, "OK");
  EXPECT_EQ(got[1].kind, Kind::kError);
  EXPECT_EQ(got[1].text, "ERR no");
  EXPECT_EQ(got[2].integer, -42);
  EXPECT_EQ(got[3].text, "ab\r\nc");  // a bulk string may hold line ends
  EXPECT_TRUE(got[4].IsNil());
  ASSERT_EQ(got[5].items.size(), 2u);
  EXPECT_EQ(got[5].items[0].text, "x");
  EXPECT_EQ(got[5].items[1].items.at(0).integer, 7);
  EXPECT_EQ(got[6].kind, Kind::kArray);
  EXPECT_TRUE(got[6].items.empty());
}

TEST(RedisParser, RefusesWhatBreaksABoundBeforeItsBytesArrive) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bulk string over the bound", "$" + std::to_string(kRedisMaxBulk + 1) + "\r\n"},
      {"array over the bound", "*" + std::to_string(kRedisMaxArray + 1) + "\r\n"},
      {"nested too deep", std::string("*1\r\n*1\r\n*1\r\n*1\r\n*1\r\n*1\r\n")},
      {"line without an end", std::string(kRedisMaxLine + 2, 'a').insert(0, "+")},
      {"unknown type", "?1\r\n"},
      {"bad number", ":12x\r\n"},
      {"bulk without its line end", "$2\r\nabXY"},
  };
  // An incomplete reply is still a success holding nothing, so has_value() being false means
  // refused, not waiting for more. The two oversized cases send just the header with the announced
  // length, and none of the body.
  for (const auto& c : cases) {
    RedisParser p;
    p.Feed(c.bytes);
    EXPECT_FALSE(p.Next().has_value()) << c.name;
  }
}

TEST(RedisCommand, WritesAnArrayOfBulkStrings) {
  // An empty argument still counts towards the *3 and is sent as $0 with a line end of its own.
  EXPECT_EQ(RedisCommand({"SET", "k", ""}), "*3\r\n$3\r\nSET\r\n$1\r\nk\r\n$0\r\n\r\n");
}

TEST(RedisUrl, HostAndPort) {
  auto a = ParseRedisUrl("redis://10.0.0.2:7000");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->host, "10.0.0.2");
  EXPECT_EQ(a->port, "7000");
  // Without a colon the port falls back to 6379, but a colon with nothing after it is refused, as
  // the last bad case shows.
  EXPECT_EQ(ParseRedisUrl("redis://cache")->port, "6379");
  for (const char* bad : {"http://x:1", "redis://:1", "redis://x:99999x", "redis://x:"}) {
    EXPECT_FALSE(ParseRedisUrl(bad).has_value()) << bad;
  }
}

// A client on an io_context of its own, with blocking helpers for the test.
class Harness {
 public:
  // `url` must parse, as the result is dereferenced unchecked. The hooks are filled in before
  // Start takes them, and the thread that runs them starts last, once client_ is set.
  explicit Harness(const std::string& url, bool subscriber = false) {
    RedisClient::Hooks hooks;
    hooks.connected = [this] { connects_.fetch_add(1); };
    if (subscriber) {
      hooks.message = [this](const std::string& channel, const std::string& payload) {
        std::lock_guard lock(mu_);
        messages_.push_back(channel + "=" + payload);
      };
    }
    client_ = RedisClient::Start(io_, *ParseRedisUrl(url), std::move(hooks));
    thread_ = std::jthread([this] { io_.run(); });
  }
  ~Harness() {
    client_->Stop();
    guard_.reset();
    // Makes run() return even if handlers are still pending, else the join in thread_'s destructor
    // could wait forever.
    io_.stop();
  }
  // Blocks until the callback fills the promise, which lives on this stack frame. The callback
  // must therefore come exactly once, on failure too: none would hang the test, and a second
  // set_value would throw.
  strelvane::Result<RedisReply> Call(std::vector<std::string> args) {
    std::promise<strelvane::Result<RedisReply>> p;
    auto f = p.get_future();
    client_->Command(std::move(args),
                     [&p](const strelvane::Result<RedisReply>& r) { p.set_value(std::move(r)); });
    return f.get();
  }
  // Calls until Redis answers (after a connect or reconnect).
  strelvane::Result<RedisReply> CallWhenUp(const std::vector<std::string>& args) {
    // `r` keeps the last attempt, so if Eventually gives up the caller sees the latest error and
    // not this placeholder.
    strelvane::Result<RedisReply> r = Fail("never called");
    support::Eventually([&] { return (r = Call(args)).has_value(); });
    return r;
  }
  std::vector<std::string> Messages() {
    std::lock_guard lock(mu_);
    return messages_;
  }
  RedisClient& client() { return *client_; }
  int connects() const { return connects_.load(); }

 private:
  boost::asio::io_context io_;
  // Keeps run() from returning whenever the client has nothing pending.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_{io_.get_executor()};
  std::shared_ptr<RedisClient> client_;
  std::atomic<int> connects_{0};
  // Guards messages_, which the io thread appends to while the test thread copies it.
  std::mutex mu_;
  std::vector<std::string> messages_;
  // Declared last so that it is destroyed, and joined, first: the hooks use the members above.
  std::jthread thread_;
};

TEST(RedisClient, CommandsRepliesAndErrors) {
  support::RedisServer redis;
  ASSERT_EQ(redis.error(), "");
  Harness h(redis.url());
  auto set = h.CallWhenUp({"SET", "k", "v", "NX", "PX", "3000"});
  ASSERT_TRUE(set.has_value()) << set.error().text();
  EXPECT_EQ(set->text, "OK");
  // NX leaves an existing key alone and answers nil, which is a reply and not an error. This holds
  // only within the 3,000 ms that PX gave the key, and so does the GET below.
  EXPECT_TRUE(h.Call({"SET", "k", "w", "NX", "PX", "3000"})->IsNil());  // taken
  EXPECT_EQ(h.Call({"GET", "k"})->text, "v");
  EXPECT_EQ(h.Call({"INCR", "n"})->integer, 1);
  // An error reply from Redis comes back as a failed Result, its text prefixed with "redis: ",
  // though the parser itself reads it as an ordinary reply.
  auto wrong = h.Call({"INCR", "k"});  // not a number
  ASSERT_FALSE(wrong.has_value());
  EXPECT_NE(wrong.error().text().find("redis: ERR"), std::string::npos) << wrong.error().text();
  // The "1" is the number of keys: "a" becomes KEYS[1] and "b" ARGV[1].
  auto script = h.Call({"EVAL", "return {KEYS[1], ARGV[1]}", "1", "a", "b"});
  ASSERT_TRUE(script.has_value());
  ASSERT_EQ(script->items.size(), 2u);
  EXPECT_EQ(script->items[1].text, "b");
}

TEST(RedisClient, SubscriberGetsMessagesAgainAfterARestart) {
  support::RedisServer redis;
  ASSERT_EQ(redis.error(), "");
  Harness sub(redis.url(), true);
  Harness pub(redis.url());
  std::atomic<bool> subscribed{false};
  sub.client().Subscribe("ch", [&] { subscribed = true; });
  // Redis does not keep published messages, so publishing before the subscription is confirmed
  // could lose "one".
  ASSERT_TRUE(support::Eventually([&] { return subscribed.load(); }));
  // PUBLISH answers with the number of subscribers reached. Delivery runs over the other
  // connection, hence the separate wait for the message.
  EXPECT_EQ(pub.CallWhenUp({"PUBLISH", "ch", "one"})->integer, 1);
  ASSERT_TRUE(support::Eventually([&] { return sub.Messages().size() == 1; }));

  ASSERT_TRUE(redis.Stop());
  // Commands fail at once while Redis is away, never wait.
  ASSERT_TRUE(support::Eventually([&] { return !pub.Call({"PING"}).has_value(); }));
  ASSERT_TRUE(redis.Start());
  // The subscriber subscribed again by itself: a publish reaches one subscriber.
  ASSERT_TRUE(support::Eventually([&] {
    // A publish that reaches nobody returns 0 and is gone, so retrying leaves no duplicates: the
    // loop ends at the first "two" delivered, which makes two messages in all.
    auto r = pub.Call({"PUBLISH", "ch", "two"});
    return r.has_value() && r->integer == 1;
  }));
  ASSERT_TRUE(support::Eventually([&] { return sub.Messages().size() == 2; }));
  EXPECT_EQ(sub.Messages().back(), "ch=two");
  // One connect before the stop and at least one after it.
  EXPECT_GE(pub.connects(), 2);
  EXPECT_GE(sub.connects(), 2);
}

}  // namespace
}  // namespace strelvane::server
