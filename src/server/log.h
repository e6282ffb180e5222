// The server's log: one line per connection, match and verdict on standard
// error, each with its UTC time.
#pragma once

namespace strelvane::server {

void Logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace strelvane::server
