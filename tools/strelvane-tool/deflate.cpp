// deflate LEVEL: standard input to a raw DEFLATE stream on standard output, as
// the workloads' encoder makes it (the whole input in one Write, then Close).
#include "commands.h"

#include <vector>

#include "args.h"
#include "flate/writer.h"
#include "sys/file.h"

namespace strelvane::tool {

int DeflateCommand(std::string_view usage, Args args) {
  if (args.size() != 1) return UsageError(usage, Error("want LEVEL"));
  if (args[0] != "1" && args[0] != "6") return UsageError(usage, Error("LEVEL must be 1 or 6"));
  const int level = args[0] == "1" ? 1 : 6;
  auto input = sys::readStandardInput();
  if (!input) return Failure(input.error());
  std::vector<uint8_t> out;
  auto w = flate::Writer::New(&out, level);
  if (!w) return Failure(w.error());
  if (auto n = (*w)->Write(std::span(reinterpret_cast<const uint8_t*>(input->data()), input->size())); !n) {
    return Failure(n.error());
  }
  if (Error e = (*w)->Close()) return Failure(e);
  if (Error e =
          sys::writeStandardOutput(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()))) {
    return Failure(e);
  }
  return 0;
}

}  // namespace strelvane::tool
