// deflate LEVEL: standard input to a raw DEFLATE stream on standard output, as
// the workloads' encoder makes it (the whole input in one Write, then Close).
#include "commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "args.h"
#include "flate/writer.h"

namespace strelvane::tool {
namespace {

Result<std::vector<uint8_t>> ReadAll(int fd) {
  std::vector<uint8_t> data;
  std::vector<uint8_t> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("reading standard input: ") + std::strerror(errno));
    }
    data.insert(data.end(), buf.begin(), buf.begin() + n);
  }
}

Error WriteAll(int fd, const std::vector<uint8_t>& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(std::string("writing standard output: ") + std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

int DeflateCommand(std::string_view usage, Args args) {
  if (args.size() != 1) return UsageError(usage, Error("want LEVEL"));
  if (args[0] != "1" && args[0] != "6") return UsageError(usage, Error("LEVEL must be 1 or 6"));
  const int level = args[0] == "1" ? 1 : 6;
  auto input = ReadAll(STDIN_FILENO);
  if (!input) return Failure(input.error());
  std::vector<uint8_t> out;
  auto w = flate::Writer::New(&out, level);
  if (!w) return Failure(w.error());
  if (auto n = (*w)->Write(*input); !n) return Failure(n.error());
  if (Error e = (*w)->Close()) return Failure(e);
  if (Error e = WriteAll(STDOUT_FILENO, out)) return Failure(e);
  return 0;
}

}  // namespace strelvane::tool
