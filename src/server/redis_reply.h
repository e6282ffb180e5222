// The Redis protocol (RESP 2) as our client speaks it: commands written as
// arrays of bulk strings, replies read by an incremental parser with bounds.
//
// A reply over the bounds is an error, never an allocation: a bulk string of
// more than kRedisMaxBulk bytes, an array of more than kRedisMaxArray
// elements, arrays nested deeper than kRedisMaxDepth, a status or error line
// of more than kRedisMaxLine bytes. After an error the connection is closed
// (the stream cannot be resynchronised).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace strelvane::server {

inline constexpr size_t kRedisMaxBulk = size_t{16} << 20;
inline constexpr size_t kRedisMaxArray = size_t{1} << 20;
inline constexpr int kRedisMaxDepth = 4;
inline constexpr size_t kRedisMaxLine = size_t{64} << 10;

struct RedisReply {
  enum class Kind { kNil, kStatus, kError, kInteger, kBulk, kArray };
  Kind kind = Kind::kNil;
  std::string text;  // status, error or bulk string
  int64_t integer = 0;
  std::vector<RedisReply> items;

  bool IsNil() const { return kind == Kind::kNil; }
  bool IsError() const { return kind == Kind::kError; }
};

// One command as the server reads it: an array of bulk strings.
std::string RedisCommand(const std::vector<std::string>& args);

// Replies from a byte stream fed in pieces of any size.
class RedisParser {
 public:
  void Feed(std::string_view bytes);
  // The next complete reply; nullopt while more bytes are needed; an error
  // when the stream breaks a bound or the protocol.
  strelvane::Result<std::optional<RedisReply>> Next();

 private:
  std::string buffer_;
  size_t pos_ = 0;  // where the next reply begins
};

}  // namespace strelvane::server
