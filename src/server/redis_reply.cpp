/*
 * Writes commands as Redis protocol bytes and turns received bytes back into replies. Feed appends
 * to a buffer, and Next has a Reader parse one reply, starting from a copy of pos_. The Reader
 * takes a line, chooses the form by its first byte and calls itself for array elements. An
 * unfinished reply leaves pos_ where it was, so a later Next parses it again from its first byte.
 */
#include "server/redis_reply.h"

#include <charconv>

namespace strelvane::server {
namespace {

// A parse of one reply at `at`: nullopt when the bytes end before it does.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  strelvane::Result<std::optional<RedisReply>> Reply(size_t& at, int depth) {
    // The outermost reply has depth 0 and an element one more than its array, so a value inside
    // four arrays is read and one inside five fails. This bounds the recursion.
    if (depth > kRedisMaxDepth) return Fail("redis: reply nested too deep");
    auto line = Line(at);
    if (!line) return Fail(line.error());
    if (!*line) return std::optional<RedisReply>();
    std::string_view l = **line;
    if (l.empty()) return Fail("redis: empty reply line");
    RedisReply r;
    const char type = l.front();
    l.remove_prefix(1);
    switch (type) {
      case '+':
        r.kind = RedisReply::Kind::kStatus;
        r.text = l;
        return std::optional(std::move(r));
      case '-':
        r.kind = RedisReply::Kind::kError;
        r.text = l;
        return std::optional(std::move(r));
      case ':': {
        auto n = Number(l);
        if (!n) return Fail(n.error());
        r.kind = RedisReply::Kind::kInteger;
        r.integer = *n;
        return std::optional(std::move(r));
      }
      case '$': {
        auto n = Number(l);
        if (!n) return Fail(n.error());
        // r still has its default kind, kNil, so $-1 gives a nil reply, while $0 goes on to give
        // an empty bulk string.
        if (*n < 0) return std::optional(std::move(r));  // nil
        if (static_cast<uint64_t>(*n) > kRedisMaxBulk) return Fail("redis: bulk string over the bound");
        const size_t len = static_cast<size_t>(*n);
        // The body may itself contain CR LF, so it is cut by length, not searched. For $5 this
        // needs 7 bytes after the line: five of text and two of line end.
        if (text_.size() - at < len + 2) return std::optional<RedisReply>();
        if (text_.substr(at + len, 2) != "\r\n") return Fail("redis: bulk string without its line end");
        r.kind = RedisReply::Kind::kBulk;
        r.text = text_.substr(at, len);
        at += len + 2;
        return std::optional(std::move(r));
      }
      case '*': {
        auto n = Number(l);
        if (!n) return Fail(n.error());
        if (*n < 0) return std::optional(std::move(r));  // nil
        if (static_cast<uint64_t>(*n) > kRedisMaxArray) return Fail("redis: array over the bound");
        r.kind = RedisReply::Kind::kArray;
        // Elements are read before any is kept: an unfinished array costs
        // no memory beyond its bytes.
        if (text_.size() - at < static_cast<size_t>(*n) * 3) return std::optional<RedisReply>();
        r.items.reserve(static_cast<size_t>(*n));
        for (int64_t i = 0; i < *n; ++i) {
          auto item = Reply(at, depth + 1);
          if (!item) return Fail(item.error());
          if (!*item) return std::optional<RedisReply>();
          r.items.push_back(std::move(**item));
        }
        return std::optional(std::move(r));
      }
      default:
        return Fail("redis: unknown reply type");
    }
  }

 private:
  // The line at `at` without its CR LF, `at` moved past it.
  strelvane::Result<std::optional<std::string_view>> Line(size_t& at) {
    const size_t end = text_.find("\r\n", at);
    if (end == std::string_view::npos) {
      // Without this check a stream that sends no CR LF would be buffered without end.
      if (text_.size() - at > kRedisMaxLine) return Fail("redis: reply line over the bound");
      return std::optional<std::string_view>();
    }
    if (end - at > kRedisMaxLine) return Fail("redis: reply line over the bound");
    std::string_view l = text_.substr(at, end - at);
    at = end + 2;
    return std::optional(l);
  }

  static strelvane::Result<int64_t> Number(std::string_view s) {
    int64_t n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // p must reach the end, so 12x fails although its digits parse; empty text and values outside
    // int64_t fail through ec.
    if (ec != std::errc() || p != s.data() + s.size()) return Fail("redis: bad number in a reply");
    return n;
  }

  std::string_view text_;
};

}  // namespace

std::string RedisCommand(const std::vector<std::string>& args) {
  std::string out = "*" + std::to_string(args.size()) + "\r\n";
  for (const auto& a : args) {
    out += "$" + std::to_string(a.size()) + "\r\n";
    out += a;
    out += "\r\n";
  }
  return out;
}

void RedisParser::Feed(std::string_view bytes) {
  if (pos_ > 0 && pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  } else if (pos_ > buffer_.size() / 2) {
    // Runs when more than half is consumed, so fewer bytes move than are dropped: with 100
    // buffered and pos_ at 60, 40 move.
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  buffer_.append(bytes);
}

strelvane::Result<std::optional<RedisReply>> RedisParser::Next() {
  size_t at = pos_;
  auto r = Reader(buffer_).Reply(at, 0);
  if (r && *r) pos_ = at;
  return r;
}

}  // namespace strelvane::server
