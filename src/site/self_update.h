// Replacing the running program with another build: the file is streamed
// from the site into a temporary file beside the executable, counted and
// hashed on the way, and swapped in only when its size and SHA-256 are the
// manifest's; the previous build stays as "<executable>.old" until the next
// start removes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string_view>

#include "base/error.h"
#include "site/update_check.h"

namespace strelvane::site {

// Counts the bytes of a download and reports the share done so far.
struct progressWriter {
  int64_t total = 0;  // the expected size
  int64_t done = 0;   // bytes seen so far
  std::function<void(double fraction)> fn;  // optional
  // Adds the bytes to `done` and, with a total above 0 and a callback, calls
  // it with done / total. Returns the number of bytes; never fails.
  size_t write(std::string_view bytes);
};

// The largest program an update may bring, whatever a manifest claims: the
// client is a few MiB, and a claim above this is refused before anything is
// written.
inline constexpr int64_t kMaxUpdateBytes = int64_t{256} << 20;

// True when the program at `exe` was installed by a system package: the
// package leaves "share/strelvane/managed-by-package" under the prefix of
// its bin/ folder. Such a copy belongs to the package manager, which updates
// it; replacing it in place would leave the package's records wrong.
bool packageManaged(const std::filesystem::path& exe);

// Removes "<executable>.old" left by an earlier update; errors are ignored.
void cleanOld();

// Downloads `f` (300 s for the whole transfer) into a new file beside the
// executable (".strelvane-new-" and random digits, see sys::File), at most
// `f.Size` + 1 bytes (a size above kMaxUpdateBytes refused at once), and when exactly `f.Size` bytes with the SHA-256
// `f.SHA256` (64 lower-case hex digits) arrived, makes it executable (0755)
// and puts it in the executable's place, the previous file kept as ".old".
// The address must be https; plain http only with `allowPlainHTTP` (a site on
// this machine). A copy installed by a package is refused before anything is
// fetched. The temporary file never survives; on any failure the
// executable is the one that ran.
Error selfUpdate(const proto::verFile& f, const std::function<void(double)>& progress, bool allowPlainHTTP,
                 std::stop_token stop = {});

}  // namespace strelvane::site
