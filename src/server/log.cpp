/*
 * Formats a printf-style message, stamps it with the UTC time of day to the millisecond and writes
 * it to standard error as one line.
 */
#include "server/log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/format.h"

namespace strelvane::server {

void Logf(const char* format, ...) {
  static std::mutex mu;
  va_list args;
  va_start(args, format);
  const std::string text = Vsprintf(format, args);
  va_end(args);
  auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  auto day = std::chrono::floor<std::chrono::days>(now);
  std::chrono::hh_mm_ss t{now - day};
  // The text is built before the lock, which covers just the write and keeps one thread's line
  // whole.
  std::lock_guard lock(mu);
  fprintf(stderr, "%02lld:%02lld:%02lld.%03lld %s\n", static_cast<long long>(t.hours().count()),
          static_cast<long long>(t.minutes().count()), static_cast<long long>(t.seconds().count()),
          static_cast<long long>(t.subseconds().count()), text.c_str());
}

}  // namespace strelvane::server
