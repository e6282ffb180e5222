// The recording loader: any file through Load, as --replay and --snapshot
// read it (lines with or without their end, empty lines, the line cap, the
// sort by time); what it returns is in time order.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "replay/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strelvane;
  // One file for the whole run, rewritten for each input.
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("fuzz_recording-" + std::to_string(getpid()) + ".jsonl"))
          .string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  auto events = replay::Load(path);
  if (events) {
    for (size_t i = 1; i < events->size(); ++i) {
      if ((*events)[i].T < (*events)[i - 1].T) std::abort();
    }
  }
  return 0;
}
